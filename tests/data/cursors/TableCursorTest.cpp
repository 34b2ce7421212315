// Table cursors against real databases: statements, fields, values, rows.
#include "CursorFixture.h"

#include "data/DataModule.h"
#include "data/client/CatalogueQuery.h"

using namespace tolvane::data;
using namespace tolvane::test;

// Drives a table cursor against a real database and checks its SQL text, field descriptions, value
// conversions, navigation and messages. The usual path creates the schema through db, opens a
// table by name, works on rows through the cursor, and then checks the cursor's own view or the
// stored rows through db's queries. The cursor's changes belong to the fixture's transaction, so a
// test commits it, or closes a cursor whose opening started it, before asking db for the result.
// AppendRow leaves the new row current, and later edits and deletes rely on that.
class TableCursorTest : public DatabaseFixture {
protected:
    // Fields are looked up by name, so the pairs may come in any order and a field left out goes
    // as null. The dataset must be open and writable. Nothing is committed here: the caller does
    // that when db has to see the row.
    void AppendRow(std::initializer_list<std::pair<const char*, Value>> values) {
        cursor->Append();
        for (auto& [name, v] : values) cursor->SetValue(cursor->FieldIndex(name), v);
        cursor->Post();
    }
};

TEST_F(TableCursorTest, ReadsRowsInKeyOrderOrInTheServersOrder) {
    // The rows go in as 3, 1, 2, so reading them back as uno, dos, tres shows the order by of the
    // key and not the order of insertion.
    db->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(20))",
                 "insert into CLIENTES values (3, 'tres')", "insert into CLIENTES values (1, 'uno')",
                 "insert into CLIENTES values (2, 'dos')", "create table SINCLAVE (ID integer)",
                 "insert into SINCLAVE values (3)", "insert into SINCLAVE values (1)"});
    Open("CLIENTES");
    std::vector<std::string> seen;
    for (cursor->First(); !cursor->Eof(); cursor->Next()) seen.push_back(Text("NOMBRE"));
    EXPECT_EQ(seen, (std::vector<std::string>{"uno", "dos", "tres"}));

    cursor->CloseTable();
    Open("SINCLAVE");
    // Without a primary key there is no order by at all, so the first row is whichever the server
    // gives first, here the 3 that was inserted first.
    EXPECT_EQ(cursor->SelectSQL(), "select SINCLAVE.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from SINCLAVE");
    EXPECT_EQ(Text(0), "3");

    // A key of several columns orders by them in the key's order, not the table's.
    cursor->CloseTable();
    // The key is (B, A) while the table declares A before B. Ordering by the table's order would
    // give b1a1, b2a1, b1a2; the key's order gives b1a1, b1a2, b2a1, so the two can't be confused.
    db->Execute({"create table PARES (A integer not null, B integer not null, V varchar(5), primary key (B, A))",
                 "insert into PARES values (1, 2, 'b2a1')", "insert into PARES values (2, 1, 'b1a2')",
                 "insert into PARES values (1, 1, 'b1a1')"});
    Open("PARES");
    EXPECT_EQ(cursor->PrimaryKey(), (std::vector<std::string>{"B", "A"}));
    seen.clear();
    for (cursor->First(); !cursor->Eof(); cursor->Next()) seen.push_back(Text("V"));
    EXPECT_EQ(seen, (std::vector<std::string>{"b1a1", "b1a2", "b2a1"}));
}

