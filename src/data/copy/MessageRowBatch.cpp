#include "data/copy/MessageRowBatch.h"

#include "data/client/Blob.h"
#include "data/client/Connection.h"
#include "data/client/FbClient.h"
#include "data/client/ParamForm.h"
#include "data/client/StatusVector.h"
#include "data/client/Transaction.h"
#include "data/cursors/TableCursor.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tolvane::data {
namespace {

// Rows a batch takes: its messages and blobs stream to the server as they
// are added, so a batch costs three round trips whatever its rows (the
// savepoint, the client's flush of the messages, the run). Over loopback and
// a fast link, 20,000 rows or 4 MB of messages: smaller ones pay more round
// trips, larger ones wait longer for their run with nothing read meanwhile
// (100,000 rows of 8 values over loopback: 0.52 s in batches of 20,000, 0.62
// s in one). Over a slow link a batch takes enough rows that its round trips
// stay a quarter of its run, up to 100,000 rows or 16 MB (the same rows
// through 20 ms each way: 1.5 to 1.7 s in batches of 20,000, 1.22 s in one
// taken from five windows of the reader). The origin rows held for a batch
// bound the copy's memory: so do the bytes of its messages.
constexpr int kBatchRows = 20000;
constexpr int kMostBatchRows = 100000;
constexpr int kFewestBatchRows = 256;
constexpr size_t kBatchMessageBytes = 4u << 20;
constexpr size_t kMostBatchMessageBytes = 16u << 20;
// A row's run in a Firebird 4 server (100,000 rows of 8 values in 0.35 s).
constexpr double kRowRunSeconds = 3.5e-6;
constexpr double kRoundTripsShare = 0.25;

// The rows of a batch of `messageBytes` messages over a link whose round
// trip takes about `roundTripSeconds`.
int BatchRows(size_t messageBytes, double roundTripSeconds) {
    const double forTheLink = 3 * roundTripSeconds / (kRoundTripsShare * kRowRunSeconds);
    const double wanted = std::clamp(forTheLink, double{kBatchRows}, double{kMostBatchRows});
    const size_t mostBytes = wanted > kBatchRows ? kMostBatchMessageBytes : kBatchMessageBytes;
    const double byBytes = static_cast<double>(mostBytes / (messageBytes + 8));
    return static_cast<int>(std::clamp(std::min(wanted, byBytes), double{kFewestBatchRows}, double{kMostBatchRows}));
}

// What the server holds of one batch at most: its messages, and the blobs
// that travel in it; a blob past that is written on its own.
constexpr unsigned kBatchBufferBytes = 64u << 20;
constexpr size_t kBatchBlobBytes = 16u << 20;
// The longest blob content that travels in the batch.
constexpr size_t kInlineBlobBytes = 1u << 20;

constexpr const char* kSavepoint = "SAVEPOINT TOLVANE_ROW_BATCH";
constexpr const char* kUndo = "ROLLBACK TO SAVEPOINT TOLVANE_ROW_BATCH";

}  // namespace

std::unique_ptr<MessageRowBatch> MessageRowBatch::Make(TableCursor& destination,
                                                       const std::vector<int>& nullOnInsert, int rows) {
    if (!FbClient::InterfaceApi().fb_get_statement_interface) return nullptr;
    std::unique_ptr<MessageRowBatch> made(new MessageRowBatch(destination));
    Connection& database = *destination.Database();
    const int dialect = database.SQLDialect();
    std::string names, marks;
    for (int f = 0; f < destination.FieldCount(); ++f) {
        const FieldDef& def = destination.Field(f);
        if (def.readOnly) continue;
        const Slot& slot = destination.Layout().At(f);
        if (slot.type == SlotType::ArrayId) return nullptr;  // the batch takes no arrays
        const bool null = std::find(nullOnInsert.begin(), nullOnInsert.end(), f) != nullOnInsert.end();
        made->params_.push_back({f, slot.type == SlotType::BlobId, null, std::max<uint32_t>(slot.maxLength, 1)});
        names += (names.empty() ? "" : ", ") + WriteName(def.name, dialect);
        marks += marks.empty() ? "?" : ", ?";
    }
    if (made->params_.empty()) return nullptr;
    // The preparation, a round trip and a short parse, tells how far the
    // server is.
    const auto preparing = std::chrono::steady_clock::now();
    made->insert_.Prepare(database.Handle(), destination.GetTransaction()->Handle(),
                          "insert into " + WriteName(destination.TableName(), dialect) + " (" + names +
                              ") values (" + marks + ")",
                          dialect);
    const double roundTrip = std::chrono::duration<double>(std::chrono::steady_clock::now() - preparing).count();
    Sqlda& in = made->insert_.Params();
    for (size_t p = 0; p < made->params_.size(); ++p) {
        const int f = made->params_[p].field;
        DescribeParam(in.Var(static_cast<int>(p)), destination.Field(f), destination.Layout().At(f));
    }
    made->batch_ = MessageBatch::Create(made->insert_, in, kBatchBufferBytes);
    if (!made->batch_) return nullptr;
    made->largest_ = made->capacity_ =
        rows > 1 ? std::min(rows, kMostBatchRows) : BatchRows(made->batch_->MessageBytes(), roundTrip);
    return made;
}

