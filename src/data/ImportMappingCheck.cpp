// The data module's mapping check: reads both tables' declarations and
// compares them.
#include "data/DataModule.h"
#include "data/client/CatalogueQuery.h"
#include "data/values/SqlNames.h"

namespace tolvane::data {

std::vector<MappingFinding> TDataModuleMain::CheckImportMapping(const std::string& originTable,
                                                                const std::string& destinationTable,
                                                                const std::vector<std::string>& mapping,
                                                                const ExistingRowsChoice& existing) {
    // Every read of a side in one catalogue transaction.
    CatalogueSession originCatalogue(IBDatabaseOrigen), destinationCatalogue(IBDatabaseDestino);
    const std::vector<DeclaredColumn> origin = ReadDeclaredColumns(IBDatabaseOrigen, originTable);
    const std::vector<DeclaredColumn> destination = ReadDeclaredColumns(IBDatabaseDestino, destinationTable);
    std::vector<MappingFinding> findings = CheckMapping(origin, destination, mapping, IBDatabaseOrigen.ConnectionCharsetId());
    for (MappingFinding& f : CheckTriggers(ReadTableTriggers(IBDatabaseDestino),
                                           CatalogueName(destinationTable, IBDatabaseDestino.SQLDialect())))
        findings.push_back(std::move(f));
    if (existing.mode == ExistingRows::Refuse) return findings;
    const std::vector<std::string> primaryKey =
        destinationCatalogue.PrimaryKey(CatalogueName(destinationTable, IBDatabaseDestino.SQLDialect()));
    // First: it stops the run before anything else could matter.
    if (auto key = CheckMatchKey(existing, primaryKey, origin, destination, mapping))
        findings.insert(findings.begin(), std::move(*key));
    return findings;
}

}  // namespace tolvane::data
