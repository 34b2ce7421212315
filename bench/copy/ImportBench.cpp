// How close the import comes to the limit of the one-row method, what
// batching gains over a server, and what a network's latency costs.
//
// The bare loop reads every origin row into memory, then sends one prepared
// insert per row in one destination transaction, one commit, straight over the
// client library and nothing else. ImportTable does the same job through the
// data module (with --one-row also sending one insert per row, for
// comparison). Each copies the same origin table into an empty table of the
// same shape in a second database, by these routes:
//   embedded               the embedded engine
//   127.0.0.1              a Firebird server on loopback that the benchmark
//                          starts itself (scripts/fbserver.sh, port
//                          TOLVANE_BENCH_SERVER_PORT, default 30590)
//   relay N ms each way    the same server through a relay of our own
//                          (DelayRelay, in a child process) that holds every
//                          packet back N ms in each direction
// With --in-turn the import also runs without reading ahead (the origin read
// on the calling thread, in turn with the sending); with --refused, into a
// destination that already holds nine origin keys in ten, so that most rows
// are refused. With --blocks the import also runs with the batch interface
// of Firebird 4 and later turned off, its rows in executable blocks ("in
// blocks"), beside the import that takes the batch interface where the
// client and the server have it.
// With --refused and --fb4, the batch interface alone too ("bare batch"):
// the same rows' ID and NOMBRE into an empty table in one batch, and into the
// mostly taken one in batches of 256, the most it gives reasons for.
// With --local-origin each server route also imports from the origin read
// on the client's embedded engine, only the destination across the route:
// what the network costs the sending alone.
// With --fb4 the server is not started: the one named by
// TOLVANE_TEST_FB4_SERVER and TOLVANE_TEST_FB4_PASSWORD is used (the
// Firebird 4 chroot's: run the benchmark inside it, scripts/fb4chroot.sh run).
//
//   import-bench [--embedded] [--server] [--fb4] [--one-row] [--in-turn] [--refused] [--refresh] [--blocks]
//                [--local-origin]
//                [--delays 0,1,5,20] [--rounds N] [--batch ROWS] [ROWS...]
//                               default: both engines, 100000 rows, 2 rounds
// --batch sends the import's rows in statements of that many rows, whatever
// the route (0, the default: as the import plans them).
// --refresh adds a refresh: a destination already holding every second row
// (other values), imported with each existing-rows mode, refuse, update and
// skip, against "import" into an empty table.
//   import-bench --smoke        a tiny run that only checks it works
//
// Rounds go through every line in turn; each line shows its fastest run.
// Memory: the heap held over what was in use before the run, at its peak
// (sampled while the rows go).

#include "TestSupport.h"
#include "data/DataModule.h"
#include "data/client/FbClient.h"
#include "data/client/MessageBatch.h"
#include "data/client/Statement.h"
#include "data/client/StatusVector.h"
#include "data/common/Errors.h"

#include "DelayRelay.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tolvane;
using data::CheckStatus;
using data::FbClient;

namespace {

const char* const kTable =
    "create table T (ID integer not null primary key, NOMBRE varchar(40), CODIGO char(10), "
    "IMPORTE numeric(18,4), FACTOR double precision, ALTA date, MOMENTO timestamp, NOTA varchar(100))";
const char* const kColumns = "ID, NOMBRE, CODIGO, IMPORTE, FACTOR, ALTA, MOMENTO, NOTA";

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Where the databases are reached: straight (embedded) or through a server.
struct Target {
    std::string prefix;    // "" or "127.0.0.1/PORT:"
    std::string password;  // SYSDBA's, for the server
    std::string Name(const std::string& path) const { return prefix + path; }
};

std::string ParameterBuffer(const Target& target) {
    std::string dpb{static_cast<char>(isc_dpb_version1), static_cast<char>(isc_dpb_user_name), 6};
    dpb += "SYSDBA";
    if (!target.password.empty()) {
        dpb += static_cast<char>(isc_dpb_password);
        dpb += static_cast<char>(target.password.size());
        dpb += target.password;
    }
    return dpb;
}

struct Result {
    double seconds = 0;
    double cpuSeconds = 0;
    size_t heldBytes = 0;  // heap held at the peak, over what was in use before the run
};

// Page writes left to the system, for both methods alike: the figures then
// show the work of the method rather than the disk's.
void WriteAsynchronously(const std::string& path) {
    const auto& api = FbClient::Api();
    ISC_STATUS_ARRAY st;
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                        isc_dpb_force_write, 1, 0};
    isc_db_handle db = 0;
    api.isc_attach_database(st, 0, path.c_str(), &db, sizeof dpb, dpb);
    CheckStatus(st);
    api.isc_detach_database(st, &db);
}

