#pragma once
// Protection of remembered secrets (passwords) for the current user.
//
// A protected blob is libsodium's crypto_secretbox (XSalsa20-Poly1305) of the
// plain bytes under a random per-user key. The key lives in the file
// "protection.key" (mode 0600) in AppPaths::ConfigDir() and is made at the
// first Protect. A blob opens only with the key it was made with, so another
// user's blob, or one from another machine or damaged, opens to nothing.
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

    // Where the current user's key is kept.
    static QString KeyFile();
};

}  // namespace tolvane::platform