TEST_F(TableCursorTest, StatementsAreWrittenAsSpecifiedInDialectOne) {
    // Works on a fresh dialect 1 database, so it has to come before any table is created.
    MakeDatabase(1, 1);
    db->Execute({"create table clientes (id integer not null primary key, nombre varchar(20), "
                 "doble computed by (id * 2))"});
    Open("clientes");
    // The names were typed in lower case and come out in upper case. The star still reads the
    // computed column DOBLE, but the insert and update below leave it out because the server
    // refuses values for it.
    EXPECT_EQ(cursor->SelectSQL(), "select CLIENTES.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from CLIENTES order by ID");
    EXPECT_EQ(cursor->InsertSQL(), "insert into CLIENTES (ID, NOMBRE) values (:ID, :NOMBRE)");
    EXPECT_EQ(cursor->UpdateSQL(),
              "update CLIENTES set ID = :ID, NOMBRE = :NOMBRE where RDB$DB_KEY = :IBX_INTERNAL_DBKEY");
    EXPECT_EQ(cursor->DeleteSQL(), "delete from CLIENTES where RDB$DB_KEY = :IBX_INTERNAL_DBKEY");
}

TEST_F(TableCursorTest, FieldKindsSizesAndPrecisions) {
    // The numeric columns come in pairs on either side of a change of kind: scale 0 against a
    // small scale, and a scale of 2 to 4 against a scale of 6.
    db->Execute(
        "create table TIPOS (C_CHAR char(10), C_VARCHAR varchar(40), C_SMALLINT smallint, C_INTEGER integer, "
        "C_N40 numeric(4,0), C_N42 numeric(4,2), C_N90 numeric(9,0), C_N93 numeric(9,3), C_N96 numeric(9,6), "
        "C_N180 numeric(18,0), C_N184 numeric(18,4), C_N186 numeric(18,6), C_D92 decimal(9,2), C_FLOAT float, "
        "C_DOUBLE double precision, C_DATE date, C_TIME time, C_TIMESTAMP timestamp, C_TEXT blob sub_type text, "
        "C_BIN blob sub_type binary, C_BOOL boolean, C_ARRAY integer[3])");
    Open("TIPOS");
    // What size and precision hold depends on the kind. Text keeps its length in size; fixed point
    // keeps the scale in size and the digits in precision, so numeric(9,3) gives 3 and 9. With
    // scale 0 a numeric becomes an integer kind wide enough for its digits: 4 gives SmallInt, 9
    // Integer, 18 LargeInt. With scale 6 it becomes Float, with the 6 kept in size. The entries
    // must stay in the order of the table's columns.
    struct Expected {
        const char* name;
        FieldKind kind;
        int size;
        int precision;
    } expected[] = {
        {"C_CHAR", FieldKind::Text, 10, 0},       {"C_VARCHAR", FieldKind::Text, 40, 0},
        {"C_SMALLINT", FieldKind::SmallInt, 0, 0}, {"C_INTEGER", FieldKind::Integer, 0, 0},
        {"C_N40", FieldKind::SmallInt, 0, 0},      {"C_N42", FieldKind::FixedPoint, 2, 4},
        {"C_N90", FieldKind::Integer, 0, 0},       {"C_N93", FieldKind::FixedPoint, 3, 9},
        {"C_N96", FieldKind::Float, 6, 0},         {"C_N180", FieldKind::LargeInt, 0, 0},
        {"C_N184", FieldKind::FixedPoint, 4, 18},  {"C_N186", FieldKind::Float, 6, 0},
        {"C_D92", FieldKind::FixedPoint, 2, 9},    {"C_FLOAT", FieldKind::Float, 0, kSinglePrecision},
        {"C_DOUBLE", FieldKind::Float, 0, 0},      {"C_DATE", FieldKind::Date, 0, 0},
        {"C_TIME", FieldKind::Time, 0, 0},         {"C_TIMESTAMP", FieldKind::DateTime, 0, 0},
        {"C_TEXT", FieldKind::TextBlob, 8, 0},     {"C_BIN", FieldKind::BinaryBlob, 8, 0},
        {"C_BOOL", FieldKind::Boolean, 0, 0},      {"C_ARRAY", FieldKind::Array, 8, 0},
    };
    // An assertion and not an expectation, because the loop below indexes expected by the cursor's
    // field count and would run past its end if the table had more columns.
    ASSERT_EQ(cursor->FieldCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < cursor->FieldCount(); ++i) {
        const FieldDef& f = cursor->Field(i);
        const Expected& e = expected[i];
        EXPECT_EQ(f.name, e.name);
        EXPECT_EQ(f.kind, e.kind) << e.name;
        EXPECT_EQ(f.size, e.size) << e.name;
        EXPECT_EQ(f.precision, e.precision) << e.name;
    }
    // Field 21 is C_ARRAY, the last of the 22 columns counted from 0. Declared as integer[3], it
    // has the bounds 1 to 3, since a lower bound that is not written is 1.
    EXPECT_EQ(cursor->Field(21).array, (ArrayShape{CatalogueType::Long, 0, 4, 0, {{1, 3}}}));
    // Boolean and array columns are written like the others, so both close the column list of the
    // insert.
    EXPECT_NE(cursor->InsertSQL().find("C_BOOL, C_ARRAY)"), std::string::npos) << cursor->InsertSQL();
    // Read without opening, the same fields.
    cursor->CloseTable();
    // The table name can only be changed on a closed cursor, which is why CloseTable comes first.
    cursor->SetTableName("");
    cursor->SetTableName("TIPOS");
    // Compares the whole definitions, so a property that only one of the two ways fills in shows
    // up here.
    EXPECT_EQ(cursor->ColumnDefinitionsFromCatalogue(), cursor->Fields());
}

