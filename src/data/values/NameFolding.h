#pragma once
// The one rule by which names pair: field with field, table with table, a
// mapping line with its destination field. Two names pair when they are equal
// after simple Unicode case folding, code point by code point.
//
// Names are UTF-8 bytes. Folding covers the alphabets table and column names
// are written in: ASCII, Latin-1 Supplement, Latin Extended-A, the regular
// pairs of Latin Extended-B, Latin Extended Additional, Greek, Cyrillic,
// Armenian and fullwidth Latin. Other code points, and bytes that are not
// valid UTF-8, compare as they are. A fold never changes the number of code
// points ("ß" stays "ß"), so a name never pairs with a longer or shorter one.

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

// The simple case folding of one code point (its lower-case form for the
// ranges above); any other code point comes back unchanged.
char32_t FoldCodePoint(char32_t c);

// The name with every code point folded, as UTF-8.
std::string FoldCase(std::string_view utf8);

// Whether two names pair: equal once folded.
bool SameName(std::string_view a, std::string_view b);

// The names of `names` that `name` gives: itself alone when it is there,
// else every one that differs from it only in letter case.
std::vector<std::string> NamesLike(const std::vector<std::string>& names, const std::string& name);

// The one table of `tables` that `name` gives (NamesLike). Throws DataError
// when there is none ("the origin database has no table x", `side` naming
// the database), or several ("... has several tables named like x; give the
// name with its exact letter case").
std::string TableNamed(const std::vector<std::string>& tables, const std::string& name, std::string_view side);

}  // namespace tolvane::data
