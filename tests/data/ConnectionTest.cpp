// Connections and transactions against real databases.
#include "CursorFixture.h"
#include "data/FbClient.h"

#include <cstdlib>

using namespace tolvane::data;
using namespace tolvane::test;

// Checks connections, transactions and their cursors, mostly on a fresh database file per test.
// The fixture hands over a connection, a transaction and a cursor built on each other, with the
// connection still closed; connecting, opening a table or listing the tables opens it. What was
// really committed is read through `db`, outside the connection under test, and refusals are
// compared by message through ErrorOf. The missing client library is tried in a child process.
class ConnectionTest : public DatabaseFixture {};

TEST_F(ConnectionTest, ListsUserTablesOnly) {
    // Nothing has connected yet: listing the tables opens the connection itself, as the next check
    // shows.
    EXPECT_TRUE(connection->ListUserTables().empty());
    EXPECT_TRUE(connection->Connected());
    // The quoted name has blanks at its end and must come back as t2, its lower case kept and the
    // blanks gone. V1 is a view, so it must not be listed.
    db->Execute({"create table T1 (A integer)", "create table \"t2  \" (A integer)",
                 "create view V1 as select A from T1"});
    auto tables = connection->ListUserTables();
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"T1", "t2"}));
}

TEST_F(ConnectionTest, DialectIsLoweredToTheDatabasesOwn) {
    MakeDatabase(1, 3);
    connection->ConnectDatabase();
    EXPECT_EQ(connection->DatabaseSQLDialect(), 1);
    EXPECT_EQ(connection->SQLDialect(), 1);
    // Connecting lowered 3 to 1. While connected, a dialect above the database's own is refused
    // and the current one kept; once disconnected, 3 is accepted again.
    EXPECT_EQ(ErrorOf([&] { connection->SetSQLDialect(3); }), "SQL Dialect Invalid");
    EXPECT_EQ(connection->SQLDialect(), 1);
    EXPECT_EQ(ErrorOf([&] { connection->SetSQLDialect(0); }), "SQL Dialect Invalid");
    connection->DisconnectDatabase();
    connection->SetSQLDialect(3);
    EXPECT_EQ(connection->SQLDialect(), 3);
}

TEST_F(ConnectionTest, NameRules) {
    connection->ConnectDatabase();
    connection->SetDatabaseName(db->Path());  // the same name is no change
    EXPECT_EQ(ErrorOf([&] { connection->SetDatabaseName("/elsewhere.fdb"); }),
              "Cannot perform operation -- DB is currently open");
    connection->DisconnectDatabase();
    connection->SetDatabaseName("");
    EXPECT_EQ(ErrorOf([&] { connection->ConnectDatabase(); }), "Database name is missing");
    connection->SetDatabaseName(dir.File("missing.fdb"));
    const std::string message = ErrorOf([&] { connection->ConnectDatabase(); });
    EXPECT_NE(message.find("I/O error during \"open\" operation for file"), std::string::npos) << message;
    EXPECT_FALSE(connection->Connected());
}

TEST_F(ConnectionTest, DisconnectCommitsItsTransactionsAndClosesItsCursorsOnly) {
    db->Execute({"create table T (A integer)", "insert into T values (1)"});
    TestDatabase otherDb(dir, "other.fdb");
    otherDb.Execute({"create table T (A integer)", "insert into T values (1)"});
    Connection other("IBDatabaseOther");
    other.SetDatabaseName(otherDb.Path());
    Transaction otherTr("IBTransactionOther", &other);
    TableCursor otherCursor("IBTableOther", &other, &otherTr);
    otherCursor.SetTableName("T");
    otherCursor.OpenTable();

    Open("T");
    Transaction writer("IBTransactionWriter", connection.get());
    writer.BeginTransaction();
    TableCursor writerCursor("IBTableWriter", connection.get(), &writer);
    writerCursor.SetTableName("T");
    // Nothing commits this delete before the disconnect does: a rollback there would leave the
    // count at 1 instead of 0.
    writerCursor.DeleteAllRows();

    connection->DisconnectDatabase();
    EXPECT_FALSE(cursor->Active());
    EXPECT_FALSE(transaction->Active());
    EXPECT_FALSE(writer.Active());
    EXPECT_TRUE(otherCursor.Active());
    EXPECT_EQ(db->Count("T"), 0);  // the delete was committed
    connection->DisconnectDatabase();  // no effect the second time
}

TEST_F(ConnectionTest, RefusedDetachKeepsTheHandleUntilADetachSucceeds) {
    connection->ConnectDatabase();
    // A transaction started past the connection is one it can't end, so the
    // server refuses the detach while it is active.
    const FbApi& api = FbClient::Api();
    ISC_STATUS_ARRAY status;
    isc_tr_handle stray = 0;
    IscTeb teb{connection->Handle(), 0, nullptr};
    api.isc_start_multiple(status, &stray, 1, &teb);
    ASSERT_EQ(status[1], 0);

    EXPECT_THROW(connection->DisconnectDatabase(), ServerError);
    EXPECT_TRUE(connection->Connected());
    EXPECT_NE(*connection->Handle(), 0u);

    // The refusal shut the attachment down; detaching again releases it.
    connection->DisconnectDatabase();
    EXPECT_FALSE(connection->Connected());
}

