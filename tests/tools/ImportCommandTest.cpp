// tolvane-import, as a user runs it: a real process over real databases.
#include "Csv.h"
#include "ImportCommand.h"
#include "TestSupport.h"
#include "ToolRun.h"

#include <fcntl.h>
#include <ibase.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/cursors/MemoryTable.h"
#include "data/cursors/TableCursor.h"

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace tolvane::tools;
using namespace tolvane::test;
using tolvane::data::FieldDef;
using tolvane::data::FieldKind;

// ErrorColumnName starts from "error" and adds _2, _3 and so on until no column has that name,
// comparing whole names without regard to letter case. With ERROR, error_2 and ERROR_3 taken, the
// first free name is error_4. In the last case "errores" is a different name, so plain "error" is
// free and the taken error_2 doesn't matter.
TEST(RefusalReportTest, TheErrorColumnNeverTakesAnOriginColumnsName) {
    struct Case {
        std::vector<std::string> columns;
        std::string expected;
    };
    const Case cases[] = {
        {{"ID", "NOMBRE"}, "error"},
        {{"ID", "Error"}, "error_2"},
        {{"ERROR", "error_2", "ERROR_3"}, "error_4"},
        {{"errores", "error_2"}, "error"},
    };
    for (const Case& c : cases) {
        tolvane::data::MemoryTable table("ResultadoTable");
        std::vector<FieldDef> fields;
        for (const std::string& name : c.columns) fields.push_back({name, FieldKind::Text, 10});
        // The columns alone decide the name, so the table gets no rows.
        table.DefineColumns(fields);
        EXPECT_EQ(ErrorColumnName(table), c.expected);
    }
}

// Refusals are grouped by a short form of their message, not by its full text. The three key
// violations differ in their second line, the key value 3, 2 or 1, yet count as one reason of 3,
// because that line is left out of the summary. The CHECK violations lose their trigger line in
// the same way.
TEST(RefusalReportTest, OneSummaryLinePerReasonMostFrequentFirst) {
    using tolvane::data::RowRefusal;
    const std::vector<RowRefusal> refusals = {
        {"Operation violates CHECK constraint C on view or table T\nAt trigger 'CHECK_1'", -297, 1},
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"T\"\nProblematic key value is (\"ID\" = 3)", -803, 2},
        {"Field 'ESTADO' must have a value", 0, 0},
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"T\"\nProblematic key value is (\"ID\" = 2)", -803, 2},
        {"Operation violates CHECK constraint C on view or table T\nAt trigger 'CHECK_1'", -297, 1},
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"T\"\nProblematic key value is (\"ID\" = 1)", -803, 2},
        // A parameter the server could not take: the cause is on the third line.
        {"Dynamic SQL Error\nSQL error code = -303\nMalformed string", -303, isc_dsql_error, 2},
    };
    // The counts 3, 2, 1, 1 add up to the seven refusals above. The two reasons that occur once
    // stand in the order in which they first came. The last one is shown by its third line, since
    // its first two name only a general SQL error.
    EXPECT_EQ(SummariseRefusals(refusals),
              (std::vector<std::pair<std::string, long long>>{
                  {"violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"T\"", 3},
                  {"Operation violates CHECK constraint C on view or table T", 2},
                  {"Field 'ESTADO' must have a value", 1},
                  {"Malformed string", 1}}));
    EXPECT_TRUE(SummariseRefusals({}).empty());
}

