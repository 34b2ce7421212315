/*
 * Describes a statement parameter from the type of the slot that holds its value: type, length,
 * scale and subtype. The data and indicator pointers are left to the caller. Every type code has
 * its nullable bit set.
 */
#include "data/client/ParamForm.h"

#include <algorithm>

namespace tolvane::data {

void DescribeParam(XSQLVAR& v, const FieldDef& def, const Slot& slot) {
    // Reset first, since only the integer cases set a scale and only the blob case a subtype; a
    // reused descriptor would keep old ones.
    v.sqlscale = 0;
    v.sqlsubtype = 0;
    switch (slot.type) {
        // With a scale of -2, the integer 12345 stands for 123.45.
        case SlotType::Int16: v.sqltype = SQL_SHORT + 1; v.sqllen = 2; v.sqlscale = slot.scale; break;
        case SlotType::Int32: v.sqltype = SQL_LONG + 1; v.sqllen = 4; v.sqlscale = slot.scale; break;
        case SlotType::Int64: v.sqltype = SQL_INT64 + 1; v.sqllen = 8; v.sqlscale = slot.scale; break;
        case SlotType::Double: v.sqltype = SQL_DOUBLE + 1; v.sqllen = 8; break;
        case SlotType::Date: v.sqltype = SQL_TYPE_DATE + 1; v.sqllen = 4; break;
        case SlotType::Time: v.sqltype = SQL_TYPE_TIME + 1; v.sqllen = 4; break;
        case SlotType::Timestamp: v.sqltype = SQL_TIMESTAMP + 1; v.sqllen = 8; break;
        case SlotType::BlobId:
            v.sqltype = SQL_BLOB + 1;
            v.sqllen = 8;
            v.sqlsubtype = def.kind == FieldKind::TextBlob ? 1 : 0;
            break;
        case SlotType::Boolean: v.sqltype = SQL_BOOLEAN + 1; v.sqllen = 1; break;
        case SlotType::ArrayId: v.sqltype = SQL_ARRAY + 1; v.sqllen = 8; break;
        case SlotType::Bytes:
            v.sqltype = SQL_VARYING + 1;
            // At least 1, so a slot with maxLength 0 is not described with zero length.
            v.sqllen = static_cast<ISC_SHORT>(std::max<uint32_t>(slot.maxLength, 1));
            break;
    }
}

}  // namespace tolvane::data
