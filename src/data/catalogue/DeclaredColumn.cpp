/*
 * Turns the system tables' description of a table's columns into DeclaredColumn values, and such a
 * value back into the text of a type. ReadDeclaredColumns reads the array bounds first, then one
 * row per column, and joins the two by column name; TypeOf maps the catalogue's type number to a
 * DeclaredType. The scale, subtype and precision gathered there decide whether TypeText later
 * shows a number as NUMERIC or under its plain name. A type that can't be handled keeps its
 * catalogue name in otherType, which TypeText falls back on.
 */
#include "data/catalogue/DeclaredColumn.h"

#include "data/client/ArraySlice.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/client/TextBoundTypes.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/values/SqlNames.h"

namespace tolvane::data {
namespace {

// The subtype matters for blobs alone: 1 is text, and every other subtype is treated as binary.
// Type numbers not listed become Other, for which the caller must fill in otherType.
DeclaredType TypeOf(int fieldType, int subType) {
    switch (fieldType) {
        case CatalogueType::Text: return DeclaredType::Char;
        case CatalogueType::Varying: return DeclaredType::Varchar;
        case CatalogueType::Short: return DeclaredType::SmallInt;
        case CatalogueType::Long: return DeclaredType::Integer;
        case CatalogueType::Int64: return DeclaredType::BigInt;
        case CatalogueType::Float: return DeclaredType::Float;
        case CatalogueType::Double: return DeclaredType::Double;
        case CatalogueType::Date: return DeclaredType::Date;
        case CatalogueType::Time: return DeclaredType::Time;
        case CatalogueType::Timestamp: return DeclaredType::Timestamp;
        case CatalogueType::Blob: return subType == 1 ? DeclaredType::TextBlob : DeclaredType::BinaryBlob;
        case CatalogueType::Boolean: return DeclaredType::Boolean;
        case CatalogueType::Int128: return DeclaredType::Int128;
        case CatalogueType::DecFloat16: return DeclaredType::DecFloat16;
        case CatalogueType::DecFloat34: return DeclaredType::DecFloat34;
        case CatalogueType::TimeTz: return DeclaredType::TimeTz;
        case CatalogueType::TimestampTz: return DeclaredType::TimestampTz;
        default: return DeclaredType::Other;
    }
}

}  // namespace

std::string DeclaredColumn::TypeText() const {
    if (IsArray()) {
        // The copy describes one element. Clearing its array makes IsArray false, so the call
        // below goes one level deep and ends.
        DeclaredColumn element = *this;
        element.array = {};
        // An array can carry a known type and still have otherType set, when its elements can't be
        // read. Switching the copy to Other makes the catalogue's name appear before the bounds.
        if (!otherType.empty()) element.type = DeclaredType::Other;
        return element.TypeText() + BoundsText(array.bounds);
    }
    auto sized = [](const char* name, int n) { return std::string(name) + "(" + std::to_string(n) + ")"; };
    if (numericSubtype) {
        // Without a stored precision the storage type supplies one: an INTEGER with scale -2 and
        // precision 0 is shown as NUMERIC(9,2). A declared precision takes precedence.
        const int digits = precision > 0 ? precision : (type == DeclaredType::SmallInt ? 4
                                                       : type == DeclaredType::Integer ? 9
                                                       : type == DeclaredType::Int128  ? 38 : 15);
        return "NUMERIC(" + std::to_string(digits) + "," + std::to_string(decimals) + ")";
    }
    switch (type) {
        case DeclaredType::Char: return sized("CHAR", characters);
        case DeclaredType::Varchar: return sized("VARCHAR", characters);
        case DeclaredType::SmallInt: return "SMALLINT";
        case DeclaredType::Integer: return "INTEGER";
        case DeclaredType::BigInt: return "BIGINT";
        case DeclaredType::Float: return "FLOAT";
        case DeclaredType::Double: return "DOUBLE PRECISION";
        case DeclaredType::Date: return "DATE";
        case DeclaredType::Time: return "TIME";
        case DeclaredType::Timestamp: return "TIMESTAMP";
        case DeclaredType::TextBlob: return "BLOB SUB_TYPE TEXT";
        case DeclaredType::BinaryBlob: return "BLOB";
        case DeclaredType::Boolean: return "BOOLEAN";
        case DeclaredType::Int128: return "INT128";
        case DeclaredType::DecFloat16: return "DECFLOAT(16)";
        case DeclaredType::DecFloat34: return "DECFLOAT(34)";
        case DeclaredType::TimeTz: return "TIME WITH TIME ZONE";
        case DeclaredType::TimestampTz: return "TIMESTAMP WITH TIME ZONE";
        case DeclaredType::Other: return otherType;
    }
    return "?";
}

std::vector<DeclaredColumn> ReadDeclaredColumns(Connection& database, const std::string& table) {
    if (!database.Connected()) throw DataError(std::string(msg::DatabaseNotOpen));
    CatalogueSession catalogue(database);
    const std::string catalogueTable = CatalogueName(table, database.SQLDialect());
    // Bounds live in a table of their own with a row per dimension, so they are read apart and
    // looked up by column name below.
    const auto arrayBounds = ReadArrayBounds(catalogue, catalogueTable);
    const std::vector<CatalogueRow> rows = catalogue.Query(
        "select rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_SCALE, "
        "f.RDB$FIELD_LENGTH, f.RDB$FIELD_PRECISION, f.RDB$CHARACTER_LENGTH, "
        "iif(f.RDB$COMPUTED_BLR is null, 0, 1), "
        "iif(coalesce(rf.RDB$NULL_FLAG, 0) = 1 or coalesce(f.RDB$NULL_FLAG, 0) = 1, 1, 0), "
        "iif(rf.RDB$DEFAULT_VALUE is null and f.RDB$DEFAULT_VALUE is null, 0, 1), "
        "coalesce(f.RDB$CHARACTER_SET_ID, 0), coalesce(f.RDB$DIMENSIONS, 0) "
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where rf.RDB$RELATION_NAME = ? order by rf.RDB$FIELD_POSITION",
        {catalogueTable});

    std::vector<DeclaredColumn> columns;
    for (const CatalogueRow& row : rows) {
        // NULL reads as 0, so a missing scale, subtype or precision means none. Where NULL and 0
        // must differ, as for the character length, row[i] is tested directly. The indexes follow
        // the order of the select list, so a column added in its middle shifts them.
        auto number = [&](size_t i) { return row[i] ? std::stoi(*row[i]) : 0; };
        DeclaredColumn c;
        c.name = row[0].value_or("");
        c.type = TypeOf(number(1), number(2));
        const int scale = number(3);
        c.computed = number(7) == 1;
        c.notNull = number(8) == 1;
        c.hasDefault = number(9) == 1;
        // Other types keep charsetId at 0, whatever the catalogue holds for them.
        if (c.type == DeclaredType::Char || c.type == DeclaredType::Varchar || c.type == DeclaredType::TextBlob)
            c.charsetId = number(10);
        if (c.type == DeclaredType::Other) c.otherType = CatalogueTypeName(number(1), number(2), number(5), scale);
        // More than 0 dimensions marks an array. The type read above is then that of its elements.
        if (number(11) > 0) {
            // Stricter than TypeOf: INT128, for example, has a DeclaredType of its own but is not
            // among the element types ArraySlice.cpp can read. Setting otherType makes Unreadable
            // true for such an array though its type is not Other.
            if (!ArrayElementTypeKnown(number(1)))
                c.otherType = CatalogueTypeName(number(1), number(2), number(5), scale);
            // When no bounds were found the shape gets an empty list, and IsArray then reports the
            // column as not an array.
            const auto bounds = arrayBounds.find(c.name);
            c.array = ArrayShapeOf(number(1), scale, number(4), number(10),
                                   bounds != arrayBounds.end() ? bounds->second : std::vector<ArrayBound>{});
        }
        switch (c.type) {
            case DeclaredType::Char:
            case DeclaredType::Varchar:
                // Without a character length (older files) the byte length stands in.
                c.characters = row[6] ? number(6) : number(4);
                break;
            case DeclaredType::SmallInt:
            case DeclaredType::Integer:
            case DeclaredType::BigInt:
            case DeclaredType::Int128:
                // The catalogue stores the scale as a negative power of ten, so -4 means four
                // decimals.
                c.decimals = -scale;
                c.precision = number(5);
                // The subtype is needed as well as the scale: NUMERIC(9,0) has scale 0 and would
                // otherwise look like a plain INTEGER. A negative scale is enough by itself when
                // the subtype is missing.
                c.numericSubtype = number(2) == 1 || number(2) == 2 || scale < 0;
                break;
            // Only a negative scale marks such a column. Any other double keeps numericSubtype
            // false and is shown as DOUBLE PRECISION.
            case DeclaredType::Double:
                // A NUMERIC of a dialect 1 database is kept as a double with a scale.
                if (scale < 0) {
                    c.decimals = -scale;
                    c.precision = number(5);
                    c.numericSubtype = true;
                }
                break;
            default: break;
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

}  // namespace tolvane::data
