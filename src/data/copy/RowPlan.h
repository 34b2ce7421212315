#pragma once
// How the rows of one origin become rows of one destination table, resolved
// once for a run: the field copies, and with an existing-rows mode how a row
// is matched and what an update writes. The table copy plans its rows so,
// and so does the database copy when it sends refused rows again.

#include "data/copy/ExistingRows.h"
#include "data/copy/FieldCopy.h"
#include "data/copy/InsertBatch.h"
#include "data/copy/MessageRowBatch.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane::data {

class DataSet;
class TableCursor;

// The copies of a run, destination field <- origin field, for the open
// destination and `mapping` ("DEST=ORIG" lines). Destination fields without
// a line, fields whose origin field does not exist, computed fields, and
// pairs that can't copy (an array into another shape) get none: they are
// inserted as NULL, and so do origin fields of a type that can't be read.
// Zoned times and timestamps going into fields without a zone are cast by
// `zones` (ZonedTimeCast), when given.
std::vector<FieldCopy> PlanRowCopy(const DataSet& origin, const TableCursor& destination,
                                   const std::vector<std::string>& mapping, ZonedTimeCast* zones = nullptr);

// How the open destination's rows are stored for `mode`, matched by `key`
// (destination field names); `nullOnInsert`: fields an insert leaves NULL
// (see RowMatching).
RowMatching PlanMatching(ExistingRows mode, const std::vector<std::string>& key, const DataSet& origin,
                         const TableCursor& destination, const std::vector<std::string>& mapping,
                         const std::vector<std::string>& nullOnInsert);

// The statements a copy stores the rows of the open `destination` with:
// batches of up to `batchRows` rows (0: as many as the route and a table of
// `originRows` rows make worth it, PlanBatchRows; 1: none), and with update
// or skip and no batch, a statement for one row. While they live, a blob
// given to a row that goes in a batch is kept for it (SetDeferBlobWrites).
class RowSenders {
public:
    // With `messageBatches`, the rows of the refuse mode go through the batch
    // interface where the client and the server have it (MessageRowBatch).
    RowSenders(TableCursor& destination, const RowMatching& matching, int batchRows, long long originRows,
               bool messageBatches = true);
    ~RowSenders();
    RowSenders(const RowSenders&) = delete;
    RowSenders& operator=(const RowSenders&) = delete;

    // The batch; none when every row goes alone.
    RowBatch* Batch() const { return batch_ ? static_cast<RowBatch*>(batch_.get()) : messages_.get(); }
    // What a row alone goes through: with update or skip a statement for one
    // row; nullptr in the refuse mode, for the cursor's own insert.
    InsertBatch* Alone() const { return alone_; }

private:
    TableCursor& destination_;
    std::unique_ptr<InsertBatch> batch_, oneRow_;
    std::unique_ptr<MessageRowBatch> messages_;
    InsertBatch* alone_ = nullptr;
};

}  // namespace tolvane::data
