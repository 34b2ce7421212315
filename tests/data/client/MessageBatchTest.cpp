// Rows through the batch interface of the Firebird 4 server with its client:
// they arrive with one execution, and each failed row comes back with the
// server's own reason, the rows around it stored.
#include "TestSupport.h"

#include "data/client/Connection.h"
#include "data/client/MessageBatch.h"
#include "data/client/Transaction.h"

#include <cstring>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

class MessageBatchTest : public ::testing::Test {
protected:
    // A table T (ID integer primary key, A varchar(20) check not 'no') on the
    // server, and an insert of both, described as the client hands them.
    void Open(const LoopbackServer& server) {
        db = std::make_unique<TestDatabase>(dir, "lote.fdb");
        db->Execute("create table T (ID integer not null primary key, A varchar(20) check (A <> 'no'))");
        db->Release();
        connection.SetDatabaseName(server.Name(db->Path()));
        connection.SetParams({"USER_NAME=SYSDBA", "PASSWORD=" + server.password});
        connection.SetSQLDialect(3);
        connection.ConnectDatabase();
        transaction.BeginTransaction();
        insert.Prepare(connection.Handle(), transaction.Handle(), "insert into T (ID, A) values (?, ?)", 3);
        Sqlda& in = insert.Params();
        in.Var(0).sqltype = SQL_LONG + 1;
        in.Var(0).sqllen = 4;
        in.Var(0).sqlscale = 0;
        in.Var(1).sqltype = SQL_VARYING + 1;
        in.Var(1).sqllen = 20;
        in.Var(1).sqlsubtype = 0;
        batch = MessageBatch::Create(insert, in, 1u << 20);
        ASSERT_TRUE(batch) << "the Firebird 4 client and server have the batch interface";
    }
    void AddRow(int id, const std::string& a) {
        unsigned char* m = batch->Message();
        std::memcpy(m + batch->Offset(0), &id, 4);
        const unsigned short len = static_cast<unsigned short>(a.size());
        std::memcpy(m + batch->Offset(1), &len, 2);
        std::memcpy(m + batch->Offset(1) + 2, a.data(), len);
        const short notNull = 0;
        std::memcpy(m + batch->NullOffset(0), &notNull, 2);
        std::memcpy(m + batch->NullOffset(1), &notNull, 2);
        batch->Add();
    }

    TempDir dir;
    std::unique_ptr<TestDatabase> db;
    Connection connection{"destino"};
    Transaction transaction{"lote", &connection};
    Statement insert;
    std::unique_ptr<MessageBatch> batch;
};

}  // namespace

TEST_F(MessageBatchTest, ABatchOfRowsArrivesWithOneExecution) {
    TOLVANE_REQUIRE_BATCH_ROUTE(server);
    Open(server);
    for (int i = 1; i <= 3000; ++i) AddRow(i, "fila " + std::to_string(i));
    EXPECT_EQ(batch->Rows(), 3000);
    EXPECT_TRUE(batch->Execute(transaction.Handle()).empty());
    EXPECT_EQ(batch->Rows(), 0);
    transaction.CommitTransaction();
    batch.reset();
    insert.Free();
    connection.DisconnectDatabase();
    EXPECT_EQ(db->Scalar("select count(*) || ' ' || sum(ID) || ' ' || max(A) from T"), "3000 4501500 fila 999");
}

TEST_F(MessageBatchTest, EachFailedRowHasTheServersReasonAndTheOthersAreStored) {
    TOLVANE_REQUIRE_BATCH_ROUTE(server);
    Open(server);
    // 600 rows, every second one failing: more than the batch keeps reasons
    // for.
    for (int i = 1; i <= 600; ++i) AddRow(i % 2 ? i : 1, i % 4 == 0 ? "no" : "si");
    const std::vector<MessageBatch::Failure> failures = batch->Execute(transaction.Handle());
    ASSERT_EQ(failures.size(), 300u);
    for (size_t k = 0; k < failures.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(failures[k].row, 2 * k + 1);
        if (k >= MessageBatch::kMostDetailedErrors) {
            EXPECT_FALSE(failures[k].reason);
            continue;
        }
        ASSERT_TRUE(failures[k].reason);
        // Row 4, 8, ... breaks the check first; the others the key.
        const long code = (failures[k].row + 1) % 4 == 0 ? isc_check_constraint : isc_unique_key_violation;
        EXPECT_EQ(failures[k].reason->EngineCode(), code) << failures[k].reason->what();
    }
    transaction.CommitTransaction();
    batch.reset();
    insert.Free();
    connection.DisconnectDatabase();
    EXPECT_EQ(db->Count("T"), 300);
}