TEST_F(ConnectionTest, TransactionRules) {
    EXPECT_EQ(ErrorOf([&] { transaction->BeginTransaction(); }), "Cannot perform operation -- DB is not open");
    EXPECT_EQ(ErrorOf([&] { transaction->CommitTransaction(); }), "Transaction is not active");
    EXPECT_EQ(ErrorOf([&] { transaction->SoftCommitTransaction(); }), "Transaction is not active");
    EXPECT_EQ(ErrorOf([&] { transaction->RollbackTransaction(); }), "Transaction is not active");
    transaction->DeactivateTransaction();  // nothing to do
    connection->ConnectDatabase();
    transaction->BeginTransaction();
    EXPECT_EQ(ErrorOf([&] { transaction->BeginTransaction(); }), "Transaction is active");
    transaction->DeactivateTransaction();
    EXPECT_FALSE(transaction->Active());
}

TEST_F(ConnectionTest, SoftCommitKeepsCursorsWhereTheyWereAndRollbackUndoesTheRest) {
    db->Execute({"create table T (ID integer not null primary key, A integer)"});
    // No transaction is begun by hand; the soft commit below would throw without an active one, so
    // opening the table or posting has started it.
    Open("T");
    for (int i = 1; i <= 3; ++i) {
        cursor->Append();
        cursor->SetValue(0, Value::Integer(i));
        cursor->Post();
    }
    cursor->MoveTo(1);
    // The rows become visible outside the transaction, yet the cursor stays open on the record
    // MoveTo chose, not on the last one appended.
    transaction->SoftCommitTransaction();
    EXPECT_TRUE(cursor->Active());
    EXPECT_EQ(cursor->RecNo(), 1);
    EXPECT_EQ(db->Count("T"), 3);

    // A fourth row after the soft commit: the rollback takes back this one alone, so the count
    // stays 3, and it closes the cursor.
    cursor->Append();
    cursor->SetValue(0, Value::Integer(4));
    cursor->Post();
    transaction->RollbackTransaction();
    EXPECT_FALSE(cursor->Active());
    EXPECT_EQ(db->Count("T"), 3);
}

TEST_F(ConnectionTest, SeveralTransactionsOnOneConnection) {
    db->Execute({"create table T (ID integer not null primary key)"});
    Transaction second("IBTransactionSecond", connection.get());
    TableCursor secondCursor("IBTableSecond", connection.get(), &second);
    Open("T");
    secondCursor.SetTableName("T");
    secondCursor.OpenTable();
    cursor->Append();
    cursor->SetValue(0, Value::Integer(1));
    cursor->Post();
    // Not committed yet: the other transaction's snapshot doesn't see it.
    secondCursor.RereadTable();
    EXPECT_EQ(secondCursor.RecordCount(), 0);
    // `second` is not ended by the test: rereading alone has to bring in the row committed
    // meanwhile, taking its count from 0 to 1.
    transaction->CommitTransaction();
    secondCursor.RereadTable();
    EXPECT_EQ(secondCursor.RecordCount(), 1);
}

TEST_F(ConnectionTest, ActiveTransactionIsCommittedWhenItGoesAway) {
    db->Execute({"create table T (ID integer)", "insert into T values (1)"});
    connection->ConnectDatabase();
    {
        // The cursor is declared after the transaction, so it is destroyed first and never
        // outlives it. The delete is still uncommitted when `tr` goes; a count of 0 afterwards
        // means that its destruction committed, since a rollback would leave 1.
        Transaction tr("IBTransactionScoped", connection.get());
        tr.BeginTransaction();
        TableCursor c("IBTableScoped", connection.get(), &tr);
        c.SetTableName("T");
        c.DeleteAllRows();
    }
    EXPECT_EQ(db->Count("T"), 0);
}

TEST(ClientLibraryTest, MissingLibraryFailsCreationWithItsMessage) {
    // This style starts the test program anew for the child, so a client library already loaded
    // here can't stand in for the missing one, and the changed variable stays in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TOLVANE_FBCLIENT", "libnot-there.so.9", 1);
            try {
                // Creating the object must already throw, without any connect. Exit code 3 means
                // the DataError was caught, 0 that nothing was thrown; the message goes to stderr
                // because EXPECT_EXIT matches its pattern there.
                Connection c("IBDatabaseOrigen");
            } catch (const DataError& e) {
                std::fprintf(stderr, "%s", e.what());
                std::exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(3),
        "InterBase library libnot-there.so.9 not found in the path. Please install InterBase to use this "
        "functionality");
}

class ServerConnectionTest : public DatabaseFixture {};

TEST_F(ServerConnectionTest, ConnectsThroughTheServerAndReportsItsRefusals) {
    TOLVANE_REQUIRE_SERVER(server);
    db->Execute({"create table T (A integer)"});
    db->Release();
    connection->SetDatabaseName(server.Name(db->Path()));

    connection->SetParams({"USER_NAME=SYSDBA", "PASSWORD=" + server.password});
    EXPECT_EQ(connection->ListUserTables(), std::vector<std::string>{"T"});
    connection->DisconnectDatabase();

    const std::string refused =
        "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.";
    // The prefix makes the password differ from the real one, whatever that is.
    connection->SetParams({"USER_NAME=SYSDBA", "PASSWORD=wrong" + server.password});
    EXPECT_EQ(ErrorOf([&] { connection->ConnectDatabase(); }), refused);
    EXPECT_FALSE(connection->Connected());
    // An empty user name reaches the server as such, and is refused.
    connection->SetParams({"USER_NAME=", "PASSWORD=" + server.password});
    EXPECT_EQ(ErrorOf([&] { connection->ConnectDatabase(); }), refused);
}