// An attachment to the database at `path` through `target`.
isc_db_handle Attach(const Target& target, const std::string& path) {
    ISC_STATUS_ARRAY st;
    const std::string dpb = ParameterBuffer(target);
    const std::string name = target.Name(path);
    isc_db_handle db = 0;
    FbClient::Api().isc_attach_database(st, 0, name.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    CheckStatus(st);
    return db;
}

// Fetch every row into memory, then insert each with one prepared statement.
Result BareLoop(const Target& target, const std::string& originPath, const std::string& destinationPath) {
    const auto& api = FbClient::Api();
    ISC_STATUS_ARRAY st;
    isc_db_handle odb = Attach(target, originPath), ddb = Attach(target, destinationPath);

    const size_t heapBefore = HeapInUse();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();

    isc_tr_handle otr = 0, dtr = 0;
    data::IscTeb oteb{&odb, 0, nullptr}, dteb{&ddb, 0, nullptr};
    api.isc_start_multiple(st, &otr, 1, &oteb);
    CheckStatus(st);
    isc_stmt_handle select = 0;
    api.isc_dsql_allocate_statement(st, &odb, &select);
    CheckStatus(st);
    auto* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(9)));
    out->version = SQLDA_VERSION1;
    out->sqln = 9;
    // The method's own row query: every column, the row identifier, key order.
    const std::string sql = "select T.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from T order by ID";
    api.isc_dsql_prepare(st, &otr, &select, 0, sql.c_str(), 3, out);
    CheckStatus(st);

    // One row: each column's data then its null indicator, aligned.
    size_t offsets[9], nullOffsets[9], rowSize = 0;
    for (int i = 0; i < 9; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        rowSize = (rowSize + 7) & ~size_t{7};
        offsets[i] = rowSize;
        rowSize += static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        rowSize = (rowSize + 1) & ~size_t{1};
        nullOffsets[i] = rowSize;
        rowSize += sizeof(short);
    }
    rowSize = (rowSize + 7) & ~size_t{7};
    std::vector<char> fetchRow(rowSize);
    for (int i = 0; i < 9; ++i) {
        out->sqlvar[i].sqldata = fetchRow.data() + offsets[i];
        out->sqlvar[i].sqlind = reinterpret_cast<short*>(fetchRow.data() + nullOffsets[i]);
    }
    api.isc_dsql_execute(st, &otr, &select, 1, nullptr);
    CheckStatus(st);
    constexpr size_t kChunkRows = 1000;
    std::vector<std::unique_ptr<char[]>> chunks;
    size_t rows = 0;
    while (api.isc_dsql_fetch(st, &select, 1, out) == 0) {
        if (rows % kChunkRows == 0) chunks.emplace_back(new char[kChunkRows * rowSize]);
        std::memcpy(chunks.back().get() + (rows % kChunkRows) * rowSize, fetchRow.data(), rowSize);
        ++rows;
    }
    CheckStatus(st);

    api.isc_start_multiple(st, &dtr, 1, &dteb);
    CheckStatus(st);
    isc_stmt_handle insert = 0;
    api.isc_dsql_allocate_statement(st, &ddb, &insert);
    CheckStatus(st);
    const std::string insertSql = std::string("insert into T (") + kColumns + ") values (?, ?, ?, ?, ?, ?, ?, ?)";
    api.isc_dsql_prepare(st, &dtr, &insert, 0, insertSql.c_str(), 3, nullptr);
    CheckStatus(st);
    auto* in = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(8)));
    in->version = SQLDA_VERSION1;
    in->sqln = 8;
    api.isc_dsql_describe_bind(st, &insert, 1, in);
    CheckStatus(st);
    for (int i = 0; i < 8; ++i) {
        in->sqlvar[i].sqltype = out->sqlvar[i].sqltype;
        in->sqlvar[i].sqllen = out->sqlvar[i].sqllen;
        in->sqlvar[i].sqlscale = out->sqlvar[i].sqlscale;
        in->sqlvar[i].sqlsubtype = out->sqlvar[i].sqlsubtype;
    }
    for (size_t r = 0; r < rows; ++r) {
        char* row = chunks[r / kChunkRows].get() + (r % kChunkRows) * rowSize;
        for (int i = 0; i < 8; ++i) {
            in->sqlvar[i].sqldata = row + offsets[i];
            in->sqlvar[i].sqlind = reinterpret_cast<short*>(row + nullOffsets[i]);
        }
        api.isc_dsql_execute(st, &dtr, &insert, 1, in);
        CheckStatus(st);
    }
    api.isc_commit_transaction(st, &dtr);
    CheckStatus(st);
    Result result;
    result.heldBytes = HeapInUse() - heapBefore;
    api.isc_dsql_free_statement(st, &select, DSQL_drop);
    api.isc_commit_transaction(st, &otr);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = CpuSeconds() - cpuBefore;

    api.isc_dsql_free_statement(st, &insert, DSQL_drop);
    std::free(in);
    std::free(out);
    chunks.clear();
    api.isc_detach_database(st, &odb);
    api.isc_detach_database(st, &ddb);
    return result;
}

