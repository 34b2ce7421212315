#include "secrets/PasswordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolvane::secrets {
namespace {

// Larger than any password: a file this size was named by mistake.
constexpr off_t kLargest = 64 * 1024;

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Closes the file however the reading ends.
struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string ReadPasswordFile(const std::string& path) {
    const std::string named = "the password file " + path;
    // Without blocking: a FIFO named by mistake is refused below, not waited on.
    const OpenFile file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) throw PasswordFileError("can't read " + named + ": " + std::strerror(errno));
    // The file read is the one checked, whatever happens to the name meanwhile.
    struct stat st {};
    if (fstat(file.fd, &st) != 0) throw PasswordFileError("can't read " + named + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw PasswordFileError(named + " is not a regular file");
    if (st.st_uid != geteuid())
        throw PasswordFileError(named + " belongs to another user (uid " + std::to_string(st.st_uid) +
                                "): it must be your own");
    if (st.st_mode & 077)
        throw PasswordFileError(named + " is open to others (mode " + ModeText(st.st_mode) +
                                "): it must be closed to everyone but you (chmod 600 " + path + ")");
    if (st.st_size > kLargest) throw PasswordFileError(named + " is far larger than a password");
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(file.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PasswordFileError("can't read " + named + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) throw PasswordFileError(named + " holds no password");
    if (text.find_first_of("\r\n") != std::string::npos)
        throw PasswordFileError(named + " holds more than one line: it must hold the password alone");
    return text;
}

}  // namespace tolvane::secrets
