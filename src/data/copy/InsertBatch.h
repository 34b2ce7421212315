#pragma once
// Stores many rows of a table cursor in one round trip.
//
// The rows go to the server as one executable block, prepared once for the
// batch's capacity and run for every batch of up to that many rows: the
// block takes the number of rows it holds, then each row's values. A
// procedure declared in the block stores a group of rows, one store per row,
// each guarded on its own: a refused row is undone alone, every other row of
// the batch is stored. (A statement may name a table at most 255 times; each
// group's procedure is a statement of its own, so the number of rows a
// batch takes is bound by its parameters, not by the table.) A store is an
// insert, or with an existing-rows mode an update or insert (update) or an
// insert unless the key exists (skip), the key compared with IS NOT
// DISTINCT FROM. The block answers one letter per row, its outcome
// (RowOutcome). The block's parameters take the column's own types, and the
// values are the cursor's pending rows as the one-row insert would bind
// them, so the server converts and checks them exactly as it does one
// insert. Only the outcome of a refused row comes back; whoever needs the
// server's message sends that row again on its own (SendAlone, or the
// cursor's own insert in the refuse mode).
//
// Firebird 2.5 declares no procedure in a block: there each row's store is a
// statement of the block itself, and the block is bound by that engine's
// limits (BlockLimits). A block the server still refuses at its preparation
// for one of its limits is split: the rows held go in blocks of half as
// many, down to one row a block, each row's outcome as it would have been.

#include "data/client/Statement.h"
#include "data/copy/ExistingRows.h"
#include "data/copy/RowBatch.h"
#include "data/values/Record.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class TableCursor;

// What one block may hold on an engine.
struct BlockLimits {
    // Whether a block may declare procedures (Firebird 3 and later): rows
    // then go in groups, each group's procedure a statement of its own.
    bool procedures = true;
    size_t mostSqlBytes = 0;
    size_t mostMessageBytes = 0;
    // Times one statement may name a table.
    int mostContexts = 255;

    // Firebird 3 and later: statements of 700 kB and messages of 2 MB were
    // prepared and executed, embedded and over the server.
    static BlockLimits Current() { return {true, 1000000, 2000000, 255}; }
    // Firebird 2.5: a statement's text travels with a 16-bit length (one
    // longer is refused as "block size exceeds implementation restriction"),
    // a message's format is at most 65,535 bytes, and a statement names
    // tables at most 255 times.
    static BlockLimits Legacy() { return {false, 65535, 65535, 255}; }
    // Those of the engine `database` is attached to.
    static BlockLimits Of(const Connection& database);
};

// How each row is stored, in destination field numbers.
struct RowMatching {
    ExistingRows mode = ExistingRows::Refuse;
    std::vector<int> keyFields;      // compared to find an existing row
    std::vector<int> updatedFields;  // written by an update: the paired fields but the key's
    // Written by an update, NULL in an insert: a broken cycle's key, whose
    // values are set once every table is in.
    std::vector<int> nullOnInsert;
};


class InsertBatch : public RowBatch {
public:
    // Rows one statement takes at most.
    static constexpr int kMostRows = 4000;
    // The parameters of one statement, unless the caller allows more: past
    // about 2,000 the server's preparation of a block, and each of its runs,
    // take longer per row (measured on Firebird 3 over loopback).
    static constexpr int kParamsPerStatement = 2000;

    // For the open, updatable `destination`, at most `maxRows` rows a batch,
    // fewer when they would take more than `mostParams` parameters or the
    // statement would grow too large for the server: its engine's limits,
    // or `limits` when given.
    InsertBatch(TableCursor& destination, int maxRows, RowMatching matching = {},
                int mostParams = kParamsPerStatement, const BlockLimits* limits = nullptr);
    InsertBatch(const InsertBatch&) = delete;
    InsertBatch& operator=(const InsertBatch&) = delete;

    // The parameters one row of the open `destination` takes in a batch: one
    // per field an insert writes, and a second for each blob field (its
    // content as a text, see InlineLimit).
    static int ParamsPerRow(const TableCursor& destination);

    // Rows a batch takes (a Send may send them in more than one block).
    // Below 2 the table's rows are too wide to batch, or
    // hold an array, which a block can't take as a parameter.
    int Capacity() const override { return capacity_; }

    // The longest content, in bytes, that a blob field's value the
    // destination kept goes with the row; a longer one must be written as
    // a blob before the row is added.
    size_t InlineLimit(int field) const override;

