#pragma once
// Conversions between values and the binary forms of record slots.

#include "data/values/FieldDef.h"
#include "data/values/Record.h"
#include "data/values/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::data {

// The value of a non-NULL slot that holds no blob or array id, by the field's
// kind. An array's value is its slice (ArraySlice.h), as text.
Value DecodeSlot(const FieldDef& field, const Slot& slot, const uint8_t* fixed, std::string_view bytes);

// What an empty text given to a field stands for: no value, as a cell
// emptied by a person; or itself, as a value copied from a table, where an
// empty text and NULL differ. Into a field of no text (a number, a date) an
// empty text is no value either way.
enum class EmptyText { IsNull, Kept };

// What is wrong with a value a field can't take.
enum class ValueFault {
    None,          // taken
    NotANumber,    // a text that doesn't read as a number
    OutOfRange,    // a number beyond what the field holds
    NotADate,      // a text that doesn't read as a date
    NotATime,      // a text that doesn't read as a time of day
    NotADateTime,  // a text that doesn't read as a date and time
    NotABoolean,   // a text that doesn't read as TRUE or FALSE
    OtherKind,     // a value of a kind the field takes none of: a date into a number
};

// Converts `value` to the slot's form, as the server converts it: a double
// into a scaled integer rounds as its CAST does, a text into one is read
// exactly. NULL clears the field, and so does an empty text unless kept. A
// text longer than a text field is cut to the field's size. Returns the
// fault, writing nothing, when the value can't be converted or is out of
// range (ValueFault::None when it is stored). Blob-id and array-id slots are
// not handled here: their contents are written by the data set.
ValueFault EncodeSlot(const RecordLayout& layout, int index, const Value& value, EditRow& row,
                      EmptyText empty = EmptyText::IsNull);

// Why field `fieldName`, of `slot`, can't take `value`, as a row's refusal
// says it: the field, and what is wrong with the value (with a number out of
// range, the field's range).
std::string ValueFaultMessage(ValueFault fault, std::string_view fieldName, const Slot& slot, const Value& value);

// A double as a scaled integer of `decimals`, rounded as the server's CAST
// rounds it: the double times 10^decimals, then half a unit and a little
// more (1e-14, or 1e-5 for a `single`-precision number) away from zero, cut
// to an integer. Nothing when it is out of int64's range.
std::optional<int64_t> ScaleDouble(double value, int decimals, bool single = false);

// The integer in an integer slot (Int16, Int32 or Int64) at p.
int64_t LoadInteger(SlotType type, const uint8_t* p);
// Stores v into an integer slot at p if it fits; false, writing nothing, if not.
bool StoreInteger(SlotType type, int64_t v, uint8_t* p);

// Integer arithmetic used by the conversions.
std::optional<int64_t> Rescale(int64_t unscaled, int fromDecimals, int toDecimals);
double Pow10(int exponent);

}  // namespace tolvane::data
