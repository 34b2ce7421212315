// The data module's mapping check: reads both tables' declarations and
// compares them.
#include "data/DataModule.h"
#include "data/SqlNames.h"

namespace tolvane::data {

std::vector<MappingFinding> TDataModuleMain::CheckImportMapping(const std::string& originTable,
                                                                const std::string& destinationTable,
                                                                const std::vector<std::string>& mapping) {
    std::vector<MappingFinding> findings =
        CheckMapping(ReadDeclaredColumns(IBDatabaseOrigen, originTable),
                     ReadDeclaredColumns(IBDatabaseDestino, destinationTable), mapping,
                     IBDatabaseOrigen.ConnectionCharsetId());
    for (MappingFinding& f : CheckTriggers(ReadTableTriggers(IBDatabaseDestino),
                                           CatalogueName(destinationTable, IBDatabaseDestino.SQLDialect())))
        findings.push_back(std::move(f));
    return findings;
}

}  // namespace tolvane::data
