#pragma once
// Column definitions shared by table cursors and the memory table.

#include <string>
#include <string_view>

namespace tolvane::data {

enum class FieldKind {
    Text,        // CHAR, VARCHAR
    SmallInt,    // 16-bit integer
    Integer,     // 32-bit integer
    LargeInt,    // 64-bit integer
    FixedPoint,  // scaled integer: size = decimals, precision = 4, 9 or 18
    Float,       // FLOAT, DOUBLE PRECISION, and integers scaled below -4
    DateTime,    // TIMESTAMP (DATE of dialect 1)
    Date,        // DATE of dialect 3
    Time,        // TIME of dialect 3
    TextBlob,    // BLOB sub-type 1
    BinaryBlob,  // any other BLOB
};

struct FieldDef {
    std::string name;
    FieldKind kind = FieldKind::Text;
    int size = 0;       // text: length in bytes; fixed point: decimals; blobs: 8
    int precision = 0;  // fixed point: 4, 9 or 18
    bool readOnly = false;  // computed column
    // NOT NULL: with a default for an open cursor's fields, without one for
    // definitions read from the catalogue before opening (see TableCursor).
    bool required = false;

    bool operator==(const FieldDef&) const = default;
};

inline bool IsBlob(FieldKind k) { return k == FieldKind::TextBlob || k == FieldKind::BinaryBlob; }

// Compares two names without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace tolvane::data
