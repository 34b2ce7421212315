#pragma once
// Reads of the system tables: one query with text parameters, every column
// returned as text (no value for NULL), trailing blanks removed.

#include <ibase.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane::data {

class Connection;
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

// Reads the system tables in the connection's catalogue transaction, which is
// started when needed and committed again when the reads are done.
class CatalogueSession {
public:
    explicit CatalogueSession(Connection& db);
    ~CatalogueSession();
    CatalogueSession(const CatalogueSession&) = delete;
    CatalogueSession& operator=(const CatalogueSession&) = delete;

    std::vector<CatalogueRow> Query(const std::string& sql, const std::vector<std::string>& params,
                                    short width = 512);

    // The primary key's columns of the table of this catalogue name, in key
    // order; none when it has no primary key.
    std::vector<std::string> PrimaryKey(const std::string& catalogueName);

private:
    Connection& db_;
    Transaction& tr_;
};

}  // namespace tolvane::data
