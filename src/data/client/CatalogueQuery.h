#pragma once
// Reads of the system tables: one query with text parameters, every column
// returned as text (no value for NULL), trailing blanks removed.

#include <ibase.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
class Statement;
class Transaction;

// RDB$FIELDS.RDB$FIELD_TYPE: the catalogue's numbers for the column types,
// which differ from the SQL_* numbers of a statement's descriptor.
namespace CatalogueType {
constexpr int Short = 7;
constexpr int Long = 8;
constexpr int Float = 10;
constexpr int Date = 12;
constexpr int Time = 13;
constexpr int Text = 14;
constexpr int Int64 = 16;
constexpr int Boolean = 23;
constexpr int DecFloat16 = 24;  // Firebird 4 and later
constexpr int DecFloat34 = 25;
constexpr int Int128 = 26;      // INT128, and NUMERIC/DECIMAL of 19 to 38 digits
constexpr int TimeTz = 28;      // TIME WITH TIME ZONE
constexpr int TimestampTz = 29; // TIMESTAMP WITH TIME ZONE
constexpr int Double = 27;
constexpr int Timestamp = 35;
constexpr int Varying = 37;
constexpr int Blob = 261;
}  // namespace CatalogueType

using CatalogueRow = std::vector<std::optional<std::string>>;

// Each column is read into `width` bytes: a longer value fails the query
// (string truncation), so a wide column (a cast trigger source) asks for more.
std::vector<CatalogueRow> RunCatalogueQuery(isc_db_handle* db, isc_tr_handle* tr, int dialect,
                                            const std::string& sql, const std::vector<std::string>& params = {},
                                            short width = 512);
// The same with `statement`, prepared with the query's text beforehand.
std::vector<CatalogueRow> RunCatalogueQuery(Statement& statement, isc_tr_handle* tr,
                                            const std::vector<std::string>& params, short width);

// Reads the system tables in the connection's catalogue transaction. The
// session that finds it inactive starts it and commits it when it ends
// (unless a CatalogueHold is on); sessions opened while one is open share
// its transaction.
class CatalogueSession {
public:
    explicit CatalogueSession(Connection& db);
    ~CatalogueSession();
    CatalogueSession(const CatalogueSession&) = delete;
    CatalogueSession& operator=(const CatalogueSession&) = delete;

    // A query of a text the data layer uses again and again, its values
    // given as parameters: prepared once per attachment
    // (Connection::CatalogueStatement).
    std::vector<CatalogueRow> Query(const std::string& sql, const std::vector<std::string>& params,
                                    short width = 512);
    // A query whose text is made for one use: prepared, run and freed.
    std::vector<CatalogueRow> QueryOnce(const std::string& sql, short width = 512);

    // The primary key's columns of the table of this catalogue name, in key
    // order; none when it has no primary key.
    std::vector<std::string> PrimaryKey(const std::string& catalogueName);

private:
    // The catalogue transaction, started again when something committed it
    // while the session was open.
    isc_tr_handle* Transaction();

    Connection& db_;
    data::Transaction& tr_;
    bool owns_ = false;
};

// Keeps the connection's catalogue transaction, once a session has started
// it, open until the hold ends, which commits it: a piece of work that reads
// the catalogue at many moments (a table copy, a database copy and its
// check) does it in one transaction, not in one each time. Holds nest.
class CatalogueHold {
public:
    explicit CatalogueHold(Connection& db);
    ~CatalogueHold();
    CatalogueHold(const CatalogueHold&) = delete;
    CatalogueHold& operator=(const CatalogueHold&) = delete;

private:
    Connection& db_;
};

}  // namespace tolvane::data
