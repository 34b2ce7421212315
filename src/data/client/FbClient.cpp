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
#define TOLVANE_FB_ENTRY(name)                                                    \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!loaded.api.name) {                                                       \
        loaded.failure = FormatMessage(msg::ClientLibraryMissing, library);       \
        return loaded;                                                            \
    }
#include "data/client/FbEntryPoints.inc"
#undef TOLVANE_FB_ENTRY
    return loaded;
}

}  // namespace

std::string FbClient::LibraryName() {
    const char* overridden = std::getenv("TOLVANE_FBCLIENT");
    return overridden && *overridden ? overridden : "libfbclient.so.2";
}

const FbApi& FbClient::Api() {
    static std::once_flag once;
    static LoadedClient loaded;
    std::call_once(once, [] {
        loaded = Load();
        ShutdownSignals::Reclaim();
    });
    if (!loaded.failure.empty()) throw DataError(loaded.failure);
    return loaded.api;
}

}  // namespace tolvane::data
