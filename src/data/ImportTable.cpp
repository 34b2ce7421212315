// The import: every origin row becomes one insert into the destination table,
// all in one destination transaction committed at the end.
//
// The origin is read as the rows are sent, a window of rows at a time, so the
// run holds the same memory whatever the table's size. Rows go to the
// destination in batches (InsertBatch); a row the batch refuses is sent again
// on its own, which gives the server's own message for it and keeps the rules
// of refusal those of the one-row insert.
#include "data/CatalogueQuery.h"
#include "data/DataModule.h"
#include "data/DeclaredColumn.h"
#include "data/Errors.h"
#include "data/FieldCopy.h"
#include "data/InsertBatch.h"
#include "data/MappingCheck.h"
#include "data/NameFolding.h"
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

// The destination fields that take an origin value, each with its origin
// field. Unmapped fields, origin names that don't exist and computed
// destination fields take none.
std::vector<std::pair<int, int>> PairedFields(const TableCursor& origin, const TableCursor& destination,
                                              const std::vector<std::string>& mapping) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < destination.FieldCount(); ++i) {
        if (destination.Field(i).readOnly) continue;
        const auto originName = MappedOriginField(mapping, destination.Field(i).name);
        if (!originName) continue;
        const int j = origin.FindField(*originName);
        if (j >= 0) pairs.emplace_back(i, j);
    }
    return pairs;
}

// The copies of one run, resolved once: destination field <- origin field.
// Fields without a copy are inserted as NULL.
std::vector<FieldCopy> PlanRowCopy(const TableCursor& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping) {
    std::vector<FieldCopy> plan;
    for (const auto& [i, j] : PairedFields(origin, destination, mapping))
        plan.push_back(FieldCopy::Plan(origin, j, destination, i, false));
    return plan;
}

// The key existing rows are matched by, from the catalogues alone: a run
// that can't match rows fails before it reads one (MatchKey).
std::vector<std::string> CatalogueMatchKey(const ExistingRowsChoice& choice, TableCursor& destination,
                                           Connection& originDatabase, const std::string& originTable,
                                           const std::vector<std::string>& mapping) {
    if (choice.mode == ExistingRows::Refuse) return {};
    originDatabase.ConnectDatabase();
    const std::vector<DeclaredColumn> origin = ReadDeclaredColumns(originDatabase, originTable);
    std::vector<std::string> fields, paired;
    for (const FieldDef& f : destination.ColumnDefinitionsFromCatalogue()) {
        if (f.readOnly) continue;
        fields.push_back(f.name);
        const auto originName = MappedOriginField(mapping, f.name);
        if (originName && std::any_of(origin.begin(), origin.end(),
                                      [&](const DeclaredColumn& c) { return SameName(c.name, *originName); }))
            paired.push_back(f.name);
    }
    Connection& database = *destination.Database();
    const std::vector<std::string> primaryKey =
        CatalogueSession(database).PrimaryKey(CatalogueName(destination.TableName(), database.SQLDialect()));
    return MatchKey(choice, primaryKey, fields, paired);
}

// How the open destination's rows are stored for `choice` with `key`.
RowMatching PlanMatching(const ExistingRowsChoice& choice, const std::vector<std::string>& key,
                         const TableCursor& origin, const TableCursor& destination,
                         const std::vector<std::string>& mapping) {
    RowMatching matching;
    matching.mode = choice.mode;
    for (const std::string& name : key) {
        const int f = destination.FindField(name);
        if (f < 0) throw DataError(FormatMessage(msg::FieldNotFound, name));
        matching.keyFields.push_back(f);
    }
    for (const auto& [i, j] : PairedFields(origin, destination, mapping))
        if (std::find(matching.keyFields.begin(), matching.keyFields.end(), i) == matching.keyFields.end())
            matching.updatedFields.push_back(i);
    return matching;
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

    // With update or skip, rows sent alone go through `matcher`'s one-row
    // statement; without, through the destination's own insert.
    void SendAloneThrough(InsertBatch* matcher) { matcher_ = matcher; }

    // The one-row method for the origin's current row: fill, store, and keep
    // the row when the destination refuses it. Returns whether it was stored.
    bool CopyAlone() {
        std::optional<RowRefusal> refusal;
        RowOutcome outcome = RowOutcome::Inserted;
        destination_.Append();
        try {
            FillFields();
            // A row refused before sending fails its post with the reason.
            if (matcher_ && !destination_.PendingRowRefused())
                outcome = matcher_->SendAlone(destination_.PendingRow());
            else
                destination_.Post();
        } catch (const ImportCancelled&) {
            throw;
        } catch (const DataError& error) {
            RethrowIfFault(error);
            refusal = RefusalOf(error);
        }
        if (!refusal) {
            if (matcher_) destination_.Cancel();
            Count(outcome);
            return true;
        }
        destination_.Cancel();
        KeepRefused(std::move(*refusal));
        return false;
    }

    // A row the destination took.
    void Count(RowOutcome outcome) {
        ImportTally& tally = dm_.LastImport;
        switch (outcome) {
            case RowOutcome::Inserted: ++tally.inserted; break;
            case RowOutcome::Updated: ++tally.updated; break;
            case RowOutcome::Skipped: ++tally.skipped; break;
            case RowOutcome::Refused: return;
        }
        ++tally.stored;
        ++tally.read;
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
    InsertBatch* matcher_ = nullptr;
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
    const ExistingRowsChoice existing = ImportExistingRows;
    destination.CloseTable();
    destination.SetTableName(destinationTable);
    const std::vector<std::string> matchKey =
        CatalogueMatchKey(existing, destination, IBDatabaseOrigen, originTable, mapping);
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
                const RowMatching matching = PlanMatching(existing, matchKey, origin, destination, mapping);
                const bool matched = matching.mode != ExistingRows::Refuse;
                std::unique_ptr<InsertBatch> batch, oneRow;
                const int batchRows = ImportBatchRows > 0 ? ImportBatchRows : InsertBatch::kMostRows;
                if (batchRows > 1 && !destination.ReadOnly()) {
                    batch = std::make_unique<InsertBatch>(destination, batchRows, matching);
                    if (batch->Capacity() < 2) batch.reset();
                }
                // Matched rows sent alone take the batch's statement for one row.
                if (matched && !destination.ReadOnly()) {
                    if (!batch) oneRow = std::make_unique<InsertBatch>(destination, 1, matching);
                    copier.SendAloneThrough(batch ? batch.get() : oneRow.get());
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
                        // The required-field check is the insert's: an update
                        // leaves unpaired fields as they are.
                        if (matched ? destination.PendingRowRefused() : RefusedBeforeSending(destination)) {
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
                            const std::vector<RowOutcome> outcomes = batch->Send();
                            for (size_t i = 0; i < outcomes.size(); ++i) {
                                if (outcomes[i] == RowOutcome::Refused)
                                    refused.push_back(static_cast<int>(i));
                                else
                                    copier.Count(outcomes[i]);
                            }
                        } catch (const DataError& error) {
                            // A value the server could not even take as a
                            // parameter fails the call as a whole. The server
                            // has undone the whole statement, so no row of the
                            // batch is stored: each goes again on its own.
                            copier.RethrowIfFault(error);
                            refused.resize(batched.size());
                            for (size_t i = 0; i < refused.size(); ++i) refused[i] = static_cast<int>(i);
                        }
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
