/*
 * Builds the attachment parameter that makes the server send newer types as text, and maps
 * catalogue type numbers to declared names. TextBoundTypeOf decides which types travel as text and
 * how long they get; CatalogueTypeName asks it first and then names the remaining types itself.
 */
#include "data/client/TextBoundTypes.h"

#include "data/client/CatalogueQuery.h"

namespace tolvane::data {
namespace {

// isc_dpb_set_bind, which Firebird 3's ibase.h doesn't have.
constexpr char kDpbSetBind = 93;
// The rules are separated by semicolons, and their total length has to fit the single length byte
// written by TextBindingParameter.
constexpr std::string_view kBindRules = "int128 to varchar;decfloat to varchar;time zone to varchar";

// The longest texts the server writes, in characters (what it describes the
// columns as): -170141183460469231731687303715884105728 and its point,
// -9.999999999999999999999999999999999E+6144, a time or timestamp with the
// longest region name.
constexpr int kInt128Characters = 47;
constexpr int kDecFloat16Characters = 23;
constexpr int kDecFloat34Characters = 42;
constexpr int kTimeTzCharacters = 46;
constexpr int kTimestampTzCharacters = 58;

}  // namespace

// Lays the item out as tag, one length byte, then the rules; here the length is 58.
std::string TextBindingParameter() {
    std::string item(1, kDpbSetBind);
    item += static_cast<char>(kBindRules.size());
    item += kBindRules;
    return item;
}

std::optional<TextBoundType> TextBoundTypeOf(int fieldType, int subType, int precision, int scale) {
    switch (fieldType) {
        case CatalogueType::Int128:
            // The catalogue stores scale as a negative number, hence the sign change: sub-type 1,
            // precision 38, scale -4 gives "NUMERIC(38,4)". A negative scale with sub-type 0 is
            // also named NUMERIC, and only a plain integer becomes INT128.
            if (subType == 1 || subType == 2 || scale < 0)
                return TextBoundType{std::string(subType == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(precision) +
                                         "," + std::to_string(-scale) + ")",
                                     kInt128Characters};
            return TextBoundType{"INT128", kInt128Characters};
        case CatalogueType::DecFloat16: return TextBoundType{"DECFLOAT(16)", kDecFloat16Characters};
        case CatalogueType::DecFloat34: return TextBoundType{"DECFLOAT(34)", kDecFloat34Characters};
        case CatalogueType::TimeTz: return TextBoundType{"TIME WITH TIME ZONE", kTimeTzCharacters};
        case CatalogueType::TimestampTz: return TextBoundType{"TIMESTAMP WITH TIME ZONE", kTimestampTzCharacters};
        default: return std::nullopt;
    }
}

std::string CatalogueTypeName(int fieldType, int subType, int precision, int scale) {
    // Sub-type, precision and scale matter only in this call; the names below depend on the type
    // number alone.
    if (auto bound = TextBoundTypeOf(fieldType, subType, precision, scale)) return bound->name;
    switch (fieldType) {
        case CatalogueType::Short: return "SMALLINT";
        case CatalogueType::Long: return "INTEGER";
        case CatalogueType::Int64: return "BIGINT";
        case CatalogueType::Float: return "FLOAT";
        case CatalogueType::Double: return "DOUBLE PRECISION";
        case CatalogueType::Date: return "DATE";
        case CatalogueType::Time: return "TIME";
        case CatalogueType::Timestamp: return "TIMESTAMP";
        case CatalogueType::Text: return "CHAR";
        case CatalogueType::Varying: return "VARCHAR";
        case CatalogueType::Boolean: return "BOOLEAN";
        case CatalogueType::Blob: return "BLOB";
        default: return "TYPE " + std::to_string(fieldType);
    }
}

}  // namespace tolvane::data
