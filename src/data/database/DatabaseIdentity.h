#pragma once
// Which database a connection reaches, told apart from every other one: where
// it is (a local file's absolute path, or the server's name as given) and the
// database's own identity from the monitoring tables (its file as the engine
// that opened it names it, links and aliases resolved, and the moment it was
// created). Two names of one database are then known as one, and a copy of a
// database, which keeps its creation time, as another (its file differs).

#include <string>

namespace tolvane::data {

class Connection;

struct DatabaseIdentity {
    std::string file;     // MON$DATABASE_NAME
    std::string created;  // MON$CREATION_DATE, as text
    bool Known() const { return !file.empty(); }
    bool operator==(const DatabaseIdentity&) const = default;
    // "FILE, created TIME".
    std::string Describe() const;
};

// Reads the identity of the connected database, in a transaction of its own;
// not Known() where the server has no monitoring tables (InterBase). Throws
// ServerError when the server refuses.
DatabaseIdentity ReadDatabaseIdentity(Connection& database);

// Where the database of this name is: for a local file its absolute path,
// links resolved (made absolute from the working folder when the file can't
// be resolved); a server's name as it stands.
std::string DatabaseLocation(const std::string& name);

// Throws DataError, changing nothing, when `origin` and `destination` (both
// connected) are one database, whatever the names they are reached by: the
// same local file (a link, a relative path, a hard link), or, where either is
// on a server, the same file and creation time, each attachment then looked
// for among the other side's (an attachment of one database is seen only
// there). When neither side may see the other's attachments (two users
// without the rights to) they are taken to be one: a database is never
// copied onto itself. A server that can't say what its database is (no
// monitoring tables) is judged by the names alone.
void RefuseOneDatabase(Connection& origin, Connection& destination);

}  // namespace tolvane::data
