// What a database copy costs against copying its tables one by one.
//
// The origin holds many small tables and one big one; the destination the
// same tables, empty. The database copy (data::DatabaseCopy) brings them all
// in one run: one transaction, the catalogue read once, foreign keys and
// triggers looked at. The table-by-table way runs the data module's
// ImportTable once per table, each committing on its own, as a user
// clicking "Importar Tabla" table after table (or a script calling
// tolvane-import once per table) does. Embedded engine, or with --server the
// Firebird server that TOLVANE_TEST_SERVER and TOLVANE_TEST_SERVER_PASSWORD
// name (scripts/fbserver.sh start prints them); each round into fresh
// destinations; the fastest round counts. With --delay MS the server is
// reached through a relay of the benchmark's own (DelayRelay) that holds
// every packet back MS milliseconds each way, and each way's round trips
// are counted. --fb4 takes the server TOLVANE_TEST_FB4_SERVER and
// TOLVANE_TEST_FB4_PASSWORD name instead (the Firebird 4 chroot's: run the
// benchmark inside it); --blocks also runs the database copy with the batch
// interface of Firebird 4 and later off, its rows in executable blocks.
//
//   copy-bench [--server|--fb4 [--delay MS]] [--blocks] [--rounds N] [SMALL_TABLES SMALL_ROWS BIG_ROWS]
//                               default: 2 rounds, 200 tables of 100 rows, 200,000 rows
//   copy-bench --smoke          a tiny run that only checks it works

#include "DelayRelay.h"
#include "TestSupport.h"
#include "data/DataModule.h"
#include "data/database/DatabaseCopy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tolvane;