// The savepoint of the last batch is left to the next batch's, of this
// table or another (a savepoint of the same name replaces it), or to the
// transaction's end: releasing it would cost a round trip a table.
MessageRowBatch::~MessageRowBatch() = default;

void MessageRowBatch::Run(const char* sql) {
    Connection& database = *destination_.Database();
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_dsql_execute_immediate(status, database.Handle(), destination_.GetTransaction()->Handle(), 0,
                                               sql, static_cast<unsigned short>(database.SQLDialect()), nullptr);
    CheckStatus(status);
}

size_t MessageRowBatch::InlineLimit(int) const { return kInlineBlobBytes; }

void MessageRowBatch::Add(const EditRow& row) {
    unsigned char* message = batch_->Message();
    const RecordLayout& layout = destination_.Layout();
    for (size_t p = 0; p < params_.size(); ++p) {
        const Param& param = params_[p];
        const int i = static_cast<int>(p);
        short* null = reinterpret_cast<short*>(message + batch_->NullOffset(i));
        unsigned char* to = message + batch_->Offset(i);
        *null = param.alwaysNull || row.IsNull(param.field) ? -1 : 0;
        if (*null) continue;
        const Slot& slot = layout.At(param.field);
        if (param.blob) {
            ISC_QUAD id;
            if (const std::string* kept = destination_.DeferredBlob(row, param.field)) {
                if (blobBytes_ + kept->size() <= kBatchBlobBytes) {
                    blobBytes_ += kept->size();
                    id = batch_->AddBlob(*kept);
                } else {
                    Blob blob = Blob::Create(destination_.Database()->Handle(),
                                             destination_.GetTransaction()->Handle());
                    blob.Write(*kept);
                    blob.Close();
                    id = batch_->RegisterBlob(blob.Id());
                }
            } else {
                ISC_QUAD written;
                std::memcpy(&written, row.Fixed(layout, param.field), sizeof written);
                id = batch_->RegisterBlob(written);
            }
            std::memcpy(to, &id, sizeof id);
        } else if (slot.type == SlotType::Bytes) {
            const std::string& bytes = row.Bytes(param.field);
            const unsigned short len = static_cast<unsigned short>(std::min(bytes.size(), param.length));
            std::memcpy(to, &len, 2);
            std::memcpy(to + 2, bytes.data(), len);
        } else {
            std::memcpy(to, row.Fixed(layout, param.field), SlotSize(slot.type));
        }
    }
    batch_->Add();
}

std::vector<RowOutcome> MessageRowBatch::Send() {
    reasons_.clear();
    const int rows = batch_->Rows();
    blobBytes_ = 0;
    if (rows == 0) return {};
    isc_tr_handle* transaction = destination_.GetTransaction()->Handle();
    std::vector<MessageBatch::Failure> failures;
    try {
        // A savepoint of the same name replaces the one before.
        Run(kSavepoint);
        savepoint_ = true;
        failures = batch_->Execute(transaction);
    } catch (const DataError&) {
        // Rows before the one that failed the batch ran: undone, so that
        // every row of the batch can go again.
        try {
            if (savepoint_) Run(kUndo);
            batch_->Cancel();
        } catch (const DataError&) {
            // The failure that came first is the one to report.
        }
        throw;
    }
    // Where rows are refused by the hundred, a batch holds no more of them
    // than it gives reasons for, so that none runs twice (sent again for
    // its reason); where they are not, it grows back.
    const size_t mostReasons = MessageBatch::kMostDetailedErrors;
    capacity_ = failures.size() > mostReasons / 2
                    ? std::max<int>(static_cast<int>(mostReasons),
                                    static_cast<int>(static_cast<size_t>(rows) * (mostReasons / 2) / failures.size()))
                    : std::min(largest_, 2 * capacity_);
    std::vector<RowOutcome> outcomes(static_cast<size_t>(rows), RowOutcome::Inserted);
    reasons_.resize(static_cast<size_t>(rows));
    for (MessageBatch::Failure& failure : failures) {
        const bool foreignKey = failure.reason && failure.reason->EngineCode() == isc_foreign_key;
        outcomes[failure.row] = foreignKey ? RowOutcome::RefusedByForeignKey : RowOutcome::Refused;
        reasons_[failure.row] = std::move(failure.reason);
    }
    return outcomes;
}

const ServerError* MessageRowBatch::Reason(size_t row) const {
    return row < reasons_.size() && reasons_[row] ? &*reasons_[row] : nullptr;
}

}  // namespace tolvane::data
