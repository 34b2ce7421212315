// Values that real schemas and legacy databases hold arrive as they are, or
// their row is refused with its reason: computed fields of refused rows,
// arrays, booleans, empty texts and blobs, texts of no character set. Each
// checked with the engine, on the embedded engine and over the server.
#include "ImportRun.h"

#include "data/copy/MappingCheck.h"

#include <climits>
#include <cstring>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

// An array value as the client library's slice: the elements one after another.
template <class T>
std::string Slice(std::initializer_list<T> values) {
    std::string s;
    for (T v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}

// Texts of a VARCHAR(n) array as an attachment without a character set puts
// them: zero-ended, each in a slot of n + 2 bytes.
std::string VaryingSlice(std::initializer_list<std::string_view> texts, size_t n) {
    std::string s;
    for (std::string_view t : texts) {
        std::string slot(n + 2, '\0');
        slot.replace(0, t.size(), t);
        s += slot;
    }
    return s;
}

ISC_TIMESTAMP Stamp(int y, int mo, int d, int h, int mi, int s, int frac) {
    return {DateFromCivil(y, mo, d).days, TimeFromParts(h, mi, s, frac).fractions};
}

}  // namespace

class ImportValuesTest : public ImportRunTest {};

INSTANTIATE_TEST_SUITE_P(Engines, ImportValuesTest, ::testing::Values(Engine::Embedded, Engine::Server), EngineName);

// A computed field of a scale of 5 or more is held as a Float: a refused
// row whose value there is NULL is recorded like any other, and the run goes on.
TEST_P(ImportValuesTest, ARefusedRowWithANullComputedFieldIsRecordedAndTheRunGoesOn) {
    origin->Execute({"create table T (ID integer not null primary key, X integer, "
                     "Y computed by (cast(X as numeric(18,5))), "
                     "DESDE timestamp, HASTA timestamp, DIAS computed by (HASTA - DESDE))",
                     "insert into T (ID, X, DESDE, HASTA) values (1, null, '2024-01-01 00:00:00', null)",
                     "insert into T (ID, X, DESDE, HASTA) values (2, 7, '2024-01-01 00:00:00', '2024-01-03 12:00:00')",
                     "insert into T (ID, X, DESDE, HASTA) values (3, null, null, null)"});
    destination->Execute("create table T (ID integer not null primary key, X integer not null)");
    for (int batchRows : {0, 1}) {
        SCOPED_TRACE(batchRows);
        const Outcome out = Run(*destination, "T", {"ID=ID", "X=X"}, batchRows, true);
        EXPECT_EQ(out.failure, "");
        EXPECT_EQ(out.stored, 1);
        EXPECT_EQ(out.result, (Rows{{"3", "<null>", "<null>", "<null>", "<null>", "<null>"},
                                    {"1", "<null>", "<null>", "2024-01-01 00:00:00", "<null>", "<null>"}}));
        ASSERT_EQ(out.reasons.size(), 2u);
        EXPECT_NE(out.reasons[0].find("validation error for column \"T\".\"X\""), std::string::npos)
            << out.reasons[0];
        EXPECT_EQ(destination->Query("select ID, X from T"), (Rows{{"2", "7"}}));
    }
}

TEST_P(ImportValuesTest, BooleansAreReadShownAndCopied) {
    const char* const table =
        "create table T (ID integer not null primary key, A boolean not null, B boolean default true not null, "
        "C boolean, TXT varchar(10), S varchar(5))";
    origin->Execute({table, "insert into T values (1, true, false, null, 'true', 'x')",
                     "insert into T values (2, false, true, true, ' False ', 'x')",
                     "insert into T values (3, false, false, false, 'yes', 'x')"});
    destination->Execute("create table T (ID integer not null primary key, A boolean not null, "
                         "B boolean default true not null, C boolean, TXT boolean, S varchar(5))");
    const std::vector<std::string> mapping = {"ID=ID", "A=A", "B=B", "C=C", "TXT=TXT", "S=A"};
    const Outcome out = Run(*destination, "T", mapping, 0);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.stored, 2);
    // A text that is no boolean refuses its row, as the check says.
    EXPECT_EQ(destination->Query("select ID, A, B, C, TXT, S from T order by ID"),
              (Rows{{"1", "TRUE", "FALSE", "<null>", "TRUE", "TRUE"}, {"2", "FALSE", "TRUE", "TRUE", "FALSE", "FALSE"}}));
    EXPECT_EQ(out.reasons, (std::vector<std::string>{"Field 'TXT' can't hold the value: the text doesn't read as TRUE "
                                                     "or FALSE"}));
    Point(dm.IBDatabaseOrigen, *origin);
    Point(dm.IBDatabaseDestino, *destination);
    const auto findings = dm.CheckImportMapping("T", "T", mapping);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message,
              "TXT BOOLEAN <- TXT VARCHAR(10): texts that don't read as TRUE or FALSE can't be stored; a row with "
              "such a text is refused");
    // The origin's fields, as the main window and the errors file see them.
    dm.IBTableOrigen.SetTableName("T");
    dm.IBTableOrigen.OpenTable();
    EXPECT_EQ(dm.IBTableOrigen.Field(1).kind, FieldKind::Boolean);
    EXPECT_EQ(dm.IBTableOrigen.GetValue(1), Value::Boolean(true));
    EXPECT_TRUE(dm.IBTableOrigen.IsNull(3));
}