// The floor of the batch interface itself: the origin's rows, read into
// memory first, sent as messages of their ID and NOMBRE (the rest NULL) with
// one prepared insert, in batches of `batchRows`, with no savepoint and
// nothing kept of the refused rows but their count.
Result BareBatch(const Target& target, const std::string& originPath, const std::string& destinationPath,
                 int batchRows, int expectedRefused) {
    const auto& api = FbClient::Api();
    ISC_STATUS_ARRAY st;
    isc_db_handle odb = Attach(target, originPath), ddb = Attach(target, destinationPath);
    std::vector<std::pair<int, std::string>> rows;
    {
        isc_tr_handle otr = 0;
        data::IscTeb oteb{&odb, 0, nullptr};
        api.isc_start_multiple(st, &otr, 1, &oteb);
        CheckStatus(st);
        data::Statement select;
        select.Prepare(&odb, &otr, "select ID, NOMBRE from T order by ID", 3);
        XSQLDA* out = select.Columns().Get();
        int id = 0;
        char nombre[2 + 160] = {};
        short nulls[2] = {};
        out->sqlvar[0].sqltype = SQL_LONG + 1;
        out->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
        out->sqlvar[0].sqlind = &nulls[0];
        out->sqlvar[1].sqldata = nombre;
        out->sqlvar[1].sqlind = &nulls[1];
        api.isc_dsql_execute(st, &otr, select.Handle(), 1, nullptr);
        CheckStatus(st);
        while (api.isc_dsql_fetch(st, select.Handle(), 1, out) == 0) {
            unsigned short length;
            std::memcpy(&length, nombre, 2);
            rows.emplace_back(id, std::string(nombre + 2, length));
        }
        select.Free();
        api.isc_commit_transaction(st, &otr);
        CheckStatus(st);
    }
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    isc_tr_handle dtr = 0;
    data::IscTeb dteb{&ddb, 0, nullptr};
    api.isc_start_multiple(st, &dtr, 1, &dteb);
    CheckStatus(st);
    data::Statement insert;
    insert.Prepare(&ddb, &dtr, std::string("insert into T (") + kColumns + ") values (?, ?, ?, ?, ?, ?, ?, ?)", 3);
    data::Sqlda& params = insert.Params();
    params.Var(0).sqltype = SQL_LONG + 1;
    params.Var(1).sqltype = SQL_VARYING + 1;
    params.Var(1).sqllen = 160;
    auto batch = data::MessageBatch::Create(insert, params, 64u << 20);
    if (!batch) throw std::runtime_error("bare batch: the client or the server has no batch interface");
    int refused = 0;
    for (size_t first = 0; first < rows.size(); first += static_cast<size_t>(batchRows)) {
        const size_t end = std::min(rows.size(), first + static_cast<size_t>(batchRows));
        for (size_t r = first; r < end; ++r) {
            unsigned char* message = batch->Message();
            for (int i = 0; i < 8; ++i) *reinterpret_cast<short*>(message + batch->NullOffset(i)) = i < 2 ? 0 : -1;
            std::memcpy(message + batch->Offset(0), &rows[r].first, sizeof(int));
            const unsigned short length = static_cast<unsigned short>(rows[r].second.size());
            std::memcpy(message + batch->Offset(1), &length, 2);
            std::memcpy(message + batch->Offset(1) + 2, rows[r].second.data(), length);
            batch->Add();
        }
        refused += static_cast<int>(batch->Execute(&dtr).size());
    }
    api.isc_commit_transaction(st, &dtr);
    CheckStatus(st);
    Result result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = CpuSeconds() - cpuBefore;
    batch.reset();
    insert.Free();
    if (refused != expectedRefused) std::fprintf(stderr, "bare batch: %d rows refused of %d\n", refused, expectedRefused);
    api.isc_detach_database(st, &odb);
    api.isc_detach_database(st, &ddb);
    return result;
}

