/*
 * Sends many rows of one prepared statement through the client's batch interface. Create derives a
 * message layout from the parameter descriptor and opens the batch; the caller then fills the
 * message buffer and calls Add for each row, and Execute runs them and collects the failures.
 * Calls report errors in the shared status_ object, which Check turns into a ServerError and
 * clears. A second status, detail_, receives the errors of single rows, so that they don't mix
 * with those of the calls.
 */
#include "data/client/MessageBatch.h"

#include "data/client/FbClient.h"
#include "data/client/FbInterfaces.h"
#include "data/client/StatusVector.h"

#include <algorithm>
#include <cstring>

namespace tolvane::data {
namespace {

using fbi::Batch;

// A parameter block of the batch: its version, then tags each followed by
// a 4-byte length and a 4-byte value, both little-endian.
class BatchParams {
public:
    BatchParams() { bytes_.push_back(Batch::kVersion1); }
    void Add(unsigned char tag, unsigned value) {
        bytes_.push_back(tag);
        Put(4);
        Put(value);
    }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }

private:
    // Lowest byte first, whatever the machine's order: 256 becomes 0, 1, 0, 0.
    void Put(unsigned value) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    std::vector<unsigned char> bytes_;
};

template <typename Table, typename Object>
const Table& M(Object* object) {
    return object->template Methods<Table>();
}

// Accepts null, so the destructor can run on a batch that Create gave up halfway.
void Release(fbi::Object* object) {
    if (object) M<fbi::ReferenceCountedTable>(object).release(object);
}

// The most bytes one segment of a blob takes.
constexpr size_t kSegmentBytes = 65535;

}  // namespace

// Builds the object step by step, storing each interface in it as soon as it is obtained, so that
// an early return or a throw releases what was gathered. A missing interface gives nullptr, which
// tells the caller to do without a batch; other failures throw.
std::unique_ptr<MessageBatch> MessageBatch::Create(Statement& statement, Sqlda& params, unsigned bufferBytes) {
    const FbInterfaceApi& api = FbClient::InterfaceApi();
    if (!api.fb_get_master_interface || !api.fb_get_statement_interface || !api.fb_get_transaction_interface)
        return nullptr;
    auto* master = static_cast<fbi::Object*>(api.fb_get_master_interface());
    std::unique_ptr<MessageBatch> batch(new MessageBatch);
    batch->status_ = M<fbi::MasterTable>(master).getStatus(master);
    batch->detail_ = M<fbi::MasterTable>(master).getStatus(master);
    ISC_STATUS_ARRAY legacy;
    fbi::Statement* iface = nullptr;
    api.fb_get_statement_interface(legacy, &iface, statement.Handle());
    CheckStatus(legacy);
    batch->statement_ = iface;
    // Must come before createBatch is touched: in an older library's table that entry lies past
    // the end.
    if (fbi::Version(iface) < fbi::Statement::kBatchVersion) return nullptr;

    // The message's layout, as the legacy calls would make it of `params`.
    const unsigned count = static_cast<unsigned>(params.Count());
    fbi::MetadataBuilder* builder = M<fbi::MasterTable>(master).getMetadataBuilder(master, batch->status_, count);
    batch->Check();
    const auto& build = M<fbi::MetadataBuilderTable>(builder);
    for (unsigned i = 0; i < count; ++i) {
        const XSQLVAR& v = params.Var(static_cast<int>(i));
        // The lowest bit of sqltype is the nullable flag. It is stripped to compare types and set
        // again below, so every field can be NULL.
        const int type = v.sqltype & ~1;
        const bool text = type == SQL_TEXT || type == SQL_VARYING;
        build.setType(builder, batch->status_, i, static_cast<unsigned>(type | 1));
        build.setLength(builder, batch->status_, i, static_cast<unsigned>(v.sqllen));
        // The descriptor keeps the character set of a text in sqlsubtype and that of a blob in
        // sqlscale. Each is moved to the builder's own character set field, and the field it came
        // from is passed as 0.
        build.setSubType(builder, batch->status_, i, text ? 0 : v.sqlsubtype);
        build.setScale(builder, batch->status_, i, type == SQL_BLOB ? 0 : v.sqlscale);
        build.setCharSet(builder, batch->status_, i,
                         static_cast<unsigned>(text ? v.sqlsubtype : type == SQL_BLOB ? v.sqlscale : 0));
    }
    batch->metadata_ = build.getMetadata(builder, batch->status_);
    Release(builder);
    batch->Check();
    const auto& meta = M<fbi::MessageMetadataTable>(batch->metadata_);
    for (unsigned i = 0; i < count; ++i) {
        batch->offsets_.push_back(meta.getOffset(batch->metadata_, batch->status_, i));
        batch->nullOffsets_.push_back(meta.getNullOffset(batch->metadata_, batch->status_, i));
    }
    batch->message_.assign(meta.getMessageLength(batch->metadata_, batch->status_), 0);
    batch->Check();

    BatchParams bpb;
    // Makes the server go on after a failed row instead of stopping at the first one.
    bpb.Add(Batch::kTagMultiError, 1);
    bpb.Add(Batch::kTagDetailedErrors, kMostDetailedErrors);
    bpb.Add(Batch::kTagBufferBytesSize, bufferBytes);
    bpb.Add(Batch::kTagBlobPolicy, Batch::kBlobIdEngine);
    const auto& st = M<fbi::StatementTable>(iface);
    batch->batch_ = st.createBatch(iface, batch->status_, batch->metadata_,
                                   static_cast<unsigned>(bpb.Bytes().size()), bpb.Bytes().data());
    if (!batch->batch_) {
        // A server older than the client's batch says it can't.
        const auto* errors = M<fbi::StatusTable>(batch->status_).getErrors(batch->status_);
        // Only this code means that batches are unsupported; any other error is thrown by Check.
        if (EngineCodesOf(errors).front() == isc_wish_list) return nullptr;
        batch->Check();
        return nullptr;
    }
    return batch;
}