TEST_P(ImportValuesTest, EmptyTextsAndBlobsArriveEmpty) {
    origin->Execute({"create table T (ID integer not null primary key, V varchar(10), VN varchar(10) not null, "
                     "C char(3), TB blob sub_type text, BB blob sub_type binary, V2B varchar(10), "
                     "B2V blob sub_type text)",
                     "insert into T values (1, '', '', '', '', x'', '', '')",
                     "insert into T values (2, null, 'x', null, null, null, null, null)"});
    const char* const shape = "select ID, V, V is null, VN, '[' || C || ']', octet_length(TB), TB is null, "
                              "octet_length(BB), BB is null, octet_length(%s), %s is null, octet_length(%s), "
                              "%s is null from T order by ID";
    auto query = [&](const char* v2b, const char* b2v) {
        char sql[400];
        std::snprintf(sql, sizeof sql, shape, v2b, v2b, b2v, b2v);
        return std::string(sql);
    };
    // What the origin holds: empty values, not NULL.
    ASSERT_EQ(origin->Query(query("V2B", "B2V")),
              (Rows{{"1", "", "FALSE", "", "[   ]", "0", "FALSE", "0", "FALSE", "0", "FALSE", "0", "FALSE"},
                    {"2", "<null>", "TRUE", "x", "<null>", "<null>", "TRUE", "<null>", "TRUE", "<null>", "TRUE",
                     "<null>", "TRUE"}}));
    // VARCHAR into a text blob and a text blob into a VARCHAR.
    destination->Execute("create table T (ID integer not null primary key, V varchar(10), VN varchar(10) not null, "
                         "C char(3), TB blob sub_type text, BB blob sub_type binary, V2B blob sub_type text, "
                         "B2V varchar(10))");
    for (int batchRows : {0, 1}) {
        SCOPED_TRACE(batchRows);
        const Outcome out = Run(*destination, "T",
                                {"ID=ID", "V=V", "VN=VN", "C=C", "TB=TB", "BB=BB", "V2B=V2B", "B2V=B2V"}, batchRows,
                                true);
        EXPECT_EQ(out.failure, "");
        EXPECT_EQ(out.stored, 2) << (out.reasons.empty() ? "" : out.reasons[0]);
        EXPECT_EQ(destination->Query(query("V2B", "B2V")), origin->Query(query("V2B", "B2V")));
    }
}

