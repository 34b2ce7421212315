/*
 * Turns dates, times, decimals, floating-point numbers and booleans into text and reads them back,
 * with calendar arithmetic on day counts in between. The public date and time parsers trim blanks,
 * hand a position to shared helpers that move it past what they read, and accept the result only
 * if it reached the end of the text. Scaled numbers are built in 128-bit arithmetic and checked
 * against the int64 range before narrowing. Unreadable input comes back as an empty optional or a
 * NumberReading code, not as an exception. ToText picks the formatter that fits the type a Value
 * holds.
 */
#include "data/values/Value.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace tolvane::data {
namespace {

constexpr uint32_t kFractionsPerDay = 864000000u;
// Days from 0000-03-01 to 1858-11-17 in the proleptic calendar.
constexpr int32_t kEpochShift = 678881;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads 1 to maxDigits digits at pos.
bool ReadNumber(std::string_view s, size_t& pos, int maxDigits, int& out) {
    size_t start = pos;
    int v = 0;
    while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    if (pos == start) return false;
    out = v;
    return true;
}

// The month is checked before it indexes the table. February gets 29 days in 2000 and 2024 but not
// in 1900, which divides by 100 and not by 400.
bool ValidCivil(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    int limit = days[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) limit = 29;
    return d <= limit;
}

// Parses a date at the start of s; pos is left after it.
std::optional<Date> ParseDateAt(std::string_view s, size_t& pos) {
    int a = 0, b = 0, c = 0;
    // Works on a copy of the position, so a failed parse leaves the caller's pos where it was.
    size_t p = pos;
    if (!ReadNumber(s, p, 4, a) || p >= s.size()) return std::nullopt;
    char sep = s[p];
    if (sep != '-' && sep != '.' && sep != '/') return std::nullopt;
    ++p;
    // The second separator must equal the first: "3.4.2021" passes, "3.4/2021" doesn't.
    if (!ReadNumber(s, p, 2, b) || p >= s.size() || s[p] != sep) return std::nullopt;
    ++p;
    // Up to four digits, because this group is the year in the day-first forms. ValidCivil refuses
    // a number too large for a day when the group is one.
    if (!ReadNumber(s, p, 4, c)) return std::nullopt;
    int y, m, d;
    if (sep == '-') {
        y = a, m = b, d = c;  // YYYY-MM-DD
    } else {
        // A short year is taken as written: "1.2.24" is the year 24, with no century added.
        d = a, m = b, y = c;  // D.M.YYYY or D/M/YYYY
    }
    if (!ValidCivil(y, m, d)) return std::nullopt;
    pos = p;
    return DateFromCivil(y, m, d);
}

// Needs hours and minutes; seconds and their fraction are optional. As with dates, pos moves only
// on success.
std::optional<Time> ParseTimeAt(std::string_view s, size_t& pos) {
    int h = 0, mi = 0, se = 0, frac = 0;
    size_t p = pos;
    if (!ReadNumber(s, p, 2, h) || p >= s.size() || s[p] != ':') return std::nullopt;
    ++p;
    if (!ReadNumber(s, p, 2, mi)) return std::nullopt;
    if (p < s.size() && s[p] == ':') {
        ++p;
        if (!ReadNumber(s, p, 2, se)) return std::nullopt;
        if (p < s.size() && s[p] == '.') {
            ++p;
            size_t start = p;
            int digits = 0;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                // Keeps four digits, the resolution of Time, and reads past the rest without
                // rounding. Shorter fractions are padded below, so ".5" becomes 5000.
                if (digits < 4) frac = frac * 10 + (s[p] - '0'), ++digits;
                ++p;
            }
            // A point with no digit after it is refused.
            if (p == start) return std::nullopt;
            while (digits < 4) frac *= 10, ++digits;
        }
    }
    // ReadNumber limits only the count of digits, so values such as 24:00 or 12:75 are turned away
    // here.
    if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    pos = p;
    return TimeFromParts(h, mi, se, frac);
}

}  // namespace

// Counts years from March, so a leap day falls at the end of its year and the month lengths follow
// one formula. For 1858-11-17 the era is 4, the year of the era 258 and the day of the year 261,
// giving 4 * 146097 + 94493 = 678881, which the shift turns into day 0. The arguments aren't
// checked here; the parsers call ValidCivil first.
Date DateFromCivil(int y, int m, int d) {
    // Days since 0000-03-01, then shifted to the server's epoch.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are lowered by 399 first to round
    // down: year -1 belongs to era -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return Date{era * 146097 + doe - kEpochShift};
}

// The inverse of DateFromCivil, through the same March-based eras of 400 years or 146097 days.
void CivilFromDate(Date date, int& year, int& month, int& day) {
    const int z = date.days + kEpochShift;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp + (mp < 10 ? 3 : -9);
    // January and February belong to the March-based year before, so the civil year is one higher
    // for them.
    year = yoe + era * 400 + (month <= 2);
}

