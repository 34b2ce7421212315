#include "data/TableCopy.h"

#include "data/CancelRequest.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/FieldCopy.h"
#include "data/InsertBatch.h"
#include "data/MappingCheck.h"
#include "data/MemoryTable.h"
#include "data/OriginReader.h"
#include "data/Messages.h"
#include "data/RowRefusalRules.h"
#include "data/SqlNames.h"
#include "data/Statement.h"
#include "data/TableCursor.h"
#include "data/Transaction.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace tolvane::data {
namespace {

// Origin rows held at a time when rows are sent one by one.
constexpr int kOneRowWindow = 1000;
// Windows the origin's reader may hold ready beyond the one being sent.
constexpr int kWindowsAhead = 2;

// The copies of one run, resolved once: destination field <- origin field.
// Unmapped fields, origin names that don't exist, computed destination
// fields and pairs that can't copy (an array into another shape) have no
// copy and are inserted as NULL.
std::vector<FieldCopy> PlanRowCopy(const DataSet& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping) {
    std::vector<FieldCopy> plan;
    for (int i = 0; i < destination.FieldCount(); ++i) {
        if (destination.Field(i).readOnly) continue;
        const auto originName = MappedOriginField(mapping, destination.Field(i).name);
        if (!originName) continue;
        const int j = origin.FindField(*originName);
        if (j < 0 || !FieldCopy::Copies(origin.Field(j), destination.Field(i))) continue;
        plan.push_back(FieldCopy::Plan(origin, j, destination, i, false));
    }
    return plan;
}

// Why a post failed, as the result of the run keeps it.
RowRefusal RefusalOf(const DataError& error) {
    RowRefusal refusal{error.what()};
    if (const auto* server = dynamic_cast<const ServerError*>(&error)) {
        refusal.sqlCode = static_cast<int>(server->SqlCode());
        refusal.engineCode = server->EngineCode();
    }
    return refusal;
}

// Whether the post of the pending row would stop before any insert: at the
// required-field check, or at a text the destination's character set can't
// hold. Such a row goes alone, so its post gives the reason.
bool RefusedBeforeSending(const DataSet& destination) {
    return destination.PendingRowRefused() || destination.FirstMissingRequiredField() >= 0;
}

// The rows of a table as the cursor's transaction sees them.
long long CountRows(TableCursor& cursor, const std::string& table) {
    Connection& database = *cursor.Database();
    Transaction& transaction = *cursor.GetTransaction();
    Statement count;
    count.Prepare(database.Handle(), transaction.Handle(),
                  "select count(*) from " + WriteName(table, database.SQLDialect()), database.SQLDialect());
    XSQLVAR& out = count.Columns().Var(0);
    ISC_INT64 rows = 0;
    short null = 0;
    out.sqltype = SQL_INT64 + 1;
    out.sqllen = sizeof rows;
    out.sqlscale = 0;
    out.sqldata = reinterpret_cast<char*>(&rows);
    out.sqlind = &null;
    count.ExecuteReturning(transaction.Handle());
    return null < 0 ? 0 : rows;
}

}  // namespace

// Fills destination rows from the current row of a window of origin rows,
// posts the ones that go alone, and keeps the refused ones with their reasons.
class TableCopy::RowCopier {
public:
    // `origin` has the fields and layout of every window.
    RowCopier(TableCopy& copy, const DataSet& origin)
        : copy_(copy),
          origin_(&origin),
          destination_(copy.destination_),
          plan_(PlanRowCopy(origin, destination_, copy.mapping_)) {}

    // The rows copied from now on: the current row of `window`.
    void ReadFrom(const DataSet& window) { origin_ = &window; }

    // Called while handling `error`: lets a failure that must end the run go
    // on (a cancellation as ImportCancelled), and returns for one that only
    // refuses the row.
    void RethrowIfFault(const DataError& error) const {
        if (copy_.cancel_.Explains(error)) throw ImportCancelled();
        if (!IsRowRefusal(error)) throw;
    }

