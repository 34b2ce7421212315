#pragma once
// The rows of one prepared statement sent through the batch interface of a
// Firebird 4 or later client and server: each row's message is added as it
// comes (the client streams them to the server), the rows run with one call,
// and the answer tells which rows failed and, for the first of them, the
// server's own status vector, as a one-row execution would have thrown it.
// Each row runs on its own: a failed row leaves nothing, the others stay.
//
// The message's layout is that of the parameters as described in an Sqlda
// (the types the caller hands over, which the server converts to the
// columns' own, as it does a one-row execution's).

#include "data/client/Statement.h"
#include "data/common/Errors.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::data {

namespace fbi {
struct Batch;
struct MessageMetadata;
struct Status;
struct Statement;
}  // namespace fbi

class MessageBatch {
public:
    // The rows a batch answers with their own status vector at most (the
    // server keeps no more).
    static constexpr unsigned kMostDetailedErrors = 256;

    // The batch of the prepared `statement`, whose parameters `params`
    // describes (types, lengths, scales, character sets), holding at most
    // `bufferBytes` of messages and blobs; blobs go as engine-made ids. None
    // when the client library or the server has no batch interface. Throws
    // ServerError for any other failure. `statement` must outlive the batch.
    static std::unique_ptr<MessageBatch> Create(Statement& statement, Sqlda& params, unsigned bufferBytes);
    ~MessageBatch();
    MessageBatch(const MessageBatch&) = delete;
    MessageBatch& operator=(const MessageBatch&) = delete;

    // The message being filled: parameter `i`'s value at Offset(i), its
    // null indicator (a short) at NullOffset(i).
    unsigned char* Message() { return message_.data(); }
    unsigned MessageBytes() const { return static_cast<unsigned>(message_.size()); }
    unsigned Offset(int i) const { return offsets_[static_cast<size_t>(i)]; }
    unsigned NullOffset(int i) const { return nullOffsets_[static_cast<size_t>(i)]; }

    // Adds the message as the batch's next row.
    void Add();
    // A blob of `content` that travels in the batch, for a message's blob
    // field: its id there.
    ISC_QUAD AddBlob(std::string_view content);
    // The id in the batch of a blob written in the statement's transaction.
    ISC_QUAD RegisterBlob(const ISC_QUAD& written);

    // Runs the rows added, in `transaction`, and empties the batch. For each
    // row in order: nothing when it ran, else why it failed (nullopt past
    // the detailed vectors). A failure of the call as a whole is thrown:
    // then no row ran.
    struct Failure {
        size_t row;
        std::optional<ServerError> reason;
    };
    std::vector<Failure> Execute(isc_tr_handle* transaction);
    // Drops the rows added, on both sides.
    void Cancel();
    int Rows() const { return rows_; }

private:
    MessageBatch() = default;
    // Throws the error `status_` holds, if any.
    void Check();

    fbi::Status* status_ = nullptr;
    fbi::Status* detail_ = nullptr;
    fbi::Statement* statement_ = nullptr;
    fbi::MessageMetadata* metadata_ = nullptr;
    fbi::Batch* batch_ = nullptr;
    std::vector<unsigned char> message_;
    std::vector<unsigned> offsets_, nullOffsets_;
    int rows_ = 0;
};

}  // namespace tolvane::data
