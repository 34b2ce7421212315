#pragma once
// A table cursor: reads and changes one table through one connection and one
// transaction.
//
// Opening builds the statements from TableName (row query with the row
// identifier RDB$DB_KEY in primary-key order; insert, update and delete when
// the table is updatable; their texts come from TableStatements), makes the
// field list from the row query's columns and reads the first row. Further
// rows are read as the caller moves through them. Every posted change goes to
// the database at once.

#include "data/client/BoundCursor.h"
#include "data/client/Statement.h"
#include "data/cursors/DataSet.h"

#include <ibase.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class Transaction;
struct TableDescription;

class TableFactsPrefetch;

class TableCursor : public DataSet, public BoundCursor {
public:
    TableCursor(std::string name, Connection* database = nullptr, Transaction* transaction = nullptr);
    ~TableCursor() override;

    Connection* Database() const { return database_; }
    void SetDatabase(Connection* database);
    Transaction* GetTransaction() const { return transaction_; }
    void SetTransaction(Transaction* transaction);

    // Rows by which the row cache grows.
    int BufferChunks() const { return bufferChunks_; }
    void SetBufferChunks(int rows);

    // Allowed only while closed ("Cannot perform this operation on an open dataset").
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& name);
    // Reads only the rows of `condition`, SQL made by the program (never a
    // user's text), from the next opening on; empty: every row.
    void SetRowCondition(const std::string& condition);

    // Connects the database and starts the transaction when needed, then reads
    // the first row. "No Table Name assigned" for an empty name. A failed open
    // leaves the cursor closed (and ends a transaction that it had started).
    void OpenTable();
    // Releases the rows; commits the transaction when this cursor's opening
    // started it and no other open cursor uses it.
    void CloseTable() override;
    // Posts a pending row, closes and reopens (a new transaction when the
    // cursor owns it), and returns to the row that was current.
    void RereadTable();
    // Reads every remaining row; the current row stays.
    void FetchAllRows();
    // "delete from <table>" in the cursor's transaction, which must be active.
    void DeleteAllRows();

    // OpenTable without running the row query: the cursor holds no rows and
    // takes new ones (a copy's destination, which reads none, spares the
    // server the query and its round trips).
    void OpenToAppend();

    // A table that is not updatable gives a read-only cursor.
    bool ReadOnly() const override { return readOnly_; }

    // The statements of the last opening, as sent (named parameters shown as
    // ":NAME"; the server gets "?" in their place).
    const std::string& SelectSQL() const { return selectSql_; }
    const std::string& InsertSQL() const { return insertSql_; }
    const std::string& UpdateSQL() const { return updateSql_; }
    const std::string& DeleteSQL() const { return deleteSql_; }
    const std::vector<std::string>& PrimaryKey() const { return primaryKey_; }

    // Column definitions read from the system tables, without opening: the
    // columns in position order with their kinds and computed marks; required
    // goes to NOT NULL columns whose domain has no default value.
    std::vector<FieldDef> ColumnDefinitionsFromCatalogue();
    // Whether the cursor has been opened since TableName was last set.
    bool OpenedSinceNameSet() const { return openedSinceNameSet_; }

    // After an insert the row's identifier is looked up by its primary key,
    // so the new row can be edited and deleted at once. Bulk work turns it off.
    void SetRefreshInsertedRows(bool on) { refreshInserted_ = on; }

    // While on, a blob given to the row being edited is kept as its content
    // and written when the row is sent: a batch (InsertBatch) can then carry
    // a short one with the row's other values, without calls of its own.
    // The cursor's own insert and update write the kept ones first.
    void SetDeferBlobWrites(bool on);
    // The content kept for `field` of `row`, or nullptr when the field holds
    // a blob id (or NULL).
    const std::string* DeferredBlob(const EditRow& row, int field) const;
    // Writes the contents kept in the pending row as blobs, all of them or
    // those `write` says of (field, bytes).
    void WriteDeferredBlobs(const std::function<bool(int field, size_t bytes)>& write = {});

    // Blob contents by id, read in this cursor's transaction.
    void ReadBlobInto(const uint8_t* blobId, std::string& out) const override;
    // The slice of an array field's value by id, read in this cursor's transaction.
    void ReadArrayInto(int field, const uint8_t* arrayId, std::string& out) const override;

    // For the transaction and connection that end this cursor's work.
    bool Active() const override { return DataSet::Active(); }
    void ReleaseForEnd() override;
    void ForgetDatabase() override { database_ = nullptr; }
    void ForgetTransaction() override { transaction_ = nullptr; }

