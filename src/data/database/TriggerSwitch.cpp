/*
 * Switches off the active triggers of given tables while a TriggerSwitch lives, and makes sure
 * they can be switched on again even if the process dies. Before any trigger is touched, a record
 * of them is written to a folder and kept locked; the lock tells other runs that its owner is
 * alive. A normal end switches the triggers on, removes the record and frees the lock. Records
 * whose lock is free are picked up by the restore functions, which work through a connection
 * already open or make one from the record, and remove a record only after its triggers are on.
 */
#include "data/database/TriggerSwitch.h"

#include "data/catalogue/DatabaseCatalogue.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/values/SqlNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tolvane::data {
namespace {

using Clock = std::chrono::steady_clock;

// The first line of a record, then its version: 1 named the database as it
// was typed; 2 by where it is and its identity.
constexpr const char* kRecordHeader = "tolvane switched-off triggers ";
constexpr int kRecordVersion = 2;

// Values are written one a line: backslash, newline and tab escaped.
std::string Escape(const std::string& s) {
    // A record is split at newlines and tabs, so neither may appear raw in a value. Backslash is
    // doubled so that a backslash followed by the letter n in a name doesn't come back as a
    // newline.
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// Undoes Escape in one pass from the left, so a doubled backslash is used up before the character
// after it is looked at. A lone backslash at the end is kept, and an unknown escape gives its
// second character.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// The name of a "name=value" parameter line, as the connection reads it.
std::string ParamKey(const std::string& line) {
    // A line without "=" is taken whole as the name. "isc_dpb_user_name=APP" gives "USER_NAME",
    // the same key as "user_name=APP", so callers need to compare with the short upper-case form
    // only.
    std::string key = ToUpperAscii(TrimBlanks(line.substr(0, line.find('='))));
    return key.rfind("ISC_DPB_", 0) == 0 ? key.substr(8) : key;
}

// Gives the value of the first USER_NAME line that has an "=", exactly as written after it, or an
// empty string when there is none.
std::string UserOf(const Connection& database) {
    for (const std::string& p : database.Params())
        if (ParamKey(p) == "USER_NAME" && p.find('=') != std::string::npos) return p.substr(p.find('=') + 1);
    return {};
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    return joined;
}

// Switches the named triggers on or off in a transaction of its own.
void SetActive(Connection& database, const std::vector<std::string>& triggers, bool active) {
    if (triggers.empty()) return;
    // One transaction covers the whole list, so a failure at one trigger leaves none of the others
    // changed by this call.
    Transaction transaction("TriggerSwitch", &database);
    transaction.BeginTransaction();
    try {
        for (const std::string& trigger : triggers) {
            Statement alter;
            alter.Prepare(database.Handle(), transaction.Handle(),
                          "alter trigger " + WriteName(trigger, database.SQLDialect()) +
                              (active ? " active" : " inactive"),
                          database.SQLDialect());
            alter.Execute(transaction.Handle());
        }
        transaction.CommitTransaction();
    } catch (...) {
        // Also reached when the commit itself fails. The original error goes on to the caller,
        // which decides what becomes of the record.
        transaction.DeactivateTransaction();
        throw;
    }
}

// Switches on those of `triggers` that the database still has (one dropped
// since needs nothing); returns them.
std::vector<std::string> SwitchOnExisting(Connection& database, const std::vector<std::string>& triggers) {
    // Naming a dropped trigger would make its ALTER fail and, with a single transaction for all,
    // keep the remaining ones off. The result follows the order of the catalogue, not of the
    // record.
    std::vector<std::string> existing;
    for (const TableTrigger& t : ReadTableTriggers(database))
        if (std::find(triggers.begin(), triggers.end(), t.name) != triggers.end()) existing.push_back(t.name);
    SetActive(database, existing, true);
    return existing;
}

// The folder and those above it, private to the user as the config folder is.
void MakeFolder(const std::string& folder) {
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error) throw DataError("can't make the folder " + folder + ": " + error.message());
    chmod(folder.c_str(), 0700);
}

// The defaults stand for lines a record doesn't have: without a header it counts as version 1,
// without a dialect line as dialect 3. No password is stored; a restore that has to connect asks
// for it.
struct Record {
    int version = 1;
    std::string database;  // version 2: DatabaseLocation; version 1: as it was typed
    DatabaseIdentity identity;
    std::string user, charset;
    int dialect = 3;
    std::vector<std::string> triggers;

