// How close the import comes to the limit of the one-row method, and what
// batching gains over a server.
//
// The bare loop reads every origin row into memory, then sends one prepared
// insert per row in one destination transaction, one commit, straight over the
// client library and nothing else. ImportTable does the same job through the
// data module: it reads the origin a window at a time and sends the rows in
// batches (or, with --one-row too, also one insert per row, for comparison).
// Both copy the same origin table into an empty table of the same shape in a
// second database: on the embedded engine, or with --server over a Firebird
// server on 127.0.0.1 that the benchmark starts itself (scripts/fbserver.sh,
// port TOLVANE_BENCH_SERVER_PORT, default 30590) and stops at the end.
//
//   import-bench [--server] [--one-row] [--rounds N] [ROWS...]
//                               default: 20000 200000 1000000, 2 rounds
//   import-bench --refresh [--server] [--rounds N] [ROWS...]
//                               a refresh: the destination already holds every
//                               second row; refuse, update and skip against
//                               the insert of every row into an empty table
//   import-bench --smoke        a tiny run that only checks it works
//
// Memory: the heap held over what was in use before the run, at its peak
// (sampled while the rows go), per origin row.

#include "TestSupport.h"
#include "data/DataModule.h"
#include "data/Errors.h"
#include "data/FbClient.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Fetch every row into memory, then insert each with one prepared statement.
Result BareLoop(const Target& target, const std::string& originPath, const std::string& destinationPath) {
    const auto& api = FbClient::Api();
    ISC_STATUS_ARRAY st;
    const std::string dpb = ParameterBuffer(target);
    const std::string originName = target.Name(originPath), destinationName = target.Name(destinationPath);
    isc_db_handle odb = 0, ddb = 0;
    api.isc_attach_database(st, 0, originName.c_str(), &odb, static_cast<short>(dpb.size()), dpb.data());
    CheckStatus(st);
    api.isc_attach_database(st, 0, destinationName.c_str(), &ddb, static_cast<short>(dpb.size()), dpb.data());
    CheckStatus(st);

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
                          int expected = -1) {
    data::TDataModuleMain dm;
    for (data::Connection* c : {&dm.IBDatabaseOrigen, &dm.IBDatabaseDestino}) {
        std::vector<std::string> params{"USER_NAME=SYSDBA"};
        if (!target.password.empty()) params.push_back("PASSWORD=" + target.password);
        c->SetParams(params);
        c->SetSQLDialect(3);
    }
    dm.IBDatabaseOrigen.SetDatabaseName(target.Name(originPath));
    dm.IBDatabaseDestino.SetDatabaseName(target.Name(destinationPath));
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
    dm.IBTableOrigen.SetTableName("T");
    dm.ImportBatchRows = batchRows;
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

// A fresh destination for one run: empty, or for a refresh holding every
// second row of `rows` with other values.
std::string MakeDestination(const test::TempDir& dir, const std::string& name, int halfOf = 0) {
    test::TestDatabase db(dir, name);
    db.Execute(kTable);
    if (halfOf > 0)
        db.Execute("execute block as declare i integer = 2; begin while (i <= " + std::to_string(halfOf) +
                   ") do begin insert into T (ID, NOMBRE, IMPORTE) values (:i, 'Antes ' || :i, 0); "
                   "i = i + 2; end end");
    db.Release();
    WriteAsynchronously(db.Path());
    return db.Path();
}

Result Best(const Result& a, const Result& b) { return a.seconds <= b.seconds ? a : b; }

// The loopback server the benchmark runs on, started and stopped by the
// project's script.
class BenchServer {
public:
    BenchServer() : port_(std::getenv("TOLVANE_BENCH_SERVER_PORT") ? std::getenv("TOLVANE_BENCH_SERVER_PORT") : "30590") {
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
    ~BenchServer() { std::system((Script() + " stop").c_str()); }
    const Target& Where() const { return target_; }

private:
    std::string Script() const {
        return "TOLVANE_TEST_SERVER_PORT=" + port_ + " TOLVANE_TEST_SERVER_DIR=/tmp/tolvane-bench-fbserver-" + port_ +
               " bash '" TOLVANE_SCRIPTS_DIR "/fbserver.sh'";
    }
    std::string port_;
    Target target_;
};

// The refresh table: each existing-rows mode into a destination that holds
// half the rows, against inserting every row into an empty one.
void Refresh(const Target& target, const std::vector<int>& sizes, int rounds) {
    std::printf("%9s  %14s  %14s  %14s  %14s  %7s  %7s\n", "rows", "insert rows/s", "refuse rows/s",
                "update rows/s", "skip rows/s", "update", "skip");
    for (int rows : sizes) {
        test::TempDir dir;
        test::TestDatabase origin(dir, "origen.fdb");
        MakeOrigin(origin, rows);
        const data::ExistingRows modes[] = {data::ExistingRows::Refuse, data::ExistingRows::Update,
                                            data::ExistingRows::Skip};
        Result insert, mode[3];
        for (int round = 0; round < rounds; ++round) {
            const std::string tag = std::to_string(round);
            const Result i = ThroughImportTable(target, origin.Path(), MakeDestination(dir, "vacia" + tag + ".fdb"),
                                                rows, 0);
            insert = round ? Best(insert, i) : i;
            for (int m = 0; m < 3; ++m) {
                const std::string name = std::string(data::WordOf(modes[m])) + tag + ".fdb";
                const int expected = modes[m] == data::ExistingRows::Refuse ? rows - rows / 2 : rows;
                const Result r = ThroughImportTable(target, origin.Path(), MakeDestination(dir, name, rows), rows, 0,
                                                    modes[m], expected);
                mode[m] = round ? Best(mode[m], r) : r;
            }
        }
        const double insertRate = rows / insert.seconds;
        std::printf("%9d  %14.0f  %14.0f  %14.0f  %14.0f  %6.2fx  %6.2fx\n", rows, insertRate,
                    rows / mode[0].seconds, rows / mode[1].seconds, rows / mode[2].seconds,
                    rows / mode[1].seconds / insertRate, rows / mode[2].seconds / insertRate);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    bool smoke = false, overServer = false, oneRowToo = false, refresh = false;
    int rounds = 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        else if (std::strcmp(argv[i], "--server") == 0) overServer = true;
        else if (std::strcmp(argv[i], "--one-row") == 0) oneRowToo = true;
        else if (std::strcmp(argv[i], "--refresh") == 0) refresh = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else sizes.push_back(std::atoi(argv[i]));
    }
    if (smoke) {
        sizes = {500};
        rounds = 1;
    }
    if (sizes.empty()) sizes = {20000, 200000, 1000000};

    std::printf("%s, best of %d\n", overServer ? "over a server on 127.0.0.1" : "embedded engine", rounds);
    if (refresh) {
        try {
            std::unique_ptr<BenchServer> server;
            if (overServer) server = std::make_unique<BenchServer>();
            Refresh(server ? server->Where() : Target{}, sizes, rounds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "import-bench: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    std::printf("%9s  %11s  %13s  %6s  %13s  %6s  %12s  %12s  %12s\n", "rows", "bare rows/s", "import rows/s",
                "ratio", "1-row rows/s", "ratio", "bare cpu/row", "import cpu/row", "import B/row");
    try {
        std::unique_ptr<BenchServer> server;
        if (overServer) server = std::make_unique<BenchServer>();
        const Target target = server ? server->Where() : Target{};
        for (int rows : sizes) {
            test::TempDir dir;
            test::TestDatabase origin(dir, "origen.fdb");
            MakeOrigin(origin, rows);
            // Runs alternate, each into a fresh destination; the fastest counts.
            Result bare, import, oneRow;
            for (int round = 0; round < rounds; ++round) {
                const std::string tag = std::to_string(round);
                const Result b = BareLoop(target, origin.Path(), MakeDestination(dir, "bare" + tag + ".fdb"));
                const Result i = ThroughImportTable(target, origin.Path(), MakeDestination(dir, "import" + tag + ".fdb"),
                                                    rows, 0);
                bare = round ? Best(bare, b) : b;
                import = round ? Best(import, i) : i;
                if (oneRowToo) {
                    const Result o = ThroughImportTable(
                        target, origin.Path(), MakeDestination(dir, "onerow" + tag + ".fdb"), rows, 1);
                    oneRow = round ? Best(oneRow, o) : o;
                }
            }
            const double bareRate = rows / bare.seconds, importRate = rows / import.seconds;
            char oneRowColumns[32];
            std::snprintf(oneRowColumns, sizeof oneRowColumns, "%13s  %6s", "-", "-");
            if (oneRowToo) {
                const double oneRowRate = rows / oneRow.seconds;
                std::snprintf(oneRowColumns, sizeof oneRowColumns, "%13.0f  %5.2fx", oneRowRate, oneRowRate / bareRate);
            }
            std::printf("%9d  %11.0f  %13.0f  %5.2fx  %s  %10.2fus  %12.2fus  %12.1f\n", rows, bareRate, importRate,
                        importRate / bareRate, oneRowColumns, 1e6 * bare.cpuSeconds / rows,
                        1e6 * import.cpuSeconds / rows, static_cast<double>(import.heldBytes) / rows);
            std::printf("%9s  import peak heap %.0f kB\n", "", static_cast<double>(import.heldBytes) / 1024);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