protected:
    int FetchFromSource(int maxRows) override;
    bool SourceExhausted() const override { return fetchDone_; }
    void StoreRow(EditRow& row, bool inserting) override;
    void RemoveFromSource(RecordView record) override;
    std::string ReadBlob(const uint8_t* blobId) const override;
    void WriteBlob(int field, std::string_view content, EditRow& row) override;
    std::string ReadArray(int field, const uint8_t* arrayId) const override;
    void WriteArray(int field, std::string_view slice, EditRow& row) override;

private:
    friend class TableFactsPrefetch;
    struct Column;  // a result column of the row query
    struct ColumnMarks;
    struct TableFacts;
    static void TakeFactsRow(const std::vector<std::optional<std::string>>& row, TableFacts& facts,
                             std::vector<std::pair<int, std::string>>& key);
    static void PutKeyInOrder(TableFacts& facts, std::vector<std::pair<int, std::string>>& key);

    TableDescription Description() const;
    void Open(bool readRows);
    TableFacts ReadTableFacts(const std::string& catalogueName);
    static ColumnMarks MarksOf(const std::vector<std::optional<std::string>>& row, size_t at);
    std::map<std::string, ColumnMarks> ReadColumnMarks(const std::string& relation);
    void BuildStatements(const TableFacts& facts);
    void PrepareRowQuery(const TableFacts& facts);
    void BindFetchBuffer();
    void PackFetchedRow();
    std::string_view CharText(int field, const uint8_t* data, short length) const;
    void PrepareChangeStatement(Statement& statement, const std::string& sql, bool withRowId);
    void BindParams(Statement& statement, EditRow& row, bool withRowId);
    void LookUpInsertedRowId(EditRow& row);
    void WriteKeptBlobs(EditRow& row, const std::function<bool(int field, size_t bytes)>& write);
    // Writes `content` as a new blob and puts its id in the row.
    void CreateBlob(int field, std::string_view content, EditRow& row);
    int Dialect() const;
    isc_db_handle* Db() const;
    isc_tr_handle* Tr() const;
    void RequireTransaction() const;

    Connection* database_ = nullptr;
    Transaction* transaction_ = nullptr;
    std::string tableName_;
    int bufferChunks_ = kRowsPerBlock;
    bool ownsTransaction_ = false;
    bool openedSinceNameSet_ = false;
    bool readOnly_ = false;
    bool fetchDone_ = true;
    bool refreshInserted_ = true;
    bool deferBlobs_ = false;
    std::vector<std::string> deferred_;  // by field: the content a kept blob's id stands for

    // Statements, rebuilt when the name or the dialect changes.
    std::string builtFor_;
    int builtDialect_ = 0;
    std::string selectSql_, insertSql_, updateSql_, deleteSql_;
    std::string insertPrepared_, updatePrepared_, deletePrepared_;
    std::string rowIdLookupSql_;
    std::vector<std::string> primaryKey_;
    std::string rowCondition_;
    bool updatable_ = false;

    Statement rowQuery_;
    Statement insert_, update_, delete_, rowIdLookup_;
    std::vector<Column> columns_;
    std::vector<uint8_t> fetchBuffer_;
    std::vector<short> fetchNulls_;
    int rowIdColumn_ = -1;
    std::vector<int> fieldColumn_;        // field -> result column
    std::vector<ISC_ARRAY_DESC> arrays_;  // by field: the slices' description of an array field
    std::vector<int> primaryKeyFields_;   // fields of the primary key
    std::vector<uint8_t> paramScratch_;
    std::vector<short> paramNulls_;
    mutable std::string blobBuffer_;
};

// What a cursor's opening reads of its table in the catalogue (its key, its
// flags, its columns' marks), read for many tables at once: one query for up
// to a hundred tables instead of one a table. While it lives, a cursor of
// its connection that opens one of those tables takes them from here. For a
// run that opens cursors on many tables of a catalogue that doesn't change
// meanwhile (the database copy).
class TableFactsPrefetch {
public:
    // `tables`: names as the user gives them, in the connection's dialect.
    // Reads in the connection's catalogue transaction.
    TableFactsPrefetch(Connection& database, const std::vector<std::string>& tables);
    ~TableFactsPrefetch();
    TableFactsPrefetch(const TableFactsPrefetch&) = delete;
    TableFactsPrefetch& operator=(const TableFactsPrefetch&) = delete;

    // The facts of the table of this catalogue name; nullptr when it was not
    // read here.
    const TableCursor::TableFacts* Find(const std::string& catalogueName) const;

private:
    struct Held;
    Connection& database_;
    const TableFactsPrefetch* before_;
    std::unique_ptr<Held> held_;
};

}  // namespace tolvane::data
