#pragma once
// A request to stop a long run (an import, a database copy), made from any
// thread while the run goes on in another.
//
// The run checks the flag at every row and batch. On the embedded engine the
// call the run is waiting on is cancelled too, so even a long statement stops
// at once; over a server the run stops at its next row or batch.

#include "data/common/Errors.h"

#include <ibase.h>

#include <atomic>
#include <mutex>

namespace tolvane::data {

class Connection;

class CancelRequest {
public:
    // Asks the run to stop. Callable from any thread, not from a signal handler.
    void Request();
    bool Requested() const { return requested_.load(); }
    // Throws ImportCancelled when a stop was asked for.
    void ThrowIfRequested() const {
        if (Requested()) throw ImportCancelled();
    }
    // Whether `error` is the run being stopped: asked for, or the server's
    // answer to a cancelled call.
    bool Explains(const DataError& error) const;

    // A run begins: a request left from the last run is forgotten.
    void Reset() { requested_.store(false); }
    // The attachments a request also interrupts (embedded ones only): the
    // origin's is the one its rows are being read through.
    void AimAt(Connection& origin, Connection& destination);
    // Sends no more cancel calls, and clears one the server still holds for
    // an attachment that was not busy when it came: it would otherwise fail
    // the next call there, a rollback or a disconnection.
    void StopAiming();

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;  // guards the attachments below
    isc_db_handle origin_ = 0;
    isc_db_handle destination_ = 0;
};

}  // namespace tolvane::data
