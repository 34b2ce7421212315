#pragma once
// The contents of the small blobs of many rows in one round trip. A blob is
// otherwise read with calls of its own (open, read, close), each waiting for
// the server: over a network, that wait is most of a copy of a table of
// short texts. Here one select takes the rows by their RDB$DB_KEY and gives
// each blob field cast to a text, for those short enough; the caller reads
// the others as before. The cast gives the bytes a blob read gives: text
// blobs in the connection's character set (NONE ones as stored), others as
// stored.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane::data {

class Connection;
class Statement;
class TableCursor;
class Transaction;

class BlobPrefetch {
public:
    // Blob contents by blob id.
    using Contents = std::unordered_map<uint64_t, std::string>;

    // For the rows of `cursor` (open on `table`), read through `database`
    // and `transaction`, at most `rows` rows a call.
    BlobPrefetch(const TableCursor& cursor, const std::string& table, Connection& database,
                 Transaction& transaction, int rows);
    ~BlobPrefetch();
    BlobPrefetch(const BlobPrefetch&) = delete;
    BlobPrefetch& operator=(const BlobPrefetch&) = delete;

    // Whether the table's rows have blobs and can be found by their row id.
    bool Usable() const { return usable_; }

    // Adds to `into` the blobs of the cursor's cached rows `first` to
    // `last` (excluded) that are short enough, by their ids. Rows whose
    // values can't be given so (a text the connection's character set can't
    // hold) are left to the caller, as are blobs too long. The cursor's
    // current row moves.
    void Read(TableCursor& cursor, int first, int last, Contents& into);

    // The longest blob taken: characters of a text blob, bytes of another.
    static constexpr int kLongest = 2000;

private:
    void Prepare();

    Connection& database_;
    Transaction& transaction_;
    int rows_;
    bool usable_ = false;
    std::vector<int> fields_;  // the cursor's blob fields
    std::string sql_;
    std::unique_ptr<Statement> statement_;
    std::vector<std::vector<char>> buffers_;
    std::vector<short> nulls_;
    std::vector<std::array<uint8_t, 8>> keys_;
};

}  // namespace tolvane::data
