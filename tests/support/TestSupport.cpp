/*
 * Gives tests real Firebird databases to work on, along with temporary folders, environment lists,
 * example scripts and the addresses of servers a test run may have started. A TestDatabase holds
 * at most one attachment, reopened when a statement needs it and dropped by Release, so the file
 * can pass to another program and back. Execute, Query and SetArray each run inside a scoped
 * transaction that rolls back unless it was committed. Example databases take another path: a
 * packed script is unpacked to text, cut to its schema if no rows are wanted, aimed at a path and
 * run by isql-fb.
 */
#include "TestSupport.h"

#include "data/client/FbClient.h"
#include "data/client/StatusVector.h"
#include "data/common/Errors.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tolvane::test {
namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so the built-in value still applies.
std::string FromEnvironment(const char* name, const char* built) {
    const char* value = std::getenv(name);
    return value && *value ? value : built;
}

}  // namespace

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string SourceDir() { return FromEnvironment("TOLVANE_SOURCE_DIR", TOLVANE_BUILT_SOURCE_DIR); }
std::string BinDir() { return FromEnvironment("TOLVANE_BIN_DIR", TOLVANE_BUILT_BIN_DIR); }

// Inherited entries named in `changes` are dropped first, whether they get a new value or none, so
// no name appears twice with an old and a new value. With {A: "1", B: none}, the old A and B both
// go and only "A=1" is added at the end.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> strings;
    for (char** e = environ; *e; ++e) {
        const std::string s(*e);
        if (!changes.count(s.substr(0, s.find('=')))) strings.push_back(s);
    }
    for (const auto& [name, value] : changes)
        if (value) strings.push_back(name + "=" + *value);
    return strings;
}
using data::CheckStatus;
using data::FbClient;

TempDir::TempDir() {
    // mkdtemp writes the folder's real name over the six X's in place, so it needs a writable
    // string, and the path is known only after it succeeds.
    std::string pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("can't make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing, which in a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// The database doesn't exist yet, so the statement runs with both handles at zero and the client
// hands back an attachment to the new file in `db`. The object therefore starts out attached,
// without a call to Attach.
TestDatabase::TestDatabase(const TempDir& dir, std::string_view fileName, int dialect,
                           std::string_view defaultCharset)
    : path_(dir.File(fileName)), dialect_(dialect) {
    const auto& api = FbClient::Api();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string sql = "CREATE DATABASE '" + path_ + "' USER 'SYSDBA' PAGE_SIZE 8192";
    if (!defaultCharset.empty()) sql += " DEFAULT CHARACTER SET " + std::string(defaultCharset);
    api.isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), static_cast<unsigned short>(dialect),
                                   nullptr);
    CheckStatus(status);
    handle_ = db;
}

TestDatabase::TestDatabase(std::string name, std::string user, std::string password, int dialect)
    : path_(std::move(name)), dialect_(dialect), user_(std::move(user)), password_(std::move(password)) {
    Attach();
}

TestDatabase::~TestDatabase() { Release(); }

// The detach status is ignored because the destructor comes through here too. Zeroing handle_
// makes a second call do nothing and lets the next statement attach again.
void TestDatabase::Release() {
    if (!handle_) return;
    ISC_STATUS_ARRAY status;
    isc_db_handle db = handle_;
    FbClient::Api().isc_detach_database(status, &db);
    handle_ = 0;
}

// Does nothing while attached, which is why each method that runs SQL can call it first and still
// work after a Release.
void TestDatabase::Attach() {
    if (handle_) return;
    const auto& api = FbClient::Api();
    // The parameter buffer is a version byte followed by items of tag, one length byte and value.
    // User "SYSDBA" alone gives 1 + 1 + 1 + 6 = 9 bytes. With a single byte for the length, a
    // value can have at most 255 bytes.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&dpb](char tag, const std::string& value) {
        dpb += tag;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, user_);
    if (!password_.empty()) add(isc_dpb_password, password_);
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    // A name length of 0 tells the client to read the name up to its terminating zero.
    api.isc_attach_database(status, 0, path_.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    CheckStatus(status);
    handle_ = db;
}

