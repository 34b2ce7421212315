// Imports between databases of different character sets, each result checked
// byte for byte with the engine: the test's own attachment names no character
// set, and every stored text is read cast to OCTETS.
#include "CursorFixture.h"

#include "data/DataModule.h"

#include <optional>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

struct NoProgress : ProgressSink {
    void SetMaximum(int) override {}
    void StepIt() override {}
    void SetPosition(int) override {}
};

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct ImportCase {
    const char* name;
    int dialect;
    const char* originCharset;       // the databases' default character sets
    const char* destinationCharset;
    const char* originColumn;        // the type of column C on each side
    const char* destinationColumn;
    // Origin rows 1, 2, ...: an SQL literal each.
    std::vector<std::string> originValues;
    // What each row stores, as hex of the stored bytes; nothing: the row is refused.
    std::vector<std::optional<std::string>> stored;
    // The connections' character sets; UTF8 unless named.
    const char* originConnection = "UTF8";
    const char* destinationConnection = "UTF8";
};

// "Año café" and friends, in the bytes of each set.
const std::string kAnoCafeUtf8 = "41C3B16F20636166C3A9";
const std::string kAnoCafe1252 = "41F16F20636166E9";

const ImportCase kCases[] = {
    {"Win1252ToUtf8", 3, "WIN1252", "UTF8", "varchar(20)", "varchar(20)",
     {"_UTF8 'Año café'", "_UTF8 'ÑANDÚ €'", "null"},
     {kAnoCafeUtf8, "C391414E44C39A20E282AC", "<null>"}},
    {"Iso8859_1ToUtf8", 3, "ISO8859_1", "UTF8", "varchar(20)", "varchar(20)",
     {"_UTF8 'Año café'", "_UTF8 'pingüino ¿qué?'"},
     {kAnoCafeUtf8, "70696E67C3BC696E6F20C2BF7175C3A93F"}},
    // Only the row with a character WIN1252 lacks is refused.
    {"Utf8ToWin1252", 3, "UTF8", "WIN1252", "varchar(20)", "varchar(20)",
     {"_UTF8 'Año café'", "_UTF8 'Ωmega'", "_UTF8 '€uro'"},
     {kAnoCafe1252, std::nullopt, "8075726F"}},
    // Bytes of no character set arrive as they are, valid text or not.
    {"NoneToNone", 3, "NONE", "NONE", "varchar(20)", "varchar(20)",
     {"x'41F1FF8100C3'", "x'41C3B16F'"},
     {"41F1FF8100C3", "41C3B16F"}},
    // Texts of no character set are texts of the origin connection's set:
    // named, every character arrives; with the defaults (UTF8) a text not
    // valid UTF-8 refuses its row, and the others arrive.
    {"NoneWin1252TextsWithTheOriginInWin1252", 3, "NONE", "UTF8", "varchar(20)", "varchar(20)",
     {"x'41F16F20636166E9'", "x'80'", "'plain'", "null"},
     {kAnoCafeUtf8, "E282AC", "706C61696E", "<null>"}, "WIN1252", "UTF8"},
    {"NoneIso8859_1TextsWithTheOriginInIso8859_1", 3, "NONE", "UTF8", "char(8)", "varchar(8)",
     {"x'41F16F20636166E9'", "x'80'"},
     {kAnoCafeUtf8, "C28020202020202020"}, "ISO8859_1", "UTF8"},
    {"NoneWin1252TextsWithTheDefaults", 3, "NONE", "UTF8", "varchar(20)", "varchar(20)",
     {"x'41F16F'", "'plain'", "x'C3B1'"},
     {std::nullopt, "706C61696E", "C3B1"}},
    {"NoneTextBlobWithTheOriginInWin1252", 3, "NONE", "WIN1252", "blob sub_type text", "blob sub_type text",
     {"x'41F16F20636166E9'"},
     {kAnoCafe1252}, "WIN1252", "UTF8"},
    {"NoneTextBlobWithTheDefaults", 3, "NONE", "UTF8", "blob sub_type text", "varchar(20)",
     {"x'41F16F'", "'plain'"},
     {std::nullopt, "706C61696E"}},
    {"DialectOneNoneWithTheOriginInWin1252", 1, "NONE", "UTF8", "varchar(20)", "varchar(20)",
     {"x'41F16F20636166E9'"},
     {kAnoCafeUtf8}, "WIN1252", "UTF8"},
    // Seven characters into five: cut to five characters, still valid UTF-8.
    {"CutToDeclaredCharacters", 3, "WIN1252", "UTF8", "varchar(20)", "varchar(5)",
     {"_UTF8 'Ñandúes'", "_UTF8 'áéíóúñü'"},
     {"C391616E64C3BA", "C3A1C3A9C3ADC3B3C3BA"}},
    {"TextBlobWin1252ToUtf8", 3, "WIN1252", "UTF8", "blob sub_type text", "blob sub_type text",
     {"_UTF8 'Año café'"},
     {kAnoCafeUtf8}},
    {"TextBlobUtf8ToWin1252", 3, "UTF8", "WIN1252", "blob sub_type text", "blob sub_type text",
     {"_UTF8 'Año café'", "_UTF8 'Ωmega'"},
     {kAnoCafe1252, std::nullopt}},
    {"TextBlobIntoVarchar", 3, "WIN1252", "UTF8", "blob sub_type text", "varchar(5)",
     {"_UTF8 'Ñandúes'"},
     {"C391616E64C3BA"}},
    {"CharKeepsItsDeclaredBlanks", 3, "WIN1252", "UTF8", "char(5)", "varchar(10)",
     {"_UTF8 'Año'"},
     {"41C3B16F2020"}},
    {"DialectOneWin1252ToUtf8", 1, "WIN1252", "UTF8", "varchar(20)", "varchar(20)",
     {"_UTF8 'Año café'"},
     {kAnoCafeUtf8}},
    {"DialectOneUtf8ToWin1252", 1, "UTF8", "WIN1252", "varchar(20)", "varchar(4)",
     {"_UTF8 'Ωmega'", "_UTF8 'Años'"},
     {std::nullopt, "41F16F73"}},
    // Connections of different character sets: the texts are converted between them.
    {"Win1252ConnectionToUtf8Connection", 3, "WIN1252", "UTF8", "varchar(20)", "varchar(5)",
     {"_UTF8 'Año café'", "_UTF8 '€uro'"},
     {"41C3B16F2063", "E282AC75726F"}, "WIN1252", "UTF8"},
    {"Utf8ConnectionToWin1252Connection", 3, "UTF8", "WIN1252", "varchar(20)", "varchar(20)",
     {"_UTF8 'Año café'", "_UTF8 'Ωmega'", "_UTF8 'Peña'"},
     {kAnoCafe1252, std::nullopt, "5065F161"}, "UTF8", "WIN1252"},
    {"TextBlobUtf8ConnectionToIso8859_1Connection", 3, "UTF8", "ISO8859_1", "blob sub_type text",
     "blob sub_type text", {"_UTF8 'Año café'", "_UTF8 '€uro'"},
     {kAnoCafe1252, std::nullopt}, "UTF8", "ISO8859_1"},
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class CharsetImportTest : public ::testing::TestWithParam<ImportCase> {};

}  // namespace

