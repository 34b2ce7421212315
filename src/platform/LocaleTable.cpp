/*
 * Turns a Windows locale id into a short name through two constant tables, one keyed by the whole
 * id and one by its low ten bits. Both go through the same binary search, so their rows must stay
 * in ascending order of id. An id without a row gives an empty string.
 */
#include "platform/LocaleTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tolvane::platform {

namespace {

// Sorted by id, for the binary search.
constexpr std::array<std::pair<std::int32_t, const char*>, 72> kAbbreviations{{
    {1025, "ARA"}, {1026, "BGR"}, {1027, "CAT"}, {1028, "CHT"}, {1029, "CSY"}, {1030, "DAN"},
    {1031, "DEU"}, {1032, "ELL"}, {1033, "ENU"}, {1034, "ESP"}, {1035, "FIN"}, {1036, "FRA"},
    {1037, "HEB"}, {1038, "HUN"}, {1039, "ISL"}, {1040, "ITA"}, {1041, "JPN"}, {1042, "KOR"},
    {1043, "NLD"}, {1044, "NOR"}, {1045, "PLK"}, {1046, "PTB"}, {1048, "ROM"}, {1049, "RUS"},
    {1050, "HRV"}, {1051, "SKY"}, {1052, "SQI"}, {1053, "SVE"}, {1054, "THA"}, {1055, "TRK"},
    {1056, "URD"}, {1057, "IND"}, {1058, "UKR"}, {1059, "BEL"}, {1060, "SLV"}, {1061, "ETI"},
    {1062, "LVI"}, {1063, "LTH"}, {1065, "FAR"}, {1066, "VIT"}, {1067, "HYE"}, {1069, "EUQ"},
    {1071, "MKI"}, {1078, "AFK"}, {1079, "KAT"}, {1080, "FOS"}, {1081, "HIN"}, {1086, "MSL"},
    {1110, "GLC"}, {2052, "CHS"}, {2055, "DES"}, {2057, "ENG"}, {2058, "ESM"}, {2060, "FRB"},
    {2064, "ITS"}, {2067, "NLB"}, {2068, "NON"}, {2070, "PTG"}, {2074, "SRL"}, {3076, "ZHH"},
    {3079, "DEA"}, {3081, "ENA"}, {3082, "ESN"}, {3084, "FRC"}, {3098, "SRB"}, {4100, "ZHI"},
    {4105, "ENC"}, {4108, "FRS"}, {5129, "ENZ"}, {6153, "ENI"}, {7177, "ENS"}, {11274, "ESS"},
}};

// Pairs compare by id first, so distinct ids are enough to order them. A row put in the wrong
// place stops the build; otherwise the search could miss ids that are there.
static_assert(std::is_sorted(kAbbreviations.begin(), kAbbreviations.end()));

// Primary language ids (the low ten bits of a locale id), sorted.
constexpr std::array<std::pair<std::int32_t, const char*>, 33> kLanguageCodes{{
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"}, {0x08, "el"},
    {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0D, "he"}, {0x0E, "hu"}, {0x0F, "is"},
    {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"}, {0x16, "pt"},
    {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"},
    {0x22, "uk"}, {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"},
}};

static_assert(std::is_sorted(kLanguageCodes.begin(), kLanguageCodes.end()));

template <std::size_t N>
QString Find(const std::array<std::pair<std::int32_t, const char*>, N>& table, std::int32_t id) {
    const auto it = std::lower_bound(table.begin(), table.end(), id,
                                     [](const auto& entry, std::int32_t wanted) { return entry.first < wanted; });
    // The search stops at the first id not below the wanted one, which may be a different id: 1047
    // stops at 1048.
    if (it == table.end() || it->first != id) return {};
    return QString::fromLatin1(it->second);
}

}  // namespace

QString LocaleTable::Abbreviation(std::int32_t localeId) { return Find(kAbbreviations, localeId); }

QString LocaleTable::LanguageCode(std::int32_t localeId) {
    // Checked before the mask, which would drop the high bits and let 0x10409 pass for English
    // (0x09).
    if (localeId <= 0 || localeId > 0xFFFF) return {};
    // 2058 is 0x80A and its low ten bits are 0x0A, which gives "es", as 1034 (0x40A) does.
    return Find(kLanguageCodes, localeId & 0x3FF);
}

}  // namespace tolvane::platform
