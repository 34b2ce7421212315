// The triggers a database copy switches off (--no-triggers) on a user's bad
// day: the program killed, the destination's server killed mid-table or while
// the broken cycle keys are set, and brought back or not, a full disk, a
// recorded server that never answers. A real process over real databases and
// servers; the destination compared with the engine before and after, its
// triggers' states read from the catalogue.
#include "CopiedDatabase.h"
#include "ExampleCopy.h"
#include "PrivateServer.h"
#include "SilentServer.h"
#include "SmallFileSystem.h"
#include "TerminalRun.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace tolvane::test;

namespace {

constexpr int kParents = 20000, kChildren = 60000;

// PADRE and HIJO refer to each other (PADRE.JEFE to HIJO; HIJO.PADRE, which
// can't be NULL, to PADRE): the copy breaks the cycle at PADRE.JEFE, which it
// sets once both tables are in, one row at a time. Both tables have a
// trigger in the destination, which holds a row of each.
void MakeSchema(TestDatabase& db) {
    db.Execute({"create table PADRE (ID integer not null primary key, JEFE integer)",
                "create table HIJO (ID integer not null primary key, PADRE integer not null references PADRE (ID), "
                "V varchar(30))",
                "alter table PADRE add foreign key (JEFE) references HIJO (ID)"});
}

void MakeOrigin(const TempDir& dir, const std::string& name) {
    TestDatabase origin(dir, name);
    MakeSchema(origin);
    origin.Execute({"execute block as declare i integer = 1; begin while (i <= " + std::to_string(kParents) +
                        ") do begin insert into PADRE values (:i, null); i = i + 1; end end",
                    "execute block as declare i integer = 1; begin while (i <= " + std::to_string(kChildren) +
                        ") do begin insert into HIJO values (:i, mod(:i, " + std::to_string(kParents) +
                        ") + 1, 'hijo ' || :i); i = i + 1; end end",
                    "update PADRE set JEFE = ID"});
}

void MakeDestination(const TempDir& dir, const std::string& name) {
    TestDatabase destination(dir, name);
    MakeSchema(destination);
    destination.Execute({"create trigger HIJO_BI for HIJO before insert as begin new.V = upper(new.V); end",
                         "create trigger PADRE_BI for PADRE before insert as begin new.JEFE = null; end",
                         "insert into PADRE values (7, null)", "insert into HIJO values (1, 7, 'antes')",
                         "update PADRE set JEFE = 1"});
}

// Both tables' rows and the triggers' states.
std::vector<Rows> Everything(TestDatabase& db) {
    return {TableRows(db, "PADRE"), TableRows(db, "HIJO"), {{TriggerStates(db)}}};
}

const std::vector<Rows> kDestinationBefore = {
    {{"7", "1"}}, {{"1", "7", "ANTES"}}, {{"HIJO_BI=0 PADRE_BI=0"}}};

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) files.push_back(e.path());
    return files;
}

class TriggerFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeOrigin(dir, "origen.fdb");
        options.environment["XDG_CONFIG_HOME"] = dir.File("config");
    }
    std::string RecordFolder() const { return dir.File("config") + "/tolvane/switched-off-triggers"; }
    TerminalRun::Options In(const std::string& folder) const {
        TerminalRun::Options o = options;
        o.folder = folder;
        return o;
    }
    static int Status(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

    TempDir dir;
    TerminalRun::Options options;
};

