#pragma once
// Reads of the system tables: one query with text parameters, every column
// returned as text (no value for NULL), trailing blanks removed.

#include <ibase.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

using CatalogueRow = std::vector<std::optional<std::string>>;

std::vector<CatalogueRow> RunCatalogueQuery(isc_db_handle* db, isc_tr_handle* tr, int dialect,
                                            const std::string& sql, const std::vector<std::string>& params = {});

}  // namespace tolvane::data