    // Copies the values of the destination's pending row into the batch.
    void Add(const EditRow& row) override;
    // Sends the rows held, in the destination's transaction, and empties the
    // batch. Returns the outcome of each row, in the order they were added
    // (a row refused by a foreign key as RefusedByForeignKey). A
    // failure of the call itself (not of one row) is thrown as it came: the
    // server undoes a failed statement whole, so none of its rows are stored
    // then.
    std::vector<RowOutcome> Send() override;
    // Stores `row` alone, unguarded: a row the destination refuses throws
    // the server's error, and nothing of it stays. Never returns Refused.
    // Leaves the rows held as they are.
    RowOutcome SendAlone(const EditRow& row);

private:
    struct Param {
        int field;
        size_t offset;  // within one row's values
        size_t size;    // bytes the server reads (a text: 2 + its maximum)
        // A blob's: the parameter that carries its content as a text when
        // the destination kept it (TableCursor::SetDeferBlobWrites).
        int companion = -1;
        // A companion's: its declaration, the blob parameter it is for, and
        // the longest content in bytes that surely fits its characters.
        std::string declaration = {};
        int companionOf = -1;
        size_t inlineLimit = 0;
    };
    // A parameter's name: "A<row>_<param>" in the block, "P<row>_<param>"
    // in the group's procedure.
    using ParamName = std::function<std::string(size_t param)>;

    // A row of a table with an array, which a block can't take as a
    // parameter: stored by plain statements in turn (find or update, then
    // insert), each taking the parameters `params` of the row at `at`.
    RowOutcome StoreInSteps(size_t at);
    Statement& Plain(std::unique_ptr<Statement>& statement, const std::string& sql, const std::vector<size_t>& params);
    void BindPlain(Statement& statement, const std::vector<size_t>& params, size_t at);

    // `column op value` for each of `params`, joined by `joiner`, each value
    // as `value` writes it.
    std::string Terms(const std::vector<size_t>& params, const char* op, const char* joiner,
                      const std::function<std::string(size_t)>& value) const;
    // The insert of one row, each value as `value` writes it, NULL for the
    // fields an insert leaves NULL; and the parameters it takes.
    std::string InsertSql(const std::function<std::string(size_t)>& value) const;
    std::vector<size_t> InsertedParams() const;

    // The statements that store one row whose parameters `name` names; an
    // outcome other than an insert is written at `position` (1-based) of
    // the text `answer`.
    std::string RowStore(const ParamName& name, const std::string& answer, int position) const;
    // The declarations of one row's parameters, named by `name`, each
    // followed by `suffix`.
    std::string RowParams(const ParamName& name, const char* suffix) const;
    // The statements that store one row, guarded, when `count` holds more
    // than `index` rows.
    std::string GuardedStore(const ParamName& name, const std::string& count, const std::string& answer,
                             int index) const;
    // The guarded block for `rows` rows in groups of `groupRows` (each row a
    // statement of the block where the engine declares no procedures); the
    // unguarded block of one row.
    std::string BatchSql(int rows, int groupRows) const;
    std::string AloneSql() const;

    // `statement`, prepared from the text `sql` gives at its first use.
    Statement& Prepared(std::unique_ptr<Statement>& statement, const std::function<std::string()>& sql, int rows,
                        bool counted);
    void CopyRow(const EditRow& row, int at);
    // Binds rows [firstRow, firstRow + used) of the buffers to the statement's
    // parameters after `skip` leading ones; the statement's rows past `used`
    // go NULL.
    void Bind(Statement& statement, int skip, int firstRow, int used, int rows);
    std::vector<RowOutcome> Execute(Statement& statement, int rows);
    // The block of blockRows_ rows, prepared; while the server refuses it
    // for a limit, of half as many.
    Statement& Block();
    void AllocateRows();

    TableCursor& destination_;
    std::vector<Param> params_;
    std::vector<std::string> columnNames_;  // as written, one per parameter
    std::string tableName_;
    std::string insertHead_;  // "insert into T (A, B) values ("
    RowMatching matching_;
    std::vector<size_t> keyParams_, updatedParams_;  // of matching_'s fields
    std::vector<bool> nullOnInsert_;                 // by parameter
    bool arrays_ = false;
    std::unique_ptr<Statement> find_, update_, insert_;  // StoreInSteps's
    size_t rowBytes_ = 0;
    BlockLimits limits_;
    int capacity_ = 0;
    int blockRows_ = 0;  // rows of the block statement: capacity_, fewer once the server refused it
    int groupRows_ = 0;  // rows the group's procedure stores
    int count_ = 0;
    std::vector<uint8_t> values_;  // capacity_ + 1 rows of rowBytes_
    std::vector<short> nulls_;     // capacity_ + 1 rows of one indicator per parameter
    std::unique_ptr<Statement> batch_, alone_;
    ISC_LONG rowsUsed_ = 0;  // the block's first parameter
    short notNull_ = 0, null_ = -1;
    std::vector<char> answer_;
    short answerNull_ = 0;
};

// Stores the destination's pending row on its own: with `matcher` (update or
// skip) through its one-row statement, the pending row then cancelled; else
// through the cursor's own insert. A refusal throws the server's error and
// leaves the row pending, for the caller to cancel.
RowOutcome StorePendingRow(TableCursor& destination, InsertBatch* matcher);

}  // namespace tolvane::data
