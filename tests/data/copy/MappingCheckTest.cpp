// The mapping check, on tables declared in a real database.
#include "CursorFixture.h"

#include "data/DataModule.h"
#include "data/copy/MappingCheck.h"

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

using K = FindingKind;
using S = FindingSeverity;

// One finding cut down to what the cases compare. The message, the declared types and the trigger
// name are left out, so rewording a message breaks only the tests that quote it.
struct Expected {
    K kind;
    // Severity depends on the destination field as well as on the kind. An integer into a nullable
    // date is CannotConvert with MayLoseData, but into a date declared not null it is
    // CannotConvert with RefusesEveryRow, since the field can't simply stay empty.
    S severity;
    // The origin is empty when the field has no usable pair. The line ID=NO_EXISTE gives
    // destination ID and origin "", without the name that was not found.
    std::string destination, origin;
    // Memberwise equality is what lets whole vectors be compared in one expectation, order and
    // length included.
    bool operator==(const Expected&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print a failed
// comparison; without it an Expected would show as raw bytes. The enums are scoped, so they need
// the cast and appear as numbers.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << "{kind " << static_cast<int>(e.kind) << ", severity " << static_cast<int>(e.severity) << ", "
              << e.destination << " <- " << e.origin << "}";
}

// One row of the table-driven test: two column lists, the mapping between them and the findings it
// must give. Adding a case needs no other code, as the tables are created from the lists.
struct MappingCase {
    const char* what;
    // Pasted as it stands between the parentheses of a create table statement, so it must be valid
    // Firebird DDL without a trailing comma.
    const char* originColumns;       // column list of the origin table
    // Widths are often chosen right at a limit. The longest smallint text, -32768, has 6
    // characters and fits varchar(6), while an integer can need 11 and doesn't fit varchar(5).
    // FALSE fits varchar(5) but not varchar(4).
    const char* destinationColumns;  // column list of the destination table
    // Each line reads destination=origin. In the case on letter case both lines name the same
    // field: the first, from CORTO varchar(10), fits the varchar(10) and gives no finding. If the
    // second won, NOMBRE varchar(100) would be reported as cut.
    std::vector<std::string> mapping;
    // Compared in order: the findings follow the destination's columns, and one field can have
    // several. In the case on decimals and overflow, F goes from numeric(18,4) to numeric(4,1) and
    // gives the overflow first, then the lost decimals.
    std::vector<Expected> expected;
};

// Many cases mix fields that must be reported with neighbours that must not, so both a missing and
// a surplus finding fail. In the case on approximate numbers, a bigint has more digits than a
// double holds exactly and an integer more than a float does, so both are reported, while a
// smallint into a float fits and is not.
const std::vector<MappingCase> kCases = {
    {"a mapping that is fine reports nothing",
     "ID integer not null, NOMBRE varchar(30), SALDO numeric(12,2), ALTA date, NOTAS blob sub_type text",
     "ID bigint not null, NOMBRE varchar(40), SALDO numeric(18,2), ALTA timestamp, NOTAS blob sub_type text",
     {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO", "ALTA=ALTA", "NOTAS=NOTAS"},
     {}},
    {"one origin field into several destination fields is no finding",
     "ID integer not null", "ID integer not null, COPIA integer, OTRA bigint not null",
     {"ID=ID", "COPIA=ID", "OTRA=ID"}, {}},
    {"a longer origin text may be cut",
     "NOMBRE varchar(100)", "NOMBRE varchar(40)", {"NOMBRE=NOMBRE"},
     {{K::TextMayBeCut, S::MayLoseData, "NOMBRE", "NOMBRE"}}},
    {"lengths count in characters, not bytes",
     "A varchar(30) character set UTF8, B char(10) character set UTF8",
     "A varchar(40) character set ISO8859_1, B varchar(8) character set UTF8", {"A=A", "B=B"},
     {{K::TextMayBeCut, S::MayLoseData, "B", "B"}}},
    {"a text blob or a wide number into a short text may be cut",
     "N blob sub_type text, I integer, D timestamp, S smallint",
     "N varchar(200), I varchar(5), D varchar(19), S varchar(6)", {"N=N", "I=I", "D=D", "S=S"},
     {{K::TextMayBeCut, S::MayLoseData, "N", "N"},
      {K::TextMayBeCut, S::MayLoseData, "I", "I"},
      {K::TextMayBeCut, S::MayLoseData, "D", "D"}}},
    {"NOT NULL destination fields left unpaired refuse every row, with a default or not",
     "ID integer", "ID integer, CODIGO integer not null, ESTADO char(1) default 'A' not null, LIBRE integer",
     {"ID=ID"},
     {{K::UnpairedNotNull, S::RefusesEveryRow, "CODIGO", ""},
      {K::UnpairedNotNull, S::RefusesEveryRow, "ESTADO", ""}}},
    {"a line naming a missing origin field leaves the field unpaired",
     "ID integer", "ID integer not null", {"ID=NO_EXISTE"},
     {{K::UnpairedNotNull, S::RefusesEveryRow, "ID", ""}}},
    {"computed destination fields are never written",
     "ID integer", "ID integer, DOBLE computed by (ID * 2)", {"ID=ID"}, {}},
    {"numbers that may lose decimals or overflow",
     "A numeric(18,4), B integer, C bigint, D numeric(9,2), E smallint, F numeric(18,4)",
     "A numeric(18,2), B smallint, C integer, D numeric(18,2), E numeric(4,2), F numeric(4,1)",
     {"A=A", "B=B", "C=C", "D=D", "E=E", "F=F"},
     {{K::NumberMayLoseDecimals, S::MayLoseData, "A", "A"},
      {K::NumberMayOverflow, S::MayLoseData, "B", "B"},
      {K::NumberMayOverflow, S::MayLoseData, "C", "C"},
      {K::NumberMayOverflow, S::MayLoseData, "E", "E"},
      {K::NumberMayOverflow, S::MayLoseData, "F", "F"},
      {K::NumberMayLoseDecimals, S::MayLoseData, "F", "F"}}},
    {"approximate numbers",
     "A double precision, B bigint, C integer, D float, E smallint, F double precision",
     "A float, B double precision, C float, D double precision, E float, F integer",
     {"A=A", "B=B", "C=C", "D=D", "E=E", "F=F"},
     {{K::NumberMayLoseDigits, S::MayLoseData, "A", "A"},
      {K::NumberMayOverflow, S::MayLoseData, "A", "A"},
      {K::NumberMayLoseDigits, S::MayLoseData, "B", "B"},
      {K::NumberMayLoseDigits, S::MayLoseData, "C", "C"},
      {K::NumberMayOverflow, S::MayLoseData, "F", "F"},
      {K::NumberMayLoseDecimals, S::MayLoseData, "F", "F"}}},
    {"kinds that can't convert, and a timestamp cut to a date",
     "A blob, B date, C integer, D time, E timestamp, F blob",
     "A date, B integer, C date not null, D date, E date, F varchar(10)",
     {"A=A", "B=B", "C=C", "D=D", "E=E", "F=F"},
     {{K::CannotConvert, S::MayLoseData, "A", "A"},
      {K::CannotConvert, S::MayLoseData, "B", "B"},
      {K::CannotConvert, S::RefusesEveryRow, "C", "C"},
      {K::CannotConvert, S::MayLoseData, "D", "D"},
      {K::PartMayBeLost, S::MayLoseData, "E", "E"},
      {K::TextMayBeCut, S::MayLoseData, "F", "F"}}},
    {"texts into numbers and dates convert only when they read as one",
     "A varchar(10), B blob sub_type text, C char(10)", "A integer, B date, C varchar(10) not null",
     {"A=A", "B=B", "C=C"},
     {{K::TextMayNotConvert, S::MayLoseData, "A", "A"}, {K::TextMayNotConvert, S::MayLoseData, "B", "B"}}},
    {"anything goes into a blob", "A varchar(32000), B double precision, C timestamp",
     "A blob sub_type text, B blob sub_type text, C blob", {"A=A", "B=B", "C=C"}, {}},
    {"booleans convert to and from texts only",
     "A boolean, B boolean, C varchar(10), D boolean, E integer, F boolean",
     "A boolean not null, B varchar(4), C boolean, D integer, E boolean, F varchar(5)",
     {"A=A", "B=B", "C=C", "D=D", "E=E", "F=F"},
     {{K::TextMayBeCut, S::MayLoseData, "B", "B"},
      {K::TextMayNotConvert, S::MayLoseData, "C", "C"},
      {K::CannotConvert, S::MayLoseData, "D", "D"},
      {K::CannotConvert, S::MayLoseData, "E", "E"}}},
    {"arrays copy only into an array of the same shape, else the field is left out",
     "A integer[4], B integer[4], C smallint[0:1, 3:5], D integer[4], E integer, F integer[4], "
     "G varchar(5)[2] character set UTF8, H numeric(9,2)[2]",
     "A integer[4], B integer[0:3], C smallint[0:1, 3:5], D bigint[4] not null, E integer[2], F integer, "
     "G varchar(5)[2] character set WIN1252, H numeric(9,3)[2]",
     {"A=A", "B=B", "C=C", "D=D", "E=E", "F=F", "G=G", "H=H"},
     {{K::CannotConvert, S::MayLoseData, "B", "B"},
      {K::CannotConvert, S::RefusesEveryRow, "D", "D"},
      {K::CannotConvert, S::MayLoseData, "E", "E"},
      {K::CannotConvert, S::MayLoseData, "F", "F"},
      {K::CannotConvert, S::MayLoseData, "G", "G"},
      {K::CannotConvert, S::MayLoseData, "H", "H"}}},
    {"texts of no character set into a field of one are read in the origin connection's",
     "A varchar(10) character set NONE, B blob sub_type text character set NONE, C varchar(10) character set NONE, "
     "D varchar(10) character set NONE, E char(5) character set WIN1252",
     "A varchar(10) character set UTF8, B blob sub_type text character set WIN1252, "
     "C varchar(10) character set NONE, D blob sub_type binary, E varchar(5) character set UTF8",
     {"A=A", "B=B", "C=C", "D=D", "E=E"},
     {{K::TextWithoutCharset, S::MayLoseData, "A", "A"}, {K::TextWithoutCharset, S::MayLoseData, "B", "B"}}},
    {"mapping lines as the import reads them: letter case ignored, first line wins",
     "NOMBRE varchar(100), CORTO varchar(10)", "Nombre_Dest varchar(10)",
     {"nombre_dest=CORTO", "NOMBRE_DEST=NOMBRE"}, {}},
};

// Keeps the order and any duplicates of the findings, so comparing the result also checks how many
// there are and in which sequence they come.
std::vector<Expected> Summary(const std::vector<MappingFinding>& findings) {
    std::vector<Expected> out;
    for (const MappingFinding& f : findings) out.push_back({f.kind, f.severity, f.destinationField, f.originField});
    return out;
}

}  // namespace

class MappingCheckTest : public DatabaseFixture {
protected:
    // The fixture's own setup comes first, because the connection it provides is opened here.
    // ReadDeclaredColumns needs it open: on a closed one it throws, as the test of the declared
    // columns shows.
    void SetUp() override {
        DatabaseFixture::SetUp();
        connection->ConnectDatabase();
    }
};

TEST_F(MappingCheckTest, ReportsWhatTheDeclarationsAllow) {
    // All cases share one database, so each needs table names of its own. The counter goes up once
    // a case and gives O1 and D1, then O2 and D2.
    int n = 0;
    for (const MappingCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The first initializer is complete before the second starts, so both names get the same
        // number. They are in upper case because Firebird stores unquoted names that way, and the
        // lookup below passes them as they are.
        const std::string o = "O" + std::to_string(++n), d = "D" + std::to_string(n);
        db->Execute("create table " + o + " (" + c.originColumns + ")");
        db->Execute("create table " + d + " (" + c.destinationColumns + ")");
        // No character set is given for the origin connection, so the default of CheckMapping
        // applies. The case with NONE texts relies on it: under that default they must be
        // reported.
        const auto findings = CheckMapping(ReadDeclaredColumns(*connection, o), ReadDeclaredColumns(*connection, d),
                                           c.mapping);
        EXPECT_EQ(Summary(findings), c.expected);
        // The verdict on the whole list is worked out here from the expected severities, not from
        // the findings, so it is an independent check. With no findings both sides are false.
        EXPECT_EQ(RefusesEveryRow(findings),
                  std::any_of(c.expected.begin(), c.expected.end(),
                              [](const Expected& e) { return e.severity == S::RefusesEveryRow; }));
        // Rules for every message, whatever its kind: it stays on one line and opens with the
        // destination field and its type. The exact wording is left to the tests further down.
        for (const MappingFinding& f : findings) {
            EXPECT_EQ(f.message.find('\n'), std::string::npos) << f.message;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // "starts with" test: anything else returns npos.
            EXPECT_EQ(f.message.rfind(f.destinationField + " " + f.destinationType, 0), 0u) << f.message;
        }
    }
}

// Whether a NONE text can be refused depends on the set the origin is
// connected in: in ISO8859_1 every byte is a character.
TEST_F(MappingCheckTest, NoneTextsAreJudgedByTheOriginConnectionsSet) {
    // Both columns hold 10 characters, so no finding about cut text can join the one about the
    // character set.
    db->Execute({"create table ORIGEN (A varchar(10) character set NONE)",
                 "create table DESTINO (A varchar(10) character set UTF8)"});
    // The declarations are read once and reused for each set. The connection's character set is an
    // argument of the check, so the same two lists can be judged as if the origin were connected
    // in different ones.
    const auto origin = ReadDeclaredColumns(*connection, "ORIGEN"), destination = ReadDeclaredColumns(*connection, "DESTINO");
    const std::vector<std::string> mapping = {"A=A"};
    for (const char* set : {"UTF8", "WIN1252", "ASCII", "NONE"}) {
        SCOPED_TRACE(set);
        const auto findings = CheckMapping(origin, destination, mapping, FindCharset(set)->id);
        // A fatal assertion, so that the next line never indexes an empty vector. It leaves the
        // test function, not just this pass of the loop.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].kind, K::TextWithoutCharset);
    }
    // Indexing without a size check is possible because the loop has already required exactly one
    // finding for UTF8 on the same input.
    EXPECT_EQ(CheckMapping(origin, destination, mapping, FindCharset("UTF8")->id)[0].message,
              "A VARCHAR(10) <- A VARCHAR(10): the origin's texts have no character set (NONE): they are read as texts "
              "of UTF8, the origin connection's character set, and a row whose text is not one is refused; connect "
              "the origin in the character set they are written in (WIN1252, ISO8859_1, ...)");
    // The finding disappears altogether instead of getting a milder severity. Only the character
    // set differs from the calls above.
    EXPECT_TRUE(CheckMapping(origin, destination, mapping, FindCharset("ISO8859_1")->id).empty());
}

// The check reads declarations, not rows: an origin VARCHAR(100) whose longest
// text would fit a VARCHAR(40) is still reported, and as "may be cut".
TEST_F(MappingCheckTest, ShortTextsInALongColumnStillMayBeCut) {
    // The two texts have 3 and 4 characters, far below the 40 of the destination, so a check that
    // looked at the rows would report nothing.
    db->Execute({"create table ORIGEN (NOMBRE varchar(100))", "create table DESTINO (NOMBRE varchar(40))",
                 "insert into ORIGEN values ('Ana')", "insert into ORIGEN values ('Juan')"});
    const auto findings = CheckMapping(ReadDeclaredColumns(*connection, "ORIGEN"),
                                       ReadDeclaredColumns(*connection, "DESTINO"), {"NOMBRE=NOMBRE"});
    ASSERT_EQ(findings.size(), 1u);
    // The limit quoted is the destination's 40 characters, not the origin's 100.
    EXPECT_EQ(findings[0].message, "NOMBRE VARCHAR(40) <- NOMBRE VARCHAR(100): texts longer than 40 characters may be cut");
    EXPECT_EQ(findings[0].destinationType, "VARCHAR(40)");
    EXPECT_EQ(findings[0].originType, "VARCHAR(100)");
    // Holds even if the exact text above is reworded: the message must not announce a loss as
    // certain.
    EXPECT_EQ(findings[0].message.find("will"), std::string::npos);
}

// Covers how a declaration reads back once Firebird has stored it, which can differ from what was
// typed. The cases of the mapping check rest on these types and flags.
TEST_F(MappingCheckTest, DeclaredColumnsAsTheCatalogueHoldsThem) {
    // ESTADO takes its default and its not null from the domain, not from its own declaration. The
    // quoted name keeps its case and its accent, and DOBLE has no declared type, so the server
    // derives one from the expression.
    db->Execute({"create domain D_ESTADO char(1) default 'A' not null",
                 "create table T (ID integer not null, \"Año\" varchar(20) character set UTF8, ESTADO D_ESTADO, "
                 "IMPORTE decimal(15,3), DOBLE computed by (ID * 2), FOTO blob, NOTA blob sub_type 1, HORA time, "
                 "SI boolean, CUENTAS integer[4], MATRIZ numeric(9,2)[0:1, 3:5], NOMBRES varchar(5)[2])"});
    const auto columns = ReadDeclaredColumns(*connection, "T");
    std::vector<std::string> seen;
    // Each column becomes one string of name, type and flags, so a mismatch shows the whole
    // declaration at once.
    for (const DeclaredColumn& c : columns)
        seen.push_back(c.name + " " + c.TypeText() + (c.notNull ? " notnull" : "") + (c.hasDefault ? " default" : "") +
                       (c.computed ? " computed" : ""));
    // Some types come back in another form: decimal(15,3) as NUMERIC, sub_type 1 as TEXT, and the
    // integer product as BIGINT. An array's lower bound is shown only when it isn't 1, so [4]
    // stays [4] while [0:1, 3:5] keeps its bounds.
    EXPECT_EQ(seen, (std::vector<std::string>{"ID INTEGER notnull", "Año VARCHAR(20)", "ESTADO CHAR(1) notnull default",
                                              "IMPORTE NUMERIC(15,3)", "DOBLE BIGINT computed", "FOTO BLOB",
                                              "NOTA BLOB SUB_TYPE TEXT", "HORA TIME", "SI BOOLEAN",
                                              "CUENTAS INTEGER[4]", "MATRIZ NUMERIC(9,2)[0:1,3:5]",
                                              "NOMBRES VARCHAR(5)[2]"}));
    // An unknown table is an empty list, not an error, so a caller has to tell it apart by the
    // list being empty. A closed connection, below, does throw.
    EXPECT_TRUE(ReadDeclaredColumns(*connection, "NO_EXISTE").empty());
    // The check never connects a database by itself.
    connection->DisconnectDatabase();
    EXPECT_EQ(ErrorOf([&] { ReadDeclaredColumns(*connection, "T"); }), "Cannot perform operation -- DB is not open");
}

namespace {
// ImportTable needs a progress sink; this one drops every call, as these tests look only at the
// rows and the refusals.
struct SilentProgress : ProgressSink {
    void SetMaximum(int) override {}
    void StepIt() override {}
    void SetPosition(int) override {}
};
}  // namespace

// What the findings say happens does happen in a real import: an unpaired
// NOT NULL field refuses every row even with a default, and a number too
// large for its destination refuses its row, saying why.
TEST(MappingCheckImportTest, FindingsMatchWhatTheImportDoes) {
    // Declared first so that it is destroyed last, after the databases whose files lie in it and
    // after the data module connected to them.
    TempDir dir;
    TestDatabase origin(dir, "origen.fdb"), destination(dir, "destino.fdb");
    {
        // The second value, 40000, fits an INTEGER but is above the SMALLINT limit of 32767; the
        // first, 7, fits both. So one row must pass and one must fail when V goes into PEQUE.
        origin.Execute({"create table T (ID integer, V integer)", "insert into T values (1, 7)",
                        "insert into T values (2, 40000)"});
        destination.Execute({"create table CON_DEFECTO (ID integer, V integer, ESTADO char(1) default 'A' not null)",
                             "create table PEQUE (ID integer, V smallint)"});
    }
    TDataModuleMain dm;
    dm.IBDatabaseOrigen.SetDatabaseName(dir.File("origen.fdb"));
    dm.IBDatabaseDestino.SetDatabaseName(dir.File("destino.fdb"));
    dm.IBDatabaseOrigen.SetSQLDialect(3);
    dm.IBDatabaseDestino.SetSQLDialect(3);
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
    dm.IBTableOrigen.SetTableName("T");
    dm.IBTableOrigen.OpenTable();
    SilentProgress progress;

    // The same two lines serve both destinations. They leave ESTADO of CON_DEFECTO unpaired, while
    // PEQUE has both its fields paired.
    const std::vector<std::string> mapping = {"ID=ID", "V=V"};
    auto findings = dm.CheckImportMapping("T", "CON_DEFECTO", mapping);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::UnpairedNotNull);
    EXPECT_EQ(findings[0].message,
              "ESTADO CHAR(1) is NOT NULL and has no origin field; its default value does not apply: every row is refused");
    // The return value counts the rows stored. Both origin rows are refused, so it is 0, and the
    // result table below holds the 2 of them.
    EXPECT_EQ(dm.ImportTable("T", "CON_DEFECTO", false, mapping, progress), 0);
    EXPECT_TRUE(dm.ResultadoTable.Active());
    EXPECT_EQ(dm.ResultadoTable.RecordCount(), 2);

