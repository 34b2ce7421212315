// The import: every origin row becomes one insert into the destination table,
// all in one destination transaction committed at the end.
#include "data/DataModule.h"
#include "data/Errors.h"
#include "data/FieldCopy.h"
#include "data/Messages.h"

#include <algorithm>
#include <optional>

namespace tolvane::data {
namespace {

// The origin field name a mapping gives a destination field: the first line
// whose text before its first "=" names the field, letter case ignored.
// Lines without "=", and an empty origin name, map nothing.
std::optional<std::string> MappedOrigin(const std::vector<std::string>& mapping, const std::string& destination) {
    for (const std::string& line : mapping) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (!SameName(std::string_view(line).substr(0, eq), destination)) continue;
        if (eq + 1 == line.size()) return std::nullopt;
        return line.substr(eq + 1);
    }
    return std::nullopt;
}

// The copies of one run, resolved once: destination field <- origin field.
// Unmapped fields, origin names that don't exist and computed destination
// fields have no copy and are inserted as NULL.
std::vector<FieldCopy> PlanRowCopy(const TableCursor& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping) {
    std::vector<FieldCopy> plan;
    for (int i = 0; i < destination.FieldCount(); ++i) {
        if (destination.Field(i).readOnly) continue;
        const auto originName = MappedOrigin(mapping, destination.Field(i).name);
        if (!originName) continue;
        const int j = origin.FindField(*originName);
        if (j < 0) continue;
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

}  // namespace

int TDataModuleMain::ImportTable(const std::string& originTable, const std::string& destinationTable,
                                 bool clearFirst, const std::vector<std::string>& mapping, ProgressSink& progress) {
    TableCursor& origin = IBTableOrigenImport;
    TableCursor& destination = IBTableDestinoImport;
    Transaction& destinationTransaction = IBTransactionDestinoImport;
    int stored = 0;

    // Refusals grow oldest first while the run goes; ResultadoTable shows the
    // most recent first, so they are turned round when the run ends, however
    // it ends. The running flag and the attachments for a cancel go with it.
    cancelRequested_.store(false);
    importRunning_.store(true);
    Refusals.clear();
    LastImport = {};
    originAttachment_.store(*IBDatabaseOrigen.Handle());
    destinationAttachment_.store(*IBDatabaseDestino.Handle());
    struct RunEnd {
        TDataModuleMain& dm;
        ~RunEnd() {
            std::reverse(dm.Refusals.begin(), dm.Refusals.end());
            dm.originAttachment_.store(0);
            dm.destinationAttachment_.store(0);
            dm.importRunning_.store(false);
        }
    } runEnd{*this};

    ResultadoTable.Close();
    origin.SetTableName(originTable);
    origin.OpenTable();
    try {
        origin.FetchAllRows();
        progress.SetMaximum(origin.RecordCount());
        destination.CloseTable();
        destination.SetTableName(destinationTable);
        destinationTransaction.DeactivateTransaction();
        destinationTransaction.BeginTransaction();
        try {
            if (clearFirst) {
                destination.DeleteAllRows();
                destinationTransaction.SoftCommitTransaction();
            }
            destination.OpenTable();
            const std::vector<FieldCopy> plan = PlanRowCopy(origin, destination, mapping);
            std::vector<FieldCopy> record;  // origin row -> ResultadoTable, made at the first refusal
            std::string blobBuffer;

            for (origin.First(); !origin.Eof(); origin.Next(), progress.StepIt()) {
                ThrowIfCancelRequested();
                destination.Append();
                std::optional<RowRefusal> refusal;
                try {
                    for (const FieldCopy& copy : plan) {
                        try {
                            copy.Run(origin, destination, blobBuffer);
                        } catch (const DataError&) {
                            // A value the field can't take leaves it NULL.
                        }
                    }
                    destination.Post();
                    ++stored;
                    ++LastImport.stored;
                    ++LastImport.read;
                } catch (const DataError& error) {
                    if (cancelRequested_.load() || IsCancellation(error)) throw ImportCancelled();
                    refusal = RefusalOf(error);
                }
                if (!refusal) continue;

                destination.Cancel();
                if (!ResultadoTable.Active()) {
                    ResultadoTable.DefineColumnsLike(IBTableOrigen);
                    ResultadoTable.Open();
                }
                if (record.empty())
                    for (int j = 0; j < origin.FieldCount(); ++j) {
                        if (j >= ResultadoTable.FieldCount())
                            throw DataError(Prefixed(ResultadoTable.Name(),
                                                     FormatMessage(msg::FieldNotFound, origin.Field(j).name)));
                        record.push_back(FieldCopy::Plan(origin, j, ResultadoTable, j, true));
                    }
                ResultadoTable.Insert();
                try {
                    for (const FieldCopy& copy : record) copy.Run(origin, ResultadoTable, blobBuffer);
                    ResultadoTable.Post();
                } catch (...) {
                    ResultadoTable.Cancel();
                    throw;
                }
                Refusals.push_back(std::move(*refusal));
                ++LastImport.refused;
                ++LastImport.read;
            }
            ThrowIfCancelRequested();
            if (BeforeImportCommit) BeforeImportCommit();
            destinationTransaction.CommitTransaction();
            destinationTransaction.DeactivateTransaction();
            destination.OpenTable();
        } catch (...) {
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
    return stored;
}

}  // namespace tolvane::data
