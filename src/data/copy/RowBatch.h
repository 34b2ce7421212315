#pragma once
// What a copy sends many rows of a table through: the rows are added one by
// one, then sent together, and each row's outcome comes back in the order
// they were added. InsertBatch sends them as one executable block (any
// server); MessageRowBatch through the batch interface of Firebird 4 and
// later, which also gives the server's own reason for a refused row.

#include "data/common/Errors.h"
#include "data/copy/ExistingRows.h"
#include "data/values/Record.h"

#include <cstddef>
#include <vector>

namespace tolvane::data {

class RowBatch {
public:
    virtual ~RowBatch() = default;

    // Rows a batch takes.
    virtual int Capacity() const = 0;
    // The longest content, in bytes, that a blob field's value the
    // destination kept goes with the row; a longer one must be written as
    // a blob before the row is added.
    virtual size_t InlineLimit(int field) const = 0;
    // Copies the values of the destination's pending row into the batch.
    virtual void Add(const EditRow& row) = 0;
    // Sends the rows held, in the destination's transaction, and empties the
    // batch: the outcome of each row, in the order they were added. A
    // failure of the call itself (not of one row) is thrown as it came, and
    // then none of its rows are stored.
    virtual std::vector<RowOutcome> Send() = 0;
    // After Send, the server's reason for refusing row `row` of it, when
    // the batch has it: else nullptr, and whoever needs it sends the row
    // again on its own.
    virtual const ServerError* Reason(size_t row) const {
        (void)row;
        return nullptr;
    }
    // The refused rows of one Send that get their reason, the first ones:
    // 0 when none do.
    virtual size_t ReasonsPerSend() const { return 0; }
};

}  // namespace tolvane::data
