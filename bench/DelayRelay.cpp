#include "DelayRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

namespace tolvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
// How long before a piece is due its writer stops sleeping and spins.
constexpr std::chrono::microseconds kSpun{300};

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("relay: ") + what + ": " + std::strerror(errno)); }

void NoDelay(int fd) {
    // Small messages would otherwise wait for the previous one's acknowledgement.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Which way a connection's bytes went last, for the count of round trips.
struct Turns {
    std::atomic<bool> clientSpokeLast{false};
    std::atomic<long>& roundTrips;
};

// One direction: a reader stamps each piece with the time it is due, a writer
// passes it on then. An empty piece is the end of the stream.
class Direction {
public:
    Direction(int from, int to, std::chrono::microseconds delay, Turns& turns, bool fromClient)
        : from_(from), to_(to), delay_(delay), turns_(turns), fromClient_(fromClient) {
        reader_ = std::thread([this] { Read(); });
        writer_ = std::thread([this] { Write(); });
    }
    ~Direction() {
        reader_.join();
        writer_.join();
    }

private:
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };

    void Read() {
        char buffer[65536];
        while (true) {
            const ssize_t got = recv(from_, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0 && turns_.clientSpokeLast.exchange(fromClient_) != fromClient_ && fromClient_)
                ++turns_.roundTrips;
            Push({Clock::now() + delay_, got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string()});
            if (got <= 0) return;
        }
    }

    void Push(Piece piece) {
        {
            std::lock_guard lock(mutex_);
            pieces_.push_back(std::move(piece));
        }
        ready_.notify_one();
    }

    void Write() {
        while (true) {
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !pieces_.empty(); });
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            // A sleep wakes a little late, a tenth of a millisecond and
            // more: the last stretch is spun, so that the delay is the one
            // asked for.
            std::this_thread::sleep_until(piece.due - kSpun);
            while (Clock::now() < piece.due) {
            }
            if (piece.bytes.empty()) break;
            for (size_t at = 0; at < piece.bytes.size();) {
                const ssize_t sent = send(to_, piece.bytes.data() + at, piece.bytes.size() - at, MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR) continue;
                if (sent <= 0) {
                    // The far side is gone: stop reading this side too.
                    shutdown(from_, SHUT_RD);
                    Drain();
                    return;
                }
                at += static_cast<size_t>(sent);
            }
        }
        shutdown(to_, SHUT_WR);
    }

    // Waits for the reader's end after a failed write.
    void Drain() {
        while (true) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !pieces_.empty(); });
            // The end is the last piece the reader pushes, so looking at the back is enough.
            const bool end = pieces_.back().bytes.empty();
            pieces_.clear();
            if (end) return;
        }
    }

    const int from_, to_;
    const std::chrono::microseconds delay_;
    Turns& turns_;
    const bool fromClient_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Piece> pieces_;
    std::thread reader_, writer_;
};

}  // namespace

// A client's connection and the relay's own to the target, both ways.
struct DelayRelay::Pipe {
    Pipe(int client, int server, std::chrono::microseconds delay, std::atomic<long>& roundTrips)
        : client_(client), server_(server), turns_{false, roundTrips} {
        up_ = std::make_unique<Direction>(client, server, delay, turns_, true);
        down_ = std::make_unique<Direction>(server, client, delay, turns_, false);
    }
    ~Pipe() {
        // Directions end when their reads do; then the sockets can go.
        shutdown(client_, SHUT_RDWR);
        shutdown(server_, SHUT_RDWR);
        up_.reset();
        down_.reset();
        close(client_);
        close(server_);
    }

    const int client_, server_;
    Turns turns_;
    std::unique_ptr<Direction> up_, down_;
};

DelayRelay::DelayRelay(int targetPort, std::chrono::microseconds delay) : targetPort_(targetPort), delay_(delay) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) Fail("socket");
    // Port 0 lets the kernel choose; getsockname below reads the choice back.
    sockaddr_in address = Loopback(0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
        // The destructor does not run when a constructor throws.
        close(listener_);
        Fail("listen");
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

DelayRelay::~DelayRelay() {
    stopping_.store(true);
    // Wakes an accept4 that is blocked, which would otherwise hold up the join.
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::lock_guard lock(mutex_);
    pipes_.clear();
}

void DelayRelay::Accept() {
    while (!stopping_.load()) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = Loopback(targetPort_);
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            if (server >= 0) close(server);
            close(client);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        std::lock_guard lock(mutex_);
        pipes_.push_back(std::make_unique<Pipe>(client, server, delay_, roundTrips_));
    }
}

}  // namespace tolvane::bench
