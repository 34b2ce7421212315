#pragma once
// A connection, a transaction and a cursor over a fresh database file.

#include "TestSupport.h"
#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/common/Errors.h"
#include "data/cursors/TableCursor.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvane::test {

class DatabaseFixture : public ::testing::Test {
protected:
    // Makes the database in `dialect`; the connection asks for `clientDialect`.
    void MakeDatabase(int dialect = 3, int clientDialect = 3) {
        TearDown();
        db = std::make_unique<TestDatabase>(dir, "test" + std::to_string(++made) + ".fdb", dialect);
        connection = std::make_unique<data::Connection>("IBDatabaseTest");
        connection->SetDatabaseName(db->Path());
        connection->SetParams({"USER_NAME=SYSDBA", "PASSWORD=masterkey"});
        connection->SetSQLDialect(clientDialect);
        transaction = std::make_unique<data::Transaction>("IBTransactionTest", connection.get());
        cursor = std::make_unique<data::TableCursor>("IBTableTest", connection.get(), transaction.get());
    }
    void SetUp() override { MakeDatabase(); }
    void TearDown() override {
        cursor.reset();
        transaction.reset();
        connection.reset();
    }

    void Open(const std::string& table) {
        cursor->SetTableName(table);
        cursor->OpenTable();
    }
    std::string Text(int field) const { return cursor->GetValue(field).ToText(); }
    std::string Text(const char* field) const { return cursor->GetValue(cursor->FieldIndex(field)).ToText(); }

    TempDir dir;
    int made = 0;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<data::Connection> connection;
    std::unique_ptr<data::Transaction> transaction;
    std::unique_ptr<data::TableCursor> cursor;
};

// Runs f and returns the message of the DataError it throws ("" if none).
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const data::DataError& e) {
        return e.what();
    }
    return "";
}

}  // namespace tolvane::test
