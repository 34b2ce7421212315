/*
 * Copies the rows of one table out of a cursor into self-contained windows on background threads,
 * and hands them out through Next. The constructor attaches and opens the cursor; Start then
 * either plans slices of the key for several threads or puts one thread on that cursor. Both ways
 * run the same ReadWindows loop and differ in the push function they give it. Readers and Next
 * meet in bounded queues under one mutex and one condition variable, so a slow taker holds the
 * reading back. Start has to come before Next, which would otherwise wait for a window nobody
 * reads.
 */
#include "data/copy/OriginReader.h"

#include "data/client/Connection.h"
#include "data/client/FbClient.h"
#include "data/client/IntegerRow.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/cursors/TableCursor.h"
#include "data/values/SqlNames.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace tolvane::data {
namespace {

// A window stops early past this many blob bytes, so that a table of large
// blobs holds no more than a few windows of them.
constexpr size_t kMostWindowBlobBytes = size_t{16} << 20;

// Slices: the rows of one (about, the keys being spread evenly), the
// attachments that read side by side, the windows a slice's reading holds
// ready and their rows. Over loopback one cursor is as fast, so slices go
// only where the cursor's opening (two round trips and more) is slow, and
// for a table large enough to pay for the attachments.
constexpr long long kSliceRows = 5000;
constexpr size_t kSliceAttachments = 12;
// With 12 slices begun at a time, 2 windows each and 5000 rows a window, at most 120,000 rows wait
// in the slices' queues, besides the window each thread is filling.
constexpr size_t kSliceWindowsAhead = 2;  // of kSliceWindowRows
constexpr int kSliceWindowRows = 5000;
constexpr double kSlowOpenSeconds = 0.025;
constexpr long long kFewestSlicedRows = 50000;

// The eight bytes of an id as one number to look contents up by; copied with memcpy because the id
// lies inside a packed record and may not be aligned.
uint64_t BlobKey(const uint8_t* blobId) {
    uint64_t key;
    std::memcpy(&key, blobId, sizeof key);
    return key;
}

}  // namespace

// BeginOpen leaves the set open for filling until Finish calls EndOpen. The blob and array fields
// are listed once here, so that Take need not go through every field of every row.
RowWindow::RowWindow(const TableCursor& origin) : DataSet(origin.Name()) {
    BeginOpen(origin.Fields(), origin.Layout());
    for (int f = 0; f < origin.FieldCount(); ++f) {
        if (origin.Layout().At(f).type == SlotType::BlobId) blobFields_.push_back(f);
        if (origin.Layout().At(f).type == SlotType::ArrayId) arrayFields_.push_back(f);
    }
}

// The record is copied byte for byte, ids included, so the copy's ids find their contents in
// blobs_ and arrays_. The origin must be on the row to take.
void RowWindow::Take(const TableCursor& origin, BlobPrefetch::Contents* prefetched) {
    const RecordView record = origin.CurrentRecord();
    uint8_t* copy = rows_.Allocate(record.Size(), TypicalRecordSize());
    std::memcpy(copy, record.Data(), record.Size());
    rows_.Append(copy);
    for (int f : blobFields_) {
        if (record.IsNull(f)) continue;
        const uint64_t id = BlobKey(record.Fixed(f));
        Contents& contents = blobs_[id];
        if (prefetched) {
            // Moved and erased, so that `prefetched` keeps only the contents of rows still to be
            // taken. A blob missing from it falls through to a read of its own.
            if (const auto held = prefetched->find(id); held != prefetched->end()) {
                contents.bytes = std::move(held->second);
                prefetched->erase(held);
                blobBytes_ += contents.bytes.size();
                continue;
            }
        }
        try {
            origin.ReadBlobInto(record.Fixed(f), contents.bytes);
            blobBytes_ += contents.bytes.size();
        } catch (const DataError&) {
            // The failure is kept with the id and the row stays in the window: only a reader of
            // this value meets it, in Find. An exception other than DataError leaves Take and ends
            // the reading.
            contents.failure = std::current_exception();
        }
    }
    // Arrays are never prefetched, so each costs its own read here. They have their own map, where
    // an array id can't meet a blob id of the same eight bytes.
    for (int f : arrayFields_) {
        if (record.IsNull(f)) continue;
        Contents& contents = arrays_[BlobKey(record.Fixed(f))];
        try {
            origin.ReadArrayInto(f, record.Fixed(f), contents.bytes);
            blobBytes_ += contents.bytes.size();
        } catch (const DataError&) {
            contents.failure = std::current_exception();
        }
    }
}

