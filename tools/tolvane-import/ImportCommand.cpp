/*
 * Reads the command line into options and imports one table, and holds the helpers that the copy
 * of a whole database calls too: count lines, refusal summaries, the writing of refused rows,
 * trigger restoring and failure reports. RunImport connects, pairs the fields, checks the pairing
 * and then imports; a hook run before the commit writes the refused rows, so that failing to write
 * them still prevents the commit. The interruption state is shared by the progress steps, the hook
 * and ReportFailure: a raised signal becomes an exception in the first two and an exit status in
 * the last.
 */
#include "ImportCommand.h"

#include "Csv.h"
#include "Interruption.h"
#include "data/DataModule.h"
#include "data/common/Errors.h"
#include "data/common/ShownText.h"
#include "data/common/ShutdownSignals.h"
#include "data/database/TriggerSwitch.h"
#include "data/values/Charset.h"
#include "data/values/NameFolding.h"
#include "data/values/SqlNames.h"
#include "jobs/JobCommandLine.h"
#include "jobs/JobFile.h"
#include "jobs/JobPairing.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

namespace tolvane::tools {

// The adjacent literals join into one string, so each line needs its own \n. The text promises
// behaviour coded elsewhere, such as the options ParseArguments takes, the form of CountLine and
// the exit statuses, and has to change along with them.
const char* const kUsage =
    "usage: tolvane-import --origin DB --origin-table T --destination DB --destination-table T\n"
    "                      [--origin-user U] [--destination-user U]\n"
    "                      [--origin-dialect 1|2|3] [--destination-dialect 1|2|3]\n"
    "                      [--origin-charset CS] [--destination-charset CS]\n"
    "                      [--origin-password-file F] [--destination-password-file F]\n"
    "                      [--map DEST=ORIG]... [--clear] [--errors FILE] [--check]\n"
    "                      [--existing refuse|update|skip] [--key F1,F2,...] [--quiet]\n"
    "       tolvane-import --origin DB --destination DB (--all-tables | --tables T1,T2,...)\n"
    "                      [users, dialects, character sets, password files as above]\n"
    "                      [--clear] [--no-triggers] [--errors FOLDER] [--check]\n"
    "                      [--existing refuse|update|skip] [--quiet]\n"
    "       tolvane-import --job FILE [options over the job's] [--check] [--quiet]\n"
    "       tolvane-import [a run's options, or --job FILE and options] --save-job FILE\n"
    "\n"
    "Copies every row of the origin table into the destination table, in one\n"
    "destination transaction. Fields pair by name (letter case ignored); --map\n"
    "pairs DEST with ORIG, or unpairs DEST when ORIG is empty. --clear empties the\n"
    "destination table first. A database is a file path or server:path.\n"
    "\n"
    "--existing says what becomes of an origin row whose key the destination\n"
    "already holds: refuse (the default) refuses it as the destination's unique\n"
    "key does; update writes the paired fields' values into the destination row,\n"
    "its other fields keeping theirs; skip leaves the destination row as it is.\n"
    "Rows are matched by the destination's primary key, or by the destination\n"
    "fields --key names (comma-separated), which must all be paired; NULL matches\n"
    "NULL. Without a key, update and skip stop before anything is read. The last\n"
    "line then names each count: \"50 rows imported: 48 inserted, 2 updated\".\n"
    "\n"
    "Texts travel in the character set CS of each side (the server's names: UTF8,\n"
    "WIN1252, ISO8859_1, NONE, ...); UTF8, the default, carries every character,\n"
    "and the server converts each column's own character set to and from it.\n"
    "Texts of columns without a character set (NONE, as in many legacy\n"
    "databases) are taken to be in the origin's CS: name the set they are\n"
    "written in (often WIN1252 or ISO8859_1) with --origin-charset; a row whose\n"
    "NONE text is not valid in it is refused, with the field named.\n"
    "\n"
    "Before importing, the pairing is checked against the two tables' declared\n"
    "columns: NOT NULL fields left unpaired (every row is refused), texts that may\n"
    "be cut, numbers that may overflow or lose decimals or digits, types that\n"
    "can't convert (an array into one of another shape, which is left out), NONE\n"
    "texts going into a field of a character set. The findings are printed on\n"
    "standard error and the import goes on. --check prints them on standard\n"
    "output and imports nothing: exit status 0 when there are none, 1 otherwise.\n"
    "\n"
    "A job file keeps a run to run it again: one setting a line, each option's\n"
    "name without \"--\" and its value (\"clear yes\"). --job FILE runs it; an option\n"
    "given beside it replaces the job's (--no-clear and --keep-triggers switch\n"
    "off the job's --clear and --no-triggers). --save-job FILE writes the job the\n"
    "other options describe, and runs nothing. A job never holds a password.\n"
    "\n"
    "Each side's password is looked up in TOLVANE_ORIGIN_PASSWORD or\n"
    "TOLVANE_DESTINATION_PASSWORD; then, when a user is given, in the desktop's\n"
    "keyring under the database and the user; then in the password file that\n"
    "--origin-password-file or --destination-password-file (or the job) names,\n"
    "which must be your own and closed to others (chmod 600); else it is asked\n"
    "for on the terminal when a user is given.\n"
    "\n"
    "While rows are copied, a line on standard error shows the table, the rows\n"
    "done of all, rows per second and the time left, when standard error is a\n"
    "terminal; --quiet leaves it out.\n"
    "\n"
    "Rows the destination refuses are written as CSV to FILE (standard error\n"
    "without --errors), in UTF-8, in the origin's order (the main window's errors\n"
    "list shows the most recent first), with the origin's columns and a last\n"
    "column \"error\" that holds the reason the row was refused (named error_2,\n"
    "error_3, ... instead when the origin has a column of that name). Standard\n"
    "error then gets one line per distinct reason with the number of rows it\n"
    "refused, the most frequent first.\n"
    "\n"
    "--all-tables copies every origin table that has a destination table of the\n"
    "same name (--tables only those named), in the order the destination's foreign\n"
    "keys need, all in one destination transaction: a failure or a signal leaves\n"
    "the destination as it was, the emptying of --clear included (children are\n"
    "emptied before their parents). Rows refused by a foreign key are tried again\n"
    "until no more can be stored; a cycle of foreign keys is broken at a nullable\n"
    "field, set once every table is in. After the commit the destination's\n"
    "generators are moved forward to the origin's values and identity columns'\n"
    "to their highest values, never backwards. --no-triggers switches the\n"
    "destination tables' triggers off for the run (and back on, trying again for\n"
    "up to 15 s when the destination can't be reached). An origin that is the\n"
    "destination, under whatever name, is refused. Refused rows go to one CSV\n"
    "per table in FOLDER (TABLE.csv). --existing matches each table's rows by its\n"
    "primary key: a chosen table without one stops the run before anything is\n"
    "read. Standard output: \"TABLE: N rows imported, R refused\" per table (with\n"
    "update or skip \"TABLE: N rows imported: I inserted, U updated, R refused\"),\n"
    "then the total's line, as for one table.\n"
    "\n"
    "Exit status: 0 every row stored, 1 some rows refused, 2 the import failed\n"
    "(nothing of it is stored) or the arguments are wrong, 130 or 143 the run was\n"
    "ended by SIGINT or SIGTERM (nothing of it is stored).\n";

namespace {

// A user or password that wasn't given leaves its entry out altogether, while one given as an
// empty text still produces an entry, such as "USER_NAME=".
std::vector<std::string> Params(const std::optional<std::string>& user, const std::optional<std::string>& password) {
    std::vector<std::string> params;
    if (user) params.push_back("USER_NAME=" + *user);
    if (password) params.push_back("PASSWORD=" + *password);
    return params;
}

// Takes one job option of the command line: a bad value is a wrong argument.
void TakeOption(jobs::JobOptions& given, const std::string& option, const std::string& value = {}) {
    try {
        given.Take(option, value);
    } catch (const jobs::JobError& e) {
        throw UsageError(e.what());
    }
}

}  // namespace

// Goes through the arguments once, gathering the job options in `given`, and only then lays them
// over the job file's settings or over an empty job. An option therefore replaces the job's
// whether it stands before or after --job. Wrong arguments throw UsageError; what LoadJob throws,
// and CheckJob when there is a job file, passes through unchanged.
ImportOptions ParseArguments(const std::vector<std::string>& args) {
    ImportOptions o;
    jobs::JobOptions given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Returns at once, so nothing after --help is looked at and no job is checked; a wrong
            // argument before it has already thrown.
            o.help = true;
            return o;
        }
        if (a == "--check" || a == "--quiet") {
            (a == "--check" ? o.checkOnly : o.quiet) = true;
            continue;
        }
        // The answer has three cases: no value for an option that isn't a job's, false for a job's
        // switch, true for a job option followed by a value. The first and the last go on to the
        // tests below.
        const std::optional<bool> jobValue = jobs::JobOptions::TakesValue(a);
        if (jobValue && !*jobValue) {
            TakeOption(given, a);
            continue;
        }
        if (a.rfind("--", 0) != 0) throw UsageError("unexpected argument '" + a + "'");
        // Tested before the name is judged: an unknown "--foo" at the very end is told as "--foo
        // needs a value", and elsewhere as an unknown option.
        if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
        // The next argument is taken whatever it looks like: "--job --check" names a job file
        // called "--check" and switches no check on.
        const std::string& v = args[++i];
        if (a == "--job") o.jobFile = v;
        else if (a == "--save-job") o.saveJobFile = v;
        else if (jobValue) TakeOption(given, a, v);
        else throw UsageError("unknown option " + a);
    }
    // Assigning through this reference replaces the whole Job part of `o`. A job setting stored in
    // `o` during the loop would be lost here, which is why the loop collects them in `given`.
    jobs::Job& job = o;
    if (o.jobFile) {
        // The job's own faults, and those the options make, are the job's:
        // told with its name, with nothing read.
        job = given.Over(jobs::LoadJob(*o.jobFile));
        jobs::CheckJob(job, jobs::JobNaming::File(*o.jobFile));
        return o;
    }
    job = given.Over(jobs::Job{});
    try {
        jobs::CheckJob(job);
    } catch (const jobs::JobError& e) {
        throw UsageError(e.what());
    }
    return o;
}

