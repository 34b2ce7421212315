/*
 * Turns table and column names into the text put into statements and into the form compared with
 * the system tables. WriteName and CatalogueName both trim blanks first, then branch on the
 * dialect: below 2 names are folded to upper case, from 2 on letter case counts. WriteName refuses
 * what it can't write, while CatalogueName never throws a DataError and gives an empty name back
 * empty.
 */
#include "data/values/SqlNames.h"

#include "data/common/Errors.h"
#include "data/common/Messages.h"

#include <algorithm>
#include <iterator>

namespace tolvane::data {
namespace {

// Firebird 3 reserved words: unquoted, they can't name a table or column.
constexpr std::string_view kReserved[] = {
    "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT", "BIT_LENGTH",
    "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH",
    "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT", "COVAR_POP",
    "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEC",
    "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT", "DISTINCT", "DOUBLE",
    "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER",
    "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING",
    "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN",
    "LEADING", "LEFT", "LIKE", "LONG", "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL",
    "NCHAR", "NO", "NOT", "NULL", "NUMERIC", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUTER",
    "PARAMETER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "RDB$DB_KEY",
    "SELECT", "SET", "TABLE", "USER", "VALUES", "WHERE"};

// Doubling inner quotes keeps a name from ending its own quoting early: a"b becomes "a""b".
std::string Quote(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// A name with small letters is not enough, because the server folds unquoted names to upper case
// and would look for another object.
bool IsRegularUpperIdentifier(std::string_view name) {
    return IsRegularIdentifier(name) &&
           std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

// Only the space character counts as a blank, so tabs and line breaks stay. A text of spaces alone
// gives an empty string.
std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimTrailingBlanks(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return std::string(s.substr(0, e));
}

// Bytes outside a to z, those of UTF-8 sequences included, stay as they are, so the length never
// changes.
std::string ToUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool IsRegularIdentifier(std::string_view name) {
    // The limit counts bytes, not characters.
    if (name.empty() || name.size() > 63) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0])) return false;
    // Bytes of accented letters fail this test, so a name such as Año has to be quoted.
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
}

// The comparison is exact: a word in small letters is never found, so the caller passes upper
// case.
bool IsReservedWord(std::string_view upperName) {
    return std::find(std::begin(kReserved), std::end(kReserved), upperName) != std::end(kReserved);
}

std::string WriteName(std::string_view name, int dialect) {
    const std::string trimmed = TrimBlanks(name);
    if (trimmed.empty()) throw DataError(std::string(msg::NameEmpty));
    if (dialect < 2) {
        if (!IsRegularIdentifier(trimmed)) throw DataError(FormatMessage(msg::NameNotAllowedInDialect1, trimmed));
        return ToUpperAscii(trimmed);
    }
    // In dialect 3 CUSTOMER goes out bare, while Customer and the reserved ORDER go out in quotes.
    if (IsRegularUpperIdentifier(trimmed) && !IsReservedWord(trimmed)) return trimmed;
    return Quote(trimmed);
}

std::string CatalogueName(std::string_view name, int dialect) {
    const std::string trimmed = TrimBlanks(name);
    if (dialect < 2) return ToUpperAscii(trimmed);
    if (!trimmed.empty() && trimmed[0] == '"') {
        std::string inner = trimmed.substr(1);
        // The closing quote is optional: "abc without one still gives abc.
        if (!inner.empty() && inner.back() == '"') inner.pop_back();
        std::string out;
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            // Skips the second quote of a doubled pair, undoing what Quote does: "a""b" gives a"b.
            if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
        }
        return out;
    }
    // An unquoted name keeps its letter case here, matching WriteName, which would quote a name
    // with small letters rather than fold it.
    return trimmed;
}

}  // namespace tolvane::data
