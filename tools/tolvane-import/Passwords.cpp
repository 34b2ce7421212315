/*
 * Collects both passwords of a run, the origin's search ending before the destination's starts, so
 * terminal prompts come in that order.
 */
#include "Passwords.h"

#include "Terminal.h"
#include "secrets/Keyring.h"
#include "secrets/PasswordFile.h"

#include <cstdlib>

namespace tolvane::tools {
namespace {

std::optional<std::string> FindPassword(const char* variable, const std::string& database,
                                        const std::optional<std::string>& user,
                                        const std::optional<std::string>& file) {
    // A variable set to nothing still counts and gives an empty password.
    if (const char* value = std::getenv(variable)) {
        // Copied before unsetenv, which may invalidate the pointer getenv gave.
        std::string password = value;
        unsetenv(variable);
        return password;
    }
    if (user)
        if (auto kept = secrets::Keyring::Lookup(secrets::DatabasePasswordKey(database, *user))) return kept;
    // A named file ends the search: its result is returned or its error thrown, and the prompt is
    // not reached.
    if (file) return secrets::ReadPasswordFile(*file);
    if (user) return ReadHiddenLine("Password for " + *user + " on " + database + ": ");
    return std::nullopt;
}

}  // namespace

Passwords FindPasswords(const jobs::Job& job) {
    Passwords passwords;
    passwords.origin =
        FindPassword("TOLVANE_ORIGIN_PASSWORD", job.origin, job.originUser, job.originPasswordFile);
    passwords.destination = FindPassword("TOLVANE_DESTINATION_PASSWORD", job.destination, job.destinationUser,
                                         job.destinationPasswordFile);
    return passwords;
}

}  // namespace tolvane::tools
