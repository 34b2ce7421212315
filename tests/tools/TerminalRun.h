#pragma once
// One run of tolvane-import as a process with its standard error (and, unless
// sent to a file, its input and output) on a terminal, so that it draws its
// progress line there, as it does for a user.

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::test {

inline std::string ImportToolPath() { return BinDir() + "/tolvane-import"; }

// Variables of a run's environment: a value sets one, none removes it.
using ToolEnvironment = std::map<std::string, std::optional<std::string>>;

// What a run of the tool never inherits from the test's own environment
// unless the test gives it: the passwords' variables, and the desktop's
// session bus, so that no test reaches the keyring of whoever runs it.
inline void KeepTheTestsOwn(ToolEnvironment& environment) {
    for (const char* name :
         {"TOLVANE_ORIGIN_PASSWORD", "TOLVANE_DESTINATION_PASSWORD", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        environment.try_emplace(name, std::nullopt);
}

class TerminalRun {
public:
    struct Options {
        // Shell commands run before the program takes the process over
        // (limits, ignored signals).
        std::string shellPrefix;
        // Environment of the run, over the test's (see KeepTheTestsOwn).
        ToolEnvironment environment;
        // Standard output to this file instead of the terminal.
        std::string outputFile;
        // The working folder of the run; the test's own when empty.
        std::string folder;
    };

    explicit TerminalRun(std::vector<std::string> args) : TerminalRun(std::move(args), Options{}) {}
    TerminalRun(std::vector<std::string> args, Options options) {
        args.insert(args.begin(), ImportToolPath());
        if (!options.shellPrefix.empty())
            args.insert(args.begin(), {"/bin/bash", "-c", options.shellPrefix + "; exec \"$0\" \"$@\""});
        KeepTheTestsOwn(options.environment);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (!options.outputFile.empty()) {
                const int out = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
                close(out);
            }
            if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
            for (const auto& [name, value] : options.environment) {
                if (value)
                    setenv(name.c_str(), value->c_str(), 1);
                else
                    unsetenv(name.c_str());
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Reads what the program writes until accept(output) holds or it ends;
    // gives up after two minutes without output rather than hang the test.
    template <typename Accept>
    bool ReadUntil(Accept accept) {
        char buf[4096];
        while (!accept(output_)) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0) return false;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;  // the program has ended
            output_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // Reads until the progress line shows at least this many rows.
    bool ReadUntilRowsShown(int rows) {
        return ReadUntil([&](const std::string&) { return RowsShown() >= rows; });
    }
    // Types `text` on the terminal.
    bool Type(const std::string& text) {
        return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Reads to the end, then waits for the program: its wait status.
    int Finish() {
        ReadUntil([](const std::string&) { return false; });
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }
    // Everything the program wrote on the terminal.
    const std::string& Output() const { return output_; }

    // Where the progress line was last drawn ("Importing T: 10 of 60 rows
    // ..." or "Copying T (table 1 of 2): ..."), npos before it ever was.
    size_t LastProgressLine() const {
        const size_t importing = output_.rfind("\rImporting "), copying = output_.rfind("\rCopying ");
        if (importing == std::string::npos) return copying;
        return copying == std::string::npos ? importing : std::max(importing, copying);
    }
    // The last row count the progress line showed, 0 before any.
    int RowsShown() const {
        const size_t line = LastProgressLine();
        const size_t at = line == std::string::npos ? line : output_.find(": ", line);
        return at == std::string::npos ? 0 : std::atoi(output_.c_str() + at + 2);
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool waited_ = false;
    std::string output_;
};

// A run to its end, standard output in `options.outputFile`: its exit status
// (-1 when a signal ended it), standard output and what the terminal showed.
struct FinishedRun {
    int status = -1;
    std::string out, said;
};
inline FinishedRun RunToTheEnd(const std::vector<std::string>& args, const TerminalRun::Options& options) {
    TerminalRun run(args, options);
    FinishedRun r;
    const int status = run.Finish();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(options.outputFile);
    r.said = run.Output();
    return r;
}

}  // namespace tolvane::test