namespace {

// Rolls back at the end of its scope unless Commit went through: a successful commit sets the
// handle to zero, and the destructor then has nothing to do.
struct Transaction {
    isc_tr_handle handle = 0;
    explicit Transaction(isc_db_handle* db) {
        ISC_STATUS_ARRAY status;
        // No parameter buffer is given, so the transaction gets Firebird's defaults: a read-write
        // snapshot that waits on locks.
        data::IscTeb teb{db, 0, nullptr};
        FbClient::Api().isc_start_multiple(status, &handle, 1, &teb);
        CheckStatus(status);
    }
    void Commit() {
        ISC_STATUS_ARRAY status;
        FbClient::Api().isc_commit_transaction(status, &handle);
        CheckStatus(status);
    }
    ~Transaction() {
        if (!handle) return;
        ISC_STATUS_ARRAY status;
        FbClient::Api().isc_rollback_transaction(status, &handle);
    }
};

// The descriptors come from calloc, because their size depends on the number of columns, so they
// must go back through free and not delete.
struct XsqldaDeleter {
    void operator()(XSQLDA* p) const { std::free(p); }
};

// A statement handle, freed at the end of its scope.
struct StatementHandle {
    isc_stmt_handle handle = 0;
    explicit StatementHandle(isc_db_handle* db) {
        ISC_STATUS_ARRAY status;
        FbClient::Api().isc_dsql_allocate_statement(status, db, &handle);
        CheckStatus(status);
    }
    ~StatementHandle() {
        ISC_STATUS_ARRAY status;
        // DSQL_drop releases the statement itself; DSQL_close would only close its cursor and keep
        // the handle allocated.
        FbClient::Api().isc_dsql_free_statement(status, &handle, DSQL_drop);
    }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
};

}  // namespace

// The SQL is copied because a string_view need not end in a zero byte, and the length of 0 passed
// below makes the client look for one. Leaving before Commit undoes the statement.
void TestDatabase::Execute(std::string_view sql) {
    Attach();
    isc_db_handle db = handle_;
    Transaction tr(&db);
    ISC_STATUS_ARRAY status;
    std::string text(sql);
    FbClient::Api().isc_dsql_execute_immediate(status, &db, &tr.handle, 0, text.c_str(),
                                               static_cast<unsigned short>(dialect_), nullptr);
    CheckStatus(status);
    tr.Commit();
}