MessageBatch::~MessageBatch() {
    if (batch_) {
        const auto& methods = M<fbi::BatchTable>(batch_);
        if (fbi::Version(batch_) >= Batch::kCloseVersion) {
            // Cleared first, so that the state tested below tells of the close alone.
            M<fbi::StatusTable>(status_).init(status_);
            methods.close(batch_, status_);
        }
        // A close that failed (the connection gone) still leaves ours.
        if (fbi::Version(batch_) < Batch::kCloseVersion ||
            (M<fbi::StatusTable>(status_).getState(status_) & fbi::Status::kStateErrors))
            Release(batch_);
    }
    Release(metadata_);
    Release(statement_);
    for (fbi::Status* s : {status_, detail_})
        if (s) M<fbi::DisposableTable>(s).dispose(s);
}

void MessageBatch::Check() {
    const auto& methods = M<fbi::StatusTable>(status_);
    const bool failed = methods.getState(status_) & fbi::Status::kStateErrors;
    if (!failed) return;
    // Copied before init, which clears the vector the error is read from.
    const ServerError error = ErrorOf(methods.getErrors(status_));
    methods.init(status_);
    throw error;
}

void MessageBatch::Add() {
    M<fbi::BatchTable>(batch_).add(batch_, status_, 1, message_.data());
    Check();
    ++rows_;
}

ISC_QUAD MessageBatch::AddBlob(std::string_view content) {
    const auto& methods = M<fbi::BatchTable>(batch_);
    ISC_QUAD id{};
    // One segment a call, as a blob written in segments.
    const size_t first = std::min(content.size(), kSegmentBytes);
    // Called even for empty content, which gives a blob of zero length. Content of 100000 bytes
    // goes as 65535 here and 34465 in one append.
    methods.addBlob(batch_, status_, static_cast<unsigned>(first), content.data(), &id, 0, nullptr);
    Check();
    for (size_t at = first; at < content.size(); at += kSegmentBytes) {
        const size_t n = std::min(content.size() - at, kSegmentBytes);
        methods.appendBlobData(batch_, status_, static_cast<unsigned>(n), content.data() + at);
        Check();
    }
    return id;
}

ISC_QUAD MessageBatch::RegisterBlob(const ISC_QUAD& written) {
    ISC_QUAD id{};
    M<fbi::BatchTable>(batch_).registerBlob(batch_, status_, &written, &id);
    Check();
    return id;
}

// Failure::row is the zero-based position of the row among those added since the last Execute or
// Cancel.
std::vector<MessageBatch::Failure> MessageBatch::Execute(isc_tr_handle* transaction) {
    const int rows = rows_;
    // Reset before anything can throw, so Rows() is 0 whatever the outcome.
    rows_ = 0;
    if (rows == 0) return {};
    ISC_STATUS_ARRAY legacy;
    fbi::Transaction* tr = nullptr;
    FbClient::InterfaceApi().fb_get_transaction_interface(legacy, &tr, transaction);
    CheckStatus(legacy);
    fbi::BatchCompletionState* state = M<fbi::BatchTable>(batch_).execute(batch_, status_, tr);
    // Released before Check, which may throw and would otherwise leak the reference.
    Release(tr);
    Check();
    // Frees the completion state on every way out, including the throws below.
    struct Disposal {
        fbi::BatchCompletionState* state;
        ~Disposal() { M<fbi::DisposableTable>(state).dispose(state); }
    } disposal{state};
    const auto& answer = M<fbi::BatchCompletionStateTable>(state);
    std::vector<Failure> failures;
    const unsigned size = answer.getSize(state, status_);
    Check();
    if (size != static_cast<unsigned>(rows))
        throw DataError("MessageBatch: the server answered for " + std::to_string(size) + " rows of " +
                        std::to_string(rows));
    const auto& detail = M<fbi::StatusTable>(detail_);
    // findError gives the first failed position at or after the one asked for, so the search
    // resumes at at + 1. With rows 2 and 5 failed, it starts from 0, 3 and 6.
    for (unsigned at = answer.findError(state, status_, 0); at != fbi::BatchCompletionState::kNoMoreErrors;
         at = answer.findError(state, status_, at + 1)) {
        Check();
        Failure failure{at, std::nullopt};
        detail.init(detail_);
        answer.getStatus(state, status_, detail_, at);
        // An error in status_ here means that the row's details couldn't be had, not that the
        // batch failed. It is cleared so that the next Check doesn't throw it, and the row is
        // reported without a reason.
        if (M<fbi::StatusTable>(status_).getState(status_) & fbi::Status::kStateErrors)
            M<fbi::StatusTable>(status_).init(status_);  // no vector kept for this row
        else if (detail.getState(detail_) & fbi::Status::kStateErrors)
            failure.reason = ErrorOf(detail.getErrors(detail_));
        failures.push_back(std::move(failure));
    }
    Check();
    return failures;
}

void MessageBatch::Cancel() {
    rows_ = 0;
    M<fbi::BatchTable>(batch_).cancel(batch_, status_);
    Check();
}

}  // namespace tolvane::data
