// The database copy of tolvane-import on a user's bad day: the origin given
// again as the destination under another name, a signal during the check,
// arguments that name nothing to copy. A real process over real databases,
// each compared with the engine before and after.
#include "DelayRelay.h"
#include "ExampleCopy.h"
#include "PrivateServer.h"
#include "TerminalRun.h"
#include "TestSupport.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

class OneDatabaseTest : public ExampleCopyFixture {};

// The example database given as origin and as destination, under each name a
// file can have, with --clear (which would empty every table first) and
// --no-triggers: refused with status 2, before anything is read or switched
// off; the database exactly as it was, and no record of switched-off triggers
// left. A copy of the file (which keeps the database's creation time) is
// another database, and is copied into.
TEST_F(OneDatabaseTest, TheSameDatabaseUnderAnyNameIsRefusedAndNothingChanges) {
    const std::string origin = dir.File("origin.fdb");
    std::filesystem::create_symlink(origin, dir.File("link.fdb"));
    std::filesystem::create_hard_link(origin, dir.File("hard.fdb"));
    const struct Case {
        const char* what;
        std::string destination, folder;
    } cases[] = {
        {"the same path", origin, ""},
        {"a symbolic link", dir.File("link.fdb"), ""},
        {"a relative path", "origin.fdb", dir.Path()},
        {"a path through ..", dir.Path() + "/../" + std::filesystem::path(dir.Path()).filename().string() + "/origin.fdb", ""},
        {"a hard link", dir.File("hard.fdb"), ""},
    };
    std::vector<Rows> before;
    {
        TestDatabase db(origin, "SYSDBA", "", 3);
        before = Everything(db);
    }
    ASSERT_EQ(before[std::find(ExampleTables().begin(), ExampleTables().end(), "SALES") - ExampleTables().begin()].size(),
              33u);
    for (const Case& c : cases)
        for (bool check : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (check ? ", --check" : ""));
            TerminalRun::Options options;
            options.folder = c.folder;
            std::vector<std::string> args = {"--origin", origin, "--destination", c.destination, "--all-tables"};
            for (const char* extra : check ? std::vector<const char*>{"--check"}
                                           : std::vector<const char*>{"--clear", "--no-triggers"})
                args.push_back(extra);
            const Result r = RunTool(args, options);
            EXPECT_EQ(r.status, 2) << r.said;
            EXPECT_TRUE(Contains(r.said, "tolvane-import: the origin and the destination are one database (" + origin))
                << r.said;
            EXPECT_TRUE(Contains(r.said, "): a database is never copied onto itself; nothing was changed")) << r.said;
            EXPECT_EQ(r.out, "");
            TestDatabase db(origin, "SYSDBA", "", 3);
            EXPECT_EQ(Everything(db), before);
            EXPECT_TRUE(Records().empty());
        }

    std::filesystem::copy_file(origin, dir.File("copied.fdb"));
    {
        TestDatabase copied(dir.File("copied.fdb"), "SYSDBA", "", 3);
        copied.Execute("delete from SALES");
    }
    const Result r = RunTool({"--origin", origin, "--destination", dir.File("copied.fdb"), "--tables", "SALES"});
    EXPECT_EQ(r.status, 1) << r.said;
    EXPECT_TRUE(Contains(r.out, "SALES: 30 rows imported, 3 refused")) << r.out;
}

