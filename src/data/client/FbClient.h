#pragma once
// The Firebird client library, loaded at run time.
//
// The library is opened once per process, on the first call of FbClient::Api(),
// which happens when the first connection or transaction is created. Every
// entry point the data layer uses is resolved then; a missing library or entry
// point makes Api() throw DataError with the message users see.

#include <ibase.h>

#include <string>

namespace tolvane::data {

// ISC_TEB is not declared by ibase.h; isc_start_multiple takes an array of them.
struct IscTeb {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

struct FbApi {
#define TOLVANE_FB_ENTRY(name) decltype(&::name) name = nullptr;
#include "FbEntryPoints.inc"
#undef TOLVANE_FB_ENTRY
};

// The entry points of the object interfaces (FbInterfaces.h), which a
// library may lack: each is nullptr then.
struct FbInterfaceApi {
    void* (*fb_get_master_interface)() = nullptr;
    // The interface of a handle, into the pointer that `iface` points to.
    ISC_STATUS (*fb_get_statement_interface)(ISC_STATUS* status, void* iface, isc_stmt_handle* handle) = nullptr;
    ISC_STATUS (*fb_get_transaction_interface)(ISC_STATUS* status, void* iface, isc_tr_handle* handle) = nullptr;
};

class FbClient {
public:
    // The resolved entry points. Throws DataError when the library can't be loaded.
    static const FbApi& Api();
    // Those of the object interfaces, of the same library.
    static const FbInterfaceApi& InterfaceApi();

    // The file name that is looked for: TOLVANE_FBCLIENT when set, else the
    // client library's soname.
    static std::string LibraryName();
};

}  // namespace tolvane::data
