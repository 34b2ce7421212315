#pragma once
// The data module, on top of the data layer's rooms: what the windows and the
// command line call. It may use every room below it.
//
// The program's one data module: both database connections with their
// transactions, the browse and import table cursors of each side, and the
// result table of the last import.

#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/copy/CancelRequest.h"
#include "data/copy/ImportReport.h"
#include "data/copy/MappingCheck.h"
#include "data/copy/ProgressSink.h"
#include "data/copy/TableCopy.h"
#include "data/cursors/MemoryTable.h"
#include "data/cursors/TableCursor.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::data {

class TDataModuleMain {
public:
    // Creates every object with its settings. Throws DataError when the
    // client library can't be loaded.
    TDataModuleMain();
    // Objects go in the reverse of their declaration order; an active
    // transaction is committed as it goes.
    ~TDataModuleMain();
    TDataModuleMain(const TDataModuleMain&) = delete;
    TDataModuleMain& operator=(const TDataModuleMain&) = delete;

    // Copies every row of the origin table into the destination table, filling
    // each destination field from the origin field its mapping line
    // ("DEST=ORIG") names, all in one destination transaction committed at the
    // end; ImportExistingRows says what becomes of rows whose key the
    // destination holds. Returns the number of rows imported (inserted,
    // updated or skipped: all but the refused); refused rows are left in
    // ResultadoTable (open only when some were refused), the most recent first.
    // A failure that escapes rolls back every row of the run (not an emptying
    // asked for by clearFirst, which is committed first) and reaches the
    // caller unchanged.
    int ImportTable(const std::string& originTable, const std::string& destinationTable, bool clearFirst,
                    const std::vector<std::string>& mapping, ProgressSink& progress);

    // What ImportTable would do to the data with this mapping, judged from the
    // two tables' declared columns without reading or sending a row (see
    // CheckMapping). Both databases must be connected (else "Cannot perform
    // operation -- DB is not open"); throws ServerError when a catalogue can't
    // be read.
    // With update or skip, a key that can't match rows is a finding too, the
    // first (CheckMatchKey).
    std::vector<MappingFinding> CheckImportMapping(const std::string& originTable, const std::string& destinationTable,
                                                   const std::vector<std::string>& mapping,
                                                   const ExistingRowsChoice& existing = {});

    // Asks the running import to stop: it then fails with ImportCancelled and
    // rolls back as after any failure. Callable from any thread (not from a
    // signal handler). On the embedded engine the call the import is waiting
    // on is cancelled too; over a server the run stops at its next row or
    // batch. The request is forgotten when the next run starts.
    void RequestImportCancel();
    // True from ImportTable's entry to its return.
    bool ImportRunning() const { return importRunning_.load(); }

    // Why each row of ResultadoTable was refused, in the same order (the most
    // recent first). Cleared when a run starts.
    std::vector<RowRefusal> Refusals;
    // The counts of the last run, also of a failed one (what was done so far).
    ImportTally LastImport;
    // When set, called after the last row and before the destination commit;
    // an exception it throws rolls the run back (an emptying asked for by
    // clearFirst stays) and reaches ImportTable's caller unchanged.
    std::function<void()> BeforeImportCommit;

    // Rows the import sends to the destination in one batch: 0 lets it
    // choose, 1 sends every row with an insert of its own.
    int ImportBatchRows = 0;
    // Whether the import may send its rows through the batch interface of
    // Firebird 4 and later (TableCopy::SetMessageBatches).
    bool ImportMessageBatches = true;
    // What the import does with an origin row whose key the destination
    // already holds (ExistingRows.h). With update or skip and no key to
    // match rows by, ImportTable fails before it reads a row.
    ExistingRowsChoice ImportExistingRows;
    // When the import reads the origin ahead on a thread of its own.
    TableCopy::ReadAhead ImportReadAhead = TableCopy::ReadAhead::WhenItPays;

    // After-post and after-delete handler of the browse tables: commits the
    // table's transaction, keeping it open.
    void IBTableCommitRetaining(DataSet& dataSet);

    // Declaration order matters: it is the order of creation.
    Connection IBDatabaseOrigen{"IBDatabaseOrigen"};
    Connection IBDatabaseDestino{"IBDatabaseDestino"};
    Transaction IBTransactionOrigen{"IBTransactionOrigen", &IBDatabaseOrigen};
    Transaction IBTransactionDestino{"IBTransactionDestino", &IBDatabaseDestino};
    TableCursor IBTableOrigen{"IBTableOrigen", &IBDatabaseOrigen, &IBTransactionOrigen};
    TableCursor IBTableDestino{"IBTableDestino", &IBDatabaseDestino, &IBTransactionDestino};
    MemoryTable ResultadoTable{"ResultadoTable"};
    TableCursor IBTableOrigenImport{"IBTableOrigenImport", &IBDatabaseOrigen, nullptr};
    Transaction IBTransactionOrigenImport{"IBTransactionOrigenImport", &IBDatabaseOrigen};
    TableCursor IBTableDestinoImport{"IBTableDestinoImport", &IBDatabaseDestino, nullptr};
    Transaction IBTransactionDestinoImport{"IBTransactionDestinoImport", &IBDatabaseDestino};

private:
    std::atomic<bool> importRunning_{false};
    CancelRequest cancel_;
};

// The program's instance, set while one exists.
extern TDataModuleMain* DataModuleMain;

}  // namespace tolvane::data