// Notes the heap while the rows go (every 1024 rows) and when the import
// resets its bar, right after the last row.
struct PeakProbe : data::ProgressSink {
    size_t heapBefore = 0, held = 0;
    int maximum = 0, steps = 0;
    void SetMaximum(int m) override { maximum = m; }
    void StepIt() override {
        if (++steps % 1024 == 0) Sample();
    }
    void SetPosition(int) override { Sample(); }
    void Sample() {
        const size_t now = HeapInUse();
        held = std::max(held, now > heapBefore ? now - heapBefore : 0);
    }
};

Result ThroughImportTable(const Target& target, const std::string& originPath, const std::string& destinationPath,
                          int rows, int batchRows, data::ExistingRows existing = data::ExistingRows::Refuse,
                          int expected = -1, bool readAhead = true, bool messageBatches = true,
                          bool localOrigin = false) {
    data::TDataModuleMain dm;
    for (data::Connection* c : {&dm.IBDatabaseOrigen, &dm.IBDatabaseDestino}) {
        std::vector<std::string> params{"USER_NAME=SYSDBA"};
        if (!target.password.empty()) params.push_back("PASSWORD=" + target.password);
        c->SetParams(params);
        c->SetSQLDialect(3);
    }
    // A local origin is read by the client's own engine: only the
    // destination is across the route.
    dm.IBDatabaseOrigen.SetDatabaseName(localOrigin ? originPath : target.Name(originPath));
    dm.IBDatabaseDestino.SetDatabaseName(target.Name(destinationPath));
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
    // As the main window does when the two tables are picked: it lists
    // their fields.
    for (data::TableCursor* browse : {&dm.IBTableOrigen, &dm.IBTableDestino}) {
        browse->SetTableName("T");
        browse->OpenTable();
    }
    dm.ImportBatchRows = batchRows;
    dm.ImportMessageBatches = messageBatches;
    if (!readAhead) dm.ImportReadAhead = data::TableCopy::ReadAhead::Never;
    dm.ImportExistingRows.mode = existing;
    const std::vector<std::string> mapping = {"ID=ID",     "NOMBRE=NOMBRE", "CODIGO=CODIGO",   "IMPORTE=IMPORTE",
                                              "FACTOR=FACTOR", "ALTA=ALTA", "MOMENTO=MOMENTO", "NOTA=NOTA"};
    PeakProbe probe;
    probe.heapBefore = HeapInUse();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int stored = dm.ImportTable("T", "T", false, mapping, probe);
    Result result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = CpuSeconds() - cpuBefore;
    result.heldBytes = probe.held;
    if (expected < 0) expected = rows;
    if (stored != expected) std::fprintf(stderr, "stored %d of %d rows\n", stored, expected);
    return result;
}

void MakeOrigin(test::TestDatabase& db, int rows) {
    db.Execute(kTable);
    db.Execute("execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
               ") do begin insert into T values (:i, 'Cliente numero ' || :i, 'C' || mod(:i, 1000), "
               ":i * 1.2345, :i / 7.0, dateadd(mod(:i, 3650) day to date '2015-01-01'), "
               "dateadd(:i second to timestamp '2020-01-01 00:00:00'), "
               "iif(mod(:i, 2) = 0, null, 'Una nota algo mas larga para la fila ' || :i)); i = i + 1; end end");
    db.Release();
    WriteAsynchronously(db.Path());
}

// A fresh, empty destination for one run.
std::string MakeDestination(const test::TempDir& dir, const std::string& name) {
    test::TestDatabase db(dir, name);
    db.Execute(kTable);
    db.Release();
    WriteAsynchronously(db.Path());
    return db.Path();
}

// A fresh destination holding every tenth origin row's key but with other
// values: an import into it has nine rows in ten refused.
std::string MakeMostlyTaken(const test::TempDir& dir, const std::string& name, int rows) {
    test::TestDatabase db(dir, name);
    db.Execute(kTable);
    db.Execute("execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
               ") do begin if (mod(:i, 10) <> 0) then insert into T (ID, NOMBRE) values (:i, 'ya'); i = i + 1; end end");
    db.Release();
    WriteAsynchronously(db.Path());
    return db.Path();
}