// With Refuse the line ends after the stored count and the refused rows are left for the caller to
// tell. With Skip, a tally of 40 stored, 40 inserted, 8 skipped and 2 refused gives "40 rows
// imported: 40 inserted, 8 skipped, 2 refused"; with none refused the last part is missing.
std::string CountLine(data::ExistingRows mode, const data::ImportTally& t) {
    std::string line = std::to_string(t.stored) + " rows imported";
    if (mode == data::ExistingRows::Refuse) return line;
    line += ": " + std::to_string(t.inserted) + " inserted, ";
    line += mode == data::ExistingRows::Update ? std::to_string(t.updated) + " updated"
                                                : std::to_string(t.skipped) + " skipped";
    if (t.refused > 0) line += ", " + std::to_string(t.refused) + " refused";
    return line;
}

// Groups by Cause(), not by the full message that the CSV gets for each row. The stable sort
// leaves reasons with equal counts in the order they first appear: causes A, B, B, C give B 2, A
// 1, C 1. The search is linear, so the work grows with the refusals times the distinct reasons.
std::vector<std::pair<std::string, long long>> SummariseRefusals(const std::vector<data::RowRefusal>& refusals) {
    std::vector<std::pair<std::string, long long>> counts;
    for (const data::RowRefusal& r : refusals) {
        const std::string reason = r.Cause();
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == reason; });
        if (it == counts.end())
            counts.emplace_back(reason, 1);
        else
            ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

