/*
 * Turns a signal into an immediate exit before the run has begun, or a cancelled import after it.
 * Raise comes from the watcher's thread, so the mutex guards the stage flags and the cancel
 * function. The signal number is atomic and stays set once stored, so ThrowIfRaised needs no lock.
 */
#include "Interruption.h"

#include "Terminal.h"

#include "data/common/Errors.h"
#include "data/common/ShutdownSignals.h"

#include <signal.h>
#include <unistd.h>

namespace tolvane::tools {

void RunInterruption::Raise(int signal) {
    int none = 0;
    signal_.compare_exchange_strong(none, signal);
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!begun_) {
        RestoreTerminal();
        const std::string text = "tolvane-import: " + Describe(signal) + " before the import began; nothing was changed\n";
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        (void)written;
        ::_exit(data::ShutdownSignals::ExitStatusFor(signal));
    }
    // Called with the mutex held, so BeginCancelling can't replace the function while it runs;
    // cancel must not call a method here that locks.
    if (cancel_ && !committing_) cancel_();
}

void RunInterruption::CommitBegins() {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Checked under the lock: a signal stored after this check waits in Raise until committing_ is
    // set, and then cancels nothing.
    ThrowIfRaised();
    committing_ = true;
}

void RunInterruption::ThrowIfRaised() const {
    if (Signal()) throw data::ImportCancelled();
}

void RunInterruption::Begin(data::TDataModuleMain* dataModule) {
    BeginCancelling(dataModule ? std::function<void()>([dataModule] { dataModule->RequestImportCancel(); })
                     : std::function<void()>());
}

void RunInterruption::BeginCancelling(std::function<void()> cancel) {
    const std::lock_guard<std::mutex> hold(mutex_);
    begun_ = true;
    committing_ = false;
    cancel_ = std::move(cancel);
}

std::string RunInterruption::Describe(int signal) {
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : nullptr;
    return std::string("interrupted (") + (name ? name : "signal " + std::to_string(signal)) + ")";
}

RunInterruption& Interruption() {
    static RunInterruption interruption;
    return interruption;
}

}  // namespace tolvane::tools
