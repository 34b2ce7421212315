/*
 * Opens the Firebird client library once per process and hands out its resolved entry points. Load
 * fills a LoadedClient and records any failure as text; Loaded runs it under a once flag and turns
 * that text into a DataError. Both public accessors go through Loaded, so either may be the first
 * call, from any thread, and a failed load makes every later call throw the same message.
 */
#include "data/client/FbClient.h"

#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/common/ShutdownSignals.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace tolvane::data {
namespace {

struct LoadedClient {
    FbApi api;
    FbInterfaceApi interfaces;
    std::string failure;  // empty when loaded
};

LoadedClient Load() {
    LoadedClient loaded;
    const std::string library = FbClient::LibraryName();
    // The handle is kept for the life of the process: the library's own
    // clean-up at exit must run after every attachment has gone.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        loaded.failure = FormatMessage(msg::ClientLibraryMissing, library);
        return loaded;
    }
// Expanded once per entry of FbEntryPoints.inc, taking each function's type from its declaration
// in ibase.h. The first name that isn't found ends the load.
#define TOLVANE_FB_ENTRY(name)                                                    \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!loaded.api.name) {                                                       \
        loaded.failure = FormatMessage(msg::ClientLibraryMissing, library);       \
        return loaded;                                                            \
    }
#include "data/client/FbEntryPoints.inc"
#undef TOLVANE_FB_ENTRY
    // These three may stay nullptr without failing the load; callers test them, as
    // MessageBatch::Create does.
    FbInterfaceApi& interfaces = loaded.interfaces;
    interfaces.fb_get_master_interface =
        reinterpret_cast<decltype(interfaces.fb_get_master_interface)>(dlsym(handle, "fb_get_master_interface"));
    interfaces.fb_get_statement_interface = reinterpret_cast<decltype(interfaces.fb_get_statement_interface)>(
        dlsym(handle, "fb_get_statement_interface"));
    interfaces.fb_get_transaction_interface = reinterpret_cast<decltype(interfaces.fb_get_transaction_interface)>(
        dlsym(handle, "fb_get_transaction_interface"));
    return loaded;
}

}  // namespace

std::string FbClient::LibraryName() {
    const char* overridden = std::getenv("TOLVANE_FBCLIENT");
    // An empty variable counts as unset.
    return overridden && *overridden ? overridden : "libfbclient.so.2";
}

namespace {

const LoadedClient& Loaded() {
    static std::once_flag once;
    static LoadedClient loaded;
    std::call_once(once, [] {
        loaded = Load();
        ShutdownSignals::Reclaim();
    });
    // Thrown outside call_once: an exception from inside would leave the flag unset and repeat the
    // load at the next call.
    if (!loaded.failure.empty()) throw DataError(loaded.failure);
    return loaded;
}

}  // namespace

const FbApi& FbClient::Api() { return Loaded().api; }

const FbInterfaceApi& FbClient::InterfaceApi() { return Loaded().interfaces; }

}  // namespace tolvane::data
