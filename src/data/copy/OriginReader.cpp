#include "data/copy/OriginReader.h"

#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/cursors/TableCursor.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvane::data {
namespace {

// A window stops early past this many blob bytes, so that a table of large
// blobs holds no more than a few windows of them.
constexpr size_t kMostWindowBlobBytes = size_t{16} << 20;

uint64_t BlobKey(const uint8_t* blobId) {
    uint64_t key;
    std::memcpy(&key, blobId, sizeof key);
    return key;
}

}  // namespace

RowWindow::RowWindow(const TableCursor& origin) : DataSet(origin.Name()) {
    BeginOpen(origin.Fields(), origin.Layout());
    for (int f = 0; f < origin.FieldCount(); ++f) {
        if (origin.Layout().At(f).type == SlotType::BlobId) blobFields_.push_back(f);
        if (origin.Layout().At(f).type == SlotType::ArrayId) arrayFields_.push_back(f);
    }
}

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
            contents.failure = std::current_exception();
        }
    }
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

const RowWindow::Contents& RowWindow::Find(const ContentsById& held, const uint8_t* id) {
    const auto found = held.find(BlobKey(id));
    if (found == held.end()) throw DataError("value not read with its row");
    if (found->second.failure) std::rethrow_exception(found->second.failure);
    return found->second;
}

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
    cursor_->OpenTable();
}

void OriginReader::Start(int windowRows, int ahead) {
    if (thread_.joinable()) return;
    windowRows_ = std::max(windowRows, 1);
    ahead_ = static_cast<size_t>(std::max(ahead, 1));
    // Rows are read from start to end once: the cache needs no more than a window.
    cursor_->SetBufferChunks(windowRows_);
    prefetch_ = std::make_unique<BlobPrefetch>(*cursor_, cursor_->TableName(), *database_, *transaction_, windowRows_);
    thread_ = std::thread([this] { Run(); });
}

OriginReader::~OriginReader() {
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
        stopping_ = true;
        windows_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool OriginReader::Push(std::unique_ptr<RowWindow> window) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || windows_.size() < ahead_; });
    if (stopping_) return false;
    windows_.push_back(std::move(window));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void OriginReader::Run() {
    try {
        TableCursor& cursor = *cursor_;
        int next = 0;        // the first row of the cursor's cache not taken yet
        int prefetched = 0;  // the first row whose blobs were not prefetched
        while (true) {
            if (next == cursor.RecordCount()) {
                if (cursor.AllRowsRead()) break;
                cursor.DiscardRowsRead();
                next = prefetched = 0;
            }
            if (next == 0 && cursor.RecordCount() < windowRows_) cursor.ReadMoreRows(windowRows_ - cursor.RecordCount());
            if (cursor.RecordCount() == next) break;
            if (prefetch_->Usable() && prefetched < cursor.RecordCount()) {
                prefetch_->Read(cursor, prefetched, cursor.RecordCount(), prefetched_);
                prefetched = cursor.RecordCount();
            }
            auto window = std::make_unique<RowWindow>(cursor);
            while (next < cursor.RecordCount() && window->RecordCount() < windowRows_ &&
                   window->BlobBytes() < kMostWindowBlobBytes) {
                cursor.MoveTo(next++);
                window->Take(cursor, &prefetched_);
            }
            window->Finish();
            if (!Push(std::move(window))) return;
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

std::unique_ptr<RowWindow> OriginReader::Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !windows_.empty() || done_; });
    if (windows_.empty()) {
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
