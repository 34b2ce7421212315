#pragma once
// Reads one origin table on a thread of its own, through an attachment of its
// own, a few windows of rows ahead of whoever takes them: the origin's round
// trips then overlap the destination's.
//
// A window holds its rows as the origin's cursor packed them (same fields,
// same layout), and the contents of their blobs and arrays, read on the
// reader's side: a copy out of a window goes exactly as one out of the
// cursor, and never calls the origin. The windows held are bounded, so the memory is the same
// whatever the table's size.

#include "data/copy/BlobPrefetch.h"
#include "data/cursors/DataSet.h"

#include <ibase.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tolvane::data {

class Connection;
class TableCursor;
class Transaction;

// Rows of the origin taken in one go, read-only.
class RowWindow : public DataSet {
public:
    // No rows yet, with the fields and layout of `origin`.
    explicit RowWindow(const TableCursor& origin);

    // Appends the cursor's current row, with the contents of its blobs and
    // arrays: those in `prefetched` are moved out of it, the others read.
    // One that can't be read fails where a copy asks for it, as from the
    // cursor.
    void Take(const TableCursor& origin, BlobPrefetch::Contents* prefetched = nullptr);
    // The rows taken are ready to be read; the first is current.
    void Finish();
    // Blob and array bytes held.
    size_t BlobBytes() const { return blobBytes_; }

    void ReadBlobInto(const uint8_t* blobId, std::string& out) const override;
    void ReadArrayInto(int field, const uint8_t* arrayId, std::string& out) const override;
    bool ReadOnly() const override { return true; }

protected:
    std::string ReadBlob(const uint8_t* blobId) const override;
    std::string ReadArray(int field, const uint8_t* arrayId) const override;

private:
    struct Contents {
        std::string bytes;
        std::exception_ptr failure;
    };
    using ContentsById = std::unordered_map<uint64_t, Contents>;
    static const Contents& Find(const ContentsById& held, const uint8_t* id);

    std::vector<int> blobFields_;
    std::vector<int> arrayFields_;
    ContentsById blobs_;   // by blob id
    ContentsById arrays_;  // by array id
    size_t blobBytes_ = 0;
};

class OriginReader {
public:
    // Attaches to the database of `like` as that cursor's connection does
    // (name, parameters, character set, dialect), starts a transaction and
    // opens a cursor of the same name on `table`: the rows are those the
    // transaction sees now. Failures are thrown here.
    OriginReader(const TableCursor& like, const std::string& table);
    // Stops reading and ends its transaction and attachment.
    ~OriginReader();
    OriginReader(const OriginReader&) = delete;
    OriginReader& operator=(const OriginReader&) = delete;

    // The origin's fields, as its cursor opened them.
    const TableCursor& Cursor() const { return *cursor_; }

    // Starts reading windows of at most `windowRows` rows, at most `ahead` of
    // them waiting to be taken. From here on only the reader's thread uses
    // the attachment.
    void Start(int windowRows, int ahead);

    // The next window, waiting for it; nullptr after the last. A failure of
    // the reading is thrown here, as it came, once the windows before it are
    // taken.
    std::unique_ptr<RowWindow> Next();

    // The reader's connection, for a cancel request.
    Connection& Database() { return *database_; }

private:
    void Run();
    void Stop();
    bool Push(std::unique_ptr<RowWindow> window);

    int windowRows_ = 1;
    size_t ahead_ = 1;
    std::unique_ptr<Connection> database_;
    std::unique_ptr<Transaction> transaction_;
    std::unique_ptr<TableCursor> cursor_;
    // The short blobs of the rows read, a window's rows in one round trip.
    std::unique_ptr<BlobPrefetch> prefetch_;
    BlobPrefetch::Contents prefetched_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RowWindow>> windows_;
    bool done_ = false;       // no window will follow those queued
    bool stopping_ = false;   // the taker has gone
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace tolvane::data
