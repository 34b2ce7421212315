#pragma once
// Stores many rows of a table cursor through the batch interface of a
// Firebird 4 or later client and server (MessageBatch): one plain insert,
// prepared once, each row's values a message laid out as the insert's
// parameters with the types of the destination's fields (the server converts
// and checks them as it does one insert's), its blobs in the batch. A refused
// row comes back with the server's own reason, as a one-row insert would have
// thrown it (up to MessageBatch::kMostDetailedErrors a batch: the copy sends
// the rows refused past them again, in batches of no more rows than that).
//
// A value the server can't even take as a parameter fails the batch as a
// whole, after the rows before it ran: a savepoint set before each batch's
// run undoes them then, so that a failed batch leaves nothing, as a failed
// statement does.

#include "data/client/MessageBatch.h"
#include "data/copy/RowBatch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

class TableCursor;

class MessageRowBatch : public RowBatch {
public:
    // The batch for the open, updatable `destination` in the refuse mode,
    // inserting NULL into `nullOnInsert` (destination field numbers), of
    // `rows` rows at most (0: as many as pay); none when the client library
    // or the server has no batch interface, or the table holds an array.
    static std::unique_ptr<MessageRowBatch> Make(TableCursor& destination, const std::vector<int>& nullOnInsert,
                                                 int rows = 0);
    ~MessageRowBatch() override;

    // Fewer rows after a batch with many refused ones, more again after one
    // with few.
    int Capacity() const override { return capacity_; }
    size_t InlineLimit(int field) const override;
    void Add(const EditRow& row) override;
    std::vector<RowOutcome> Send() override;
    const ServerError* Reason(size_t row) const override;
    size_t ReasonsPerSend() const override { return MessageBatch::kMostDetailedErrors; }

private:
    struct Param {
        int field;
        bool blob;
        bool alwaysNull;
        size_t length;  // a text's most bytes
    };
    explicit MessageRowBatch(TableCursor& destination) : destination_(destination) {}
    // Runs `sql` in the destination's transaction.
    void Run(const char* sql);

    TableCursor& destination_;
    Statement insert_;
    std::unique_ptr<MessageBatch> batch_;
    std::vector<Param> params_;
    int capacity_ = 0;
    int largest_ = 0;  // the capacity where few rows are refused
    size_t blobBytes_ = 0;  // of the blobs added to the batch being filled
    bool savepoint_ = false;  // set for the batch being run
    std::vector<std::optional<ServerError>> reasons_;  // of the rows last sent
};

}  // namespace tolvane::data
