#pragma once
// Column definitions shared by table cursors and the memory table.

#include "data/values/Charset.h"
#include "data/values/NameFolding.h"

#include <string>
#include <vector>

namespace tolvane::data {

enum class FieldKind {
    Text,        // CHAR, VARCHAR
    SmallInt,    // 16-bit integer
    Integer,     // 32-bit integer
    LargeInt,    // 64-bit integer
    FixedPoint,  // scaled integer: size = decimals, precision = 4, 9 or 18
    Float,       // FLOAT, DOUBLE PRECISION, and integers scaled below -4 (size = decimals)
    DateTime,    // TIMESTAMP (DATE of dialect 1)
    Date,        // DATE of dialect 3
    Time,        // TIME of dialect 3
    TextBlob,    // BLOB sub-type 1
    BinaryBlob,  // any other BLOB
    Boolean,     // BOOLEAN
    Array,       // an array of any other kind but blobs (see ArrayShape)
};

// One dimension of an array: its lowest and highest subscript.
struct ArrayBound {
    int lower = 1;
    int upper = 1;
    bool operator==(const ArrayBound&) const = default;
};

// The elements and dimensions of an array column, as declared. Two arrays of
// the same shape hold their values in the same form, so one's value can be
// given to the other as it is.
struct ArrayShape {
    int elementType = 0;  // the catalogue's number of the elements' type (CatalogueType)
    int scale = 0;        // exact numbers: the scale (0 or below)
    int length = 0;       // bytes one element takes as stored
    int charsetId = 0;    // texts: the column's own character set
    std::vector<ArrayBound> bounds = {};  // one per dimension; none: not an array
    bool operator==(const ArrayShape&) const = default;
};

struct FieldDef {
    std::string name;
    FieldKind kind = FieldKind::Text;
    int size = 0;       // text: length in bytes; fixed point and scaled Float: decimals; blobs, arrays: 8
    int precision = 0;  // fixed point: 4, 9 or 18; a FLOAT: kSinglePrecision
    bool readOnly = false;  // computed column
    // NOT NULL: with a default for an open cursor's fields, without one for
    // definitions read from the catalogue before opening (see TableCursor).
    bool required = false;
    // Texts, text blobs and arrays of texts: the character set of the bytes
    // as the program gets and gives them (the connection's, or the column's
    // own when that is NONE or OCTETS), and the length the column was
    // declared with, in characters (0: none known). A UTF8 connection gives a
    // VARCHAR(20) as 80 bytes: size is 80, charLength 20.
    int charsetId = kCharsetNone;
    int charLength = 0;
    // The connection's character set, in which a NONE text is taken to be.
    int connectionCharsetId = kCharsetNone;
    // Arrays: the elements and dimensions.
    ArrayShape array = {};
    // The type the column is declared with, where the field's kind doesn't
    // say it: the types that travel as text (INT128, NUMERIC(38,4),
    // DECFLOAT(34), TIMESTAMP WITH TIME ZONE: kind Text), and those the
    // program can't read or write. Empty for every other field.
    std::string declaredType = {};
    // A column of a type the program can't read or write: always NULL,
    // never written (read-only), named by the mapping check.
    bool unreadable = false;

    bool operator==(const FieldDef&) const = default;
};

inline bool IsBlob(FieldKind k) { return k == FieldKind::TextBlob || k == FieldKind::BinaryBlob; }

// The precision of a Float field that is a FLOAT: a single-precision number,
// held as a double, whose values are Value::Single.
inline constexpr int kSinglePrecision = 7;

}  // namespace tolvane::data
