#pragma once
// A "server" on 127.0.0.1 that takes connections and never answers, as a
// server that hangs does: the kernel accepts, nobody reads or writes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tolvane::test {

class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when it could not listen.
    int Port() const { return port_; }
    // A database name on it.
    std::string Name(const std::string& path) const { return "127.0.0.1/" + std::to_string(port_) + ":" + path; }
    // The record a run that died would have left for `trigger` of a database
    // at `path` on it.
    std::string RecordOf(const std::string& path, const std::string& trigger) const {
        return "tolvane switched-off triggers 2\ndatabase\t" + Name(path) + "\nfile\t" + path +
               "\ncreated\t2024-01-01 10:00:00.0000\nuser\tSYSDBA\ndialect\t3\ntrigger\t" + trigger + "\n";
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace tolvane::test
