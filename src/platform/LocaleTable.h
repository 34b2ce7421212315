#pragma once
// The abbreviated language names of Windows locale ids: the two-letter
// language code and a letter for the country variant (1033 "ENU", 1034 "ESP").
// Language modules are named after them (tolvane.ENU), so a name in the
// table never changes: a module installed under it would no longer be found.

#include <QString>

#include <cstdint>

namespace tolvane::platform {

class LocaleTable {
public:
    // The three-letter abbreviation of localeId; empty for an id that is not
    // in the table.
    static QString Abbreviation(std::int32_t localeId);
    // The ISO 639 code of the language of localeId ("es" for 1034 and for
    // 2058), from its primary language; empty when it is not in the table.
    // Chinese is left out: its script depends on more than the language.
    static QString LanguageCode(std::int32_t localeId);
};

}  // namespace tolvane::platform
