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

static_assert(std::is_sorted(kAbbreviations.begin(), kAbbreviations.end()));

}  // namespace

QString LocaleTable::Abbreviation(std::int32_t localeId) {
    const auto it = std::lower_bound(kAbbreviations.begin(), kAbbreviations.end(), localeId,
                                     [](const auto& entry, std::int32_t id) { return entry.first < id; });
    if (it == kAbbreviations.end() || it->first != localeId) return {};
    return QString::fromLatin1(it->second);
}

}  // namespace tolvane::platform
