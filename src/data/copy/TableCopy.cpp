#include "data/copy/TableCopy.h"

#include "data/catalogue/DeclaredColumn.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/client/FbClient.h"
#include "data/client/IntegerRow.h"
#include "data/client/Statement.h"
#include "data/client/StatusVector.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/copy/CancelRequest.h"
#include "data/copy/FieldCopy.h"
#include "data/copy/InsertBatch.h"
#include "data/copy/RowBatch.h"
#include "data/copy/MappingCheck.h"
#include "data/copy/OriginReader.h"
#include "data/copy/RowPlan.h"
#include "data/copy/RowRefusalRules.h"
#include "data/cursors/MemoryTable.h"
#include "data/cursors/TableCursor.h"
#include "data/values/NameFolding.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace tolvane::data {
namespace {

// Origin rows held at a time when rows are sent one by one.
constexpr int kOneRowWindow = 1000;
// Windows the origin's reader may hold ready beyond the one being sent, and
// the most rows a window holds: a larger batch takes several.
constexpr int kWindowsAhead = 2;
constexpr int kMostWindowRows = 20000;
// A table of fewer rows can't pay back the reader's attachment: over a
// server, and on the embedded engine alone (measured: no gain at 5,000 rows,
// 1.1 to 1.2 times as fast from 20,000).
constexpr long long kReadAheadRows = 1000;
constexpr long long kEmbeddedReadAheadRows = 5000;

// The key existing rows are matched by, from the catalogues alone, so that
// a copy that can't match rows fails before it reads one (MatchKey).
std::vector<std::string> CatalogueMatchKey(const ExistingRowsChoice& choice, const TableCursor& origin,
                                           const std::string& originTable, TableCursor& destination,
                                           const std::string& destinationTable,
                                           const std::vector<std::string>& mapping) {
    if (choice.mode == ExistingRows::Refuse) return {};
    Connection& originDatabase = *origin.Database();
    originDatabase.ConnectDatabase();
    Connection& database = *destination.Database();
    database.ConnectDatabase();
    CatalogueSession originCatalogue(originDatabase), destinationCatalogue(database);
    const std::vector<DeclaredColumn> originColumns = ReadDeclaredColumns(originDatabase, originTable);
    destination.CloseTable();
    destination.SetTableName(destinationTable);
    std::vector<std::string> fields, paired;
    for (const FieldDef& f : destination.ColumnDefinitionsFromCatalogue()) {
        if (f.readOnly) continue;
        fields.push_back(f.name);
        const auto originName = MappedOriginField(mapping, f.name);
        if (originName && std::any_of(originColumns.begin(), originColumns.end(),
                                      [&](const DeclaredColumn& c) { return SameName(c.name, *originName); }))
            paired.push_back(f.name);
    }
    const std::vector<std::string> primaryKey =
        destinationCatalogue.PrimaryKey(CatalogueName(destinationTable, database.SQLDialect()));
    return MatchKey(choice, primaryKey, fields, paired);
}

// Whether the post of the pending row would stop before any insert: at the
// required-field check, or at a text the destination's character set can't
// hold. Such a row goes alone, so its post gives the reason.
bool RefusedBeforeSending(const DataSet& destination) {
    return destination.PendingRowRefused() || destination.FirstMissingRequiredField() >= 0;
}

}  // namespace

std::vector<long long> CountRows(Connection& database, Transaction& transaction,
                                 const std::vector<std::string>& tables) {
    // Each count a subquery of one statement, which takes at most 255
    // contexts, two a count; prepared, run and answered in one call.
    constexpr size_t kAtATime = 100;
    std::vector<long long> counts;
    for (size_t first = 0; first < tables.size(); first += kAtATime) {
        const size_t n = std::min(kAtATime, tables.size() - first);
        std::string sql = "select ";
        for (size_t i = 0; i < n; ++i)
            sql += (i ? ", " : "") + std::string("(select count(*) from ") +
                   WriteName(tables[first + i], database.SQLDialect()) + ")";
        sql += " from RDB$DATABASE";
        for (const std::optional<int64_t>& count : ReadIntegerRow(database, transaction, sql, static_cast<int>(n)))
            counts.push_back(count.value_or(0));
    }
    return counts;
}

