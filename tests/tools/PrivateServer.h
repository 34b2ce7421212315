#pragma once
// A Firebird server of a test's own on loopback, which the test may kill
// outright and start again: started and stopped with scripts/fbserver.sh in a
// folder of the test's temporary folder, on the port next to the shared test
// server's so that parallel runs of the suite on other ports keep apart.

#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvane::test {

inline bool Listening(int port) {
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
inline bool ProcessEnded(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'Z';
}

// What scripts/fbserver.sh needs to run a server; empty when all is there.
inline std::string MissingServerPart() {
    for (const char* part : {"/usr/sbin/firebird", "/usr/bin/isql-fb", "/usr/lib/x86_64-linux-gnu/firebird/3.0",
                             "/var/lib/firebird/3.0/system/security3.fdb"})
        if (access(part, F_OK) != 0) return part;
    return {};
}

// The port next to the shared test server's.
inline int PrivatePort() {
    if (const char* port = std::getenv("TOLVANE_TEST_PRIVATE_SERVER_PORT")) return std::atoi(port);
    if (const char* shared = std::getenv("TOLVANE_TEST_SERVER")) {
        const char* slash = std::strchr(shared, '/');
        if (slash) return std::atoi(slash + 1) + 1;
    }
    if (const char* port = std::getenv("TOLVANE_TEST_SERVER_PORT")) return std::atoi(port) + 1;
    return 30504;
}

inline std::string RandomPassword() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) password += letters[random() % (sizeof letters - 1)];
    return password;
}

// The databases it serves live outside its folder, since a start renews it.
// Tests that run at the same time take the port in turn: each holds it from
// its server's creation to its end.
class PrivateServer {
public:
    // `aliases`: lines "alias = /path/db.fdb" for the server's databases.conf.
    PrivateServer(std::string folder, int port, std::string aliases = {})
        : folder_(std::move(folder)), port_(port), aliases_(std::move(aliases)) {
        const std::string lock = "/tmp/tolvane-private-server-" + std::to_string(port_) + ".lock";
        lock_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0) flock(lock_, LOCK_EX);
    }
    ~PrivateServer() {
        Stop();
        if (lock_ >= 0) close(lock_);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // The script's message when it fails, empty when the server listens.
    std::string Start() {
        if (!started_ && Listening(port_))
            return "port " + std::to_string(port_) + " is taken; choose another with TOLVANE_TEST_PRIVATE_SERVER_PORT";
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
        const pid_t pid = static_cast<pid_t>(std::atol(ReadText(folder_ + "/server.pid").c_str()));
        if (pid <= 0 || kill(pid, SIGKILL) != 0) return false;
        for (int i = 0; i < 600 && !ProcessEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ProcessEnded(pid);
    }
    std::string Name(const std::string& path) const { return "127.0.0.1/" + std::to_string(port_) + ":" + path; }
    const std::string& Password() const { return password_; }
    int Port() const { return port_; }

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
        env.push_back("TOLVANE_TEST_SERVER_ALIASES=" + aliases_);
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
        said_ = ReadText(outPath);
        unlink(outPath.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder_;
    int port_;
    std::string aliases_;
    std::string password_ = RandomPassword();
    std::string said_;
    bool started_ = false;
    int lock_ = -1;
};

}  // namespace tolvane::test

// Skips the test when the Firebird server is not installed, or fails it when
// the test script asked for the server tests to run.
#define TOLVANE_REQUIRE_PRIVATE_SERVER()                                                                   \
    if (const std::string missing = ::tolvane::test::MissingServerPart(); !missing.empty()) {              \
        if (std::getenv("TOLVANE_TEST_REQUIRE_SERVER")) FAIL() << "the Firebird server is not installed: no " << missing; \
        GTEST_SKIP() << "the Firebird server is not installed (no " << missing << ")";                     \
    }