// A run killed outright (SIGKILL) in one folder leaves its destination's
// triggers off. A start in another folder, whose destination of the same
// name is a copy of it (the same creation time) with a trigger off on
// purpose, changes nothing there and names the record it leaves alone; the
// next start that uses the first destination switches its triggers back on.
TEST_F(TriggerFaultTest, ARunKilledInOneFolderIsDoneOnlyInItsOwnDatabase) {
    TempDir first, second;
    MakeDestination(first, "destino.fdb");
    std::filesystem::copy_file(first.File("destino.fdb"), second.File("destino.fdb"));
    TestDatabase other(second.File("destino.fdb"), "SYSDBA", "", 3);
    other.Execute("alter trigger HIJO_BI inactive");
    const std::vector<Rows> otherBefore = Everything(other);
    other.Release();
    const std::vector<std::string> args = {"--origin", dir.File("origen.fdb"), "--destination", "destino.fdb",
                                           "--all-tables"};
    {
        std::vector<std::string> killedArgs = args;
        killedArgs.push_back("--no-triggers");
        TerminalRun killed(killedArgs, In(first.Path()));
        ASSERT_TRUE(killed.ReadUntilRowsShown(kChildren / 3)) << killed.Output();
        kill(killed.Pid(), SIGKILL);
        killed.Finish();
    }
    TestDatabase destination(first.File("destino.fdb"), "SYSDBA", "", 3);
    EXPECT_EQ(TriggerStates(destination), "HIJO_BI=1 PADRE_BI=1");
    destination.Release();
    ASSERT_EQ(FilesIn(RecordFolder()).size(), 1u);

    std::vector<std::string> checkArgs = args;
    checkArgs.push_back("--check");
    TerminalRun elsewhere(checkArgs, In(second.Path()));
    EXPECT_EQ(Status(elsewhere.Finish()), 1) << elsewhere.Output();
    EXPECT_TRUE(Contains(elsewhere.Output(), "triggers a run left switched off in " + first.File("destino.fdb") +
                                                 " are still off: HIJO_BI, PADRE_BI; the next run that uses it"))
        << elsewhere.Output();
    EXPECT_EQ(Everything(other), otherBefore);
    other.Release();
    EXPECT_EQ(TriggerStates(destination), "HIJO_BI=1 PADRE_BI=1");
    destination.Release();
    EXPECT_EQ(FilesIn(RecordFolder()).size(), 1u);

    TerminalRun there(checkArgs, In(first.Path()));
    EXPECT_EQ(Status(there.Finish()), 1) << there.Output();
    EXPECT_TRUE(Contains(there.Output(), "triggers a run left switched off were switched back on in " +
                                             first.File("destino.fdb") + ": HIJO_BI, PADRE_BI"))
        << there.Output();
    EXPECT_EQ(Everything(destination), kDestinationBefore);
    EXPECT_TRUE(FilesIn(RecordFolder()).empty());
}