TEST_F(TableCursorTest, DialectOneKinds) {
    MakeDatabase(1, 1);
    // A dialect 1 DATE also carries a time, hence DateTime. A numeric of more than 9 digits is
    // stored there as a double, so numeric(18,4) is a Float here while C_N184 above is fixed
    // point.
    db->Execute("create table T (D date, N numeric(18,4))");
    Open("T");
    EXPECT_EQ(cursor->Field(0).kind, FieldKind::DateTime);
    EXPECT_EQ(cursor->Field(1).kind, FieldKind::Float);
}

TEST_F(TableCursorTest, MarksComputedColumnsAndRequiredDomains) {
    db->Execute({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
                 "create table T (ID integer not null primary key, ESTADO D_ESTADO, "
                 "CON_DEFECTO integer default 5 not null, LIBRE integer default 7, "
                 "DOBLE computed by (ID * 2))"});
    Open("T");
    // Being not null is not enough to be required. ID and CON_DEFECTO say it on the column and
    // stay false; ESTADO gets both its not null and its default from a domain and is true.
    EXPECT_FALSE(cursor->Field(cursor->FieldIndex("ID")).required);
    EXPECT_TRUE(cursor->Field(cursor->FieldIndex("ESTADO")).required);
    EXPECT_FALSE(cursor->Field(cursor->FieldIndex("CON_DEFECTO")).required);
    EXPECT_TRUE(cursor->Field(cursor->FieldIndex("DOBLE")).readOnly);
    // Columns with a default are named in the insert like any other; only the computed DOBLE is
    // missing.
    EXPECT_EQ(cursor->InsertSQL(), "insert into T (ID, ESTADO, CON_DEFECTO, LIBRE) values (:ID, :ESTADO, "
                                   ":CON_DEFECTO, :LIBRE)");
    EXPECT_EQ(cursor->UpdateSQL().find("DOBLE"), std::string::npos);
}