// The same on a server: the file by its path, through a link, by an alias
// of the server's; a copy of it on the server is another database.
TEST_F(OneDatabaseTest, TheSameDatabaseOnAServerUnderAnyNameIsRefused) {
    TOLVANE_REQUIRE_PRIVATE_SERVER();
    const std::string origin = dir.File("origin.fdb");
    std::filesystem::create_symlink(origin, dir.File("link.fdb"));
    std::filesystem::copy_file(origin, dir.File("copied.fdb"));
    PrivateServer server(dir.File("server"), PrivatePort(), "ejemplo = " + origin);
    ASSERT_EQ(server.Start(), "");
    TerminalRun::Options options;
    options.environment["TOLVANE_ORIGIN_PASSWORD"] = server.Password();
    options.environment["TOLVANE_DESTINATION_PASSWORD"] = server.Password();
    const auto run = [&](const std::string& destination, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--origin", server.Name(origin), "--origin-user", "SYSDBA",
                                         "--destination", destination, "--destination-user", "SYSDBA",
                                         "--all-tables"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args, options);
    };
    TestDatabase db(server.Name(origin), "SYSDBA", server.Password());
    const std::vector<Rows> before = Everything(db);
    db.Release();
    for (const std::string& destination :
         {server.Name(origin), server.Name(dir.File("link.fdb")), "127.0.0.1/" + std::to_string(server.Port()) + ":ejemplo"})
        for (bool check : {false, true}) {
            SCOPED_TRACE(destination + (check ? ", --check" : ""));
            const Result r = run(destination, check ? std::vector<std::string>{"--check"}
                                                    : std::vector<std::string>{"--clear", "--no-triggers"});
            EXPECT_EQ(r.status, 2) << r.said;
            EXPECT_TRUE(Contains(r.said, "tolvane-import: the origin and the destination are one database (" + origin +
                                             ", created "))
                << r.said;
            EXPECT_EQ(Everything(db), before);
            db.Release();
        }
    const Result copied = run(server.Name(dir.File("copied.fdb")), {"--check"});
    EXPECT_NE(copied.status, 2) << copied.said;
}

