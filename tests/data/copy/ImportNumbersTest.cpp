// Numbers arrive as the server converts them, or their row is refused with
// its reason: a legacy database's doubles round into scaled integers as the
// engine's own CAST rounds them, value by value; numbers written into texts
// keep every digit; values that don't convert refuse their row, never a
// NULL in their place. On the embedded engine and over the server.
#include "ImportRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

// Doubles that test a rounding to 0 to 4 decimals: the halves between two
// units of each scale (1.005, 2.675, ...) and the doubles next to them,
// where a rounding that is off by a little shows, and random values of a
// few decimals; all below 3000, so that a NUMERIC(4,1) holds every one.
std::vector<double> RoundingCases() {
    std::vector<double> values;
    auto around = [&](double v) {
        double below = v, above = v;
        values.push_back(v);
        for (int i = 0; i < 2; ++i) {
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
            values.push_back(below);
            values.push_back(above);
        }
    };
    for (int decimals = 0; decimals <= 4; ++decimals)
        for (int k : {0, 1, 2, 4, 7, 12, 66, 100, 267, 1004, 2674, 2999}) {
            char text[40];
            std::snprintf(text, sizeof text, "%d5e-%d", k, decimals + 1);  // (k + 0.5) units
            around(std::strtod(text, nullptr));
            around(-std::strtod(text, nullptr));
        }
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 400; ++i) {
        const int decimals = static_cast<int>(random() % 8) + 1;
        const long long digits = static_cast<long long>(random() % 30000000);
        const double v = static_cast<double>(digits) / std::pow(10.0, decimals);
        values.push_back(v < 3000 ? v : v / 10000);
        values.push_back(-values.back());
    }
    return values;
}

// Rows stored through a cursor, their values as parameters: a double
// arrives as it is, where the server's reading of a literal may miss it by
// a unit of its last digit.
void InsertRows(TestDatabase& db, const std::string& table, const std::vector<std::vector<Value>>& rows) {
    db.Release();
    Connection connection("IBDatabaseFilas");
    connection.SetDatabaseName(db.Path());
    connection.SetParams({"USER_NAME=SYSDBA"});
    connection.SetSQLDialect(db.Dialect());
    Transaction transaction("IBTransactionFilas", &connection);
    TableCursor cursor("IBTableFilas", &connection, &transaction);
    cursor.SetTableName(table);
    cursor.OpenTable();
    for (const std::vector<Value>& row : rows) {
        cursor.Append();
        for (size_t i = 0; i < row.size(); ++i) cursor.SetValue(static_cast<int>(i), row[i]);
        cursor.Post();
    }
    cursor.CloseTable();  // commits: its opening started the transaction
}

std::string Text(const char* format, double v) {
    char text[40];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

}  // namespace

class ImportNumbersTest : public ImportRunTest {};

INSTANTIATE_TEST_SUITE_P(Engines, ImportNumbersTest, ::testing::Values(Engine::Embedded, Engine::Server), EngineName);