void RowWindow::Finish() { EndOpen(); }

// Tells an id that was never taken, which is an error of its own, from one whose reading failed,
// which throws the stored exception again at each request.
const RowWindow::Contents& RowWindow::Find(const ContentsById& held, const uint8_t* id) {
    const auto found = held.find(BlobKey(id));
    if (found == held.end()) throw DataError("value not read with its row");
    if (found->second.failure) std::rethrow_exception(found->second.failure);
    return found->second;
}

// Copies the bytes instead of moving them out, so the same value can be asked for again.
void RowWindow::ReadBlobInto(const uint8_t* blobId, std::string& out) const { out = Find(blobs_, blobId).bytes; }

std::string RowWindow::ReadBlob(const uint8_t* blobId) const { return Find(blobs_, blobId).bytes; }

void RowWindow::ReadArrayInto(int, const uint8_t* arrayId, std::string& out) const {
    out = Find(arrays_, arrayId).bytes;
}

std::string RowWindow::ReadArray(int, const uint8_t* arrayId) const { return Find(arrays_, arrayId).bytes; }

OriginReader::OriginReader(const TableCursor& like, const std::string& table) {
    const Connection& model = *like.Database();
    database_ = std::make_unique<Connection>(model.Name());
    database_->SetDatabaseName(model.DatabaseName());
    database_->SetParams(model.Params());
    database_->SetCharacterSet(model.CharacterSet());
    database_->SetSQLDialect(model.SQLDialect());
    transaction_ = std::make_unique<Transaction>(like.Name(), database_.get());
    cursor_ = std::make_unique<TableCursor>(like.Name(), database_.get(), transaction_.get());
    cursor_->SetTableName(table);
    database_->ConnectDatabase();
    transaction_->BeginTransaction();
    // Only the cursor's opening is timed, not the attachment or the transaction's start:
    // PlanSlices compares this time with kSlowOpenSeconds to tell a slow link.
    const auto opening = std::chrono::steady_clock::now();
    cursor_->OpenTable();
    openSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
}

// The condition is set before the threads start and only read after that; the other members pass
// between a slice's thread and Next, under mutex_.
struct OriginReader::Slice {
    std::string condition;  // of the key
    std::deque<std::unique_ptr<RowWindow>> windows;
    bool done = false;
    std::exception_ptr failure;
};

void OriginReader::Start(int windowRows, int ahead) {
    if (thread_.joinable()) return;
    windowRows_ = std::max(windowRows, 1);
    // At least 1: with 0, Push would wait for a queue shorter than empty until the reader is
    // stopped.
    ahead_ = static_cast<size_t>(std::max(ahead, 1));
    // Planning queries through the reader's own connection, so it runs here, before any thread
    // uses that connection.
    if (slicing_ != Slicing::Never) PlanSlices();
    if (!slices_.empty()) {
        // Windows of a slice's own size, whatever the sending takes at a
        // time: a slice is then read whole while those before it go.
        windowRows_ = kSliceWindowRows;
        const size_t attachments = std::min(kSliceAttachments, slices_.size());
        // Set before the first thread starts, since each thread lowers it as it ends and Next
        // takes 0 to mean that nobody is left.
        workersLeft_ = attachments;
        for (size_t i = 0; i < attachments; ++i) sliceThreads_.emplace_back([this] { ReadSlices(); });
        return;
    }
    ReadThroughTheCursor();
}