    // Appends a destination row and fills it from the origin's current row.
    // A value a field can't take leaves that field NULL. A failure to append
    // (a destination that takes no rows) is not a refusal: it ends the run.
    void FillPendingRow() {
        destination_.Append();
        FillFields();
    }

    // The one-row method for the origin's current row: fill, post, and keep
    // the row when the destination refuses it. Returns whether it was stored.
    bool CopyAlone() {
        std::optional<RowRefusal> refusal;
        destination_.Append();
        try {
            FillFields();
            destination_.Post();
        } catch (const ImportCancelled&) {
            throw;
        } catch (const DataError& error) {
            RethrowIfFault(error);
            refusal = RefusalOf(error);
        }
        if (!refusal) {
            CountStored(1);
            return true;
        }
        destination_.Cancel();
        KeepRefused(std::move(*refusal));
        return false;
    }

    void CountStored(int rows) {
        copy_.tally_.stored += rows;
        copy_.tally_.read += rows;
    }

private:
    void FillFields() {
        for (const FieldCopy& fieldCopy : plan_) {
            try {
                fieldCopy.Run(*origin_, destination_, blobBuffer_);
            } catch (const DataError& error) {
                RethrowIfFault(error);
            }
        }
    }

    // The origin's current row goes into the refused rows' table, before the
    // row refused last.
    void KeepRefused(RowRefusal refusal) {
        if (MemoryTable* result = copy_.refusedRows_) {
            if (!result->Active()) {
                result->DefineColumnsLike(*copy_.refusedColumnsLike_);
                result->Open();
            }
            if (record_.empty())
                for (int j = 0; j < origin_->FieldCount(); ++j) {
                    if (j >= result->FieldCount())
                        throw DataError(
                            Prefixed(result->Name(), FormatMessage(msg::FieldNotFound, origin_->Field(j).name)));
                    record_.push_back(FieldCopy::Plan(*origin_, j, *result, j, true));
                }
            result->Insert();
            try {
                for (const FieldCopy& fieldCopy : record_) fieldCopy.Run(*origin_, *result, blobBuffer_);
                result->Post();
            } catch (...) {
                result->Cancel();
                throw;
            }
        }
        copy_.refusals_.push_back(std::move(refusal));
        ++copy_.tally_.refused;
        ++copy_.tally_.read;
    }

    TableCopy& copy_;
    const DataSet* origin_;
    TableCursor& destination_;
    const std::vector<FieldCopy> plan_;
    std::vector<FieldCopy> record_;  // origin row -> refused rows' table, made at the first refusal
    std::string blobBuffer_;
};

TableCopy::TableCopy(TableCursor& origin, std::string originTable, TableCursor& destination,
                     std::string destinationTable, std::vector<std::string> mapping, CancelRequest& cancel)
    : origin_(origin),
      originTable_(std::move(originTable)),
      destination_(destination),
      destinationTable_(std::move(destinationTable)),
      mapping_(std::move(mapping)),
      cancel_(cancel) {}

TableCopy::~TableCopy() {
    reader_.reset();
    if (!originOpened_) return;
    try {
        origin_.CloseTable();
    } catch (...) {
        // A destructor reports nothing; CloseOrigin is the call that does.
    }
}

void TableCopy::KeepRefusedRowsIn(MemoryTable& table, TableCursor& columnsLike) {
    refusedRows_ = &table;
    refusedColumnsLike_ = &columnsLike;
}

void TableCopy::OpenOrigin(ProgressSink& progress) {
    if (originOpened_) return;
    origin_.SetTableName(originTable_);
    origin_.OpenTable();
    originOpened_ = true;
    originRows_ = CountRows(origin_, originTable_);
    if (readAhead_) reader_ = std::make_unique<OriginReader>(origin_, originTable_);
    progress.SetMaximum(static_cast<int>(std::min<long long>(originRows_, INT_MAX)));
}

void TableCopy::CloseOrigin() {
    reader_.reset();
    if (!originOpened_) return;
    originOpened_ = false;
    origin_.CloseTable();
}

