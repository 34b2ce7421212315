// The types of Firebird 4 and later copied by tolvane-import through the
// Firebird 4 server of the chroot: with Debian 12's Firebird 3 client on the
// host, and with Firebird 4's own client when the test runs inside the chroot
// (scripts/test.sh runs it both ways). Every value is compared with what the
// engine gives for CAST(column AS VARCHAR).
#include "TerminalRun.h"
#include "TestSupport.h"

using namespace tolvane::test;
using Rows = std::vector<std::vector<std::string>>;

namespace {


// Extreme values, NULL, NaN, sNaN, the infinities and -0, regions and
// offsets.
constexpr const char* kEveryType =
    "create table ALLTYPES (ID integer not null primary key, I128 int128, N38 numeric(38,4), D38 decimal(38,0), "
    "N19 numeric(19,2), DF16 decfloat(16), DF34 decfloat(34), TTZ time with time zone, "
    "TSTZ timestamp with time zone)";
constexpr const char* kEveryTypeRows[] = {
    "insert into ALLTYPES values (1, 170141183460469231731687303715884105727, "
    "9999999999999999999999999999999999.9999, -99999999999999999999999999999999999999, 12345678901234567.89, "
    "1.2300, 9.999999999999999999999999999999999E+6144, '08:00:00 -03:00', '2018-12-01 12:00:00 America/Sao_Paulo')",
    "insert into ALLTYPES values (2, -170141183460469231731687303715884105728, "
    "-9999999999999999999999999999999999.9999, 0, -0.01, -0, -1E-6143, '23:59:59.9999 Europe/Madrid', "
    "'0001-01-02 00:00:00 +14:00')",
    "insert into ALLTYPES values (3, null, null, null, null, 'NaN', 'sNaN', null, null)",
    "insert into ALLTYPES values (4, 0, 0, 1, 0, 'Infinity', '-Infinity', '00:00:00 UTC', "
    "'9999-12-30 23:59:59.9999 -14:00')",
    "insert into ALLTYPES values (5, null, null, null, null, -9.999999999999999E+384, 1E-6176, null, null)",
};
constexpr const char* kColumns[] = {"I128", "N38", "D38", "N19", "DF16", "DF34", "TTZ", "TSTZ"};

// Every row as the engine casts each column to a text, by ID.
Rows AsTexts(TestDatabase& db, const std::string& table = "ALLTYPES") {
    std::string list = "ID";
    for (const char* c : kColumns) list += std::string(", cast(") + c + " as varchar(80))";
    return db.Query("select " + list + " from " + table + " order by ID");
}

class NewTypesCommandTest : public ::testing::Test {
protected:
    using Result = FinishedRun;
    Result Run(const LoopbackServer& from, const LoopbackServer& to, std::vector<std::string> args) {
        TerminalRun::Options options;
        options.outputFile = dir.File("out.txt");
        options.environment["XDG_CONFIG_HOME"] = dir.File("config");
        options.environment["TOLVANE_ORIGIN_PASSWORD"] = from.password;
        options.environment["TOLVANE_DESTINATION_PASSWORD"] = to.password;
        args.insert(args.end(), {"--origin-user", "SYSDBA", "--destination-user", "SYSDBA"});
        return RunToTheEnd(args, options);
    }
    // A database made through `server`, with the every-type table and rows
    // when asked.
    std::unique_ptr<TestDatabase> Make(const LoopbackServer& server, const std::string& file,
                                       std::initializer_list<std::string_view> statements) {
        server.CreateDatabase(dir.File(file));
        auto db = std::make_unique<TestDatabase>(server.Name(dir.File(file)), "SYSDBA", server.password);
        db->Execute(statements);
        return db;
    }
    std::unique_ptr<TestDatabase> MakeEveryType(const LoopbackServer& server, const std::string& file, bool rows) {
        auto db = Make(server, file, {kEveryType});
        if (rows)
            for (const char* row : kEveryTypeRows) db->Execute(row);
        return db;
    }
    TempDir dir;
};

// Firebird 4 to Firebird 4, table by table and as a database copy: every
// digit, every DECFLOAT as stored, every zone as stored.
TEST_F(NewTypesCommandTest, EveryTypeArrivesAsStoredBetweenFirebird4Databases) {
    TOLVANE_REQUIRE_FB4(fb4);
    auto origin = MakeEveryType(fb4, "origin.fdb", true);
    auto copy = MakeEveryType(fb4, "copy.fdb", false);
    const Rows expected = AsTexts(*origin);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(expected[0][5], "1.2300");
    EXPECT_EQ(expected[0][8], "2018-12-01 12:00:00.0000 America/Sao_Paulo");

    const std::vector<std::string> sides = {"--origin", fb4.Name(dir.File("origin.fdb")), "--destination",
                                            fb4.Name(dir.File("copy.fdb"))};
    std::vector<std::string> check = sides;
    check.insert(check.end(), {"--origin-table", "ALLTYPES", "--destination-table", "ALLTYPES", "--check"});
    Result r = Run(fb4, fb4, check);
    EXPECT_EQ(r.status, 0) << r.out << r.said;

    std::vector<std::string> table = sides;
    table.insert(table.end(), {"--origin-table", "ALLTYPES", "--destination-table", "ALLTYPES"});
    r = Run(fb4, fb4, table);
    EXPECT_EQ(r.status, 0) << r.out << r.said;
    EXPECT_TRUE(Contains(r.out, "5 rows imported")) << r.out;
    EXPECT_EQ(AsTexts(*copy), expected);

    std::vector<std::string> all = sides;
    all.insert(all.end(), {"--all-tables", "--clear"});
    r = Run(fb4, fb4, all);
    EXPECT_EQ(r.status, 0) << r.out << r.said;
    EXPECT_EQ(AsTexts(*copy), expected);
}

// To Firebird 3's nearest types and back: into texts every value arrives as
// the engine writes it, and from those texts the Firebird 4 columns get their
// values back. The check says what narrower types would lose.
TEST_F(NewTypesCommandTest, ToAndFromTheNearestFirebird3TypesAndWhatTheCheckSays) {
    TOLVANE_REQUIRE_FB4(fb4);
    TOLVANE_REQUIRE_SERVER(fb3);
    auto origin = MakeEveryType(fb4, "origin.fdb", true);
    auto texts = Make(fb3, "texts.fdb",
                      {"create table ALLTYPES (ID integer not null primary key, I128 varchar(47), N38 varchar(47), "
                       "D38 varchar(47), N19 varchar(47), DF16 varchar(23), DF34 varchar(42), TTZ varchar(46), "
                       "TSTZ varchar(58))",
                       "create table NEAREST (ID integer not null primary key, I128 bigint, N38 numeric(18,4), "
                       "D38 numeric(18,0), N19 numeric(18,2), DF16 double precision, DF34 double precision, "
                       "TTZ time, TSTZ timestamp)"});
    auto back = MakeEveryType(fb4, "back.fdb", false);
    const Rows expected = AsTexts(*origin);

    Result r = Run(fb4, fb3, {"--origin", fb4.Name(dir.File("origin.fdb")), "--destination",
                              fb3.Name(dir.File("texts.fdb")), "--origin-table", "ALLTYPES",
                              "--destination-table", "ALLTYPES", "--check"});
    EXPECT_EQ(r.status, 0) << r.out << r.said;
    r = Run(fb4, fb3, {"--origin", fb4.Name(dir.File("origin.fdb")), "--destination", fb3.Name(dir.File("texts.fdb")),
                       "--origin-table", "ALLTYPES", "--destination-table", "ALLTYPES"});
    EXPECT_EQ(r.status, 0) << r.out << r.said;
    EXPECT_EQ(AsTexts(*texts), expected);

    r = Run(fb3, fb4, {"--origin", fb3.Name(dir.File("texts.fdb")), "--destination", fb4.Name(dir.File("back.fdb")),
                       "--origin-table", "ALLTYPES", "--destination-table", "ALLTYPES"});
    EXPECT_EQ(r.status, 0) << r.out << r.said;
    EXPECT_EQ(AsTexts(*back), expected);

    r = Run(fb4, fb3, {"--origin", fb4.Name(dir.File("origin.fdb")), "--destination", fb3.Name(dir.File("texts.fdb")),
                       "--origin-table", "ALLTYPES", "--destination-table", "NEAREST", "--check"});
    EXPECT_EQ(r.status, 1) << r.out << r.said;
    for (const char* finding :
         {"I128 BIGINT <- I128 INT128: numbers may be too large",
          "N38 NUMERIC(18,4) <- N38 NUMERIC(38,4): numbers may be too large",
          "DF16 DOUBLE PRECISION <- DF16 DECFLOAT(16): NaN, sNaN, Infinity and -Infinity have no",
          "DF16 DOUBLE PRECISION <- DF16 DECFLOAT(16): numbers may lose digits",
          "DF34 DOUBLE PRECISION <- DF34 DECFLOAT(34): numbers may be too large",
          "TTZ TIME <- TTZ TIME WITH TIME ZONE: the time zone is lost",
          "TSTZ TIMESTAMP <- TSTZ TIMESTAMP WITH TIME ZONE: the time zone is lost"})
        EXPECT_TRUE(Contains(r.out, finding)) << finding << "\n" << r.out;
    EXPECT_FALSE(Contains(r.out, "N19 NUMERIC(18,2) <- N19 NUMERIC(19,2): numbers may lose decimals")) << r.out;
}

// A zoned time or timestamp into one without a zone arrives as the origin
// server's own CAST gives it, regions and offsets alike.
TEST_F(NewTypesCommandTest, AZonedValueIntoAPlainOneArrivesAsTheOriginServersCastGivesIt) {
    TOLVANE_REQUIRE_FB4(fb4);
    TOLVANE_REQUIRE_SERVER(fb3);
    auto origin = MakeEveryType(fb4, "origin.fdb", true);
    auto plain = Make(fb3, "plain.fdb",
                      {"create table ALLTYPES (ID integer not null primary key, TTZ time, TSTZ timestamp)"});
    const Result r =
        Run(fb4, fb3, {"--origin", fb4.Name(dir.File("origin.fdb")), "--destination", fb3.Name(dir.File("plain.fdb")),
                       "--origin-table", "ALLTYPES", "--destination-table", "ALLTYPES"});
    EXPECT_EQ(r.status, 0) << r.out << r.said;
    const Rows cast = origin->Query(
        "select ID, cast(cast(TTZ as time) as varchar(30)), cast(cast(TSTZ as timestamp) as varchar(30)) "
        "from ALLTYPES order by ID");
    ASSERT_EQ(cast.size(), 5u);
    EXPECT_NE(cast[0][2], "2018-12-01 12:00:00.0000");  // Sao Paulo was not the session's zone
    EXPECT_EQ(plain->Query("select ID, cast(TTZ as varchar(30)), cast(TSTZ as varchar(30)) from ALLTYPES order by ID"),
              cast);
}

// A column of a type the program can't read or write (an array of DECFLOAT)
// is named by the check and left out; the rest of the table arrives, and a NOT
// NULL one refuses every row.
TEST_F(NewTypesCommandTest, AColumnThatCantBeReadIsNamedAndLeftOutWhileTheRestArrives) {
    TOLVANE_REQUIRE_FB4(fb4);
    auto origin = Make(fb4, "origin.fdb",
                       {"create table T (ID integer not null primary key, V int128, A decfloat(16)[3])",
                        "create table NEEDED (ID integer not null primary key, A decfloat(16)[3])",
                        "insert into T (ID, V) values (1, 170141183460469231731687303715884105727)",
                        "insert into T (ID, V) values (2, -1)", "insert into NEEDED (ID) values (1)"});
    auto copy = Make(fb4, "copy.fdb",
                     {"create table T (ID integer not null primary key, V int128, A decfloat(16)[3])",
                      "create table NEEDED (ID integer not null primary key, A decfloat(16)[3] not null)"});
    const std::vector<std::string> sides = {"--origin", fb4.Name(dir.File("origin.fdb")), "--destination",
                                            fb4.Name(dir.File("copy.fdb"))};
    std::vector<std::string> check = sides;
    check.insert(check.end(), {"--all-tables", "--check"});
    Result r = Run(fb4, fb4, check);
    EXPECT_EQ(r.status, 1) << r.out << r.said;
    for (const char* finding : {"T: A DECFLOAT(16)[3]: the program can't read or write this type; the field is left out",
                                "T: origin field A DECFLOAT(16)[3]: the program can't read or write this type"})
        EXPECT_TRUE(Contains(r.out, finding)) << finding << "\n" << r.out;
    EXPECT_TRUE(Contains(r.out, "being NOT NULL, every row is refused")) << r.out;

    std::vector<std::string> all = sides;
    all.insert(all.end(), {"--all-tables", "--errors", dir.File("errors")});
    r = Run(fb4, fb4, all);
    EXPECT_EQ(r.status, 1) << r.out << r.said;
    EXPECT_TRUE(Contains(r.out, "T: 2 rows imported, 0 refused")) << r.out;
    EXPECT_EQ(copy->Query("select ID, cast(V as varchar(50)) from T order by ID"),
              (Rows{{"1", "170141183460469231731687303715884105727"}, {"2", "-1"}}));
    EXPECT_EQ(copy->Count("NEEDED"), 0);
}

}  // namespace