long long CountRows(Connection& database, Transaction& transaction, const std::string& table) {
    return CountRows(database, transaction, std::vector<std::string>{table}).front();
}

// Fills destination rows from the current row of a window of origin rows,
// posts the ones that go alone, and keeps the refused ones with their reasons.
class TableCopy::RowCopier {
public:
    // `origin` has the fields and layout of every window.
    RowCopier(TableCopy& copy, const DataSet& origin)
        : copy_(copy),
          origin_(&origin),
          destination_(copy.destination_),
          plan_(PlanRowCopy(origin, destination_, copy.mapping_, copy.zones_.get())) {}

    // The rows copied from now on: the current row of `window`.
    void ReadFrom(const DataSet& window) { origin_ = &window; }

    // Called while handling `error`: lets a failure that must end the run go
    // on (a cancellation as ImportCancelled), and returns for one that only
    // refuses the row.
    void RethrowIfFault(const DataError& error) const {
        if (copy_.cancel_.Explains(error)) throw ImportCancelled();
        if (!IsRowRefusal(error)) throw;
    }

    // Appends a destination row and fills it from the origin's current row.
    // A value a field can't take refuses the row, never a NULL in its place
    // (see FillFields). A failure to append (a destination that takes no
    // rows) is not a refusal: it ends the run.
    void FillPendingRow() {
        destination_.Append();
        FillFields();
    }

    // With update or skip, rows sent alone go through `matcher`'s one-row
    // statement; without, through the destination's own insert.
    void SendAloneThrough(InsertBatch* matcher) { matcher_ = matcher; }

    // The one-row method for the origin's current row: fill, store, and keep
    // the row when the destination refuses it. Returns whether it was stored.
    bool CopyAlone() {
        std::optional<RowRefusal> refusal;
        RowOutcome outcome = RowOutcome::Inserted;
        destination_.Append();
        try {
            FillFields();
            outcome = StorePendingRow(destination_, matcher_);
        } catch (const ImportCancelled&) {
            throw;
        } catch (const DataError& error) {
            RethrowIfFault(error);
            refusal = RefusalOf(error);
        }
        if (!refusal) {
            copy_.tally_.Count(outcome);
            return true;
        }
        destination_.Cancel();
        KeepRefused(std::move(*refusal));
        return false;
    }

    // Keeps the origin's current row as refused by a foreign key, its text
    // to come when it is sent again (DeferForeignKeyRefusals).
    void KeepRefusedByForeignKey() { KeepRefused(RowRefusal{"", -530, isc_foreign_key}); }

    // Keeps the origin's current row as refused for the reason its batch
    // gave, as its insert alone would have thrown it; a failure that is no
    // refusal of a row ends the run.
    void KeepRefusedFor(const ServerError& reason) {
        try {
            throw reason;
        } catch (const DataError& error) {
            RethrowIfFault(error);
            KeepRefused(RefusalOf(error));
        }
    }

private:
    // A field that fails marks the row refused, and its post then fails
    // with the first such reason.
    void FillFields() {
        for (const FieldCopy& fieldCopy : plan_) {
            try {
                fieldCopy.Run(*origin_, destination_, blobBuffer_);
            } catch (const DataError& error) {
                RethrowIfFault(error);
                destination_.RefusePendingRow(error.what());
            }
        }
    }

    // The origin's current row goes into the refused rows' table, before the
    // row refused last.
    void KeepRefused(RowRefusal refusal) {
        if (MemoryTable* result = copy_.refusedRows_) {
            if (!result->Active()) {
                result->DefineColumnsLike(*copy_.refusedColumnsLike_);
                result->Open();
            }
            if (record_.empty())
                for (int j = 0; j < origin_->FieldCount(); ++j) {
                    if (j >= result->FieldCount())
                        throw DataError(
                            Prefixed(result->Name(), FormatMessage(msg::FieldNotFound, origin_->Field(j).name)));
                    record_.push_back(FieldCopy::Plan(*origin_, j, *result, j, true));
                }
            result->Insert();
            try {
                for (const FieldCopy& fieldCopy : record_) fieldCopy.Run(*origin_, *result, blobBuffer_);
                result->Post();
            } catch (...) {
                result->Cancel();
                throw;
            }
        }
        copy_.refusals_.push_back(std::move(refusal));
        ++copy_.tally_.refused;
        ++copy_.tally_.read;
    }