// Prepares, describes, executes and fetches in a transaction that is never committed, so changes
// made by a statement run through here are rolled back. `statement` is declared after `tr`, so it
// is freed before that rollback.
std::vector<std::vector<std::string>> TestDatabase::Query(std::string_view sql) {
    Attach();
    const auto& api = FbClient::Api();
    isc_db_handle db = handle_;
    Transaction tr(&db);
    ISC_STATUS_ARRAY status;
    StatementHandle statement(&db);
    isc_stmt_handle& stmt = statement.handle;

    // The first descriptor has room for one column. Prepare still reports the true number in sqld,
    // so a query of three columns comes back with sqld 3 and is described again below into a
    // descriptor of that size.
    std::unique_ptr<XSQLDA, XsqldaDeleter> out(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1))));
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    std::string text(sql);
    api.isc_dsql_prepare(status, &tr.handle, &stmt, 0, text.c_str(), static_cast<unsigned short>(dialect_),
                         out.get());
    CheckStatus(status);
    const int columns = out->sqld;
    if (columns > 1) {
        out.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(columns))));
        out->version = SQLDA_VERSION1;
        out->sqln = static_cast<short>(columns);
        api.isc_dsql_describe(status, &stmt, 1, out.get());
        CheckStatus(status);
    }
    // Every column comes as text: the server converts it.
    constexpr short kWidth = 8000;
    // A varying value starts with a two-byte length, hence 8002 bytes for 8000 of text.
    std::vector<std::vector<char>> buffers(static_cast<size_t>(columns), std::vector<char>(kWidth + 2));
    std::vector<short> nulls(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        // The added 1 marks the column as nullable, so that the client reports NULL through
        // sqlind.
        v.sqltype = SQL_VARYING + 1;
        v.sqllen = kWidth;
        // Scale and subtype still describe the column's own type. They are cleared for the text
        // asked for here, where a subtype of 0 means character set NONE.
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqldata = buffers[static_cast<size_t>(i)].data();
        v.sqlind = &nulls[static_cast<size_t>(i)];
    }
    api.isc_dsql_execute(status, &tr.handle, &stmt, 1, nullptr);
    CheckStatus(status);
    std::vector<std::vector<std::string>> rows;
    while (true) {
        ISC_STATUS rc = api.isc_dsql_fetch(status, &stmt, 1, out.get());
        // 100 is the end of the rows and not an error, so it is tested before the status is
        // checked.
        if (rc == 100) break;
        CheckStatus(status);
        std::vector<std::string> row;
        for (int i = 0; i < columns; ++i) {
            if (nulls[static_cast<size_t>(i)] < 0) {
                // A text column that really holds "<null>" looks the same as a NULL here.
                row.emplace_back("<null>");
                continue;
            }
            const char* data = buffers[static_cast<size_t>(i)].data();
            unsigned short len;
            // memcpy reads the length without assuming that the char buffer is aligned for a
            // short. Building the string from pointer and length keeps zero bytes inside the
            // value.
            std::memcpy(&len, data, 2);
            row.emplace_back(data + 2, len);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// An array column stores an id, not the elements. The slice is therefore written first, which
// yields the id, and an update then puts that id in the row. Both steps share one transaction,
// because a new array's id is only good in the transaction that made it until a row takes it.
void TestDatabase::SetArray(std::string_view table, std::string_view column, std::string_view where,
                            std::string_view slice) {
    Attach();
    const auto& api = FbClient::Api();
    isc_db_handle db = handle_;
    Transaction tr(&db);
    ISC_STATUS_ARRAY status;
    ISC_ARRAY_DESC desc{};
    const std::string tableName(table), columnName(column);
    // The bounds come from the column's declaration, so `slice` has to cover the whole array, not
    // a part of it.
    api.isc_array_lookup_bounds(status, &db, &tr.handle, tableName.c_str(), columnName.c_str(), &desc);
    CheckStatus(status);
    ISC_QUAD id{};
    std::string buffer(slice);
    ISC_LONG length = static_cast<ISC_LONG>(buffer.size());
    api.isc_array_put_slice(status, &db, &tr.handle, &id, &desc, buffer.data(), &length);
    CheckStatus(status);

    StatementHandle statement(&db);
    isc_stmt_handle& stmt = statement.handle;
    const std::string sql = "update " + tableName + " set " + columnName + " = ? where " + std::string(where);
    api.isc_dsql_prepare(status, &tr.handle, &stmt, 0, sql.c_str(), static_cast<unsigned short>(dialect_), nullptr);
    CheckStatus(status);
    std::unique_ptr<XSQLDA, XsqldaDeleter> in(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1))));
    in->version = SQLDA_VERSION1;
    in->sqln = 1;
    api.isc_dsql_describe_bind(status, &stmt, 1, in.get());
    CheckStatus(status);
    // An indicator of 0 says that a value is present; a negative one would store NULL.
    short notNull = 0;
    in->sqlvar[0].sqltype = SQL_ARRAY + 1;
    in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    in->sqlvar[0].sqlind = &notNull;
    api.isc_dsql_execute(status, &tr.handle, &stmt, 1, in.get());
    CheckStatus(status);
    tr.Commit();
}

// Throws if there is no row, but a NULL in the first column comes back as the text "<null>".
std::string TestDatabase::Scalar(std::string_view sql) {
    auto rows = Query(sql);
    if (rows.empty() || rows[0].empty()) throw std::runtime_error("query returned no row: " + std::string(sql));
    return rows[0][0];
}

