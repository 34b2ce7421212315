#include "data/FieldDef.h"

namespace tolvane::data {

std::string_view FieldKindName(FieldKind k) {
    switch (k) {
        case FieldKind::Text: return "text";
        case FieldKind::SmallInt: return "16-bit integer";
        case FieldKind::Integer: return "32-bit integer";
        case FieldKind::LargeInt: return "64-bit integer";
        case FieldKind::FixedPoint: return "fixed-point number";
        case FieldKind::Float: return "floating point";
        case FieldKind::DateTime: return "date and time";
        case FieldKind::Date: return "date";
        case FieldKind::Time: return "time";
        case FieldKind::TextBlob: return "text blob";
        case FieldKind::BinaryBlob: return "binary blob";
    }
    return "?";
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace tolvane::data
