#pragma once
// Reads one origin table on a thread of its own, through an attachment of its
// own, a few windows of rows ahead of whoever takes them: the origin's round
// trips then overlap the destination's.
//
// Over a slow link to a Firebird 4 or later server, a table keyed by one
// integer column is read in slices of its key, each in order through one of
// several attachments that share the reader's snapshot, and the windows are
// handed out in the key's order: the server sends a cursor a thousand rows a
// round trip at most, and the slices' round trips overlap.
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
#include <functional>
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

    // Whether the reading may go in slices: where it pays (a slow link, a
    // table large enough), always where it can, or never. Before Start.
    enum class Slicing { WhenItPays, WhereItCan, Never };
    void SetSlicing(Slicing slicing) { slicing_ = slicing; }

    // Starts reading windows of at most `windowRows` rows, at most `ahead` of
    // them waiting to be taken. From here on only the reader's threads use
    // the attachment.
    void Start(int windowRows, int ahead);
    // The most rows of a window, once started (slices take windows of their
    // own size).
    int WindowRows() const { return windowRows_; }
    // The slices the reading goes in: 0 when it goes through one cursor.
    int Slices() const { return static_cast<int>(slices_.size()); }

    // The next window, waiting for it; nullptr after the last. A failure of
    // the reading is thrown here, as it came, once the windows before it are
    // taken.
    std::unique_ptr<RowWindow> Next();

    // The reader's connection, for a cancel request.
    Connection& Database() { return *database_; }

private:
    struct Slice;
    // Reads the rows of the open `cursor` window by window, handing each to
    // `push` until it says no more.
    void ReadWindows(TableCursor& cursor, BlobPrefetch* prefetch,
                     const std::function<bool(std::unique_ptr<RowWindow>)>& push);
    void Run();
    // Starts Run on a thread of its own.
    void ReadThroughTheCursor();
    // The table's slices, when the reading goes so; none otherwise.
    void PlanSlices();
    void ReadSlices();
    void Stop();
    bool Push(std::unique_ptr<RowWindow> window);

    int windowRows_ = 1;
    size_t ahead_ = 1;
    std::unique_ptr<Connection> database_;
    std::unique_ptr<Transaction> transaction_;
    std::unique_ptr<TableCursor> cursor_;
    // The short blobs of the rows read, a window's rows in one round trip.
    std::unique_ptr<BlobPrefetch> prefetch_;
    Slicing slicing_ = Slicing::WhenItPays;
    double openSeconds_ = 0;  // of the cursor's opening: two round trips and more
    std::vector<std::unique_ptr<Slice>> slices_;
    size_t taking_ = 0;      // the slice whose windows Next hands out
    size_t nextSlice_ = 0;   // the first slice no attachment reads yet
    size_t workersLeft_ = 0;  // attachments reading slices
    int64_t snapshot_ = 0;   // the reader's snapshot, which the slices' attachments share
    std::vector<std::thread> sliceThreads_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RowWindow>> windows_;  // read through one cursor
    bool done_ = false;       // no window will follow those queued
    bool stopping_ = false;   // the taker has gone
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace tolvane::data
