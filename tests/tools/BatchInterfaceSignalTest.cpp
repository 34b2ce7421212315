// SIGINT while tolvane-import sends its rows through the batch interface of
// the Firebird 4 server with its client: nothing of the run stays.
#include "TerminalRun.h"
#include "TestSupport.h"

#include <signal.h>
#include <sys/wait.h>

using namespace tolvane::test;

TEST(BatchInterfaceSignalTest, SigintMidBatchLeavesTheDestinationAsItWas) {
    TOLVANE_REQUIRE_BATCH_ROUTE(server);
    TempDir dir;
    const char* const table = "create table T (ID integer not null primary key, A varchar(20), B blob sub_type text)";
    TestDatabase origin(dir, "origen.fdb");
    origin.Execute({table, "execute block as declare i integer = 1; begin while (i <= 200000) do begin "
                           "insert into T values (:i, 'fila ' || :i, iif(mod(:i, 100) = 0, 'nota ' || :i, null)); "
                           "i = i + 1; end end"});
    TestDatabase destination(dir, "destino.fdb");
    destination.Execute({table, "insert into T values (0, 'antes', 'nota vieja')"});
    const auto before = destination.Query("select ID, A, B from T");
    origin.Release();
    destination.Release();
    TerminalRun::Options options;
    options.environment["TOLVANE_ORIGIN_PASSWORD"] = server.password;
    options.environment["TOLVANE_DESTINATION_PASSWORD"] = server.password;
    // Signalled inside a batch of its rows: between its first rows and its
    // last, while they are added or run.
    for (int rows : {7000, 42000}) {
        SCOPED_TRACE(rows);
        TerminalRun run({"--origin", server.Name(origin.Path()), "--origin-user", "SYSDBA", "--origin-table", "T",
                         "--destination", server.Name(destination.Path()), "--destination-user", "SYSDBA",
                         "--destination-table", "T"},
                        options);
        ASSERT_TRUE(run.ReadUntilRowsShown(rows)) << run.Output();
        kill(run.Pid(), SIGINT);
        const int status = run.Finish();
        ASSERT_TRUE(WIFEXITED(status)) << run.Output();
        EXPECT_EQ(WEXITSTATUS(status), 130) << run.Output();
        EXPECT_EQ(destination.Query("select ID, A, B from T"), before);
        destination.Release();
    }
}
