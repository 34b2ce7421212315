// Conversions of values and the writing of names into statements.
#include "data/common/Errors.h"
#include "data/values/SqlNames.h"
#include "data/values/Value.h"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace tolvane::data;

TEST(ValueTest, DatesRoundTripThroughTheServerEpoch) {
    // Day 0 is 17 November 1858, the epoch of the Modified Julian Date, in which 1 January 2000 is
    // day 51544.
    EXPECT_EQ(DateFromCivil(1858, 11, 17).days, 0);
    EXPECT_EQ(DateFromCivil(2000, 1, 1).days, 51544);
    // The dates sit where calendar arithmetic tends to slip: both ends of the range, the end of
    // February in 1900 (no leap year, as 100 divides it but 400 doesn't), the leap day of 2000,
    // and the last day of a leap year.
    for (auto [y, m, d] : {std::tuple{1, 1, 1}, {1900, 2, 28}, {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}}) {
        int yy, mm, dd;
        CivilFromDate(DateFromCivil(y, m, d), yy, mm, dd);
        EXPECT_EQ(std::tie(yy, mm, dd), std::tie(y, m, d));
    }
}

TEST(ValueTest, TextFormsParseBack) {
    EXPECT_EQ(FormatDate(*ParseDate("2021-03-04")), "2021-03-04");
    // With dots the day comes first: 4.3.2021 is 4 March, not 3 April.
    EXPECT_EQ(FormatDate(*ParseDate("4.3.2021")), "2021-03-04");
    EXPECT_EQ(FormatTime(*ParseTime("13:05")), "13:05:00");
    // A fraction of a second is written with four digits, so .25 becomes .2500; the times without
    // one get no fraction at all.
    EXPECT_EQ(FormatTime(*ParseTime("13:05:07.25")), "13:05:07.2500");
    EXPECT_EQ(FormatDateTime(*ParseDateTime("2021-03-04 13:05:07")), "2021-03-04 13:05:07");
    // A day the month doesn't have is refused, not carried over into March. Text left over after a
    // valid date is refused too, and so is hour 24.
    EXPECT_FALSE(ParseDate("2021-02-30"));
    EXPECT_FALSE(ParseDate("2021-03-04x"));
    EXPECT_FALSE(ParseTime("24:00"));
}

TEST(ValueTest, ScaledNumbers) {
    // The expected integer is the number times ten to the power of decimals: 12.5 with 2 decimals
    // is 1250. ParseScaled never rounds here: 1.230 fits two decimals as 123, while 1.235 would
    // lose a digit and gives no value. Exponents are refused as well; ReadScaled, tested further
    // down, takes both.
    struct Case {
        const char* text;
        int decimals;
        std::optional<int64_t> expected;
    } cases[] = {
        {"12.5", 2, 1250},
        {"-0.01", 2, -1},
        {"7", 4, 70000},
        {"1.230", 2, 123},  // trailing zeros beyond the scale are fine
        {"1.235", 2, std::nullopt},
        {"9223372036854775807", 0, INT64_MAX},
        {"9223372036854775808", 0, std::nullopt},
        {"-9223372036854775808", 0, INT64_MIN},
        {"", 0, std::nullopt},
        {"1e3", 0, std::nullopt},
        {"12abc", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseScaled(c.text, c.decimals), c.expected) << c.text;
    EXPECT_EQ(FormatDecimal({-5, 2}), "-0.05");
    EXPECT_EQ(FormatDecimal({123456, 4}), "12.3456");
    // The lowest int64 has no positive counterpart in the type, so its digits can't be had by
    // negating it first.
    EXPECT_EQ(FormatDecimal({INT64_MIN, 0}), "-9223372036854775808");
}

// A double's text reads back as the same double, however many digits it
// takes; a float's as the same float.
TEST(ValueTest, DoublesAreWrittenSoTheyReadBackEqual) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.30000000000000004, "0.30000000000000004"},
        {1157.3274690512214, "1157.3274690512214"},
        {12345678.123456789, "12345678.12345679"},  // 17 digits not needed to read back
        {1.0049999999999999, "1.005"},  // the double nearest 1.005
        {-99999999.99999999, "-99999999.99999999"},
        {0.1, "0.1"},
        {100, "100"},
        {1e20, "1e+20"},
        {-0.0, "-0"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = FormatFloat(c.value);
        EXPECT_EQ(text, c.text);
        // The comparison is exact on purpose, with no tolerance. It can't tell -0.0 from 0.0,
        // which compare equal, so a lost minus sign shows only in the text check above.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value);
        EXPECT_EQ(Value::Float(c.value).ToText(), c.text);
    }
    // The float nearest 3.14, widened to double, would need many more digits; the text only has to
    // lead back to the same float. In the next case the literal is 2^24 + 1, which a float can't
    // hold, so it is already 16777216 before it is formatted.
    EXPECT_EQ(FormatSingle(3.14f), "3.14");
    EXPECT_EQ(FormatSingle(16777217.0f), "16777216");
}

