#pragma once
// Switching a destination's triggers off for a copy, and on again afterwards,
// even when the process dies in between.
//
// The triggers are switched off in a transaction of their own, committed
// before the copy starts; before that, a record of which ones (with the
// database they belong to) is written to a file in a folder of the user's
// config. While the run lives it holds a lock on its record. Switching them
// back on removes the record. A record whose lock is free belongs to a run
// that died: RestoreSwitchedOffTriggers, called when either program starts,
// switches its triggers back on.

#include "data/client/Connection.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

class TriggerSwitch {
public:
    // Switches off the active user triggers of `tables` (catalogue names) on
    // the connected `database`, recording them first in a new file of
    // `recordFolder` (created when missing). Throws DataError when the record
    // can't be written (nothing is switched off then) and ServerError when
    // the server refuses (nothing stays switched off then).
    TriggerSwitch(Connection& database, const std::vector<std::string>& tables, const std::string& recordFolder);
    // Switches back on what is still off; never throws.
    ~TriggerSwitch();
    TriggerSwitch(const TriggerSwitch&) = delete;
    TriggerSwitch& operator=(const TriggerSwitch&) = delete;

    const std::vector<std::string>& SwitchedOff() const { return switchedOff_; }
    // Switches them back on in a transaction of its own and removes the
    // record. Throws ServerError when the server refuses: the record stays,
    // so the next start tries again.
    void SwitchBackOn();

private:
    Connection& database_;
    std::vector<std::string> switchedOff_;
    std::string recordPath_;
    int recordFd_ = -1;  // open and locked while the run lives
};

// How the restore attaches to a recorded database: the password for (database
// name, user), if one is known.
using PasswordLookup = std::function<std::optional<std::string>(const std::string& database, const std::string& user)>;

struct TriggerRestore {
    std::string database;
    std::vector<std::string> triggers;  // switched back on
    std::string failure;                // empty when done; the record then is gone
};

// Switches back on the triggers of every record in `recordFolder` that no
// living run holds, and removes each record done. Never throws: a record
// that can't be done stays, with its failure in the result.
std::vector<TriggerRestore> RestoreSwitchedOffTriggers(const std::string& recordFolder,
                                                       const PasswordLookup& password = {});

// One line for a restore: "switched back on in DB: T1, T2 (left off by a run
// that ended early)" or why it couldn't be.
std::string DescribeRestore(const TriggerRestore& restore);

}  // namespace tolvane::data
