#pragma once
// Creates the data module from its description, "TDataModuleMain", read
// through the resource source like a window's: one line per object, in the
// order the data module declares them, with the settings it gives each
// ("IBDatabaseOrigen SQLDialect=1"). A language module must carry it too.

#include <memory>

namespace tolvane::data {
class TDataModuleMain;
}

namespace tolvane::startup {

// The data module, made and set as its description says; it becomes
// data::DataModuleMain. Throws platform::ResourceError ("Resource
// TDataModuleMain not found", "Ancestor for '%s' not found" for an object it
// doesn't have, "Property %s does not exist", "Invalid property value"), or
// data::DataError when the client library can't be loaded or a setting is
// refused.
std::unique_ptr<data::TDataModuleMain> CreateDataModuleMain();

}  // namespace tolvane::startup