// Does no range check, so the parts must already be valid. The largest time, 23:59:59.9999, gives
// 863999999, which still fits an int.
Time TimeFromParts(int hour, int minute, int second, int fractions) {
    return Time{static_cast<uint32_t>(((hour * 60 + minute) * 60 + second) * 10000 + fractions)};
}

std::string FormatDate(Date d) {
    int y, m, day;
    CivilFromDate(d, y, m, day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
    return buf;
}

std::string FormatTime(Time t) {
    // Wraps a count of a day or more, which keeps the hours below 24: 864000000 prints as
    // 00:00:00.
    const uint32_t f = t.fractions % kFractionsPerDay;
    const unsigned secs = f / 10000, frac = f % 10000;
    char buf[24];
    if (frac)
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%04u", secs / 3600, secs / 60 % 60, secs % 60, frac);
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}

std::string FormatDateTime(DateTime dt) { return FormatDate(dt.date) + " " + FormatTime(dt.time); }

std::string FormatDecimal(Decimal d) {
    const bool negative = d.unscaled < 0;
    // Work on the magnitude as unsigned so INT64_MIN formats correctly.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(d.unscaled) : static_cast<uint64_t>(d.unscaled);
    std::string digits = std::to_string(magnitude);
    if (d.decimals > 0) {
        // Pads with zeros until one digit stands before the point: 5 with 2 decimals becomes
        // "005", then "0.05".
        if (digits.size() <= static_cast<size_t>(d.decimals))
            digits.insert(0, static_cast<size_t>(d.decimals) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<size_t>(d.decimals), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string FormatFloat(double v) {
    char buf[40];
    // to_chars writes no terminating null, so the string is built from the returned end. The
    // shortest form of a double fits well within the buffer.
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

std::string FormatSingle(float v) {
    char buf[40];
    // The float overload matters: widened to double, 3.14f would print as 3.140000104904175.
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

std::optional<Date> ParseDate(std::string_view text) {
    text = Trim(text);
    size_t pos = 0;
    auto d = ParseDateAt(text, pos);
    if (!d || pos != text.size()) return std::nullopt;
    return d;
}

std::optional<Time> ParseTime(std::string_view text) {
    text = Trim(text);
    size_t pos = 0;
    auto t = ParseTimeAt(text, pos);
    if (!t || pos != text.size()) return std::nullopt;
    return t;
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
    text = Trim(text);
    size_t pos = 0;
    auto d = ParseDateAt(text, pos);
    if (!d) return std::nullopt;
    // A date alone is read as midnight of that day.
    if (pos == text.size()) return DateTime{*d, Time{}};
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) ++pos;
    auto t = ParseTimeAt(text, pos);
    if (!t || pos != text.size()) return std::nullopt;
    return DateTime{*d, *t};
}

NumberReading ReadDouble(std::string_view text, double& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only digits, a point, a sign and an exponent: no NaN, no infinity, no
    // hexadecimal.
    if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string_view::npos)
        return NumberReading::NotANumber;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that doesn't fit, so "1-2" or "1e" passes the
    // character check above but ends early and is refused here.
    if (end != text.data() + text.size()) return NumberReading::NotANumber;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero or the nearest denormal; too
        // large is beyond its range.
        const std::string copy(text);
        // from_chars leaves v unchanged when out of range, so strtod supplies the value. It needs
        // a terminated string, which a string_view doesn't promise.
        v = std::strtod(copy.c_str(), nullptr);
        if (std::isinf(v)) return NumberReading::OutOfRange;
    } else if (ec != std::errc()) {
        return NumberReading::NotANumber;
    }
    out = v;
    return NumberReading::Read;
}

// Gathers digits and a power of ten, then shifts them to the wanted scale. "1.005" into 2 decimals
// gives digits 1005 and exponent -3, so the shift is -1; dividing by 10 leaves 100 with remainder
// 5, which rounds to 101. On any result but Read, out is untouched.
NumberReading ReadScaled(std::string_view text, int decimals, int64_t& out) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The digits as a whole number times 10^exponent; digits beyond those a
    // 128-bit number keeps are dropped, which can't change a rounding to
    // the 19 digits of an int64 (they only lower a value that is above or
    // below the half, never reach it).
    constexpr int kKeptDigits = 37;
    unsigned __int128 digits = 0;
    int kept = 0;
    long exponent = 0;
    bool digitsSeen = false, pointSeen = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !pointSeen) {
            pointSeen = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        digitsSeen = true;
        if (kept < kKeptDigits) {
            // Leading zeros don't use up the kept digits, though after the point they still lower
            // the exponent.
            if (kept > 0 || c != '0') ++kept;
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            if (pointSeen) --exponent;
        } else if (!pointSeen) {
            // A dropped digit before the point still counts as a power of ten; one dropped after
            // the point changes nothing.
            ++exponent;
        }
    }
    if (!digitsSeen) return NumberReading::NotANumber;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return NumberReading::NotANumber;
        std::string_view power = text.substr(i + 1);
        bool powerNegative = false;
        if (!power.empty() && (power.front() == '-' || power.front() == '+')) {
            powerNegative = power.front() == '-';
            power.remove_prefix(1);
        }
        if (power.empty() || power.find_first_not_of("0123456789") != std::string_view::npos)
            return NumberReading::NotANumber;
        long p = 0;
        // The cap keeps a long run of exponent digits from overflowing p.
        for (char c : power) p = std::min(p * 10 + (c - '0'), 100000L);
        exponent += powerNegative ? -p : p;
    }
    // Now at the field's scale.
    long shift = exponent + decimals;
    // A negative number may be one larger in magnitude, as INT64_MIN is.
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + negative;
    // Zero is settled before the shift is judged, so "0e99" reads as 0 instead of being out of
    // range.
    if (digits == 0) {
        out = 0;
        return NumberReading::Read;
    }
    if (shift > 0) {
        if (shift > 38) return NumberReading::OutOfRange;
        for (; shift > 0; --shift) {
            digits *= 10;
            // Checked at each step, so the product stays within 128 bits: it starts below 10^37
            // and goes on only while it fits an int64.
            if (digits > limit) return NumberReading::OutOfRange;
        }
    } else if (shift < 0) {
        if (shift < -38) {
            digits = 0;  // below half a unit of the last decimal
        } else {
            unsigned __int128 divisor = 1;
            // The divisor reaches at most 10^38, which fits in 128 bits, as does twice the
            // remainder below.
            for (; shift < 0; ++shift) divisor *= 10;
            const unsigned __int128 remainder = digits % divisor;
            digits /= divisor;
            if (remainder * 2 >= divisor) ++digits;  // half away from zero
        }
    }
    // Needed after the division too, since the quotient may be too large or rounding may push it
    // past the limit.
    if (digits > limit) return NumberReading::OutOfRange;
    out = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(digits)) : static_cast<int64_t>(digits);
    return NumberReading::Read;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    text = Trim(text);
    auto is = [text](std::string_view word) {
        if (text.size() != word.size()) return false;
        // Clearing bit 0x20 turns a lowercase ASCII letter into its capital, so the words passed
        // in must be in capitals.
        for (size_t i = 0; i < word.size(); ++i)
            if ((text[i] & ~0x20) != word[i]) return false;
        return true;
    };
    if (is("TRUE")) return true;
    if (is("FALSE")) return false;
    return std::nullopt;
}