    // Writes the current version's format whatever `version` holds, one "key, tab, value" line
    // each, with a line of its own for every trigger.
    std::string Text() const {
        std::string text = kRecordHeader + std::to_string(kRecordVersion) + "\n";
        text += "database\t" + Escape(database) + "\n";
        text += "file\t" + Escape(identity.file) + "\n";
        text += "created\t" + Escape(identity.created) + "\n";
        text += "user\t" + Escape(user) + "\n";
        text += "charset\t" + Escape(charset) + "\n";
        text += "dialect\t" + std::to_string(dialect) + "\n";
        for (const std::string& t : triggers) text += "trigger\t" + Escape(t) + "\n";
        return text;
    }
};

// The first line is used up whether or not it is a valid header. After it the order of lines
// doesn't matter: lines without a tab and unknown keys are passed over, and repeated trigger lines
// add up.
Record ParseRecord(const std::string& text) {
    Record r;
    std::istringstream in(text);
    std::string line;
    if (std::getline(in, line) && line.rfind(kRecordHeader, 0) == 0)
        r.version = std::atoi(line.c_str() + std::strlen(kRecordHeader));
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // Splitting at the first tab is enough, because tabs inside a value were escaped when it
        // was written.
        const std::string key = line.substr(0, tab), value = Unescape(line.substr(tab + 1));
        if (key == "database") r.database = value;
        else if (key == "file") r.identity.file = value;
        else if (key == "created") r.identity.created = value;
        else if (key == "user") r.user = value;
        else if (key == "charset") r.charset = value;
        else if (key == "dialect") r.dialect = std::atoi(value.c_str());
        else if (key == "trigger") r.triggers.push_back(value);
    }
    return r;
}

// A record of the first version named a local file as it was typed: without
// its folder, which database it meant can't be told.
bool PlaceUnknown(const Record& r) {
    // From version 2 on the name went through DatabaseLocation before it was stored, so only older
    // records can hold a relative path. An older one that starts with "/" is still usable.
    return r.version < 2 && !Connection::NamesAServer(r.database) && (r.database.empty() || r.database[0] != '/');
}

// The server part of a server's database name ("host/port"), letter case
// folded: what names the machine.
std::string ServerOf(const std::string& name) { return ToUpperAscii(name.substr(0, name.find(':'))); }

// Compares device and inode after following links, so two hard links to one file match although
// their paths differ. If either path can't be examined, the answer is no.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Writes `text` as a new record of `folder`, locked: under a name the
// restores don't read until it is whole and locked, then renamed to its
// own. Returns its path; `fd` then holds the lock.
std::string WriteLockedRecord(const std::string& folder, const std::string& text, int& fd) {
    // The process id keeps running processes apart and the counter keeps records of one process
    // apart: the second record of process 4711 becomes "triggers-4711-2.txt". The counter is
    // atomic, so threads can't draw the same number.
    static std::atomic<int> serial{0};
    const std::string name = std::to_string(getpid()) + "-" + std::to_string(++serial);
    const std::string pending = folder + "/.pending-" + name, path = folder + "/triggers-" + name + ".txt";
    // O_EXCL refuses to reuse an existing pending file. O_CLOEXEC keeps a program started from
    // this one from inheriting the descriptor, which would hold the lock after this process has
    // ended.
    fd = open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw DataError("can't write the trigger record " + path + ": " + std::strerror(errno));
    // The order matters: locked before the rename, so that no scan finds the record under its
    // final name with the lock free, and synced before it, so that the name doesn't outlive a
    // crash without its contents. The lock belongs to the open file, not to its name, and survives
    // the rename. A short write counts as a failure.
    const bool written = flock(fd, LOCK_EX) == 0 &&
                         write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         fsync(fd) == 0 && rename(pending.c_str(), path.c_str()) == 0;
    if (!written) {
        // Saved first, since unlink and close may overwrite errno.
        const std::string why = std::strerror(errno);
        unlink(pending.c_str());
        close(fd);
        fd = -1;
        throw DataError("can't write the trigger record " + path + ": " + why);
    }
    // The rename itself lasts once the folder is on the disk.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return path;
}

