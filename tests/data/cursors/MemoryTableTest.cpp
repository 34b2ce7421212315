// The memory table and the data module's objects.
#include "CursorFixture.h"

#include "data/DataModule.h"
#include "data/copy/FieldCopy.h"
#include "data/cursors/MemoryTable.h"

using namespace tolvane::data;
using namespace tolvane::test;

// The fixture's database, connection and cursor serve as a source of columns; the table itself is
// made anew for each test. Its name matters, since it opens the message of an error such as the
// one on an open dataset.
class MemoryTableTest : public DatabaseFixture {
protected:
    MemoryTable table{"ResultadoTable"};
};

// The columns come from a cursor in three states: open, closed after an opening, and never opened.
// The memory table has to be closed each time it takes them.
TEST_F(MemoryTableTest, TakesTheColumnsOfACursor) {
    db->Execute({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
                 "create table T (ID integer not null primary key, N numeric(9,2), ESTADO D_ESTADO, "
                 "OBLIGADO integer not null, DOBLE computed by (ID * 2))"});
    Open("T");
    table.DefineColumnsLike(*cursor);
    EXPECT_EQ(table.Fields(), cursor->Fields());
    cursor->CloseTable();
    table.DefineColumnsLike(*cursor);  // the last opening's
    // Defining again replaces the columns and doesn't add to them: appended ones would make ten,
    // and the lists would differ.
    EXPECT_EQ(table.Fields(), cursor->Fields());

    // Never opened since its name was set: read from the system tables.
    TableCursor fresh("IBTableFresh", connection.get(), transaction.get());
    fresh.SetTableName("T");
    table.DefineColumnsLike(fresh);
    // The indexes below follow the order of the create statement: ID 0, N 1, ESTADO 2, OBLIGADO 3,
    // DOBLE 4.
    ASSERT_EQ(table.FieldCount(), 5);
    EXPECT_EQ(table.Field(1).kind, FieldKind::FixedPoint);
    // For a fixed-point column the size is its decimals: numeric(9,2) gives 2, not 9.
    EXPECT_EQ(table.Field(1).size, 2);
    // ESTADO is not null through its domain, but the domain also has a default, so a row may leave
    // it out. OBLIGADO is not null with no default, and is required.
    EXPECT_FALSE(table.Field(2).required);
    EXPECT_TRUE(table.Field(3).required);
    EXPECT_TRUE(table.Field(4).readOnly);

    table.Open();
    EXPECT_EQ(ErrorOf([&] { table.DefineColumnsLike(*cursor); }),
              "ResultadoTable: Cannot perform this operation on an open dataset");
}

// An inserted row goes before the current one and is current once posted. So 1 is stored first, 2
// lands before 1 and 3 before 2, which reads back as 3, 2, 1.
TEST_F(MemoryTableTest, InsertsBeforeTheCurrentRowAndKeepsColumnsWhenClosed) {
    table.DefineColumns({{"ID", FieldKind::Integer}, {"NOMBRE", FieldKind::Text, 5}});
    table.Open();
    for (int i = 1; i <= 3; ++i) {
        table.Insert();
        table.SetValue(0, Value::Integer(i));
        // Twelve characters for a column of five: the text is cut to "nombr" without an error.
        table.SetValue(1, Value::Text("nombre largo"));
        table.Post();
    }
    std::vector<std::string> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.GetValue(0).ToText());
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "2", "1"}));
    // The row comes first and the field second: row 0, field 1.
    EXPECT_EQ(table.GetValueAt(0, 1).AsText(), "nombr");
    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldCount(), 2);
    table.Open();
    // Closing dropped the three rows, and opening again starts empty with the same two columns.
    EXPECT_EQ(table.RecordCount(), 0);
}

// A read-only column refuses SetValue at once, while a required one is checked only when the row
// is posted.
TEST_F(MemoryTableTest, ReadOnlyAndRequiredColumns) {
    FieldDef computed{"DOBLE", FieldKind::Integer};
    computed.readOnly = true;
    FieldDef required{"ESTADO", FieldKind::Text, 10};
    required.required = true;
    table.DefineColumns({computed, required});
    table.Open();
    table.Insert();
    EXPECT_EQ(ErrorOf([&] { table.SetValue(0, Value::Integer(2)); }), "Field 'DOBLE' cannot be modified");
    // A row copied in, as a refused row is recorded, fills read-only columns too.
    MemoryTable source{"Source"};
    source.DefineColumns({{"DOBLE", FieldKind::Integer}});
    source.Open();
    source.Insert();
    source.SetValue(0, Value::Integer(2));
    source.Post();
    std::string blobBuffer;
    // The copy writes into the row that table.Insert() began above: the refused SetValue left it
    // still being edited.
    FieldCopy::Plan(source, 0, table, 0, true).Run(source, table, blobBuffer);
    // The failed Post keeps the row and its values in edit, so filling ESTADO and posting again is
    // enough. The 2 copied into DOBLE is still there at the end.
    EXPECT_EQ(ErrorOf([&] { table.Post(); }), "Field 'ESTADO' must have a value");
    table.SetValue(1, Value::Text("ACTIVO"));
    table.Post();
    EXPECT_EQ(table.GetValue(0), Value::Integer(2));
}