// The rejection of a name by TableNamed becomes a UsageError with the same text. In RunImport it
// is thrown inside the try block, so it is printed by ReportFailure and not by whoever reads the
// arguments.
std::string ResolveTableName(const std::vector<std::string>& tables, const std::string& name, const char* side) {
    try {
        return data::TableNamed(tables, name, side);
    } catch (const data::DataError& e) {
        throw UsageError(e.what());
    }
}

// The result tables hold the most recent refusal first: the CSV takes the
// origin's order.
void WriteRefusedRows(data::DataSet& rows, const std::vector<std::string>& reasons, std::ofstream* file,
                      const std::string& fileName, std::ostream& err) {
    std::ostream& to = file ? static_cast<std::ostream&>(*file) : err;
    // Cleared so that a value left by an earlier call isn't given as the reason. A stream may fail
    // without setting errno, hence the "write failed" below.
    errno = 0;
    WriteCsv(rows, to, &reasons, RowOrder::LastToFirst);
    // Flushing and closing come before the final test because buffered bytes may fail only when
    // they are written out, as on a full disk; close() reports that by setting the stream's state.
    // Standard error is flushed but stays open. Both callers run before the commit, so the
    // exception below prevents it.
    to.flush();
    if (file && to.good()) file->close();
    if (!to.good()) {
        const std::string why = errno ? std::strerror(errno) : "write failed";
        throw ErrorsNotWritten("the refused rows could not be written to " +
                               (file ? fileName : std::string("standard error")) + ": " + why +
                               "; nothing of the import is stored");
    }
}

