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
};

}  // namespace tolvane::platform
