#pragma once
// A prepared DSQL statement and its descriptor areas: one RAII owner of a
// statement handle. Destruction frees the handle quietly.

#include <ibase.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace tolvane::data {

// Owns one XSQLDA with room for `capacity` variables.
class Sqlda {
public:
    explicit Sqlda(int capacity = 1) { Reserve(capacity); }
    ~Sqlda() { std::free(da_); }
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;

    void Reserve(int capacity);
    XSQLDA* Get() { return da_; }
    int Count() const { return da_->sqld; }
    int Capacity() const { return da_->sqln; }
    XSQLVAR& Var(int i) { return da_->sqlvar[i]; }
    const XSQLVAR& Var(int i) const { return da_->sqlvar[i]; }

private:
    XSQLDA* da_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Allocates, prepares and describes the statement's columns and parameters.
    // Throws ServerError when the server refuses it; the statement is then freed.
    void Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql, int dialect);
    bool Prepared() const { return handle_ != 0; }
    isc_stmt_handle* Handle() { return &handle_; }
    const std::string& Sql() const { return sql_; }

    Sqlda& Columns() { return out_; }
    Sqlda& Params() { return in_; }

    // Runs the statement with Params(); a select opens its cursor.
    void Execute(isc_tr_handle* tr);
    // Runs a statement that answers with one row (an executable block with
    // output parameters) and reads that row into Columns().
    void ExecuteReturning(isc_tr_handle* tr);
    // The same as a singleton: the row comes back into Columns() with the
    // execution's own answer, one round trip. Fails when there is no row or
    // more than one.
    void ExecuteWithOutput(isc_tr_handle* tr);
    // The next row into Columns(); false at the end of the rows.
    bool Fetch();
    // Closes an open cursor, keeping the statement prepared.
    void CloseCursor();
    void Free();
    // Rows inserted, updated or deleted by the last execution; -1 when the
    // server's reply can't be read.
    long RowsAffected();

private:
    isc_stmt_handle handle_ = 0;
    std::string sql_;
    int dialect_ = 3;
    bool cursorOpen_ = false;
    Sqlda out_{1};
    Sqlda in_{1};
};

// The rows inserted, updated and deleted, read from a reply to
// isc_dsql_sql_info for isc_info_sql_records of `size` bytes. Every length is
// checked against the end of the reply and of its clause: a reply that is not a
// records clause, is cut short or is garbled gives -1.
long CountRowsAffected(const unsigned char* reply, size_t size);

}  // namespace tolvane::data
