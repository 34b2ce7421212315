// tolvane-import: see ImportCommand.h, or run it with --help.
#include "ImportCommand.h"
#include "Interruption.h"
#include "Terminal.h"
#include "data/common/ShutdownSignals.h"

#include <signal.h>

#include <cstdlib>
#include <iostream>

using namespace tolvane::tools;

namespace {

// A password from the environment, which is then dropped from it so nothing
// started later inherits it; else asked for on the terminal when a user is given.
std::optional<std::string> TakePassword(const char* variable, const std::optional<std::string>& user,
                                        const std::string& prompt) {
    if (const char* value = std::getenv(variable)) {
        std::string password = value;
        unsetenv(variable);
        return password;
    }
    if (user) return ReadHiddenLine(prompt);
    return std::nullopt;
}

struct NoProgress : tolvane::data::ProgressSink {
    void SetMaximum(int) override {}
    void StepIt() override {}
    void SetPosition(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    // INT and TERM cancel the run and roll it back; the program's own handling
    // stays in place when the client library installs its handlers.
    tolvane::data::ShutdownSignals::Install({SIGINT, SIGTERM}, [](int signal) { Interruption().Raise(signal); });
    ImportOptions options;
    try {
        options = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        PrintError(std::cerr, e.what());
        std::cerr << "\n" << kUsage;
        return kFailed;
    }
    if (options.help) {
        std::cout << kUsage;
        return kAllStored;
    }
    Passwords passwords;
    passwords.origin = TakePassword("TOLVANE_ORIGIN_PASSWORD", options.originUser,
                                    "Password for " + options.originUser.value_or("") + " on " + options.origin + ": ");
    passwords.destination =
        TakePassword("TOLVANE_DESTINATION_PASSWORD", options.destinationUser,
                     "Password for " + options.destinationUser.value_or("") + " on " + options.destination + ": ");

    NoProgress none;
    TerminalProgress terminal;
    const bool showProgress = StandardErrorIsTerminal();
    tolvane::data::ProgressSink& progress = showProgress ? static_cast<tolvane::data::ProgressSink&>(terminal) : none;
    const int code = options.CopiesDatabase() ? RunDatabaseCopy(options, passwords, std::cout, std::cerr, progress)
                                              : RunImport(options, passwords, std::cout, std::cerr, progress);
    if (showProgress) terminal.Finish();
    return code;
}
