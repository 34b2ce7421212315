/*
 * Hands shutdown signals from the signal handler to an ordinary thread through a pipe. The handler
 * writes the signal's number as one byte, and a detached watcher reads it and runs the callback,
 * which is therefore free of the limits on handler code. Install may succeed only once with a
 * nonempty list; Reclaim later puts the handler back where something else replaced it.
 */
#include "data/common/ShutdownSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvane::data {
namespace {

// Atomic because the handler can run on any thread at any moment; -1 means there is no pipe yet.
std::atomic<int> writeEnd{-1};

// Async-signal-safe: one write to a non-blocking pipe, errno kept.
void OnSignal(int number) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &byte, 1);  // a full pipe already holds a signal to act on
        (void)written;
    }
    errno = saved;
}

struct Installed {
    std::mutex mutex;
    std::vector<int> signals;
};

Installed& State() {
    static Installed state;
    return state;
}

void Catch(int number) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

}  // namespace

void ShutdownSignals::Install(std::initializer_list<int> signals, std::function<void(int)> onSignal) {
    Installed& state = State();
    const std::lock_guard<std::mutex> hold(state.mutex);
    if (!state.signals.empty()) throw std::logic_error("the shutdown signals are caught already");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // Published before any handler is set, so the first signal caught already finds the pipe.
    writeEnd.store(fds[1]);
    // The watcher lives as long as the process: the signal may come at any
    // moment, up to the last.
    std::thread([readEnd = fds[0], react = std::move(onSignal)] {
        for (;;) {
            unsigned char number = 0;
            const ssize_t n = ::read(readEnd, &number, 1);
            if (n == 1) {
                // Signal 15 arrives as byte 15 and calls react(15).
                react(number);
            } else if (n < 0 && errno != EINTR) {
                return;
            }
        }
    }).detach();
    state.signals.assign(signals.begin(), signals.end());
    for (int number : state.signals) Catch(number);
}

void ShutdownSignals::Reclaim() noexcept {
    Installed& state = State();
    const std::lock_guard<std::mutex> hold(state.mutex);
    for (int number : state.signals) {
        struct sigaction current {};
        // The first call only queries; a signal still handled by OnSignal is left untouched.
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler != OnSignal) Catch(number);
    }
}

}  // namespace tolvane::data