// The maximum may be set with steps already counted: done_ is kept, and the line is redrawn with
// the new total.
void InterruptibleProgress::SetMaximum(int maximum) {
    total_ = maximum;
    shown_.Rows(done_, total_);
}

// The import calls this as it advances, so throwing here is how a signal gets into the running
// import. The test comes before the increment: an interrupted step is not counted.
void InterruptibleProgress::StepIt() {
    Interruption().ThrowIfRaised();
    shown_.Rows(++done_, total_);
}

// The count goes on from the position set: after SetPosition(100), the next StepIt shows 101.
void InterruptibleProgress::SetPosition(int position) {
    done_ = position;
    // The import sets it back to 0 when it ends, well or not.
    if (position == 0)
        shown_.Finish();
    else
        shown_.Rows(done_, total_);
}

namespace {

// Ends the data module's part in the interruption before it goes.
struct InterruptionScope {
    // From here a signal goes to the data module, so `dm` must outlive this object; the destructor
    // takes the pointer back also when an exception ends the import.
    explicit InterruptionScope(data::TDataModuleMain& dm) { Interruption().Begin(&dm); }
    ~InterruptionScope() { Interruption().Begin(nullptr); }
    // A copy going out of scope would call Begin(nullptr) and detach the module while the first
    // object still stands for it.
    InterruptionScope(const InterruptionScope&) = delete;
    InterruptionScope& operator=(const InterruptionScope&) = delete;
};

}  // namespace

// Prints why a run failed and returns its exit status. When a signal is pending, `message` is
// dropped, since it is often just the error the cancelling caused, and the status is the signal's:
// 130 for SIGINT, 143 for SIGTERM. `cleared` only adds the remark that an emptying already done
// stays; the database copy passes false, as its emptying is rolled back with the rest.
int ReportFailure(std::ostream& err, std::string_view message, bool cleared) {
    // A run that fails after a signal asked it to end failed because of it
    // (or at least rolled back because of it): the signal is what is told.
    if (const int signal = Interruption().Signal()) {
        PrintError(err, RunInterruption::Describe(signal) + ": the import was cancelled and rolled back" +
                            (cleared ? " (an emptying of the destination table already done stays)" : "") +
                            "; nothing of it is stored");
        return data::ShutdownSignals::ExitStatusFor(signal);
    }
    PrintError(err, message);
    return kFailed;
}

// Messages carry table names and server texts, whose control characters would act on a terminal,
// so they are escaped here and callers pass them raw. Line breaks are kept for messages of several
// lines, of which only the first gets the program's name. The flush puts the message out before
// anything the caller does next.
void PrintError(std::ostream& err, std::string_view message) {
    err << "tolvane-import: " << data::EscapeControls(message, /*keepLineBreaks=*/true) << "\n";
    err.flush();
}

