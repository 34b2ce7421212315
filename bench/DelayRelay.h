#pragma once
// A TCP relay on 127.0.0.1 that holds back everything it passes by a fixed
// time in each direction: a network's latency without the kernel's traffic
// shaping. Each connection made to Port() opens one to the target; what one
// side sends reaches the other `delay` after it arrived, in order. Bandwidth
// is not limited.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::bench {

class DelayRelay {
public:
    // Listens on an ephemeral port of 127.0.0.1, passing to 127.0.0.1:targetPort.
    DelayRelay(int targetPort, std::chrono::microseconds delay);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int Port() const { return port_; }
    // Round trips so far over every connection: each time a client sends
    // again after the server has answered (or sends first) counts one.
    long RoundTrips() const { return roundTrips_.load(); }

private:
    struct Pipe;
    void Accept();

    int targetPort_;
    std::chrono::microseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long> roundTrips_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Pipe>> pipes_;
};

}  // namespace tolvane::bench
