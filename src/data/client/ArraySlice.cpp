/*
 * Describes Firebird array columns, moves their contents to and from the server as slices, and
 * converts and prints those slices. A slice is a flat run of equally wide element slots, the last
 * dimension changing fastest. DescribeArrayField fills the FieldDef first; SliceElementBytes and
 * SliceBytes derive the widths from it, and the other steps must agree with them. For a transfer,
 * LookUpArray gets the server's descriptor, FitToField adjusts its text length, and ReadSlice or
 * WriteSlice then uses it.
 */
#include "data/client/ArraySlice.h"

#include "data/client/CatalogueQuery.h"
#include "data/client/FbClient.h"
#include "data/client/StatusVector.h"
#include "data/common/Errors.h"
#include "data/values/Charset.h"
#include "data/values/Value.h"

#include <algorithm>
#include <cstring>

namespace tolvane::data {
namespace {

bool IsTextElement(int elementType) { return elementType == CatalogueType::Text || elementType == CatalogueType::Varying; }

template <class T>
T Load(const char* p) {
    // Copied rather than cast, because an element in the slice need not be aligned for its type.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The bytes of a text element's slot that hold its text.
std::string_view ElementText(const FieldDef& def, std::string_view slot) {
    // A VARCHAR element ends at its first zero byte, or fills the slot when there is none: find
    // then gives npos, which min cuts to the slot's size.
    if (def.array.elementType == CatalogueType::Varying) return slot.substr(0, std::min(slot.find('\0'), slot.size()));
    // CHAR: its declared characters with their own blanks, not the padding
    // of a multi-byte set's wider slot.
    const size_t chars = def.charLength > 0 ? static_cast<size_t>(def.charLength) : 0;
    // A CHAR(3) in a set of up to 4 bytes per character has a 12-byte slot, yet "abc" takes 3
    // bytes. Counting characters instead of bytes leaves the other 9 out.
    return slot.substr(0, WholeCharacterPrefix(slot, def.charsetId, chars, 0));
}

// Writes a text element into a slot of the field's form; false when it
// does not fit.
bool PutElementText(const FieldDef& def, std::string_view text, char* slot, size_t slotBytes) {
    const bool varying = def.array.elementType == CatalogueType::Varying;
    // A VARCHAR element ends with a zero byte.
    if (text.size() + (varying ? 1 : 0) > slotBytes) return false;
    // The rest of the slot is filled as well: zeros end a VARCHAR, blanks pad a CHAR. Old bytes
    // left there would be read as part of the text.
    std::memcpy(slot, text.data(), text.size());
    std::memset(slot + text.size(), varying ? 0 : ' ', slotBytes - text.size());
    return true;
}

// The slot must hold a whole element, since the numeric cases load a fixed number of bytes
// unchecked; AppendDimension tests this before calling. Texts are put in double quotes, with a
// backslash before any quote or backslash inside, so commas and braces in a text can't be taken
// for the array's own.
std::string ElementForPeople(const FieldDef& def, std::string_view slot) {
    const ArrayShape& a = def.array;
    const char* p = slot.data();
    auto number = [&](int64_t v) {
        // A LONG of 12345 with scale -2 is formatted as 12345 with 2 decimals. Float and double
        // elements ignore the scale.
        return a.scale < 0 ? FormatDecimal({v, -a.scale}) : std::to_string(v);
    };
    switch (a.elementType) {
        case CatalogueType::Short: return number(Load<int16_t>(p));
        case CatalogueType::Long: return number(Load<int32_t>(p));
        case CatalogueType::Int64: return number(Load<int64_t>(p));
        case CatalogueType::Float: return FormatSingle(Load<float>(p));
        case CatalogueType::Double: return FormatFloat(Load<double>(p));
        case CatalogueType::Date: return FormatDate(Date{Load<int32_t>(p)});
        case CatalogueType::Time: return FormatTime(Time{Load<uint32_t>(p)});
        case CatalogueType::Timestamp:
            // A timestamp is two 4-byte halves, the date first and the time after it.
            return FormatDateTime({Date{Load<int32_t>(p)}, Time{Load<uint32_t>(p + 4)}});
        case CatalogueType::Boolean: return *p ? "TRUE" : "FALSE";
        default: break;
    }
    std::string text = "\"";
    for (char c : TextForPeople(ElementText(def, slot), def.charsetId, def.connectionCharsetId)) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

// Elements of dimension `d` onwards, from `at` in the slice.
void AppendDimension(const FieldDef& def, std::string_view slice, size_t d, size_t& at, std::string& out) {
    // Recurses once per dimension and writes elements at the last one. Because `at` is shared by
    // reference, each element read moves it on for all levels: bounds [2,2] over 1, 2, 3, 4 give
    // {{1,2},{3,4}}.
    const ArrayBound& b = def.array.bounds[d];
    const size_t element = SliceElementBytes(def);
    out += '{';
    for (int i = b.lower; i <= b.upper; ++i) {
        if (i > b.lower) out += ',';
        if (d + 1 < def.array.bounds.size()) {
            AppendDimension(def, slice, d + 1, at, out);
        } else {
            // A slice that is too short gives "?" for the missing elements, and `at` still
            // advances, so the braces keep the declared shape.
            out += at + element <= slice.size() ? ElementForPeople(def, slice.substr(at, element)) : "?";
            at += element;
        }
    }
    out += '}';
}

}  // namespace

// A type added here also needs its width in SliceElementBytes and a case in ElementForPeople,
// whose defaults treat what they don't list as text.
bool ArrayElementTypeKnown(int elementType) {
    switch (elementType) {
        case CatalogueType::Short:
        case CatalogueType::Long:
        case CatalogueType::Int64:
        case CatalogueType::Float:
        case CatalogueType::Double:
        case CatalogueType::Date:
        case CatalogueType::Time:
        case CatalogueType::Timestamp:
        case CatalogueType::Boolean:
        case CatalogueType::Text:
        case CatalogueType::Varying: return true;
        default: return false;
    }
}

ArrayShape ArrayShapeOf(int elementType, int scale, int length, int charsetId, std::vector<ArrayBound> bounds) {
    ArrayShape shape;
    shape.elementType = elementType;
    shape.scale = scale;
    shape.length = length;
    // The catalogue query gives 0 for a missing character set, and a set means nothing for numbers
    // and dates, so those get kCharsetNone whatever was passed.
    shape.charsetId = IsTextElement(elementType) ? charsetId : kCharsetNone;
    shape.bounds = std::move(bounds);
    return shape;
}

void DescribeArrayField(FieldDef& def, ArrayShape shape, int charLength, int connectionCharsetId) {
    def.kind = FieldKind::Array;
    // The row itself holds only the 8-byte array id; the elements are fetched separately with
    // ReadSlice.
    def.size = 8;
    def.connectionCharsetId = connectionCharsetId;
    if (IsTextElement(shape.elementType)) {
        // Unlike a text column's, in the connection's set even when the
        // column's own is NONE or OCTETS: a slice names no set, and the server
        // converts its texts as the connection's (NONE ones as they are when
        // they are valid in it).
        def.charsetId = connectionCharsetId == kCharsetNone ? shape.charsetId : connectionCharsetId;
        const CharsetInfo* stored = CharsetById(shape.charsetId);
        // The catalogue's length is in bytes of the column's own set, not the connection's.
        // Without a character count, 40 bytes in a 4-byte set make 10 characters.
        def.charLength = charLength > 0 ? charLength : shape.length / (stored ? stored->bytesPerChar : 1);
    } else {
        def.charsetId = kCharsetNone;
        def.charLength = 0;
    }
    // Moved last, because the lines above still read the shape.
    def.array = std::move(shape);
}

size_t SliceElementBytes(const FieldDef& def) {
    switch (def.array.elementType) {
        case CatalogueType::Boolean: return 1;
        case CatalogueType::Short: return 2;
        case CatalogueType::Long:
        case CatalogueType::Float:
        case CatalogueType::Date:
        case CatalogueType::Time: return 4;
        case CatalogueType::Int64:
        case CatalogueType::Double:
        case CatalogueType::Timestamp: return 8;
        default: break;
    }
    // The width follows the field's set, not the column's stored one. Ten characters at 4 bytes
    // each give 40 for a CHAR and 42 for a VARCHAR, whose 2 extra bytes leave room for the ending
    // zero.
    const CharsetInfo* cs = CharsetById(def.charsetId);
    const size_t text = static_cast<size_t>(def.charLength) * static_cast<size_t>(cs ? cs->bytesPerChar : 1);
    return def.array.elementType == CatalogueType::Varying ? text + 2 : text;
}

size_t SliceBytes(const FieldDef& def) {
    size_t elements = def.array.bounds.empty() ? 0 : 1;
    // Both bounds are inclusive, so 0 to 2 is three elements. Bounds [4,0:2] of INTEGER make 4 * 3
    // * 4 = 48 bytes. An upper bound below the lower gives 0 instead of a negative count, and a
    // field without bounds has size 0.
    for (const ArrayBound& b : def.array.bounds) elements *= static_cast<size_t>(std::max(0, b.upper - b.lower + 1));
    return elements * SliceElementBytes(def);
}

std::string BoundsText(const std::vector<ArrayBound>& bounds) {
    std::string text = "[";
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (i) text += ',';
        // A lower bound of 1 is left out: 1 to 4 and 0 to 2 are written [4,0:2].
        if (bounds[i].lower != 1) text += std::to_string(bounds[i].lower) + ":";
        text += std::to_string(bounds[i].upper);
    }
    return text + "]";
}

std::string ArrayText(const FieldDef& def, std::string_view slice) {
    std::string out;
    size_t at = 0;
    if (!def.array.bounds.empty()) AppendDimension(def, slice, 0, at, out);
    return out;
}

// Recodes a slice element by element through UTF-8, since slots of two sets can differ in width.
// One element that can't be converted or doesn't fit makes the whole result nullopt, so no partly
// converted array is returned.
std::optional<std::string> ConvertSlice(const FieldDef& from, const FieldDef& to, std::string_view slice) {
    // Returned byte for byte, so the slots of both fields must already have the same width here.
    if (!IsTextElement(from.array.elementType) || from.charsetId == to.charsetId) return std::string(slice);
    const size_t fromBytes = SliceElementBytes(from), toBytes = SliceElementBytes(to);
    std::string out(SliceBytes(to), '\0');
    size_t at = 0, toAt = 0;
    // Each side advances by its own slot width: VARCHAR(10) moves 12 bytes in a 1-byte set and 42
    // in a 4-byte one. Elements missing from a short slice stay zero bytes in the result.
    for (; at + fromBytes <= slice.size() && toAt + toBytes <= out.size(); at += fromBytes, toAt += toBytes) {
        const std::string_view text = ElementText(from, slice.substr(at, fromBytes));
        const std::optional<std::string> utf8 = ToUtf8(text, from.charsetId);
        const std::optional<std::string> converted = utf8 ? FromUtf8(*utf8, to.charsetId) : std::nullopt;
        if (!converted || !PutElementText(to, *converted, out.data() + toAt, toBytes)) return std::nullopt;
    }
    return out;
}

std::map<std::string, std::vector<ArrayBound>> ReadArrayBounds(CatalogueSession& catalogue,
                                                               const std::string& catalogueTable) {
    std::map<std::string, std::vector<ArrayBound>> bounds;
    for (const CatalogueRow& row : catalogue.Query(
             "select rf.RDB$FIELD_NAME, d.RDB$LOWER_BOUND, d.RDB$UPPER_BOUND from RDB$RELATION_FIELDS rf "
             "join RDB$FIELD_DIMENSIONS d on d.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
             "where rf.RDB$RELATION_NAME = ? order by rf.RDB$FIELD_NAME, d.RDB$DIMENSION",
             {catalogueTable})) {
        // A row with a NULL bound is skipped, so its dimension is absent from the list.
        if (!row[0] || !row[1] || !row[2]) continue;
        // The query orders by dimension within each field, so appending puts the bounds in
        // dimension order, which AppendDimension and BoundsText depend on.
        bounds[*row[0]].push_back({std::stoi(*row[1]), std::stoi(*row[2])});
    }
    return bounds;
}

ISC_ARRAY_DESC LookUpArray(isc_db_handle* db, isc_tr_handle* tr, const std::string& relation,
                           const std::string& column) {
    ISC_ARRAY_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_array_lookup_bounds(status, db, tr, relation.c_str(), column.c_str(), &desc);
    CheckStatus(status);
    return desc;
}

void FitToField(ISC_ARRAY_DESC& desc, const FieldDef& def) {
    // Texts travel in the field's set, which may take more bytes than the
    // column's own; the server counts the characters a slot holds by them.
    if (!IsTextElement(def.array.elementType)) return;
    const size_t slot = SliceElementBytes(def);
    // The 2 extra bytes of a VARCHAR slot are not part of the descriptor's length: a 42-byte slot
    // is described as 40.
    desc.array_desc_length =
        static_cast<unsigned short>(def.array.elementType == CatalogueType::Varying ? slot - 2 : slot);
}

void ReadSlice(isc_db_handle* db, isc_tr_handle* tr, const ISC_ARRAY_DESC& desc, const uint8_t* arrayId,
               size_t bytes, std::string& out) {
    // Replaces whatever out held. Its size stays `bytes`, which should be SliceBytes of the field,
    // even if the server fills less, and the remainder is zeros.
    out.assign(bytes, '\0');
    ISC_QUAD id;
    // arrayId must point to at least the 8 bytes of an ISC_QUAD.
    std::memcpy(&id, arrayId, sizeof id);
    ISC_LONG length = static_cast<ISC_LONG>(bytes);
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_array_get_slice(status, db, tr, &id, &desc, out.data(),
                                        &length);
    CheckStatus(status);
}

ISC_QUAD WriteSlice(isc_db_handle* db, isc_tr_handle* tr, const ISC_ARRAY_DESC& desc, std::string_view slice) {
    // A zero id asks the server to create a new array. The id it fills in is what the caller has
    // to store in the column.
    ISC_QUAD id{};
    // The client call takes a pointer to writable memory, which a string_view doesn't offer, hence
    // the copy.
    std::string buffer(slice);
    ISC_LONG length = static_cast<ISC_LONG>(buffer.size());
    ISC_STATUS_ARRAY status;
    FbClient::Api().isc_array_put_slice(status, db, tr, &id, &desc, buffer.data(),
                                        &length);
    CheckStatus(status);
    return id;
}

}  // namespace tolvane::data
