// The statements written from a table's description, without a database.
#include "data/common/Errors.h"
#include "data/cursors/TableStatements.h"

#include <gtest/gtest.h>

using namespace tolvane::data;

namespace {

// Checks the SQL text written from a table's description, which holds its name, dialect, key
// columns and fields. One table of cases gives the exact text expected for the row query, insert,
// update, delete, row identifier lookup and delete of all rows. A second one gives names that
// can't be written and says which writers must refuse them with a DataError. The writers take only
// the description, so no connection is needed.
FieldDef Field(const char* name, bool readOnly = false) {
    FieldDef f;
    f.name = name;
    f.readOnly = readOnly;
    return f;
}

// The shown texts name each parameter after its field, while the sent ones have a question mark in
// the same place. Values therefore have to be bound in the order of the text. The cases are filled
// in by position, so a new member here needs its place in each of them.
struct Case {
    const char* what;
    TableDescription table;
    const char* rowQuery;
    const char* insertShown;
    const char* insertSent;
    const char* updateShown;
    const char* updateSent;
    const char* deleteShown;
    const char* deleteSent;
    const char* rowIdLookup;
    const char* deleteAll;
};

// In an update the row identifier is the last parameter: with ID and NOMBRE it is the third.
// Computed fields take no parameter, so T with four fields and two of them computed has two in its
// insert. The key columns order the row query and find the identifier, so both parts disappear
// without a key. A quote inside a name is doubled, x"y becoming "x""y", and in the shown text the
// colon stands before the opening quote.
const Case kCases[] = {
    {"keyed table",
     {"CLIENTES", 3, {"ID"}, {Field("ID"), Field("NOMBRE")}},
     "select CLIENTES.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from CLIENTES order by ID",
     "insert into CLIENTES (ID, NOMBRE) values (:ID, :NOMBRE)",
     "insert into CLIENTES (ID, NOMBRE) values (?, ?)",
     "update CLIENTES set ID = :ID, NOMBRE = :NOMBRE where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "update CLIENTES set ID = ?, NOMBRE = ? where RDB$DB_KEY = ?",
     "delete from CLIENTES where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "delete from CLIENTES where RDB$DB_KEY = ?",
     "select RDB$DB_KEY from CLIENTES where ID = ?",
     "delete from CLIENTES"},
    {"no primary key: no order and no row-id lookup",
     {"SINCLAVE", 3, {}, {Field("A")}},
     "select SINCLAVE.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from SINCLAVE",
     "insert into SINCLAVE (A) values (:A)",
     "insert into SINCLAVE (A) values (?)",
     "update SINCLAVE set A = :A where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "update SINCLAVE set A = ? where RDB$DB_KEY = ?",
     "delete from SINCLAVE where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "delete from SINCLAVE where RDB$DB_KEY = ?",
     "",
     "delete from SINCLAVE"},
    {"computed fields are left out of the change statements",
     {"T", 3, {"K1", "K2"}, {Field("K1"), Field("TOTAL", true), Field("K2"), Field("DOBLE", true)}},
     "select T.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from T order by K1, K2",
     "insert into T (K1, K2) values (:K1, :K2)",
     "insert into T (K1, K2) values (?, ?)",
     "update T set K1 = :K1, K2 = :K2 where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "update T set K1 = ?, K2 = ? where RDB$DB_KEY = ?",
     "delete from T where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "delete from T where RDB$DB_KEY = ?",
     "select RDB$DB_KEY from T where K1 = ? and K2 = ?",
     "delete from T"},
    {"names that need quotes in dialect 3",
     {"Mis Datos", 3, {"Año"}, {Field("Año"), Field("DATE"), Field("x\"y")}},
     "select \"Mis Datos\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"Mis Datos\" order by \"Año\"",
     "insert into \"Mis Datos\" (\"Año\", \"DATE\", \"x\"\"y\") values (:\"Año\", :\"DATE\", :\"x\"\"y\")",
     "insert into \"Mis Datos\" (\"Año\", \"DATE\", \"x\"\"y\") values (?, ?, ?)",
     "update \"Mis Datos\" set \"Año\" = :\"Año\", \"DATE\" = :\"DATE\", \"x\"\"y\" = :\"x\"\"y\" "
     "where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "update \"Mis Datos\" set \"Año\" = ?, \"DATE\" = ?, \"x\"\"y\" = ? where RDB$DB_KEY = ?",
     "delete from \"Mis Datos\" where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "delete from \"Mis Datos\" where RDB$DB_KEY = ?",
     "select RDB$DB_KEY from \"Mis Datos\" where \"Año\" = ?",
     "delete from \"Mis Datos\""},
    {"dialect 1 writes regular names upper case, unquoted",
     {"clientes", 1, {"ID"}, {Field("ID"), Field("nombre")}},
     "select CLIENTES.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from CLIENTES order by ID",
     "insert into CLIENTES (ID, NOMBRE) values (:ID, :NOMBRE)",
     "insert into CLIENTES (ID, NOMBRE) values (?, ?)",
     "update CLIENTES set ID = :ID, NOMBRE = :NOMBRE where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "update CLIENTES set ID = ?, NOMBRE = ? where RDB$DB_KEY = ?",
     "delete from CLIENTES where RDB$DB_KEY = :IBX_INTERNAL_DBKEY",
     "delete from CLIENTES where RDB$DB_KEY = ?",
     "select RDB$DB_KEY from CLIENTES where ID = ?",
     "delete from CLIENTES"},
};

}  // namespace

