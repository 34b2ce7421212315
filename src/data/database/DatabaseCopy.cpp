#include "data/database/DatabaseCopy.h"

#include "data/catalogue/DeclaredColumn.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/copy/FieldCopy.h"
#include "data/copy/InsertBatch.h"
#include "data/copy/RowPlan.h"
#include "data/copy/RowRefusalRules.h"
#include "data/copy/TableCopy.h"
#include "data/cursors/MemoryTable.h"
#include "data/cursors/TableCursor.h"
#include "data/database/CycleBreak.h"
#include "data/database/DatabaseIdentity.h"
#include "data/database/TriggerSwitch.h"
#include "data/values/NameFolding.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>

namespace tolvane::data {
namespace {

using Clock = std::chrono::steady_clock;

// The table of `tables` named `name`: exactly, else the one whose name differs
// only in letter case; "" when none or several.
std::string FindTable(const std::vector<std::string>& tables, const std::string& name) {
    const std::vector<std::string> alike = NamesLike(tables, name);
    return alike.size() == 1 ? alike[0] : "";
}

// "DEST=ORIG" for each destination field that has an origin field of the
// same name, by the pairing rule of the main window.
std::vector<std::string> PairByName(const std::vector<DeclaredColumn>& origin,
                                    const std::vector<DeclaredColumn>& destination) {
    std::vector<std::string> mapping;
    for (const DeclaredColumn& d : destination) {
        if (d.computed) continue;
        for (const DeclaredColumn& o : origin)
            if (SameName(o.name, d.name)) {
                mapping.push_back(d.name + "=" + o.name);
                break;
            }
    }
    return mapping;
}

// The mapping the inserts use: a broken key's fields go NULL.
std::vector<std::string> InsertMapping(const TablePair& pair) {
    std::vector<std::string> mapping;
    for (const std::string& line : pair.mapping) {
        const std::string destination = line.substr(0, line.find('='));
        if (std::find(pair.breakFields.begin(), pair.breakFields.end(), destination) == pair.breakFields.end())
            mapping.push_back(line);
    }
    return mapping;
}

void ExecuteSql(Connection& database, Transaction& transaction, const std::string& sql) {
    Statement statement;
    statement.Prepare(database.Handle(), transaction.Handle(), sql, database.SQLDialect());
    statement.Execute(transaction.Handle());
}

// Turns the table copy's steps into the run's rows, rate and time left.
class RunProgress : public ProgressSink {
public:
    RunProgress(CopyProgress& shown, long long total) : shown_(shown), total_(total), started_(Clock::now()) {}
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
    void StepIt() override {
        ++done_;
        const auto now = Clock::now();
        if (now - lastShown_ >= std::chrono::milliseconds(100)) Show(now);
    }
    // Rows that were counted but not stepped through (a table whose count
    // moved): the total follows what happened.
    void Show() { Show(Clock::now()); }
    long long Done() const { return done_; }

private:
    void Show(Clock::time_point now) {
        lastShown_ = now;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
        const long long total = std::max(total_, done_);
        const double left = rate > 0 ? static_cast<double>(total - done_) / rate : -1;
        shown_.Rows(done_, total, rate, left);
    }
    CopyProgress& shown_;
    long long total_;
    long long done_ = 0;
    Clock::time_point started_;
    Clock::time_point lastShown_{};
};

bool RefusedByForeignKey(const RowRefusal& r) { return r.engineCode == isc_foreign_key; }

}  // namespace

std::vector<std::string> CopyCheck::Lines() const {
    std::vector<std::string> lines;
    for (const TablePair& p : pairs)
        for (const MappingFinding& f : p.findings) lines.push_back(p.destination + ": " + f.message);
    for (const std::string& t : originOnly)
        lines.push_back(t + ": only in the origin database; left out");
    for (const std::string& t : destinationOnly)
        lines.push_back(t + ": only in the destination database; left out");
    for (const ForeignKey& k : breaks) {
        std::string fields;
        for (const std::string& f : k.nullableFields) fields += (fields.empty() ? "" : ", ") + k.table + "." + f;
        lines.push_back("cycle broken at " + fields + " (" + k.name + ", to " + k.referencedTable +
                        "): inserted NULL, then set to the origin's values once every table is in");
    }
    for (const auto& cycle : unbroken)
        lines.push_back("cycle " + DescribeCycle(cycle) +
                        " has no nullable foreign-key field to break it at: its rows are stored where their "
                        "parents are in, the others refused");
    return lines;
}

DatabaseCopy::DatabaseCopy(Connection& origin, Connection& destination) : origin_(origin), destination_(destination) {}

DatabaseCopy::~DatabaseCopy() = default;

CopyCheck DatabaseCopy::Check(const std::vector<std::string>& tables, ExistingRows existing, CopyTriggers triggers) {
    RefuseOneDatabase(origin_, destination_);
    const std::vector<std::string> originTables = origin_.ListUserTables();
    const std::vector<std::string> destinationTables = destination_.ListUserTables();
    // Every other read of the check in one catalogue transaction a side.
    CatalogueHold originHold(origin_), destinationHold(destination_);
    CatalogueSession destinationCatalogue(destination_);

    CopyCheck check;
    std::vector<TablePair> pairs;
    if (tables.empty()) {
        for (const std::string& o : originTables) {
            const std::string d = FindTable(destinationTables, o);
            if (d.empty()) check.originOnly.push_back(o);
            else pairs.push_back({o, d});
        }
        for (const std::string& d : destinationTables)
            if (std::none_of(pairs.begin(), pairs.end(), [&](const TablePair& p) { return p.destination == d; }))
                check.destinationOnly.push_back(d);
    } else {
        for (const std::string& name : tables) {
            const std::string o = TableNamed(originTables, name, "origin"),
                              d = TableNamed(destinationTables, name, "destination");
            if (std::none_of(pairs.begin(), pairs.end(), [&](const TablePair& p) { return p.destination == d; }))
                pairs.push_back({o, d});
        }
    }

    std::vector<std::string> names;
    for (const TablePair& p : pairs) names.push_back(p.destination);
    const std::vector<ForeignKey> keys = ReadForeignKeys(destination_);
    std::map<std::string, bool> rowKeys;
    const CopyOrder order = PlanCopyOrder(names, keys, [&](const std::string& table) {
        auto it = rowKeys.find(table);
        if (it == rowKeys.end()) it = rowKeys.emplace(table, !ReadRowKey(destination_, table).empty()).first;
        return it->second;
    });
    check.breaks = order.breaks;
    check.unbroken = order.unbroken;
    for (const ForeignKey& k : keys)
        if (k.SelfReference() && std::find(names.begin(), names.end(), k.table) != names.end() &&
            std::find(check.selfReferences.begin(), check.selfReferences.end(), k.table) == check.selfReferences.end())
            check.selfReferences.push_back(k.table);

    const std::vector<TableTrigger> tableTriggers = ReadTableTriggers(destination_);
    for (const std::string& name : order.tables) {
        TablePair pair = *std::find_if(pairs.begin(), pairs.end(), [&](const TablePair& p) { return p.destination == name; });
        const auto originColumns = ReadDeclaredColumns(origin_, pair.origin);
        const auto destinationColumns = ReadDeclaredColumns(destination_, pair.destination);
        pair.mapping = PairByName(originColumns, destinationColumns);
        pair.findings = CheckMapping(originColumns, destinationColumns, pair.mapping, origin_.ConnectionCharsetId());
        if (existing != ExistingRows::Refuse) {
            const std::vector<std::string> primaryKey = destinationCatalogue.PrimaryKey(pair.destination);
            if (auto f = CheckMatchKey({existing, {}}, primaryKey, originColumns, destinationColumns, pair.mapping))
                pair.findings.push_back(std::move(*f));
        }
        // Triggers switched off for the copy assign nothing.
        if (triggers == CopyTriggers::Fire)
            for (MappingFinding& f : CheckTriggers(tableTriggers, pair.destination)) pair.findings.push_back(std::move(f));
        for (const ForeignKey& k : order.breaks)
            if (k.table == pair.destination)
                for (const std::string& f : k.nullableFields)
                    if (std::find(pair.breakFields.begin(), pair.breakFields.end(), f) == pair.breakFields.end())
                        pair.breakFields.push_back(f);
        check.pairs.push_back(std::move(pair));
    }
    return check;
}

bool DatabaseCopy::RetryRefusedRows(TableResult& result, const TablePair& pair, const std::vector<std::string>& matchKey,
                                    const DatabaseCopyOptions& options, TableCursor& destination, bool forReasons) {
    MemoryTable& refused = *result.refusedRows;
    destination.SetTableName(result.destination);
    destination.OpenToAppend();
    // Stored as the table's copy stores a row.
    const std::vector<std::string> mapping =
        options.existing == ExistingRows::Update ? pair.mapping : InsertMapping(pair);
    const std::vector<FieldCopy> plan = PlanRowCopy(refused, destination, mapping);
    const RowMatching matching =
        PlanMatching(options.existing, matchKey, refused, destination, mapping, pair.breakFields);
    std::vector<int> pending;
    for (int row = 0; row < refused.RecordCount(); ++row) {
        const RowRefusal& why = result.refusals[static_cast<size_t>(row)];
        if (RefusedByForeignKey(why) && (!forReasons || why.message.empty())) pending.push_back(row);
    }
    // Many rows into a server go in batches, as the table's copy sends them.
    const RowSenders senders(destination, matching, forReasons ? 1 : options.batchRows,
                             static_cast<long long>(pending.size()), options.messageBatches);
    RowBatch* const batch = senders.Batch();
    std::vector<std::pair<int, RowOutcome>> outcomes;  // of the stored rows
    std::string blobBuffer;
    // Fills the destination's pending row from refused row `row`; a value it
    // can't take refuses the row, with its reason.
    auto fill = [&](int row) {
        cancel_.ThrowIfRequested();
        refused.MoveTo(row);
        destination.Append();
        try {
            for (const FieldCopy& c : plan) c.Run(refused, destination, blobBuffer);
            return true;
        } catch (const DataError& error) {
            if (cancel_.Explains(error) || !IsRowRefusal(error)) throw;
            destination.Cancel();
            result.refusals[static_cast<size_t>(row)] = RefusalOf(error);
            return false;
        }
    };
    // One row alone: stored, or its reason kept.
    auto alone = [&](int row) {
        if (!fill(row)) return;
        try {
            outcomes.emplace_back(row, StorePendingRow(destination, senders.Alone()));
        } catch (const DataError& error) {
            if (cancel_.Explains(error) || !IsRowRefusal(error)) throw;
            destination.Cancel();
            result.refusals[static_cast<size_t>(row)] = RefusalOf(error);
        }
    };
    for (size_t first = 0; first < pending.size();) {
        if (!batch) {
            alone(pending[first++]);
            continue;
        }
        std::vector<int> batched, single;
        for (; first < pending.size() && static_cast<int>(batched.size()) < batch->Capacity(); ++first) {
            const int row = pending[first];
            if (!fill(row)) continue;
            if (destination.PendingRowRefused() ||
                (matching.mode == ExistingRows::Refuse && destination.FirstMissingRequiredField() >= 0)) {
                single.push_back(row);
            } else {
                destination.WriteDeferredBlobs([&](int field, size_t bytes) { return bytes > batch->InlineLimit(field); });
                batch->Add(destination.PendingRow());
                batched.push_back(row);
            }
            destination.Cancel();
        }
        try {
            const std::vector<RowOutcome> sent = batch->Send();
            for (size_t k = 0; k < sent.size(); ++k) {
                if (sent[k] == RowOutcome::RefusedByForeignKey)
                    continue;  // for the next pass, or for its reason at the end
                if (IsRefused(sent[k])) single.push_back(batched[k]);
                else outcomes.emplace_back(batched[k], sent[k]);
            }
        } catch (const DataError& error) {
            // A value the server can't take as a parameter fails the call
            // whole, as in the table's copy: each row goes again alone.
            if (cancel_.Explains(error) || !IsRowRefusal(error)) throw;
            single.insert(single.end(), batched.begin(), batched.end());
        }
        std::sort(single.begin(), single.end());
        for (int row : single) alone(row);
    }
    // The stored rows leave the refused ones, the last first.
    std::sort(outcomes.begin(), outcomes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [row, outcome] : outcomes) {
        --result.tally.refused;
        --result.tally.read;
        result.tally.Count(outcome);
        result.refusals.erase(result.refusals.begin() + row);
        refused.MoveTo(row);
        refused.Delete();
    }
    destination.CloseTable();
    if (refused.RecordCount() == 0) refused.Close();
    return !outcomes.empty();
}

long long DatabaseCopy::StoredRows() const {
    long long n = 0;
    for (const TableResult& r : results_) n += r.tally.stored;
    return n;
}

long long DatabaseCopy::RefusedRows() const {
    long long n = 0;
    for (const TableResult& r : results_) n += r.tally.refused;
    return n;
}

void DatabaseCopy::Run(const CopyCheck& check, const DatabaseCopyOptions& options, CopyProgress& progress) {
    cancel_.Reset();
    running_ = true;
    results_.clear();
    moves_.clear();
    triggersSwitched_.clear();
    triggersLeftOff_.clear();
    afterCommitFailure_.clear();
    struct RunningFlag {
        DatabaseCopy& copy;
        ~RunningFlag() {
            copy.cancel_.StopAiming();
            copy.running_ = false;
        }
    } runningFlag{*this};

    RefuseOneDatabase(origin_, destination_);
    std::vector<const TablePair*> pairs;
    std::vector<std::string> destinationNames;
    for (const TablePair& p : check.pairs)
        if (p.chosen) {
            pairs.push_back(&p);
            destinationNames.push_back(p.destination);
        }
    if (pairs.empty()) throw DataError(std::string(check.pairs.empty() ? msg::NothingToCopy : msg::NoTableChosen));
    for (const TablePair* p : pairs) results_.push_back({p->origin, p->destination, {}, {}, nullptr, {}});
    if (options.existing != ExistingRows::Refuse) {
        // Nothing is read while a table's rows can't be matched.
        CatalogueHold originHold(origin_), destinationHold(destination_);
        CatalogueSession destinationCatalogue(destination_);
        std::string unmatched;
        for (const TablePair* p : pairs)
            if (auto f = CheckMatchKey({options.existing, {}}, destinationCatalogue.PrimaryKey(p->destination),
                                       ReadDeclaredColumns(origin_, p->origin),
                                       ReadDeclaredColumns(destination_, p->destination), p->mapping))
                unmatched += (unmatched.empty() ? "" : "; ") + p->destination + ": " + f->message;
        if (!unmatched.empty()) throw DataError(unmatched);
    }
    cancel_.AimAt(origin_, destination_);

    // Triggers a run that died left off in this destination are on again
    // before the copy looks at them.
    if (!options.triggerRecordFolder.empty())
        for (const TriggerRestore& r : RestoreTriggersOf(destination_, options.triggerRecordFolder))
            progress.Note(DescribeRestore(r));

    // Switched off before the copy's transaction begins, in one of their own;
    // on again however the run ends.
    std::unique_ptr<TriggerSwitch> triggers;
    if (options.switchOffTriggers) {
        triggers = std::make_unique<TriggerSwitch>(destination_, destinationNames, options.triggerRecordFolder);
        triggersSwitched_ = triggers->SwitchedOff();
    }
    try {
        CopyInOneTransaction(check, options, progress, pairs, destinationNames);
    } catch (const ImportCancelled&) {
        // A cancel leaves the attachment as it was: one try is enough.
        if (triggers) BringTriggersBack(*triggers, {}, progress);
        throw;
    } catch (...) {
        // A failure may have left the destination out of reach for a while.
        if (triggers) BringTriggersBack(*triggers, options.triggerPatience, progress);
        throw;
    }

    // Stored: what follows can't undo it, and a failure of it is told apart.
    if (triggers) BringTriggersBack(*triggers, options.triggerPatience, progress);
    try {
        moves_ = AdvanceGenerators(origin_, destination_, destinationNames);
    } catch (const std::exception& e) {
        afterCommitFailure_ = std::string("the generators could not be moved forward: ") + e.what();
    }
}

bool DatabaseCopy::BringTriggersBack(TriggerSwitch& triggers, std::chrono::milliseconds patience,
                                     CopyProgress& progress) {
    const bool on = triggers.SwitchBackOn(
        patience, [&](const std::string& line) { progress.Note(line); }, [this] { return cancel_.Requested(); });
    if (on) return true;
    triggersLeftOff_ = triggers.LeftOff();
    progress.Note(triggersLeftOff_);
    return false;
}

void DatabaseCopy::CopyInOneTransaction(const CopyCheck& check, const DatabaseCopyOptions& options,
                                        CopyProgress& progress, const std::vector<const TablePair*>& pairs,
                                        const std::vector<std::string>& destinationNames) {
    const int dd = destination_.SQLDialect();
    // The tables' opens read the catalogues in one transaction a side, to
    // the commit: what follows it reads what the run stored.
    CatalogueHold originHold(origin_), destinationHold(destination_);
    // Each table's cursors open from what one read of all the tables found.
    std::vector<std::string> originNames;
    for (const TablePair* p : pairs) originNames.push_back(p->origin);
    TableFactsPrefetch originFacts(origin_, originNames), destinationFacts(destination_, destinationNames);
    Transaction originTransaction("DatabaseCopyOrigin", &origin_);
    Transaction destinationTransaction("DatabaseCopyDestination", &destination_);
    TableCursor originCursor("DatabaseCopyOrigin", &origin_, &originTransaction);
    TableCursor destinationCursor("DatabaseCopyDestination", &destination_, &destinationTransaction);
    // Nothing reads a stored row back: a lookup after each insert would only cost.
    destinationCursor.SetRefreshInsertedRows(false);
    try {
        try {
            // One origin transaction: every table read as it was at the start.
            originTransaction.BeginTransaction();
            const std::vector<long long> originRows = CountRows(origin_, originTransaction, originNames);
            long long total = 0;
            for (long long n : originRows) total += n;
            RunProgress rows(progress, total);
            destinationTransaction.BeginTransaction();

            if (options.clearFirst) {
                progress.Step("emptying");
                // Keys that would stop a parent from going before its
                // children are cleared first: broken keys and self-references.
                const auto clearKey = [&](const ForeignKey& k) {
                    if (std::find(destinationNames.begin(), destinationNames.end(), k.table) == destinationNames.end())
                        return;
                    for (const std::string& f : k.nullableFields)
                        ExecuteSql(destination_, destinationTransaction,
                                   "update " + WriteName(k.table, dd) + " set " + WriteName(f, dd) + " = null where " +
                                       WriteName(f, dd) + " is not null");
                };
                for (const ForeignKey& k : check.breaks) clearKey(k);
                for (const ForeignKey& k : ReadForeignKeys(destination_))
                    if (k.SelfReference()) clearKey(k);
                for (auto it = destinationNames.rbegin(); it != destinationNames.rend(); ++it) {
                    cancel_.ThrowIfRequested();
                    ExecuteSql(destination_, destinationTransaction, "delete from " + WriteName(*it, dd));
                }
            }

            // Where the engine can't tell the rows a transaction wrote
            // (Firebird 2.5), the rows a broken key leaves alone are those
            // with its fields NULL before the copy.
            const int ods = destination_.OdsMajorVersion();
            std::map<std::string, std::vector<std::string>> rowsBefore;
            if (ods > 0 && ods < 12)
                for (const ForeignKey& k : check.breaks)
                    if (std::find(destinationNames.begin(), destinationNames.end(), k.table) != destinationNames.end())
                        rowsBefore[k.name] = RowsWithKeyNull(destination_, destinationTransaction, k);

            std::vector<std::vector<std::string>> matchKeys(pairs.size());
            for (size_t i = 0; i < pairs.size(); ++i) {
                const TablePair& pair = *pairs[i];
                TableResult& result = results_[i];
                progress.TableBegins(pair.destination, static_cast<int>(i), static_cast<int>(pairs.size()));
                TableCopy copy(originCursor, pair.origin, destinationCursor, pair.destination, pair.mapping, cancel_);
                copy.SetBatchRows(options.batchRows);
                copy.SetMessageBatches(options.messageBatches);
                copy.SetExistingRows({options.existing, {}});
                copy.InsertNullInto(pair.breakFields);
                copy.SetOriginRows(originRows[i]);
                // Rows a foreign key refuses are sent again below, where a
                // second refusal gives their reason.
                copy.DeferForeignKeyRefusals(true);
                if (options.eachTable) options.eachTable(copy);
                result.refusedRows = std::make_shared<MemoryTable>(pair.origin);
                copy.KeepRefusedRowsIn(*result.refusedRows, originCursor);
                copy.OpenOrigin(rows);
                copy.Run(rows);
                matchKeys[i] = copy.MatchKeyFields();
                result.tally = copy.Tally();
                // The refused rows' table holds the most recent first.
                result.refusals.assign(copy.Refusals().rbegin(), copy.Refusals().rend());
                copy.CloseOrigin();
                rows.Show();
            }

            // Rows refused by a foreign key only: again, after everything
            // else, until a pass stores nothing more. The refused rows'
            // table holds the most recent first, so a child is tried after
            // the parent that came after it.
            for (bool stored = true; stored;) {
                stored = false;
                for (size_t i = 0; i < pairs.size(); ++i) {
                    TableResult& result = results_[i];
                    if (std::none_of(result.refusals.begin(), result.refusals.end(), RefusedByForeignKey)) continue;
                    progress.Step("retrying refused rows of " + result.destination);
                    stored |= RetryRefusedRows(result, *pairs[i], matchKeys[i], options, destinationCursor, false);
                }
            }
            // Rows a batch refused again for their key have no reason's text
            // yet: sent alone once more, they get the server's.
            for (size_t i = 0; i < pairs.size(); ++i)
                if (std::any_of(results_[i].refusals.begin(), results_[i].refusals.end(),
                                [](const RowRefusal& r) { return RefusedByForeignKey(r) && r.message.empty(); }))
                    RetryRefusedRows(results_[i], *pairs[i], matchKeys[i], options, destinationCursor, true);

            // Broken cycles: the keys inserted NULL take their origin values.
            for (const ForeignKey& k : check.breaks) {
                const auto at = std::find(destinationNames.begin(), destinationNames.end(), k.table);
                if (at == destinationNames.end()) continue;
                progress.Step("setting " + k.table + " keys to " + k.referencedTable);
                const TablePair& pair = *pairs[static_cast<size_t>(at - destinationNames.begin())];
                const BreakResult set = SetBrokenKey(
                    origin_, originTransaction, pair.origin, destination_, destinationTransaction, k,
                    ReadRowKey(destination_, k.table),
                    [&](const std::string& field) { return MappedOriginField(pair.mapping, field).value_or(""); },
                    [&] { cancel_.ThrowIfRequested(); },
                    rowsBefore.count(k.name) ? &rowsBefore[k.name] : nullptr);
                auto& failures = results_[static_cast<size_t>(at - destinationNames.begin())].brokenKeyFailures;
                failures.insert(failures.end(), set.refused.begin(), set.refused.end());
            }

            cancel_.ThrowIfRequested();
            if (options.beforeCommit) options.beforeCommit();
            progress.Step("committing");
            destinationTransaction.CommitTransaction();
        } catch (const ImportCancelled&) {
            throw;
        } catch (const DataError& error) {
            if (cancel_.Explains(error)) throw ImportCancelled();
            throw;
        }
    } catch (...) {
        cancel_.StopAiming();
        for (Transaction* t : {&destinationTransaction, &originTransaction})
            try {
                t->DeactivateTransaction();
            } catch (...) {
                // The failure that got us here is the one to report.
            }
        throw;
    }
    cancel_.StopAiming();
    try {
        originTransaction.DeactivateTransaction();
    } catch (...) {
        // Only reads were made there.
    }
}

}  // namespace tolvane::data