// Only fills in the settings: both callers connect afterwards, and have to keep that order for the
// user, dialect and character set to be used in the connection.
void PointConnections(const ImportOptions& o, const Passwords& passwords, data::Connection& origin,
                      data::Connection& destination) {
    origin.SetDatabaseName(o.origin);
    origin.SetParams(Params(o.originUser, passwords.origin));
    origin.SetSQLDialect(o.originDialect);
    origin.SetCharacterSet(o.originCharset);
    destination.SetDatabaseName(o.destination);
    destination.SetParams(Params(o.destinationUser, passwords.destination));
    destination.SetSQLDialect(o.destinationDialect);
    destination.SetCharacterSet(o.destinationCharset);
}

// An XDG_CONFIG_HOME that is set but empty counts as unset. With HOME=/home/u and no
// XDG_CONFIG_HOME, the folder is /home/u/.config/tolvane/switched-off-triggers. The database copy
// records its switched-off triggers in this folder and RestoreTriggersLeftOff looks for them
// there, so a run with other values of these variables looks in another place.
std::string TriggerRecordFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = config && *config ? config : std::string(home ? home : "") + "/.config";
    return base + "/tolvane/switched-off-triggers";
}

// Works in two passes over the record folder: the first restores the triggers of the databases
// just connected, the second tells of the records that remain. The other way round, the listing
// would include triggers about to be restored. Both connections must be open. A restore that is
// reported as failed is only printed, and the run goes on.
void RestoreTriggersLeftOff(std::initializer_list<data::Connection*> connected, std::ostream& err) {
    const std::string folder = TriggerRecordFolder();
    for (data::Connection* database : connected)
        for (const data::TriggerRestore& r : data::RestoreTriggersOf(*database, folder))
            PrintError(err, data::DescribeRestore(r));
    for (const data::TriggerRestore& r : data::ListSwitchedOffTriggers(folder))
        PrintError(err, r.failure.empty() ? data::DescribeStillOff(r) : data::DescribeRestore(r));
}

