#include "data/DataModule.h"

#include "data/common/Errors.h"

namespace tolvane::data {

TDataModuleMain* DataModuleMain = nullptr;

TDataModuleMain::TDataModuleMain() {
    // The import cursors' transactions are declared after them.
    IBTableOrigenImport.SetTransaction(&IBTransactionOrigenImport);
    IBTableDestinoImport.SetTransaction(&IBTransactionDestinoImport);
    // Rows posted by an import are never edited again in the same run.
    IBTableDestinoImport.SetRefreshInsertedRows(false);
    IBTableOrigen.AfterPost = IBTableOrigen.AfterDelete = [this](DataSet& ds) { IBTableCommitRetaining(ds); };
    IBTableDestino.AfterPost = IBTableDestino.AfterDelete = [this](DataSet& ds) { IBTableCommitRetaining(ds); };
    if (!DataModuleMain) DataModuleMain = this;
}

TDataModuleMain::~TDataModuleMain() {
    if (DataModuleMain == this) DataModuleMain = nullptr;
}

void TDataModuleMain::IBTableCommitRetaining(DataSet& dataSet) {
    auto& cursor = dynamic_cast<TableCursor&>(dataSet);
    if (cursor.GetTransaction()) cursor.GetTransaction()->SoftCommitTransaction();
}

void TDataModuleMain::RequestImportCancel() { cancel_.Request(); }

}  // namespace tolvane::data
