#include "data/client/Blob.h"

#include "data/client/FbClient.h"
#include "data/client/StatusVector.h"
#include "data/common/Errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvane::data {

Blob::~Blob() { EndQuietly(); }

Blob::Blob(Blob&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), id_(other.id_), created_(other.created_) {}

Blob& Blob::operator=(Blob&& other) noexcept {
    if (this != &other) {
        EndQuietly();
        handle_ = std::exchange(other.handle_, 0);
        id_ = other.id_;
        created_ = other.created_;
    }
    return *this;
}

void Blob::EndQuietly() noexcept {
    if (!handle_) return;
    ISC_STATUS_ARRAY ignore;
    if (created_)
        FbClient::Api().isc_cancel_blob(ignore, &handle_);
    else
        FbClient::Api().isc_close_blob(ignore, &handle_);
    handle_ = 0;
}

Blob Blob::Open(isc_db_handle* db, isc_tr_handle* tr, const uint8_t* blobId) {
    Blob blob;
    std::memcpy(&blob.id_, blobId, sizeof blob.id_);
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_open_blob2(status, db, tr, &blob.handle_, &blob.id_, 0, nullptr);
    CheckStatus(status);
    return blob;
}

Blob Blob::Create(isc_db_handle* db, isc_tr_handle* tr) {
    Blob blob;
    blob.created_ = true;
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_create_blob2(status, db, tr, &blob.handle_, &blob.id_, 0, nullptr);
    CheckStatus(status);
    return blob;
}

void Blob::ReadAll(std::string& out) {
    out.clear();
    const FbApi& api = FbClient::Api();
    ISC_STATUS_ARRAY status;
    char segment[kBlobSegmentBytes];
    while (true) {
        unsigned short got = 0;
        const ISC_STATUS rc = api.isc_get_segment(status, &handle_, &got, sizeof segment, segment);
        if (rc == isc_segstr_eof) break;
        // isc_segment: a part of a longer segment, the rest comes next.
        if (rc != 0 && rc != isc_segment) CheckStatus(status);
        out.append(segment, got);
    }
}

void Blob::Write(std::string_view content) {
    const FbApi& api = FbClient::Api();
    ISC_STATUS_ARRAY status;
    for (size_t at = 0; at < content.size();) {
        const auto len = static_cast<unsigned short>(std::min(kBlobSegmentBytes, content.size() - at));
        api.isc_put_segment(status, &handle_, len, content.data() + at);
        CheckStatus(status);
        at += len;
    }
}

void Blob::Close() {
    if (!handle_) return;
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_close_blob(status, &handle_);
    CheckStatus(status);
    handle_ = 0;
}

}  // namespace tolvane::data
