#pragma once
// The jobs room: a run of tolvane-import kept to be run again (a table
// import or the copy of a database), its job file (JobFile.h), its command
// line (JobCommandLine.h) and its pairing (JobPairing.h). It may use the
// copy room and those below it (the existing-rows choice, names, character
// sets); it never opens a database. Plain C++: the windows and the command
// line use it alike.
//
// A job holds everything a run needs but the passwords, which are never part
// of it (the keyring, a password file named here, the environment or the
// terminal give them at run time). Each setting is one option of
// tolvane-import, under the same name.

#include "data/copy/ExistingRows.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::jobs {

// The job file's format, named by its first line ("tolvane-job 1"). A file
// of a later format is refused, saying so.
inline constexpr int kJobFormat = 1;

// A job that can't be read, written or run as it stands. The message says
// what is wrong and where (the file and its line, or the option), ready to
// be shown as it is.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Job {
    // The two databases: a file path (embedded engine) or server:path; the
    // user (none: the engine's default); the SQL dialect; the character set
    // texts travel in (the server's name); a file holding the password (see
    // secrets/PasswordFile.h), used when neither the environment nor the
    // keyring gives one.
    std::string origin, destination;
    std::optional<std::string> originUser, destinationUser;
    int originDialect = 3, destinationDialect = 3;
    std::string originCharset = "UTF8", destinationCharset = "UTF8";
    std::optional<std::string> originPasswordFile, destinationPasswordFile;

    // A table import: one pair of tables. Destination fields pair with the
    // origin field of the same name (letter case ignored); each map line
    // (DEST, ORIG) then pairs DEST with ORIG, or unpairs it when ORIG is
    // empty (see JobPairing.h).
    std::string originTable, destinationTable;
    std::vector<std::pair<std::string, std::string>> maps;

    // Or the copy of a database: every table with a destination table of the
    // same name (allTables), or the tables named; with the destination
    // tables' triggers switched off for the run (noTriggers).
    bool allTables = false;
    std::vector<std::string> tables;
    bool noTriggers = false;

    // Both kinds: the destination emptied first; what becomes of rows whose
    // key the destination holds (the key fields only for a table import);
    // where refused rows go: a CSV file, for a database copy a folder of
    // them (none: standard error).
    bool clear = false;
    data::ExistingRowsChoice existing;
    std::optional<std::string> errorsFile;

    bool CopiesDatabase() const { return allTables || !tables.empty(); }
    bool operator==(const Job&) const = default;
};

// How messages name a job's settings: as the options of tolvane-import
// ("--origin-table") or as the keys of a job file ("origin-table"), each
// message after `where` ("nightly.job: ", or nothing).
struct JobNaming {
    bool asOptions = true;
    std::string where;

    std::string Name(std::string_view key) const;
    static JobNaming Options() { return {}; }
    static JobNaming File(const std::string& fileName) { return {false, fileName + ": "}; }
};

// Throws JobError when the settings don't make one run: a database or a
// table not named; a database copy given a table pair, map lines or key
// fields; both every table and a list; triggers switched off for a table
// import; key fields without update or skip.
void CheckJob(const Job& job, const JobNaming& naming = {});

// Adds the map line DEST=ORIG to `maps`. A second line for the same
// destination field (letter case ignored) is dropped when it says the same
// and refused (JobError, naming the setting by `mapName`) when it doesn't,
// since which one counted would hang on their order.
void AddMap(std::vector<std::pair<std::string, std::string>>& maps, const std::string& dest, const std::string& orig,
            const std::string& mapName = "--map");

}  // namespace tolvane::jobs
