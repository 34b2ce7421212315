/*
 * Starts and ends one server transaction and keeps it linked to its connection and to the cursors
 * that use it. A nonzero handle is the sole sign of an active transaction, so it is cleared only
 * once the server has accepted the end. Commit and rollback close open cursors first, while a
 * retaining commit leaves both them and the handle alone. The connection and the cursors are not
 * owned; registration lets each side tell the other when it goes away.
 */
#include "data/client/Transaction.h"

#include "data/client/BoundCursor.h"
#include "data/client/Connection.h"
#include "data/client/FbClient.h"
#include "data/client/StatusVector.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"

#include <algorithm>

namespace tolvane::data {

Transaction::Transaction(std::string name, Connection* defaultDatabase) : name_(std::move(name)) {
    FbClient::Api();
    SetDefaultDatabase(defaultDatabase);
}

Transaction::~Transaction() {
    if (Active()) {
        // A failed commit leaves the handle set, so the rollback still finds an active
        // transaction. Nothing may escape a destructor, so a second failure is swallowed.
        try {
            CommitTransaction();
        } catch (...) {
            try {
                RollbackTransaction();
            } catch (...) {
            }
        }
    }
    // Walks a copy, so that a cursor unregistering itself during the call can't upset the loop.
    for (BoundCursor* c : std::vector<BoundCursor*>(cursors_)) c->ForgetTransaction();
    if (database_) database_->Unregister(this);
}

void Transaction::SetDefaultDatabase(Connection* database) {
    // Setting the same connection again is accepted even while active; only a real change needs an
    // ended transaction.
    if (database == database_) return;
    if (Active()) throw DataError(std::string(msg::TransactionActive));
    if (database_) database_->Unregister(this);
    database_ = database;
    if (database_) database_->Register(this);
}

void Transaction::ForgetDatabase(Connection* database) {
    if (database_ == database) database_ = nullptr;
}

void Transaction::Register(BoundCursor* c) {
    if (std::find(cursors_.begin(), cursors_.end(), c) == cursors_.end()) cursors_.push_back(c);
}

void Transaction::Unregister(BoundCursor* c) { cursors_.erase(std::remove(cursors_.begin(), cursors_.end(), c), cursors_.end()); }

bool Transaction::UsedByOpenCursorOtherThan(const BoundCursor* except) const {
    return std::any_of(cursors_.begin(), cursors_.end(),
                       [&](const BoundCursor* c) { return c != except && c->Active(); });
}

void Transaction::RequireActive() const {
    if (!Active()) throw DataError(std::string(msg::TransactionNotActive));
}

void Transaction::CloseCursors() {
    // Also a copy, for the same reason as in the destructor.
    for (BoundCursor* c : std::vector<BoundCursor*>(cursors_))
        if (c->Active()) c->ReleaseForEnd();
}

void Transaction::BeginTransaction() {
    if (Active()) throw DataError(std::string(msg::TransactionActive));
    if (!database_ || !database_->Connected()) throw DataError(std::string(msg::DatabaseNotOpen));
    ISC_STATUS_ARRAY status;
    // A zero length and null buffer ask for the server's default transaction parameters.
    IscTeb teb{database_->Handle(), 0, nullptr};
    FbClient::Api().isc_start_multiple(status, &handle_, 1, &teb);
    CheckStatus(status);
}

void Transaction::BeginAtSnapshot(int64_t snapshot) {
    if (Active()) throw DataError(std::string(msg::TransactionActive));
    if (!database_ || !database_->Connected()) throw DataError(std::string(msg::DatabaseNotOpen));
    // isc_tpb_at_snapshot_number of Firebird 4's headers: the number as
    // eight bytes, the lowest first.
    constexpr char kAtSnapshotNumber = 23;
    std::string tpb{static_cast<char>(isc_tpb_version3), static_cast<char>(isc_tpb_concurrency),
                    static_cast<char>(isc_tpb_read), static_cast<char>(isc_tpb_nowait), kAtSnapshotNumber, 8};
    // Snapshot 258 is appended as 2, 1 and six zero bytes, which makes the buffer 14 bytes with
    // the six before it.
    for (int shift = 0; shift < 64; shift += 8) tpb += static_cast<char>(static_cast<uint64_t>(snapshot) >> shift & 0xff);
    ISC_STATUS_ARRAY status;
    IscTeb teb{database_->Handle(), static_cast<int>(tpb.size()), tpb.data()};
    FbClient::Api().isc_start_multiple(status, &handle_, 1, &teb);
    CheckStatus(status);
}

void Transaction::CommitTransaction() {
    RequireActive();
    CloseCursors();
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_commit_transaction(status, &handle_);
    // When this throws, the handle stays set and the caller can retry or roll back, but the
    // cursors are closed already.
    CheckStatus(status);
    handle_ = 0;
}

void Transaction::SoftCommitTransaction() {
    RequireActive();
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_commit_retaining(status, &handle_);
    CheckStatus(status);
}

void Transaction::RollbackTransaction() {
    RequireActive();
    CloseCursors();
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_rollback_transaction(status, &handle_);
    CheckStatus(status);
    handle_ = 0;
}

void Transaction::DeactivateTransaction() {
    if (Active()) RollbackTransaction();
}

}  // namespace tolvane::data
