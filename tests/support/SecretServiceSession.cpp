/*
 * Starts a shell under dbus-run-session with pipes as its standard input and output, and reads
 * from it the address of the new bus. For an unlocked keyring the password goes down the input
 * pipe first, so the address arrives only once the daemon has taken it. Environment turns the
 * address and folder into variables, which Enter applies to this process and Run to a child shell.
 * The write end of the input pipe holds the session open, and the destructor closes it before
 * waiting for the process.
 */
#include "SecretServiceSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace tolvane::test {
namespace {

// With PATH unset two standard folders are searched; an empty entry, which a shell takes as the
// current folder, is passed over.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The pointers lead into the strings' own buffers, so the vector passed in must stay alive and
// unchanged until the spawn call returns. The closing null ends the array, as argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A line from `fd`, waiting at most `seconds`; nothing at its end or after.
std::optional<std::string> ReadLine(int fd, int seconds) {
    std::string line;
    // One deadline covers the whole line: if the first byte takes 12 of 30 seconds, 18 remain for
    // the rest. Reading single bytes takes nothing beyond the newline.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (char c = 0; c != '\n';) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        if (read(fd, &c, 1) != 1) return std::nullopt;
        if (c != '\n') line += c;
    }
    return line;
}

}  // namespace

SecretServiceSession::SecretServiceSession(const TempDir& dir, Keyring keyring) : folder_(dir.File("keyring")) {
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"}) {
        if (!OnPath(program)) {
            failure_ = std::string(program) + " is not installed (Debian packages dbus and gnome-keyring)";
            return;
        }
    }
    // The empty name makes the folder itself, which must come before those inside it. Results are
    // ignored, so folders left by an earlier session are used again.
    for (const char* sub : {"", "/home", "/data", "/config", "/cache", "/run"}) mkdir((folder_ + sub).c_str(), 0700);
    int input[2], output[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; a shell holding its own write
    // end would never see its input end. The copies made by dup2 stay open.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        failure_ = "no pipe";
        return;
    }
    // The session's own home and folders, no display for a prompt to open
    // on, nothing of the desktop's session bus.
    std::vector<std::string> env = EnvironmentWith({{"HOME", folder_ + "/home"},
                                                    {"XDG_DATA_HOME", folder_ + "/data"},
                                                    {"XDG_CONFIG_HOME", folder_ + "/config"},
                                                    {"XDG_CACHE_HOME", folder_ + "/cache"},
                                                    {"XDG_RUNTIME_DIR", folder_ + "/run"},
                                                    {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                                    {"DISPLAY", std::nullopt},
                                                    {"WAYLAND_DISPLAY", std::nullopt}});
    // The keyring's password comes on the first line of standard input;
    // the session then lives until the rest of it ends.
    const std::string unlock =
        "IFS= read -r password; printf %s \"$password\" | "
        "gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1; ";
    // A failed unlock exits before the address is printed, so ReadLine meets the end of the output
    // instead of a line.
    std::vector<std::string> args = {
        "dbus-run-session", "--", "/bin/sh", "-c",
        (keyring == Keyring::Unlocked ? unlock : std::string()) +
            "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; read -r rest"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "/session.log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    if (spawned != 0) {
        // The destructor relies on this to know there is no process to wait for.
        pid_ = -1;
        close(output[0]);
        failure_ = "dbus-run-session could not be started";
        return;
    }
    // The newline ends the shell's first read; without it the shell would go on waiting.
    const std::string password = "keyring-of-the-test\n";
    if (keyring == Keyring::Unlocked && write(input_, password.data(), password.size()) < 0) failure_ = "no input";
    const std::optional<std::string> address = ReadLine(output[0], 30);
    close(output[0]);
    if (!address || address->empty()) {
        std::ifstream log(folder_ + "/session.log");
        std::stringstream said;
        said << log.rdbuf();
        failure_ = "the session didn't start: " + said.str();
        return;
    }
    address_ = *address;
}

SecretServiceSession::~SecretServiceSession() {
    if (input_ >= 0) close(input_);  // the session's shell reads the end of its input, and the bus goes with it
    if (pid_ <= 0) return;
    // Waits up to about ten seconds, 1000 times 10 ms, before sending SIGTERM.
    for (int waited = 0; waited < 1000; ++waited) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::map<std::string, std::optional<std::string>> SecretServiceSession::Environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", address_},
            {"XDG_RUNTIME_DIR", folder_ + "/run"},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

// The changes last for the rest of the process, as nothing here puts the old values back.
void SecretServiceSession::Enter() const {
    for (const auto& [name, value] : Environment()) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::optional<std::string> SecretServiceSession::Run(const std::string& command) const {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> env = EnvironmentWith(Environment());
    std::vector<std::string> args = {"/bin/sh", "-c", command};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this copy of the write end stayed open, the read loop would never reach the end of the
    // output.
    close(output[1]);
    std::string out;
    char buf[4096];
    // The output is drained before waitpid, since a command that fills the pipe would block and
    // never exit.
    for (ssize_t n; spawned == 0 && (n = read(output[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(output[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    // A command that succeeds silently gives an empty string, which differs from nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace tolvane::test
