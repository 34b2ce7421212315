// tolvane-import when a signal asks it to end, or its refused rows can't be
// written: a real process over real databases, the destination checked with
// the engine afterwards.
#include "TerminalRun.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

constexpr int kRows = 60000;


class ImportInterruptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
        origin->Execute({"create table MOVIMIENTOS (ID integer not null primary key, CONCEPTO varchar(40), "
                         "IMPORTE numeric(12,2))",
                         "execute block as declare i integer = 1; begin while (i <= 60000) do begin "
                         "insert into MOVIMIENTOS values (:i, 'Movimiento ' || :i, :i / 100.0); i = i + 1; end end"});
        destination->Execute({"create table MOVIMIENTOS (ID integer not null primary key, CONCEPTO varchar(40), "
                              "IMPORTE numeric(12,2))"});
        origin->Release();
        destination->Release();
    }
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--origin", origin->Path(), "--origin-table", "MOVIMIENTOS", "--destination",
                                      destination->Path(), "--destination-table", "MOVIMIENTOS"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // The destination as it was before each round: kept rows that a --clear
    // would empty.
    void ResetDestination() {
        destination->Execute({"delete from MOVIMIENTOS",
                              "insert into MOVIMIENTOS values (900001, 'Anterior 1', 1)",
                              "insert into MOVIMIENTOS values (900002, 'Anterior 2', 2)"});
        destination->Release();
    }

    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
};

// Many rounds of INT or TERM at a random point of a run of 60,000 rows (the
// last at its very end), with
// and without --clear: the program always ends by its own exit with 130 or
// 143, never crashes, never exits 0, and the destination holds either the
// whole run (the signal came after the commit, and it says so) or nothing of
// it (rolled back, the emptying of --clear staying).
TEST_F(ImportInterruptionTest, ASignalDuringARunRollsItBackAndEndsWithTheSignalsStatus) {
    std::mt19937 random(4711);
    int rolledBack = 0;
    for (int round = 0; round < 20; ++round) {
        const int signal = round % 2 ? SIGTERM : SIGINT;
        const bool clear = round % 4 >= 2;
        // The last round waits for the last row: the signal meets the commit.
        const int atRow = round == 19 ? kRows : 1 + static_cast<int>(random() % kRows);
        SCOPED_TRACE("round " + std::to_string(round) + (clear ? " with --clear" : "") + ", signal " +
                     std::to_string(signal) + " at row " + std::to_string(atRow));
        ResetDestination();

        TerminalRun run(Args(clear ? std::vector<std::string>{"--clear"} : std::vector<std::string>{}));
        ASSERT_TRUE(run.Started());
        run.ReadUntil([&](const std::string&) { return run.RowsShown() >= atRow; });
        kill(run.Pid(), signal);
        const int status = run.Finish();
        const std::string& said = run.Output();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                       << said;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << said;
        const int rows = destination->Count("MOVIMIENTOS");
        const int kept = std::stoi(destination->Scalar("select count(*) from MOVIMIENTOS where ID > 900000"));
        if (Contains(said, "after the import was stored")) {
            EXPECT_EQ(rows, kRows + (clear ? 0 : 2)) << said;
            EXPECT_TRUE(Contains(said, "60000 rows imported")) << said;
        } else {
            EXPECT_TRUE(Contains(said, "the import was cancelled and rolled back; nothing of it is stored") ||
                        Contains(said, "the import was cancelled and rolled back (an emptying"))
                << said;
            EXPECT_EQ(rows - kept, 0) << said;
            // --clear empties the table first, in a transaction of its own.
            if (!clear) {
                EXPECT_EQ(kept, 2);
            }
            ++rolledBack;
        }
        EXPECT_TRUE(Contains(said, signal == SIGINT ? "interrupted (SIGINT)" : "interrupted (SIGTERM)")) << said;
        destination->Release();
    }
    EXPECT_GT(rolledBack, 0) << "no round stopped a run midway";
}

// Before the run has begun (here: at the password prompt) there is nothing to
// undo: the program says so and ends, the terminal's echo back on.
TEST_F(ImportInterruptionTest, ASignalBeforeTheImportEndsAtOnceAndChangesNothing) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ResetDestination();
        TerminalRun run(Args({"--origin-user", "SYSDBA", "--clear"}));
        ASSERT_TRUE(run.ReadUntil([](const std::string& out) { return Contains(out, "Password for SYSDBA on "); }));
        kill(run.Pid(), signal);
        const int status = run.Finish();
        ASSERT_TRUE(WIFEXITED(status)) << run.Output();
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(Contains(run.Output(), "before the import began; nothing was changed")) << run.Output();
        EXPECT_EQ(destination->Count("MOVIMIENTOS"), 2);
        destination->Release();
    }
}

// A destination whose file can't grow, as on a full disk (here the file
// size limit of the process): the run fails as a whole, with the reason on
// standard error, and is never reported as refused rows.
TEST_F(ImportInterruptionTest, ADestinationThatCantGrowFailsTheWholeRun) {
    ResetDestination();
    struct stat file {};
    ASSERT_EQ(stat(destination->Path().c_str(), &file), 0);
    const long limitKb = static_cast<long>(file.st_size / 1024) + 256;
    const std::string errors = dir.File("refused.csv");
    TerminalRun::Options limited;
    limited.shellPrefix = "trap '' XFSZ; ulimit -f " + std::to_string(limitKb);
    TerminalRun run(Args({"--errors", errors}), limited);
    const int status = run.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << run.Output();
    EXPECT_EQ(WEXITSTATUS(status), 2) << run.Output();
    // Firebird 3 says "I/O error during write"; Firebird 4 names the call
    // that failed ("operating system directive fallocate failed", "File too
    // large").
    EXPECT_TRUE(Contains(run.Output(), "tolvane-import: I/O error") ||
                (Contains(run.Output(), "tolvane-import: operating system directive") &&
                 Contains(run.Output(), "File too large")))
        << run.Output();
    EXPECT_FALSE(Contains(run.Output(), "rows imported")) << run.Output();
    struct stat refused {};
    EXPECT_TRUE(stat(errors.c_str(), &refused) != 0 || refused.st_size == 0) << "rows reported as refused";
    EXPECT_EQ(destination->Query("select ID from MOVIMIENTOS order by ID"),
              (std::vector<std::vector<std::string>>{{"900001"}, {"900002"}}));
}

}  // namespace
