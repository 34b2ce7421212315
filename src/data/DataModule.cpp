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

void TDataModuleMain::RequestImportCancel() {
    cancelRequested_.store(true);
    const FbApi& api = FbClient::Api();
    std::lock_guard<std::mutex> lock(cancelMutex_);
    for (isc_db_handle handle : {cancelOrigin_, cancelDestination_}) {
        if (handle == 0) continue;
        // Whatever the library answers (no call running, attachment gone), the
        // flag above stops the run at its next row.
        ISC_STATUS_ARRAY status{};
        api.fb_cancel_operation(status, &handle, fb_cancel_raise);
    }
}

void TDataModuleMain::AimCancelAt(isc_db_handle origin, isc_db_handle destination) {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    cancelOrigin_ = origin;
    cancelDestination_ = destination;
}

void TDataModuleMain::StopCancelling() {
    isc_db_handle aimed[2];
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        aimed[0] = cancelOrigin_;
        aimed[1] = cancelDestination_;
        cancelOrigin_ = cancelDestination_ = 0;
    }
    if (!cancelRequested_.load()) return;
    const FbApi& api = FbClient::Api();
    for (isc_db_handle handle : aimed) {
        if (handle == 0) continue;
        // Turning cancelling off and on again drops a request still pending.
        ISC_STATUS_ARRAY status{};
        api.fb_cancel_operation(status, &handle, fb_cancel_disable);
        api.fb_cancel_operation(status, &handle, fb_cancel_enable);
    }
}

}  // namespace tolvane::data