// A fresh destination holding every second origin row's key with other
// values: the refresh of half a table.
std::string MakeHalfTaken(const test::TempDir& dir, const std::string& name, int rows) {
    test::TestDatabase db(dir, name);
    db.Execute(kTable);
    db.Execute("execute block as declare i integer = 2; begin while (i <= " + std::to_string(rows) +
               ") do begin insert into T (ID, NOMBRE, IMPORTE) values (:i, 'Antes ' || :i, 0); i = i + 2; end end");
    db.Release();
    WriteAsynchronously(db.Path());
    return db.Path();
}

// The loopback server the benchmark runs on, started and stopped by the
// project's script.
class BenchServer {
public:
    // The server of TOLVANE_TEST_FB4_SERVER, running already: neither
    // started nor stopped here.
    explicit BenchServer(bool fb4)
        : port_(std::getenv("TOLVANE_BENCH_SERVER_PORT") ? std::getenv("TOLVANE_BENCH_SERVER_PORT") : "30590"),
          started_(!fb4) {
        if (fb4) {
            const char* address = std::getenv("TOLVANE_TEST_FB4_SERVER");
            const char* password = std::getenv("TOLVANE_TEST_FB4_PASSWORD");
            if (!address || !password) throw std::runtime_error("--fb4: TOLVANE_TEST_FB4_SERVER is not set");
            target_ = {std::string(address) + ":", password};
            const std::string text(address);
            port_ = text.substr(text.find('/') + 1);
            return;
        }
        const std::string command = Script() + " start";
        FILE* out = popen(command.c_str(), "r");
        if (!out) throw std::runtime_error("cannot run " + command);
        char line[512];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            const std::string address = "export TOLVANE_TEST_SERVER=", password = "export TOLVANE_TEST_SERVER_PASSWORD=";
            if (text.rfind(address, 0) == 0) target_.prefix = text.substr(address.size()) + ":";
            if (text.rfind(password, 0) == 0) target_.password = text.substr(password.size());
        }
        if (pclose(out) != 0 || target_.prefix.empty()) throw std::runtime_error("the Firebird server did not start");
    }
    ~BenchServer() {
        if (started_) std::system((Script() + " stop").c_str());
    }
    const Target& Where() const { return target_; }
    int Port() const { return std::atoi(port_.c_str()); }

private:
    std::string Script() const {
        return "TOLVANE_TEST_SERVER_PORT=" + port_ + " TOLVANE_TEST_SERVER_DIR=/tmp/tolvane-bench-fbserver-" + port_ +
               " bash '" TOLVANE_SCRIPTS_DIR "/fbserver.sh'";
    }
    std::string port_;
    bool started_;
    Target target_;
};

