#pragma once
// How table and column names are written into statements.
//
// A name read from the system tables is written back so that it names the
// same object: in dialects 2 and 3 a regular upper-case identifier goes as it
// is, any other name ("Mixed Case", "Año", a reserved word) is quoted with its
// inner quotes doubled; a name typed with a leading double quote is quoted as
// a whole, quotes included. Dialect 1 can't quote: a name that isn't a
// regular identifier is refused, never spliced into a statement.

#include <string>
#include <string_view>

namespace tolvane::data {

// The name as written into a statement. Throws DataError for a name that
// can't be written (empty, or not a regular identifier in dialect 1).
std::string WriteName(std::string_view name, int dialect);

// The name as stored in the system tables, for comparisons there.
std::string CatalogueName(std::string_view name, int dialect);

// Letters, digits, '_' and '$', beginning with a letter, at most 63 bytes.
bool IsRegularIdentifier(std::string_view name);
bool IsReservedWord(std::string_view upperName);

std::string TrimBlanks(std::string_view s);
std::string TrimTrailingBlanks(std::string_view s);
std::string ToUpperAscii(std::string_view s);

}  // namespace tolvane::data