// In --map the destination field stands left of the equals sign and the origin field right of it;
// nothing on the right leaves the destination field unpaired. A repeated map is accepted when it
// says the same as the first, with letter case ignored on both sides, and refused when it would
// pair the field differently.
TEST(ImportOptionsTest, TwoMapsForOneDestinationFieldMustSayTheSame) {
    // The required options are all here, so in each case the maps alone decide whether the
    // arguments are accepted.
    const std::vector<std::string> base = {"--origin", "a.fdb", "--origin-table", "T", "--destination", "b.fdb",
                                           "--destination-table", "T"};
    struct Case {
        const char* name;
        std::vector<std::string> maps;
        bool refused;
    } cases[] = {
        {"two fields", {"--map", "NOMBRE=NOMBRE", "--map", "NOMBRE=ID"}, true},
        {"in another letter case", {"--map", "NOMBRE=NOMBRE", "--map", "nombre=ID"}, true},
        {"paired and unpaired", {"--map", "NOMBRE=ID", "--map", "NOMBRE="}, true},
        {"the same twice", {"--map", "NOMBRE=ID", "--map", "nombre=id"}, false},
        {"unpaired twice", {"--map", "NOMBRE=", "--map", "NOMBRE="}, false},
        {"two destination fields", {"--map", "NOMBRE=ID", "--map", "ID=NOMBRE"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = base;
        args.insert(args.end(), c.maps.begin(), c.maps.end());
        if (!c.refused) {
            EXPECT_NO_THROW(ParseArguments(args));
            continue;
        }
        try {
            ParseArguments(args);
            // Reached only when ParseArguments returned without throwing, which is the failure in
            // a case marked as refused.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // The message has the field as NOMBRE also in the case whose second map spells it
            // nombre.
            EXPECT_NE(std::string(e.what()).find("destination field NOMBRE twice"), std::string::npos) << e.what();
        }
    }
}

// An exact match wins even when another table differs from it only by case. Without one, a match
// that ignores case counts only if it is the single one: "Clientes" fits both clientes and
// CLIENTES, so it is refused as ambiguous, just as a name that fits no table is refused.
TEST(ImportMappingTest, TableNamesResolveExactlyOrByCase) {
    EXPECT_EQ(ResolveTableName({"CLIENTES", "Otra"}, "clientes", "origin"), "CLIENTES");
    EXPECT_EQ(ResolveTableName({"clientes", "CLIENTES"}, "CLIENTES", "origin"), "CLIENTES");
    EXPECT_THROW(ResolveTableName({"clientes", "CLIENTES"}, "Clientes", "origin"), UsageError);
    EXPECT_THROW(ResolveTableName({"A"}, "B", "origin"), UsageError);
}

// Gives each test an origin with 120 rows and an empty destination whose CHECK constraint turns
// down two of them. The tests tell runs apart by exit code: 0 when nothing was refused or found, 1
// when rows were refused or --check had findings, 2 when the run was stopped by an error.
class ImportToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
        // Rows 37 and 84 get a SALDO of -1, which the destination's check refuses, so a plain
        // import stores 118 of 120. Row 37 is also the only one with a blob, and row 84 has a name
        // with a comma and quotes, so the two refused rows exercise the CSV's hex and quoting
        // rules.
        origin->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), "
                         "SALDO numeric(12,2), FOTO blob sub_type binary)",
                         "execute block as declare i integer = 1; begin while (i <= 120) do begin "
                         "insert into CLIENTES values (:i, 'Cliente ' || :i, iif(:i in (37, 84), -1, :i), "
                         "iif(:i = 37, x'00FF', null)); i = i + 1; end end",
                         "update CLIENTES set NOMBRE = 'Coma, \"comillas\"' where ID = 84"});
        destination->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), "
                              "SALDO numeric(12,2) constraint SALDO_POSITIVO check (SALDO >= 0), "
                              "FOTO blob sub_type binary)"});
        // The tool opens the same files from a process of its own, so the test releases its
        // databases before a run. Tests that use a database and then run the tool again do the
        // same.
        origin->Release();
        destination->Release();
    }
    // The extra arguments go last, and tests rely on a later option replacing an earlier one:
    // Args({"--destination-table", "VARIOS"}) imports into VARIOS although CLIENTES is named
    // first. The origin table is written in lower case here, so each run also needs the tool to
    // find CLIENTES by a match that ignores case.
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--origin", origin->Path(), "--origin-table", "clientes", "--destination",
                                      destination->Path(), "--destination-table", "CLIENTES"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // Members are destroyed in reverse order of declaration, so the databases go before the folder
    // that holds their files. Keep dir declared first.
    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
};