// The delaying relay in a process of its own (this program, run with
// --relay), so that its threads and buffers count in neither the import's
// processor time nor its heap.
class RelayProcess {
public:
    RelayProcess(int targetPort, double delayMs) {
        const std::string target = std::to_string(targetPort);
        const std::string micros = std::to_string(static_cast<long>(delayMs * 1000));
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("relay: no pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("relay: cannot fork");
        if (pid_ == 0) {
            dup2(out[1], 1);
            execl("/proc/self/exe", "import-bench", "--relay", target.c_str(), micros.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        size_t got = 0;
        while (got < sizeof line - 1) {
            const ssize_t n = read(out[0], line + got, 1);
            if (n <= 0 || line[got] == '\n') break;
            ++got;
        }
        close(out[0]);
        port_ = std::atoi(line);
        if (port_ <= 0) {
            Stop();
            throw std::runtime_error("the relay did not start");
        }
    }
    ~RelayProcess() { Stop(); }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;
    int Port() const { return port_; }

private:
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

int RunRelay(int targetPort, long micros) {
    bench::DelayRelay relay(targetPort, std::chrono::microseconds(micros));
    std::printf("%d\n", relay.Port());
    std::fflush(stdout);
    while (true) pause();
}

// One line of the table: a route, a method, and its best run.
struct Line {
    std::string route, method;
    std::function<Result(int round)> run;
    Result best{};
    bool ran = false;
};

std::vector<double> ParseDelays(const char* text) {
    std::vector<double> delays;
    for (const char* at = text; *at;) {
        char* end = nullptr;
        delays.push_back(std::strtod(at, &end));
        if (end == at) throw std::runtime_error(std::string("bad delay list: ") + text);
        at = *end == ',' ? end + 1 : end;
    }
    return delays;
}

std::string DelayName(double ms) {
    char text[64];
    std::snprintf(text, sizeof text, "relay %g ms each way", ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--relay") == 0) return RunRelay(std::atoi(argv[2]), std::atol(argv[3]));
    std::vector<int> sizes;
    bool smoke = false, embedded = false, overServer = false, oneRow = false, refusals = false, inTurn = false, refresh = false;
    bool fb4 = false, blocks = false, localOrigin = false;
    int rounds = 2, batchRows = 0;
    std::vector<double> delays = {0, 1, 5, 20};
    try {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
            else if (std::strcmp(argv[i], "--embedded") == 0) embedded = true;
            else if (std::strcmp(argv[i], "--server") == 0) overServer = true;
            else if (std::strcmp(argv[i], "--fb4") == 0) overServer = fb4 = true;
            else if (std::strcmp(argv[i], "--blocks") == 0) blocks = true;
            else if (std::strcmp(argv[i], "--local-origin") == 0) localOrigin = true;
            else if (std::strcmp(argv[i], "--one-row") == 0) oneRow = true;
            else if (std::strcmp(argv[i], "--refused") == 0) refusals = true;
            else if (std::strcmp(argv[i], "--in-turn") == 0) inTurn = true;
            else if (std::strcmp(argv[i], "--refresh") == 0) refresh = true;
            else if (std::strcmp(argv[i], "--delays") == 0 && i + 1 < argc) delays = ParseDelays(argv[++i]);
            else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
            else if (std::strcmp(argv[i], "--batch") == 0 && i + 1 < argc) batchRows = std::max(0, std::atoi(argv[++i]));
            else if (argv[i][0] >= '0' && argv[i][0] <= '9') sizes.push_back(std::atoi(argv[i]));
            else throw std::runtime_error(std::string("unknown argument ") + argv[i]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import-bench: %s\n", e.what());
        return 2;
    }
    if (!embedded && !overServer) embedded = overServer = true;
    if (smoke) {
        sizes = {500};
        rounds = 1;
        embedded = oneRow = refusals = inTurn = refresh = true;
        overServer = false;
    }
    if (sizes.empty()) sizes = {100000};

    try {
        std::unique_ptr<BenchServer> server;
        if (overServer) server = std::make_unique<BenchServer>(fb4);
        for (int rows : sizes) {
            test::TempDir dir;
            test::TestDatabase origin(dir, "origen.fdb");
            MakeOrigin(origin, rows);
            const std::string originPath = origin.Path();
            std::vector<Line> lines;
            int fresh = 0;  // each run writes into a destination of its own
            auto destination = [&dir, &fresh] { return MakeDestination(dir, "d" + std::to_string(fresh++) + ".fdb"); };
            auto mostlyTaken = [&dir, &fresh, rows] {
                return MakeMostlyTaken(dir, "d" + std::to_string(fresh++) + ".fdb", rows);
            };
            auto halfTaken = [&dir, &fresh, rows] {
                return MakeHalfTaken(dir, "d" + std::to_string(fresh++) + ".fdb", rows);
            };
            auto addRoute = [&](const std::string& route, const Target& target, bool direct) {
                if (direct)
                    lines.push_back({route, "bare loop", [=](int) { return BareLoop(target, originPath, destination()); }});
                if (direct && oneRow)
                    lines.push_back({route, "import, 1 row a call", [=](int) {
                                         return ThroughImportTable(target, originPath, destination(), rows, 1);
                                     }});
                lines.push_back({route, "import", [=](int) {
                                     return ThroughImportTable(target, originPath, destination(), rows, batchRows);
                                 }});
                if (blocks)
                    lines.push_back({route, "import, in blocks", [=](int) {
                                         return ThroughImportTable(target, originPath, destination(), rows, batchRows,
                                                                   data::ExistingRows::Refuse, -1, true, false);
                                     }});
                if (localOrigin && !target.prefix.empty()) {
                    lines.push_back({route, "local origin", [=](int) {
                                         return ThroughImportTable(target, originPath, destination(), rows, batchRows,
                                                                   data::ExistingRows::Refuse, -1, true, true, true);
                                     }});
                    if (blocks)
                        lines.push_back({route, "local origin, blocks", [=](int) {
                                             return ThroughImportTable(target, originPath, destination(), rows,
                                                                       batchRows, data::ExistingRows::Refuse, -1, true,
                                                                       false, true);
                                         }});
                }
                if (inTurn)
                    lines.push_back({route, "import, read in turn", [=](int) {
                                         return ThroughImportTable(target, originPath, destination(), rows, batchRows, data::ExistingRows::Refuse, -1, false);
                                     }});
                if (direct && refresh)
                    for (data::ExistingRows mode :
                         {data::ExistingRows::Refuse, data::ExistingRows::Update, data::ExistingRows::Skip}) {
                        const int imported = mode == data::ExistingRows::Refuse ? rows - rows / 2 : rows;
                        lines.push_back({route, std::string("refresh, ") + data::WordOf(mode), [=](int) {
                                             return ThroughImportTable(target, originPath, halfTaken(), rows, 0, mode,
                                                                       imported);
                                         }});
                    }
                if (direct && refusals)
                    lines.push_back({route, "import, 90% refused", [=](int) {
                                         return ThroughImportTable(target, originPath, mostlyTaken(), rows / 10, 0);
                                     }});
                // The batch interface alone, into an empty table in one batch and
                // into the one of nine keys in ten in batches of as many rows as
                // it gives reasons for.
                if (direct && refusals && fb4) {
                    lines.push_back({route, "bare batch", [=](int) {
                                         return BareBatch(target, originPath, destination(), rows, 0);
                                     }});
                    lines.push_back({route, "bare batch, 90% ref.", [=](int) {
                                         return BareBatch(target, originPath, mostlyTaken(),
                                                          data::MessageBatch::kMostDetailedErrors, rows - rows / 10);
                                     }});
                }
                if (direct && refusals && blocks)
                    lines.push_back({route, "90% refused, blocks", [=](int) {
                                         return ThroughImportTable(target, originPath, mostlyTaken(), rows / 10, 0,
                                                                   data::ExistingRows::Refuse, -1, true, false);
                                     }});
            };
            if (embedded) addRoute("embedded", Target{}, true);
            if (server) addRoute("127.0.0.1", server->Where(), true);
            // The relays live while their lines run: one process each.
            std::vector<std::unique_ptr<RelayProcess>> relays;
            if (server)
                for (double ms : delays) {
                    relays.push_back(std::make_unique<RelayProcess>(server->Port(), ms));
                    Target through = server->Where();
                    through.prefix = "127.0.0.1/" + std::to_string(relays.back()->Port()) + ":";
                    addRoute(DelayName(ms), through, false);
                }
            // Rounds go through every line in turn; the fastest run counts.
            for (int round = 0; round < rounds; ++round)
                for (Line& line : lines) {
                    const Result r = line.run(round);
                    line.best = line.ran && line.best.seconds <= r.seconds ? line.best : r;
                    line.ran = true;
                }

            std::printf("\n%d rows, best of %d\n", rows, rounds);
            std::printf("%-22s  %-20s  %10s  %8s  %7s  %11s  %10s  %8s\n", "route", "method", "rows/s", "seconds",
                        "x bare", "x loopback", "peak heap", "cpu/row");
            auto find = [&](const std::string& route, const std::string& method) -> const Line* {
                for (const Line& l : lines)
                    if (l.route == route && l.method == method) return &l;
                return nullptr;
            };
            for (const Line& line : lines) {
                const Line* bare = find(line.route, "bare loop");
                const Line* loopback = find("127.0.0.1", line.method);
                char versusBare[16] = "", versusLoopback[16] = "";
                if (bare && &line != bare) std::snprintf(versusBare, sizeof versusBare, "%.2f", bare->best.seconds / line.best.seconds);
                if (loopback && line.route.rfind("relay", 0) == 0)
                    std::snprintf(versusLoopback, sizeof versusLoopback, "%.2f", line.best.seconds / loopback->best.seconds);
                std::printf("%-22s  %-20s  %10.0f  %8.3f  %7s  %11s  %7.0f kB  %6.2fus\n", line.route.c_str(),
                            line.method.c_str(), rows / line.best.seconds, line.best.seconds, versusBare,
                            versusLoopback, static_cast<double>(line.best.heldBytes) / 1024,
                            1e6 * line.best.cpuSeconds / rows);
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
