#include "data/database/DatabaseIdentity.h"

#include "data/client/CatalogueQuery.h"
#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/values/SqlNames.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace tolvane::data {
namespace {

// SQLCODE of a table the server doesn't have.
constexpr long kUnknownTable = -204;

// What a connection knows of its database and of itself there.
struct Attachment {
    DatabaseIdentity identity;
    std::string owner, user, role;  // the database's owner; this attachment's user and role
    std::string id, since;          // this attachment's number and the moment it began
    // Whether this attachment is shown every other one of its database:
    // an administrator's or the owner's is; another user's only its own.
    bool SeesAttachmentsOf(const Attachment& other) const {
        return user == "SYSDBA" || user == owner || role == "RDB$ADMIN" || user == other.user;
    }
};

std::vector<CatalogueRow> Query(Connection& database, const std::string& sql,
                                const std::vector<std::string>& params = {}) {
    // A transaction of its own: the monitoring tables show what was there
    // when a transaction first read them.
    Transaction transaction("DatabaseIdentity", &database);
    transaction.BeginTransaction();
    try {
        auto rows = RunCatalogueQuery(database.Handle(), transaction.Handle(), database.SQLDialect(), sql, params);
        transaction.CommitTransaction();
        return rows;
    } catch (...) {
        transaction.DeactivateTransaction();
        throw;
    }
}

std::string Text(const CatalogueRow& row, size_t column) { return row.size() > column ? row[column].value_or("") : ""; }

// The monitoring tables' rows, or none where the server has no such tables
// (InterBase): the identity is then unknown.
std::vector<CatalogueRow> Monitoring(Connection& database, const std::string& sql,
                                     const std::vector<std::string>& params = {}) {
    try {
        return Query(database, sql, params);
    } catch (const ServerError& error) {
        if (error.SqlCode() == kUnknownTable) return {};
        throw;
    }
}

Attachment ReadAttachment(Connection& database) {
    // Firebird 2.5 (on-disk structure below 12) has no MON$OWNER: there the
    // owner of RDB$DATABASE is the database's.
    const int ods = database.OdsMajorVersion();
    const std::string owner = ods > 0 && ods < 12 ? "(select RDB$OWNER_NAME from RDB$RELATIONS where "
                                                    "RDB$RELATION_NAME = 'RDB$DATABASE')"
                                                  : "d.MON$OWNER";
    const auto rows = Monitoring(database,
                            "select d.MON$DATABASE_NAME, cast(d.MON$CREATION_DATE as varchar(64)), " + owner + ", "
                            "current_user, current_role, a.MON$ATTACHMENT_ID, cast(a.MON$TIMESTAMP as varchar(64)) "
                            "from MON$DATABASE d cross join MON$ATTACHMENTS a "
                            "where a.MON$ATTACHMENT_ID = current_connection");
    if (rows.empty()) return {};
    const CatalogueRow& r = rows[0];
    return {{Text(r, 0), Text(r, 1)}, Text(r, 2), Text(r, 3), Text(r, 4), Text(r, 5), Text(r, 6)};
}

// Whether `database` has the attachment `other` among its own.
bool HoldsAttachment(Connection& database, const Attachment& other) {
    return !Query(database,
                  "select 1 from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ? and "
                  "cast(MON$TIMESTAMP as varchar(64)) = ?",
                  {other.id, other.since})
                .empty();
}

// The same local file, when both names are local files: a link, a relative
// path and a hard link all come to one device and inode.
std::optional<bool> SameLocalFile(const Connection& a, const Connection& b) {
    if (a.OnAServer() || b.OnAServer()) return std::nullopt;
    struct stat first {}, second {};
    if (stat(a.DatabaseName().c_str(), &first) != 0 || stat(b.DatabaseName().c_str(), &second) != 0)
        return std::nullopt;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string DatabaseIdentity::Describe() const { return file + ", created " + created; }

DatabaseIdentity ReadDatabaseIdentity(Connection& database) {
    const auto rows =
        Monitoring(database, "select MON$DATABASE_NAME, cast(MON$CREATION_DATE as varchar(64)) from MON$DATABASE");
    if (rows.empty()) return {};
    return {Text(rows[0], 0), Text(rows[0], 1)};
}

std::string DatabaseLocation(const std::string& name) {
    if (name.empty() || Connection::NamesAServer(name)) return name;
    if (char* resolved = realpath(name.c_str(), nullptr)) {
        std::string path = resolved;
        std::free(resolved);
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.lexically_normal().string();
}

void RefuseOneDatabase(Connection& origin, Connection& destination) {
    const std::string refusal = "the origin and the destination are one database";
    const std::string nothing = ": a database is never copied onto itself; nothing was changed";
    if (const auto same = SameLocalFile(origin, destination)) {
        if (!*same) return;
        // A hard link is one file under two paths: both are named.
        const std::string o = DatabaseLocation(origin.DatabaseName()), d = DatabaseLocation(destination.DatabaseName());
        throw DataError(refusal + " (" + o + (d == o ? "" : " = " + d) + ")" + nothing);
    }
    const Attachment o = ReadAttachment(origin), d = ReadAttachment(destination);
    if (!o.identity.Known() || !d.identity.Known()) {
        // A server that can't say what its database is: the names alone.
        const std::string place = DatabaseLocation(destination.DatabaseName());
        if (DatabaseLocation(origin.DatabaseName()) == place) throw DataError(refusal + " (" + place + ")" + nothing);
        return;
    }
    if (!(o.identity == d.identity)) return;
    // The same file and creation time: one database, or a copy at the same
    // path on another machine. An attachment tells them apart.
    if (HoldsAttachment(origin, d) || HoldsAttachment(destination, o))
        throw DataError(refusal + " (" + d.identity.Describe() + ")" + nothing);
    if (o.SeesAttachmentsOf(d) || d.SeesAttachmentsOf(o)) return;
    throw DataError("the origin and the destination may be one database (" + d.identity.Describe() +
                    ") and can't be told apart: neither " + o.user + " nor " + d.user +
                    " may see the other's attachments; connect both as the same user" + nothing);
}

}  // namespace tolvane::data
