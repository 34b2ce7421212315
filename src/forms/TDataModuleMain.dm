# The data module's objects, in the order it declares them, each with the
# settings its description gives it: "Object Setting=Value ...".
IBDatabaseOrigen SQLDialect=1
IBDatabaseDestino SQLDialect=1
IBTransactionOrigen
IBTransactionDestino
IBTableOrigen
IBTableDestino
ResultadoTable
IBTableOrigenImport
IBTransactionOrigenImport
IBTableDestinoImport
IBTransactionDestinoImport