// Unlike ReadScaled, takes no exponent and refuses to round. With 1 decimal, "1.50" gives 15 and
// "1.55" gives nothing.
std::optional<int64_t> ParseScaled(std::string_view text, int decimals) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    unsigned __int128 acc = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + negative;
    bool digitsSeen = false, pointSeen = false;
    int fractionDigits = 0;
    for (char c : text) {
        if (c == '.' && !pointSeen) {
            pointSeen = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digitsSeen = true;
        if (pointSeen) {
            if (fractionDigits == decimals) {
                if (c != '0') return std::nullopt;  // more precision than the field holds
                continue;
            }
            ++fractionDigits;
        }
        acc = acc * 10 + static_cast<unsigned>(c - '0');
        if (acc > limit) return std::nullopt;
    }
    if (!digitsSeen) return std::nullopt;
    // Fills in the decimals the text left out: "1.5" with 3 decimals goes from 15 to 1500.
    for (; fractionDigits < decimals; ++fractionDigits) {
        acc *= 10;
        if (acc > limit) return std::nullopt;
    }
    // Negates as unsigned, because the magnitude of INT64_MIN doesn't fit an int64.
    return negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(acc)) : static_cast<int64_t>(acc);
}

// GetType is the variant's index cast to Type, so the enumerators and the variant's alternatives
// must stay in the same order, or a case would ask for the wrong alternative.
std::string Value::ToText() const {
    switch (GetType()) {
        case Type::Null: return {};
        case Type::Integer: return std::to_string(AsInteger());
        case Type::Decimal: return FormatDecimal(AsDecimal());
        // A single was widened from a float, so narrowing it back loses nothing.
        case Type::Float: return IsSingle() ? FormatSingle(static_cast<float>(AsFloat())) : FormatFloat(AsFloat());
        case Type::Date: return FormatDate(AsDate());
        case Type::Time: return FormatTime(AsTime());
        case Type::DateTime: return FormatDateTime(AsDateTime());
        case Type::Text: return AsText();
        case Type::Boolean: return AsBoolean() ? "TRUE" : "FALSE";
    }
    return {};
}

}  // namespace tolvane::data
