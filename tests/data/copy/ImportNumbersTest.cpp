// Numbers arrive as the server gives them: NUMERIC and DECIMAL of any
// scale and doubles written into texts keep every digit. On the embedded
// engine and over the server.
#include "ImportRun.h"

#include <cstdio>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

// Rows stored through a cursor, their values as parameters: a double
// arrives as it is, where the server's reading of a literal may miss it by
// a unit of its last digit.
void InsertRows(TestDatabase& db, const std::string& table, const std::vector<std::vector<Value>>& rows) {
    db.Release();
    Connection connection("IBDatabaseFilas");
    connection.SetDatabaseName(db.Path());
    connection.SetParams({"USER_NAME=SYSDBA"});
    connection.SetSQLDialect(db.Dialect());
    Transaction transaction("IBTransactionFilas", &connection);
    TableCursor cursor("IBTableFilas", &connection, &transaction);
    cursor.SetTableName(table);
    cursor.OpenTable();
    for (const std::vector<Value>& row : rows) {
        cursor.Append();
        for (size_t i = 0; i < row.size(); ++i) cursor.SetValue(static_cast<int>(i), row[i]);
        cursor.Post();
    }
    cursor.CloseTable();  // commits: its opening started the transaction
}

}  // namespace

class ImportNumbersTest : public ImportRunTest {};

INSTANTIATE_TEST_SUITE_P(Engines, ImportNumbersTest, ::testing::Values(Engine::Embedded, Engine::Server), EngineName);

// NUMERIC and DECIMAL of 5 decimals or more, and doubles, into texts: every
// digit, and back into numbers: the same values.
TEST_P(ImportNumbersTest, NumbersKeepEveryDigitInATextAndBack) {
    origin->Execute("create table T (ID integer not null primary key, N10 numeric(18,10), D6 decimal(9,6), "
                    "D double precision)");
    const double doubles[] = {0.1 + 0.2, 1157.3274690512214, 1e20, -12345678.123456789};
    InsertRows(*origin, "T",
               {{Value::Integer(1), Value::Text("12345678.1234567891"), Value::Text("123.456789"),
                 Value::Float(doubles[0])},
                {Value::Integer(2), Value::Text("-99999999.9999999999"), Value::Text("-999.999999"),
                 Value::Float(doubles[1])},
                {Value::Integer(3), Value::Text("0.0000000001"), Value::Text("0.000001"), Value::Float(doubles[2])},
                {Value::Integer(4), Value::Text("922337203.6854775807"), Value::Text("2147.483647"),
                 Value::Float(doubles[3])}});
    destination->Execute("create table T (ID integer not null primary key, N10 varchar(40), D6 varchar(40), "
                         "D varchar(40))");
    const std::vector<std::string> mapping = {"ID=ID", "N10=N10", "D6=D6", "D=D"};
    Outcome out = Run(*destination, "T", mapping, 0);
    ASSERT_EQ(out.stored, 4) << out.failure;
    EXPECT_EQ(destination->Query("select ID, N10, D6, D from T order by ID"),
              (Rows{{"1", "12345678.1234567891", "123.456789", "0.30000000000000004"},
                    {"2", "-99999999.9999999999", "-999.999999", "1157.3274690512214"},
                    {"3", "0.0000000001", "0.000001", "1e+20"},
                    {"4", "922337203.6854775807", "2147.483647", "-12345678.12345679"}}));

    // Back: the texts into the origin's types give the origin's values.
    auto back = std::make_unique<TestDatabase>(dir, "vuelta.fdb");
    back->Execute("create table T (ID integer not null primary key, N10 numeric(18,10), D6 decimal(9,6), "
                  "D double precision)");
    std::swap(origin, destination);
    out = Run(*back, "T", mapping, 0);
    std::swap(origin, destination);
    ASSERT_EQ(out.stored, 4) << out.failure;
    EXPECT_EQ(back->Query("select ID, N10, D6 from T order by ID"), origin->Query("select ID, N10, D6 from T order by ID"));
    Point(dm.IBDatabaseDestino, *back);
    dm.IBTableDestino.SetTableName("T");
    dm.IBTableDestino.OpenTable();
    for (double d : doubles) {
        EXPECT_EQ(dm.IBTableDestino.GetValue(3), Value::Float(d));
        dm.IBTableDestino.Next();
    }
}
