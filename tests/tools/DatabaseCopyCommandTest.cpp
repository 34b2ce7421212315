// tolvane-import --all-tables / --tables: the copy of a whole database as a
// user runs it, over real databases, checked with the engine afterwards.
#include "ExampleCopy.h"
#include "ImportCommand.h"
#include "TerminalRun.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace tolvane::tools;
using namespace tolvane::test;

namespace {

// The copy of Firebird's example database: the origin with its rows, the
// destination with the same schema and none.
class ExampleDatabaseCopyTest : public ExampleCopyFixture {
protected:
    Result Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--origin", dir.File("origin.fdb"), "--destination", copyName,
                                         "--all-tables", "--errors", dir.File("errors")};
        args.insert(args.end(), extra.begin(), extra.end());
        TerminalRun::Options options;
        if (!copyPassword.empty()) {
            args.insert(args.end(), {"--destination-user", "SYSDBA"});
            options.environment["TOLVANE_DESTINATION_PASSWORD"] = copyPassword;
        }
        return RunTool(args, options);
    }
    // The copy holds the origin, column by column, but for the SALES rows
    // the CHECK on CUSTOMER refuses; those are in SALES.csv with the reason.
    void ExpectTheWholeExampleCopied(const Result& r,
                                     const std::vector<std::string>& lines = {
                                         "COUNTRY: 16 rows imported, 0 refused", "JOB: 31 rows imported, 0 refused",
                                         "DEPARTMENT: 21 rows imported, 0 refused",
                                         "EMPLOYEE: 42 rows imported, 0 refused", "SALES: 30 rows imported, 3 refused",
                                         "\n262 rows imported\n"}) {
        EXPECT_EQ(r.status, 1) << r.said;
        for (const std::string& line : lines) EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11) << r.out;

        TestDatabase origin(dir.File("origin.fdb"), "SYSDBA", "", 3), copy(copyName, "SYSDBA", copyPassword, 3);
        const std::string csv = ReadText(dir.File("errors") + "/SALES.csv");
        std::vector<std::string> refused;
        for (const std::string& po : {"V9333005", "V9333006", "V93F0020"})
            if (Contains(csv, po)) refused.push_back("'" + po + "'");
        ASSERT_EQ(refused.size(), 3u) << csv;
        EXPECT_TRUE(Contains(csv, "Operation violates CHECK constraint")) << csv;
        size_t records = 0;  // a header and three rows, CR LF each; a reason may hold line breaks of its own
        for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++records;
        EXPECT_EQ(records, 4u) << csv;
        for (const std::string& table : ExampleTables()) {
            SCOPED_TRACE(table);
            const std::string where =
                table == "SALES" ? "PO_NUMBER not in (" + refused[0] + ", " + refused[1] + ", " + refused[2] + ")" : "";
            EXPECT_EQ(TableRows(copy, table), TableRows(origin, table, where));
        }
        for (const char* generator : {"EMP_NO_GEN", "CUST_NO_GEN"}) {
            const std::string sql = std::string("select gen_id(") + generator + ", 0) from RDB$DATABASE";
            EXPECT_EQ(copy.Scalar(sql), origin.Scalar(sql)) << generator;
        }
    }

    // The destination, and its SYSDBA's password on a server.
    std::string copyName = dir.File("copy.fdb");
    std::string copyPassword;
};

// The example database made by this engine (Firebird 3 on the host) migrated
// into an empty Firebird 4 copy of its schema (Firebird 4's example script),
// made by the chroot's server, with the same one command.
TEST_F(ExampleDatabaseCopyTest, MigratesIntoAnEmptyFirebird4CopyOfItsSchemaInOneCommand) {
    TOLVANE_REQUIRE_FB4(fb4);
    copyName = fb4.Name(dir.File("copy4.fdb"));
    copyPassword = fb4.password;
    CreateDatabaseFromScript(copyName, Firebird4ExampleSchemaScript(), fb4.password);
    const Result r = Run({});
    ExpectTheWholeExampleCopied(r);
    EXPECT_TRUE(Contains(r.said, "EMP_NO_GEN moved from 0 to 145")) << r.said;
}

// Copied table by table, 6 of the 10 tables fail whatever the order; the
// database copy brings all 10 in one run, and again over the filled copy.
TEST_F(ExampleDatabaseCopyTest, OneCommandCopiesAllTenTablesAndAgainWithClear) {
    const Result first = Run({});
    ExpectTheWholeExampleCopied(first);
    EXPECT_TRUE(Contains(first.said, "check: cycle broken at DEPARTMENT.MNGR_NO")) << first.said;
    EXPECT_TRUE(Contains(first.said, "EMP_NO_GEN moved from 0 to 145")) << first.said;

    const Result again = Run({"--clear"});
    ExpectTheWholeExampleCopied(again);
}

// A refresh of the filled copy: rows it lost come back, rows changed there
// take the origin's values again, each table matched by its primary key.
TEST_F(ExampleDatabaseCopyTest, ARefreshUpdatesTheRowsThatExistAndInsertsTheOthers) {
    ASSERT_EQ(Run({}).status, 1);
    {
        TestDatabase copy(dir.File("copy.fdb"), "SYSDBA", "", 3);
        copy.Execute({"update EMPLOYEE set FIRST_NAME = 'Cambiado' where EMP_NO = 2",
                      "update DEPARTMENT set MNGR_NO = null where DEPT_NO = '000'",
                      "delete from SALES where PO_NUMBER = 'V91E0210'"});
    }
    const Result r = Run({"--existing", "update"});
    ExpectTheWholeExampleCopied(r, {"COUNTRY: 16 rows imported: 0 inserted, 16 updated, 0 refused",
                                    "DEPARTMENT: 21 rows imported: 0 inserted, 21 updated, 0 refused",
                                    "EMPLOYEE: 42 rows imported: 0 inserted, 42 updated, 0 refused",
                                    "SALES: 30 rows imported: 1 inserted, 29 updated, 3 refused",
                                    "\n262 rows imported: 1 inserted, 261 updated, 3 refused\n"});
}