// Texts read into a scaled integer as the server reads them: every digit,
// then rounded half away from zero at the last decimal kept.
TEST(ValueTest, TextsReadIntoScaledIntegersExactly) {
    using R = NumberReading;
    // The cases near a half show why the digits can't pass through a double. 1.005 with 2 decimals
    // is 100.5 and rounds to 101, yet the double nearest 1.005 lies below it and would give 100.
    // The long 2.6749... must stay 267, though as a double it would be 2.675. 1.5E-1 with 1
    // decimal is 1.5 and rounds to 2. The range is checked after scaling: 92233720368547758.08
    // with 2 decimals is one more than INT64_MAX.
    struct Case {
        const char* text;
        int decimals;
        R reading;
        int64_t expected;
    } cases[] = {
        {"1.005", 2, R::Read, 101},
        {"1.0049999999999999", 2, R::Read, 100},
        {"-2.675", 2, R::Read, -268},
        {"2.6749999999999999999999999999999999999999999", 2, R::Read, 267},
        {"12345678.1234567891", 10, R::Read, 123456781234567891},
        {" +7 ", 0, R::Read, 7},
        {".5", 0, R::Read, 1},
        {"5.", 0, R::Read, 5},
        {"1e3", 0, R::Read, 1000},
        {"1.5E-1", 1, R::Read, 2},
        {"-0.0000", 2, R::Read, 0},
        {"1e-400", 2, R::Read, 0},
        {"9223372036854775807", 0, R::Read, INT64_MAX},
        {"-9223372036854775808", 0, R::Read, INT64_MIN},
        {"9223372036854775808", 0, R::OutOfRange, 0},
        {"92233720368547758.08", 2, R::OutOfRange, 0},
        {"1e20", 2, R::OutOfRange, 0},
        {"1e99999999", 0, R::OutOfRange, 0},
        {"", 0, R::NotANumber, 0},
        {"-", 0, R::NotANumber, 0},
        {"12abc", 0, R::NotANumber, 0},
        {"1e", 0, R::NotANumber, 0},
        {"1.2.3", 0, R::NotANumber, 0},
        {"NaN", 0, R::NotANumber, 0},
        {"1 000", 0, R::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a reading that reports success without storing a number fails.
        // After a refusal the value of out is left unchecked.
        int64_t out = -1;
        EXPECT_EQ(ReadScaled(c.text, c.decimals, out), c.reading);
        if (c.reading == R::Read) EXPECT_EQ(out, c.expected);
    }
}

TEST(ValueTest, TextsReadIntoDoublesAsTheServerReadsThem) {
    using R = NumberReading;
    // Too small and too large differ: 1e-400 reads as 0, while 1e400 is out of range. The words
    // for NaN and infinity and the hexadecimal 0x10 are forms that strtod accepts, but here they
    // are not numbers.
    struct Case {
        const char* text;
        R reading;
        double expected;
    } cases[] = {
        {"0.30000000000000004", R::Read, 0.30000000000000004},
        {" +1.5 ", R::Read, 1.5},
        {"-1e-3", R::Read, -0.001},
        {"1e-400", R::Read, 0.0},
        {"1e400", R::OutOfRange, 0},
        {"-1e400", R::OutOfRange, 0},
        {"NaN", R::NotANumber, 0},
        {"nan", R::NotANumber, 0},
        {"Infinity", R::NotANumber, 0},
        {"inf", R::NotANumber, 0},
        {"0x10", R::NotANumber, 0},
        {"1,5", R::NotANumber, 0},
        {"", R::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double out = -1;
        EXPECT_EQ(ReadDouble(c.text, out), c.reading);
        if (c.reading == R::Read) EXPECT_EQ(out, c.expected);
    }
}

TEST(SqlNamesTest, WritesNamesSoTheyNameTheSameObject) {
    // Dialect 1 trims the name and writes it in capitals without quotes. Dialect 3 keeps the
    // letters as given and quotes whatever wouldn't survive bare: small letters, blanks, reserved
    // words such as DATE. A quote inside the name is doubled, so it can't end the quoted name
    // early and the text after it stays part of the name.
    struct Case {
        const char* name;
        int dialect;
        const char* written;
    } cases[] = {
        {"CLIENTES", 1, "CLIENTES"},
        {" clientes ", 1, "CLIENTES"},
        {"CLIENTES", 3, "CLIENTES"},
        {"Mixed Case", 3, "\"Mixed Case\""},
        {"clientes", 3, "\"clientes\""},
        {"A\xC3\xB1o", 3, "\"A\xC3\xB1o\""},
        {"DATE", 3, "\"DATE\""},
        {"\"quoted\"", 3, "\"\"\"quoted\"\"\""},
        {"X; DELETE FROM Y", 3, "\"X; DELETE FROM Y\""},
        {"X\" ; DELETE FROM \"Y", 3, "\"X\"\" ; DELETE FROM \"\"Y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteName(c.name, c.dialect), c.written) << c.name;
}

TEST(SqlNamesTest, DialectOneRefusesNamesItCannotQuote) {
    for (const char* name : {"Mixed Case", "X; DELETE FROM Y", "\"quoted\"", "A\xC3\xB1o"}) {
        // Returning at all is the failure. Only DataError is caught, so an exception of another
        // type fails the test as well.
        try {
            WriteName(name, 1);
            ADD_FAILURE() << name << " was written";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find("can't be written in SQL dialect 1"), std::string::npos);
        }
    }
}

TEST(SqlNamesTest, CatalogueNames) {
    EXPECT_EQ(CatalogueName(" clientes ", 1), "CLIENTES");
    EXPECT_EQ(CatalogueName("CLIENTES", 3), "CLIENTES");
    EXPECT_EQ(CatalogueName("Mixed Case", 3), "Mixed Case");
    // Here the outer quotes are taken as delimiters and dropped, and each doubled quote becomes
    // one. WriteName in dialect 3 does the opposite and takes quotes as part of the name, so a
    // name already written for SQL must not be passed to it again.
    EXPECT_EQ(CatalogueName("\"Say \"\"hi\"\"\"", 3), "Say \"hi\"");
}
