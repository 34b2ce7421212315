// tolvane-import when the destination's server dies in the middle of a run:
// a real process, a Firebird server of this test's own on loopback killed
// outright, and the destination checked through that server once it is back.
#include "TerminalRun.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tolvane::test;

extern char** environ;

namespace {

constexpr int kRows = 60000;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}


bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Gone, or a zombie waiting for whoever adopted it.
bool ProcessEnded(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'Z';
}

// What scripts/fbserver.sh needs to run a server.
std::string MissingServerPart() {
    for (const char* part : {"/usr/sbin/firebird", "/usr/bin/isql-fb", "/usr/lib/x86_64-linux-gnu/firebird/3.0",
                             "/var/lib/firebird/3.0/system/security3.fdb"})
        if (access(part, F_OK) != 0) return part;
    return {};
}

// The port next to the shared test server's, so that parallel runs of the
// suite on other ports keep apart.
int PrivatePort() {
    if (const char* port = std::getenv("TOLVANE_TEST_PRIVATE_SERVER_PORT")) return std::atoi(port);
    if (const char* shared = std::getenv("TOLVANE_TEST_SERVER")) {
        const char* slash = std::strchr(shared, '/');
        if (slash) return std::atoi(slash + 1) + 1;
    }
    if (const char* port = std::getenv("TOLVANE_TEST_SERVER_PORT")) return std::atoi(port) + 1;
    return 30504;
}


std::string RandomPassword() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) password += letters[random() % (sizeof letters - 1)];
    return password;
}

// A Firebird server of this test's own, started and stopped with
// scripts/fbserver.sh in a folder of the test's temporary folder; the
// databases it serves live outside that folder, since a start renews it.
class PrivateServer {
public:
    PrivateServer(std::string folder, int port) : folder_(std::move(folder)), port_(port) {}
    ~PrivateServer() { Stop(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // The script's message when it fails, empty when the server listens.
    std::string Start() {
        started_ = true;
        const int code = RunScript("start");
        if (code != 0) return "scripts/fbserver.sh start ended with " + std::to_string(code) + ": " + said_;
        return {};
    }
    void Stop() {
        if (started_) RunScript("stop");
        started_ = false;
    }
    // Kills the server outright, as a crash or an out-of-memory killer would,
    // and waits until it is gone.
    bool Kill() {
        const pid_t pid = static_cast<pid_t>(std::atol(ReadFile(folder_ + "/server.pid").c_str()));
        if (pid <= 0 || kill(pid, SIGKILL) != 0) return false;
        for (int i = 0; i < 600 && !ProcessEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ProcessEnded(pid);
    }
    std::string Name(const std::string& path) const { return "127.0.0.1/" + std::to_string(port_) + ":" + path; }
    const std::string& Password() const { return password_; }

private:
    int RunScript(const char* command) {
        std::string script = SourceDir() + "/scripts/fbserver.sh";
        const std::string outPath = folder_ + ".out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        // The password goes through the environment, never a command line.
        env.push_back("TOLVANE_TEST_SERVER_PORT=" + std::to_string(port_));
        env.push_back("TOLVANE_TEST_SERVER_DIR=" + folder_);
        env.push_back("TOLVANE_TEST_SERVER_PASSWORD=" + password_);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string bash = "/bin/bash", mode = command;
        char* argv[] = {bash.data(), script.data(), mode.data(), nullptr};
        pid_t pid;
        int status = 0;
        const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned) return -1;
        waitpid(pid, &status, 0);
        said_ = ReadFile(outPath);
        unlink(outPath.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder_;
    int port_;
    std::string password_ = RandomPassword();
    std::string said_;
    bool started_ = false;
};

using Rows = std::vector<std::vector<std::string>>;

// A destination served by a server that is killed while tolvane-import is
// storing 60,000 rows into it: the program fails with exit 2 and the reason on
// standard error, without crashing, and once the server is back the
// destination holds exactly what it held before (emptied, with --clear, whose
// emptying is committed before the run begins).
TEST(ImportServerLossTest, AServerKilledMidImportLeavesTheDestinationAsBeforeTheRun) {
    if (const std::string missing = MissingServerPart(); !missing.empty()) {
        if (std::getenv("TOLVANE_TEST_REQUIRE_SERVER")) FAIL() << "the Firebird server is not installed: no " << missing;
        GTEST_SKIP() << "the Firebird server is not installed (no " << missing << ")";
    }
    const int port = PrivatePort();
    ASSERT_FALSE(Listening(port)) << "port " << port << " is taken; choose another with TOLVANE_TEST_PRIVATE_SERVER_PORT";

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
    PrivateServer server(dir.File("server"), port);  // stopped at the end, however the test ends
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
        const std::string out = ReadFile(outPath);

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
