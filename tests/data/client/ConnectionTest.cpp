// Connections and transactions against real databases.
#include "CursorFixture.h"
#include "data/client/CatalogueQuery.h"
#include "data/client/FbClient.h"
#include "data/values/Charset.h"

#include <cstdlib>

using namespace tolvane::data;
using namespace tolvane::test;

// Tests start detached: each one connects explicitly or relies on a call that attaches by itself.
class ConnectionTest : public DatabaseFixture {};

TEST_F(ConnectionTest, ListsUserTablesOnly) {
    // Nothing has attached yet, so the listing must do it, as the next check confirms.
    EXPECT_TRUE(connection->ListUserTables().empty());
    EXPECT_TRUE(connection->Connected());
    // The quoted name ends in two blanks, which the listing must trim to "t2". The view must be
    // left out.
    db->Execute({"create table T1 (A integer)", "create table \"t2  \" (A integer)",
                 "create view V1 as select A from T1"});
    auto tables = connection->ListUserTables();
    // Sorted here so that the test doesn't depend on the listing's order; "T1" comes first because
    // capitals sort before small letters.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"T1", "t2"}));
}

// Reads of the catalogue within a session, or under a hold, share one
// transaction; its prepared statements go with the attachment.
TEST_F(ConnectionTest, CatalogueReadsShareOneTransactionAndOutliveNoAttachment) {
    db->Execute("create table T (ID integer not null primary key)");
    connection->ConnectDatabase();
    const std::vector<std::string> key{"ID"};
    Transaction& catalogue = connection->CatalogueTransaction();
    {
        CatalogueSession outer(*connection);
        {
            // Sessions nest: the end of the inner one must leave the transaction running, and only
            // the end of the outer one closes it.
            CatalogueSession inner(*connection);
            EXPECT_EQ(inner.PrimaryKey("T"), key);
        }
        EXPECT_TRUE(catalogue.Active());  // the outer session's
        EXPECT_EQ(outer.PrimaryKey("T"), key);
    }
    EXPECT_FALSE(catalogue.Active());
    {
        // A hold starts nothing itself. It keeps alive the transaction that the first read starts,
        // so the two temporary sessions below, each gone at the end of its statement, share it.
        CatalogueHold hold(*connection);
        EXPECT_FALSE(catalogue.Active());  // the first read starts it
        EXPECT_EQ(CatalogueSession(*connection).PrimaryKey("T"), key);
        EXPECT_TRUE(catalogue.Active());
        EXPECT_EQ(CatalogueSession(*connection).PrimaryKey("T"), key);
    }
    EXPECT_FALSE(catalogue.Active());
    // A statement kept past its attachment would be a dead handle.
    connection->DisconnectDatabase();
    connection->ConnectDatabase();
    EXPECT_EQ(CatalogueSession(*connection).PrimaryKey("T"), key);
}

TEST_F(ConnectionTest, DialectIsLoweredToTheDatabasesOwn) {
    MakeDatabase(1, 3);
    connection->ConnectDatabase();
    EXPECT_EQ(connection->DatabaseSQLDialect(), 1);
    EXPECT_EQ(connection->SQLDialect(), 1);
    // While attached, the database's dialect is the ceiling: 3 is above 1 and is refused, leaving
    // 1 in place.
    EXPECT_EQ(ErrorOf([&] { connection->SetSQLDialect(3); }), "SQL Dialect Invalid");
    EXPECT_EQ(connection->SQLDialect(), 1);
    EXPECT_EQ(ErrorOf([&] { connection->SetSQLDialect(0); }), "SQL Dialect Invalid");
    connection->DisconnectDatabase();
    // With no attachment there is no ceiling, so 3 is accepted again.
    connection->SetSQLDialect(3);
    EXPECT_EQ(connection->SQLDialect(), 3);
}

TEST_F(ConnectionTest, TheOnDiskStructureIsReadAtTheAttach) {
    // Firebird 3's is 12, 4's and 5's 13 (the engine in the Firebird 4
    // chroot); it says which limits a statement keeps to.
    EXPECT_EQ(connection->OdsMajorVersion(), 0);
    connection->ConnectDatabase();
    // The number belongs to the attachment: it reads 0 before the attach and 0 again after the
    // detach.
    const int ods = connection->OdsMajorVersion();
    EXPECT_TRUE(ods == 12 || ods == 13) << ods;
    connection->DisconnectDatabase();
    EXPECT_EQ(connection->OdsMajorVersion(), 0);
}

