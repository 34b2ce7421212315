// tolvane-import --all-tables / --tables: the copy of a whole database.
#include "ImportCommand.h"

#include "Interruption.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/common/ShownText.h"
#include "data/common/ShutdownSignals.h"
#include "data/cursors/MemoryTable.h"
#include "data/database/DatabaseCopy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

namespace tolvane::tools {
namespace {

// A table's name as a file name: characters a path can't hold, or that a
// shell would trip on, become '_'.
std::string CsvFileName(const std::string& table) {
    std::string name;
    // The cast keeps bytes of 0x80 and above, such as those of UTF-8 letters, out of the
    // control-character test where char is signed: "A/B" becomes "A_B", while a name with accents
    // stays as it is.
    for (const char c : table)
        name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '_' : c;
    // An empty name gives "_.csv" and ".." gives "_...csv".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name + ".csv";
}

// One table's line: its count line, always with the refused rows.
std::string TableCountLine(data::ExistingRows mode, const data::ImportTally& tally) {
    // CountLine names the refused rows only for update and skip, and only when there are some; in
    // the other cases they are added here. With Refuse, 60 stored and 2 refused give "60 rows
    // imported, 2 refused"; with Update and none refused, ", 0 refused" is added.
    const bool named = mode != data::ExistingRows::Refuse && tally.refused > 0;
    return CountLine(mode, tally) + (named ? "" : ", " + std::to_string(tally.refused) + " refused");
}

// The copy's progress on the progress line: the table and the rows of the
// whole run; a signal stops the run at its next row.
class ShownProgress : public data::CopyProgress {
public:
    ShownProgress(RunProgress& shown, std::ostream& err) : shown_(shown), err_(err) {}
    void TableBegins(const std::string& table, int index, int count) override {
        // The exception leaves through copy.Run, which makes this call, so the run stops before
        // the next table is begun.
        Interruption().ThrowIfRaised();
        // `index` counts from 0 and the progress line from 1: index 0 of 2 tables is shown as
        // table 1 of 2.
        shown_.TableBegins(table, index + 1, count);
    }
    void Rows(long long done, long long total, double, double) override {
        Interruption().ThrowIfRaised();
        shown_.Rows(done, total);
    }
    // Draws nothing; it gives a signal one more place to stop the run, outside the row reports.
    void Step(const std::string&) override { Interruption().ThrowIfRaised(); }
    // On a line of its own: the progress line goes, then comes back.
    void Note(const std::string& line) override {
        shown_.Clear();
        PrintError(err_, line);
    }

private:
    RunProgress& shown_;
    std::ostream& err_;
};

}  // namespace

// Copies the chosen tables and returns the exit status. The refused rows are written by the
// beforeCommit hook, inside copy.Run, while the counts and summaries are printed only after Run
// has returned. An exception from the connections, the check, the hook or the run ends in the one
// catch below.
int RunDatabaseCopy(const ImportOptions& o, const Passwords& passwords, std::ostream& out, std::ostream& err,
                    RunProgress& progress) {
    // Made before any connection, so that an unusable path ends the run with nothing done. A
    // folder that exists already is accepted: mkdir then fails with EEXIST, and stat tells a
    // folder from a file of the same name.
    if (o.errorsFile && !o.checkOnly) {
        struct stat st{};
        if (mkdir(o.errorsFile->c_str(), 0777) != 0 && !(errno == EEXIST && stat(o.errorsFile->c_str(), &st) == 0 &&
                                                         S_ISDIR(st.st_mode))) {
            PrintError(err, "can't make the errors folder " + *o.errorsFile + ": " + std::strerror(errno));
            return kFailed;
        }
    }
    try {
        data::Connection origin("IBDatabaseOrigen"), destination("IBDatabaseDestino");
        PointConnections(o, passwords, origin, destination);
        origin.ConnectDatabase();
        destination.ConnectDatabase();
        // Comes before the check and the run, so that both meet the triggers that could be put
        // back in their usual state.
        RestoreTriggersLeftOff({&destination, &origin}, err);

        // Until the run begins, a signal ends the program at once: the check
        // changes nothing.
        data::DatabaseCopy copy(origin, destination);
        // This result is both printed and handed to copy.Run below, so the run starts from the
        // same findings the user was shown.
        const data::CopyCheck check = copy.Check(
            o.tables, o.existing.mode, o.noTriggers ? data::CopyTriggers::SwitchedOff : data::CopyTriggers::Fire);
        const std::vector<std::string> lines = check.Lines();
        if (o.checkOnly) {
            for (const std::string& line : lines) out << data::EscapeControls(line, false) << "\n";
            out.flush();
        } else {
            for (const std::string& line : lines) PrintError(err, "check: " + line);
        }
        // Tested ahead of the --check return: a check that pairs no table ends as kFailed, not as
        // a check without findings.
        if (check.pairs.empty()) {
            PrintError(err, data::msg::NothingToCopy);
            return kFailed;
        }
        if (o.checkOnly) return lines.empty() ? kAllStored : kSomeRefused;

        // From here on a signal cancels the copy. The object is declared after `copy` and so
        // destroyed before it, also when Run throws: the callback, which holds a reference to
        // `copy`, is replaced by an empty one while `copy` still exists.
        struct CancelScope {
            explicit CancelScope(data::DatabaseCopy& c) { Interruption().BeginCancelling([&c] { c.Cancel(); }); }
            ~CancelScope() { Interruption().BeginCancelling({}); }
        } signalsCancel(copy);

        data::DatabaseCopyOptions options;
        options.clearFirst = o.clear;
        options.switchOffTriggers = o.noTriggers;
        options.existing = o.existing.mode;
        options.triggerRecordFolder = TriggerRecordFolder();
        // Whatever is thrown in here keeps the commit from being reached. CommitBegins therefore
        // comes last, once no CSV is left to write that could still fail.
        options.beforeCommit = [&] {
            Interruption().ThrowIfRaised();
            progress.Finish();  // what follows on standard error begins a line of its own
            for (const data::TableResult& r : copy.Results()) {
                // A table without an active set of refused rows gets no CSV, not even one with
                // only a header.
                if (!r.refusedRows || !r.refusedRows->Active()) continue;
                std::vector<std::string> reasons;
                // WriteCsv pairs reasons and rows by index, so the reasons must keep the order of
                // the refusals.
                for (const data::RowRefusal& refusal : r.refusals) reasons.push_back(refusal.message);
                if (o.errorsFile) {
                    const std::string path = *o.errorsFile + "/" + CsvFileName(r.destination);
                    std::ofstream file(path, std::ios::binary | std::ios::trunc);
                    // A stream that can't open its file only sets its state; the throw is what
                    // stops the commit.
                    if (!file)
                        throw ErrorsNotWritten("the refused rows could not be written to " + path +
                                               "; nothing of the import is stored");
                    WriteRefusedRows(*r.refusedRows, reasons, &file, path, err);
                } else {
                    PrintError(err, "refused rows of " + r.destination + ":");
                    WriteRefusedRows(*r.refusedRows, reasons, nullptr, "", err);
                }
            }
            Interruption().CommitBegins();
        };
        ShownProgress shown(progress, err);
        copy.Run(check, options, shown);
        progress.Finish();

        bool anyRefused = false;
        for (const data::TableResult& r : copy.Results()) {
            for (const auto& [reason, count] : SummariseRefusals(r.refusals))
                PrintError(err, r.destination + ": " + std::to_string(count) + (count == 1 ? " row" : " rows") +
                                    " refused: " + reason);
            for (const std::string& failure : r.brokenKeyFailures) PrintError(err, failure);
            // Failures in brokenKeyFailures count too, so the exit status can be kSomeRefused
            // while each table's line says 0 refused.
            anyRefused = anyRefused || r.tally.refused > 0 || !r.brokenKeyFailures.empty();
        }
        for (const data::GeneratorMove& m : copy.GeneratorMoves()) PrintError(err, data::DescribeMove(m));
        if (!copy.AfterCommitFailure().empty()) PrintError(err, copy.AfterCommitFailure());
        err.flush();
        data::ImportTally total;
        for (const data::TableResult& r : copy.Results()) {
            out << data::EscapeControls(r.destination, false) << ": " << TableCountLine(o.existing.mode, r.tally)
                << "\n";
            total.Add(r.tally);
        }
        // The total goes through CountLine alone: with Refuse, two tables with 50 and 10 rows
        // stored and 2 refused end in "60 rows imported", the refused being told on the tables'
        // own lines.
        out << CountLine(o.existing.mode, total) << "\n";
        out.flush();
        // The rows are stored by now, so a signal seen here undoes nothing, but it still decides
        // the exit status in place of the two below.
        if (const int signal = Interruption().Signal()) {
            PrintError(err, RunInterruption::Describe(signal) + " after the import was stored");
            return data::ShutdownSignals::ExitStatusFor(signal);
        }
        return anyRefused ? kSomeRefused : kAllStored;
    } catch (const std::exception& e) {
        progress.Finish();
        // The emptying is part of the run: it is rolled back with it.
        return ReportFailure(err, e.what(), false);
    }
}

}  // namespace tolvane::tools
