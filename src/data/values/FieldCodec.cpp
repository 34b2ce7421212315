/*
 * Moves values between the raw slots of a record and the Value type. DecodeSlot goes by the
 * field's kind and reads either the fixed-width bytes or the text given beside them. EncodeSlot
 * goes the other way by the slot's type: a helper converts the value to what the slot holds, and
 * the result is stored only if that succeeded. Refusals travel as ValueFault codes instead of
 * exceptions, and ValueFaultMessage words them from the same slot and value. Decimal places are
 * the negated scale of a slot.
 */
#include "data/values/FieldCodec.h"

#include "data/common/Messages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tolvane::data {
namespace {

// Goes through memcpy because a slot's address need not be aligned for T; the bytes are taken in
// the machine's own order.
template <class T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Reads a number typed by a user: '.' or, when there is none, ',' as the
// decimal separator.
std::string NormaliseNumberText(std::string_view text) {
    std::string s(text);
    // A single comma with no point is the decimal separator, so `1,5` becomes `1.5` and `1,234`
    // becomes `1.234`. Several commas, or a comma beside a point, stay as typed for the number
    // reader to judge.
    if (s.find('.') == std::string::npos) {
        auto comma = s.find(',');
        if (comma != std::string::npos && s.find(',', comma + 1) == std::string::npos) s[comma] = '.';
    }
    return s;
}

// The server's margins when it rounds an approximate number into a scaled
// integer: half a unit and this much more, so that 1.005, held as
// 1.00499999999999989..., is 1.01 at two decimals; for a single-precision
// number a larger one.
constexpr double kRoundingMargin = 1e-14;
constexpr double kSingleRoundingMargin = 1e-5;

ValueFault FromReading(NumberReading reading) {
    switch (reading) {
        case NumberReading::Read: return ValueFault::None;
        case NumberReading::NotANumber: return ValueFault::NotANumber;
        case NumberReading::OutOfRange: return ValueFault::OutOfRange;
    }
    return ValueFault::NotANumber;
}

// Yields the value as a count of units at `decimals` places: Integer 7 at 2 gives 700. Numbers
// leave by the optional, empty meaning out of range; a text returns at once because its reader
// reports its own fault.
ValueFault ToScaled(const Value& v, int decimals, int64_t& out) {
    std::optional<int64_t> scaled;
    switch (v.GetType()) {
        case Value::Type::Integer: scaled = Rescale(v.AsInteger(), 0, decimals); break;
        case Value::Type::Decimal: scaled = Rescale(v.AsDecimal().unscaled, v.AsDecimal().decimals, decimals); break;
        case Value::Type::Float: scaled = ScaleDouble(v.AsFloat(), decimals, v.IsSingle()); break;
        case Value::Type::Text: return FromReading(ReadScaled(NormaliseNumberText(v.AsText()), decimals, out));
        default: return ValueFault::OtherKind;
    }
    if (!scaled) return ValueFault::OutOfRange;
    out = *scaled;
    return ValueFault::None;
}

// A decimal is divided by its power of ten, 12345 with 2 decimals giving 123.45. Integers beyond
// 2^53 may lose their last digits, as a double can't hold them all.
ValueFault ToDouble(const Value& v, double& out) {
    switch (v.GetType()) {
        case Value::Type::Integer: out = static_cast<double>(v.AsInteger()); return ValueFault::None;
        case Value::Type::Decimal:
            out = static_cast<double>(v.AsDecimal().unscaled) / Pow10(v.AsDecimal().decimals);
            return ValueFault::None;
        case Value::Type::Float: out = v.AsFloat(); return ValueFault::None;
        case Value::Type::Text: return FromReading(ReadDouble(NormaliseNumberText(v.AsText()), out));
        default: return ValueFault::OtherKind;
    }
}

// Date and timestamp slots both convert through here, so the caller names in `unread` the fault
// for a text that can't be parsed. A time without a date is refused as another kind.
ValueFault ToDateTime(const Value& v, ValueFault unread, DateTime& out) {
    switch (v.GetType()) {
        case Value::Type::DateTime: out = v.AsDateTime(); return ValueFault::None;
        case Value::Type::Date: out = DateTime{v.AsDate(), Time{}}; return ValueFault::None;
        case Value::Type::Text: {
            const auto dt = ParseDateTime(v.AsText());
            if (!dt) return unread;
            out = *dt;
            return ValueFault::None;
        }
        default: return ValueFault::OtherKind;
    }
}

ValueFault ToTime(const Value& v, Time& out) {
    switch (v.GetType()) {
        case Value::Type::Time: out = v.AsTime(); return ValueFault::None;
        case Value::Type::DateTime: out = v.AsDateTime().time; return ValueFault::None;
        case Value::Type::Text: {
            // A bare time is tried first; failing that, a full date and time is accepted and its
            // date dropped.
            if (auto t = ParseTime(v.AsText())) {
                out = *t;
                return ValueFault::None;
            }
            if (auto dt = ParseDateTime(v.AsText())) {
                out = dt->time;
                return ValueFault::None;
            }
            return ValueFault::NotATime;
        }
        default: return ValueFault::OtherKind;
    }
}

// A value's kind as a refusal names it.
std::string_view KindOf(const Value& v) {
    switch (v.GetType()) {
        case Value::Type::Integer:
        case Value::Type::Decimal:
        case Value::Type::Float: return "a number";
        case Value::Type::Date: return "a date";
        case Value::Type::Time: return "a time of day";
        case Value::Type::DateTime: return "a date and time";
        case Value::Type::Text: return "a text";
        case Value::Type::Boolean: return "TRUE or FALSE";
        case Value::Type::Null: break;
    }
    return "the value";
}

}  // namespace