    // ID goes from INTEGER to INTEGER and gives no finding, so V is the only one left.
    findings = dm.CheckImportMapping("T", "PEQUE", mapping);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message,
              "V SMALLINT <- V INTEGER: numbers may be too large for the destination; a row with such a value is "
              "refused");
    // A finding of MayLoseData doesn't stop the run: the row (1, 7) is stored and only (2, 40000)
    // is refused.
    EXPECT_EQ(dm.ImportTable("T", "PEQUE", false, mapping, progress), 1);
    EXPECT_EQ(destination.Query("select ID, V from PEQUE order by ID"),
              (std::vector<std::vector<std::string>>{{"1", "7"}}));
    // Only the refusal of this run is there, not those of the two rows refused by the import
    // before it.
    ASSERT_EQ(dm.Refusals.size(), 1u);
    EXPECT_EQ(dm.Refusals[0].message,
              "Field 'V' can't hold the value: the number is out of its range, -32768 to 32767");

    // Update or skip without a key to match rows by, or with a key field
    // left unpaired: the first finding, and the run stops before reading.
    struct KeyCase {
        // The mode together with the key fields to match rows by. An empty list leaves the choice
        // of key to the table, and PEQUE declares none, which gives NoMatchKey.
        ExistingRowsChoice choice;
        std::vector<std::string> mapping;
        FindingKind kind;
        // The field expected in the finding, in the spelling of the table: the key is given as
        // "id" and reported as "ID". It is empty when there is no key at all to name.
        const char* field;
    } keyCases[] = {
        {{ExistingRows::Update, {}}, mapping, FindingKind::NoMatchKey, ""},
        {{ExistingRows::Skip, {"id"}}, {"V=V"}, FindingKind::KeyFieldUnpaired, "ID"},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.field);
        findings = dm.CheckImportMapping("T", "PEQUE", c.mapping, c.choice);
        // Two findings, because both mappings still pair V, whose possible overflow is reported
        // after the one about the key.
        ASSERT_EQ(findings.size(), 2u);
        EXPECT_EQ(findings[0].kind, c.kind);
        EXPECT_EQ(findings[0].destinationField, c.field);
        EXPECT_TRUE(RefusesEveryRow(findings));
        // The check takes the choice as an argument, but ImportTable reads it from the data
        // module, so it has to be set before the run or the import would go by the previous one.
        dm.ImportExistingRows = c.choice;
        EXPECT_THROW(dm.ImportTable("T", "PEQUE", false, c.mapping, progress), DataError);
        // The earlier imports did read rows, so a 0 here also shows that the counts are reset
        // before the key is rejected.
        EXPECT_EQ(dm.LastImport.read, 0);
    }
    // A named, paired key is no finding.
    findings = dm.CheckImportMapping("T", "PEQUE", mapping, {ExistingRows::Update, {"ID"}});
    // The finding about the key is gone and the overflow of V, second in the loop above, is now
    // the only one.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::NumberMayOverflow);
}