// Calls `take` for each record of `folder` that no living run holds, in the
// order of their names, with the record locked meanwhile; collects what it
// gives.
std::vector<TriggerRestore> ForEachDeadRecord(
    const std::string& folder, const std::function<std::optional<TriggerRestore>(const std::string&, const Record&)>& take) {
    std::vector<TriggerRestore> results;
    // A folder that can't be opened, for instance because no record was ever written, gives an
    // empty list rather than an error.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return results;
    // The names are gathered before any record is handled, because `take` may remove files and
    // that should not happen while the folder is being read.
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("triggers-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            files.push_back(folder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());

    for (const std::string& file : files) {
        const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        // Held by a living run; or removed (and perhaps replaced) by one
        // that was done with it before the lock came free.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || stat(file.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            close(fd);
            continue;
        }
        // Reads through a second descriptor. Closing that one doesn't release the lock, since
        // flock ties it to the open file behind `fd`.
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // An empty result means the record was of no concern to the caller and is not reported.
        // `take` may unlink the file, as the lock is still held here.
        if (auto result = take(file, ParseRecord(text.str()))) results.push_back(std::move(*result));
        close(fd);
    }
    return results;
}

// Restores `record` through `database`, which names its database, and
// removes the record; or keeps it, saying why.
TriggerRestore RestoreThrough(Connection& database, const std::string& file, const Record& record) {
    // Starts with all recorded triggers and narrows them on success to those that still existed:
    // with A and B recorded and B dropped since, A alone is reported. On failure the full list
    // stays, with the reason.
    TriggerRestore restore{record.database, record.triggers, {}, file};
    try {
        restore.triggers = SwitchOnExisting(database, record.triggers);
        // Removed only after the triggers are committed as active. A crash in between leaves a
        // record that merely switches them on once more.
        unlink(file.c_str());
    } catch (const std::exception& e) {
        restore.failure = e.what();
    }
    return restore;
}

std::string KeptRecord(const std::string& file) { return "; the record " + file + " is kept"; }

std::string WithoutItsFolder(const std::string& file, const Record& record) {
    return "the record names " + record.database + " without its folder, so which database it means can't be told" +
           KeptRecord(file) + ": remove it once those triggers are on again";
}

}  // namespace

// Only triggers active at this moment are recorded and switched off, so one that was already
// inactive is not switched on at the end.
TriggerSwitch::TriggerSwitch(Connection& database, const std::vector<std::string>& tables,
                             const std::string& recordFolder)
    : database_(database), location_(DatabaseLocation(database.DatabaseName())) {
    std::vector<std::string> active;
    for (const TableTrigger& t : ReadTableTriggers(database))
        if (t.active && std::find(tables.begin(), tables.end(), t.table) != tables.end()) active.push_back(t.name);
    // With nothing to switch off, no folder or record is made, and SwitchBackOn returns true at
    // once.
    if (active.empty()) return;

    // Read now so that a later attachment to the same place can be checked against it before any
    // trigger is altered there.
    identity_ = ReadDatabaseIdentity(database);
    MakeFolder(recordFolder);
    Record record;
    record.version = kRecordVersion;
    record.database = location_;
    record.identity = identity_;
    record.user = UserOf(database);
    record.charset = database.CharacterSet();
    record.dialect = database.SQLDialect();
    record.triggers = active;
    // Must come before the triggers are altered: if the process dies between the two steps, the
    // record names triggers that are still on, which a restore can deal with, whereas the other
    // order could leave triggers off with no trace.
    recordPath_ = WriteLockedRecord(recordFolder, record.Text(), recordFd_);
    try {
        SetActive(database, active, false);
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the record and its
        // lock have to be given up here.
        unlink(recordPath_.c_str());
        close(recordFd_);
        recordFd_ = -1;
        throw;
    }
    // Set only once the triggers are off, as a non-empty list is what makes SwitchBackOn act.
    switchedOff_ = std::move(active);
}

// If the triggers can't be switched on, the record stays in its folder, and closing the descriptor
// frees the lock so that a later run can take it over. After a success the descriptor is already
// -1 and isn't closed twice.
TriggerSwitch::~TriggerSwitch() {
    SwitchBackOn();
    if (recordFd_ >= 0) close(recordFd_);
}

