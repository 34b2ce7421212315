#pragma once
// Protection of remembered secrets (passwords) for the current user.
//
// A protected blob is libsodium's crypto_secretbox (XSalsa20-Poly1305) of the
// plain bytes under a random key of the user's settings folder
// (AppPaths::ConfigDir()), made at the first Protect. A blob opens only with
// the key it was made with, so another user's blob, or one from another
// machine or damaged, opens to nothing.
//
// Where the key lives: in the desktop's keyring (the Secret Service, under
// the settings folder's name) when the session has one that answers within
// a few seconds; else in the file "protection.key" (mode 0600) in the
// settings folder, as before keyrings were used. A key file found while a
// keyring answers is moved into it: the file is removed only once the
// keyring holds the key and has read it back, and a mark file beside it
// ("protection.key.in-keyring") then says where the key went, so that a
// keyring that is locked, or a session without one, makes the key
// unavailable (values open to nothing, Protect throws) instead of making a
// new key that would lose them. No call waits on a missing bus; a bus or a
// keyring that doesn't answer is given up after its time limit, once a
// process.
//
// Neither function logs, prints or keeps the secret or the key.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvane::platform {

class DataProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataProtection {
public:
    // The protected form of plain. Throws DataProtectionError when the key can
    // be neither read nor made (a damaged key file is never replaced: the
    // blobs made with it would be lost for good), or libsodium can't start.
    static QByteArray Protect(const QByteArray& plain);

    // The plain bytes of a blob made by Protect with this user's key; nothing
    // when the blob doesn't open (another key, damaged, not a blob at all) or
    // when this user has no usable key. Throws DataProtectionError only when
    // libsodium can't start.
    static std::optional<QByteArray> Unprotect(const QByteArray& blob);

    // The file of the current user's key, when it is not in the keyring.
    static QString KeyFile();
};

}  // namespace tolvane::platform