    TableCopy& copy_;
    const DataSet* origin_;
    TableCursor& destination_;
    const std::vector<FieldCopy> plan_;
    InsertBatch* matcher_ = nullptr;
    std::vector<FieldCopy> record_;  // origin row -> refused rows' table, made at the first refusal
    std::string blobBuffer_;
};

TableCopy::TableCopy(TableCursor& origin, std::string originTable, TableCursor& destination,
                     std::string destinationTable, std::vector<std::string> mapping, CancelRequest& cancel)
    : origin_(origin),
      originTable_(std::move(originTable)),
      destination_(destination),
      destinationTable_(std::move(destinationTable)),
      mapping_(std::move(mapping)),
      cancel_(cancel) {}

TableCopy::~TableCopy() {
    reader_.reset();
    if (!originOpened_) return;
    try {
        origin_.CloseTable();
    } catch (...) {
        // A destructor reports nothing; CloseOrigin is the call that does.
    }
}

void TableCopy::KeepRefusedRowsIn(MemoryTable& table, TableCursor& columnsLike) {
    refusedRows_ = &table;
    refusedColumnsLike_ = &columnsLike;
}

void TableCopy::OpenOrigin(ProgressSink& progress) {
    if (originOpened_) return;
    // Without update the fields an insert leaves NULL take no value at all.
    if (existing_.mode != ExistingRows::Update)
        std::erase_if(mapping_, [&](const std::string& line) {
            const std::string field = line.substr(0, line.find('='));
            return std::any_of(nullOnInsert_.begin(), nullOnInsert_.end(),
                               [&](const std::string& f) { return SameName(f, field); });
        });
    matchKey_ = CatalogueMatchKey(existing_, origin_, originTable_, destination_, destinationTable_, mapping_);
    origin_.SetTableName(originTable_);
    origin_.OpenTable();
    originOpened_ = true;
    originRows_ = knownOriginRows_ >= 0 ? knownOriginRows_
                                        : CountRows(*origin_.Database(), *origin_.GetTransaction(), originTable_);
    const bool overAServer = origin_.Database()->OnAServer() || destination_.Database()->OnAServer();
    const bool worthIt = originRows_ > (overAServer ? kReadAheadRows : kEmbeddedReadAheadRows);
    if (readAhead_ == ReadAhead::Always || (readAhead_ == ReadAhead::WhenItPays && worthIt))
        reader_ = std::make_unique<OriginReader>(origin_, originTable_);
    zones_ = std::make_unique<ZonedTimeCast>(*origin_.Database(), *origin_.GetTransaction());
    progress.SetMaximum(static_cast<int>(std::min<long long>(originRows_, INT_MAX)));
}

void TableCopy::CloseOrigin() {
    reader_.reset();
    zones_.reset();
    if (!originOpened_) return;
    originOpened_ = false;
    origin_.CloseTable();
}

