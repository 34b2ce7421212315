#pragma once
// The copy room: the copy of one table (reading the origin, converting fields,
// batches, refused rows and their reasons, the mapping check). It may use the
// cursors and the catalogue rooms and those below them.
//
// The copy of one table: every origin row becomes one insert into the
// destination table, or with an existing-rows mode (ExistingRows.h) an
// update or nothing when the destination already holds its key. The table import of the main window, tolvane-import and
// the copy of a whole database all run it.
//
// The origin is read a window of rows at a time, so a copy holds the same
// memory whatever the table's size: on a thread of its own, through an
// attachment of its own (OriginReader), a few windows ahead while the rows
// already read are sent, or, without read-ahead, on the calling thread in
// turn with the sending. Rows go to the destination in batches (InsertBatch);
// a row the batch refuses is sent again on its own, which gives the server's
// own message for it and keeps the rules of refusal those of the one-row
// insert. Everything the destination is sent, and the progress, happen on
// the calling thread.
//
// A copy never begins, commits or rolls back the destination's transaction:
// its caller owns it, and decides what a failure undoes. The origin cursor's
// transaction is started by its opening when it is not active yet.

#include "data/copy/ExistingRows.h"
#include "data/copy/ImportReport.h"
#include "data/copy/ProgressSink.h"
#include "data/copy/ZonedTimeCast.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane::data {

class CancelRequest;
class Connection;
class DataSet;
class MemoryTable;
class OriginReader;
class TableCursor;
class Transaction;

// The rows of a table as `transaction` sees them.
long long CountRows(Connection& database, Transaction& transaction, const std::string& table);
// The rows of each of `tables`, in their order: one call to the server for
// up to 100 tables.
std::vector<long long> CountRows(Connection& database, Transaction& transaction,
                                 const std::vector<std::string>& tables);

class TableCopy {
public:
    // `origin` and `destination` are closed cursors with their database and
    // transaction set; the copy opens them on the two tables. `mapping` holds
    // "DEST=ORIG" lines (see MappedOriginField): destination fields without a
    // line, fields whose origin field does not exist, computed fields, and
    // fields their origin field can't copy into (FieldCopy::Copies: an array
    // of another shape) are inserted as NULL.
    // While the rows are read ahead, `cancel` is aimed at the reader's
    // attachment.
    TableCopy(TableCursor& origin, std::string originTable, TableCursor& destination, std::string destinationTable,
              std::vector<std::string> mapping, CancelRequest& cancel);
    // Closes the origin cursor, quietly, when the copy opened it.
    ~TableCopy();
    TableCopy(const TableCopy&) = delete;
    TableCopy& operator=(const TableCopy&) = delete;

    // Rows sent in one batch: 0 lets the copy choose, 1 sends every row with
    // an insert of its own.
    void SetBatchRows(int rows) { batchRows_ = rows; }
    // Whether rows may go through the batch interface where the client and
    // the destination's server have it (MessageRowBatch); when off, or
    // where they don't, in executable blocks (InsertBatch).
    void SetMessageBatches(bool on) { messageBatches_ = on; }
    // When the origin is read ahead on a thread of its own: by default when
    // the table is large enough to pay for the reader's attachment, a
    // thousand rows when either database is on a server, five thousand on
    // the embedded engine alone (where the reader's fetches still run beside
    // the inserts, on another core). Set before OpenOrigin.
    enum class ReadAhead { WhenItPays, Always, Never };
    void SetReadAhead(ReadAhead when) { readAhead_ = when; }

    // What becomes of an origin row whose key the destination holds, and the
    // key: refuse (the default) leaves it to the insert to refuse.
    void SetExistingRows(ExistingRowsChoice choice) { existing_ = std::move(choice); }

    // Destination fields an insert leaves NULL: a broken cycle's key, set
    // once every table is in. With update, an update writes their origin
    // values, as it does every paired field's. Set before OpenOrigin.
    void InsertNullInto(std::vector<std::string> fields) { nullOnInsert_ = std::move(fields); }
    // The destination fields existing rows are matched by; empty with
    // refuse. Known once OpenOrigin has run.
    const std::vector<std::string>& MatchKeyFields() const { return matchKey_; }

    // A row a batch refuses for a foreign key is kept refused at once, its
    // reason's code isc_foreign_key and its text empty, without being sent
    // again alone for the server's message: for a caller that sends such
    // rows again itself once the other tables are in (the database copy),
    // which gives them their message if they fail again.
    void DeferForeignKeyRefusals(bool on) { deferForeignKeys_ = on; }

    // The origin table's rows as the origin cursor's transaction sees them,
    // when the caller has counted them already: OpenOrigin then doesn't.
    void SetOriginRows(long long rows) { knownOriginRows_ = rows; }

    // Refused rows are kept in `table`, with the columns of `columnsLike`
    // (defined and opened at the first refusal), each one before the row
    // refused before it: the most recent first. Without it only their
    // reasons are kept.
    void KeepRefusedRowsIn(MemoryTable& table, TableCursor& columnsLike);

    // Opens the origin on its table (connecting and starting its transaction
    // when needed), and the reader's attachment and transaction when reading
    // ahead, and sets the progress maximum to its row count. Call it before
    // anything changes the destination, so that the origin is read as it was
    // then; Run calls it when it was not called. With update or skip,
    // the key is resolved from both catalogues first: without one (see
    // MatchKey) it throws DataError before the origin is opened.
    void OpenOrigin(ProgressSink& progress);

    // Opens the destination (its transaction must be active) and copies every
    // origin row, one progress step per row; the destination cursor is closed
    // again at the end. Throws ImportCancelled when the cancel request stops
    // it, and any failure that is no refusal of a row (the disk, the
    // connection, a lock conflict; see IsRowRefusal) as it came. What was
    // sent stays in the destination's transaction either way.
    void Run(ProgressSink& progress);

    // Closes the origin cursor (committing its transaction when the opening
    // started it); failures reach the caller.
    void CloseOrigin();

    // The counts so far, also after a failure: read == stored + refused, and
    // stored == inserted + updated + skipped.
    const ImportTally& Tally() const { return tally_; }
    // Why each row was refused, in the order of refusal.
    const std::vector<RowRefusal>& Refusals() const { return refusals_; }
    long long OriginRows() const { return originRows_; }

private:
    class RowCopier;

    TableCursor& origin_;
    std::string originTable_;
    TableCursor& destination_;
    std::string destinationTable_;
    std::vector<std::string> mapping_;
    CancelRequest& cancel_;
    int batchRows_ = 0;
    bool messageBatches_ = true;
    bool deferForeignKeys_ = false;
    ExistingRowsChoice existing_;
    std::vector<std::string> matchKey_;  // resolved by OpenOrigin
    std::vector<std::string> nullOnInsert_;
    ReadAhead readAhead_ = ReadAhead::WhenItPays;
    std::unique_ptr<OriginReader> reader_;  // from OpenOrigin to the end of Run
    std::unique_ptr<ZonedTimeCast> zones_;  // on the origin, from OpenOrigin to CloseOrigin
    MemoryTable* refusedRows_ = nullptr;
    TableCursor* refusedColumnsLike_ = nullptr;
    bool originOpened_ = false;
    long long originRows_ = 0;
    long long knownOriginRows_ = -1;
    ImportTally tally_;
    std::vector<RowRefusal> refusals_;
};

}  // namespace tolvane::data