// A BEFORE INSERT trigger that assigns a field is named by the check, and the
// import indeed stores the trigger's value there. Inactive triggers, other
// tables' and other events' are not named.
TEST(MappingCheckImportTest, NamesTheTriggersThatAssignAFieldOnInsert) {
    TempDir dir;
    TestDatabase origin(dir, "origen.fdb"), destination(dir, "destino.fdb");
    origin.Execute({"create table T (ID integer, ALTA date)", "insert into T values (1, '2020-01-02')"});
    // Each trigger but T_ALTA misses one condition. T_APAGADO assigns ID, which is also mapped, so
    // counting inactive triggers would add a second finding; OTRA_BI would do the same if the
    // table were ignored.
    destination.Execute({"create table T (ID integer, ALTA date)", "create table OTRA (ID integer)",
                         "create trigger T_ALTA for T before insert as begin new.ALTA = '2099-12-31'; end",
                         "create trigger T_APAGADO for T inactive before insert as begin new.ID = 0; end",
                         "create trigger T_DESPUES for T after insert as begin end",
                         "create trigger OTRA_BI for OTRA before insert as begin new.ID = 5; end"});
    // Both handles are released before the data module connects to the same files. The one for the
    // destination still serves the query at the end.
    origin.Release();
    destination.Release();
    TDataModuleMain dm;
    dm.IBDatabaseOrigen.SetDatabaseName(dir.File("origen.fdb"));
    dm.IBDatabaseDestino.SetDatabaseName(dir.File("destino.fdb"));
    dm.IBDatabaseOrigen.SetSQLDialect(3);
    dm.IBDatabaseDestino.SetSQLDialect(3);
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
    dm.IBTableOrigen.SetTableName("T");
    dm.IBTableOrigen.OpenTable();
    SilentProgress progress;

    // Both tables declare the same types and every field is paired, so the trigger is the only
    // possible source of a finding.
    const std::vector<std::string> mapping = {"ID=ID", "ALTA=ALTA"};
    const auto findings = dm.CheckImportMapping("T", "T", mapping);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::TriggerAssigns);
    // The row is still stored, only with another value, so the severity is not RefusesEveryRow.
    EXPECT_EQ(findings[0].severity, FindingSeverity::MayLoseData);
    EXPECT_EQ(findings[0].trigger, "T_ALTA");
    EXPECT_EQ(findings[0].message,
              "ALTA is assigned by the trigger T_ALTA before each insert: the stored value may not be the origin's");
    EXPECT_EQ(dm.ImportTable("T", "T", false, mapping, progress), 1);
    // The origin's date was 2020-01-02, so this value can have come only from the trigger.
    EXPECT_EQ(destination.Scalar("select ALTA from T"), "2099-12-31");
}