TEST_F(TableCursorTest, EmptyFieldsGoAsNullWhateverTheDefault) {
    db->Execute({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
                 "create table T (ID integer not null primary key, ESTADO D_ESTADO, "
                 "OBLIGADO integer not null, LIBRE integer default 7)"});
    Open("T");

    // A NOT NULL domain with a default is checked before anything is sent.
    cursor->Append();
    // Fields 0 and 2 are filled in so that ESTADO, field 1, is the only one that can stop the
    // post.
    cursor->SetValue(0, Value::Integer(1));
    cursor->SetValue(2, Value::Integer(1));
    EXPECT_EQ(ErrorOf([&] { cursor->Post(); }), "Field 'ESTADO' must have a value");
    // A refused post leaves the new row in Insert state with its values. The steps below depend on
    // it: they correct the same row and post it again without another Append.
    EXPECT_EQ(cursor->State(), DataSetState::Insert);

    // A NOT NULL column without default: the server refuses the row.
    cursor->SetValue(1, Value::Text("X"));
    cursor->SetValue(2, Value());
    const std::string refused = ErrorOf([&] { cursor->Post(); });
    // Only the column's name is looked for, because the rest of the text comes from the server.
    EXPECT_NE(refused.find("OBLIGADO"), std::string::npos) << refused;
    EXPECT_EQ(cursor->State(), DataSetState::Insert);

    // A nullable column with a default stores NULL.
    cursor->SetValue(2, Value::Integer(9));
    cursor->Post();
    transaction->CommitTransaction();
    // The server applies a default only when the insert doesn't name the column. The cursor's
    // insert names LIBRE and sends null for it, so the default 7 is not used.
    EXPECT_EQ(db->Query("select LIBRE from T"), (std::vector<std::vector<std::string>>{{"<null>"}}));
}

TEST_F(TableCursorTest, ValueRules) {
    db->Execute("create table T (ID integer not null primary key, C char(5), V varchar(4), S smallint, "
                "N numeric(9,2), F double precision, D date, TM time, TS timestamp, B blob sub_type binary, "
                "X blob sub_type text)");
    Open("T");
    cursor->Append();
    // Looks the index up at each call, so it can be used again after the table is reopened below.
    auto field = [&](const char* n) { return cursor->FieldIndex(n); };
    cursor->SetValue(field("ID"), Value::Text("1"));
    cursor->SetValue(field("C"), Value::Text("ab"));
    cursor->SetValue(field("V"), Value::Text("abcdefg"));  // cut to 4
    cursor->SetValue(field("S"), Value::Integer(7));
    // 40000 is beyond the 32767 a smallint can hold. The value is refused when it is set, not when
    // the row is posted, and the 7 set before must survive.
    EXPECT_EQ(ErrorOf([&] { cursor->SetValue(field("S"), Value::Integer(40000)); }),
              "Invalid value for field 'S'");
    EXPECT_EQ(ErrorOf([&] { cursor->SetValue(field("S"), Value::Text("abc")); }), "Invalid value for field 'S'");
    EXPECT_EQ(cursor->GetValue(field("S")), Value::Integer(7));  // left as it was
    // A decimal comma is accepted in text. 12,5 in a numeric(9,2) is read back as 1250 with scale
    // 2, that is 12.50.
    cursor->SetValue(field("N"), Value::Text("12,5"));
    // 125 with scale 1 is 12.5, converted here from fixed point to a double.
    cursor->SetValue(field("F"), Value::Fixed(125, 1));
    cursor->SetValue(field("D"), Value::Text("2021-03-04"));
    cursor->SetValue(field("TM"), Value::Text("10:11:12"));
    cursor->SetValue(field("TS"), Value::Text("2021-03-04 10:11:12"));
    // The length 5 is given because the first byte is zero: without it the string would end there
    // and be empty.
    const std::string binary("\x00\x01\xff\x0d\x0a", 5);
    cursor->SetValue(field("B"), Value::Text(binary));
    // Longer than the 65535 bytes one blob segment can hold, so the text has to be written and
    // read in several pieces.
    const std::string longText(100000, 'x');
    cursor->SetValue(field("X"), Value::Text(longText));
    cursor->Post();
    transaction->CommitTransaction();

    // Opening again makes the checks below see what the server stored and not the values the
    // cursor held after Post.
    Open("T");
    EXPECT_EQ(Text("C"), "ab   ");  // CHAR keeps its blanks
    EXPECT_EQ(Text("V"), "abcd");
    EXPECT_EQ(cursor->GetValue(field("N")), Value::Fixed(1250, 2));
    EXPECT_EQ(Text("F"), "12.5");
    EXPECT_EQ(Text("D"), "2021-03-04");
    EXPECT_EQ(Text("TM"), "10:11:12");
    EXPECT_EQ(Text("TS"), "2021-03-04 10:11:12");
    EXPECT_EQ(cursor->GetValue(field("B")).AsText(), binary);
    EXPECT_EQ(cursor->GetValue(field("X")).AsText().size(), longText.size());

    // An empty text clears a field.
    cursor->Edit();
    // A varchar could hold a text of no length, but here it becomes null just as the numeric does.
    cursor->SetValue(field("V"), Value::Text(""));
    cursor->SetValue(field("N"), Value::Text(""));
    cursor->Post();
    EXPECT_TRUE(cursor->IsNull(field("V")));
    EXPECT_TRUE(cursor->IsNull(field("N")));
}

