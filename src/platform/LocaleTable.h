#pragma once
// The abbreviated language names of Windows locale ids: the two-letter
// language code and a letter for the country variant (1033 "ENU", 1034 "ESP").
// Language modules are named after them, so the table must give the same
// names that the desktop this program came from gives.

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
