#include "platform/DataProtection.h"

#include "platform/AppPaths.h"
#include "secrets/Keyring.h"

#include <QFile>

#include <sodium.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::platform {

namespace {

// Blob layout: one version byte, the nonce, then the MAC and the cipher text.
constexpr char kBlobVersion = 1;
constexpr qsizetype kHeaderSize = 1 + crypto_secretbox_NONCEBYTES;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

void InitSodium() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw DataProtectionError("The cryptography library could not be initialised");
}

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool ReadExactly(int fd, unsigned char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;  // a longer file is not a key
}

enum class KeyState { Loaded, Missing, Damaged };

KeyState LoadKey(const QString& path, Key& key) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? KeyState::Missing : KeyState::Damaged;
    const bool ok = ReadExactly(fd, key.data(), key.size());
    ::close(fd);
    return ok ? KeyState::Loaded : KeyState::Damaged;
}

[[noreturn]] void ThrowKeyError(const QString& path, const QString& why) {
    throw DataProtectionError(QString("Unable to make the data protection key %1: %2").arg(path, why).toStdString());
}

// Writes a fresh key to a private temporary file and links it into place, so
// that two copies starting at once agree on one key and none sees half a file.
void CreateKey(const QString& path) {
    QByteArray temp = QFile::encodeName(path + ".XXXXXX");
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) ThrowKeyError(path, SystemError());
    KeyHolder fresh;
    randombytes_buf(fresh.key.data(), fresh.key.size());
    const bool written = ::write(fd, fresh.key.data(), fresh.key.size()) == ssize_t(fresh.key.size()) &&
                         ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        errno = writeErrno;
        ThrowKeyError(path, SystemError());
    }
    const int linked = ::link(temp.constData(), QFile::encodeName(path).constData());
    const int linkErrno = errno;
    ::unlink(temp.constData());
    if (linked != 0 && linkErrno != EEXIST) {  // EEXIST: another copy made it first
        errno = linkErrno;
        ThrowKeyError(path, SystemError());
    }
}

// The key in the desktop's keyring -------------------------------------------

// A start never waits long on a keyring that doesn't answer: a lookup, and a
// store that would wait for the user to unlock it, give up after this.
constexpr std::chrono::milliseconds kKeyringTime{3000};

// Each settings folder (a user's, a demo profile's) has a key of its own.
secrets::SecretKey KeyringKey() {
    return {"data-protection-key", AppPaths::ConfigDir().toStdString(), {}};
}

// The keyring that has not answered in time, by the session bus it is on:
// asked once a process and bus, not for every protected value.
bool KeyringGaveUp(bool giveUp = false) {
    static std::mutex mutex;
    static std::map<std::string, bool> gaveUp;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::lock_guard<std::mutex> hold(mutex);
    bool& given = gaveUp[bus ? bus : ""];
    if (giveUp) given = true;
    return given;
}

bool KeyringAtHand() { return secrets::Keyring::SessionBusNamed() && !KeyringGaveUp(); }

std::string Hex(const Key& key) {
    std::string hex(key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
    hex.pop_back();
    return hex;
}

bool FromHex(const std::string& hex, Key& key) {
    size_t length = 0;
    return hex.size() == key.size() * 2 &&
           sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) == 0 &&
           length == key.size();
}

// The key the keyring holds for this settings folder, if it answers. A
// lookup that ran out of time gives the keyring up for the process.
bool LookUpKeyringKey(Key& key) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> hex = secrets::Keyring::Lookup(KeyringKey(), kKeyringTime);
    if (!hex && std::chrono::steady_clock::now() - started >= kKeyringTime) KeyringGaveUp(true);
    const bool ok = hex && FromHex(*hex, key);
    if (hex) sodium_memzero(hex->data(), hex->size());
    return ok;
}

// The mark beside the settings that their key is kept in the keyring: then
// a keyring that is locked or doesn't answer leaves the key unavailable; no
// new key is made in its place, which would lose every value protected.
QString KeyringMark() { return AppPaths::ConfigDir() + "/protection.key.in-keyring"; }

bool WriteKeyringMark() {
    QFile mark(KeyringMark());
    return mark.exists() || (mark.open(QIODevice::WriteOnly) &&
                             mark.write("The data protection key of these settings is kept in the keyring.\n") > 0);
}