TEST_F(TableCursorTest, UpdatesAndDeletesByRowIdentifier) {
    db->Execute({"create table T (ID integer not null primary key, A varchar(10))", "insert into T values (1, 'a')",
                 "insert into T values (2, 'b')"});
    Open("T");
    // Opening stands on ID 1, so this moves to ID 2 for the edit. First then goes back to ID 1 for
    // the delete, which leaves only the changed row.
    cursor->Next();
    cursor->Edit();
    cursor->SetValue(1, Value::Text("B"));
    cursor->Post();
    cursor->First();
    cursor->Delete();
    // A row inserted through the cursor can be changed at once.
    AppendRow({{"ID", Value::Integer(3)}, {"A", Value::Text("c")}});
    // The new row did not come from the select, so it brought no RDB$DB_KEY with it. The update
    // finds its row by that identifier, so the cursor must have obtained it after the insert.
    cursor->Edit();
    cursor->SetValue(1, Value::Text("C"));
    cursor->Post();
    transaction->CommitTransaction();
    EXPECT_EQ(db->Query("select ID, A from T order by ID"),
              (std::vector<std::vector<std::string>>{{"2", "B"}, {"3", "C"}}));
}

TEST_F(TableCursorTest, DeletesByRowIdentifierWhateverTheFirstFieldIs) {
    // The delete statement's one parameter is the row identifier, never
    // described like the table's first field.
    const char* firstColumns[] = {"N numeric(9,2)", "N varchar(3)", "N timestamp"};
    // Each first column has a type unlike a row identifier: a scaled number, a short text and a
    // timestamp. A parameter described as any of them could not carry the identifier properly.
    for (const char* first : firstColumns) {
        SCOPED_TRACE(first);
        // A new database for each pass, so that T can be created again with another first column.
        MakeDatabase();
        db->Execute({std::string("create table T (") + first + ", ID integer not null primary key)",
                     "insert into T (ID) values (1)", "insert into T (ID) values (2)"});
        Open("T");
        // The rows are read in key order, so the current row after opening is ID 1 and ID 2 must
        // be the one left.
        cursor->Delete();
        transaction->CommitTransaction();
        EXPECT_EQ(db->Query("select ID from T"), (std::vector<std::vector<std::string>>{{"2"}}));
    }
}

TEST_F(TableCursorTest, ChangingARowDeletedElsewhereIsReported) {
    db->Execute({"create table T (ID integer not null primary key)", "insert into T values (1)"});
    Open("T");
    db->Execute("delete from T");
    // Our snapshot still shows the row, but it has gone at the server.
    const std::string message = ErrorOf([&] { cursor->Delete(); });
    EXPECT_FALSE(message.empty());
}

