#include "data/DataModule.h"

#include "data/Errors.h"
#include "data/FbClient.h"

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

}  // namespace tolvane::data

namespace tolvane::data {

void TDataModuleMain::RequestImportCancel() {
    cancelRequested_.store(true);
    const FbApi& api = FbClient::Api();
    for (const std::atomic<isc_db_handle>* attachment : {&originAttachment_, &destinationAttachment_}) {
        isc_db_handle handle = attachment->load();
        if (handle == 0) continue;
        // Whatever the library answers (no call running, attachment gone), the
        // flag above stops the run at its next row.
        ISC_STATUS_ARRAY status{};
        api.fb_cancel_operation(status, &handle, fb_cancel_raise);
    }
}

}  // namespace tolvane::data
