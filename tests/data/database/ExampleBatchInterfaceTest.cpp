// Firebird's example database copied whole into the Firebird 4 server with
// its client: through the batch interface, the same as in blocks.
#include "TestSupport.h"

#include "data/client/Connection.h"
#include "data/database/DatabaseCopy.h"

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

// The example's script as Firebird 4 takes it: its procedures without
// output suspend, which Firebird 3 let through; they suspend no more.
std::string Firebird4Script(bool withRows) {
    // The script is edited as text, procedure by procedure. Each search for the next one starts a
    // character past the current match, otherwise the loop would find the same procedure forever.
    std::string script = ExampleDatabaseScript(withRows);
    for (size_t at = script.find("CREATE PROCEDURE"); at != std::string::npos;
         at = script.find("CREATE PROCEDURE", at + 1)) {
        // The header runs from CREATE PROCEDURE to the first AS, and the body from there to END
        // !!. If either mark is absent, the rest of the script is left as it is.
        const size_t body = script.find("AS", at), end = script.find("END !!", at);
        if (body == std::string::npos || end == std::string::npos) break;
        // A procedure with RETURNS hands its rows out through SUSPEND, so its body must stay
        // untouched.
        if (script.substr(at, body - at).find("RETURNS") != std::string::npos) continue;
        // Erasing the 8 characters of SUSPEND; pulls the following text back to s, so the next
        // search starts at s itself and not beyond it.
        for (size_t s = script.find("SUSPEND;", body); s != std::string::npos && s < end;
             s = script.find("SUSPEND;", s))
            script.erase(s, 8);
    }
    return script;
}

struct QuietProgress : CopyProgress {
    void TableBegins(const std::string&, int, int) override {}
    void Rows(long long, long long, double, double) override {}
};

}  // namespace

TEST(ExampleBatchInterfaceTest, TheExampleDatabaseArrivesAsTheBlockRouteCopiesIt) {
    TOLVANE_REQUIRE_BATCH_ROUTE(server);
    TempDir dir;
    CreateDatabaseFromScript(dir.File("employee.fdb"), Firebird4Script(true));
    // Both destinations get the same tables without rows, so whatever they hold at the end came
    // from the copy.
    for (const char* name : {"blocks.fdb", "batches.fdb"})
        CreateDatabaseFromScript(dir.File(name), Firebird4Script(false));
    std::vector<TableResult> results[2];
    // Pass 0 copies in blocks and pass 1 in batches, from the same origin, with new connections
    // each time. The pass number is also the index into results.
    for (int batches = 0; batches < 2; ++batches) {
        Connection origin("IBDatabaseOrigen"), destination("IBDatabaseDestino");
        for (Connection* c : {&origin, &destination}) {
            c->SetParams({"USER_NAME=SYSDBA", "PASSWORD=" + server.password});
            c->SetSQLDialect(3);
        }
        origin.SetDatabaseName(server.Name(dir.File("employee.fdb")));
        destination.SetDatabaseName(server.Name(dir.File(batches ? "batches.fdb" : "blocks.fdb")));
        origin.ConnectDatabase();
        destination.ConnectDatabase();
        DatabaseCopy copy(origin, destination);
        const CopyCheck check = copy.Check();
        DatabaseCopyOptions options;
        options.messageBatches = batches == 1;
        QuietProgress progress;
        copy.Run(check, options, progress);
        results[batches] = copy.Results();
        origin.DisconnectDatabase();
        destination.DisconnectDatabase();
    }
    // The sizes are asserted, not just expected, because the loops below index both lists with one
    // counter.
    ASSERT_EQ(results[1].size(), results[0].size());
    for (size_t i = 0; i < results[0].size(); ++i) {
        const TableResult &blocks = results[0][i], &batches = results[1][i];
        SCOPED_TRACE(blocks.destination);
        EXPECT_EQ(batches.destination, blocks.destination);
        EXPECT_EQ(batches.tally.stored, blocks.tally.stored);
        EXPECT_EQ(batches.tally.refused, blocks.tally.refused);
        ASSERT_EQ(batches.refusals.size(), blocks.refusals.size());
        for (size_t k = 0; k < blocks.refusals.size(); ++k)
            EXPECT_EQ(batches.refusals[k].message, blocks.refusals[k].message);
    }
    // The tallies are what the copy says of itself; from here on the rows are read back from both
    // databases and compared.
    TestDatabase inBlocks(server.Name(dir.File("blocks.fdb")), "SYSDBA", server.password);
    TestDatabase inBatches(server.Name(dir.File("batches.fdb")), "SYSDBA", server.password);
    long long rows = 0;
    for (const std::string& table : ExampleTables()) {
        SCOPED_TRACE(table);
        const auto stored = TableRows(inBatches, table);
        EXPECT_EQ(stored, TableRows(inBlocks, table));
        rows += static_cast<long long>(stored.size());
    }
    // Two empty databases would also compare equal, so the total has to show that rows did arrive.
    EXPECT_GT(rows, 250);
}