// A database without a default character set, its texts written in WIN1252:
// they are texts of the origin connection's character set.
TEST_P(ImportValuesTest, NoneTextsAreTakenInTheOriginConnectionsCharacterSet) {
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(20), NOTA blob sub_type text)",
                     "insert into T values (1, 'plain', 'nota')",
                     "insert into T values (2, x'41F16F20636166E9', x'80')",  // WIN1252 "Año café", "€"
                     "insert into T values (3, 'ascii', x'E9')",
                     "insert into T values (4, 'otra', null)"});
    auto destinationTable = [&](const std::string& name) {
        return std::make_unique<TestDatabase>(dir, name, 3, "UTF8");
    };
    const char* const create = "create table T (ID integer not null primary key, NOMBRE varchar(20), "
                               "NOTA blob sub_type text)";
    const char* const stored = "select ID, cast(NOMBRE as varchar(80) character set octets), "
                               "cast(NOTA as varchar(80) character set octets) from T order by ID";
    const std::vector<std::string> mapping = {"ID=ID", "NOMBRE=NOMBRE", "NOTA=NOTA"};

    // The defaults: a row whose texts are not UTF8 is refused alone, saying why.
    auto utf8 = destinationTable("utf8.fdb");
    utf8->Execute(create);
    Outcome out = Run(*utf8, "T", mapping, 0);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.stored, 2);
    ASSERT_EQ(out.reasons.size(), 2u);
    EXPECT_EQ(out.result[0][0], "3");
    EXPECT_EQ(out.reasons[0],
              "Field 'NOTA' has no character set (NONE) and its text is not valid UTF8, the character set of its "
              "connection: connect the origin in the character set its texts are written in (for a legacy "
              "database often WIN1252 or ISO8859_1)");
    EXPECT_EQ(out.result[1][0], "2");
    EXPECT_NE(out.reasons[1].find("Field 'NOMBRE' has no character set (NONE)"), std::string::npos) << out.reasons[1];
    EXPECT_EQ(utf8->Query(stored), (Rows{{"1", "plain", "nota"}, {"4", "otra", "<null>"}}));

    // Named as the origin's set, every character arrives.
    for (const char* set : {"WIN1252", "ISO8859_1"}) {
        SCOPED_TRACE(set);
        auto named = destinationTable(std::string(set) + ".fdb");
        named->Execute(create);
        dm.IBDatabaseOrigen.SetCharacterSet(set);
        out = Run(*named, "T", mapping, 0);
        dm.IBDatabaseOrigen.SetCharacterSet("UTF8");
        EXPECT_EQ(out.stored, 4) << (out.reasons.empty() ? "" : out.reasons[0]);
        const std::string euro = std::string(set) == "WIN1252" ? "\xE2\x82\xAC" : "\xC2\x80";
        EXPECT_EQ(named->Query(stored), (Rows{{"1", "plain", "nota"},
                                              {"2", "A\xC3\xB1o caf\xC3\xA9", euro},
                                              {"3", "ascii", "\xC3\xA9"},
                                              {"4", "otra", "<null>"}}));
    }

    // An origin connected without a character set gives its NONE texts as
    // they are: the server can't take them, and refuses only their rows.
    for (int batchRows : {0, 1}) {
        SCOPED_TRACE(batchRows);
        auto raw = destinationTable("raw" + std::to_string(batchRows) + ".fdb");
        raw->Execute(create);
        dm.IBDatabaseOrigen.SetCharacterSet("NONE");
        out = Run(*raw, "T", mapping, batchRows);
        dm.IBDatabaseOrigen.SetCharacterSet("UTF8");
        EXPECT_EQ(out.failure, "");
        EXPECT_EQ(out.stored, 2);
        ASSERT_EQ(out.reasons.size(), 2u);
        for (const std::string& reason : out.reasons)
            EXPECT_NE(reason.find("Malformed string"), std::string::npos) << reason;
        EXPECT_EQ(raw->Query(stored), (Rows{{"1", "plain", "nota"}, {"4", "otra", "<null>"}}));
    }
}