// `table` goes into the query as it stands, so "T where ID > 5" counts just those rows.
int TestDatabase::Count(std::string_view table) {
    return std::stoi(Scalar("select count(*) from " + std::string(table)));
}

bool ClientHasBatches() {
    // The batch came with Firebird 4, and so did the transaction's interface
    // from its handle.
    return data::FbClient::InterfaceApi().fb_get_transaction_interface != nullptr;
}

std::optional<LoopbackServer> LoopbackServer::FromEnvironment() {
    const char* address = std::getenv("TOLVANE_TEST_SERVER");
    const char* password = std::getenv("TOLVANE_TEST_SERVER_PASSWORD");
    // Without an address there is no server, and an empty one counts as missing. An empty password
    // is accepted as long as its variable is set.
    if (!address || !*address || !password) return std::nullopt;
    return LoopbackServer{address, password};
}

std::optional<LoopbackServer> LoopbackServer::Firebird4FromEnvironment() {
    const char* address = std::getenv("TOLVANE_TEST_FB4_SERVER");
    const char* password = std::getenv("TOLVANE_TEST_FB4_PASSWORD");
    if (!address || !*address || !password) return std::nullopt;
    return LoopbackServer{address, password};
}

void LoopbackServer::CreateDatabase(const std::string& path) const {
    const std::string sql = "create database '" + Name(path) + "' user 'SYSDBA' password '" + password +
                            "' default character set UTF8";
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    FbClient::Api().isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 3, nullptr);
    CheckStatus(status);
    // Detaches at once, so that this attachment doesn't hold the new file when the test opens it.
    FbClient::Api().isc_detach_database(status, &db);
}

}  // namespace tolvane::test

namespace tolvane::test {

// Builds the query from the system tables. For T with ID integer, A varchar and B text blob it is
// "select ID, A, cast(B as varchar(8000)) from T order by 1, 2, 3". `table` is compared with the
// stored name, so an ordinary table must be given in capitals.
std::vector<std::vector<std::string>> TableRows(TestDatabase& db, const std::string& table,
                                                const std::string& where) {
    const auto columns = db.Query(
        "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
        "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = '" + table +
        "' and f.RDB$DIMENSIONS is null order by rf.RDB$FIELD_POSITION");
    std::string list, order;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i][0];
        // Timestamps as a count: Firebird 3 writes a dialect-1 database's as
        // "28-DEC-1988", Firebird 4 as "1988-12-28 00:00:00.0000".
        const std::string column = columns[i][1] == "261"  ? "cast(" + name + " as varchar(8000))"
                                   : columns[i][1] == "35" ? "datediff(millisecond from timestamp '2000-01-01 00:00' to " +
                                                                 name + ")"
                                                           : name;
        list += (i ? ", " : "") + column;
        // Column numbers sort by the converted values, so a blob sorts by its text. Two tables
        // with the same rows give the same list, whatever order the rows were inserted in.
        order += (i ? ", " : "") + std::to_string(i + 1);
    }
    return db.Query("select " + list + " from " + table + (where.empty() ? "" : " where " + where) + " order by " +
                    order);
}

namespace {

constexpr const char* kFirebird3Example = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";
constexpr const char* kFirebird4Example = "/usr/share/doc/firebird4.0-common-doc/examples/employee.sql.gz";

std::string ExampleScript(const std::string& packed, bool withRows);

}  // namespace

std::string ExampleDatabaseScript(bool withRows) {
    // A script handed over by the test's runner, Debian 12's
    // firebird3.0-examples, or Debian 13's firebird4.0-examples (inside the
    // Firebird 4 chroot).
    const char* handed = std::getenv("TOLVANE_TEST_EXAMPLE_SCRIPT");
    // A handed path that doesn't exist is passed over silently, and the installed packages are
    // tried next. Firebird 4's script is used only when Firebird 3's is absent.
    if (handed && *handed && fs::exists(handed)) return ExampleScript(handed, withRows);
    if (!fs::exists(kFirebird3Example) && fs::exists(kFirebird4Example))
        return ExampleScript(kFirebird4Example, withRows);
    if (!fs::exists(kFirebird3Example))
        throw std::runtime_error(std::string(kFirebird3Example) + " is missing: install firebird3.0-examples");
    return ExampleScript(kFirebird3Example, withRows);
}