void TableCopy::Run(ProgressSink& progress) {
    OpenOrigin(progress);
    destination_.CloseTable();
    destination_.SetTableName(destinationTable_);
    destination_.OpenTable();
    // The reader goes at the end of the run, however it ends; a cancel
    // request is aimed back at the origin's own attachment first.
    struct ReaderEnd {
        TableCopy& copy;
        ~ReaderEnd() {
            if (!copy.reader_) return;
            copy.cancel_.AimAt(*copy.origin_.Database(), *copy.destination_.Database());
            copy.reader_.reset();
        }
    } readerEnd{*this};
    try {
        std::unique_ptr<InsertBatch> batch;
        const int batchRows = batchRows_ > 0 ? batchRows_ : InsertBatch::kMostRows;
        if (batchRows > 1 && !destination_.ReadOnly()) {
            batch = std::make_unique<InsertBatch>(destination_, batchRows);
            if (batch->Capacity() < 2) batch.reset();
        }
        const int window = batch ? batch->Capacity() : kOneRowWindow;
        if (reader_) {
            reader_->Start(window, kWindowsAhead);
            cancel_.AimAt(reader_->Database(), *destination_.Database());
        }
        // Each window of origin rows in turn: read ahead, or read here.
        std::unique_ptr<RowWindow> ahead;
        bool first = true;
        auto nextWindow = [&]() -> DataSet* {
            if (reader_) {
                ahead = reader_->Next();
                return ahead.get();
            }
            if (!first) {
                if (origin_.AllRowsRead()) return nullptr;
                origin_.DiscardRowsRead();
            }
            first = false;
            origin_.ReadMoreRows(window - origin_.RecordCount());
            return origin_.RecordCount() > 0 ? &origin_ : nullptr;
        };
        RowCopier copier(*this, reader_ ? static_cast<const DataSet&>(reader_->Cursor()) : origin_);
        std::vector<int> batched;  // window rows sent in the batch, in order
        std::vector<int> alone;    // window rows to send on their own afterwards

        while (DataSet* source = nextWindow()) {
            copier.ReadFrom(*source);
            const int rows = source->RecordCount();
            batched.clear();
            alone.clear();
            for (int row = 0; row < rows; ++row, progress.StepIt()) {
                cancel_.ThrowIfRequested();
                source->MoveTo(row);
                if (!batch) {
                    copier.CopyAlone();
                    continue;
                }
                copier.FillPendingRow();
                if (RefusedBeforeSending(destination_)) {
                    alone.push_back(row);
                } else {
                    batch->Add(destination_.PendingRow());
                    batched.push_back(row);
                }
                destination_.Cancel();
            }
            if (batch && !batched.empty()) {
                std::vector<int> refused;
                try {
                    refused = batch->Send();
                } catch (const DataError& error) {
                    // A value the server could not even take as a parameter
                    // fails the call as a whole. The server has undone the
                    // whole statement, so no row of the batch is stored: each
                    // goes again on its own.
                    copier.RethrowIfFault(error);
                    refused.resize(batched.size());
                    for (size_t i = 0; i < refused.size(); ++i) refused[i] = static_cast<int>(i);
                }
                copier.CountStored(static_cast<int>(batched.size() - refused.size()));
                for (int position : refused) alone.push_back(batched[static_cast<size_t>(position)]);
                std::sort(alone.begin(), alone.end());
            }
            for (int row : alone) {
                cancel_.ThrowIfRequested();
                source->MoveTo(row);
                copier.CopyAlone();
            }
            // Rows posted one by one stay in the destination's cache;
            // nothing reads them again in this run.
            if (destination_.RecordCount() > 0) destination_.DiscardRowsRead();
        }
        cancel_.ThrowIfRequested();
    } catch (const ImportCancelled&) {
        throw;
    } catch (const DataError& error) {
        if (cancel_.Explains(error)) throw ImportCancelled();
        throw;
    }
    destination_.CloseTable();
}

}  // namespace tolvane::data