class DataModuleTest : public ::testing::Test {
protected:
    TempDir dir;
};

// Constructing the module also sets the global DataModuleMain to it. The import tables are tied to
// transactions of their own, apart from those of the browse tables, so ending one of these doesn't
// end the other.
TEST_F(DataModuleTest, StartsWithItsObjectsDisconnectedAndWired) {
    TDataModuleMain dm;
    EXPECT_EQ(DataModuleMain, &dm);
    for (Connection* c : {&dm.IBDatabaseOrigen, &dm.IBDatabaseDestino}) {
        EXPECT_FALSE(c->Connected());
        EXPECT_EQ(c->SQLDialect(), 1);
    }
    EXPECT_EQ(dm.IBTableOrigen.Database(), &dm.IBDatabaseOrigen);
    EXPECT_EQ(dm.IBTableOrigen.GetTransaction(), &dm.IBTransactionOrigen);
    EXPECT_EQ(dm.IBTableDestino.GetTransaction(), &dm.IBTransactionDestino);
    EXPECT_EQ(dm.IBTableOrigenImport.GetTransaction(), &dm.IBTransactionOrigenImport);
    EXPECT_EQ(dm.IBTableDestinoImport.Database(), &dm.IBDatabaseDestino);
    EXPECT_EQ(dm.IBTableDestinoImport.GetTransaction(), &dm.IBTransactionDestinoImport);
    EXPECT_EQ(dm.IBTransactionDestinoImport.DefaultDatabase(), &dm.IBDatabaseDestino);
    EXPECT_EQ(dm.IBTableOrigen.BufferChunks(), 1000);
    EXPECT_FALSE(dm.ResultadoTable.Active());
    EXPECT_EQ(dm.ResultadoTable.FieldCount(), 0);
}

// Nothing here begins or commits a transaction: what db reads after Post and after Delete shows
// that each of them did so itself.
TEST_F(DataModuleTest, BrowseTableEditsAreCommittedAtOnceAndTheCursorStaysOpen) {
    TestDatabase db(dir, "origen.fdb");
    db.Execute({"create table T (ID integer not null primary key, A integer)", "insert into T values (1, 1)"});
    TDataModuleMain dm;
    dm.IBDatabaseOrigen.SetDatabaseName(db.Path());
    dm.IBTableOrigen.SetTableName("T");
    // There is no ConnectDatabase before this: opening the table connects its database.
    dm.IBTableOrigen.OpenTable();
    dm.IBTableOrigen.Edit();
    dm.IBTableOrigen.SetValue(1, Value::Integer(5));
    dm.IBTableOrigen.Post();
    // The commit after Post must leave the cursor on its row, because the Delete below acts on
    // that row without opening the table again.
    EXPECT_TRUE(dm.IBTableOrigen.Active());
    EXPECT_EQ(db.Scalar("select A from T"), "5");
    dm.IBTableOrigen.Delete();
    EXPECT_EQ(db.Count("T"), 0);
}

// The inner block ends with the delete uncommitted and the import table still open. The module's
// destructor then has to commit: a rollback would leave the one row, and the count would be 1, not
// 0.
TEST_F(DataModuleTest, GoingAwayCommitsActiveTransactions) {
    TestDatabase db(dir, "destino.fdb");
    db.Execute({"create table T (ID integer)", "insert into T values (1)"});
    {
        TDataModuleMain dm;
        dm.IBDatabaseDestino.SetDatabaseName(db.Path());
        dm.IBDatabaseDestino.ConnectDatabase();
        dm.IBTransactionDestinoImport.BeginTransaction();
        dm.IBTableDestinoImport.SetTableName("T");
        dm.IBTableDestinoImport.DeleteAllRows();
        dm.IBTableDestinoImport.OpenTable();
    }
    EXPECT_EQ(DataModuleMain, nullptr);
    EXPECT_EQ(db.Count("T"), 0);
}

