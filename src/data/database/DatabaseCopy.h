#pragma once
// The database room: the copy of a whole database (table order, cycles,
// generators, triggers). It may use the copy room and those below it.
//
// The copy of a whole database: every origin table that has a destination
// table of the same name, in the order the destination's foreign keys need,
// all in one destination transaction.
//
// A run is all or nothing: the emptying asked for, every table's rows and the
// setting of broken keys go in one destination transaction; a failure, a
// cancel or a signal rolls it back and leaves the destination as it was.
// Refused rows are no failure: they are kept with their reasons, table by
// table, as in the table import. A row refused only by a foreign key is tried
// again after the other tables, pass after pass, until a pass stores nothing
// more. A cycle between tables is broken at a nullable foreign key (see
// CopyOrder.h). After the commit the destination's generators are moved
// forward (never backwards). The destination's triggers can be switched off
// for the run (TriggerSwitch.h).

#include "data/copy/CancelRequest.h"
#include "data/copy/ExistingRows.h"
#include "data/copy/ImportReport.h"
#include "data/copy/MappingCheck.h"
#include "data/database/CopyOrder.h"
#include "data/database/GeneratorAdvance.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class MemoryTable;
class TableCopy;
class TableCursor;
class TriggerSwitch;

// What the copy tells while it runs. Calls come from the thread that runs
// the copy; Rows at most every 100 ms or so, and once at the end of a table.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // The copy of table `index` (0-based) of `count` begins.
    virtual void TableBegins(const std::string& table, int index, int count) = 0;
    // Rows done of the whole run (refused ones included) and of its total
    // (the origin's row counts, read at the start); rows per second since the
    // run began and the seconds left at that pace (negative while unknown).
    virtual void Rows(long long done, long long total, double rowsPerSecond, double secondsLeft) = 0;
    // A step that isn't a table: "emptying", "retrying refused rows",
    // "setting broken keys", "committing".
    virtual void Step(const std::string& what) { (void)what; }
    // Something the user must hear of as it happens, in English: triggers a
    // dead run left off switched back on, a destination out of reach while
    // the triggers are switched back on, triggers left off. Must not throw.
    virtual void Note(const std::string& line) { (void)line; }
};

// Whether the destination's triggers fire during the copy, or are switched
// off for it (DatabaseCopyOptions::switchOffTriggers).
enum class CopyTriggers { Fire, SwitchedOff };

// One pair of tables of a copy.
struct TablePair {
    std::string origin, destination;         // catalogue names
    std::vector<std::string> mapping;        // "DEST=ORIG" lines, pairing by name
    std::vector<MappingFinding> findings;    // the mapping check and the triggers that assign a field
    std::vector<std::string> breakFields;    // inserted NULL, set at the end (a broken cycle)
    bool chosen = true;
};

// The check before a copy: what the copy would do, read from the two
// catalogues without reading or sending a row.
struct CopyCheck {
    std::vector<TablePair> pairs;                   // in copy order
    std::vector<std::string> originOnly;            // tables left out
    std::vector<std::string> destinationOnly;
    std::vector<ForeignKey> breaks;                 // keys inserted NULL and set at the end
    std::vector<std::vector<std::string>> unbroken; // cycles no key can break
    std::vector<std::string> selfReferences;        // tables whose rows may come out of order

    // One line each, in English: findings (prefixed "TABLE: "), tables left
    // out, cycles and how each is broken, cycles that can't be.
    std::vector<std::string> Lines() const;
};

// What a copy did to one table.
struct TableResult {
    std::string origin, destination;
    ImportTally tally;                 // read == stored + refused
    std::vector<RowRefusal> refusals;  // in the order of refusedRows
    // The refused rows with the origin's columns (open only when some
    // were refused), in the order of refusals.
    std::shared_ptr<MemoryTable> refusedRows;
    std::vector<std::string> brokenKeyFailures;  // rows whose broken key could not be set
};

