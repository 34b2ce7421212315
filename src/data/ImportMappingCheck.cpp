// The data module's mapping check: reads both tables' declarations and
// compares them.
#include "data/DataModule.h"

namespace tolvane::data {

std::vector<MappingFinding> TDataModuleMain::CheckImportMapping(const std::string& originTable,
                                                                const std::string& destinationTable,
                                                                const std::vector<std::string>& mapping) {
    return CheckMapping(ReadDeclaredColumns(IBDatabaseOrigen, originTable),
                        ReadDeclaredColumns(IBDatabaseDestino, destinationTable), mapping,
                        IBDatabaseOrigen.ConnectionCharsetId());
}

}  // namespace tolvane::data
