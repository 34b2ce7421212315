#pragma once
// A table's columns as the system tables declare them: type, length in
// characters, character set, precision and scale, array bounds, NOT NULL,
// default and computed marks.
// Read without opening the table or sending a row; the mapping check compares
// these, not the values.

#include "data/values/FieldDef.h"

#include <string>
#include <vector>

namespace tolvane::data {

class Connection;

enum class DeclaredType {
    Char, Varchar,                       // texts
    SmallInt, Integer, BigInt, Int128,   // exact numbers (scale may be below 0)
    Float, Double,                       // approximate numbers
    DecFloat16, DecFloat34,              // decimal floating point (Firebird 4 and later)
    Date, Time, Timestamp,
    TimeTz, TimestampTz,                 // with a time zone (Firebird 4 and later)
    TextBlob, BinaryBlob,
    Boolean,
    Other,                               // a type the program can't read or write
};

struct DeclaredColumn {
    std::string name;
    DeclaredType type = DeclaredType::Other;
    int characters = 0;   // texts: declared length in characters
    int precision = 0;    // exact numbers: declared precision (0 for plain integers)
    int decimals = 0;     // exact numbers: digits after the point (minus the scale)
    bool numericSubtype = false;  // declared NUMERIC or DECIMAL (shown so)
    int charsetId = 0;    // texts and text blobs: the column's character set
    // Arrays: the shape; the fields above describe the elements. No bounds:
    // not an array.
    ArrayShape array = {};
    bool notNull = false;
    bool hasDefault = false;      // the column's or its domain's
    bool computed = false;
    // Other: the catalogue's name of the type ("TYPE 9"); arrays of elements
    // the program can't read: the elements' type.
    std::string otherType = {};

    bool IsArray() const { return !array.bounds.empty(); }
    // A column whose values the program can't read or write: left out of a
    // copy, NULL in the grid.
    bool Unreadable() const { return type == DeclaredType::Other || (IsArray() && !otherType.empty()); }

    // The type as it would be declared: "VARCHAR(40)", "NUMERIC(18,4)",
    // "BLOB SUB_TYPE TEXT", "INTEGER[4]".
    std::string TypeText() const;
};

// The columns of `table` in position order, read in the connection's
// catalogue transaction. A table that does not exist has no columns. Fails
// with "Cannot perform operation -- DB is not open" when the database is not
// connected; otherwise throws ServerError when the server refuses the read.
std::vector<DeclaredColumn> ReadDeclaredColumns(Connection& database, const std::string& table);

}  // namespace tolvane::data
