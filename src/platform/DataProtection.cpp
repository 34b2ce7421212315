#include "platform/DataProtection.h"

#include "platform/AppPaths.h"

#include <QFile>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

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

}  // namespace

QString DataProtection::KeyFile() { return AppPaths::ConfigDir() + "/protection.key"; }

QByteArray DataProtection::Protect(const QByteArray& plain) {
    InitSodium();
    const QString path = KeyFile();
    KeyHolder holder;
    KeyState state = LoadKey(path, holder.key);
    if (state == KeyState::Missing) {
        CreateKey(path);
        state = LoadKey(path, holder.key);
    }
    if (state != KeyState::Loaded)
        throw DataProtectionError(
            QString("The data protection key %1 is damaged or unreadable; remove it to start a new one").arg(path).toStdString());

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
    if (LoadKey(KeyFile(), holder.key) != KeyState::Loaded) return std::nullopt;

    const auto* in = reinterpret_cast<const unsigned char*>(blob.constData());
    QByteArray plain(blob.size() - kHeaderSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + kHeaderSize,
                                   quint64(blob.size() - kHeaderSize), in + 1, holder.key.data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace tolvane::platform