// Keeps key in the keyring and reads it back: true when it holds it there.
bool StoreInKeyring(const Key& key) {
    std::string hex = Hex(key);
    Key back{};
    bool stored = false;
    try {
        secrets::Keyring::Store(KeyringKey(), hex, "Tolvane: protection.key", kKeyringTime);
        stored = LookUpKeyringKey(back) && sodium_memcmp(back.data(), key.data(), key.size()) == 0;
    } catch (const secrets::KeyringError&) {
        KeyringGaveUp(true);
    }
    sodium_memzero(hex.data(), hex.size());
    sodium_memzero(back.data(), back.size());
    return stored && WriteKeyringMark();
}

enum class Obtained { Loaded, Missing, Damaged, Unavailable };

// The key of this user's settings: from the keyring when it holds it, else
// from the key file, which is moved into the keyring when one is at hand
// (the file goes only once the keyring holds the key and has read it back).
// With make, a missing key is made: in the keyring, or else in the file.
Obtained ObtainKey(Key& key, bool make) {
    const QString path = DataProtection::KeyFile();
    // Asked again at each step: a lookup that got no answer gives it up.
    if (KeyringAtHand() && LookUpKeyringKey(key)) {
        // The mark says where the key is; the file of a move that stopped
        // half-way (the key kept, the file not yet removed) goes now.
        Key file{};
        if (WriteKeyringMark() && LoadKey(path, file) == KeyState::Loaded &&
            sodium_memcmp(file.data(), key.data(), key.size()) == 0)
            ::unlink(QFile::encodeName(path).constData());
        sodium_memzero(file.data(), file.size());
        return Obtained::Loaded;
    }
    if (QFile::exists(KeyringMark())) return Obtained::Unavailable;
    switch (LoadKey(path, key)) {
        case KeyState::Loaded:
            if (KeyringAtHand() && StoreInKeyring(key)) ::unlink(QFile::encodeName(path).constData());
            return Obtained::Loaded;
        case KeyState::Damaged: return Obtained::Damaged;
        case KeyState::Missing: break;
    }
    if (!make) return Obtained::Missing;
    if (KeyringAtHand()) {
        randombytes_buf(key.data(), key.size());
        // Read back: of two copies making one at once, the last kept wins.
        if (StoreInKeyring(key) && LookUpKeyringKey(key)) return Obtained::Loaded;
    }
    CreateKey(path);
    return LoadKey(path, key) == KeyState::Loaded ? Obtained::Loaded : Obtained::Damaged;
}

}  // namespace

QString DataProtection::KeyFile() { return AppPaths::ConfigDir() + "/protection.key"; }

QByteArray DataProtection::Protect(const QByteArray& plain) {
    InitSodium();
    KeyHolder holder;
    switch (ObtainKey(holder.key, true)) {
        case Obtained::Loaded: break;
        case Obtained::Unavailable:
            throw DataProtectionError("The data protection key is kept in the desktop's keyring, which is locked or "
                                      "doesn't answer; unlock it and try again");
        default:
            throw DataProtectionError(QString("The data protection key %1 is damaged or unreadable; remove it to "
                                              "start a new one")
                                          .arg(KeyFile())
                                          .toStdString());
    }

    QByteArray blob(kHeaderSize + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    out[0] = kBlobVersion;
    unsigned char* nonce = out + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + kHeaderSize, reinterpret_cast<const unsigned char*>(plain.constData()),
                          quint64(plain.size()), nonce, holder.key.data());
    return blob;
}

std::optional<QByteArray> DataProtection::Unprotect(const QByteArray& blob) {
    InitSodium();
    if (blob.size() < kHeaderSize + qsizetype(crypto_secretbox_MACBYTES) || blob[0] != kBlobVersion)
        return std::nullopt;
    KeyHolder holder;
    if (ObtainKey(holder.key, false) != Obtained::Loaded) return std::nullopt;

    const auto* in = reinterpret_cast<const unsigned char*>(blob.constData());
    QByteArray plain(blob.size() - kHeaderSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + kHeaderSize,
                                   quint64(blob.size() - kHeaderSize), in + 1, holder.key.data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace tolvane::platform