// What a field says of each value it can't take, and that the field keeps
// what it had. (The grid's SetValue says "Invalid value for field".)
TEST_F(MemoryTableTest, AValueAFieldCantTakeSaysWhatIsWrongWithIt) {
    // N and L get their ranges from a 64-bit integer and their decimals: N has two, so 2^63 / 100
    // gives 92233720368547758.08, and L, though of kind Float, has ten, so 2^63 / 10^10 gives
    // 922337203.6854775808. D has no decimals set and takes the range of a double.
    table.DefineColumns({{"I", FieldKind::Integer},
                         {"N", FieldKind::FixedPoint, 2, 18},
                         {"D", FieldKind::Float},
                         {"F", FieldKind::Date},
                         {"H", FieldKind::Time},
                         {"M", FieldKind::DateTime},
                         {"B", FieldKind::Boolean},
                         {"L", FieldKind::Float, 10, 0}});
    table.Open();
    table.Insert();
    // Some values sit right at a limit. 2147483647.6 rounds to 2147483648, one more than an
    // integer field holds, where cutting the fraction would have let it in. "1e400" does read as a
    // number and is out of range, while "NaN" isn't accepted as a number at all.
    struct Case {
        int field;
        Value value;
        ValueFault fault;
        const char* message;
    } cases[] = {
        {0, Value::Text("abc"), ValueFault::NotANumber,
         "Field 'I' can't hold the value: the text doesn't read as a number"},
        {0, Value::Integer(3000000000), ValueFault::OutOfRange,
         "Field 'I' can't hold the value: the number is out of its range, -2147483648 to 2147483647"},
        {0, Value::Float(2147483647.6), ValueFault::OutOfRange,
         "Field 'I' can't hold the value: the number is out of its range, -2147483648 to 2147483647"},
        {1, Value::Float(1e20), ValueFault::OutOfRange,
         "Field 'N' can't hold the value: the number is out of its range, -92233720368547758.08 to "
         "92233720368547758.07"},
        {1, Value::Text("1e20"), ValueFault::OutOfRange,
         "Field 'N' can't hold the value: the number is out of its range, -92233720368547758.08 to "
         "92233720368547758.07"},
        {2, Value::Text("NaN"), ValueFault::NotANumber,
         "Field 'D' can't hold the value: the text doesn't read as a number"},
        {2, Value::Text("1e400"), ValueFault::OutOfRange,
         "Field 'D' can't hold the value: the number is out of its range, -1.7976931348623157e+308 to "
         "1.7976931348623157e+308"},
        {3, Value::Text("2024-02-30"), ValueFault::NotADate,
         "Field 'F' can't hold the value: the text doesn't read as a date"},
        {4, Value::Text("08:00:00 -03:00"), ValueFault::NotATime,
         "Field 'H' can't hold the value: the text doesn't read as a time of day"},
        {5, Value::Text("2024-01-01 08:00:00 America/Sao_Paulo"), ValueFault::NotADateTime,
         "Field 'M' can't hold the value: the text doesn't read as a date and time"},
        {6, Value::Text("yes"), ValueFault::NotABoolean,
         "Field 'B' can't hold the value: the text doesn't read as TRUE or FALSE"},
        {0, Value::OfDate(DateFromCivil(2024, 1, 1)), ValueFault::OtherKind,
         "Field 'I' can't hold the value: a date can't be converted to it"},
        {6, Value::Integer(1), ValueFault::OtherKind,
         "Field 'B' can't hold the value: a number can't be converted to it"},
        {7, Value::Text("1e9"), ValueFault::OutOfRange,
         "Field 'L' can't hold the value: the number is out of its range, -922337203.6854775808 to "
         "922337203.6854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The field is emptied first, so that finding it null after the refusal shows that
        // TakeValue stored nothing.
        table.SetValue(c.field, Value());
        EXPECT_EQ(table.TakeValue(c.field, c.value), c.fault);
        EXPECT_TRUE(table.IsNull(c.field));
        // The message is built from the fault, the field's name and layout, and the value: the
        // layout is where the range comes from, and the value decides between "a date" and "a
        // number" when the kind is wrong.
        EXPECT_EQ(ValueFaultMessage(c.fault, table.Field(c.field).name, table.Layout().At(c.field), c.value),
                  c.message);
        // TakeValue returns the fault for the caller to handle, whereas SetValue throws, with one
        // general text whatever the fault.
        EXPECT_EQ(ErrorOf([&] { table.SetValue(c.field, c.value); }),
                  "Invalid value for field '" + table.Field(c.field).name + "'");
    }
    // What they take, converted as the server converts them.
    EXPECT_EQ(table.TakeValue(0, Value::Text(" 42 ")), ValueFault::None);
    // Spaces around the digits are ignored.
    EXPECT_EQ(table.GetValue(0), Value::Integer(42));
    EXPECT_EQ(table.TakeValue(1, Value::Float(1.0049999999999999)), ValueFault::None);
    // As a double this literal is the same number as 1.005, and it rounds up to 1.01, held as 101
    // with two decimals.
    EXPECT_EQ(table.GetValue(1), Value::Fixed(101, 2));
    EXPECT_EQ(table.TakeValue(1, Value::Text("1.0049999999999999")), ValueFault::None);
    // The same digits as text are rounded by what is written, just under the half, and give 1.00.
    // Turning the text into a double first would give 1.01 here too.
    EXPECT_EQ(table.GetValue(1), Value::Fixed(100, 2));
    EXPECT_EQ(table.TakeValue(7, Value::Text("-99999999.9999999999")), ValueFault::None);
    // All eighteen digits must survive. Doubles near this size lie more than 0.00000001 apart, so
    // a conversion through one would give -100000000.
    EXPECT_EQ(table.GetValue(7).ToText(), "-99999999.9999999999");
    // An emptied cell is no value, not a fault.
    EXPECT_EQ(table.TakeValue(0, Value::Text("")), ValueFault::None);
    // The field held 42 until now, so the empty text did clear it.
    EXPECT_TRUE(table.IsNull(0));
}
