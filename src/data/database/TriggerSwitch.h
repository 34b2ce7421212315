#pragma once
// Switching a destination's triggers off for a copy, and on again afterwards,
// even when the process dies in between.
//
// The triggers are switched off in a transaction of their own, committed
// before the copy starts; before that, a record of which ones is written to a
// file in a folder of the user's config, with what names their database
// unambiguously: where it is (a local file's absolute path, a server's name
// and path) and its own identity (DatabaseIdentity.h). The record appears
// whole and locked in one step (written and locked under another name, then
// renamed), and stays locked while the run lives. Switching the triggers back
// on removes it. A record whose lock is free belongs to a run that died; the
// restores below switch its triggers back on, in its own database only.

#include "data/client/Connection.h"
#include "data/database/DatabaseIdentity.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

// Hears, while it happens, of each try to switch triggers back on that
// failed and of the one that succeeded.
using TriggerNote = std::function<void(const std::string& line)>;

class TriggerSwitch {
public:
    // Switches off the active user triggers of `tables` (catalogue names) on
    // the connected `database`, recording them first in a new file of
    // `recordFolder` (created when missing). Throws DataError when the record
    // can't be written (nothing is switched off then) and ServerError when
    // the server refuses (nothing stays switched off then).
    TriggerSwitch(Connection& database, const std::vector<std::string>& tables, const std::string& recordFolder);
    // Switches back on what is still off, trying once; never throws.
    ~TriggerSwitch();
    TriggerSwitch(const TriggerSwitch&) = delete;
    TriggerSwitch& operator=(const TriggerSwitch&) = delete;

    const std::vector<std::string>& SwitchedOff() const { return switchedOff_; }
    // Switches them back on in a transaction of their own and removes the
    // record. When the run's attachment can't (the server went away, the
    // disk is full), tries again on an attachment of its own, twice a
    // second, until `patience` has passed or `stop` says so, telling `note`
    // of the first failure and of the success after it. True when they are
    // on; when not, the record stays (LeftOff says what is off). Never throws.
    bool SwitchBackOn(std::chrono::milliseconds patience = {}, const TriggerNote& note = {},
                      const std::function<bool()>& stop = {});
    // While some are still off: "the triggers T1, T2 of DB are still switched
    // off (why); the next run on it, or the next start of the window program,
    // switches them back on". Empty once they are on.
    std::string LeftOff() const;

private:
    // One try through `database`; the failure's text, empty when done.
    std::string TryOn(Connection& database);
    // One try on an attachment of its own that waits at most `wait`.
    std::string TryOnNewAttachment(std::chrono::milliseconds wait);

    Connection& database_;
    std::string location_;  // DatabaseLocation of the database's name
    DatabaseIdentity identity_;
    std::vector<std::string> switchedOff_;
    std::string recordPath_;
    int recordFd_ = -1;  // open and locked while the run lives
    std::string lastFailure_;
};

// How a restore attaches to a recorded database: the password for (database
// name, user), if one is known.
using PasswordLookup = std::function<std::optional<std::string>(const std::string& database, const std::string& user)>;

// What became of one record of a dead run.
struct TriggerRestore {
    std::string database;               // where the record says the triggers are
    std::vector<std::string> triggers;  // switched back on; or, when not done, those it names
    std::string failure;                // empty when done; the record then is gone
    std::string record;                 // the record's file
};

// Switches back on, through `connected`, the triggers of every record no
// living run holds that names the database it is attached to: the same place
// (a local file, however it was named; the same server name) and the same
// identity. Other records are left alone. Never throws: a record that can't
// be done stays, with its failure in the result.
std::vector<TriggerRestore> RestoreTriggersOf(Connection& connected, const std::string& recordFolder);

// Switches back on the triggers of every record in `recordFolder` that no
// living run holds, each through an attachment of its own that waits at most
// `connectTimeoutSeconds` for a server's answer (0: the server's own limit),
// after checking that the database there is still the one the record names.
// Removes each record done. Never throws: a record that can't be done stays,
// with its failure in the result (a record of an earlier version that names
// a file without its folder can't be told where it is, and stays).
std::vector<TriggerRestore> RestoreSwitchedOffTriggers(const std::string& recordFolder,
                                                       const PasswordLookup& password = {},
                                                       int connectTimeoutSeconds = 0);

// The records no living run holds that name triggers, read without
// attaching to anything; those that can't be told where they are (see
// above) with that as their failure.
std::vector<TriggerRestore> ListSwitchedOffTriggers(const std::string& recordFolder);

// One line for a restore: "triggers a run left switched off were switched
// back on in DB: T1, T2", or why they could not be.
std::string DescribeRestore(const TriggerRestore& restore);
// One line for a record not tried: which triggers of which database are off,
// and who switches them back on.
std::string DescribeStillOff(const TriggerRestore& record);

}  // namespace tolvane::data