// A dialect-1 NUMERIC(15,2) is held as a double. Into a NUMERIC of dialect
// 3 it rounds as the engine's CAST rounds the same double, into every size
// of scaled integer; its text into a NUMERIC rounds as the engine's CAST of
// that text; into a VARCHAR it keeps every digit.
TEST_P(ImportNumbersTest, DialectOneDoublesRoundAsTheEnginesCast) {
    origin = std::make_unique<TestDatabase>(dir, "legado.fdb", 1);
    origin->Execute("create table T (ID integer not null primary key, X numeric(15,2), D double precision, "
                    "TXT varchar(40), F float)");
    const std::vector<double> values = RoundingCases();
    std::vector<std::vector<Value>> rows;
    for (size_t i = 0; i < values.size(); ++i)
        rows.push_back({Value::Integer(static_cast<int64_t>(i)), Value::Float(values[i]), Value::Float(values[i]),
                        Value::Text(Text(i % 2 ? "%.17g" : "%.6f", values[i])), Value::Float(values[i])});
    InsertRows(*origin, "T", rows);
    destination->Execute("create table T (ID integer not null primary key, X numeric(15,2), D double precision, "
                         "N4 numeric(18,4), N3 numeric(9,3), N1 numeric(4,1), N0 integer, S0 smallint, "
                         "AS_TEXT varchar(40), TXT varchar(40), FROM_TEXT numeric(15,2), F float, "
                         "F2 numeric(15,2), F3 numeric(9,3), F_TEXT varchar(20))");
    const std::vector<std::string> mapping = {"ID=ID",     "X=X",     "D=D",           "N4=D",   "N3=D",
                                              "N1=D",      "N0=D",    "S0=D",          "AS_TEXT=D", "TXT=TXT",
                                              "FROM_TEXT=TXT", "F=F", "F2=F",          "F3=F",   "F_TEXT=F"};
    for (int batchRows : {0, 1}) {
        SCOPED_TRACE(batchRows);
        const Outcome out = Run(*destination, "T", mapping, batchRows, true);
        ASSERT_EQ(out.failure, "");
        ASSERT_EQ(out.stored, static_cast<int>(values.size())) << (out.reasons.empty() ? "" : out.reasons[0]);
        // Each conversion beside the engine's CAST of what the origin held.
        const Rows mismatches = destination->Query(
            "select ID, D, X, N4, N3, N1, N0, S0, FROM_TEXT, TXT from T where "
            "X is distinct from cast(D as numeric(15,2)) or N4 is distinct from cast(D as numeric(18,4)) or "
            "N3 is distinct from cast(D as numeric(9,3)) or N1 is distinct from cast(D as numeric(4,1)) or "
            "N0 is distinct from cast(D as integer) or S0 is distinct from cast(D as smallint) or "
            "FROM_TEXT is distinct from cast(TXT as numeric(15,2)) or F2 is distinct from cast(F as numeric(15,2)) or "
            "F3 is distinct from cast(F as numeric(9,3))");
        EXPECT_EQ(mismatches, Rows{});
        // Ties that a plain rounding of the product gets wrong (1.005 is
        // held as 1.00499999999999989...).
        auto rounded = [&](double v) {
            const auto at = std::find(values.begin(), values.end(), v);
            return destination->Scalar("select X from T where ID = " + std::to_string(at - values.begin()));
        };
        EXPECT_EQ(rounded(1.005), "1.01");
        EXPECT_EQ(rounded(-1.005), "-1.01");
        EXPECT_EQ(rounded(2.675), "2.68");
        EXPECT_EQ(rounded(std::nextafter(2.675, 0.0)), "2.67");
    }
    // The double as a text reads back as the same double, the FLOAT as the
    // same float.
    Point(dm.IBDatabaseDestino, *destination);
    dm.IBTableDestino.SetTableName("T");
    dm.IBTableDestino.OpenTable();
    int checked = 0;
    for (; !dm.IBTableDestino.Eof(); dm.IBTableDestino.Next(), ++checked) {
        const double held = dm.IBTableDestino.GetValue(2).AsFloat();
        const std::string text = dm.IBTableDestino.GetValue(8).AsText();
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), held) << text;
        ASSERT_EQ(text, FormatFloat(held));
        const Value single = dm.IBTableDestino.GetValue(11);
        ASSERT_TRUE(single.IsSingle());
        const std::string singleText = dm.IBTableDestino.GetValue(14).AsText();
        ASSERT_EQ(std::strtof(singleText.c_str(), nullptr), static_cast<float>(single.AsFloat())) << singleText;
        ASSERT_LE(singleText.size(), 15u) << singleText;
    }
    EXPECT_EQ(checked, static_cast<int>(values.size()));
}

// NUMERIC and DECIMAL of 5 decimals or more, and doubles, into texts: every
// digit, and back into numbers: the same values.
TEST_P(ImportNumbersTest, NumbersKeepEveryDigitInATextAndBack) {
    origin->Execute("create table T (ID integer not null primary key, N10 numeric(18,10), D6 decimal(9,6), "
                    "D double precision)");
    const double doubles[] = {0.1 + 0.2, 1157.3274690512214, 1e20, -12345678.123456789};
    InsertRows(*origin, "T",
               {{Value::Integer(1), Value::Text("12345678.1234567891"), Value::Text("123.456789"),
                 Value::Float(doubles[0])},
                {Value::Integer(2), Value::Text("-99999999.9999999999"), Value::Text("-999.999999"),
                 Value::Float(doubles[1])},
                {Value::Integer(3), Value::Text("0.0000000001"), Value::Text("0.000001"), Value::Float(doubles[2])},
                {Value::Integer(4), Value::Text("922337203.6854775807"), Value::Text("2147.483647"),
                 Value::Float(doubles[3])}});
    destination->Execute("create table T (ID integer not null primary key, N10 varchar(40), D6 varchar(40), "
                         "D varchar(40))");
    const std::vector<std::string> mapping = {"ID=ID", "N10=N10", "D6=D6", "D=D"};
    Outcome out = Run(*destination, "T", mapping, 0);
    ASSERT_EQ(out.stored, 4) << out.failure;
    EXPECT_EQ(destination->Query("select ID, N10, D6, D from T order by ID"),
              (Rows{{"1", "12345678.1234567891", "123.456789", "0.30000000000000004"},
                    {"2", "-99999999.9999999999", "-999.999999", "1157.3274690512214"},
                    {"3", "0.0000000001", "0.000001", "1e+20"},
                    {"4", "922337203.6854775807", "2147.483647", "-12345678.12345679"}}));

    // Back: the texts into the origin's types give the origin's values.
    auto back = std::make_unique<TestDatabase>(dir, "vuelta.fdb");
    back->Execute("create table T (ID integer not null primary key, N10 numeric(18,10), D6 decimal(9,6), "
                  "D double precision)");
    std::swap(origin, destination);
    out = Run(*back, "T", mapping, 0);
    std::swap(origin, destination);
    ASSERT_EQ(out.stored, 4) << out.failure;
    EXPECT_EQ(back->Query("select ID, N10, D6 from T order by ID"), origin->Query("select ID, N10, D6 from T order by ID"));
    Point(dm.IBDatabaseDestino, *back);
    dm.IBTableDestino.SetTableName("T");
    dm.IBTableDestino.OpenTable();
    for (double d : doubles) {
        EXPECT_EQ(dm.IBTableDestino.GetValue(3), Value::Float(d));
        dm.IBTableDestino.Next();
    }
}