TEST_P(ImportValuesTest, ArraysCopyIntoArraysOfTheSameShapeOnly) {
    const char* const columns =
        "ID integer not null primary key, I integer[4], M smallint[0:1, 3:5], N numeric(9,2)[3], "
        "G bigint[2], D double precision[2], T timestamp[2], B boolean[2], V varchar(5)[3], "
        "W varchar(4)[2] character set WIN1252";
    origin->Execute({std::string("create table A (") + columns + ", OTRO integer[4], SUELTO integer)",
                     "insert into A (ID) values (1)", "insert into A (ID) values (2)",
                     "insert into A (ID) values (3)"});
    // OTRO has one element more, SUELTO is no array in the destination but
    // one here: both are left out.
    destination->Execute({std::string("create table A (") + columns + ", OTRO integer[5], SUELTO integer[2], "
                          "constraint MENOS_DE_TRES check (ID < 3))"});
    origin->SetArray("A", "I", "ID = 1", Slice<int32_t>({1, 2, 3, 4}));
    origin->SetArray("A", "I", "ID = 3", Slice<int32_t>({INT_MIN, INT_MAX, 0, -1}));
    origin->SetArray("A", "M", "ID = 1", Slice<int16_t>({1, 2, 3, 4, 5, 6}));
    origin->SetArray("A", "N", "ID = 1", Slice<int32_t>({-12345, 0, 9999999}));
    origin->SetArray("A", "G", "ID = 1", Slice<int64_t>({LLONG_MIN, LLONG_MAX}));
    origin->SetArray("A", "D", "ID = 1", Slice<double>({-1.5e300, 0.1}));
    origin->SetArray("A", "T", "ID = 1",
                     Slice<ISC_TIMESTAMP>({Stamp(1, 1, 1, 0, 0, 0, 0), Stamp(9999, 12, 31, 23, 59, 59, 9999)}));
    origin->SetArray("A", "B", "ID = 1", Slice<uint8_t>({1, 0}));
    origin->SetArray("A", "V", "ID = 1", VaryingSlice({"a", "", "fghij"}, 5));
    origin->SetArray("A", "W", "ID = 1", VaryingSlice({"\xF1" "a", "\x80"}, 4));  // WIN1252 "ña", "€"
    origin->SetArray("A", "OTRO", "ID = 1", Slice<int32_t>({7, 7, 7, 7}));
    const char* const elements =
        "select ID, I[1], I[2], I[3], I[4], M[0,3], M[0,4], M[0,5], M[1,3], M[1,4], M[1,5], N[1], N[2], N[3], "
        "G[1], G[2], D[1], D[2], T[1], T[2], B[1], B[2], V[1], V[2], V[3], "
        "cast(W[1] as varchar(4) character set octets), cast(W[2] as varchar(4) character set octets) "
        "from A order by ID";
    const Rows held = origin->Query(elements);
    ASSERT_EQ(held[0][1], "1");
    ASSERT_EQ(held[0][26], "\x80");
    const std::vector<std::string> mapping = {"ID=ID", "I=I", "M=M", "N=N", "G=G", "D=D", "T=T",
                                              "B=B",   "V=V", "W=W", "OTRO=OTRO", "SUELTO=SUELTO"};
    const Outcome out = Run(*destination, "A", mapping, 0);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.stored, 2);
    EXPECT_EQ(destination->Query(elements), Rows(held.begin(), held.begin() + 2));
    EXPECT_EQ(destination->Query("select ID from A where I is null and OTRO is null and SUELTO is null"),
              (Rows{{"2"}}));
    EXPECT_EQ(destination->Query("select count(*) from A where OTRO is not null or SUELTO is not null"), (Rows{{"0"}}));
    // The refused row keeps its arrays, shown as their elements.
    ASSERT_EQ(out.result.size(), 1u);
    EXPECT_EQ(out.result[0][0], "3");
    EXPECT_EQ(out.result[0][1], "{-2147483648,2147483647,0,-1}");
    EXPECT_EQ(out.result[0][2], "<null>");

    // The check says which are left out, and why.
    Point(dm.IBDatabaseOrigen, *origin);
    Point(dm.IBDatabaseDestino, *destination);
    std::vector<std::string> said;
    for (const MappingFinding& f : dm.CheckImportMapping("A", "A", mapping)) said.push_back(f.message);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "OTRO INTEGER[5] <- OTRO INTEGER[4]: an array is copied only into an array of the same element "
                        "type, dimensions and bounds; the field is left empty",
                        "SUELTO INTEGER[2] <- SUELTO INTEGER: an array is copied only into an array of the same "
                        "element type, dimensions and bounds; the field is left empty"}));
    // The grids' text of each kind of element.
    dm.IBTableOrigen.SetTableName("A");
    dm.IBTableOrigen.OpenTable();
    std::vector<std::string> shown;
    for (int f = 1; f <= 9; ++f)
        shown.push_back(ArrayText(dm.IBTableOrigen.Field(f), dm.IBTableOrigen.GetValue(f).AsText()));
    EXPECT_EQ(shown, (std::vector<std::string>{"{1,2,3,4}", "{{1,2,3},{4,5,6}}", "{-123.45,0.00,99999.99}",
                                               "{-9223372036854775808,9223372036854775807}", "{-1.5e+300,0.1}",
                                               "{0001-01-01 00:00:00,9999-12-31 23:59:59.9999}", "{TRUE,FALSE}",
                                               "{\"a\",\"\",\"fghij\"}", "{\"\xC3\xB1" "a\",\"\xE2\x82\xAC\"}"}));
}