// A signal while the check reads the two catalogues through a slow link
// (25 ms each way), the check alone or a run's: the program ends at once,
// saying that nothing was changed, with the signal's status; no finding is
// printed, and the destination is as it was.
TEST_F(OneDatabaseTest, ASignalDuringTheCheckEndsTheRunAtOnce) {
    TOLVANE_REQUIRE_SERVER(server);
    const int serverPort = std::stoi(server.address.substr(server.address.find('/') + 1));
    tolvane::bench::DelayRelay relay(serverPort, std::chrono::milliseconds(25));
    const std::string through = "127.0.0.1/" + std::to_string(relay.Port()) + ":";
    TestDatabase copy(server.Name(dir.File("copy.fdb")), "SYSDBA", server.password);
    const std::vector<Rows> before = Everything(copy);
    TerminalRun::Options options;
    options.environment["TOLVANE_ORIGIN_PASSWORD"] = server.password;
    options.environment["TOLVANE_DESTINATION_PASSWORD"] = server.password;
    for (int signal : {SIGINT, SIGTERM})
        for (bool check : {true, false}) {
            SCOPED_TRACE(std::to_string(signal) + (check ? " during --check" : " during a run's check"));
            TerminalRun run({"--origin", through + dir.File("origin.fdb"), "--origin-user", "SYSDBA", "--destination",
                             through + dir.File("copy.fdb"), "--destination-user", "SYSDBA", "--all-tables",
                             check ? "--check" : "--clear"},
                            options);
            // Both databases are attached once the destination shows the
            // program's attachment: the check follows.
            bool attached = false;
            for (int i = 0; i < 1000 && !attached; ++i) {
                attached = copy.Scalar("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PROCESS containing "
                                       "'tolvane-import'") != "0";
                if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(attached);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(run.Pid(), signal);
            const int status = run.Finish();
            ASSERT_TRUE(WIFEXITED(status)) << run.Output();
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << run.Output();
            EXPECT_TRUE(Contains(run.Output(), std::string("tolvane-import: interrupted (") +
                                                   (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                                   ") before the import began; nothing was changed"))
                << run.Output();
            EXPECT_FALSE(Contains(run.Output(), "cycle broken")) << run.Output();
            EXPECT_EQ(ReadText(dir.File("out.txt")), "");
            EXPECT_EQ(Everything(copy), before);
        }
}

class NothingToCopyTest : public ExampleCopyFixture {};

// Names that pick no table, or no sure one, and databases without a table
// pair: status 2 with the reason, the destination as it was.
TEST_F(NothingToCopyTest, ArgumentsThatPickNoTablePairFailAndChangeNothing) {
    {
        TestDatabase views(dir, "views.fdb");
        views.Execute({"create table BASE_T (ID integer)", "create view SOLO_VISTA as select ID from BASE_T",
                       "drop view SOLO_VISTA", "drop table BASE_T",
                       "create view COUNTRY (C) as select RDB$RELATION_NAME from RDB$RELATIONS",
                       "create view EMPLOYEE (E) as select RDB$RELATION_NAME from RDB$RELATIONS"});
        TestDatabase origin(dir.File("origin.fdb"), "SYSDBA", "", 3);
        origin.Execute({"create table \"Mixed\" (ID integer)", "create table MIXED (ID integer)",
                        "insert into \"Mixed\" values (1)", "insert into MIXED values (2)"});
        TestDatabase copy(dir.File("copy.fdb"), "SYSDBA", "", 3);
        copy.Execute({"create table \"Mixed\" (ID integer)", "create table MIXED (ID integer)"});
    }
    const std::string origin = dir.File("origin.fdb"), copy = dir.File("copy.fdb"), views = dir.File("views.fdb");
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {"a name two tables differ in by letter case only", {"--origin", origin, "--destination", copy, "--tables", "mixed"},
         "tolvane-import: the origin database has several tables named like mixed; give the name with its exact letter "
         "case"},
        {"a name the destination lacks", {"--origin", origin, "--destination", copy, "--tables", "Nada"},
         "tolvane-import: the origin database has no table Nada"},
        {"an origin of views only", {"--origin", views, "--destination", copy, "--all-tables"},
         "tolvane-import: nothing can be copied: no table of the origin has a table of the same name in the "
         "destination (views and system tables take no part)"},
    };
    TestDatabase destination(copy, "SYSDBA", "", 3);
    const std::vector<Rows> before = Everything(destination);
    destination.Release();
    for (const Case& c : cases)
        for (bool check : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (check ? ", --check" : ""));
            std::vector<std::string> args = c.args;
            args.push_back(check ? "--check" : "--clear");
            const Result r = RunTool(args);
            EXPECT_EQ(r.status, 2) << r.said;
            EXPECT_TRUE(Contains(r.said, c.reason)) << r.said;
            EXPECT_FALSE(Contains(r.out, "rows imported")) << r.out;
            EXPECT_EQ(Everything(destination), before);
            destination.Release();
        }
    // The exact name picks its table.
    const Result exact = RunTool({"--origin", origin, "--destination", copy, "--tables", "Mixed"});
    EXPECT_EQ(exact.status, 0) << exact.said;
    EXPECT_EQ(destination.Query("select ID from \"Mixed\""), (Rows{{"1"}}));
    EXPECT_EQ(destination.Count("MIXED"), 0);
}

// A BEFORE INSERT trigger that assigns a field is a finding of the check,
// unless the copy switches it off.
TEST_F(NothingToCopyTest, TheCheckNamesNoTriggerThatTheCopySwitchesOff) {
    const std::vector<std::string> args = {"--origin", dir.File("origin.fdb"), "--destination", dir.File("copy.fdb"),
                                           "--tables", "EMPLOYEE,CUSTOMER", "--check"};
    const Result firing = RunTool(args);
    EXPECT_TRUE(Contains(firing.out, "EMPLOYEE: EMP_NO is assigned by the trigger SET_EMP_NO before each insert"))
        << firing.out;
    EXPECT_TRUE(Contains(firing.out, "CUSTOMER: CUST_NO is assigned by the trigger SET_CUST_NO before each insert"))
        << firing.out;
    std::vector<std::string> off = args;
    off.push_back("--no-triggers");
    const Result switchedOff = RunTool(off);
    EXPECT_FALSE(Contains(switchedOff.out, "assigned by the trigger")) << switchedOff.out;
    EXPECT_EQ(switchedOff.status, switchedOff.out.empty() ? 0 : 1) << switchedOff.said;
}

}  // namespace
