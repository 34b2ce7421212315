#pragma once
// tolvane-import: one import from the command line, over the same data
// module and import engine as the windows.

#include "data/copy/ExistingRows.h"
#include "data/copy/ImportReport.h"
#include "data/copy/ProgressSink.h"
#include "data/cursors/DataSet.h"
#include "data/values/FieldDef.h"

#include <fstream>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::data {
class Connection;
}

namespace tolvane::tools {

// Wrong arguments: the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportOptions {
    std::string origin, originTable, destination, destinationTable;
    std::optional<std::string> originUser, destinationUser;
    int originDialect = 3, destinationDialect = 3;
    std::string originCharset = "UTF8", destinationCharset = "UTF8";  // the server's names
    std::vector<std::pair<std::string, std::string>> maps;  // DEST, ORIG
    bool clear = false;
    data::ExistingRowsChoice existing;  // --existing, --key
    bool checkOnly = false;  // --check: report the mapping check's findings, import nothing
    std::optional<std::string> errorsFile;  // with --all-tables or --tables: a folder, one CSV per table
    bool help = false;
    // The copy of a whole database: --all-tables, or --tables T1,T2,...
    bool allTables = false;
    std::vector<std::string> tables;
    bool noTriggers = false;  // --no-triggers: the destination tables' triggers off for the run

    bool CopiesDatabase() const { return allTables || !tables.empty(); }
};

// Exit codes.
inline constexpr int kAllStored = 0;
inline constexpr int kSomeRefused = 1;
inline constexpr int kFailed = 2;

extern const char* const kUsage;

ImportOptions ParseArguments(const std::vector<std::string>& args);

// The mapping as the main window builds it: destination fields pair with the
// origin field of the same name, by the rule the window uses (data::SameName,
// letter case ignored in every alphabet it folds); each DEST=ORIG then sets
// the pairing of DEST, an empty ORIG removing it. One "DEST=ORIG" line per
// paired destination field, in destination field order. Throws UsageError
// for a name that is in neither table.
std::vector<std::string> BuildMapping(const std::vector<data::FieldDef>& originFields,
                                      const std::vector<data::FieldDef>& destinationFields,
                                      const std::vector<std::pair<std::string, std::string>>& maps);

// The table of this name: exactly, or the one table whose name differs only
// in letter case. Throws UsageError when there is none, or several.
std::string ResolveTableName(const std::vector<std::string>& tables, const std::string& name, const char* side);

// The last line of a run: "N rows imported", and with update or skip each
// count besides ("N rows imported: 48 inserted, 2 updated"), the refused
// ones when there are some.
std::string CountLine(data::ExistingRows mode, const data::ImportTally& tally);

// The distinct reasons among refusals (by their first line, which names the
// rule; later lines give the row's own values) with how many rows each
// refused, the most frequent first; equal counts in the order of the refusals.
std::vector<std::pair<std::string, long long>> SummariseRefusals(const std::vector<data::RowRefusal>& refusals);

// The refused rows could not be written in full: the run must not commit.
class ErrorsNotWritten : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the refused rows as CSV with their reasons to `file` (to `err`
// without one), in the origin's order (`rows` and `reasons` hold the most
// recent first), and checks that every byte arrived, so that no refused row
// is lost: throws ErrorsNotWritten otherwise. The file is closed after.
void WriteRefusedRows(data::DataSet& rows, const std::vector<std::string>& reasons, std::ofstream* file,
                      const std::string& fileName, std::ostream& err);

// Stops the run at its next row once a signal asked it to end.
class InterruptibleProgress : public data::ProgressSink {
public:
    explicit InterruptibleProgress(data::ProgressSink& shown) : shown_(shown) {}
    void SetMaximum(int maximum) override { shown_.SetMaximum(maximum); }
    void StepIt() override;
    void SetPosition(int position) override { shown_.SetPosition(position); }

private:
    data::ProgressSink& shown_;
};

struct Passwords {
    std::optional<std::string> origin, destination;
};

// "tolvane-import: message" on a line of err, any control character of the
// message (it may echo a name) escaped.
void PrintError(std::ostream& err, std::string_view message);

// The exit code of a run that failed with message, said on err: 128 + the
// signal when a signal asked the run to end (the failure is then its
// cancellation), else kFailed. cleared: the destination was emptied first.
int ReportFailure(std::ostream& err, std::string_view message, bool cleared);

// Runs the import; returns the exit code. The mapping check's findings go to
// `err` first, then the import runs all the same; the count line goes to
// `out`, messages and refused rows (without an errors file) to `err`. With
// checkOnly the findings go to `out` and nothing is imported: exit code
// kAllStored when there are none, kSomeRefused otherwise.
int RunImport(const ImportOptions& options, const Passwords& passwords, std::ostream& out, std::ostream& err,
              data::ProgressSink& progress);

// The copy of a whole database (--all-tables or --tables): the check's
// findings to `err` (to `out` with --check, importing nothing), then one line
// per table "TABLE: N rows imported, R refused" and the total "N rows
// imported" last on `out`. Refused rows go to one CSV per table in the
// --errors folder (TABLE.csv), else to `err`. Exit codes as RunImport's.
int RunDatabaseCopy(const ImportOptions& options, const Passwords& passwords, std::ostream& out, std::ostream& err,
                    data::ProgressSink& progress);

// Points both connections at the databases the options name, with their
// users and passwords, dialects and character sets.
void PointConnections(const ImportOptions& options, const Passwords& passwords, data::Connection& origin,
                      data::Connection& destination);

// Where the record of triggers switched off for a run is kept: the folder
// "switched-off-triggers" of the user's config folder ($XDG_CONFIG_HOME/tolvane,
// else ~/.config/tolvane), which the window program uses too.
std::string TriggerRecordFolder();

// Switches back on the triggers a run that died left switched off in the
// databases of this run (data::RestoreTriggersOf, through their
// attachments), saying on `err` what it did; the records of other databases
// are only named there: a start waits on no database it isn't asked to use.
void RestoreTriggersLeftOff(std::initializer_list<data::Connection*> connected, std::ostream& err);

}  // namespace tolvane::tools