std::string Firebird4ExampleSchemaScript() {
    const char* root = std::getenv("TOLVANE_TEST_FB4_ROOT");
    std::string packed = kFirebird4Example;
    // The plain path is tried first, which fits a run inside the chroot. From outside, the root
    // goes in front: "/srv/fb4" gives "/srv/fb4/usr/share/doc/...".
    if (!fs::exists(packed) && root) packed = root + packed;
    if (!fs::exists(packed)) throw std::runtime_error(packed + " is missing: the chroot lacks firebird4.0-examples");
    return ExampleScript(packed, false);
}

namespace {

std::string ExampleScript(const std::string& packed, bool withRows) {
    FILE* pipe = popen(("zcat '" + packed + "'").c_str(), "r");
    if (!pipe) throw std::runtime_error("can't run zcat");
    std::string text;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // zcat's exit status is known only once its output has been read to the end, so text from a
    // damaged archive is thrown away here rather than returned cut short.
    if (pclose(pipe) != 0 || text.empty()) throw std::runtime_error(std::string("can't read ") + packed);
    if (!withRows) {
        // The rows are loaded after the schema, beginning with the indexes
        // switched off for the load.
        const size_t rows = text.find("\nalter index ");
        if (rows == std::string::npos) throw std::runtime_error("the example script has no rows section");
        // Keeps the line break before the first "alter index", so the schema ends with a complete
        // line.
        text.resize(rows + 1);
    }
    return text;
}

}  // namespace

void CreateDatabaseFromScript(const std::string& path, const std::string& script, const std::string& password) {
    std::string text = script;
    const size_t create = text.find("create database '");
    if (create == std::string::npos) throw std::runtime_error("the script creates no database");
    const size_t end = text.find(';', create);
    // Replaces everything from "create database '" up to the semicolon, which stays, so further
    // clauses of the script's own statement are dropped. The search is for lower case only.
    text.replace(create, end - create,
                 "create database '" + path + "' user 'SYSDBA'" + (password.empty() ? "" : " password '" + password + "'"));
    // The files beside the database's own file, without a server's name.
    const std::string file = path.substr(path.find(":/") == std::string::npos ? 0 : path.find(":/") + 1);
    // "host/4050:/tmp/a.fdb" gives "/tmp/a.fdb.sql" and "/tmp/a.fdb.isql.txt"; a plain
    // "/tmp/a.fdb" gives the same two names.
    const std::string scriptPath = file + ".sql", outputPath = file + ".isql.txt";
    {
        // The inner scope closes the file, so the whole script is on disk before isql-fb reads it.
        std::ofstream out(scriptPath, std::ios::binary);
        out << text;
    }
    // -bail stops at the first failing statement with a non-zero exit status; without it isql-fb
    // would carry on and leave a half-made database. Errors go to the same file as the output, for
    // the exception's message.
    const std::string command = "isql-fb -q -bail -i '" + scriptPath + "' > '" + outputPath + "' 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        std::ifstream in(outputPath);
        std::stringstream output;
        output << in.rdbuf();
        throw std::runtime_error("isql-fb failed on " + scriptPath + ":\n" + output.str());
    }
}

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& ExampleTables() {
    static const std::vector<std::string> tables = {"COUNTRY",          "CUSTOMER", "DEPARTMENT", "EMPLOYEE",
                                                    "EMPLOYEE_PROJECT", "JOB",      "PROJECT",    "PROJ_DEPT_BUDGET",
                                                    "SALARY_HISTORY",   "SALES"};
    return tables;
}

}  // namespace tolvane::test
