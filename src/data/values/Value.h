#pragma once
// The values room: values, records, field definitions and their codecs,
// character sets and SQL names. It may use the common room only.
//
// A field value taken from or given to a data set, independent of storage.
//
// Dates and times use the server's own units: a date is the number of days
// since 1858-11-17, a time the number of 1/10000 seconds since midnight.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvane::data {

struct Date {
    int32_t days = 0;  // days since 1858-11-17
    bool operator==(const Date&) const = default;
};
struct Time {
    uint32_t fractions = 0;  // 1/10000 s since midnight, below 864000000
    bool operator==(const Time&) const = default;
};
struct DateTime {
    Date date;
    Time time;
    bool operator==(const DateTime&) const = default;
};
// A fixed-point number: unscaled * 10^-decimals.
struct Decimal {
    int64_t unscaled = 0;
    int decimals = 0;
    bool operator==(const Decimal&) const = default;
};
// An approximate number, held as a double; `single` when it is a FLOAT's,
// a single-precision number, which the server rounds and writes as one.
struct Approximate {
    double value = 0;
    bool single = false;
    bool operator==(const Approximate&) const = default;
};

class Value {
public:
    enum class Type { Null, Integer, Decimal, Float, Date, Time, DateTime, Text, Boolean };

    Value() = default;
    static Value Integer(int64_t v) { return Value(v); }
    static Value Fixed(int64_t unscaled, int decimals) { return Value(data::Decimal{unscaled, decimals}); }
    static Value Float(double v) { return Value(Approximate{v, false}); }
    static Value Single(float v) { return Value(Approximate{v, true}); }
    static Value Text(std::string v) { return Value(std::move(v)); }
    static Value OfDate(data::Date v) { return Value(v); }
    static Value OfTime(data::Time v) { return Value(v); }
    static Value OfDateTime(data::DateTime v) { return Value(v); }
    static Value Boolean(bool v) { return Value(v); }

    Type GetType() const { return static_cast<Type>(v_.index()); }
    bool IsNull() const { return GetType() == Type::Null; }

    int64_t AsInteger() const { return std::get<int64_t>(v_); }
    data::Decimal AsDecimal() const { return std::get<data::Decimal>(v_); }
    double AsFloat() const { return std::get<Approximate>(v_).value; }
    // A Float that is a single-precision number (Single).
    bool IsSingle() const { return std::get<Approximate>(v_).single; }
    data::Date AsDate() const { return std::get<data::Date>(v_); }
    data::Time AsTime() const { return std::get<data::Time>(v_); }
    data::DateTime AsDateTime() const { return std::get<data::DateTime>(v_); }
    const std::string& AsText() const { return std::get<std::string>(v_); }
    bool AsBoolean() const { return std::get<bool>(v_); }

    // The value as text: numbers in decimal with '.', dates as YYYY-MM-DD,
    // times as HH:MM:SS (with .ffff when not whole seconds), booleans as TRUE
    // and FALSE (the server's own texts); empty for NULL.
    std::string ToText() const;

    bool operator==(const Value&) const = default;

private:
    template <class T>
    explicit Value(T v) : v_(std::move(v)) {}
    std::variant<std::monostate, int64_t, data::Decimal, Approximate, data::Date, data::Time, data::DateTime,
                 std::string, bool>
        v_;
};

// Calendar conversions.
Date DateFromCivil(int year, int month, int day);
void CivilFromDate(Date d, int& year, int& month, int& day);
Time TimeFromParts(int hour, int minute, int second, int fractions = 0);

// Text forms, used for display and for parsing user and file input.
std::string FormatDate(Date d);
std::string FormatTime(Time t);
std::string FormatDateTime(DateTime dt);
std::string FormatDecimal(Decimal d);
// The shortest text that reads back as the same double (0.30000000000000004,
// 1e+20), so that no digit is lost on the way through a text.
std::string FormatFloat(double v);
// The same for a single-precision number: the shortest text that reads back
// as the same float (3.14).
std::string FormatSingle(float v);

// Parsers accept what the formatters give, and also D.M.YYYY and D/M/YYYY for
// dates. They return nothing for text they can't read completely.
std::optional<Date> ParseDate(std::string_view text);
std::optional<Time> ParseTime(std::string_view text);
std::optional<DateTime> ParseDateTime(std::string_view text);
// How a text reads as a number.
enum class NumberReading { Read, NotANumber, OutOfRange };
// A double from text as the server reads one: blanks around it, a sign, an
// exponent. NaN and infinities are no numbers; a magnitude beyond a double's
// is out of range.
NumberReading ReadDouble(std::string_view text, double& out);
// A decimal number in text (digits with a point, an exponent), read exactly
// and rounded half away from zero to `decimals`, as the server reads a text
// into a NUMERIC: "1.005" into 2 decimals is 101. Out of range beyond int64.
NumberReading ReadScaled(std::string_view text, int decimals, int64_t& out);
// TRUE or FALSE in any letter case, blanks around them ignored, as the
// server reads a text into a BOOLEAN.
std::optional<bool> ParseBoolean(std::string_view text);
// Reads a decimal number into unscaled units of 10^-decimals; fails on
// overflow of int64 and on more decimals than `decimals` that aren't zeros.
std::optional<int64_t> ParseScaled(std::string_view text, int decimals);

}  // namespace tolvane::data
