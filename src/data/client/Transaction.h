#pragma once
// A database transaction on one connection, started without parameters
// (snapshot isolation, waiting on conflicts, read-write).
//
// Ending a transaction (commit or rollback) first closes every open table
// cursor that uses it. An active transaction is committed when the object is
// destroyed (rolled back when the commit fails).

#include <ibase.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class BoundCursor;

class Transaction {
public:
    // Loads the client library; throws DataError when it can't be loaded.
    explicit Transaction(std::string name, Connection* defaultDatabase = nullptr);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const std::string& Name() const { return name_; }
    Connection* DefaultDatabase() const { return database_; }
    void SetDefaultDatabase(Connection* database);

    bool Active() const { return handle_ != 0; }
    // "Transaction is active"; "Cannot perform operation -- DB is not open".
    void BeginTransaction();
    // Starts a read-only transaction that sees what the snapshot numbered
    // `snapshot` of another transaction of the same database sees (Firebird
    // 4 and later; that transaction must still be active).
    void BeginAtSnapshot(int64_t snapshot);
    // Closes the cursors that use it, then commits. "Transaction is not
    // active"; a refused commit leaves the transaction active.
    void CommitTransaction();
    // Commit retaining: the transaction and its cursors stay open.
    void SoftCommitTransaction();
    // Closes the cursors that use it, then undoes its changes.
    void RollbackTransaction();
    // Rolls back when active; nothing otherwise.
    void DeactivateTransaction();

    isc_tr_handle* Handle() { return &handle_; }

    void Register(BoundCursor* c);
    void Unregister(BoundCursor* c);
    // Whether an open cursor other than `except` uses this transaction.
    bool UsedByOpenCursorOtherThan(const BoundCursor* except) const;
    // Called by the connection when it goes away.
    void ForgetDatabase(Connection* database);
    // Called by the connection after detaching: a handle that could not be
    // ended is gone with the attachment.
    void AbandonHandle() { handle_ = 0; }

private:
    void RequireActive() const;
    void CloseCursors();

    std::string name_;
    Connection* database_ = nullptr;
    isc_tr_handle handle_ = 0;
    std::vector<BoundCursor*> cursors_;
};

}  // namespace tolvane::data
