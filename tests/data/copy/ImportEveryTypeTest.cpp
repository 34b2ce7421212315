// A table of every field type of Firebird 3, copied and read back equal with
// the engine: extreme values, ordinary ones, empty ones and NULL. Dialect 3
// and dialect 1 (whose DATE is a timestamp and whose NUMERIC(15,2) is a
// double), on the embedded engine and over the server.
#include "ImportRun.h"

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

// Every column of the dialect-3 table; NUMERIC and DECIMAL in each storage:
// SMALLINT (NUMERIC(4)), INTEGER (NUMERIC(9), DECIMAL(4)), BIGINT (18), and
// scales of 5 and more, which the program holds as floating point.
const char* const kColumns3 =
    "ID integer not null primary key, SI smallint, II integer, BI bigint, N4 numeric(4,2), D4 decimal(4,2), "
    "N9 numeric(9,3), D9 decimal(9,6), N18 numeric(18,4), D18 decimal(18,9), FL float, DP double precision, "
    "DT date, TM time, TS timestamp, CH char(10), VC varchar(40), BO boolean, TB blob sub_type text, "
    "BB blob sub_type binary, AR integer[2], AD date[0:1]";

// Every statement lists its values in the order of kColumns3. The two array columns are left NULL
// here and filled later through SetArray. The extremes of the scaled columns are those of their
// storage, not of their declared precision: N4 is a SMALLINT with two decimals, so 32767 units
// read 327.67, and N18 is a BIGINT with four, so its greatest value is 922337203685477.5807.
const char* const kRows3[] = {
    // The least of each type.
    "insert into T values (1, -32768, -2147483648, -9223372036854775808, -327.68, -21474836.48, -2147483.648, "
    "-2147.483648, -922337203685477.5808, -9223372036.854775808, -3.4028234e38, -1.7976931348623157e308, "
    "'0001-01-01', '00:00:00.0000', '0001-01-01 00:00:00.0000', '', '', false, '', x'', null, null)",
    // The greatest, and texts that fill their columns with multi-byte characters.
    "insert into T values (2, 32767, 2147483647, 9223372036854775807, 327.67, 21474836.47, 2147483.647, "
    "2147.483647, 922337203685477.5807, 9223372036.854775807, 3.4028234e38, 1.7976931348623157e308, "
    "'9999-12-31', '23:59:59.9999', '9999-12-31 23:59:59.9999', _UTF8 'ñandú€ÅÆÇ!', "
    "_UTF8 'ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ€€€€€€€€€€€€€€€€€€€€', true, "
    "lpad(cast('' as blob sub_type text character set UTF8), 100000, _UTF8 'año €, '), "
    "lpad(cast('' as blob sub_type binary), 70000, x'00FF80410D0A'), null, null)",
    // Every column NULL.
    "insert into T (ID) values (3)",
    // Small ones: the least steps of each scale, floats near the smallest normal ones.
    "insert into T values (4, 0, -1, 1, 0.01, -0.01, 0.001, 0.000001, 0.0001, -0.000000001, 1.2e-38, 2.5e-307, "
    " '1858-11-17', '12:00:00.0001', '2000-02-29 12:34:56.7891', 'a', ' b ', "
    "true, 'x', x'00', null, null)",
};

// The brackets make the padding of CH and the blanks around VC visible. Blobs are compared by
// length and hash, and "is null" tells an empty one from NULL. Arrays are read element by element.
// The test checks some results by position, counted from 0: BI is 3, D18 is 9 and AR[1] is 24, so
// a column added before them shifts those indexes.
const char* const kCompared3 =
    "select ID, SI, II, BI, N4, D4, N9, D9, N18, D18, FL, DP, DT, TM, TS, '[' || CH || ']', "
    "'[' || VC || ']', BO, char_length(TB), hash(TB), TB is null, octet_length(BB), hash(BB), BB is null, "
    "AR[1], AR[2], AR is null, AD[0], AD[1] from T order by ID";

}  // namespace

class ImportEveryTypeTest : public ImportRunTest {
protected:
    std::string_view OriginCharset() const override { return "UTF8"; }
    std::string_view DestinationCharset() const override { return "UTF8"; }
};

// Each test of the suite runs once per engine, and EngineName labels the two runs.
INSTANTIATE_TEST_SUITE_P(Engines, ImportEveryTypeTest, ::testing::Values(Engine::Embedded, Engine::Server),
                         EngineName);

