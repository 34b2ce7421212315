#pragma once
// The program's one data module: both database connections with their
// transactions, the browse and import table cursors of each side, and the
// result table of the last import.

#include "data/Connection.h"
#include "data/MemoryTable.h"
#include "data/TableCursor.h"
#include "data/Transaction.h"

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
};

// The program's instance, set while one exists.
extern TDataModuleMain* DataModuleMain;

}  // namespace tolvane::data