// The destination's server killed while a run with --no-triggers goes: in
// the middle of a table, or while the broken cycle's keys are being set. The
// run fails with status 2 and rolls back; it tries the triggers again and,
// once the server is back, switches them on and says so. When the server
// stays away longer than the run waits, it names the triggers left off and
// their database, keeps the record, and the next start on the server switches
// them on.
TEST_F(TriggerFaultTest, AServerKilledMidRunGetsItsTriggersBackOnceItIsBack) {
    TOLVANE_REQUIRE_PRIVATE_SERVER();
    TempDir served;
    MakeDestination(served, "destino.fdb");
    PrivateServer server(dir.File("server"), PrivatePort());
    ASSERT_EQ(server.Start(), "");
    const std::string destinationName = server.Name(served.File("destino.fdb"));
    const auto attach = [&] { return std::make_unique<TestDatabase>(destinationName, "SYSDBA", server.Password()); };
    options.environment["TOLVANE_DESTINATION_PASSWORD"] = server.Password();
    const std::vector<std::string> args = {"--origin", dir.File("origen.fdb"), "--destination", destinationName,
                                           "--destination-user", "SYSDBA", "--all-tables"};

    enum class Moment { MidTable, SettingKeys };
    const struct Case {
        const char* what;
        Moment moment;
        bool backInTime;
    } cases[] = {{"mid-table, back at once", Moment::MidTable, true},
                 {"setting the broken keys, back at once", Moment::SettingKeys, true},
                 {"mid-table, back too late", Moment::MidTable, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> runArgs = args;
        runArgs.push_back("--no-triggers");
        TerminalRun run(runArgs, options);
        if (c.moment == Moment::MidTable) {
            ASSERT_TRUE(run.ReadUntilRowsShown(kChildren / 2)) << run.Output();
        } else {
            // The broken key's update is prepared once both tables are in.
            auto monitor = attach();
            bool setting = false;
            for (int i = 0; i < 3000 && !setting; ++i) {
                setting = monitor->Scalar("select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID <> "
                                          "current_connection and MON$SQL_TEXT containing "
                                          "'RDB$RECORD_VERSION = CURRENT_TRANSACTION'") != "0";
                if (!setting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_TRUE(setting) << run.Output();
        }
        ASSERT_TRUE(server.Kill());
        if (c.backInTime) {
            ASSERT_EQ(server.Start(), "");
        }
        const int status = run.Finish();
        const std::string& said = run.Output();
        EXPECT_EQ(Status(status), 2) << said;
        EXPECT_TRUE(Contains(said, "the triggers HIJO_BI, PADRE_BI of " + destinationName +
                                       " could not be switched back on ("))
            << said;
        if (c.backInTime) {
            EXPECT_TRUE(Contains(said, "the triggers HIJO_BI, PADRE_BI of " + destinationName +
                                           " were switched back on (at try "))
                << said;
            EXPECT_TRUE(FilesIn(RecordFolder()).empty());
        } else {
            EXPECT_TRUE(Contains(said, "the triggers HIJO_BI, PADRE_BI of " + destinationName +
                                           " are still switched off ("))
                << said;
            EXPECT_TRUE(Contains(said, "; the next run that uses it, or the next start of the window program, "
                                       "switches them back on"))
                << said;
            ASSERT_EQ(FilesIn(RecordFolder()).size(), 1u);
            ASSERT_EQ(server.Start(), "");
            auto destination = attach();
            EXPECT_EQ(TriggerStates(*destination), "HIJO_BI=1 PADRE_BI=1");
            destination.reset();
            std::vector<std::string> checkArgs = args;
            checkArgs.push_back("--check");
            TerminalRun next(checkArgs, options);
            EXPECT_EQ(Status(next.Finish()), 1) << next.Output();
            EXPECT_TRUE(Contains(next.Output(), "triggers a run left switched off were switched back on in " +
                                                    destinationName + ": HIJO_BI, PADRE_BI"))
                << next.Output();
            EXPECT_TRUE(FilesIn(RecordFolder()).empty());
        }
        auto destination = attach();
        EXPECT_EQ(Everything(*destination), kDestinationBefore);
    }
}

// The destination on a full disk: the run fails with status 2, naming the
// disk; nothing of it is stored; the triggers are on again (once the disk has
// room again when switching them on needs it) and no record is left.
TEST_F(TriggerFaultTest, AFullDiskLeavesTheDestinationAndItsTriggersAsTheyWere) {
    TempDir made;
    MakeDestination(made, "destino.fdb");
    // As small as the destination, and a little more.
    const long size = static_cast<long>(std::filesystem::file_size(made.File("destino.fdb")));
    SmallFileSystem disk(dir.File("disk"), size + 2 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a small file system can't be mounted here: " << disk.Why();
    const std::string destinationPath = dir.File("disk") + "/destino.fdb";
    std::filesystem::copy_file(made.File("destino.fdb"), destinationPath);
    // Room for a part of the rows only; what switching the triggers back on
    // may need comes free once the run says it tries again.
    const std::string filler = dir.File("disk") + "/relleno";
    std::ofstream(filler) << std::string(1024 * 1024, 'x');

    TerminalRun run({"--origin", dir.File("origen.fdb"), "--destination", destinationPath, "--all-tables",
                     "--no-triggers"},
                    options);
    run.ReadUntil([](const std::string& said) { return Contains(said, "trying again for up to"); });
    std::filesystem::remove(filler);
    const int status = run.Finish();
    const std::string& said = run.Output();
    EXPECT_EQ(Status(status), 2) << said;
    EXPECT_TRUE(Contains(said, "No space left on device")) << said;
    EXPECT_FALSE(Contains(said, "rows imported")) << said;
    TestDatabase destination(destinationPath, "SYSDBA", "", 3);
    EXPECT_EQ(Everything(destination), kDestinationBefore);
    destination.Release();
    EXPECT_TRUE(FilesIn(RecordFolder()).empty());
}

// A record of a server that takes connections and never answers: a start
// that doesn't use it doesn't wait on it, names it, and leaves it.
TEST_F(TriggerFaultTest, AStartDoesNotWaitOnARecordedServerItIsNotAskedToUse) {
    SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string silentName = silent.Name("/datos/lejos.fdb");
    std::filesystem::create_directories(RecordFolder());
    std::ofstream(RecordFolder() + "/triggers-999999-1.txt") << silent.RecordOf("/datos/lejos.fdb", "LEJOS_BI");
    MakeDestination(dir, "destino.fdb");

    TerminalRun run({"--origin", dir.File("origen.fdb"), "--destination", dir.File("destino.fdb"), "--all-tables",
                     "--check"},
                    options);
    EXPECT_EQ(Status(run.Finish()), 1) << run.Output();  // the check's findings: the cycle, the triggers
    EXPECT_TRUE(Contains(run.Output(), "triggers a run left switched off in " + silentName +
                                           " are still off: LEJOS_BI; the next run that uses it"))
        << run.Output();
    EXPECT_EQ(FilesIn(RecordFolder()).size(), 1u);
}

}  // namespace
