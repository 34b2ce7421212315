#pragma once
// Imports through the data module into databases made by the test, on the
// embedded engine or over the loopback server, and what each run left behind.

#include "CursorFixture.h"

#include "data/DataModule.h"
#include "data/client/ArraySlice.h"

#include <atomic>
#include <functional>
#include <optional>

namespace tolvane::test {

enum class Engine { Embedded, Server };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Server ? "Server" : "Embedded";
}

struct CallbackProgress : data::ProgressSink {
    int maximum = -1, position = 0, steps = 0, highest = 0;
    std::atomic<int> done{0};
    std::function<void(int)> atStep;
    void SetMaximum(int m) override { maximum = m; }
    void StepIt() override {
        ++steps;
        highest = std::max(highest, ++position);
        done.store(steps);
        if (atStep) atStep(steps);
    }
    void SetPosition(int p) override { position = p; }
};

using Rows = std::vector<std::vector<std::string>>;

// What one run left behind.
struct Outcome {
    int stored = -1;
    std::string failure;
    Rows result;  // ResultadoTable, first row first (arrays as their text, {1,2,3})
    std::vector<std::string> reasons;
    long long read = 0, storedCount = 0, refusedCount = 0;
    long long inserted = 0, updated = 0, skipped = 0;
    int progressMaximum = -1, progressSteps = 0;
};

// Origin and destination databases (dialect 3, no default character set
// unless a fixture says otherwise), reached by the engine of
// the test's parameter (a server test skips, saying why, without a server).
class ImportRunTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server) {
            server = LoopbackServer::FromEnvironment();
            if (!server) {
                if (std::getenv("TOLVANE_TEST_REQUIRE_SERVER")) FAIL() << "the loopback Firebird server is not running";
                GTEST_SKIP() << "no loopback Firebird server (TOLVANE_TEST_SERVER is not set)";
            }
        }
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb", Dialect(), OriginCharset());
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb", Dialect(), DestinationCharset());
    }
    // The databases' dialect and default character sets, for fixtures that
    // want others.
    virtual int Dialect() const { return 3; }
    virtual std::string_view OriginCharset() const { return {}; }
    virtual std::string_view DestinationCharset() const { return {}; }

    // The name and parameters by which the data module reaches a database.
    void Point(data::Connection& connection, TestDatabase& db, const std::vector<std::string>& extra = {}) {
        db.Release();
        connection.DisconnectDatabase();
        std::vector<std::string> params{"USER_NAME=SYSDBA"};
        if (server) {
            connection.SetDatabaseName(server->Name(db.Path()));
            params.push_back("PASSWORD=" + server->password);
        } else {
            connection.SetDatabaseName(db.Path());
            params.push_back("PASSWORD=masterkey");
        }
        params.insert(params.end(), extra.begin(), extra.end());
        connection.SetParams(params);
        connection.SetSQLDialect(db.Dialect());
        connection.ConnectDatabase();
    }

    // One import into `target`, with `batchRows` rows a batch (1: the
    // one-row method, 0: the import's own choice), the origin read ahead on
    // the reader's thread or not.
    Outcome Run(TestDatabase& target, const std::string& table, const std::vector<std::string>& mapping,
                int batchRows, bool clear = false, const std::vector<std::string>& params = {},
                bool readAhead = true) {
        Point(dm.IBDatabaseOrigen, *origin, params);
        Point(dm.IBDatabaseDestino, target, params);
        dm.IBTableOrigen.CloseTable();
        dm.IBTableOrigen.SetTableName(table);
        dm.IBTableOrigen.OpenTable();
        dm.ImportBatchRows = batchRows;
        dm.ImportExistingRows = existing;
        dm.ImportReadAhead = readAhead ? data::TableCopy::ReadAhead::Always : data::TableCopy::ReadAhead::Never;
        Outcome out;
        try {
            out.stored = dm.ImportTable(table, table, clear, mapping, progress);
        } catch (const data::DataError& e) {
            out.failure = e.what();
        }
        if (dm.ResultadoTable.Active())
            for (dm.ResultadoTable.First(); !dm.ResultadoTable.Eof(); dm.ResultadoTable.Next()) {
                std::vector<std::string> row;
                for (int i = 0; i < dm.ResultadoTable.FieldCount(); ++i) {
                    const data::FieldDef& field = dm.ResultadoTable.Field(i);
                    const data::Value v = dm.ResultadoTable.GetValue(i);
                    row.push_back(v.IsNull()                               ? "<null>"
                                  : field.kind == data::FieldKind::Array ? data::ArrayText(field, v.AsText())
                                                                           : v.ToText());
                }
                out.result.push_back(row);
            }
        for (const data::RowRefusal& r : dm.Refusals) out.reasons.push_back(r.message);
        out.read = dm.LastImport.read;
        out.storedCount = dm.LastImport.stored;
        out.refusedCount = dm.LastImport.refused;
        out.inserted = dm.LastImport.inserted;
        out.updated = dm.LastImport.updated;
        out.skipped = dm.LastImport.skipped;
        out.progressMaximum = progress.maximum;
        out.progressSteps = progress.steps;
        progress.steps = 0;
        dm.IBDatabaseOrigen.DisconnectDatabase();
        dm.IBDatabaseDestino.DisconnectDatabase();
        return out;
    }

    std::optional<LoopbackServer> server;
    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
    data::TDataModuleMain dm;
    CallbackProgress progress;
    data::ExistingRowsChoice existing;  // of every run
};

}  // namespace tolvane::test
