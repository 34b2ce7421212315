#pragma once
// A signal asking tolvane-import to end (INT, TERM), as the run sees it. The
// signal watcher raises it; the run cancels its import, rolls it back and
// ends with 128 + the signal's number.

#include "data/DataModule.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace tolvane::tools {

class RunInterruption {
public:
    // From the signal watcher. Before the run has begun there is nothing to
    // undo: the message goes out and the process ends at once. Afterwards the
    // running import, if any, is asked to cancel, and the run ends at its
    // next step.
    void Raise(int signal);
    // The first signal raised, 0 while none.
    int Signal() const { return signal_.load(); }
    // Throws ImportCancelled once a signal was raised.
    void ThrowIfRaised() const;
    // The run is about to commit: from here on a signal no longer cancels
    // it (a cancel that met the commit, or the steps after it, would make a
    // stored run look failed). Throws ImportCancelled when a signal came first.
    void CommitBegins();

    // The run has begun (from here on it ends by its own steps), and the data
    // module whose import a signal cancels; nullptr when it is gone.
    void Begin(data::TDataModuleMain* dataModule);
    // The same for a run that a signal stops by calling `cancel` (from the
    // signal watcher's thread); an empty function when it is gone.
    void BeginCancelling(std::function<void()> cancel);

    // "interrupted (SIGINT)".
    static std::string Describe(int signal);

private:
    std::atomic<int> signal_{0};
    std::mutex mutex_;
    bool begun_ = false;
    bool committing_ = false;
    std::function<void()> cancel_;
};

// The process's one.
RunInterruption& Interruption();

}  // namespace tolvane::tools