TEST_P(ImportEveryTypeTest, EveryTypeOfDialect3ArrivesAsItIs) {
    origin->Execute(std::string("create table T (") + kColumns3 + ")");
    for (const char* row : kRows3) origin->Execute(row);
    // An array is given as the raw bytes of its elements, here little-endian 32-bit integers: the
    // first four are -2147483648, the last four 2147483647. The length has to be passed, because
    // the first byte is zero and would end a plain C string.
    origin->SetArray("T", "AR", "ID = 1", std::string("\x00\x00\x00\x80\xFF\xFF\xFF\x7F", 8));
    origin->SetArray("T", "AR", "ID = 4", std::string("\x07\x00\x00\x00\x00\x00\x00\x00", 8));
    // A Firebird date is a 32-bit count of days, so these two elements are the first and last
    // dates the type holds. AD is declared [0:1], hence its subscripts 0 and 1 in the query.
    const int32_t days[] = {DateFromCivil(1, 1, 1).days, DateFromCivil(9999, 12, 31).days};
    origin->SetArray("T", "AD", "ID = 2", std::string(reinterpret_cast<const char*>(days), sizeof days));
    destination->Execute(std::string("create table T (") + kColumns3 + ")");
    // Read before the copy, so that the expected values come from the origin's engine. The
    // assertions after it pin a few extremes, since two sides that had both lost a value would
    // still compare equal.
    const Rows held = origin->Query(kCompared3);
    ASSERT_EQ(held.size(), 4u);
    ASSERT_EQ(held[0][3], "-9223372036854775808");
    ASSERT_EQ(held[1][9], "9223372036.854775807");
    ASSERT_EQ(held[0][24], "-2147483648");

    std::vector<std::string> mapping;
    // Each entry maps a column to its namesake, as in "SI=SI". The list has to keep up with
    // kColumns3.
    for (const char* name : {"ID", "SI", "II", "BI", "N4", "D4", "N9", "D9", "N18", "D18", "FL", "DP", "DT", "TM",
                             "TS", "CH", "VC", "BO", "TB", "BB", "AR", "AD"})
        mapping.push_back(std::string(name) + "=" + name);
    const Outcome out = Run(*destination, "T", mapping, 0);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.stored, 4) << (out.reasons.empty() ? "" : out.reasons[0]);
    // The same query on both sides compares all rows at once, and its ORDER BY makes their
    // positions match.
    EXPECT_EQ(destination->Query(kCompared3), held);
}

// Deriving from the fixture takes over its setup but not its TEST_P, which googletest ties to the
// suite that declares it.
class ImportEveryTypeDialect1Test : public ImportEveryTypeTest {
protected:
    int Dialect() const override { return 1; }
    std::string_view OriginCharset() const override { return "WIN1252"; }
    std::string_view DestinationCharset() const override { return "WIN1252"; }
};

INSTANTIATE_TEST_SUITE_P(Engines, ImportEveryTypeDialect1Test, ::testing::Values(Engine::Embedded, Engine::Server),
                         EngineName);

TEST_P(ImportEveryTypeDialect1Test, EveryTypeOfDialect1ArrivesAsItIs) {
    // DATE holds a time of day; NUMERIC(15,2) is a double, NUMERIC(9,2) an integer.
    const char* const columns =
        "ID integer not null primary key, SI smallint, DT date, NU numeric(15,2), N9 numeric(9,2), "
        "DP double precision, FL float, CH char(5), VC varchar(20), BO boolean, TB blob sub_type text, "
        "AR date[2]";
    origin->Execute({std::string("create table T (") + columns + ")",
                     "insert into T values (1, -32768, '0001-01-01 00:00:00', -9999999999999.99, -21474836.48, "
                     "-1.7976931348623157e308, -3.4028234e38, '', '', false, '', null)",
                     "insert into T values (2, 32767, '9999-12-31 23:59:59.9999', 9999999999999.99, 21474836.47, "
                     "1.7976931348623157e308, 3.4028234e38, _UTF8 'año', _UTF8 'café crème', true, 'nota', null)",
                     "insert into T (ID) values (3)"});
    // The time part counts ten-thousandths of a second since midnight: 13:14:15.1617 is 47655
    // seconds and 1617 fractions, 476551617. The second element is midnight of the earliest date.
    const ISC_TIMESTAMP stamps[] = {{DateFromCivil(2024, 2, 29).days, TimeFromParts(13, 14, 15, 1617).fractions},
                                    {DateFromCivil(1, 1, 1).days, 0}};
    origin->SetArray("T", "AR", "ID = 2", std::string(reinterpret_cast<const char*>(stamps), sizeof stamps));
    destination->Execute(std::string("create table T (") + columns + ")");
    // AR[1] lands at position 12, which the assertion below reads.
    const char* const compared = "select ID, SI, DT, NU, N9, DP, FL, '[' || CH || ']', '[' || VC || ']', BO, "
                                 "cast(TB as varchar(20)), TB is null, AR[1], AR[2] from T order by ID";
    const Rows held = origin->Query(compared);
    ASSERT_EQ(held.size(), 3u);
    // Only the date part, 11 characters, is checked here; the time of day is covered by the full
    // comparison at the end.
    ASSERT_EQ(held[1][12].substr(0, 11), "29-FEB-2024");
    const Outcome out = Run(*destination, "T",
                            {"ID=ID", "SI=SI", "DT=DT", "NU=NU", "N9=N9", "DP=DP", "FL=FL", "CH=CH", "VC=VC", "BO=BO",
                             "TB=TB", "AR=AR"},
                            0);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.stored, 3) << (out.reasons.empty() ? "" : out.reasons[0]);
    EXPECT_EQ(destination->Query(compared), held);
}