TEST_F(TableCursorTest, RereadShowsCommittedRowsAndReturnsToTheCurrentRow) {
    db->Execute({"create table T (ID integer not null primary key)"});
    // Keys 10 to 50 leave gaps, so that rows can be added before the current one later.
    for (int i = 1; i <= 5; ++i) db->Execute("insert into T values (" + std::to_string(i * 10) + ")");
    Open("T");
    // Positions count from 0, so 3 is the row 40 and Next reaches 50.
    cursor->MoveTo(3);
    cursor->Next();
    ASSERT_EQ(Text(0), "50");
    // Both new rows sort before 50 and push it from position 4 to 6. Going back to the old
    // position would land on 30, so the reread has to find the row by what identifies it.
    db->Execute({"insert into T values (5)", "insert into T values (15)"});
    cursor->RereadTable();
    EXPECT_EQ(Text(0), "50");
    cursor->FetchAllRows();
    // The 5 first rows and the 2 added ones. The count is complete only after FetchAllRows, which
    // must not move the current row.
    EXPECT_EQ(cursor->RecordCount(), 7);
    EXPECT_EQ(Text(0), "50");

    db->Execute("delete from T where ID = 50");
    cursor->RereadTable();
    EXPECT_EQ(cursor->RecNo(), 0);  // gone: the first row is current
    EXPECT_EQ(ErrorOf([&] {
                  cursor->CloseTable();
                  cursor->RereadTable();
              }),
              "IBTableTest: Cannot perform this operation on a closed dataset");
}

TEST_F(TableCursorTest, OpeningReadsOneRowAndFetchAllReadsTheRest) {
    // The block inserts the keys 0 to 2499 inside the server, in one statement instead of 2500.
    db->Execute({"create table T (ID integer not null primary key)",
                 "execute block as declare i integer = 0; begin while (i < 2500) do begin "
                 "insert into T values (:i); i = i + 1; end end"});
    connection->DisconnectDatabase();
    Open("T");  // connects on its own
    EXPECT_TRUE(connection->Connected());
    // RecordCount is the number of rows fetched so far, not the number in the table: one after
    // opening, and one more when Next steps past it.
    EXPECT_EQ(cursor->RecordCount(), 1);
    cursor->Next();
    EXPECT_EQ(cursor->RecordCount(), 2);
    cursor->FetchAllRows();
    EXPECT_EQ(cursor->RecordCount(), 2500);
    // Fetching the rest leaves the cursor on the row Next had reached.
    EXPECT_EQ(cursor->RecNo(), 1);
}

// A copy's destination is opened to append: its rows are not read, its new
// ones are stored, and an opening after it reads the table again.
TEST_F(TableCursorTest, OpenedToAppendItHoldsNoRowsAndStoresNewOnes) {
    db->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(10) not null)",
                 "insert into T values (1, 'uno')", "insert into T values (2, 'dos')"});
    cursor->SetTableName("T");
    // The table already has two rows, so a count of 0 and Eof show that none of them was read.
    cursor->OpenToAppend();
    EXPECT_TRUE(cursor->Active());
    EXPECT_EQ(cursor->RecordCount(), 0);
    EXPECT_TRUE(cursor->Eof());
    EXPECT_FALSE(cursor->ReadOnly());
    AppendRow({{"ID", Value::Integer(3)}, {"NOMBRE", Value::Text("tres")}});
    // Closing commits the transaction that opening started, so no explicit commit is needed before
    // Count looks for the new row.
    cursor->CloseTable();
    Open("T");
    cursor->FetchAllRows();
    EXPECT_EQ(cursor->RecordCount(), 3);
    EXPECT_EQ(db->Count("T"), 3);
}

TEST_F(TableCursorTest, DeleteAllRowsNeedsAnActiveTransaction) {
    db->Execute({"create table T (ID integer)", "insert into T values (1)"});
    cursor->SetTableName("T");
    // The table is never opened in this test, so nothing else would connect. With the connection
    // made, the missing transaction is the only reason left for the refusal.
    connection->ConnectDatabase();
    EXPECT_EQ(ErrorOf([&] { cursor->DeleteAllRows(); }), "Transaction is not active");
    EXPECT_EQ(db->Count("T"), 1);
    transaction->BeginTransaction();
    cursor->DeleteAllRows();
    transaction->CommitTransaction();
    EXPECT_EQ(db->Count("T"), 0);
}