TEST(TableStatementsTest, WritesEveryStatementFromTheDescription) {
    for (const Case& c : kCases) {
        // Adds the case's description to any failure below, since the expectations alone don't
        // tell which table they were about.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RowQueryText(c.table), c.rowQuery);
        const StatementText insert = InsertText(c.table), update = UpdateText(c.table), remove = DeleteText(c.table);
        EXPECT_EQ(insert.shown, c.insertShown);
        EXPECT_EQ(insert.sent, c.insertSent);
        EXPECT_EQ(update.shown, c.updateShown);
        EXPECT_EQ(update.sent, c.updateSent);
        EXPECT_EQ(remove.shown, c.deleteShown);
        EXPECT_EQ(remove.sent, c.deleteSent);
        EXPECT_EQ(RowIdLookupText(c.table), c.rowIdLookup);
        EXPECT_EQ(DeleteAllText(c.table), c.deleteAll);
    }
}

TEST(TableStatementsTest, NamesThatCannotBeWrittenAreRefusedBeforeAnyText) {
    // Which writers meet the bad name, and so must refuse it.
    struct Refusal {
        // The flags say which writers must refuse the description. Those left false must succeed,
        // so a name that a statement doesn't use must not stop it.
        const char* what;
        TableDescription table;
        // The flag changes stands for insert and update, and deletes for the delete of one row and
        // of all. A bad field stops only the changes, since the row query uses a star. A bad key
        // column stops only the row query's order and the lookup; it is kept out of the field list
        // so that the changes don't meet it.
        bool rowQuery, changes, deletes, rowIdLookup;
    } cases[] = {
        {"no table name", {"", 3, {"A"}, {Field("A")}}, true, true, true, true},
        {"dialect 1 can't quote the table", {"Mis Datos", 1, {"A"}, {Field("A")}}, true, true, true, true},
        {"nor a field", {"T", 1, {"A"}, {Field("A"), Field("X; DELETE FROM Y")}}, false, true, false, false},
        {"nor a key column", {"T", 1, {"A\xC3\xB1o"}, {Field("B")}}, true, false, false, true},
    };
    // Only a DataError counts as a refusal. Any other exception passes through and fails the test.
    auto refused = [](auto write) {
        try {
            write();
        } catch (const DataError&) {
            return true;
        }
        return false;
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // The text itself is thrown away: here it only matters whether writing it threw.
        EXPECT_EQ(refused([&] { RowQueryText(c.table); }), c.rowQuery);
        EXPECT_EQ(refused([&] { InsertText(c.table); }), c.changes);
        EXPECT_EQ(refused([&] { UpdateText(c.table); }), c.changes);
        EXPECT_EQ(refused([&] { DeleteText(c.table); }), c.deletes);
        EXPECT_EQ(refused([&] { DeleteAllText(c.table); }), c.deletes);
        EXPECT_EQ(refused([&] { RowIdLookupText(c.table); }), c.rowIdLookup);
    }
}
