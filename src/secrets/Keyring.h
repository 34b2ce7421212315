#pragma once
// The secrets room: secrets kept outside the program's own files, in the
// desktop's keyring (the Secret Service that GNOME's and KDE's keyrings
// serve) or in a password file of the user's (PasswordFile.h). Plain C++; it
// uses nothing else of the program, so the windows and the command line use
// it alike.
//
// Secrets are kept under the program's own schema ("tolvane.Secret"), whose
// attributes are a SecretKey's three texts, compared exactly.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::secrets {

// What a secret is kept under.
struct SecretKey {
    std::string service;   // the kind of secret: kDatabasePassword, or another of the program's own
    std::string database;  // empty where none applies
    std::string user;      // empty where none applies
    bool operator==(const SecretKey&) const = default;
};

// The service of the passwords of databases.
inline constexpr std::string_view kDatabasePassword = "database-password";

// Where the password of `user` on `database` is kept: the database's name as
// given, the user as the server knows it (blanks at the ends trimmed; upper
// case unless written in double quotes), so that "sysdba" finds what
// "SYSDBA" stored.
SecretKey DatabasePasswordKey(std::string_view database, std::string_view user);

// The keyring refused or failed to keep a secret: the message says why.
class KeyringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Secret Service on the session's D-Bus. Each call connects, does its
// work and lets go, so nothing of it lives between calls; none prints a
// thing. A call that gets no answer within its time limit is abandoned.
class Keyring {
public:
    static constexpr std::chrono::milliseconds kLookupTime{5000};
    // Storing may wait on the user, asked by the keyring to unlock it.
    static constexpr std::chrono::milliseconds kStoreTime{120000};

    // Whether the environment names a session bus: DBUS_SESSION_BUS_ADDRESS,
    // or the socket $XDG_RUNTIME_DIR/bus. Without one (a cron job, a remote
    // shell) there is no keyring: no call tries to reach or start one.
    static bool SessionBusNamed();

    // The secret kept under `key`, or nothing: no keyring, none kept there,
    // kept in a locked collection, or no answer within `time`. Never asks
    // the user to unlock anything; never throws.
    static std::optional<std::string> Lookup(const SecretKey& key, std::chrono::milliseconds time = kLookupTime);

    // Keeps `secret` under `key` in the default collection, replacing one
    // kept there before; `label` is what the keyring's own windows show for
    // it. The keyring may ask the user to unlock the collection first.
    // Throws KeyringError saying why when there is no keyring or it refuses.
    static void Store(const SecretKey& key, std::string_view secret, std::string_view label,
                      std::chrono::milliseconds time = kStoreTime);

    // Forgets the secret kept under `key`: true when there was one. Throws
    // KeyringError as Store does.
    static bool Remove(const SecretKey& key, std::chrono::milliseconds time = kStoreTime);
};

}  // namespace tolvane::secrets