// Turns an error into text, with an empty string meaning success, so the retry loop can go on and
// report the latest reason.
std::string TriggerSwitch::TryOn(Connection& database) {
    try {
        SetActive(database, switchedOff_, true);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Used when the first connection failed to do it, perhaps because it was lost. Connects anew to
// the resolved location with the parameters of the original connection, apart from the timeout.
std::string TriggerSwitch::TryOnNewAttachment(std::chrono::milliseconds wait) {
    try {
        Connection again("TriggerSwitchAgain");
        again.SetDatabaseName(location_);
        std::vector<std::string> params;
        for (const std::string& p : database_.Params())
            if (ParamKey(p) != "CONNECT_TIMEOUT") params.push_back(p);
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        // Whole seconds, rounded down but at least 1: a wait of 2700 ms gives 2, and one of 400 ms
        // gives 1.
        params.push_back("CONNECT_TIMEOUT=" + std::to_string(std::max(1LL, seconds)));
        again.SetParams(params);
        again.SetCharacterSet(database_.CharacterSet());
        again.SetSQLDialect(database_.SQLDialect());
        again.ConnectDatabase();
        // The file at this place may have been replaced since the switch-off, and triggers of the
        // same names in another database must not be touched.
        const DatabaseIdentity there = ReadDatabaseIdentity(again);
        if (!(there == identity_))
            return location_ + " is now another database (" + there.Describe() + "; the triggers were switched off in " +
                   identity_.Describe() + ")";
        return TryOn(again);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Tries the open connection first and, if that fails and `patience` is above zero, new attachments
// until one succeeds, time runs out or `stop` says so. After a failure the list, the record and
// its lock all stay, so it can be called again.
bool TriggerSwitch::SwitchBackOn(std::chrono::milliseconds patience, const TriggerNote& note,
                                 const std::function<bool()>& stop) {
    if (switchedOff_.empty()) return true;
    std::string why = TryOn(database_);
    if (!why.empty() && patience.count() > 0) {
        const auto deadline = Clock::now() + patience;
        if (note)
            note("the triggers " + JoinNames(switchedOff_) + " of " + location_ + " could not be switched back on (" +
                 why + "): trying again for up to " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) + " s");
        // Counts the attempt on the open connection, so a success at the first new attachment is
        // reported as try 2.
        int tries = 1;
        while (!why.empty() && Clock::now() < deadline && !(stop && stop())) {
            // Pauses for half a second or for what is left, whichever is shorter: with 200 ms to
            // go it sleeps 200 ms. A last try can therefore begin at the deadline and run past it
            // by its connect timeout.
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(500), deadline - Clock::now()));
            why = TryOnNewAttachment(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            ++tries;
        }
        if (why.empty() && note)
            note("the triggers " + JoinNames(switchedOff_) + " of " + location_ + " were switched back on (at try " +
                 std::to_string(tries) + ")");
    }
    if (!why.empty()) {
        lastFailure_ = why;
        return false;
    }
    switchedOff_.clear();
    lastFailure_.clear();
    // Removed while still locked. A scan that opened the file earlier and gets the lock after the
    // close finds the name gone and skips it.
    unlink(recordPath_.c_str());
    close(recordFd_);
    recordFd_ = -1;
    return true;
}

// Empty when no trigger is off; otherwise includes the reason that the last failed SwitchBackOn
// stored.
std::string TriggerSwitch::LeftOff() const {
    if (switchedOff_.empty()) return {};
    return "the triggers " + JoinNames(switchedOff_) + " of " + location_ + " are still switched off" +
           (lastFailure_.empty() ? "" : " (" + lastFailure_ + ")") +
           "; the next run that uses it, or the next start of the window program, switches them back on "
           "(record " + recordPath_ + ")";
}

// Works through the caller's open connection, so no password is needed. The lambda decides which
// records are of this database, with the cheap tests on names ahead of the query for the identity.
std::vector<TriggerRestore> RestoreTriggersOf(Connection& connected, const std::string& recordFolder) {
    const std::string location = DatabaseLocation(connected.DatabaseName());
    std::optional<DatabaseIdentity> identity;  // read at the first record that may be of this database
    const auto names = [&](const Record& r) {
        if (PlaceUnknown(r)) return false;
        const bool serverRecord = Connection::NamesAServer(r.database);
        if (serverRecord != connected.OnAServer()) return false;
        // These records carry no identity. A server's name must match letter for letter, while a
        // local path is resolved before it is compared.
        if (r.version < 2)
            return serverRecord ? r.database == connected.DatabaseName() : DatabaseLocation(r.database) == location;
        // For a server only the part before the colon counts here: "host:/data/a.fdb" and
        // "HOST:stock" are the same place, and the identity then settles whether they are one
        // database.
        const bool samePlace = serverRecord ? ServerOf(r.database) == ServerOf(connected.DatabaseName())
                                            : r.database == location || SameFile(r.database, location);
        if (!samePlace) return false;
        // Read at most once successfully and reused for the records that follow.
        if (!identity) identity = ReadDatabaseIdentity(connected);
        return r.identity == *identity;
    };
    return ForEachDeadRecord(recordFolder,
                             [&](const std::string& file, const Record& record) -> std::optional<TriggerRestore> {
                                 try {
                                     if (!names(record)) return std::nullopt;
                                 } catch (const std::exception& e) {
                                     // An identity that can't be read leaves it open whether the
                                     // record belongs here, so it is reported as a failure and not
                                     // silently passed over.
                                     return TriggerRestore{record.database, record.triggers, e.what() + KeptRecord(file),
                                                           file};
                                 }
                                 return RestoreThrough(connected, file, record);
                             });
}

// Makes a connection for each record from what the record holds. Failures to connect or restore
// become the result of that record, so the ones after it still get their turn.
std::vector<TriggerRestore> RestoreSwitchedOffTriggers(const std::string& recordFolder, const PasswordLookup& password,
                                                       int connectTimeoutSeconds) {
    return ForEachDeadRecord(recordFolder, [&](const std::string& file, const Record& record) -> std::optional<TriggerRestore> {
        TriggerRestore kept{record.database, record.triggers, {}, file};
        // Nothing to switch on, so the record goes without a connection being made; it is still
        // reported, with no failure.
        if (record.triggers.empty()) {
            unlink(file.c_str());
            return kept;
        }
        // Tested before connecting, since a relative path would be resolved from the present
        // working folder and could reach a different database.
        if (PlaceUnknown(record)) {
            kept.failure = WithoutItsFolder(file, record);
            return kept;
        }
        try {
            Connection database("TriggerRestore");
            database.SetDatabaseName(record.database);
            std::vector<std::string> params;
            // The password is looked up only when a user was recorded. Without one, neither
            // parameter is set.
            if (!record.user.empty()) {
                params.push_back("USER_NAME=" + record.user);
                if (password)
                    if (const auto p = password(record.database, record.user)) params.push_back("PASSWORD=" + *p);
            }
            if (connectTimeoutSeconds > 0) params.push_back("CONNECT_TIMEOUT=" + std::to_string(connectTimeoutSeconds));
            database.SetParams(params);
            if (!record.charset.empty()) database.SetCharacterSet(record.charset);
            // A dialect line that isn't a number is parsed as 0 and falls back to 3 here.
            database.SetSQLDialect(record.dialect > 0 ? record.dialect : 3);
            database.ConnectDatabase();
            // Version 1 stored no identity, so there is nothing to compare.
            if (record.version >= 2) {
                const DatabaseIdentity there = ReadDatabaseIdentity(database);
                if (!(there == record.identity)) {
                    kept.failure = record.database + " is now another database (" + there.Describe() +
                                   "; the triggers were switched off in " + record.identity.Describe() +
                                   "), in which nothing was switched on" + KeptRecord(file);
                    return kept;
                }
            }
            return RestoreThrough(database, file, record);
        } catch (const std::exception& e) {
            kept.failure = e.what();
            return kept;
        }
    });
}

// Changes no trigger and removes no record. Records in use by a living run are left out, as are
// those naming no triggers; a failure is filled in only where the database can't be told.
std::vector<TriggerRestore> ListSwitchedOffTriggers(const std::string& recordFolder) {
    return ForEachDeadRecord(recordFolder, [](const std::string& file, const Record& record) -> std::optional<TriggerRestore> {
        if (record.triggers.empty()) return std::nullopt;
        return TriggerRestore{record.database, record.triggers, PlaceUnknown(record) ? WithoutItsFolder(file, record) : "",
                              file};
    });
}

// The failure text alone decides the wording. An empty list without a failure means that none of
// the recorded triggers was left to switch on.
std::string DescribeRestore(const TriggerRestore& restore) {
    if (!restore.failure.empty())
        return "triggers a run left switched off in " + restore.database + " (" + JoinNames(restore.triggers) +
               ") could not be switched back on yet: " + restore.failure;
    return "triggers a run left switched off were switched back on in " + restore.database + ": " +
           (restore.triggers.empty() ? "(none left)" : JoinNames(restore.triggers));
}

std::string DescribeStillOff(const TriggerRestore& record) {
    return "triggers a run left switched off in " + record.database + " are still off: " +
           JoinNames(record.triggers) +
           "; the next run that uses it, or the next start of the window program, switches them back on";
}

}  // namespace tolvane::data