TEST_P(CharsetImportTest, StoresTheSameCharacters) {
    const ImportCase& c = GetParam();
    TempDir dir;
    TestDatabase origin(dir, "origen.fdb", c.dialect, c.originCharset);
    TestDatabase destination(dir, "destino.fdb", c.dialect, c.destinationCharset);
    origin.Execute("create table T (ID integer not null primary key, C " + std::string(c.originColumn) + ")");
    destination.Execute("create table T (ID integer not null primary key, C " + std::string(c.destinationColumn) + ")");
    for (size_t i = 0; i < c.originValues.size(); ++i)
        origin.Execute("insert into T values (" + std::to_string(i + 1) + ", " + c.originValues[i] + ")");
    origin.Release();
    destination.Release();

    TDataModuleMain dm;
    dm.IBDatabaseOrigen.SetDatabaseName(origin.Path());
    dm.IBDatabaseDestino.SetDatabaseName(destination.Path());
    dm.IBDatabaseOrigen.SetSQLDialect(c.dialect);
    dm.IBDatabaseDestino.SetSQLDialect(c.dialect);
    dm.IBDatabaseOrigen.SetCharacterSet(c.originConnection);
    dm.IBDatabaseDestino.SetCharacterSet(c.destinationConnection);
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
    dm.IBTableOrigen.SetTableName("T");
    dm.IBTableOrigen.OpenTable();
    NoProgress progress;
    const int stored = dm.ImportTable("T", "T", false, {"ID=ID", "C=C"}, progress);

    std::vector<std::string> refusedIds;
    if (dm.ResultadoTable.Active())
        for (dm.ResultadoTable.First(); !dm.ResultadoTable.Eof(); dm.ResultadoTable.Next())
            refusedIds.insert(refusedIds.begin(), dm.ResultadoTable.GetValue(0).ToText());
    dm.IBDatabaseOrigen.DisconnectDatabase();
    dm.IBDatabaseDestino.DisconnectDatabase();

    std::vector<std::string> expectedRefused;
    int expectedStored = 0;
    for (size_t i = 0; i < c.stored.size(); ++i) {
        if (c.stored[i]) ++expectedStored;
        else expectedRefused.push_back(std::to_string(i + 1));
    }
    EXPECT_EQ(stored, expectedStored);
    EXPECT_EQ(refusedIds, expectedRefused);

    const auto rows = destination.Query(
        "select ID, cast(C as varchar(100) character set octets), octet_length(C) from T order by ID");
    size_t row = 0;
    for (size_t i = 0; i < c.stored.size(); ++i) {
        if (!c.stored[i]) continue;
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(rows[row][0], std::to_string(i + 1));
        if (*c.stored[i] == "<null>") {
            EXPECT_EQ(rows[row][1], "<null>");
        } else {
            EXPECT_EQ(Hex(rows[row][1]), *c.stored[i]) << "row " << i + 1;
            EXPECT_EQ(rows[row][2], std::to_string(c.stored[i]->size() / 2)) << "row " << i + 1;
        }
        ++row;
    }
    EXPECT_EQ(row, rows.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CharsetImportTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