// The CSV lists the refused rows in the origin's order.
TEST_F(ImportToolTest, ReportsRefusedRowsAsCsvAndExitsWithOne) {
    const RunResult r = RunTool(dir, Args({"--errors", dir.File("refused.csv")}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "118 rows imported");
    // The reason contains a line break, so the CSV puts it in quotes. That break stays a bare line
    // feed, while the records themselves end in a carriage return and a line feed.
    const std::string reason = "\"Operation violates CHECK constraint SALDO_POSITIVO on view or table CLIENTES\n"
                               "At trigger 'CHECK_1'\"";
    // The blob x'00FF' is written as the hex digits 00FF and the null blob of row 84 as an empty
    // field. The quotes inside the name of row 84 are doubled.
    EXPECT_EQ(ReadText(dir.File("refused.csv")),
              "ID,NOMBRE,SALDO,FOTO,error\r\n"
              "37,Cliente 37,-1.00,00FF," + reason + "\r\n"
              "84,\"Coma, \"\"comillas\"\"\",-1.00,," + reason + "\r\n");
    EXPECT_EQ(destination->Count("CLIENTES"), 118);
}

TEST_F(ImportToolTest, WithoutAnErrorsFileTheCsvGoesToStandardError) {
    const RunResult r = RunTool(dir, Args());
    EXPECT_EQ(r.exitCode, 1);
    // The header must be followed directly by row 37, the first refused one, so nothing may come
    // between the CSV's lines on standard error.
    EXPECT_NE(r.err.find("ID,NOMBRE,SALDO,FOTO,error\r\n37,"), std::string::npos) << r.err;
}

TEST_F(ImportToolTest, StandardErrorSumsUpTheReasons) {
    // Rows 1 to 3 collide with the keys stored here, and rows 37 and 84 break the check: 120 - 3 -
    // 2 leaves the 115 imported rows expected below.
    destination->Execute({"create table VARIOS (ID integer not null constraint PK_VARIOS primary key, "
                          "NOMBRE varchar(30), SALDO numeric(12,2) constraint SALDO_VARIOS check (SALDO >= 0), "
                          "FOTO blob sub_type binary)",
                          "insert into VARIOS (ID) values (1)", "insert into VARIOS (ID) values (2)",
                          "insert into VARIOS (ID) values (3)"});
    destination->Release();
    const RunResult r = RunTool(dir, Args({"--destination-table", "VARIOS", "--errors", dir.File("refused.csv")}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "115 rows imported");
    // The comparison covers the whole of standard error, so with --errors given neither the CSV
    // nor anything else may appear there besides the two summary lines.
    EXPECT_EQ(r.err,
              "tolvane-import: 3 rows refused: violation of PRIMARY or UNIQUE KEY constraint \"PK_VARIOS\" on table "
              "\"VARIOS\"\n"
              "tolvane-import: 2 rows refused: Operation violates CHECK constraint SALDO_VARIOS on view or table VARIOS\n");
    // Each row of the CSV has its own reason, the row's key among it.
    const std::string csv = ReadText(dir.File("refused.csv"));
    EXPECT_NE(csv.find("\r\n1,Cliente 1,1.00,,\"violation of PRIMARY or UNIQUE KEY constraint \"\"PK_VARIOS\"\" on table "
                       "\"\"VARIOS\"\"\nProblematic key value is (\"\"ID\"\" = 1)\"\r\n"),
              std::string::npos)
        << csv;
}

TEST_F(ImportToolTest, ExitsWithZeroWhenEveryRowIsStored) {
    // With SALDO unpaired every row stores a null in it. A CHECK constraint fails only when its
    // condition is false, and null >= 0 is unknown, so rows 37 and 84 are accepted too.
    const RunResult r = RunTool(dir, Args({"--map", "SALDO=", "--clear"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "120 rows imported");
    EXPECT_EQ(destination->Scalar("select count(*) from CLIENTES where SALDO is null"), "120");
}

TEST_F(ImportToolTest, FailuresExitWithTwoAndStoreNothing) {
    // The path given here comes after the one from Args and replaces it, so opening the
    // destination fails while the origin is in order.
    RunResult r = RunTool(dir, Args({"--destination", dir.File("no-such.fdb")}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("I/O error during \"open\" operation for file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    r = RunTool(dir, {"--origin", origin->Path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--origin-table is required"), std::string::npos) << r.err;

    // NOPE stands on the destination side of the map, so it is looked up among the destination's
    // fields; ID on the right does exist in the origin.
    r = RunTool(dir, Args({"--map", "NOPE=ID"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the destination table has no field NOPE"), std::string::npos) << r.err;

    r = RunTool(dir, Args({"--origin-dialect", "4"}));
    EXPECT_EQ(r.exitCode, 2);

    // Emptying refused (the rows are referenced): nothing is changed.
    destination->Execute({"insert into CLIENTES (ID) values (500)",
                          "create table PEDIDOS (ID integer, CLIENTE integer references CLIENTES)",
                          "insert into PEDIDOS values (1, 500)"});
    destination->Release();
    // PEDIDOS references row 500, so the foreign key stops the delete that --clear needs. The run
    // ends there: row 500 is still present afterwards, and none of the origin's 120 rows has
    // joined it.
    r = RunTool(dir, Args({"--clear"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("FOREIGN KEY"), std::string::npos) << r.err;
    EXPECT_EQ(destination->Query("select ID from CLIENTES"), (std::vector<std::vector<std::string>>{{"500"}}));
}

// The refused rows reach the errors file to its last byte before the run's
// rows are committed; when they can't, nothing of the run is committed. A
// file that can't be opened is refused before anything starts.
TEST_F(ImportToolTest, RefusedRowsThatCantBeWrittenStopTheRunBeforeItCommits) {
    const std::string readOnly = dir.File("read-only.csv");
    std::ofstream(readOnly) << "kept\n";
    chmod(readOnly.c_str(), 0444);
    struct Case {
        const char* name;
        std::string file;
        const char* said;
    } cases[] = {
        {"a device that is full", "/dev/full", "No space left on device; nothing of the import is stored"},
        {"a missing folder", dir.File("no-such-folder/refused.csv"), "can't write the errors file"},
        {"a read-only file", readOnly, "can't write the errors file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The permission bits don't stop root from opening the file for writing, so the run would
        // succeed and the expectations for this case would not hold.
        if (c.file == readOnly && geteuid() == 0) {
            std::cout << "[ NOTE ] a read-only file is writable for root: that case is left out\n";
            continue;
        }
        const RunResult r = RunTool(dir, Args({"--errors", c.file}));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(destination->Count("CLIENTES"), 0);
        // Count used the destination again, so it is released before the next case runs the tool
        // on it.
        destination->Release();
    }
    // The failed run must not have emptied the file either: its old content is still there.
    EXPECT_EQ(ReadText(readOnly), "kept\n");
}

TEST_F(ImportToolTest, TwoDifferentMapsForOneFieldAreRefusedAndChangeNothing) {
    // Both maps name existing fields, so the conflict between them is the only reason for the
    // refusal.
    const RunResult r = RunTool(dir, Args({"--clear", "--map", "NOMBRE=NOMBRE", "--map", "NOMBRE=ID"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("destination field NOMBRE twice"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(destination->Count("CLIENTES"), 0);
}

// A name given on the command line or found in a database reaches the
// terminal with its control characters escaped, whichever message echoes it.
TEST_F(ImportToolTest, ControlCharactersOfNamesAreShownEscaped) {
    // The first text is a terminal sequence that sets the window title. The second is the control
    // character U+009B in UTF-8, followed by "2J". Its literal is split in two because a hex
    // escape takes every hex digit that follows: written in one piece, the 2 would become part of
    // the escape.
    const std::string title = "\x1b]0;owned\x07", c1 = "\xc2\x9b" "2J";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {"an unknown table", Args({"--origin-table", "CLI" + title}), "no table CLI\\x1b]0;owned\\x07"},
        {"an unknown field", Args({"--map", "NOMBRE=N" + c1}), "no field N\\x9b2J"},
        {"an unknown option", {"--bad\r" + title, "x"}, "unknown option --bad\\x0d\\x1b]0;owned\\x07"},
        {"an errors file", Args({"--errors", dir.File("no-folder\x1b/e.csv")}), "no-folder\\x1b/e.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = RunTool(dir, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        // The escaped form being present doesn't exclude a second, raw echo of the name elsewhere
        // in the output, so the raw characters are searched for as well.
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;
    }
    EXPECT_EQ(destination->Count("CLIENTES"), 0);
}

// There is no such option, so it is refused like any unknown one. Arguments of a running process
// can be seen in the process list, which is why a password must not be accepted there.
TEST_F(ImportToolTest, PasswordsNeverTravelOnTheCommandLine) {
    const RunResult r = RunTool(dir, Args({"--origin-password", "x"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown option --origin-password"), std::string::npos);
}

TEST_F(ImportToolTest, PasswordsFromTheEnvironmentReachTheServerAndAreNeverPrinted) {
    TOLVANE_REQUIRE_SERVER(server);
    const std::string secret = server.password;
    // The paths from Args are replaced by names that go through the server, so that the server
    // checks the user and the password.
    auto args = Args({"--origin", server.Name(origin->Path()), "--destination", server.Name(destination->Path()),
                      "--origin-user", "SYSDBA", "--destination-user", "SYSDBA"});
    RunResult r = RunTool(dir, args, {{"TOLVANE_ORIGIN_PASSWORD", secret}, {"TOLVANE_DESTINATION_PASSWORD", secret}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "118 rows imported");
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);

    // Only the origin's password is wrong, so the login error can come from that connection alone.
    r = RunTool(dir, args, {{"TOLVANE_ORIGIN_PASSWORD", "not-" + secret}, {"TOLVANE_DESTINATION_PASSWORD", secret}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Your user name and password are not defined"), std::string::npos) << r.err;
    // The wrong password contains the right one, so this single search would find either of them
    // in the output.
    EXPECT_EQ(r.err.find(secret), std::string::npos);
}

TEST_F(ImportToolTest, PromptsForAPasswordWithoutEchoOnATerminal) {
    int master = -1;
    const std::string tool = ImportToolPath();
    // The child gets a new terminal as its standard input, output and error, and the parent reads
    // and writes the other end through master. What the terminal echoes therefore arrives in the
    // parent together with what the tool prints.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A password in the environment would make the prompt unnecessary, and the child inherits
        // whatever the test run was started with.
        unsetenv("TOLVANE_ORIGIN_PASSWORD");
        unsetenv("TOLVANE_DESTINATION_PASSWORD");
        // Leaving SALDO unpaired avoids the two refusals, so the run ends with all 120 rows.
        auto args = Args({"--origin-user", "SYSDBA", "--map", "SALDO="});
        args.insert(args.begin(), tool);
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which must not be changed or destroyed before
        // execv. By convention the first one is the program itself, and execv needs the null
        // pointer at the end to know where the list stops.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves at once, without the exit handlers and
        // destructors of the test process, of which this child is a copy; running them here could
        // remove the folder the parent is still using.
        _exit(127);
    }
    std::string seen;
    char buf[4096];
    // Gives up after 60 s without output rather than hanging the test.
    auto readUntil = [&](const std::string& what) {
        while (seen.find(what) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) {
                kill(pid, SIGKILL);
                return false;
            }
            const ssize_t n = read(master, buf, sizeof buf);
            // On Linux, reading from master fails once the child has ended and its side is closed,
            // so an error here is also the normal end of the output.
            if (n <= 0) return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    };
    // The database's name stands between these two texts. Waiting for both means that the prompt
    // has arrived to its end before anything is typed.
    ASSERT_TRUE(readUntil("Password for SYSDBA on "));
    ASSERT_TRUE(readUntil(": "));
    const std::string typed = "typed-secret-4711\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The result isn't asserted on purpose: an early return here would skip waitpid and close.
    // Whether the import finished is judged from seen at the end.
    readUntil("rows imported");
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // Had the terminal echoed the input, the typed text would have come back through master and be
    // in seen.
    EXPECT_EQ(seen.find("typed-secret-4711"), std::string::npos) << seen;
    EXPECT_NE(seen.find("120 rows imported"), std::string::npos) << seen;
}

// Texts between character sets: the CSV of refused rows is UTF-8 whatever
// the connections' character sets, and the options name those sets.
TEST(ImportToolCharsetTest, CharacterSetOptionsAndAUtf8ErrorsFile) {
    TempDir dir;
    // The destination stores WIN1252, which has é and ñ but no Ω. The _UTF8 prefix tells the
    // server the character set of each literal.
    TestDatabase origin(dir, "origen.fdb", 3, "UTF8");
    TestDatabase destination(dir, "destino.fdb", 3, "WIN1252");
    origin.Execute({"create table P (ID integer not null primary key, NOMBRE varchar(20))",
                    "insert into P values (1, _UTF8 'Año café')", "insert into P values (2, _UTF8 'Ωmega ñ')",
                    "insert into P values (3, _UTF8 'Peña')"});
    destination.Execute({"create table P (ID integer not null primary key, NOMBRE varchar(20) check (ID <> 3))"});
    origin.Release();
    destination.Release();
    const std::vector<std::string> base = {"--origin", origin.Path(), "--origin-table", "P", "--destination",
                                           destination.Path(), "--destination-table", "P", "--errors",
                                           dir.File("refused.csv")};

    // UTF8 on both sides by default: WIN1252 lacks the omega, so only row 2
    // is refused for it; row 3 breaks the check.
    RunResult r = RunTool(dir, base);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "1 rows imported");
    // This reason for row 2 comes from the server, which does the conversion when the connection
    // uses UTF8. INTEG_3 is the name Firebird gives the unnamed check: the NOT NULL and the
    // primary key before it took the numbers 1 and 2.
    EXPECT_EQ(ReadText(dir.File("refused.csv")),
              "ID,NOMBRE,error\r\n2,Ωmega ñ,\"arithmetic exception, numeric overflow, or string truncation\n"
              "Cannot transliterate character between character sets\"\r\n"
              "3,Peña,\"Operation violates CHECK constraint INTEG_3 on view or table P\nAt trigger 'CHECK_1'\"\r\n");
    // Casting to octets returns the stored bytes without conversion. ñ and é are the single bytes
    // F1 and E9, so the text really is held in WIN1252. Only row 1 was stored, so the query needs
    // no condition.
    EXPECT_EQ(destination.Scalar("select cast(NOMBRE as varchar(20) character set octets) from P"),
              "A\xF1o caf\xE9");
    destination.Release();

    // Texts travelling in WIN1252 still reach the errors file as UTF-8.
    std::vector<std::string> args = base;
    // --clear removes row 1 of the run before, which would otherwise be refused as a duplicate
    // key. The character set names are accepted in lower case.
    args.insert(args.end(), {"--origin-charset", "utf8", "--destination-charset", "win1252", "--clear",
                             "--map", "NOMBRE=NOMBRE"});
    r = RunTool(dir, args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // With a WIN1252 connection the text must be converted before it is sent, so the refusal of
    // row 2 now names the field instead of carrying a server error. The file holds this run's rows
    // only.
    EXPECT_EQ(ReadText(dir.File("refused.csv")),
              "ID,NOMBRE,error\r\n2,Ωmega ñ,Field 'NOMBRE' can't hold a character of this text\r\n"
              "3,Peña,\"Operation violates CHECK constraint INTEG_3 on view or table P\nAt trigger 'CHECK_1'\"\r\n");
    EXPECT_EQ(destination.Scalar("select cast(NOMBRE as varchar(20) character set octets) from P"),
              "A\xF1o caf\xE9");
    destination.Release();

    // An unknown name stops before any database is opened.
    args = base;
    // Element 1 is the value of --origin. The path doesn't exist, so an attempt to open it would
    // report an I/O error; that no such error appears shows that the character set's name was
    // checked first.
    args[1] = dir.File("no-such.fdb");
    args.insert(args.end(), {"--destination-charset", "KLINGON"});
    r = RunTool(dir, args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--destination-charset: unknown character set 'KLINGON'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("I/O error"), std::string::npos) << r.err;
}

// The mapping check: --check prints the findings and imports nothing; a
// normal run prints them on standard error and imports all the same.
TEST_F(ImportToolTest, CheckReportsTheFindingsAndImportsNothing) {
    // CORTA differs from the origin in two ways that the check reports: its NOMBRE is shorter, 10
    // characters against 30, and its CODIGO is required but has no field of that name in the
    // origin.
    destination->Execute({"create table CORTA (ID integer not null, NOMBRE varchar(10), CODIGO integer not null)"});
    destination->Release();
    const std::string cut = "NOMBRE VARCHAR(10) <- NOMBRE VARCHAR(30): texts longer than 10 characters may be cut";
    const std::string unpaired = "CODIGO INTEGER is NOT NULL and has no origin field: every row is refused";
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string out;
    };
    // The first case has no findings although an import would refuse rows 37 and 84: the CHECK
    // constraint on SALDO is not part of the check. In the last case CODIGO has a partner and
    // NOMBRE is left out, which is no finding because NOMBRE may be null.
    const Case cases[] = {
        {{"--check"}, 0, ""},
        {{"--check", "--destination-table", "CORTA"}, 1, cut + "\n" + unpaired + "\n"},
        {{"--check", "--destination-table", "CORTA", "--map", "CODIGO=ID", "--map", "NOMBRE="}, 0, ""},
    };
    for (const Case& c : cases) {
        const RunResult r = RunTool(dir, Args(c.extra));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(destination->Count("CLIENTES"), 0);
    EXPECT_EQ(destination->Count("CORTA"), 0);
    destination->Release();

    // 'Cliente 100' has 11 characters and the name in row 84 has 16, both too long for
    // VARCHAR(10). They are cut and stored, not refused, so the run still ends with 0 and 120
    // rows. CORTA has no SALDO, so no check applies either.
    const RunResult r = RunTool(dir, Args({"--destination-table", "CORTA", "--map", "CODIGO=ID"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 matches only at the start, so the finding must be the first thing on
    // standard error.
    EXPECT_EQ(r.err.rfind("tolvane-import: check: " + cut + "\n", 0), 0u) << r.err;
    EXPECT_EQ(LastLine(r.out), "120 rows imported");
    EXPECT_EQ(destination->Count("CORTA"), 120);
}

// --existing: the last line names each count; a wrong word or key field
// stops the run before it reads or changes anything.
TEST_F(ImportToolTest, ExistingRowsAreUpdatedOrSkippedAndCounted) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* lastLine;  // of standard output; for exit 2, what standard error says
        const char* row10;     // NOMBRE and SALDO of row 10 afterwards
    } cases[] = {
        {{"--existing", "update"}, 0, "120 rows imported: 60 inserted, 60 updated", "Cliente 10|5.00"},
        {{"--existing", "skip"}, 0, "120 rows imported: 60 inserted, 60 skipped", "viejo|5.00"},
        {{"--existing", "update", "--key", "id"}, 0, "120 rows imported: 60 inserted, 60 updated", "Cliente 10|5.00"},
        {{"--existing", "refuse"}, 1, "60 rows imported", "viejo|5.00"},
        {{"--existing", "merge"}, 2, "--existing takes refuse, update or skip, not 'merge'", "viejo|5.00"},
        {{"--existing", "update", "--key", "ID,NOPE"}, 2, "the key field NOPE is not a field of the destination table",
         "viejo|5.00"},
        {{"--existing", "skip", "--key", "ID", "--map", "ID="}, 2, "the key field ID has no origin field",
         "viejo|5.00"},
        {{"--key", "ID"}, 2, "--key matches existing rows for --existing update or skip", "viejo|5.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // Puts the destination back to 60 old rows with the keys 1 to 60, since the cases before
        // may have added or changed rows. The origin's 120 rows then fall into 60 that exist and
        // 60 that are new.
        destination->Execute({"delete from CLIENTES",
                              "execute block as declare i integer = 1; begin while (i <= 60) do begin "
                              "insert into CLIENTES (ID, NOMBRE, SALDO) values (:i, 'viejo', 5); i = i + 1; end end"});
        destination->Release();
        std::vector<std::string> args = {"--map", "SALDO=", "--errors", dir.File("refused.csv")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunTool(dir, Args(args));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find(c.lastLine), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            // Still 60 rows: the run stopped before it added any.
            EXPECT_EQ(destination->Count("CLIENTES"), 60);
        } else {
            EXPECT_EQ(LastLine(r.out), c.lastLine);
            // Also 120 with "refuse": the 60 old rows remain and the 60 new ones are stored beside
            // them.
            EXPECT_EQ(destination->Count("CLIENTES"), 120);
        }
        EXPECT_EQ(destination->Scalar("select NOMBRE || '|' || SALDO from CLIENTES where ID = 10"), c.row10);
    }
}

// Two faults of real schemas as a user meets them. A refused row whose
// computed field is NULL (a scale of 5 or more) is that row's refusal alone.
TEST(ImportToolRealSchemaTest, ARefusedRowWithANullComputedFieldRefusesOnlyItself) {
    TempDir dir;
    TestDatabase origin(dir, "origen.fdb"), destination(dir, "destino.fdb");
    // Y is computed from X, so it is null in row 1. The same row is refused because the
    // destination's X may not be null, which brings the null Y into the errors file.
    origin.Execute({"create table T (ID integer primary key, X integer, Y computed by (cast(X as numeric(18,5))))",
                    "insert into T (ID, X) values (1, null)", "insert into T (ID, X) values (2, 7)"});
    destination.Execute("create table T (ID integer primary key, X integer not null)");
    origin.Release();
    destination.Release();
    const RunResult r = RunTool(dir, {"--origin", origin.Path(), "--origin-table", "T", "--destination",
                                      destination.Path(), "--destination-table", "T", "--errors", dir.File("e.csv")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "1 rows imported");
    // Y is listed although the destination has no such field: the file shows all the origin's
    // columns. Both nulls are empty fields, hence the three commas in a row. Only the start is
    // compared, as the server's message goes on after it.
    EXPECT_EQ(ReadText(dir.File("e.csv")).rfind("ID,X,Y,error\r\n1,,,\"validation error for column \"\"T\"\".\"\"X\"\"", 0),
              0u)
        << ReadText(dir.File("e.csv"));
    EXPECT_EQ(destination.Query("select ID, X from T"), (std::vector<std::vector<std::string>>{{"2", "7"}}));
}

// A legacy database without a character set, its texts in WIN1252: with the
// defaults the check points at it and each row whose text is not UTF-8 is
// refused saying why; named as the origin's set, every character arrives.
TEST(ImportToolRealSchemaTest, ALegacyDatabaseWithoutACharacterSet) {
    TempDir dir;
    TestDatabase origin(dir, "legado.fdb", 1), destination(dir, "destino.fdb", 3, "UTF8");
    // x'41F16F' is "Año" in WIN1252. The byte F1 followed by 6F is not valid UTF-8, so row 2 is
    // the one that depends on the character set named for the origin; 'plain' is ASCII and reads
    // the same in each.
    origin.Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(20))",
                    "insert into CLIENTES values (1, 'plain')", "insert into CLIENTES values (2, x'41F16F')"});
    destination.Execute("create table CLIENTES (ID integer not null primary key, NOMBRE varchar(20))");
    origin.Release();
    destination.Release();
    const std::vector<std::string> base = {"--origin", origin.Path(), "--origin-table", "CLIENTES",
                                           "--origin-dialect", "1", "--destination", destination.Path(),
                                           "--destination-table", "CLIENTES", "--errors", dir.File("e.csv")};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(dir, args);
    };
    RunResult r = with({"--check"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "NOMBRE VARCHAR(20) <- NOMBRE VARCHAR(20): the origin's texts have no character set (NONE): they are "
              "read as texts of UTF8, the origin connection's character set, and a row whose text is not one is "
              "refused; connect the origin in the character set they are written in (WIN1252, ISO8859_1, ...)\n");
    // Naming a character set for the origin settles how its bytes are read, so the finding goes
    // away and the exit code is 0.
    r = with({"--check", "--origin-charset", "ISO8859_1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");

    r = with({});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LastLine(r.out), "1 rows imported");
    // The refused text is still written in UTF-8: its byte F1 appears as ñ, the bytes C3 B1, so
    // the file stays readable as UTF-8 throughout.
    EXPECT_EQ(ReadText(dir.File("e.csv")),
              "ID,NOMBRE,error\r\n2,A\xC3\xB1o,\"Field 'NOMBRE' has no character set (NONE) and its text is not valid "
              "UTF8, the character set of its connection: connect the origin in the character set its texts are "
              "written in (for a legacy database often WIN1252 or ISO8859_1)\"\r\n");
    EXPECT_EQ(destination.Query("select ID, NOMBRE from CLIENTES"), (std::vector<std::vector<std::string>>{{"1", "plain"}}));
    destination.Release();

    // Connected without a character set, the origin gives its bytes as they
    // are: the server can't read them as UTF-8, and the summary says so.
    r = with({"--origin-charset", "NONE", "--clear"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("\ntolvane-import: 1 row refused: Malformed string\n"), std::string::npos) << r.err;
    destination.Release();

    r = with({"--origin-charset", "WIN1252", "--clear"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "2 rows imported");
    // The bytes are compared, not the text: F1 has become C3 B1, which shows that the text was
    // converted to UTF-8 and not copied as it was.
    EXPECT_EQ(destination.Query("select ID, cast(NOMBRE as varchar(20) character set octets) from CLIENTES order by ID"),
              (std::vector<std::vector<std::string>>{{"1", "plain"}, {"2", "A\xC3\xB1o"}}));
}

// A legacy database's numbers: its NUMERIC(15,2) held as doubles round as
// the server's CAST rounds them; one out of range and a text that is no
// number refuse their rows, each saying why, with the rest; the refused
// rows' doubles are written so that they read back as the same doubles.
TEST(ImportToolRealSchemaTest, ALegacyDatabasesNumbers) {
    TempDir dir;
    TestDatabase origin(dir, "legado.fdb", 1), destination(dir, "destino.fdb");
    // In dialect 1 a NUMERIC(15,2) is stored as a double, so the values keep digits beyond the
    // second decimal. Row 80 comes to about 994.30 and row 81 to about 1018.29, so rows 81 to 240
    // exceed the destination's limit of 1000. Rows 242 and 243 each fail on a conversion.
    origin.Execute({"create table PRECIOS (ID integer not null primary key, PRECIO numeric(15,2), CODIGO varchar(10))",
                    "execute block as declare i integer = 1; begin while (i <= 240) do begin "
                    "insert into PRECIOS values (:i, :i * 1.0001234567891 + :i * :i / 7.0, :i); i = i + 1; end end",
                    "insert into PRECIOS values (241, 1.005, '1')", "insert into PRECIOS values (242, 1e20, '2')",
                    "insert into PRECIOS values (243, 3.5, 'tres')"});
    destination.Execute("create table PRECIOS (ID integer not null primary key, "
                        "PRECIO numeric(15,2) constraint PRECIO_MENOR check (PRECIO < 1000), CODIGO integer)");
    origin.Release();
    destination.Release();
    const RunResult r = RunTool(dir, {"--origin", origin.Path(), "--origin-table", "PRECIOS", "--origin-dialect", "1",
                                      "--destination", destination.Path(), "--destination-table", "PRECIOS",
                                      "--errors", dir.File("e.csv")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // 80 of the generated rows and row 241 are stored: 243 rows less 160 for the check, one for
    // its range and one for its text.
    EXPECT_EQ(LastLine(r.out), "81 rows imported");
    // The range is that of a 64-bit integer with two decimals: 9223372036854775807 becomes
    // 92233720368547758.07, and 1e20 lies far above it. Row 242 is refused for this and is not
    // counted among the check's 160.
    for (const char* line :
         {"tolvane-import: 160 rows refused: Operation violates CHECK constraint PRECIO_MENOR on view or table PRECIOS\n",
          "tolvane-import: 1 row refused: Field 'PRECIO' can't hold the value: the number is out of its range, "
          "-92233720368547758.08 to 92233720368547758.07\n",
          "tolvane-import: 1 row refused: Field 'CODIGO' can't hold the value: the text doesn't read as a number\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    // The double nearest to 1.005 lies slightly below it, so rounding its exact value would give
    // 1.00. The expected result is 1.01, as the server's CAST gives.
    EXPECT_EQ(destination.Scalar("select PRECIO from PRECIOS where ID = 241"), "1.01");
    // A value that can't be converted refuses its row; it is never stored as a null.
    EXPECT_EQ(destination.Scalar("select count(*) from PRECIOS where PRECIO is null"), "0");

    // The origin's doubles as the data layer reads them, beside the CSV's.
    tolvane::data::Connection connection("IBDatabaseLegado");
    connection.SetDatabaseName(origin.Path());
    connection.SetParams({"USER_NAME=SYSDBA"});
    connection.SetSQLDialect(1);
    tolvane::data::Transaction transaction("IBTransactionLegado", &connection);
    tolvane::data::TableCursor cursor("IBTableLegado", &connection, &transaction);
    cursor.SetTableName("PRECIOS");
    cursor.OpenTable();
    std::map<std::string, double> held;
    // Keeps each row's double under its ID as text, the form in which the CSV's first field gives
    // it.
    for (; !cursor.Eof(); cursor.Next()) held[cursor.GetValue(0).ToText()] = cursor.GetValue(1).AsFloat();
    std::istringstream csv(ReadText(dir.File("e.csv")));
    std::string line;
    std::getline(csv, line);
    // getline splits at the line feed, so the carriage return of the record's end is still on the
    // line.
    EXPECT_EQ(line, "ID,PRECIO,CODIGO,error\r");
    int rows = 0, longer = 0;
    while (std::getline(csv, line)) {
        // Data rows start with their numeric ID, so a line that starts with A can't be one of
        // them.
        if (line.empty() || line[0] == 'A') continue;  // "At trigger ...", the second line of a reason
        // Only the first two commas are used. ID and PRECIO are plain numbers without commas or
        // quotes, so cutting here is right even though the reason at the end of the line may
        // contain commas.
        const size_t a = line.find(','), b = line.find(',', a + 1);
        const std::string id = line.substr(0, a), precio = line.substr(a + 1, b - a - 1);
        // Checked first because held[id] would add an unknown ID with the value 0 and compare
        // against that.
        ASSERT_TRUE(held.count(id)) << line;
        // Compared for exact equality, with no tolerance: the text must read back as the very same
        // double.
        EXPECT_EQ(std::strtod(precio.c_str(), nullptr), held[id]) << line;
        longer += precio.size() > 16;
        ++rows;
    }
    // 160 rows refused by the check, one out of range and one with a text that is no number.
    EXPECT_EQ(rows, 162);
    EXPECT_GT(longer, 0);  // doubles that need 17 digits to read back
}
