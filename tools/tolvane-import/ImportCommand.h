#pragma once
// tolvane-import: one import from the command line, over the same data
// module and import engine as the windows.

#include "Terminal.h"
#include "data/copy/ImportReport.h"
#include "data/copy/ProgressSink.h"
#include "data/cursors/DataSet.h"
#include "jobs/Job.h"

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

// A run: the job it runs (given by the options, or read with --job and the
// options given beside it laid over it) and how this one run goes.
struct ImportOptions : jobs::Job {
    bool checkOnly = false;  // --check: report the mapping check's findings, import nothing
    bool quiet = false;      // --quiet: no progress line
    bool help = false;
    std::optional<std::string> jobFile;      // --job FILE
    std::optional<std::string> saveJobFile;  // --save-job FILE: the job written there, nothing run
};

// Exit codes.
inline constexpr int kAllStored = 0;
inline constexpr int kSomeRefused = 1;
inline constexpr int kFailed = 2;

extern const char* const kUsage;

// The run the arguments describe. Throws UsageError for wrong arguments,
// and jobs::JobError for a job file (--job) that can't be read or run, or
// that the options given beside it make wrong: its message says it all.
ImportOptions ParseArguments(const std::vector<std::string>& args);

// The table of this name: exactly, or the one table whose name differs only
// in letter case. Throws UsageError when there is none, or several.
std::string ResolveTableName(const std::vector<std::string>& tables, const std::string& name, const char* side);

// The last line of a run: "N rows imported", and with update or skip each
// count besides ("N rows imported: 48 inserted, 2 updated"), the refused
// ones when there are some.
std::string CountLine(data::ExistingRows mode, const data::ImportTally& tally);

// The distinct reasons among refusals (by the line of their cause,
// RowRefusal::Cause: the first, which names the rule, later lines giving the
// row's own values; after a "Dynamic SQL Error" the line that says what it
// was) with how many rows each refused, the most frequent first; equal
// counts in the order of the refusals.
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

// Stops the run at its next row once a signal asked it to end, and shows
// its rows.
class InterruptibleProgress : public data::ProgressSink {
public:
    explicit InterruptibleProgress(RunProgress& shown) : shown_(shown) {}
    void SetMaximum(int maximum) override;
    void StepIt() override;
    void SetPosition(int position) override;

private:
    RunProgress& shown_;
    long long done_ = 0, total_ = 0;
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
              RunProgress& progress);

// The copy of a whole database (--all-tables or --tables): the check's
// findings to `err` (to `out` with --check, importing nothing), then one line
// per table "TABLE: N rows imported, R refused" and the total "N rows
// imported" last on `out`. Refused rows go to one CSV per table in the
// --errors folder (TABLE.csv), else to `err`. Exit codes as RunImport's.
int RunDatabaseCopy(const ImportOptions& options, const Passwords& passwords, std::ostream& out, std::ostream& err,
                    RunProgress& progress);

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