// Any type other than the two narrow ones reads eight bytes, so the slot must be an integer one.
// Narrow values keep their sign when widened.
int64_t LoadInteger(SlotType type, const uint8_t* p) {
    switch (type) {
        case SlotType::Int16: return Load<int16_t>(p);
        case SlotType::Int32: return Load<int32_t>(p);
        default: return Load<int64_t>(p);
    }
}

// The range is tested before the cast, which would otherwise change the number: 40000 for an Int16
// returns false and leaves the slot as it was.
bool StoreInteger(SlotType type, int64_t v, uint8_t* p) {
    switch (type) {
        case SlotType::Int16:
            if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) return false;
            Store(p, static_cast<int16_t>(v));
            return true;
        case SlotType::Int32:
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
            Store(p, static_cast<int32_t>(v));
            return true;
        default: Store(p, v); return true;
    }
}

double Pow10(int exponent) {
    static const double table[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    if (exponent >= 0 && exponent <= 18) return table[exponent];
    return std::pow(10.0, exponent);
}

std::optional<int64_t> Rescale(int64_t unscaled, int fromDecimals, int toDecimals) {
    if (toDecimals >= fromDecimals) {
        __int128 v = unscaled;
        for (int i = fromDecimals; i < toDecimals; ++i) {
            v *= 10;
            // Checked after each step, so the 128-bit product can't itself overflow, however many
            // decimals are added.
            if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
                return std::nullopt;
        }
        return static_cast<int64_t>(v);
    }
    // Fewer decimals: round half away from zero.
    __int128 divisor = 1;
    for (int i = toDecimals; i < fromDecimals; ++i) divisor *= 10;
    __int128 v = unscaled;
    __int128 q = v / divisor, r = v % divisor;
    // Division truncates toward zero and the remainder keeps the sign of `v`, hence one test for
    // each sign. 125 from 2 decimals to 1 leaves 12 and 5, and 10 >= 10 lifts it to 13; -125
    // becomes -13.
    if (r * 2 >= divisor) ++q;
    if (r * 2 <= -divisor) --q;
    return static_cast<int64_t>(q);
}

// No null flag comes in, so the caller must have ruled out NULL before. `fixed` is read only for
// kinds of fixed width, `bytes` only for texts, blobs and arrays.
Value DecodeSlot(const FieldDef& field, const Slot& slot, const uint8_t* fixed, std::string_view bytes) {
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::TextBlob:
        case FieldKind::BinaryBlob:
        case FieldKind::Array: return Value::Text(std::string(bytes));
        case FieldKind::Boolean: return Value::Boolean(*fixed != 0);
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::LargeInt: return Value::Integer(LoadInteger(slot.type, fixed));
        // The slot's scale is negative for decimal places: a raw 12345 at scale -2 is 123.45.
        case FieldKind::FixedPoint: return Value::Fixed(LoadInteger(slot.type, fixed), -slot.scale);
        case FieldKind::Float:
            // Must precede the plain double case: a single-precision field in a double slot is
            // narrowed back to a Single, so that ScaleDouble can later apply the wider margin to
            // it.
            if (slot.type == SlotType::Double && field.precision == kSinglePrecision)
                return Value::Single(static_cast<float>(Load<double>(fixed)));
            if (slot.type == SlotType::Double) return Value::Float(Load<double>(fixed));
            // A NUMERIC of more than 4 decimals: its digits as they are.
            return Value::Fixed(LoadInteger(slot.type, fixed), -slot.scale);
        case FieldKind::DateTime: return Value::OfDateTime({Date{Load<int32_t>(fixed)}, Time{Load<uint32_t>(fixed + 4)}});
        case FieldKind::Date: return Value::OfDate(Date{Load<int32_t>(fixed)});
        case FieldKind::Time: return Value::OfTime(Time{Load<uint32_t>(fixed)});
    }
    return {};
}

std::optional<int64_t> ScaleDouble(double value, int decimals, bool single) {
    const double half = 0.5 + (single ? kSingleRoundingMargin : kRoundingMargin);
    double d = value * Pow10(decimals);
    // Adding the half away from zero and then truncating rounds both signs alike: -2.5 at 0
    // decimals becomes just under -3 and ends as -3.
    d += d > 0 ? half : -half;
    // -2^63 <= d < 2^63, and no NaN. (The server lets 2^63 itself through to
    // a cast that overflows; here it is out of range.)
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    // The range test must stay ahead of this cast, whose result is undefined for a double that
    // doesn't fit.
    return static_cast<int64_t>(d);
}

