#pragma once
// The client room: the wrappers of the Firebird client library (connections,
// transactions, statements, blobs, arrays, catalogue statements, the batch
// interface). It may use the values and the common rooms.
//
// A database connection: the name of a database, its parameters and dialect,
// and the attachment to it while connected.
//
// Transactions and table cursors that use a connection register themselves
// with it, so that disconnecting can end them. Every failure is a DataError
// (ServerError for what the server refuses).

#include "data/values/Charset.h"

#include <ibase.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::data {

class Statement;
class Transaction;
class BoundCursor;
class TableFactsPrefetch;

class Connection {
public:
    // Loads the client library; throws DataError when it can't be loaded.
    explicit Connection(std::string name);
    // Disconnects, committing active transactions; never throws.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& Name() const { return name_; }

    // A file path or "server:path". Changing it while connected fails with
    // "Cannot perform operation -- DB is currently open".
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);

    // "name=value" lines turned into the database parameter buffer at connect:
    // user_name, password, lc_ctype, sql_role_name (letter case and a leading
    // "isc_dpb_" ignored), and connect_timeout: the seconds an attach to a
    // server may wait for its answer (the server's setting, 180 s by
    // default, without it).
    const std::vector<std::string>& Params() const { return params_; }
    void SetParams(std::vector<std::string> params) { params_ = std::move(params); }

    // The character set in which texts travel between this program and the
    // server (LC_CTYPE): the server converts every column's own character set
    // to and from it. UTF8 unless set, so that every character arrives. An
    // "lc_ctype=" line of Params takes precedence. An unknown name fails with
    // "Character set '<name>' is unknown" and keeps the old one. Read at the
    // next connect.
    const std::string& CharacterSet() const { return characterSet_; }
    void SetCharacterSet(const std::string& name);
    // The id of the character set the attachment uses (NONE while disconnected).
    int ConnectionCharsetId() const { return connectionCharsetId_; }

    // The client dialect. Below 1, or above the database's own dialect while
    // connected, fails with "SQL Dialect Invalid" and keeps the old value.
    int SQLDialect() const { return sqlDialect_; }
    void SetSQLDialect(int dialect);
    // The database's own dialect, read when connecting (0 while disconnected).
    int DatabaseSQLDialect() const { return databaseDialect_; }
    // The major version of the database's on-disk structure, read when
    // connecting (0 while disconnected): an engine opens its own only, so
    // below 12 the engine is Firebird 2.5 or older, 12 is Firebird 3, 13
    // Firebird 4 or 5.
    int OdsMajorVersion() const { return odsMajor_; }

    bool Connected() const { return handle_ != 0; }
    // Whether the database is reached through a server ("host:path",
    // "host/port:path") rather than the embedded engine (a path).
    bool OnAServer() const;
    // The same for a database name.
    static bool NamesAServer(const std::string& name);
    // Attaches; no effect when connected. Lowers SQLDialect to the database's.
    void ConnectDatabase();
    // Commits the connection's active transactions (rolling back one whose
    // commit fails), closes its open cursors, and detaches. No effect when
    // not connected. A detach that the server refuses throws ServerError and
    // leaves the connection attached, so it can be tried again.
    void DisconnectDatabase();

    // What one call to the server takes, in seconds: the fastest of three
    // calls that ask the server for nothing but an answer, measured at the
    // first call after connecting and kept until the disconnect. 0 on the
    // embedded engine, and while not connected.
    double RoundTripSeconds();

    // Names of the user tables (no views, no system tables), trailing blanks
    // removed, in the server's order. Connects first when needed.
    std::vector<std::string> ListUserTables();

    isc_db_handle* Handle() { return &handle_; }
    // The transaction in which the data layer reads the system tables.
    Transaction& CatalogueTransaction() { return *catalogue_; }
    // The statement of the catalogue query `sql`, prepared (in `tr`) at its
    // first use on this attachment and kept until the disconnect: the system
    // tables' shape doesn't change.
    Statement& CatalogueStatement(const std::string& sql, isc_tr_handle* tr);
    // Holds on the catalogue transaction (CatalogueHold): while one is on,
    // a catalogue session leaves the transaction open; when the last one
    // ends, the transaction is committed.
    void HoldCatalogue(bool on);
    bool CatalogueHeld() const { return catalogueHolds_ > 0; }
    // The tables' facts read ahead for this attachment's cursors, if any
    // (TableFactsPrefetch sets and clears it).
    const TableFactsPrefetch* PrefetchedTableFacts() const { return tableFacts_; }
    void SetPrefetchedTableFacts(const TableFactsPrefetch* facts) { tableFacts_ = facts; }

    // Bookkeeping of the objects that use this connection.
    void Register(Transaction* t);
    void Unregister(Transaction* t);
    void Register(BoundCursor* c);
    void Unregister(BoundCursor* c);

private:
    // The buffer, and the character set it asks for.
    std::string BuildParameterBuffer(std::string& charset) const;

    std::string name_;
    std::string databaseName_;
    std::vector<std::string> params_;
    std::string characterSet_{kDefaultCharset};
    int connectionCharsetId_ = kCharsetNone;
    int sqlDialect_ = 1;
    int databaseDialect_ = 0;
    int odsMajor_ = 0;
    double roundTrip_ = -1;  // unknown
    isc_db_handle handle_ = 0;
    std::vector<Transaction*> transactions_;
    std::vector<BoundCursor*> cursors_;
    std::unique_ptr<Transaction> catalogue_;
    std::map<std::string, std::unique_ptr<Statement>> catalogueStatements_;
    int catalogueHolds_ = 0;
    const TableFactsPrefetch* tableFacts_ = nullptr;
};

}  // namespace tolvane::data
