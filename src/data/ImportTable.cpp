// The table import of the data module: one TableCopy over the module's import
// cursors, in one destination transaction committed at the end, the refused
// rows kept in ResultadoTable.
#include "data/DataModule.h"
#include "data/client/CatalogueQuery.h"
#include "data/copy/TableCopy.h"

#include <algorithm>

namespace tolvane::data {

int TDataModuleMain::ImportTable(const std::string& originTable, const std::string& destinationTable,
                                 bool clearFirst, const std::vector<std::string>& mapping, ProgressSink& progress) {
    Transaction& destinationTransaction = IBTransactionDestinoImport;

    cancel_.Reset();
    importRunning_.store(true);
    Refusals.clear();
    LastImport = {};
    ResultadoTable.Close();
    TableCopy copy(IBTableOrigenImport, originTable, IBTableDestinoImport, destinationTable, mapping, cancel_);
    copy.SetBatchRows(ImportBatchRows);
    copy.SetMessageBatches(ImportMessageBatches);
    copy.SetExistingRows(ImportExistingRows);
    copy.SetReadAhead(ImportReadAhead);
    copy.KeepRefusedRowsIn(ResultadoTable, IBTableOrigen);

    // The run's counts and reasons are the module's however it ends;
    // Refusals pairs with ResultadoTable row by row, the most recent first.
    struct RunEnd {
        TDataModuleMain& dm;
        const TableCopy& copy;
        void Report() {
            dm.LastImport = copy.Tally();
            dm.Refusals.assign(copy.Refusals().rbegin(), copy.Refusals().rend());
        }
        ~RunEnd() {
            Report();
            dm.cancel_.StopAiming();
            dm.importRunning_.store(false);
        }
    } runEnd{*this, copy};

    cancel_.AimAt(IBDatabaseOrigen, IBDatabaseDestino);
    // The opens of the run read each catalogue in one transaction.
    CatalogueHold originCatalogue(IBDatabaseOrigen), destinationCatalogue(IBDatabaseDestino);
    try {
        copy.OpenOrigin(progress);
        // Opening connects the origin when it was not yet: aim at its attachment now.
        cancel_.AimAt(IBDatabaseOrigen, IBDatabaseDestino);
        IBTableDestinoImport.CloseTable();
        destinationTransaction.DeactivateTransaction();
        destinationTransaction.BeginTransaction();
        try {
            if (clearFirst) {
                IBTableDestinoImport.SetTableName(destinationTable);
                IBTableDestinoImport.DeleteAllRows();
                destinationTransaction.SoftCommitTransaction();
            }
            copy.Run(progress);
            // The hook reads the refused rows with their reasons.
            runEnd.Report();
            if (BeforeImportCommit) BeforeImportCommit();
            destinationTransaction.CommitTransaction();
            // Committed: a cancel coming now has nothing left to undo.
            cancel_.StopAiming();
            destinationTransaction.DeactivateTransaction();
            IBTableDestinoImport.OpenTable();
        } catch (...) {
            cancel_.StopAiming();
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
        throw;
    }
    progress.SetPosition(0);
    copy.CloseOrigin();
    return static_cast<int>(copy.Tally().stored);
}

}  // namespace tolvane::data
