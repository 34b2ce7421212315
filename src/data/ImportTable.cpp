// The import: every origin row becomes one insert into the destination table,
// all in one destination transaction committed at the end.
//
// The origin is read as the rows are sent, a window of rows at a time, so the
// run holds the same memory whatever the table's size. Rows go to the
// destination in batches (InsertBatch); a row the batch refuses is sent again
// on its own, which gives the server's own message for it and keeps the rules
// of refusal those of the one-row insert.
#include "data/DataModule.h"
#include "data/Errors.h"
#include "data/FieldCopy.h"
#include "data/InsertBatch.h"
#include "data/MappingCheck.h"
#include "data/Messages.h"
#include "data/RowRefusalRules.h"
#include "data/SqlNames.h"
#include "data/Statement.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

namespace tolvane::data {
namespace {

// Origin rows held at a time when rows are sent one by one.
constexpr int kOneRowWindow = 1000;

// The copies of one run, resolved once: destination field <- origin field.
// Unmapped fields, origin names that don't exist, computed destination
// fields and pairs that can't copy (an array into another shape) have no
// copy and are inserted as NULL.
std::vector<FieldCopy> PlanRowCopy(const TableCursor& origin, const TableCursor& destination,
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

bool IsCancellation(const DataError& error) {
    const auto* server = dynamic_cast<const ServerError*>(&error);
    return server && server->EngineCode() == isc_cancelled;
}

// Whether the post of the pending row would stop before any insert: at the
// required-field check, or at a text the destination's character set can't
// hold. Such a row goes alone, so its post gives the reason.
bool RefusedBeforeSending(const DataSet& destination) {
    return destination.PendingRowRefused() || destination.FirstMissingRequiredField() >= 0;
}

// The rows of a table as the transaction sees them.
long long CountRows(Connection& database, Transaction& transaction, const std::string& table) {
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

// Copies origin rows into the destination for one run and keeps the refused
// ones, with their reasons, in the data module's result.
class RowCopier {
public:
    RowCopier(TDataModuleMain& dm, TableCursor& origin, TableCursor& destination,
              const std::vector<std::string>& mapping, const std::atomic<bool>& cancelRequested)
        : dm_(dm),
          origin_(origin),
          destination_(destination),
          plan_(PlanRowCopy(origin, destination, mapping)),
          cancelRequested_(cancelRequested) {}

    // Called while handling `error`: lets a failure that must end the run go
    // on (a cancellation as ImportCancelled), and returns for one that only
    // refuses the row.
    void RethrowIfFault(const DataError& error) const {
        if (cancelRequested_.load() || IsCancellation(error)) throw ImportCancelled();
        if (!IsRowRefusal(error)) throw;
    }

    // Appends a destination row and fills it from the origin's current row.
    // A value a field can't take leaves that field NULL. A failure to append
    // (a destination that takes no rows) is not a refusal: it ends the run.
    void FillPendingRow() {
        destination_.Append();
        FillFields();
    }

    void FillFields() {
        for (const FieldCopy& copy : plan_) {
            try {
                copy.Run(origin_, destination_, blobBuffer_);
            } catch (const DataError& error) {
                RethrowIfFault(error);
            }
        }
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
        dm_.LastImport.stored += rows;
        dm_.LastImport.read += rows;
    }

private:
    // The origin's current row goes into ResultadoTable, before the row
    // refused last.
    void KeepRefused(RowRefusal refusal) {
        MemoryTable& result = dm_.ResultadoTable;
        if (!result.Active()) {
            result.DefineColumnsLike(dm_.IBTableOrigen);
            result.Open();
        }
        if (record_.empty())
            for (int j = 0; j < origin_.FieldCount(); ++j) {
                if (j >= result.FieldCount())
                    throw DataError(Prefixed(result.Name(), FormatMessage(msg::FieldNotFound, origin_.Field(j).name)));
                record_.push_back(FieldCopy::Plan(origin_, j, result, j, true));
            }
        result.Insert();
        try {
            for (const FieldCopy& copy : record_) copy.Run(origin_, result, blobBuffer_);
            result.Post();
        } catch (...) {
            result.Cancel();
            throw;
        }
        dm_.Refusals.push_back(std::move(refusal));
        ++dm_.LastImport.refused;
        ++dm_.LastImport.read;
    }

    TDataModuleMain& dm_;
    TableCursor& origin_;
    TableCursor& destination_;
    const std::vector<FieldCopy> plan_;
    std::vector<FieldCopy> record_;  // origin row -> ResultadoTable, made at the first refusal
    std::string blobBuffer_;
    const std::atomic<bool>& cancelRequested_;
};

// The attachment a cancel request may interrupt: an embedded one. Over a
// server, the library's cancel request, sent while a call of the same
// attachment waits for its answer, has been seen to leave that call waiting
// for good; there a run stops at its next row or batch instead, and a batch
// takes milliseconds.
isc_db_handle CancelTarget(Connection& database) {
    const std::string& name = database.DatabaseName();
    const bool onAServer = !name.empty() && name[0] != '/' && name.find(':') != std::string::npos;
    return onAServer ? 0 : *database.Handle();
}

}  // namespace

int TDataModuleMain::ImportTable(const std::string& originTable, const std::string& destinationTable,
                                 bool clearFirst, const std::vector<std::string>& mapping, ProgressSink& progress) {
    TableCursor& origin = IBTableOrigenImport;
    TableCursor& destination = IBTableDestinoImport;
    Transaction& destinationTransaction = IBTransactionDestinoImport;

    // Refusals grow oldest first while the run goes; ResultadoTable shows the
    // most recent first, so they are turned round once the last row is done
    // (before BeforeImportCommit reads them) or when the run ends, however it
    // ends. The running flag and the attachments for a cancel go with it.
    cancelRequested_.store(false);
    importRunning_.store(true);
    Refusals.clear();
    LastImport = {};
    AimCancelAt(CancelTarget(IBDatabaseOrigen), CancelTarget(IBDatabaseDestino));
    struct RunEnd {
        TDataModuleMain& dm;
        bool refusalsTurned = false;
        // From here on Refusals pairs with ResultadoTable row by row.
        void TurnRefusals() {
            if (refusalsTurned) return;
            std::reverse(dm.Refusals.begin(), dm.Refusals.end());
            refusalsTurned = true;
        }
        ~RunEnd() {
            TurnRefusals();
            dm.StopCancelling();
            dm.importRunning_.store(false);
        }
    } runEnd{*this};

    ResultadoTable.Close();
    origin.SetTableName(originTable);
    origin.OpenTable();
    // Opening connects the origin when it was not yet: aim at its attachment now.
    AimCancelAt(CancelTarget(IBDatabaseOrigen), CancelTarget(IBDatabaseDestino));
    try {
        const long long originRows = CountRows(IBDatabaseOrigen, IBTransactionOrigenImport, originTable);
        progress.SetMaximum(static_cast<int>(std::min<long long>(originRows, INT_MAX)));
        destination.CloseTable();
        destination.SetTableName(destinationTable);
        destinationTransaction.DeactivateTransaction();
        destinationTransaction.BeginTransaction();
        try {
            try {
                if (clearFirst) {
                    destination.DeleteAllRows();
                    destinationTransaction.SoftCommitTransaction();
                }
                destination.OpenTable();
                RowCopier copier(*this, origin, destination, mapping, cancelRequested_);
                std::unique_ptr<InsertBatch> batch;
                const int batchRows = ImportBatchRows > 0 ? ImportBatchRows : InsertBatch::kMostRows;
                if (batchRows > 1 && !destination.ReadOnly()) {
                    batch = std::make_unique<InsertBatch>(destination, batchRows);
                    if (batch->Capacity() < 2) batch.reset();
                }
                const int window = batch ? batch->Capacity() : kOneRowWindow;
                std::vector<int> batched;  // window rows sent in the batch, in order
                std::vector<int> alone;    // window rows to send on their own afterwards

                while (origin.RecordCount() > 0) {
                    origin.ReadMoreRows(window - origin.RecordCount());
                    const int rows = origin.RecordCount();
                    batched.clear();
                    alone.clear();
                    for (int row = 0; row < rows; ++row, progress.StepIt()) {
                        ThrowIfCancelRequested();
                        origin.MoveTo(row);
                        if (!batch) {
                            copier.CopyAlone();
                            continue;
                        }
                        copier.FillPendingRow();
                        if (RefusedBeforeSending(destination)) {
                            alone.push_back(row);
                        } else {
                            batch->Add(destination.PendingRow());
                            batched.push_back(row);
                        }
                        destination.Cancel();
                    }
                    if (batch && !batched.empty()) {
                        std::vector<int> refused;
                        try {
                            refused = batch->Send();
                        } catch (const DataError& error) {
                            // A value the server could not even take as a
                            // parameter fails the call as a whole. The server
                            // has undone the whole statement, so no row of the
                            // batch is stored: each goes again on its own.
                            copier.RethrowIfFault(error);
                            refused.resize(batched.size());
                            for (size_t i = 0; i < refused.size(); ++i) refused[i] = static_cast<int>(i);
                        }
                        copier.CountStored(static_cast<int>(batched.size() - refused.size()));
                        for (int position : refused) alone.push_back(batched[static_cast<size_t>(position)]);
                        std::sort(alone.begin(), alone.end());
                    }
                    for (int row : alone) {
                        ThrowIfCancelRequested();
                        origin.MoveTo(row);
                        copier.CopyAlone();
                    }
                    // Rows posted one by one stay in the destination's cache;
                    // nothing reads them again in this run.
                    if (destination.RecordCount() > 0) destination.DiscardRowsRead();
                    if (origin.AllRowsRead()) break;
                    origin.DiscardRowsRead();
                    origin.ReadMoreRows(1);
                }
                ThrowIfCancelRequested();
                // The hook reads the refused rows with their reasons.
                runEnd.TurnRefusals();
                if (BeforeImportCommit) BeforeImportCommit();
                destinationTransaction.CommitTransaction();
            } catch (const ImportCancelled&) {
                throw;
            } catch (const DataError& error) {
                if (cancelRequested_.load() || IsCancellation(error)) throw ImportCancelled();
                throw;
            }
            // Committed: a cancel coming now has nothing left to undo.
            StopCancelling();
            destinationTransaction.DeactivateTransaction();
            destination.OpenTable();
        } catch (...) {
            StopCancelling();
            if (destinationTransaction.Active()) {
                try {
                    destinationTransaction.RollbackTransaction();
                } catch (...) {
                    // The failure that got us here is the one to report.
                }
            }
            throw;
        }
    } catch (...) {
        progress.SetPosition(0);
        try {
            origin.CloseTable();
        } catch (...) {
        }
        throw;
    }
    progress.SetPosition(0);
    origin.CloseTable();
    return static_cast<int>(LastImport.stored);
}

void TDataModuleMain::ThrowIfCancelRequested() const {
    if (cancelRequested_.load()) throw ImportCancelled();
}

}  // namespace tolvane::data