// Imports one table and returns the exit status. Names, pairing and key are settled before the
// first change to the destination's rows, and --check leaves after the findings, so both kinds of
// run go through the same tests. The refused rows are written before the commit; the summary and
// the count line follow once the import has returned.
int RunImport(const ImportOptions& o, const Passwords& passwords, std::ostream& out, std::ostream& err,
              RunProgress& progress) {
    std::ofstream errorsFile;
    // Opened before connecting, so that an unwritable path ends the run with nothing done. Opening
    // empties the file: one left by an earlier run loses its rows even if this run fails later or
    // refuses nothing. With --check it isn't touched.
    if (o.errorsFile && !o.checkOnly) {
        errorsFile.open(*o.errorsFile, std::ios::binary | std::ios::trunc);
        if (!errorsFile) {
            PrintError(err, "can't write the errors file " + *o.errorsFile);
            return kFailed;
        }
    }
    try {
        // Until the import begins, a signal ends the program at once: nothing
        // before it changes anything.
        data::TDataModuleMain dm;
        PointConnections(o, passwords, dm.IBDatabaseOrigen, dm.IBDatabaseDestino);
        dm.IBDatabaseOrigen.ConnectDatabase();
        dm.IBDatabaseDestino.ConnectDatabase();
        RestoreTriggersLeftOff({&dm.IBDatabaseDestino, &dm.IBDatabaseOrigen}, err);

        const std::string originTable = ResolveTableName(dm.IBDatabaseOrigen.ListUserTables(), o.originTable, "origin");
        const std::string destinationTable =
            ResolveTableName(dm.IBDatabaseDestino.ListUserTables(), o.destinationTable, "destination");

        // The browse tables give the fields to pair, as in the main window;
        // the refused rows take the origin browse table's columns.
        dm.IBTableOrigen.SetTableName(originTable);
        dm.IBTableOrigen.OpenTable();
        dm.IBTableDestino.SetTableName(destinationTable);
        dm.IBTableDestino.OpenTable();
        const std::vector<std::string> mapping =
            jobs::BuildMapping(dm.IBTableOrigen.Fields(), dm.IBTableDestino.Fields(), o.maps);
        // A key that can't match rows ends the run here, before --check too:
        // it is a wrong argument as much as a finding.
        dm.ImportExistingRows = o.existing;
        if (o.existing.mode != data::ExistingRows::Refuse) {
            // Read-only destination fields are left out of both lists. `fields` holds every other
            // one and `paired` those that the mapping gives an origin field: with ID paired and
            // NOMBRE unpaired, `fields` has both and `paired` only ID.
            std::vector<std::string> fields, paired;
            for (const data::FieldDef& f : dm.IBTableDestino.Fields()) {
                if (f.readOnly) continue;
                fields.push_back(f.name);
                if (data::MappedOriginField(mapping, f.name)) paired.push_back(f.name);
            }
            // Called for the exception it throws when the key can't serve; its result isn't needed
            // here, as the import gets the choice through ImportExistingRows.
            data::MatchKey(o.existing, dm.IBTableDestino.PrimaryKey(), fields, paired);
        }
        // The browse tables were open only for their fields and primary key. `mapping` is a list
        // of its own, so it stays usable after they close.
        dm.IBTableOrigen.CloseTable();
        dm.IBTableDestino.CloseTable();

        const std::vector<data::MappingFinding> findings =
            dm.CheckImportMapping(originTable, destinationTable, mapping, o.existing);
        if (o.checkOnly) {
            for (const data::MappingFinding& f : findings) out << data::EscapeControls(f.message, false) << "\n";
            out.flush();
            return findings.empty() ? kAllStored : kSomeRefused;
        }
        for (const data::MappingFinding& f : findings) PrintError(err, "check: " + f.message);
        err.flush();

        // Must be declared after `dm`: it is then destroyed first, and the interruption lets go of
        // the module while the module still exists.
        const InterruptionScope signalsCancel(dm);
        // Run by the import before it commits. The signal is tested first because one may have
        // come after the last step was counted; CommitBegins comes last because writing the rows
        // can still fail and has to be able to stop the commit.
        dm.BeforeImportCommit = [&] {
            Interruption().ThrowIfRaised();
            progress.Finish();  // what follows on standard error begins a line of its own
            if (dm.ResultadoTable.Active()) {
                // Refusals and ResultadoTable are in the same order, the most recent first, and
                // are matched by index. WriteRefusedRows reverses the reading of both, so neither
                // may be reordered here alone.
                std::vector<std::string> reasons;
                for (const data::RowRefusal& r : dm.Refusals) reasons.push_back(r.message);
                WriteRefusedRows(dm.ResultadoTable, reasons, o.errorsFile ? &errorsFile : nullptr,
                                 o.errorsFile.value_or(""), err);
            }
            Interruption().CommitBegins();
        };
        InterruptibleProgress interruptible(progress);
        // The zeros stand where the database copy passes the table's place and the number of
        // tables: here there is just one.
        progress.TableBegins(destinationTable, 0, 0);
        dm.ImportTable(originTable, destinationTable, o.clear, mapping, interruptible);
        // An active ResultadoTable is what counts as "some rows were refused" in this method: for
        // writing them, for this summary and for the exit status.
        if (dm.ResultadoTable.Active()) {
            for (const auto& [reason, count] : SummariseRefusals(dm.Refusals))
                PrintError(err, std::to_string(count) + (count == 1 ? " row" : " rows") + " refused: " + reason);
            err.flush();
        }
        out << CountLine(o.existing.mode, dm.LastImport) << "\n";
        out.flush();
        // A signal noticed only now came too late to cancel: the message says that the rows are
        // stored, and the status is the signal's.
        if (const int signal = Interruption().Signal()) {
            PrintError(err, RunInterruption::Describe(signal) + " after the import was stored");
            return data::ShutdownSignals::ExitStatusFor(signal);
        }
        return dm.ResultadoTable.Active() ? kSomeRefused : kAllStored;
    } catch (const std::exception& e) {
        // Wrong names, the data layer's refusals and the server's errors alike.
        return ReportFailure(err, e.what(), o.clear);
    }
}

}  // namespace tolvane::tools