// Text elements travel in their connection's character set: between
// connections of two sets each is converted, or its row refused; those of a
// NONE column are texts of their connection's set, as NONE texts are.
TEST_P(ImportValuesTest, ArrayTextsBetweenConnectionsOfDifferentSets) {
    const char* const columns = "ID integer not null primary key, W varchar(4)[2] character set UTF8, "
                                "C char(2)[2] character set UTF8, N varchar(3)[2]";
    origin->Execute({std::string("create table A (") + columns + ")", "insert into A (ID) values (1)",
                     "insert into A (ID) values (2)", "insert into A (ID) values (3)"});
    destination->Execute(std::string("create table A (") + columns + ")");
    origin->SetArray("A", "W", "ID = 1", VaryingSlice({"\xC3\xB1" "a", "\xE2\x82\xAC"}, 16));  // "ña", "€"
    origin->SetArray("A", "C", "ID = 1", std::string("\xC3\xB1" "b") + std::string(5, ' ') + "cd" + std::string(6, ' '));
    origin->SetArray("A", "N", "ID = 1", VaryingSlice({"ab", "c"}, 3));
    origin->SetArray("A", "W", "ID = 2", VaryingSlice({"\xCE\xA9", "x"}, 16));  // "Ω": no WIN1252 character
    origin->SetArray("A", "N", "ID = 3", VaryingSlice({"\xE9", "x"}, 3));        // not UTF-8
    const char* const elements = "select ID, cast(W[1] as varchar(16) character set octets), "
                                 "cast(W[2] as varchar(16) character set octets), "
                                 "cast(C[1] as varchar(8) character set octets), "
                                 "cast(C[2] as varchar(8) character set octets), N[1], N[2] from A order by ID";
    dm.IBDatabaseOrigen.SetCharacterSet("UTF8");
    dm.IBDatabaseDestino.SetCharacterSet("WIN1252");
    const Outcome out = Run(*destination, "A", {"ID=ID", "W=W", "C=C", "N=N"}, 0);
    dm.IBDatabaseDestino.SetCharacterSet("UTF8");
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.stored, 1);
    ASSERT_EQ(out.reasons.size(), 2u);
    EXPECT_EQ(out.result[0][0], "3");
    EXPECT_EQ(out.reasons[0].rfind("Field 'N' has no character set (NONE) and its text is not valid UTF8", 0), 0u)
        << out.reasons[0];
    EXPECT_EQ(out.result[1][0], "2");
    EXPECT_EQ(out.reasons[1], "Field 'W' can't hold a character of this text");
    const Rows held = origin->Query(elements);
    EXPECT_EQ(destination->Query(elements), Rows(held.begin(), held.begin() + 1));
}

// Update and skip on a table with an array, which a block can't take: each
// row goes by plain statements, the array's elements written by an update
// as by an insert.
TEST_P(ImportValuesTest, ExistingRowsOfATableWithAnArrayAreUpdatedOrSkipped) {
    for (TestDatabase* db : {origin.get(), destination.get()})
        db->Execute({"create table A (ID integer not null primary key, I integer[2], V varchar(10))"});
    origin->Execute({"insert into A (ID, V) values (1, 'nuevo')", "insert into A (ID, V) values (2, 'otro')"});
    origin->SetArray("A", "I", "ID = 1", Slice<int32_t>({1, 2}));
    origin->SetArray("A", "I", "ID = 2", Slice<int32_t>({3, 4}));
    const char* const rows = "select ID, I[1], I[2], V from A order by ID";
    struct Case {
        ExistingRows mode;
        Rows after;
        long long inserted, updated, skipped;
    } const cases[] = {
        {ExistingRows::Update, {{"1", "1", "2", "nuevo"}, {"2", "3", "4", "otro"}}, 1, 1, 0},
        {ExistingRows::Skip, {{"1", "9", "9", "antes"}, {"2", "3", "4", "otro"}}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WordOf(c.mode));
        destination->Execute({"delete from A", "insert into A (ID, V) values (1, 'antes')"});
        destination->SetArray("A", "I", "ID = 1", Slice<int32_t>({9, 9}));
        existing.mode = c.mode;
        const Outcome out = Run(*destination, "A", {"ID=ID", "I=I", "V=V"}, 0);
        EXPECT_EQ(out.failure, "");
        EXPECT_EQ(std::tuple(out.inserted, out.updated, out.skipped, out.refusedCount),
                  std::tuple(c.inserted, c.updated, c.skipped, 0LL));
        EXPECT_EQ(destination->Query(rows), c.after);
    }
}
