#pragma once
// Real databases for tests: files made in a temporary folder with the embedded
// engine, and the address of the loopback server that the test script starts.
//
// Queries here go straight through the client library, not through the data
// layer under test, so a test can check what really reached the database.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::test {

// The source tree, and the folder of the built programs: TOLVANE_SOURCE_DIR
// and TOLVANE_BIN_DIR when set, else those of the build the tests come from.
// The whole content of a file; empty when it can't be read.
std::string ReadText(const std::string& path);
bool Contains(const std::string& text, const std::string& part);

std::string SourceDir();
std::string BinDir();

// The test's environment, "NAME=value" each, with `changes` over it: a value
// sets a variable, none removes it. For a program a test starts.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes);

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// A database file created in SQL dialect 1 or 3, with a default character set
// when one is named. Statements run each in a transaction of their own,
// committed at once, in the database's dialect; this test attachment names no
// character set, so texts come and go as the bytes they are stored as.
class TestDatabase {
public:
    TestDatabase(const TempDir& dir, std::string_view fileName, int dialect = 3,
                 std::string_view defaultCharset = {});
    // A database that already exists, by name (a file, or a file on a server:
    // "host/port:path"), attached as this user with this password.
    TestDatabase(std::string name, std::string user, std::string password, int dialect = 3);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Path() const { return path_; }
    int Dialect() const { return dialect_; }

    void Execute(std::string_view sql);
    void Execute(std::initializer_list<std::string_view> statements) {
        for (auto s : statements) Execute(s);
    }
    // Rows of a query, each column as text ("<null>" for NULL). Columns are
    // read as the server casts them to VARCHAR(8000); cast blobs in the query.
    std::vector<std::vector<std::string>> Query(std::string_view sql);
    std::string Scalar(std::string_view sql);  // first column of the first row
    int Count(std::string_view table);         // select count(*) from table
    // Stores an array value, given as the client library's slice (elements
    // in row-major order, in their binary forms), in `column` of the rows of
    // `table` that `where` picks ("ID = 1"). SQL can read array elements
    // (A[1]) but never write them.
    void SetArray(std::string_view table, std::string_view column, std::string_view where, std::string_view slice);

    // Drops this test's own attachment, so that another engine (the loopback
    // server) can open the file.
    void Release();

private:
    void Attach();
    std::string path_;
    int dialect_;
    std::string user_ = "SYSDBA";
    std::string password_;
    unsigned int handle_ = 0;
};

// Every row of `table` (those `where` picks, when given), every column but
// arrays, text blobs as texts, in the order of all the columns.
std::vector<std::vector<std::string>> TableRows(TestDatabase& db, const std::string& table,
                                                const std::string& where = "");

// Firebird's example database as Debian's firebird3.0-examples ships its
// script: with its rows, or only its schema (everything before the rows are
// loaded, generators at their declared values). Throws when the package is
// missing.
std::string ExampleDatabaseScript(bool withRows);
// The schema of Debian 13's firebird4.0-examples (Firebird 4 refuses a few
// statements of Firebird 3's), from the chroot (TOLVANE_TEST_FB4_ROOT) or
// from inside it.
std::string Firebird4ExampleSchemaScript();
// Makes the database file `path` by running `script` (its CREATE DATABASE
// line aimed at `path`) with isql-fb on the embedded engine, or through the
// server a "host/port:path" names as SYSDBA with `password`; throws with
// isql's output when a statement fails.
void CreateDatabaseFromScript(const std::string& path, const std::string& script, const std::string& password = {});
// The example database's ten tables, in alphabetical order.
const std::vector<std::string>& ExampleTables();

// The loopback server started by the test script, if any.
struct LoopbackServer {
    std::string address;   // "127.0.0.1/PORT"
    std::string password;  // SYSDBA's password on that server
    // A database name on this server for a local file.
    std::string Name(const std::string& path) const { return address + ":" + path; }
    static std::optional<LoopbackServer> FromEnvironment();
    // The Firebird 4 server of the chroot (TOLVANE_TEST_FB4_SERVER and
    // TOLVANE_TEST_FB4_PASSWORD), if the test script started it.
    static std::optional<LoopbackServer> Firebird4FromEnvironment();
    // Creates the database `path` through this server as SYSDBA, in its own
    // on-disk structure (which another version's engine may not open).
    void CreateDatabase(const std::string& path) const;
};

// Skips the test unless the Firebird 4 server runs and the loaded client has
// the batch interface (a Firebird 4 or later one: the tests of the batch run
// inside the chroot); fails instead when TOLVANE_TEST_REQUIRE_BATCH_ROUTE is
// set.
#define TOLVANE_REQUIRE_BATCH_ROUTE(var)                                                          \
    auto var##_opt = ::tolvane::test::LoopbackServer::Firebird4FromEnvironment();                        \
    if (!var##_opt || !::tolvane::test::ClientHasBatches()) {                                      \
        if (std::getenv("TOLVANE_TEST_REQUIRE_BATCH_ROUTE"))                                       \
            FAIL() << "no Firebird 4 server, or the client library has no batch interface";       \
        GTEST_SKIP() << "needs the Firebird 4 server and its client (scripts/fb4chroot.sh run)";  \
    }                                                                                              \
    const ::tolvane::test::LoopbackServer& var = *var##_opt
// Whether the loaded client library has the batch interface.
bool ClientHasBatches();

}  // namespace tolvane::test

// Skips the test when no server runs, or fails it when the test script asked
// for the server tests to run (TOLVANE_TEST_REQUIRE_SERVER=1).
#define TOLVANE_REQUIRE_SERVER(var)                                                      \
    auto var##_opt = ::tolvane::test::LoopbackServer::FromEnvironment();                \
    if (!var##_opt) {                                                                     \
        if (std::getenv("TOLVANE_TEST_REQUIRE_SERVER"))                                   \
            FAIL() << "the loopback Firebird server is not running";                      \
        GTEST_SKIP() << "no loopback Firebird server (TOLVANE_TEST_SERVER is not set)";   \
    }                                                                                     \
    const ::tolvane::test::LoopbackServer& var = *var##_opt

// The same for the Firebird 4 server of the chroot (TOLVANE_TEST_REQUIRE_FB4=1
// makes its absence a failure).
#define TOLVANE_REQUIRE_FB4(var)                                                                   \
    auto var##_opt = ::tolvane::test::LoopbackServer::Firebird4FromEnvironment();                 \
    if (!var##_opt) {                                                                               \
        if (std::getenv("TOLVANE_TEST_REQUIRE_FB4"))                                                \
            FAIL() << "the Firebird 4 server of the chroot is not running";                         \
        GTEST_SKIP() << "no Firebird 4 server (TOLVANE_TEST_FB4_SERVER is not set: scripts/fb4chroot.sh " \
                        "start needs root and a Debian mirror)";                                    \
    }                                                                                               \
    const ::tolvane::test::LoopbackServer& var = *var##_opt