namespace {

const char* const kShape = " (ID integer not null primary key, NOMBRE varchar(40), IMPORTE numeric(18,4), ALTA date)";

std::string SmallName(int i) { return "CHICA_" + std::to_string(i); }

void Fill(test::TestDatabase& db, const std::string& table, int rows) {
    db.Execute("execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
               ") do begin insert into " + table + " values (:i, 'Fila numero ' || :i, :i * 1.25, "
               "dateadd(mod(:i, 3650) day to date '2015-01-01')); i = i + 1; end end");
}

void MakeSchema(test::TestDatabase& db, int smallTables) {
    db.Execute(std::string("create table GRANDE") + kShape);
    for (int i = 0; i < smallTables; ++i) db.Execute("create table " + SmallName(i) + kShape);
}

struct Nothing : data::ProgressSink, data::CopyProgress {
    void SetMaximum(int) override {}
    void StepIt() override {}
    void SetPosition(int) override {}
    void TableBegins(const std::string&, int, int) override {}
    void Rows(long long, long long, double, double) override {}
};

// The server both databases are reached through; none for the embedded engine.
std::optional<test::LoopbackServer> server;
// The relay in front of it, with --delay.
std::unique_ptr<bench::DelayRelay> relay;

long RoundTrips() { return relay ? relay->RoundTrips() : 0; }

void Connect(data::TDataModuleMain& dm, const std::string& origin, const std::string& destination) {
    dm.IBDatabaseOrigen.SetDatabaseName(server ? server->Name(origin) : origin);
    dm.IBDatabaseDestino.SetDatabaseName(server ? server->Name(destination) : destination);
    if (server)
        for (data::Connection* c : {&dm.IBDatabaseOrigen, &dm.IBDatabaseDestino})
            c->SetParams({"USER_NAME=SYSDBA", "PASSWORD=" + server->password});
    dm.IBDatabaseOrigen.SetSQLDialect(3);
    dm.IBDatabaseDestino.SetSQLDialect(3);
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double TableByTable(const std::string& origin, const std::string& destination, const std::vector<std::string>& tables,
                    long long expected) {
    data::TDataModuleMain dm;
    Connect(dm, origin, destination);
    Nothing none;
    const std::vector<std::string> mapping = {"ID=ID", "NOMBRE=NOMBRE", "IMPORTE=IMPORTE", "ALTA=ALTA"};
    const auto start = std::chrono::steady_clock::now();
    long long stored = 0;
    for (const std::string& t : tables) {
        dm.IBTableOrigen.SetTableName(t);
        stored += dm.ImportTable(t, t, false, mapping, none);
    }
    const double s = Seconds(start);
    if (stored != expected) std::fprintf(stderr, "table by table stored %lld of %lld rows\n", stored, expected);
    return s;
}

double WholeDatabase(const std::string& origin, const std::string& destination, long long expected,
                     bool messageBatches = true) {
    data::TDataModuleMain dm;
    Connect(dm, origin, destination);
    Nothing none;
    const auto start = std::chrono::steady_clock::now();
    data::DatabaseCopy copy(dm.IBDatabaseOrigen, dm.IBDatabaseDestino);
    data::DatabaseCopyOptions options;
    options.messageBatches = messageBatches;
    copy.Run(copy.Check(), options, none);
    const double s = Seconds(start);
    if (copy.StoredRows() != expected)
        std::fprintf(stderr, "the database copy stored %lld of %lld rows\n", copy.StoredRows(), expected);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 2, smallTables = 200, smallRows = 100, bigRows = 200000;
    double delayMs = -1;
    bool blocks = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            rounds = 1;
            sizes = {5, 10, 500};
        } else if (std::strcmp(argv[i], "--server") == 0) {
            server = test::LoopbackServer::FromEnvironment();
            if (!server) {
                std::fprintf(stderr, "copy-bench: --server needs TOLVANE_TEST_SERVER and TOLVANE_TEST_SERVER_PASSWORD\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--fb4") == 0) {
            server = test::LoopbackServer::Firebird4FromEnvironment();
            if (!server) {
                std::fprintf(stderr, "copy-bench: --fb4 needs TOLVANE_TEST_FB4_SERVER and TOLVANE_TEST_FB4_PASSWORD\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--blocks") == 0) {
            blocks = true;
        } else if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) {
            delayMs = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            sizes.push_back(std::atoi(argv[i]));
        }
    }
    if (delayMs >= 0) {
        if (!server) {
            std::fprintf(stderr, "copy-bench: --delay needs --server\n");
            return 2;
        }
        const int port = std::atoi(server->address.substr(server->address.find('/') + 1).c_str());
        relay = std::make_unique<bench::DelayRelay>(port, std::chrono::microseconds(static_cast<long>(delayMs * 1000)));
        server->address = "127.0.0.1/" + std::to_string(relay->Port());
    }
    if (sizes.size() == 3) {
        smallTables = sizes[0];
        smallRows = sizes[1];
        bigRows = sizes[2];
    }
    try {
        test::TempDir dir;
        test::TestDatabase origin(dir, "origen.fdb");
        MakeSchema(origin, smallTables);
        Fill(origin, "GRANDE", bigRows);
        std::vector<std::string> tables = {"GRANDE"};
        for (int i = 0; i < smallTables; ++i) {
            Fill(origin, SmallName(i), smallRows);
            tables.push_back(SmallName(i));
        }
        origin.Release();
        const long long rows = static_cast<long long>(smallTables) * smallRows + bigRows;

        double byTable = 0, whole = 0, inBlocks = 0;
        long byTableTrips = 0, wholeTrips = 0, blocksTrips = 0;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::string> destinations;
            for (const char* kind : {"tablas", "base", "bloques"}) {
                test::TestDatabase d(dir, std::string(kind) + std::to_string(round) + ".fdb");
                MakeSchema(d, smallTables);
                d.Release();
                destinations.push_back(d.Path());
            }
            const long before = RoundTrips();
            const double t = TableByTable(origin.Path(), destinations[0], tables, rows);
            const long between = RoundTrips();
            const double w = WholeDatabase(origin.Path(), destinations[1], rows);
            byTableTrips = between - before;
            wholeTrips = RoundTrips() - between;
            if (blocks) {
                const long last = RoundTrips();
                const double b = WholeDatabase(origin.Path(), destinations[2], rows, false);
                blocksTrips = RoundTrips() - last;
                inBlocks = round ? std::min(inBlocks, b) : b;
            }
            byTable = round ? std::min(byTable, t) : t;
            whole = round ? std::min(whole, w) : w;
        }
        std::string route = server ? "server " + server->address : "embedded engine";
        if (relay) route += " through a relay of " + std::to_string(delayMs) + " ms each way";
        std::printf("%s, best of %d: %d tables of %d rows and one of %d (%lld rows)\n", route.c_str(), rounds,
                    smallTables, smallRows, bigRows, rows);
        std::printf("  table by table (ImportTable each): %8.2f s  %9.0f rows/s\n", byTable, rows / byTable);
        std::printf("  database copy (one run):           %8.2f s  %9.0f rows/s  %.2fx\n", whole, rows / whole,
                    byTable / whole);
        if (blocks)
            std::printf("  database copy, in blocks:          %8.2f s  %9.0f rows/s  %.2fx\n", inBlocks,
                        rows / inBlocks, byTable / inBlocks);
        if (relay)
            std::printf("  round trips (last round): table by table %ld, database copy %ld, in blocks %ld\n",
                        byTableTrips, wholeTrips, blocksTrips);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "copy-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
