#pragma once
// Inserts many rows of a table cursor in one round trip.
//
// The rows go to the server as one executable block with one insert per row,
// each insert guarded on its own: a refused row is undone alone and reported
// by its position, every other row of the batch is stored. The block's
// parameters take the column's own types, and the values are the cursor's
// pending rows as the one-row insert would bind them, so the server converts
// and checks them exactly as it does one insert. Only the position of a
// refused row comes back; whoever needs the server's message sends that row
// again on its own.

#include "data/Record.h"
#include "data/Statement.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::data {

class TableCursor;

class InsertBatch {
public:
    // A statement takes at most 256 contexts, one per insert.
    static constexpr int kMostRows = 250;

    // For the open, updatable `destination`, at most `maxRows` rows a batch,
    // fewer when the statement would grow too large for the server.
    InsertBatch(TableCursor& destination, int maxRows);
    InsertBatch(const InsertBatch&) = delete;
    InsertBatch& operator=(const InsertBatch&) = delete;

    // Rows a batch takes. Below 2 the table's rows are too wide to batch, or
    // hold an array, which a block can't take as a parameter.
    int Capacity() const { return capacity_; }

    // Copies the values of the destination's pending row into the batch.
    void Add(const EditRow& row);
    // Sends the rows held, in the destination's transaction, and empties the
    // batch. Returns the positions of the refused rows, ascending. A failure
    // of the call itself (not of one row) is thrown as it came: the server
    // undoes a failed statement whole, so none of its rows are stored then.
    std::vector<int> Send();

    // The block's text for `rows` rows, as sent.
    std::string BlockSql(int rows) const;

private:
    struct Param {
        int field;
        size_t offset;  // within one row's values
        size_t size;    // bytes the server reads (a text: 2 + its maximum)
    };

    Statement& StatementFor(int rows);

    TableCursor& destination_;
    std::vector<Param> params_;
    std::vector<std::string> columnNames_;  // as written, one per parameter
    std::string tableName_;
    std::string insertHead_;  // "insert into T (A, B) values ("
    size_t rowBytes_ = 0;
    int capacity_ = 0;
    int count_ = 0;
    std::vector<uint8_t> values_;  // capacity_ rows of rowBytes_
    std::vector<short> nulls_;     // capacity_ rows of one indicator per parameter
    std::map<int, std::unique_ptr<Statement>> statements_;  // by row count
    std::vector<char> answer_;
    short answerNull_ = 0;
};

}  // namespace tolvane::data