// A value that doesn't convert refuses its row, its reason naming the field
// and what is wrong with the value; the refused row keeps its origin values.
// An empty text into a number is still no value.
TEST_P(ImportNumbersTest, ValuesThatDontConvertRefuseTheirRowSayingWhy) {
    origin->Execute({"create table T (ID integer not null primary key, TI varchar(30), TN varchar(30), "
                     "DN double precision, BI bigint, TD varchar(30), TT varchar(30), TF varchar(30), "
                     "TS varchar(40), TB varchar(10), FI date)",
                     "insert into T (ID, TI, TN, DN, BI, TD, TT, TF, TS, TB) values "
                     "(1, ' 42 ', '1.005', 1.005e0, 7, '-1.5e3', '08:00:00', '2024-02-29', '2024-01-01 08:00', 'true')",
                     "insert into T (ID, TI) values (2, 'abc')",
                     "insert into T (ID, TN) values (3, '1e20')",
                     "insert into T (ID, DN) values (4, 1e20)",
                     "insert into T (ID, BI) values (5, 3000000000)",
                     "insert into T (ID, TD) values (6, 'NaN')",
                     "insert into T (ID, TT) values (7, '08:00:00 -03:00')",
                     "insert into T (ID, TF) values (8, '2024-02-30')",
                     "insert into T (ID, TS) values (9, '2024-01-01 08:00 America/Sao_Paulo')",
                     "insert into T (ID, TB) values (10, 'yes')",
                     "insert into T (ID, FI) values (11, '2024-01-01')",
                     "insert into T (ID, TI, TN, TD) values (12, '', '', '')"});
    destination->Execute("create table T (ID integer not null primary key, TI integer, TN numeric(15,2), "
                         "DN numeric(15,2), BI integer, TD double precision, TT time, TF date, TS timestamp, "
                         "TB boolean, FI integer)");
    const std::vector<std::string> mapping = {"ID=ID", "TI=TI", "TN=TN", "DN=DN", "BI=BI", "TD=TD",
                                              "TT=TT", "TF=TF", "TS=TS", "TB=TB", "FI=FI"};
    const std::string range = "the number is out of its range, -92233720368547758.08 to 92233720368547758.07";
    // Most recent first, as the refused rows.
    const std::vector<std::string> reasons = {
        "Field 'FI' can't hold the value: a date can't be converted to it",
        "Field 'TB' can't hold the value: the text doesn't read as TRUE or FALSE",
        "Field 'TS' can't hold the value: the text doesn't read as a date and time",
        "Field 'TF' can't hold the value: the text doesn't read as a date",
        "Field 'TT' can't hold the value: the text doesn't read as a time of day",
        "Field 'TD' can't hold the value: the text doesn't read as a number",
        "Field 'BI' can't hold the value: the number is out of its range, -2147483648 to 2147483647",
        "Field 'DN' can't hold the value: " + range,
        "Field 'TN' can't hold the value: " + range,
        "Field 'TI' can't hold the value: the text doesn't read as a number",
    };
    for (int batchRows : {0, 1}) {
        SCOPED_TRACE(batchRows);
        const Outcome out = Run(*destination, "T", mapping, batchRows, true);
        EXPECT_EQ(out.failure, "");
        EXPECT_EQ(out.stored, 2);
        EXPECT_EQ(out.refusedCount, 10);
        EXPECT_EQ(out.reasons, reasons);
        // The refused rows with their origin values, the last refused first.
        ASSERT_EQ(out.result.size(), 10u);
        EXPECT_EQ(out.result[9][0], "2");
        EXPECT_EQ(out.result[9][1], "abc");
        EXPECT_EQ(out.result[7][3], "1e+20");
        EXPECT_EQ(out.result[4][6], "08:00:00 -03:00");
        // The timestamp as seconds: Firebird 3 writes a dialect-1 one as
        // "01-JAN-2024 8:00:00.0000", Firebird 4 as "2024-01-01 08:00:00.0000".
        EXPECT_EQ(destination->Query("select ID, TI, TN, DN, BI, TD, TT, TF, "
                                     "datediff(second from timestamp '2000-01-01 00:00' to TS), TB, FI from T order by ID"),
                  (Rows{{"1", "42", "1.01", "1.01", "7", "-1500.000000000000", "08:00:00.0000", "2024-02-29",
                         "757411200", "TRUE", "<null>"},
                        {"12", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                         "<null>", "<null>"}}));
    }
}