void OriginReader::ReadThroughTheCursor() {
    // Rows are read from start to end once: the cache needs no more than a window.
    cursor_->SetBufferChunks(windowRows_);
    prefetch_ = std::make_unique<BlobPrefetch>(*cursor_, cursor_->TableName(), *database_, *transaction_, windowRows_);
    thread_ = std::thread([this] { Run(); });
}

// Leaves slices_ empty wherever a condition isn't met, which Start takes as the sign to read
// through the single cursor. WhereItCan skips the thresholds of time and size, but still needs two
// rows to split.
void OriginReader::PlanSlices() {
    Connection& database = *database_;
    // A snapshot other attachments can share is Firebird 4's (its on-disk
    // structure is 13), and so is the client that can ask for it.
    if (!database.OnAServer() || database.OdsMajorVersion() < 13 || database.SQLDialect() != 3 ||
        !FbClient::InterfaceApi().fb_get_statement_interface)
        return;
    if (slicing_ == Slicing::WhenItPays && openSeconds_ < kSlowOpenSeconds) return;
    const std::vector<std::string>& key = cursor_->PrimaryKey();
    if (key.size() != 1) return;
    const int field = cursor_->FindField(key[0]);
    if (field < 0) return;
    const Slot& slot = cursor_->Layout().At(field);
    const bool integer = slot.type == SlotType::Int16 || slot.type == SlotType::Int32 || slot.type == SlotType::Int64;
    // The slices' bounds are written into the SQL as whole numbers, so the key must be an integer
    // without a scale.
    if (!integer || slot.scale != 0) return;

    // The rows, the key's ends and the snapshot, in the reader's transaction.
    const std::string keyName = WriteName(key[0], 3);
    const std::string sql = "select count(*), cast(min(" + keyName + ") as bigint), cast(max(" + keyName +
                            ") as bigint), cast(rdb$get_context('SYSTEM', 'SNAPSHOT_NUMBER') as bigint) from " +
                            WriteName(cursor_->TableName(), 3);
    const std::vector<std::optional<int64_t>> found = ReadIntegerRow(database, *transaction_, sql, 4);
    const long long rows = found[0].value_or(0);
    // An empty table has no lowest or highest key, so min and max come back null and it isn't
    // sliced.
    if (!found[1] || !found[2] || !found[3] || rows < (slicing_ == Slicing::WhenItPays ? kFewestSlicedRows : 2))
        return;
    snapshot_ = *found[3];
    const int64_t lowest = *found[1], highest = *found[2];

    // Even stretches of the key; the first has no lower end and the last no
    // upper one, so that every row is in exactly one.
    const long long count = std::max<long long>(2, (rows + kSliceRows - 1) / kSliceRows);
    // In 128 bits, because the span of keys from one end of the 64-bit range to the other doesn't
    // fit in 64.
    const __int128 low = lowest, span = static_cast<__int128>(highest) - low + 1;
    const __int128 width = std::max<__int128>(1, (span + count - 1) / count);
    std::vector<long long> starts;  // of the slices after the first
    for (long long i = 1; i < count && low + width * i <= highest; ++i)
        starts.push_back(static_cast<long long>(low + width * i));
    if (starts.empty()) return;
    // One slice more than there are starts, hence the <=.
    for (size_t i = 0; i <= starts.size(); ++i) {
        auto slice = std::make_unique<Slice>();
        if (i > 0) slice->condition = keyName + " >= " + std::to_string(starts[i - 1]);
        if (i < starts.size())
            slice->condition += (i > 0 ? " and " : "") + keyName + " < " + std::to_string(starts[i]);
        slices_.push_back(std::move(slice));
    }
}