void TableCopy::Run(ProgressSink& progress) {
    OpenOrigin(progress);
    destination_.CloseTable();
    destination_.SetTableName(destinationTable_);
    destination_.OpenToAppend();
    // The reader goes at the end of the run, however it ends; a cancel
    // request is aimed back at the origin's own attachment first.
    struct ReaderEnd {
        TableCopy& copy;
        ~ReaderEnd() {
            if (!copy.reader_) return;
            copy.cancel_.AimAt(*copy.origin_.Database(), *copy.destination_.Database());
            copy.reader_.reset();
        }
    } readerEnd{*this};
    try {
        const RowMatching matching = PlanMatching(existing_.mode, matchKey_, origin_, destination_, mapping_, nullOnInsert_);
        const bool matched = matching.mode != ExistingRows::Refuse;
        const RowSenders senders(destination_, matching, batchRows_, originRows_, messageBatches_);
        RowBatch* const batch = senders.Batch();
        // A batch larger than a window (over a slow link) takes its rows
        // from several windows of the reader, held until it is sent, so that
        // the reading goes on while the batch fills.
        const int window = batch ? batch->Capacity() : kOneRowWindow;
        if (reader_) {
            reader_->Start(std::min(window, kMostWindowRows), kWindowsAhead);
            cancel_.AimAt(reader_->Database(), *destination_.Database());
        }
        // Each window of origin rows in turn: read ahead, or read here.
        bool first = true;
        auto nextOwnWindow = [&]() -> DataSet* {
            if (!first) {
                if (origin_.AllRowsRead()) return nullptr;
                origin_.DiscardRowsRead();
            }
            first = false;
            origin_.ReadMoreRows(window - origin_.RecordCount());
            return origin_.RecordCount() > 0 ? &origin_ : nullptr;
        };
        RowCopier copier(*this, reader_ ? static_cast<const DataSet&>(reader_->Cursor()) : origin_);
        // Matched rows sent alone take the batch's statement for one row.
        copier.SendAloneThrough(senders.Alone());
        // The windows the rows of the batch being filled come from, the
        // current one last; a row is named by its window there and its
        // place in it, which sort in the origin's order.
        std::vector<std::unique_ptr<RowWindow>> heldWindows;
        DataSet* current = nullptr;
        struct RowAt {
            size_t window;
            int row;
            bool operator<(const RowAt& other) const {
                return window != other.window ? window < other.window : row < other.row;
            }
            bool operator==(const RowAt& other) const { return window == other.window && row == other.row; }
        };
        auto windowOf = [&](const RowAt& at) -> DataSet& {
            return heldWindows.empty() ? *current : static_cast<DataSet&>(*heldWindows[at.window]);
        };
        // The current window's place (a flush lets go of those before it).
        auto currentWindow = [&] { return heldWindows.empty() ? size_t{0} : heldWindows.size() - 1; };
        auto moveTo = [&](const RowAt& at) {
            DataSet& source = windowOf(at);
            copier.ReadFrom(source);
            source.MoveTo(at.row);
        };
        std::vector<RowAt> batched;   // rows in the batch being filled, in order
        std::vector<RowAt> alone;     // rows to send on their own after it
        std::vector<RowAt> deferred;  // rows the batch refused for a foreign key, kept as such
        std::vector<std::pair<RowAt, ServerError>> reasoned;  // rows refused with their reason
        // Sends the rows the batch holds, `rows`: counts the stored, keeps
        // the deferred and those refused with their reason, and returns those
        // refused without one (all of them when the call fails as a whole:
        // `whole` says so).
        auto sendHeld = [&](const std::vector<RowAt>& rows, bool& whole) {
            std::vector<RowAt> unexplained;
            whole = false;
            try {
                const std::vector<RowOutcome> outcomes = batch->Send();
                for (size_t i = 0; i < outcomes.size(); ++i) {
                    if (deferForeignKeys_ && outcomes[i] == RowOutcome::RefusedByForeignKey)
                        deferred.push_back(rows[i]);
                    else if (const ServerError* reason = IsRefused(outcomes[i]) ? batch->Reason(i) : nullptr)
                        reasoned.emplace_back(rows[i], *reason);
                    else if (IsRefused(outcomes[i]))
                        unexplained.push_back(rows[i]);
                    else
                        tally_.Count(outcomes[i]);
                }
            } catch (const DataError& error) {
                // A value the server could not even take as a parameter
                // fails the call as a whole. The server has undone the
                // whole statement, so no row of the batch is stored: each
                // goes again on its own.
                copier.RethrowIfFault(error);
                whole = true;
                unexplained = rows;
            }
            return unexplained;
        };
        // Sends the batch, then the rows that go alone, in the origin's
        // order; then lets go of the windows before the current one.
        auto flush = [&]() {
            if (batch && !batched.empty()) {
                bool whole = false;
                std::vector<RowAt> unexplained = sendHeld(batched, whole);
                // A batch that gives the reasons of its first refused rows
                // only sends the others again, in batches of no more rows
                // than it gives reasons for: each stored, or refused with
                // its reason, as it would be alone.
                const size_t perSend = batch->ReasonsPerSend();
                if (perSend > 0 && !whole && !unexplained.empty()) {
                    const std::vector<RowAt> again = std::move(unexplained);
                    unexplained.clear();
                    for (size_t first = 0; first < again.size(); first += perSend) {
                        const std::vector<RowAt> chunk(again.begin() + static_cast<std::ptrdiff_t>(first),
                                                       again.begin() + static_cast<std::ptrdiff_t>(
                                                                           std::min(again.size(), first + perSend)));
                        for (const RowAt& at : chunk) {
                            cancel_.ThrowIfRequested();
                            moveTo(at);
                            copier.FillPendingRow();
                            destination_.WriteDeferredBlobs(
                                [&](int field, size_t bytes) { return bytes > batch->InlineLimit(field); });
                            batch->Add(destination_.PendingRow());
                            destination_.Cancel();
                        }
                        const std::vector<RowAt> left = sendHeld(chunk, whole);
                        unexplained.insert(unexplained.end(), left.begin(), left.end());
                    }
                    std::sort(reasoned.begin(), reasoned.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
                    std::sort(deferred.begin(), deferred.end());
                }
                alone.insert(alone.end(), unexplained.begin(), unexplained.end());
                alone.insert(alone.end(), deferred.begin(), deferred.end());
                for (const auto& [at, reason] : reasoned) alone.push_back(at);
                std::sort(alone.begin(), alone.end());
            }
            // In the origin's order, so that the refusals are too.
            for (const RowAt& at : alone) {
                cancel_.ThrowIfRequested();
                moveTo(at);
                // In the origin's order, as the batch's rows are.
                auto why = std::lower_bound(reasoned.begin(), reasoned.end(), at,
                                            [](const auto& r, const RowAt& row) { return r.first < row; });
                if (why != reasoned.end() && !(why->first == at)) why = reasoned.end();
                if (std::binary_search(deferred.begin(), deferred.end(), at)) copier.KeepRefusedByForeignKey();
                else if (why != reasoned.end()) copier.KeepRefusedFor(why->second);
                else copier.CopyAlone();
            }
            batched.clear();
            alone.clear();
            deferred.clear();
            reasoned.clear();
            if (heldWindows.size() > 1) heldWindows.erase(heldWindows.begin(), heldWindows.end() - 1);
            if (current) copier.ReadFrom(*current);
        };

        while (true) {
            if (reader_) {
                std::unique_ptr<RowWindow> next = reader_->Next();
                if (!next) break;
                // Without a batch to fill, or before the first row of one,
                // the windows before go.
                if (batched.empty() && alone.empty()) heldWindows.clear();
                heldWindows.push_back(std::move(next));
                current = heldWindows.back().get();
            } else {
                current = nextOwnWindow();
                if (!current) break;
            }
            copier.ReadFrom(*current);
            const int rows = current->RecordCount();
            for (int row = 0; row < rows; ++row, progress.StepIt()) {
                cancel_.ThrowIfRequested();
                current->MoveTo(row);
                if (!batch) {
                    copier.CopyAlone();
                    continue;
                }
                copier.FillPendingRow();
                // The required-field check is the insert's: an update
                // leaves unpaired fields as they are.
                if (matched ? destination_.PendingRowRefused() : RefusedBeforeSending(destination_)) {
                    alone.push_back({currentWindow(), row});
                } else {
                    destination_.WriteDeferredBlobs(
                        [&](int field, size_t bytes) { return bytes > batch->InlineLimit(field); });
                    batch->Add(destination_.PendingRow());
                    batched.push_back({currentWindow(), row});
                }
                destination_.Cancel();
                if (static_cast<int>(batched.size()) == batch->Capacity()) flush();
            }
            // The cursor's own window is read again in place, so its rows go
            // now; a reader's waits for a batch larger than a window to fill.
            if (!reader_ || !batch || batch->Capacity() <= reader_->WindowRows()) flush();
            // Rows posted one by one stay in the destination's cache;
            // nothing reads them again in this run.
            if (destination_.RecordCount() > 0) destination_.DiscardRowsRead();
        }
        if (!batched.empty() || !alone.empty()) flush();
        cancel_.ThrowIfRequested();
    } catch (const ImportCancelled&) {
        throw;
    } catch (const DataError& error) {
        if (cancel_.Explains(error)) throw ImportCancelled();
        throw;
    }
    destination_.CloseTable();
}

}  // namespace tolvane::data
