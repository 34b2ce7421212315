// tolvane-import when the destination's server dies in the middle of a run:
// a real process, a Firebird server of this test's own on loopback killed
// outright, and the destination checked through that server once it is back.
#include "PrivateServer.h"
#include "TerminalRun.h"
#include "TestSupport.h"

#include <sys/wait.h>

#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

constexpr int kRows = 60000;


using Rows = std::vector<std::vector<std::string>>;

// A destination served by a server that is killed while tolvane-import is
// storing 60,000 rows into it: the program fails with exit 2 and the reason on
// standard error, without crashing, and once the server is back the
// destination holds exactly what it held before (emptied, with --clear, whose
// emptying is committed before the run begins).
TEST(ImportServerLossTest, AServerKilledMidImportLeavesTheDestinationAsBeforeTheRun) {
    TOLVANE_REQUIRE_PRIVATE_SERVER();

    TempDir dir;
    {
        TestDatabase origin(dir, "origen.fdb");
        origin.Execute({"create table MOVIMIENTOS (ID integer not null primary key, CONCEPTO varchar(40), "
                        "IMPORTE numeric(12,2))",
                        "execute block as declare i integer = 1; begin while (i <= 60000) do begin "
                        "insert into MOVIMIENTOS values (:i, 'Movimiento ' || :i, :i / 100.0); i = i + 1; end end"});
        TestDatabase destination(dir, "destino.fdb");
        destination.Execute({"create table MOVIMIENTOS (ID integer not null primary key, CONCEPTO varchar(40), "
                             "IMPORTE numeric(12,2))"});
    }
    PrivateServer server(dir.File("server"), PrivatePort());  // stopped at the end, however the test ends
    const std::string destinationName = server.Name(dir.File("destino.fdb"));
    ASSERT_EQ(server.Start(), "");

    const Rows before = {{"900001", "Anterior 1", "1.00"}, {"900002", "Anterior 2", "2.00"}};
    // Early in the run, and halfway through it.
    const struct Case {
        bool clear;
        int killAtRow;
    } cases[] = {{false, kRows / 10}, {true, kRows / 10}, {false, kRows / 2}, {true, kRows / 2}};
    for (const Case& c : cases) {
        const bool clear = c.clear;
        SCOPED_TRACE(std::string(clear ? "with --clear" : "without --clear") + ", killed at row " +
                     std::to_string(c.killAtRow));
        {
            TestDatabase destination(destinationName, "SYSDBA", server.Password());
            destination.Execute({"delete from MOVIMIENTOS",
                                 "insert into MOVIMIENTOS values (900001, 'Anterior 1', 1)",
                                 "insert into MOVIMIENTOS values (900002, 'Anterior 2', 2)"});
        }
        std::vector<std::string> args = {"--origin", dir.File("origen.fdb"), "--origin-table", "MOVIMIENTOS",
                                         "--destination", destinationName, "--destination-table", "MOVIMIENTOS",
                                         "--destination-user", "SYSDBA"};
        if (clear) args.push_back("--clear");
        const std::string outPath = dir.File("stdout.txt");
        TerminalRun::Options options;
        options.environment["TOLVANE_DESTINATION_PASSWORD"] = server.Password();
        options.outputFile = outPath;
        TerminalRun run(args, options);
        ASSERT_TRUE(run.Started());
        // Killed once the run is under way, rows already sent to the server.
        ASSERT_TRUE(run.ReadUntilRowsShown(c.killAtRow)) << run.Output();
        ASSERT_LT(run.RowsShown(), kRows) << "the run ended before the server could be killed";
        ASSERT_TRUE(server.Kill());
        const int status = run.Finish();
        const std::string& said = run.Output();
        const std::string out = ReadText(outPath);

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                       << said;
        EXPECT_EQ(WEXITSTATUS(status), 2) << said;
        // The reason follows the progress line, on standard error.
        const size_t reason = said.find("tolvane-import: ", run.LastProgressLine());
        ASSERT_NE(reason, std::string::npos) << said;
        EXPECT_GT(said.find_first_of("\r\n", reason), reason + 16) << "no reason given:\n" << said;
        EXPECT_FALSE(Contains(said, "refused")) << said;
        EXPECT_FALSE(Contains(out, "rows imported")) << out;

        ASSERT_EQ(server.Start(), "");
        TestDatabase destination(destinationName, "SYSDBA", server.Password());
        EXPECT_EQ(destination.Query("select ID, CONCEPTO, IMPORTE from MOVIMIENTOS order by ID"),
                  clear ? Rows{} : before);
    }
}

}  // namespace