TEST_F(TableCursorTest, CloseCommitsTheTransactionItsOpeningStarted) {
    db->Execute({"create table T (ID integer)"});
    // No transaction is active yet, so opening starts one, and closing has to end it.
    Open("T");
    EXPECT_TRUE(transaction->Active());
    cursor->CloseTable();
    EXPECT_FALSE(transaction->Active());
    cursor->CloseTable();  // nothing the second time

    transaction->BeginTransaction();
    Open("T");
    cursor->CloseTable();
    EXPECT_TRUE(transaction->Active());  // not this cursor's to end
}

TEST_F(TableCursorTest, MessagesAboutTheWholeCursorCarryItsName) {
    // A view over two tables has no single row identifier: it is read-only.
    db->Execute({"create table T (ID integer)", "create view V as select a.ID from T a join T b on a.ID = b.ID"});
    // No table name has been set yet. This message goes without the cursor's name, unlike the
    // others in this test.
    EXPECT_EQ(ErrorOf([&] { cursor->OpenTable(); }), "No Table Name assigned");
    Open("T");
    // U doesn't exist either, but the open dataset is what gets reported: the state is checked
    // when the name is set.
    EXPECT_EQ(ErrorOf([&] { cursor->SetTableName("U"); }),
              "IBTableTest: Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorOf([&] { cursor->FieldIndex("NOPE"); }), "IBTableTest: Field 'NOPE' not found");
    cursor->CloseTable();
    Open("V");
    EXPECT_TRUE(cursor->ReadOnly());
    // The refusal comes at Append, before any value can be set.
    EXPECT_EQ(ErrorOf([&] { cursor->Append(); }), "IBTableTest: Cannot modify a read-only dataset");
}

TEST_F(TableCursorTest, NamesFromTheCatalogueOpenTheSameTable) {
    // Quoted names keep their case, their blank and their non-ASCII letter, and DATE is a reserved
    // word in dialect 3. Each of them has to be quoted in every statement the cursor writes.
    db->Execute({"create table \"Mixed Case\" (\"Id\" integer not null primary key, \"A\xC3\xB1o\" integer, "
                 "\"DATE\" date)"});
    const auto tables = connection->ListUserTables();
    ASSERT_EQ(tables, std::vector<std::string>{"Mixed Case"});
    // The catalogue gives the name without quotes and it is passed on as it is; adding the quotes
    // is the cursor's work.
    Open(tables[0]);
    EXPECT_EQ(cursor->Field(1).name, "A\xC3\xB1o");
    AppendRow({{"Id", Value::Integer(1)}, {"A\xC3\xB1o", Value::Integer(2024)}, {"DATE", Value::Text("2024-01-02")}});
    transaction->CommitTransaction();
    EXPECT_EQ(db->Scalar("select \"A\xC3\xB1o\" from \"Mixed Case\""), "2024");
}

// A database copy opens its tables from facts read for all of them at once:
// each opening must come out as the one that reads its own table's facts.
TEST_F(TableCursorTest, FactsReadForManyTablesOpenThemAsTheirOwnDo) {
    db->Execute({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
                 "create table CABECERA (SERIE char(2) not null, NUMERO integer not null, ESTADO D_ESTADO, "
                 "TOTAL numeric(18,2), DOBLE computed by (NUMERO * 2), primary key (NUMERO, SERIE))",
                 "create table \"Mixed Case\" (\"Id\" integer not null primary key, NOTA varchar(20) character set WIN1252)",
                 "create table SIN_CLAVE (A integer not null, B blob sub_type text)",
                 "create view VISTA (NUMERO, A) as select c.NUMERO, s.A from CABECERA c join SIN_CLAVE s on s.A = c.NUMERO"});
    // What one opening finds out about its table. The defaulted comparison goes member by member,
    // so a single expectation covers fields, key, read-only state and insert text.
    struct Opened {
        std::vector<FieldDef> fields;
        std::vector<std::string> key;
        bool readOnly;
        std::string insert;
        bool operator==(const Opened&) const = default;
    };
    const std::vector<std::string> tables = {"CABECERA", "Mixed Case", "SIN_CLAVE", "VISTA"};
    auto open = [&](const std::string& table) {
        cursor->SetTableName(table);
        // Opening to append describes the table without reading its rows, which is what a copy
        // does with its destination.
        cursor->OpenToAppend();
        Opened o{cursor->Fields(), cursor->PrimaryKey(), cursor->ReadOnly(), cursor->InsertSQL()};
        cursor->CloseTable();
        return o;
    };
    // These openings have to be made before the prefetch exists, as they are the measure for those
    // made with it.
    std::vector<Opened> alone;
    for (const std::string& t : tables) alone.push_back(open(t));
    // The key comes in its own order although the table declares SERIE first. This and the next
    // line make sure the openings compared below have something to differ in.
    ASSERT_EQ(alone[0].key, (std::vector<std::string>{"NUMERO", "SERIE"}));
    ASSERT_TRUE(alone[3].readOnly);

    // The cursor is not told about the prefetch: it acts through the connection for as long as it
    // lives. NO_EXISTE is there because a name without a table must not spoil the facts of the
    // others.
    TableFactsPrefetch prefetch(*connection, {"CABECERA", "Mixed Case", "SIN_CLAVE", "VISTA", "NO_EXISTE"});
    for (size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(open(tables[i]), alone[i]) << tables[i];
    // A table the prefetch did not read opens from its own facts.
    db->Execute("create table NUEVA (ID integer not null primary key)");
    EXPECT_EQ(open("NUEVA").key, std::vector<std::string>{"ID"});
    // What it read is what an opening takes while it lives.
    db->Execute("alter table SIN_CLAVE add constraint PK_SIN_CLAVE primary key (A)");
    // The server has the key by now, yet the opening reports none. Code that alters a table while
    // a prefetch lives must not expect its openings to notice.
    EXPECT_TRUE(open("SIN_CLAVE").key.empty());
}

TEST_F(TableCursorTest, HostileTableNamesNeverRunAsSql) {
    db->Execute({"create table Y (ID integer)", "insert into Y values (1)"});
    // A plain name, one with quotes in its middle and one that arrives already quoted: each must
    // be taken as a single name, which no table has.
    for (const char* name : {"X; DELETE FROM Y", "X\" ; DELETE FROM \"Y", "\"X\" ; DELETE FROM Y; --"}) {
        cursor->SetTableName(name);
        EXPECT_FALSE(ErrorOf([&] { cursor->OpenTable(); }).empty()) << name;
        // DeleteAllRows refuses to work without an active transaction. Without this line that
        // refusal would satisfy the check and the name would never be tried.
        transaction->BeginTransaction();
        EXPECT_FALSE(ErrorOf([&] { cursor->DeleteAllRows(); }).empty()) << name;
        transaction->CommitTransaction();
    }
    EXPECT_EQ(db->Count("Y"), 1);

    MakeDatabase(1, 1);
    db->Execute({"create table Y (ID integer)", "insert into Y values (1)"});
    cursor->SetTableName("X; DELETE FROM Y");
    // Dialect 1 has no quoted identifiers, so such a name can't be written at all and is refused
    // with a message of its own.
    EXPECT_NE(ErrorOf([&] { cursor->OpenTable(); }).find("can't be written in SQL dialect 1"), std::string::npos);
    EXPECT_EQ(db->Count("Y"), 1);
}

TEST_F(TableCursorTest, AfterPostAndAfterDeleteHandlersRun) {
    db->Execute({"create table T (ID integer not null primary key)"});
    Open("T");
    int posts = 0, deletes = 0;
    cursor->AfterPost = [&](DataSet&) { ++posts; };
    cursor->AfterDelete = [&](DataSet&) { ++deletes; };
    // The appended row stays current, so Delete removes that same row. Nothing is committed: the
    // handlers follow Post and Delete, not the transaction.
    AppendRow({{"ID", Value::Integer(1)}});
    cursor->Delete();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(deletes, 1);
}
