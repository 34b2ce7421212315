// tolvane-import: see ImportCommand.h, or run it with --help.
#include "ImportCommand.h"
#include "Interruption.h"
#include "Passwords.h"
#include "Terminal.h"
#include "data/common/ShutdownSignals.h"
#include "jobs/JobFile.h"
#include "secrets/PasswordFile.h"

#include <signal.h>

#include <iostream>

using namespace tolvane::tools;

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
    } catch (const tolvane::jobs::JobError& e) {
        // A job that can't run: its one message, nothing read.
        PrintError(std::cerr, e.what());
        return kFailed;
    }
    if (options.help) {
        std::cout << kUsage;
        return kAllStored;
    }
    if (options.saveJobFile) {
        try {
            tolvane::jobs::SaveJob(options, *options.saveJobFile);
        } catch (const tolvane::jobs::JobError& e) {
            PrintError(std::cerr, e.what());
            return kFailed;
        }
        return kAllStored;
    }
    Passwords passwords;
    try {
        passwords = FindPasswords(options);
    } catch (const tolvane::secrets::PasswordFileError& e) {
        PrintError(std::cerr, e.what());
        return kFailed;
    }

    RunProgress none;
    TerminalProgress terminal;
    RunProgress& progress = StandardErrorIsTerminal() && !options.quiet ? terminal : none;
    const int code = options.CopiesDatabase() ? RunDatabaseCopy(options, passwords, std::cout, std::cerr, progress)
                                              : RunImport(options, passwords, std::cout, std::cerr, progress);
    progress.Finish();
    return code;
}