// The body of each slice thread: it attaches, joins the reader's snapshot, then claims and reads
// slices until none is left or the reader stops.
void OriginReader::ReadSlices() {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Transaction> transaction;
    try {
        connection = std::make_unique<Connection>(database_->Name());
        connection->SetDatabaseName(database_->DatabaseName());
        connection->SetParams(database_->Params());
        connection->SetCharacterSet(database_->CharacterSet());
        connection->SetSQLDialect(database_->SQLDialect());
        connection->ConnectDatabase();
        transaction = std::make_unique<Transaction>(cursor_->Name(), connection.get());
        // Every attachment sees the rows the reader's transaction sees, so the slices fit together
        // as one reading. That transaction stays open until the destructor has joined these
        // threads.
        transaction->BeginAtSnapshot(snapshot_);
    } catch (...) {
        std::lock_guard lock(mutex_);
        // The other threads may still read every slice, so this failure alone doesn't end the
        // reading; Next looks at it only when a slice is left that nobody will read.
        if (!failure_) failure_ = std::current_exception();
        --workersLeft_;
        changed_.notify_all();
        return;
    }
    {
        // This block ends before the commit and the disconnect below, so the cursor is destroyed
        // while its transaction and connection still exist.
        const TableFactsPrefetch facts(*connection, {cursor_->TableName()});
        TableCursor cursor(cursor_->Name(), connection.get(), transaction.get());
        cursor.SetTableName(cursor_->TableName());
        cursor.SetBufferChunks(windowRows_);
        while (true) {
            size_t at;
            {
                std::unique_lock lock(mutex_);
                // Slices are begun in order, a few ahead of the one taken.
                changed_.wait(lock, [&] {
                    // With taking_ at 3, slices up to 14 may be begun. As they are claimed in
                    // order, the slice Next waits for is never behind one whose thread is blocked
                    // on a full queue.
                    return stopping_ || nextSlice_ >= slices_.size() || nextSlice_ < taking_ + kSliceAttachments;
                });
                if (stopping_ || nextSlice_ >= slices_.size()) break;
                at = nextSlice_++;
            }
            Slice& slice = *slices_[at];
            try {
                cursor.SetRowCondition(slice.condition);
                cursor.OpenTable();
                BlobPrefetch prefetch(cursor, cursor.TableName(), *connection, *transaction, windowRows_);
                ReadWindows(cursor, &prefetch, [&](std::unique_ptr<RowWindow> window) {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopping_ || slice.windows.size() < kSliceWindowsAhead; });
                    if (stopping_) return false;
                    slice.windows.push_back(std::move(window));
                    lock.unlock();
                    changed_.notify_all();
                    return true;
                });
                cursor.CloseTable();
            } catch (...) {
                std::lock_guard lock(mutex_);
                // Kept with the slice, so that Next hands out the windows read before it first and
                // then throws it in the key's order.
                slice.failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                // Set after a failure too, or Next would wait for this slice forever.
                slice.done = true;
            }
            changed_.notify_all();
        }
    }
    try {
        if (transaction->Active()) transaction->CommitTransaction();
        connection->DisconnectDatabase();
    } catch (...) {
        // Only read; whatever is left goes with the connection.
    }
    std::lock_guard lock(mutex_);
    --workersLeft_;
    changed_.notify_all();
}

OriginReader::~OriginReader() {
    // The threads use the cursor, transaction and connection, so they must have ended before these
    // are closed.
    Stop();
    try {
        cursor_->CloseTable();
        if (transaction_->Active()) transaction_->CommitTransaction();
        database_->DisconnectDatabase();
    } catch (...) {
        // Only read; whatever is left goes with the connection.
    }
}

void OriginReader::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that a thread between testing its condition and going to sleep
        // can't miss it. The slices themselves stay, emptied, because their threads still hold
        // references to them.
        stopping_ = true;
        windows_.clear();
        for (auto& slice : slices_) slice->windows.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (std::thread& thread : sliceThreads_) thread.join();
    sliceThreads_.clear();
}

bool OriginReader::Push(std::unique_ptr<RowWindow> window) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || windows_.size() < ahead_; });
    if (stopping_) return false;
    windows_.push_back(std::move(window));
    lock.unlock();
    // Readers and the taker wait on the same condition variable for different things, so all are
    // woken: a single wake could go to one that can't proceed.
    changed_.notify_all();
    return true;
}