// Two tables, a parent and a child of 80,000 rows with a trigger, so that a
// run can be stopped midway.
class DatabaseCopyCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
        for (TestDatabase* db : {origin.get(), destination.get()})
            db->Execute({"create table PADRE (ID integer not null primary key)",
                         "create table HIJO (ID integer not null primary key, PADRE integer references PADRE (ID), "
                         "V varchar(30))",
                         "create trigger HIJO_BI for HIJO before insert as begin new.V = upper(new.V); end"});
        origin->Execute({"execute block as declare i integer = 1; begin while (i <= 100) do begin "
                         "insert into PADRE values (:i); i = i + 1; end end",
                         "execute block as declare i integer = 1; begin while (i <= 80000) do begin "
                         "insert into HIJO values (:i, mod(:i, 100) + 1, 'hijo ' || :i); i = i + 1; end end"});
        // The trigger writes it upper-case, as it will any row that goes in.
        destination->Execute({"insert into PADRE values (7)", "insert into HIJO values (1, 7, 'antes')"});
        origin->Release();
        destination->Release();
        options.environment["XDG_CONFIG_HOME"] = dir.File("config");
    }
    std::vector<std::string> Args(std::vector<std::string> extra) {
        std::vector<std::string> a = {"--origin", origin->Path(), "--destination", destination->Path(), "--all-tables"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string TriggerInactive() {
        return destination->Scalar(
            "select coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'HIJO_BI'");
    }
    void ExpectTheDestinationAsBefore() {
        EXPECT_EQ(destination->Query("select ID, PADRE, V from HIJO"), (Rows{{"1", "7", "ANTES"}}));
        EXPECT_EQ(destination->Query("select ID from PADRE"), (Rows{{"7"}}));
    }

    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
    TerminalRun::Options options;
};

// SIGINT midway through a run with --clear: everything rolled back, the
// emptying included, the triggers on again, status 130.
TEST_F(DatabaseCopyCommandTest, SigintMidwayRollsBackEverythingTheEmptyingIncluded) {
    TerminalRun run(Args({"--clear", "--no-triggers"}), options);
    ASSERT_TRUE(run.ReadUntilRowsShown(20000)) << run.Output();
    kill(run.Pid(), SIGINT);
    const int status = run.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << run.Output();
    EXPECT_EQ(WEXITSTATUS(status), 130) << run.Output();
    EXPECT_TRUE(Contains(run.Output(),
                         "interrupted (SIGINT): the import was cancelled and rolled back; nothing of it is stored"))
        << run.Output();
    ExpectTheDestinationAsBefore();
    EXPECT_EQ(TriggerInactive(), "0");
}

// Killed (SIGKILL, no chance to clean up) with the triggers switched off:
// the next start of the program switches them back on.
TEST_F(DatabaseCopyCommandTest, TriggersAKilledRunLeftOffAreSwitchedBackOnByTheNextStart) {
    {
        TerminalRun killed(Args({"--no-triggers"}), options);
        ASSERT_TRUE(killed.ReadUntilRowsShown(20000)) << killed.Output();
        kill(killed.Pid(), SIGKILL);
        killed.Finish();
    }
    EXPECT_EQ(TriggerInactive(), "1");
    destination->Release();
    TerminalRun next(Args({"--check"}), options);
    next.Finish();
    EXPECT_TRUE(Contains(next.Output(), "triggers a run left switched off were switched back on in " +
                                            destination->Path() + ": HIJO_BI"))
        << next.Output();
    EXPECT_EQ(TriggerInactive(), "0");
    ExpectTheDestinationAsBefore();
    EXPECT_FALSE(std::filesystem::exists(dir.File("config") + "/tolvane/switched-off-triggers/") &&
                 !std::filesystem::is_empty(dir.File("config") + "/tolvane/switched-off-triggers/"));
}

TEST(DatabaseCopyArgumentsTest, TakesTheTablesAndRefusesWhatGoesWithOneTableOnly) {
    const std::vector<std::string> base = {"--origin", "a.fdb", "--destination", "b.fdb"};
    auto parse = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return ParseArguments(args);
    };
    const ImportOptions all = parse({"--all-tables", "--no-triggers", "--clear", "--errors", "dir"});
    EXPECT_TRUE(all.CopiesDatabase());
    EXPECT_TRUE(all.noTriggers);
    EXPECT_EQ(parse({"--all-tables", "--existing", "skip"}).existing.mode, tolvane::data::ExistingRows::Skip);
    EXPECT_EQ(parse({"--tables", "SALES, CUSTOMER,x"}).tables, (std::vector<std::string>{"SALES", "CUSTOMER", "x"}));
    const std::vector<std::string> wrong[] = {
        {"--all-tables", "--origin-table", "T"},  {"--tables", "A", "--all-tables"},
        {"--tables", "A,,B"},                      {"--tables", "A,"},
        {"--all-tables", "--map", "A=B"},         {"--no-triggers", "--origin-table", "T", "--destination-table", "T"},
        {"--all-tables", "--existing", "update", "--key", "ID"},
    };
    for (const auto& extra : wrong) EXPECT_THROW(parse(extra), UsageError) << extra[0] << " " << extra[1];
}

}  // namespace
