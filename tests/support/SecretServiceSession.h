#pragma once
// A real Secret Service for a test: a D-Bus session bus of its own
// (dbus-run-session) on which gnome-keyring-daemon serves a login keyring,
// created and unlocked with a password of the test's, its files in a folder
// of the test's. Bus and keyring end when the object goes.

#include "TestSupport.h"

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace tolvane::test {

class SecretServiceSession {
public:
    enum class Keyring {
        Unlocked,  // the login keyring created or unlocked first
        Locked,    // the bus alone: asked for, it starts the keyring, which stays locked
    };
    // The keyring's files in `dir`/keyring: a second session on the same
    // folder finds what the first kept.
    explicit SecretServiceSession(const TempDir& dir, Keyring keyring = Keyring::Unlocked);
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    // Empty when it runs; else why it doesn't (a program missing, a failure).
    const std::string& Failure() const { return failure_; }
    const std::string& Address() const { return address_; }  // its DBUS_SESSION_BUS_ADDRESS
    // The folder of the keyring's own files.
    const std::string& Folder() const { return folder_; }
    // The variables that lead a program to it, and to nothing of the
    // desktop's own session.
    std::map<std::string, std::optional<std::string>> Environment() const;
    // Points this process's own environment at the session, as a program
    // started in it would be.
    void Enter() const;
    // Runs a shell command inside the session (secret-tool, ...): its
    // standard output, or nothing when it fails.
    std::optional<std::string> Run(const std::string& command) const;

private:
    std::string folder_, address_, failure_;
    pid_t pid_ = -1;
    int input_ = -1;  // the session lives while this stays open
};

}  // namespace tolvane::test

// Skips the test when no Secret Service can be started, or fails it when the
// test script asked for every test to run (TOLVANE_TEST_REQUIRE_SERVER=1).
#define TOLVANE_REQUIRE_SECRET_SERVICE(var, ...)                                               \
    ::tolvane::test::SecretServiceSession var(__VA_ARGS__);                                    \
    if (!var.Failure().empty()) {                                                              \
        if (std::getenv("TOLVANE_TEST_REQUIRE_SERVER"))                                        \
            FAIL() << "no Secret Service for the test: " << var.Failure();                   \
        GTEST_SKIP() << "no Secret Service for the test: " << var.Failure();                 \
    }