ValueFault EncodeSlot(const RecordLayout& layout, int index, const Value& value, EditRow& row, EmptyText empty) {
    const Slot& slot = layout.At(index);
    const bool emptyText = value.GetType() == Value::Type::Text && value.AsText().empty();
    // An empty text becomes NULL in every slot but a Bytes one, where `empty` decides. Settling it
    // here keeps empty input away from the number and date readers, and lets blob and array slots
    // be set to NULL though the switch refuses them any value.
    if (value.IsNull() || (emptyText && (empty == EmptyText::IsNull || slot.type != SlotType::Bytes))) {
        row.SetNull(index, true);
        return ValueFault::None;
    }
    uint8_t* p = row.Fixed(layout, index);
    ValueFault fault = ValueFault::None;
    switch (slot.type) {
        case SlotType::Bytes: {
            std::string& out = row.Bytes(index);
            if (value.GetType() == Value::Type::Text)
                out.assign(CutToSlot(slot, value.AsText()));
            else
                out.assign(CutToSlot(slot, value.ToText()));
            break;
        }
        case SlotType::Int16:
        case SlotType::Int32:
        case SlotType::Int64: {
            int64_t scaled = 0;
            fault = ToScaled(value, -slot.scale, scaled);
            // A value can scale well and still be too wide: 400 in an Int16 with 2 decimals is
            // 40000, over 32767.
            if (fault == ValueFault::None && !StoreInteger(slot.type, scaled, p)) fault = ValueFault::OutOfRange;
            break;
        }
        case SlotType::Double: {
            double d = 0;
            fault = ToDouble(value, d);
            if (fault == ValueFault::None) Store(p, d);
            break;
        }
        case SlotType::Date: {
            DateTime dt;
            fault = ToDateTime(value, ValueFault::NotADate, dt);
            if (fault == ValueFault::None) Store(p, dt.date.days);
            break;
        }
        case SlotType::Time: {
            Time t;
            fault = ToTime(value, t);
            if (fault == ValueFault::None) Store(p, t.fractions);
            break;
        }
        case SlotType::Timestamp: {
            DateTime dt;
            fault = ToDateTime(value, ValueFault::NotADateTime, dt);
            if (fault == ValueFault::None) {
                Store(p, dt.date.days);
                Store(p + 4, dt.time.fractions);
            }
            break;
        }
        case SlotType::Boolean: {
            std::optional<bool> b;
            if (value.GetType() == Value::Type::Boolean) b = value.AsBoolean();
            else if (value.GetType() == Value::Type::Text) b = ParseBoolean(value.AsText());
            if (b) *p = *b ? 1 : 0;
            else fault = value.GetType() == Value::Type::Text ? ValueFault::NotABoolean : ValueFault::OtherKind;
            break;
        }
        case SlotType::BlobId:
        case SlotType::ArrayId: fault = ValueFault::OtherKind; break;
    }
    // Cleared last and only on success: a refused value leaves the null flag and the stored bytes
    // as they were.
    if (fault == ValueFault::None) row.SetNull(index, false);
    return fault;
}

std::string ValueFaultMessage(ValueFault fault, std::string_view fieldName, const Slot& slot, const Value& value) {
    auto unread = [&](std::string_view what) { return FormatMessage(msg::ValueTextNotRead, {fieldName, what}); };
    switch (fault) {
        case ValueFault::None: break;
        case ValueFault::NotANumber: return unread("a number");
        case ValueFault::NotADate: return unread("a date");
        case ValueFault::NotATime: return unread("a time of day");
        case ValueFault::NotADateTime: return unread("a date and time");
        case ValueFault::NotABoolean: return unread("TRUE or FALSE");
        case ValueFault::OutOfRange: {
            std::string lowest, highest;
            switch (slot.type) {
                case SlotType::Int16:
                case SlotType::Int32:
                case SlotType::Int64: {
                    // The limits are given in the field's own decimals: an Int16 at scale -2 runs
                    // from -327.68 to 327.67. `-top - 1` reaches the lowest value without
                    // overflowing, which `-(top + 1)` would do in 64 bits.
                    const int decimals = -slot.scale;
                    const int64_t top = slot.type == SlotType::Int16   ? std::numeric_limits<int16_t>::max()
                                        : slot.type == SlotType::Int32 ? std::numeric_limits<int32_t>::max()
                                                                       : std::numeric_limits<int64_t>::max();
                    lowest = FormatDecimal({-top - 1, decimals});
                    highest = FormatDecimal({top, decimals});
                    break;
                }
                default:
                    // min() of a double is the smallest positive normal number, not the lowest,
                    // hence the negated maximum.
                    lowest = FormatFloat(-std::numeric_limits<double>::max());
                    highest = FormatFloat(std::numeric_limits<double>::max());
                    break;
            }
            return FormatMessage(msg::ValueOutOfRange, {fieldName, lowest, highest});
        }
        case ValueFault::OtherKind: return FormatMessage(msg::ValueOfOtherKind, {fieldName, KindOf(value)});
    }
    return FormatMessage(msg::FieldValueInvalid, fieldName);
}

}  // namespace tolvane::data