struct DatabaseCopyOptions {
    bool clearFirst = false;           // empty the destination tables first, children first
    bool switchOffTriggers = false;    // the destination tables' triggers off for the run
    std::string triggerRecordFolder;   // where the record of switched-off triggers goes
    // How long the triggers are tried again, after a failure, when the
    // destination can't be reached to switch them back on.
    std::chrono::milliseconds triggerPatience{15000};
    int batchRows = 0;                 // TableCopy::SetBatchRows
    bool messageBatches = true;        // TableCopy::SetMessageBatches
    // An origin row whose key a destination table holds: refused, updated or
    // skipped, each table matched by its primary key (ExistingRows.h).
    ExistingRows existing = ExistingRows::Refuse;
    // Called on every table's copy before it runs: options of the table copy
    // that hold for the whole run go through here.
    std::function<void(TableCopy&)> eachTable;
    // Called after the last row and before the commit; an exception it throws
    // rolls the run back and reaches Run's caller (the refused rows can be
    // written out here, so that none is lost).
    std::function<void()> beforeCommit;
};

class DatabaseCopy {
public:
    // Both connections must be connected when Check or Run is called.
    DatabaseCopy(Connection& origin, Connection& destination);
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // Pairs the tables (every origin table with a destination table of the
    // same name, or only `tables` when not empty: a name in it that is not
    // in both databases, or that names several tables of one, throws
    // DataError) and checks them; with update or skip, a table whose
    // existing rows can't be matched is a finding. The triggers that assign
    // a field are findings unless they are switched off for the copy.
    // Origin and destination that are one database throw DataError
    // (RefuseOneDatabase), whatever names they are reached by.
    CopyCheck Check(const std::vector<std::string>& tables = {}, ExistingRows existing = ExistingRows::Refuse,
                    CopyTriggers triggers = CopyTriggers::Fire);

    // Runs the copy of the pairs of `check` that are chosen. With update or
    // skip, a chosen table without a primary key, or whose key takes no
    // origin value, fails the run before anything is read. Throws
    // ImportCancelled when cancelled, and any failure as it came; either way
    // nothing of the run is stored and the triggers are on again. Results()
    // holds the counts then reached. Before anything, origin and destination
    // that are one database throw DataError (as in Check), and so does a
    // check without a chosen pair (msg::NothingToCopy when it has no pair at
    // all); triggers a run that died left off in the
    // destination are switched back on (through its attachment, when the
    // record names it), and said with CopyProgress::Note.
    void Run(const CopyCheck& check, const DatabaseCopyOptions& options, CopyProgress& progress);

    // Asks the running copy to stop; callable from any thread.
    void Cancel() { cancel_.Request(); }
    bool Running() const { return running_; }

    const std::vector<TableResult>& Results() const { return results_; }
    // Generators moved after the commit; each with what moved it.
    const std::vector<GeneratorMove>& GeneratorMoves() const { return moves_; }
    // The triggers switched off for the run (and on again).
    const std::vector<std::string>& TriggersSwitched() const { return triggersSwitched_; }
    // When the run could not switch them back on, even trying again: which
    // of which database are still off, and that the next start switches
    // them back on (TriggerSwitch::LeftOff). Empty otherwise.
    const std::string& TriggersLeftOff() const { return triggersLeftOff_; }
    // A failure of the generators' moves after the commit: the copy is
    // stored; empty when there was none. (Triggers left off are
    // TriggersLeftOff, said as a note when it happens.)
    const std::string& AfterCommitFailure() const { return afterCommitFailure_; }
    long long StoredRows() const;
    long long RefusedRows() const;

private:
    // The copy's own transaction, from the tables' openings to the commit.
    void CopyInOneTransaction(const CopyCheck& check, const DatabaseCopyOptions& options, CopyProgress& progress,
                              const std::vector<const TablePair*>& pairs,
                              const std::vector<std::string>& destinationNames);
    // Switches the run's triggers back on, trying again for `patience`;
    // false, with TriggersLeftOff set and said, when they stay off.
    bool BringTriggersBack(TriggerSwitch& triggers, std::chrono::milliseconds patience, CopyProgress& progress);
    // Sends again the rows of `result` refused by a foreign key (with
    // `forReasons`, those of them without a reason's text, alone); returns
    // whether any was stored.
    bool RetryRefusedRows(TableResult& result, const TablePair& pair, const std::vector<std::string>& matchKey,
                          const DatabaseCopyOptions& options, TableCursor& destination, bool forReasons);
    Connection& origin_;
    Connection& destination_;
    CancelRequest cancel_;
    bool running_ = false;
    std::vector<TableResult> results_;
    std::vector<GeneratorMove> moves_;
    std::vector<std::string> triggersSwitched_;
    std::string triggersLeftOff_;
    std::string afterCommitFailure_;
};

}  // namespace tolvane::data