TEST_F(ConnectionTest, NameRules) {
    connection->ConnectDatabase();
    connection->SetDatabaseName(db->Path());  // the same name is no change
    // A different name is refused while attached, so the name can't come to disagree with the open
    // database.
    EXPECT_EQ(ErrorOf([&] { connection->SetDatabaseName("/elsewhere.fdb"); }),
              "Cannot perform operation -- DB is currently open");
    connection->DisconnectDatabase();
    connection->SetDatabaseName("");
    EXPECT_EQ(ErrorOf([&] { connection->ConnectDatabase(); }), "Database name is missing");
    // An empty name gets the library's own message, a missing file the engine's I/O error. Only
    // the fixed start of the latter is matched, since the path follows it.
    connection->SetDatabaseName(dir.File("missing.fdb"));
    const std::string message = ErrorOf([&] { connection->ConnectDatabase(); });
    EXPECT_NE(message.find("I/O error during \"open\" operation for file"), std::string::npos) << message;
    EXPECT_FALSE(connection->Connected());
}

TEST_F(ConnectionTest, TheCharacterSetReachesTheServerAndAParameterLineWins) {
    // One attach: the set asked for by property, an optional parameter line, and the id both sides
    // must then report. In the fourth case the property says WIN1252 (53), but the lc_ctype line
    // makes it 21.
    struct Case {
        const char* set;  // nullptr: left as it is
        const char* paramLine;
        int serverSees;   // the attachment's character set, as the server reports it
    };
    // The lower-case and blank-padded names show that neither case nor surrounding blanks matter.
    const Case cases[] = {
        {nullptr, nullptr, kCharsetUtf8},  // UTF8 unless told otherwise
        {"win1252", nullptr, 53},
        {" NONE ", nullptr, kCharsetNone},
        {"WIN1252", "lc_ctype=ISO8859_1", 21},
        {"WIN1252", "ISC_DPB_LC_CTYPE=UTF8", kCharsetUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? c.set : "default");
        MakeDatabase();
        // The line is added to a copy of the present list, so the parameters already there are
        // kept.
        std::vector<std::string> params = connection->Params();
        if (c.paramLine) params.push_back(c.paramLine);
        connection->SetParams(params);
        if (c.set) connection->SetCharacterSet(c.set);
        connection->ConnectDatabase();
        // The connection's own idea of the set is checked first, then the server's; text would be
        // misread if the two differed.
        EXPECT_EQ(connection->ConnectionCharsetId(), c.serverSees);
        Transaction& tr = connection->CatalogueTransaction();
        // The query gets bare handles and no catalogue session is open, so the transaction is
        // started and ended by hand.
        tr.BeginTransaction();
        const auto rows = RunCatalogueQuery(connection->Handle(), tr.Handle(), 3,
                                            "select MON$CHARACTER_SET_ID from MON$ATTACHMENTS "
                                            "where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        tr.CommitTransaction();
        // CURRENT_CONNECTION narrows the table to this attachment, hence one row. The assert stops
        // the test before rows[0] could be read from an empty result.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].value_or(""), std::to_string(c.serverSees));
        connection->DisconnectDatabase();
        EXPECT_EQ(connection->ConnectionCharsetId(), kCharsetNone);
    }
    // The last case attached as UTF8 through its parameter line, yet the property still says
    // WIN1252: the line wins for the attach without rewriting the property.
    EXPECT_EQ(connection->CharacterSet(), "WIN1252");
    EXPECT_EQ(ErrorOf([&] { connection->SetCharacterSet("KLINGON"); }), "Character set 'KLINGON' is unknown");
    EXPECT_EQ(connection->CharacterSet(), "WIN1252");
}

// Conversions give nullopt when the text can't be carried over whole; they don't put in substitute
// characters.
TEST(CharsetTest, ConversionsAndCuts) {
    EXPECT_EQ(ToUtf8("A\xF1o \x80", 53), "Año €");
    EXPECT_EQ(FromUtf8("Año €", 53), "A\xF1o \x80");
    EXPECT_EQ(FromUtf8("Ωmega", 53), std::nullopt);          // WIN1252 lacks it
    EXPECT_EQ(FromUtf8("€", 21), std::nullopt);              // ISO8859_1 too
    EXPECT_EQ(ToUtf8("\xC3", kCharsetUtf8), std::nullopt);    // half a character
    EXPECT_EQ(ToUtf8("\xED\xA0\x80", kCharsetUtf8), std::nullopt);  // a surrogate
    EXPECT_EQ(ToUtf8("abc", kCharsetNone), std::nullopt);     // bytes without characters
    // Cuts count characters and never split one.
    EXPECT_EQ(WholeCharacterPrefix("ÑandÚes", kCharsetUtf8, 5, 0), std::string("ÑandÚ").size());
    // The last two arguments are a character limit and a byte limit, 0 meaning none. Ñ takes two
    // bytes in UTF-8, so a limit of two keeps it and a limit of one keeps nothing.
    EXPECT_EQ(WholeCharacterPrefix("ÑandÚes", kCharsetUtf8, 0, 2), 2u);
    EXPECT_EQ(WholeCharacterPrefix("ÑandÚes", kCharsetUtf8, 0, 1), 0u);
    // With both limits given the tighter one decides: 4 characters are 4 bytes in this one-byte
    // set, well under 20.
    EXPECT_EQ(WholeCharacterPrefix("abcdef", 53, 4, 20), 4u);
    // Shown to people: NONE by the connection's set when clean, else byte for byte.
    bool clean = false;
    // A lone F1 isn't valid UTF-8, so it is shown as the character with that code, ñ, and clean is
    // set to false.
    EXPECT_EQ(TextForPeople("A\xF1", kCharsetNone, kCharsetUtf8, &clean), "Añ");
    EXPECT_FALSE(clean);
    EXPECT_EQ(TextForPeople("Añ", kCharsetNone, kCharsetUtf8, &clean), "Añ");
    EXPECT_TRUE(clean);
    // Octets are shown as two hex digits per byte. The explicit length 2 is needed because the
    // literal starts with a zero byte, which would otherwise end the string.
    EXPECT_EQ(TextForPeople(std::string("\x00\xFF", 2), kCharsetOctets, kCharsetUtf8), "00FF");
    EXPECT_EQ(TextFromPeople("00ff", kCharsetOctets, kCharsetUtf8), std::string("\x00\xFF", 2));
    EXPECT_EQ(TextFromPeople("Añ", kCharsetNone, kCharsetUtf8), "A\xC3\xB1");
    // Text for a NONE column is encoded in the connection's set. Ω has no place in 53, so the
    // whole text is refused, although ñ alone would become F1.
    EXPECT_EQ(TextFromPeople("Ωñ", kCharsetNone, 53), std::nullopt);
    EXPECT_EQ(TextFromPeople("ñ", kCharsetNone, 53), "\xF1");
    // An assert, because the next line dereferences the result.
    ASSERT_NE(FindCharset("utf-8"), nullptr);
    EXPECT_EQ(FindCharset("utf-8")->id, kCharsetUtf8);
    EXPECT_EQ(FindCharset("KLINGON"), nullptr);
}

TEST_F(ConnectionTest, DisconnectCommitsItsTransactionsAndClosesItsCursorsOnly) {
    db->Execute({"create table T (A integer)", "insert into T values (1)"});
    // A second database with its own connection serves as the control: its cursor must survive the
    // other's disconnect.
    TestDatabase otherDb(dir, "other.fdb");
    otherDb.Execute({"create table T (A integer)", "insert into T values (1)"});
    Connection other("IBDatabaseOther");
    other.SetDatabaseName(otherDb.Path());
    Transaction otherTr("IBTransactionOther", &other);
    TableCursor otherCursor("IBTableOther", &other, &otherTr);
    otherCursor.SetTableName("T");
    // Neither the connection nor the transaction was started beforehand; opening the table does
    // both.
    otherCursor.OpenTable();

    Open("T");
    // A second transaction on the same connection, so the disconnect has more than the fixture's
    // own to end.
    Transaction writer("IBTransactionWriter", connection.get());
    writer.BeginTransaction();
    TableCursor writerCursor("IBTableWriter", connection.get(), &writer);
    writerCursor.SetTableName("T");
    writerCursor.DeleteAllRows();

    // Ends both transactions by committing. A rollback would bring the deleted row back, and the
    // count below would be 1.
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
    // A zero length and null buffer ask for the server's default transaction options.
    IscTeb teb{connection->Handle(), 0, nullptr};
    api.isc_start_multiple(status, &stray, 1, &teb);
    // The second element of the status vector holds the error code, 0 on success. Without a
    // running transaction the detach wouldn't be refused.
    ASSERT_EQ(status[1], 0);

    EXPECT_THROW(connection->DisconnectDatabase(), ServerError);
    EXPECT_TRUE(connection->Connected());
    // The handle must outlive the failure, or the second disconnect would have nothing to detach.
    EXPECT_NE(*connection->Handle(), 0u);

    // The refusal shut the attachment down; detaching again releases it.
    connection->DisconnectDatabase();
    EXPECT_FALSE(connection->Connected());
}

TEST_F(ConnectionTest, TransactionRules) {
    // Unlike opening a table, beginning a transaction doesn't attach by itself.
    EXPECT_EQ(ErrorOf([&] { transaction->BeginTransaction(); }), "Cannot perform operation -- DB is not open");
    EXPECT_EQ(ErrorOf([&] { transaction->CommitTransaction(); }), "Transaction is not active");
    EXPECT_EQ(ErrorOf([&] { transaction->SoftCommitTransaction(); }), "Transaction is not active");
    EXPECT_EQ(ErrorOf([&] { transaction->RollbackTransaction(); }), "Transaction is not active");
    // Deactivating tolerates an inactive transaction, where commit, soft commit and rollback raise
    // an error.
    transaction->DeactivateTransaction();  // nothing to do
    connection->ConnectDatabase();
    transaction->BeginTransaction();
    EXPECT_EQ(ErrorOf([&] { transaction->BeginTransaction(); }), "Transaction is active");
    transaction->DeactivateTransaction();
    EXPECT_FALSE(transaction->Active());
}

TEST_F(ConnectionTest, SoftCommitKeepsCursorsWhereTheyWereAndRollbackUndoesTheRest) {
    db->Execute({"create table T (ID integer not null primary key, A integer)"});
    Open("T");
    for (int i = 1; i <= 3; ++i) {
        cursor->Append();
        cursor->SetValue(0, Value::Integer(i));
        cursor->Post();
    }
    // Moves off the last appended row, so the position checked after the soft commit is a
    // deliberately chosen one.
    cursor->MoveTo(1);
    transaction->SoftCommitTransaction();
    EXPECT_TRUE(cursor->Active());
    EXPECT_EQ(cursor->RecNo(), 1);
    // The count is 3 only if the soft commit really committed the rows.
    EXPECT_EQ(db->Count("T"), 3);

    // Row 4 is posted after the soft commit, so the rollback drops it alone and the count stays 3.
    // Unlike the soft commit, it also closes the cursor.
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
    transaction->CommitTransaction();
    // The second transaction isn't restarted by the test; once the first commits, a reread is
    // enough to show the row.
    secondCursor.RereadTable();
    EXPECT_EQ(secondCursor.RecordCount(), 1);
}

TEST_F(ConnectionTest, ActiveTransactionIsCommittedWhenItGoesAway) {
    db->Execute({"create table T (ID integer)", "insert into T values (1)"});
    connection->ConnectDatabase();
    {
        Transaction tr("IBTransactionScoped", connection.get());
        tr.BeginTransaction();
        // Declared after the transaction, so destroyed before it. The transaction then commits in
        // its destructor while the connection is still attached.
        TableCursor c("IBTableScoped", connection.get(), &tr);
        c.SetTableName("T");
        c.DeleteAllRows();
    }
    EXPECT_EQ(db->Count("T"), 0);
}

TEST(ClientLibraryTest, MissingLibraryFailsCreationWithItsMessage) {
    // The threadsafe style runs the test in a freshly started process, where no earlier test can
    // have loaded the client library already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TOLVANE_FBCLIENT", "libnot-there.so.9", 1);
            try {
                // The failure must come from the constructor, before any attach is tried.
                Connection c("IBDatabaseOrigen");
            } catch (const DataError& e) {
                std::fprintf(stderr, "%s", e.what());
                // Status 3 is reached only through the caught error; a successful construction
                // exits with 0 and fails the test. The message goes to stderr because that is what
                // EXPECT_EXIT matches.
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
    // Serves as the proof of a good login too, since the listing attaches by itself.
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
    // The password is right this time, so only the empty user name can cause the refusal.
    EXPECT_EQ(ErrorOf([&] { connection->ConnectDatabase(); }), refused);
}
