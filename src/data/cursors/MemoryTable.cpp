/*
 * Turns a list of field definitions into a record layout, and opens and closes a data set whose
 * rows live in memory alone. Columns are defined while the table is closed; opening passes a copy
 * of them with a fresh layout to BeginOpen, and closing releases the rows but leaves the fields,
 * so the table can be opened again.
 */
#include "data/cursors/MemoryTable.h"

#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/cursors/TableCursor.h"
#include "data/values/FieldCodec.h"

namespace tolvane::data {

RecordLayout MemoryLayout(const std::vector<FieldDef>& fields) {
    std::vector<Slot> slots;
    slots.reserve(fields.size());
    for (const FieldDef& f : fields) {
        Slot s;
        switch (f.kind) {
            case FieldKind::Text:
                s.type = SlotType::Bytes;
                s.maxLength = static_cast<uint32_t>(f.size > 0 ? f.size : 0);
                s.maxChars = static_cast<uint16_t>(f.charLength > 0 ? f.charLength : 0);
                s.charsetId = static_cast<uint8_t>(f.charsetId);
                break;
            case FieldKind::TextBlob:
            case FieldKind::BinaryBlob:
            case FieldKind::Array: s.type = SlotType::Bytes; break;
            case FieldKind::Boolean: s.type = SlotType::Boolean; break;
            case FieldKind::SmallInt: s.type = SlotType::Int16; break;
            case FieldKind::Integer: s.type = SlotType::Int32; break;
            case FieldKind::LargeInt: s.type = SlotType::Int64; break;
            case FieldKind::FixedPoint:
                s.type = SlotType::Int64;
                // The field counts decimals and the slot holds a power of ten, hence the changed
                // sign: size 2 gives scale -2, and 12.34 is held as 1234.
                s.scale = static_cast<int8_t>(-f.size);
                break;
            case FieldKind::Float:
                // A NUMERIC of more than 4 decimals keeps its digits.
                s.type = f.size > 0 ? SlotType::Int64 : SlotType::Double;
                s.scale = static_cast<int8_t>(-f.size);
                break;
            case FieldKind::DateTime: s.type = SlotType::Timestamp; break;
            case FieldKind::Date: s.type = SlotType::Date; break;
            case FieldKind::Time: s.type = SlotType::Time; break;
        }
        slots.push_back(s);
    }
    return RecordLayout(std::move(slots), false);
}

MemoryTable::MemoryTable(std::string name) : DataSet(std::move(name)) {}

void MemoryTable::RequireClosed() const {
    if (Active()) Fail(msg::DataSetOpen);
}

void MemoryTable::DefineColumnsLike(TableCursor& cursor) {
    // Checked before DefineColumns checks it again, so that an open table fails before the cursor
    // connects or queries the catalogue.
    RequireClosed();
    if (cursor.OpenedSinceNameSet())
        DefineColumns(cursor.Fields());
    else
        DefineColumns(cursor.ColumnDefinitionsFromCatalogue());
}

void MemoryTable::DefineColumns(std::vector<FieldDef> fields) {
    RequireClosed();
    // The layout is made first, because the next line moves the definitions away.
    layout_ = MemoryLayout(fields);
    fields_ = std::move(fields);
}

void MemoryTable::Open() {
    if (Active()) return;
    BeginOpen(fields_, MemoryLayout(fields_));
    EndOpen();
}

void MemoryTable::Close() { ReleaseRows(); }

}  // namespace tolvane::data