void OriginReader::ReadWindows(TableCursor& cursor, BlobPrefetch* prefetch,
                               const std::function<bool(std::unique_ptr<RowWindow>)>& push) {
    // Outlives a window: when blob bytes end a window early, the contents fetched for the cached
    // rows after it wait here for the next one.
    BlobPrefetch::Contents prefetched;
    int next = 0;        // the first row of the cursor's cache not taken yet
    int prefetchedTo = 0;  // the first row whose blobs were not prefetched
    while (true) {
        if (next == cursor.RecordCount()) {
            if (cursor.AllRowsRead()) break;
            cursor.DiscardRowsRead();
            // Positions count from the start of the cursor's cache, which has just been emptied.
            next = prefetchedTo = 0;
        }
        // Tops the cache up to one window, and only when none of its rows is taken yet. If blobs
        // end a window at row 400 of 1000, the next one goes on from row 400 without a fetch.
        if (next == 0 && cursor.RecordCount() < windowRows_) cursor.ReadMoreRows(windowRows_ - cursor.RecordCount());
        if (cursor.RecordCount() == next) break;
        if (prefetch && prefetch->Usable() && prefetchedTo < cursor.RecordCount()) {
            prefetch->Read(cursor, prefetchedTo, cursor.RecordCount(), prefetched);
            prefetchedTo = cursor.RecordCount();
        }
        auto window = std::make_unique<RowWindow>(cursor);
        // The bytes are tested before each row, so a window takes at least one row however large
        // its blobs, and can pass the limit by the last row's. With 10 MiB of blobs a row it takes
        // two.
        while (next < cursor.RecordCount() && window->RecordCount() < windowRows_ &&
               window->BlobBytes() < kMostWindowBlobBytes) {
            cursor.MoveTo(next++);
            window->Take(cursor, &prefetched);
        }
        window->Finish();
        if (!push(std::move(window))) return;
    }
}

void OriginReader::Run() {
    try {
        ReadWindows(*cursor_, prefetch_.get(), [this](std::unique_ptr<RowWindow> window) { return Push(std::move(window)); });
    } catch (...) {
        std::lock_guard lock(mutex_);
        // Stored before done_ is set, so that Next, once it sees the end, also sees why.
        failure_ = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

// Goes through the slices in order while there are any, otherwise through the single queue. A
// slice whose stretch of the key holds no rows is done without a window and is passed over.
std::unique_ptr<RowWindow> OriginReader::Next() {
    std::unique_lock lock(mutex_);
    while (!slices_.empty()) {
        if (taking_ >= slices_.size()) return nullptr;
        Slice& slice = *slices_[taking_];
        // The slice is read, or nobody is left to read it.
        changed_.wait(lock, [&] {
            return !slice.windows.empty() || slice.done || (workersLeft_ == 0 && taking_ >= nextSlice_);
        });
        if (!slice.windows.empty()) {
            std::unique_ptr<RowWindow> window = std::move(slice.windows.front());
            slice.windows.pop_front();
            lock.unlock();
            changed_.notify_all();
            return window;
        }
        if (!slice.done && taking_ == 0) {
            // No attachment could share the snapshot (none began a slice):
            // the reader's own cursor reads the table, as without slices.
            for (std::thread& thread : sliceThreads_) thread.join();
            sliceThreads_.clear();
            slices_.clear();
            // The failure to attach has been made good by falling back, and must not be thrown at
            // the end of the cursor's reading.
            failure_ = nullptr;
            lock.unlock();
            ReadThroughTheCursor();
            lock.lock();
            break;
        }
        // Earlier slices have been handed out by now, so starting again through the reader's
        // cursor would repeat their rows; the reading fails instead.
        if (!slice.done) {
            if (failure_) std::rethrow_exception(failure_);
            throw DataError("the origin's slices were left unread");
        }
        // taking_ stays where it is, so a further call throws the same failure again.
        if (slice.failure) std::rethrow_exception(slice.failure);
        ++taking_;
        // Moving on lets a thread waiting in ReadSlices begin one more slice.
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return !windows_.empty() || done_; });
    if (windows_.empty()) {
        // Thrown once, after the queued windows are gone; a call after that returns nullptr.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        return nullptr;
    }
    std::unique_ptr<RowWindow> window = std::move(windows_.front());
    windows_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return window;
}

}  // namespace tolvane::data
