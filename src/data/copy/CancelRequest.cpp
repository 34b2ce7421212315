#include "data/copy/CancelRequest.h"

#include "data/client/Connection.h"
#include "data/client/FbClient.h"

namespace tolvane::data {
namespace {

// Over a server, the library's cancel call, sent while a call of the same
// attachment waits for its answer, has been seen to leave that call waiting
// for good; only embedded attachments are aimed at.
isc_db_handle CancelTarget(Connection& database) { return database.OnAServer() ? 0 : *database.Handle(); }

}  // namespace

void CancelRequest::Request() {
    requested_.store(true);
    const FbApi& api = FbClient::Api();
    std::lock_guard<std::mutex> lock(mutex_);
    for (isc_db_handle handle : {origin_, destination_}) {
        if (handle == 0) continue;
        // Whatever the library answers (no call running, attachment gone), the
        // flag stops the run at its next row.
        ISC_STATUS_ARRAY status{};
        api.fb_cancel_operation(status, &handle, fb_cancel_raise);
    }
}

bool CancelRequest::Explains(const DataError& error) const {
    if (Requested()) return true;
    const auto* server = dynamic_cast<const ServerError*>(&error);
    return server && server->EngineCode() == isc_cancelled;
}

void CancelRequest::AimAt(Connection& origin, Connection& destination) {
    std::lock_guard<std::mutex> lock(mutex_);
    origin_ = CancelTarget(origin);
    destination_ = CancelTarget(destination);
}

void CancelRequest::StopAiming() {
    isc_db_handle aimed[2];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        aimed[0] = origin_;
        aimed[1] = destination_;
        origin_ = destination_ = 0;
    }
    if (!Requested()) return;
    const FbApi& api = FbClient::Api();
    for (isc_db_handle handle : aimed) {
        if (handle == 0) continue;
        // Turning cancelling off and on again drops a request still pending.
        ISC_STATUS_ARRAY status{};
        api.fb_cancel_operation(status, &handle, fb_cancel_disable);
        api.fb_cancel_operation(status, &handle, fb_cancel_enable);
    }
}

}  // namespace tolvane::data
