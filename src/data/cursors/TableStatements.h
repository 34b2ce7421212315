#pragma once
// The statements a table cursor sends, written from the table's description.
//
// Pure text, no connection: every shape can be checked on its own. Names go
// through WriteName for the dialect (SqlNames.h), so a name that can't be
// written throws DataError here, before anything reaches the server.
//
// Each change statement has two forms: the one shown to callers, with named
// parameters (":NAME"), and the one sent, with "?" in their place. Parameters
// come in field order, followed by the row identifier where there is one.

#include "data/values/FieldDef.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

// The alias of the row identifier in the row query; the row query's column of
// this name is the row's RDB$DB_KEY, not a field.
inline constexpr std::string_view kRowIdAlias = "IBX_INTERNAL_DBKEY";

struct TableDescription {
    std::string name;                     // as given to the cursor
    int dialect = 3;
    std::vector<std::string> primaryKey;  // key columns in key order, as the catalogue names them
    std::vector<FieldDef> fields;         // the row query's fields; read-only ones are never written
    std::string rowCondition;             // the rows the row query reads, as SQL; empty: all
};

struct StatementText {
    std::string shown;  // named parameters
    std::string sent;   // "?" parameters
};

// Every column and the row identifier, in primary-key order when there is a key.
std::string RowQueryText(const TableDescription& table);
// The change statements list every field but the read-only (computed) ones.
StatementText InsertText(const TableDescription& table);
// Finds its row by the row identifier, the last parameter.
StatementText UpdateText(const TableDescription& table);
// One parameter: the row identifier.
StatementText DeleteText(const TableDescription& table);
// The row identifier of a row by its primary key, one parameter per key
// column in key order; empty for a table without a primary key.
std::string RowIdLookupText(const TableDescription& table);
std::string DeleteAllText(const TableDescription& table);

}  // namespace tolvane::data
