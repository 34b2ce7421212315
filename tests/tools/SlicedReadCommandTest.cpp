// tolvane-import from a Firebird 4 server with its client through a slow link
// (15 ms each way), where the origin is read in slices through several
// attachments: every row arrives as it is, and the refused ones are refused
// in the origin's order with their reasons, as over loopback.
#include "DelayRelay.h"
#include "TerminalRun.h"
#include "TestSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace tolvane::test;

TEST(SlicedReadCommandTest, AnImportThroughASlowLinkArrivesAsOverLoopback) {
    TOLVANE_REQUIRE_BATCH_ROUTE(server);
    TempDir dir;
    const char* const table =
        "create table T (ID bigint not null primary key, NOMBRE varchar(30), IMPORTE numeric(15,2), "
        "NOTA blob sub_type text, CLAVE integer constraint CLAVE_UNICA unique)";
    TestDatabase origin(dir, "origen.fdb");
    origin.Execute({"create table T (ID bigint not null primary key, NOMBRE varchar(30), IMPORTE numeric(15,2), "
                    "NOTA blob sub_type text, CLAVE integer)",
                    // Keys spread unevenly, below zero and with a far one.
                    "execute block as declare i integer = 1; begin while (i <= 60000) do begin "
                    "insert into T values (iif(:i < 40000, :i * 2, :i * 50) - 20000, 'fila ' || :i, :i / 3.0, "
                    "iif(mod(:i, 9973) = 0, 'nota ' || :i, null), iif(mod(:i, 7919) = 0, 1, :i)); i = i + 1; end end",
                    "insert into T values (9000000000000000000, 'lejos', 1, null, 0)"});
    TestDatabase loopback(dir, "loopback.fdb"), slow(dir, "slow.fdb");
    for (TestDatabase* db : {&loopback, &slow}) db->Execute(table);
    origin.Release();
    loopback.Release();
    slow.Release();

    const int serverPort = std::stoi(server.address.substr(server.address.find('/') + 1));
    tolvane::bench::DelayRelay relay(serverPort, std::chrono::milliseconds(15));
    const std::string through = "127.0.0.1/" + std::to_string(relay.Port()) + ":";
    TerminalRun::Options options;
    options.environment["TOLVANE_ORIGIN_PASSWORD"] = server.password;
    options.environment["TOLVANE_DESTINATION_PASSWORD"] = server.password;
    TestDatabase watch(server.Name(origin.Path()), "SYSDBA", server.password);
    auto run = [&](const std::string& originName, TestDatabase& destination, const std::string& errors,
                   int& mostAttachments) {
        TerminalRun command({"--origin", originName, "--origin-user", "SYSDBA", "--origin-table", "T",
                             "--destination", server.Name(destination.Path()), "--destination-user", "SYSDBA",
                             "--destination-table", "T", "--errors", dir.File(errors)},
                            options);
        // The program's attachments to the origin while it runs, looked at
        // as its progress line moves.
        mostAttachments = 0;
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        command.ReadUntil([&](const std::string&) {
            if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(20)) return false;
            last = std::chrono::steady_clock::now();
            const std::string count = watch.Scalar(
                "select count(*) from MON$ATTACHMENTS where MON$REMOTE_PROCESS containing 'tolvane-import'");
            mostAttachments = std::max(mostAttachments, std::stoi(count));
            return false;
        });
        const int status = command.Finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command.Output();
        return command.Output();
    };
    int direct = 0, sliced = 0;
    const std::string overLoopback = run(server.Name(origin.Path()), loopback, "loopback.csv", direct);
    const std::string overTheLink = run(through + origin.Path(), slow, "slow.csv", sliced);
    EXPECT_LE(direct, 2);
    EXPECT_GT(sliced, 4);
    const char* const content = "select ID, NOMBRE, IMPORTE, NOTA, CLAVE from T order by ID";
    EXPECT_EQ(slow.Query(content), loopback.Query(content));
    // Every row but the seven repeating a key that row 1 holds.
    EXPECT_EQ(slow.Scalar("select count(*) from T"), "59994");
    EXPECT_EQ(ReadText(dir.File("slow.csv")), ReadText(dir.File("loopback.csv")));
    EXPECT_TRUE(Contains(ReadText(dir.File("slow.csv")), "CLAVE_UNICA"));
}
