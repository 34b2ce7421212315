// The import engine against real databases.
#include "CursorFixture.h"

#include "data/DataModule.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <tuple>

using namespace tolvane::data;
using namespace tolvane::test;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Records what the import does to its progress bar.
struct RecordingProgress : ProgressSink {
    // A maximum of -1 means that SetMaximum was never called, which keeps that case apart from an
    // import of no rows, where it is 0.
    int maximum = -1, position = 0, steps = 0, highest = 0;
    void SetMaximum(int m) override { maximum = m; }
    void StepIt() override {
        ++steps;
        // The position is raised first and then compared. highest keeps its peak when SetPosition
        // moves the bar back: after 120 steps and SetPosition(0), position is 0 and highest still
        // 120.
        highest = std::max(highest, ++position);
    }
    void SetPosition(int p) override { position = p; }
};

}  // namespace

// Gives each test a fresh origin and destination and a data module between them. A test fills the
// databases with Execute, calls Connect, runs Import, looks at the module and Refused, and calls
// Disconnect before it queries the destination. The members are destroyed in reverse order, so the
// module goes before the databases and the folder that holds them.
class ImportTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
    }
    // Connects both sides, as "Abrir Bases" does, and picks the origin table
    // in the origin list (the result table takes its columns from there).
    void Connect(const std::string& originTable) {
        // The test's own hold on both files is given up before the module connects to them by
        // path. Tests that connect a second time call Disconnect first.
        origin->Release();
        destination->Release();
        dm.IBDatabaseOrigen.SetDatabaseName(origin->Path());
        dm.IBDatabaseDestino.SetDatabaseName(destination->Path());
        dm.IBDatabaseOrigen.SetSQLDialect(3);
        dm.IBDatabaseDestino.SetSQLDialect(3);
        dm.IBDatabaseOrigen.ConnectDatabase();
        dm.IBDatabaseDestino.ConnectDatabase();
        dm.IBTableOrigen.SetTableName(originTable);
        dm.IBTableOrigen.OpenTable();
    }
    // Each mapping line reads "destination field=origin field". The fixture's progress is passed
    // on, and its counts add up over several imports in one test.
    int Import(const std::string& from, const std::string& to, std::vector<std::string> mapping,
               bool clear = false) {
        return dm.ImportTable(from, to, clear, mapping, progress);
    }
    // The result table, first row first, every column as text.
    Rows Refused() {
        Rows rows;
        // The result table isn't open when a run refused nothing, so a closed table means no rows
        // rather than an error.
        if (!dm.ResultadoTable.Active()) return rows;
        for (dm.ResultadoTable.First(); !dm.ResultadoTable.Eof(); dm.ResultadoTable.Next()) {
            std::vector<std::string> row;
            // NULL becomes "<null>" so that it differs from an empty text. The walk moves the
            // result table's own cursor and leaves it at the end.
            for (int i = 0; i < dm.ResultadoTable.FieldCount(); ++i)
                row.push_back(dm.ResultadoTable.IsNull(i) ? "<null>" : dm.ResultadoTable.GetValue(i).ToText());
            rows.push_back(row);
        }
        return rows;
    }
    void Disconnect() {
        dm.IBDatabaseOrigen.DisconnectDatabase();
        dm.IBDatabaseDestino.DisconnectDatabase();
    }

    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
    TDataModuleMain dm;
    RecordingProgress progress;
};

const char* kClientes = "create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30), SALDO numeric(12,2))";
// SALDO is 10.5 times the ID, so the sum over the 120 rows is 10.5 * 7260 = 76230, the figure the
// first test expects.
const char* kFill120 =
    "execute block as declare i integer = 1; begin while (i <= 120) do begin "
    "insert into CLIENTES values (:i, 'Cliente ' || :i, :i * 10.5); i = i + 1; end end";

// The plain case: no refusals, matching tables and one commit. It also pins down which of the
// module's tables and transactions are open afterwards.
TEST_F(ImportTableTest, CopiesEveryRowInOneTransaction) {
    origin->Execute({kClientes, kFill120});
    destination->Execute({kClientes});
    Connect("CLIENTES");
    EXPECT_EQ(Import("CLIENTES", "CLIENTES", {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO"}), 120);
    EXPECT_FALSE(dm.ResultadoTable.Active());
    EXPECT_EQ(progress.maximum, 120);
    EXPECT_EQ(progress.steps, 120);
    // The bar went all the way to 120 and was then set back to 0, which position alone couldn't
    // show.
    EXPECT_EQ(progress.highest, 120);
    EXPECT_EQ(progress.position, 0);
    // Afterwards: origin import pair closed, destination import table open in
    // a fresh transaction.
    EXPECT_FALSE(dm.IBTableOrigenImport.Active());
    EXPECT_FALSE(dm.IBTransactionOrigenImport.Active());
    EXPECT_TRUE(dm.IBTableDestinoImport.Active());
    EXPECT_TRUE(dm.IBTransactionDestinoImport.Active());
    EXPECT_FALSE(dm.IBTransactionDestino.Active());  // browse transactions untouched
    Disconnect();
    // The largest NOMBRE is "Cliente 99", not "Cliente 120", because texts are compared character
    // by character and '9' sorts after '1'.
    EXPECT_EQ(destination->Scalar("select count(*) || ' ' || sum(SALDO) || ' ' || max(NOMBRE) from CLIENTES"),
              "120 76230.00 Cliente 99");
}

TEST_F(ImportTableTest, RefusedRowsAreKeptMostRecentFirst) {
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(10), PADRE integer, "
                     "SALDO integer)",
                     "insert into T values (1, 'uno', 1, 5)", "insert into T values (2, 'dos', 1, -5)",
                     "insert into T values (3, 'tres', 9, 5)", "insert into T values (4, 'cuatro', 1, 5)",
                     "insert into T values (5, null, 1, 5)", "insert into T values (6, 'seis', 1, 5)"});
    // Each rule here refuses one origin row, while rows 1 and 6 satisfy them all. The row with ID
    // 4 is already present, so the origin's row 4 is a duplicate.
    destination->Execute({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
                          "create table PADRES (ID integer not null primary key)", "insert into PADRES values (1)",
                          "create table T (ID integer not null primary key, NOMBRE varchar(10) not null, "
                          "PADRE integer references PADRES, SALDO integer check (SALDO >= 0), ESTADO D_ESTADO)",
                          "insert into T values (4, 'ya', 1, 1, 'A')"});
    Connect("T");
    // ESTADO has no origin: "must have a value" for every row, so map it.
    std::vector<std::string> map = {"ID=ID", "NOMBRE=NOMBRE", "PADRE=PADRE", "SALDO=SALDO", "ESTADO=NOMBRE"};
    // Refused: 2 (check), 3 (foreign key), 4 (duplicate key), 5 (NULL NOMBRE and ESTADO).
    EXPECT_EQ(Import("T", "T", map), 2);
    // The refused rows hold the origin's values under the origin's four columns, so ESTADO, which
    // only the destination has, doesn't appear.
    EXPECT_EQ(Refused(), (Rows{{"5", "<null>", "1", "5"},
                               {"4", "cuatro", "1", "5"},
                               {"3", "tres", "9", "5"},
                               {"2", "dos", "1", "-5"}}));
    EXPECT_EQ(dm.ResultadoTable.Fields(), dm.IBTableOrigen.Fields());
    Disconnect();
    // Rows 1 and 6 come from the import; 4 is the row that was there before. A refused row doesn't
    // undo the good ones around it.
    EXPECT_EQ(destination->Query("select ID from T order by ID"), (Rows{{"1"}, {"4"}, {"6"}}));
}

TEST_F(ImportTableTest, MappingRules) {
    // The bytes of ñ are written as hex escapes, which end at the first character that isn't a hex
    // digit. The "o" that follows ends them here; a letter from a to f would be taken as part of
    // the escape.
    origin->Execute({"create table O (ID integer, NOMBRE varchar(10), CIUDAD varchar(10), \"a\xC3\xB1o\" integer)",
                     "insert into O values (1, 'Ana', 'Lugo', 2024)"});
    destination->Execute({"create table D (ID integer, NOMBRE varchar(10), LUGAR varchar(10), "
                          "CON_DEFECTO integer default 7, OTRO varchar(10), \"A\xC3\x91O\" integer)"});
    Connect("O");
    Import("O", "D",
           {"id=id",             // names compared without letter case
            "LUGAR=ciudad",      // origin name too
            "NOMBRE",            // no "=": never maps
            "NOMBRE=CIUDAD",     // the first line for a field counts
            "NOMBRE=NOMBRE",
            "CON_DEFECTO=",      // empty origin name: not mapped, NULL despite the default
            "OTRO=NO_EXISTE",    // unknown origin field: NULL, no message
            "a\xC3\xB1o=A\xC3\x91O"});  // letter case beyond ASCII: año names AÑO, AÑO names año
    Disconnect();
    // NOMBRE holds "Lugo", not "Ana": the line without "=" is passed over, NOMBRE=CIUDAD is the
    // first that counts, and NOMBRE=NOMBRE comes too late. CON_DEFECTO shows NULL instead of 7.
    EXPECT_EQ(destination->Query("select * from D"), (Rows{{"1", "Lugo", "Lugo", "<null>", "<null>", "2024"}}));
}

TEST_F(ImportTableTest, UnmappedNotNullColumnRefusesEveryRow) {
    origin->Execute({kClientes, kFill120});
    // NOMBRE is NOT NULL and no mapping line fills it, so the origin having a column of the same
    // name doesn't help: fields are never paired by name alone.
    destination->Execute({"create table CLIENTES (ID integer not null primary key, NOMBRE varchar(30) not null)"});
    Connect("CLIENTES");
    EXPECT_EQ(Import("CLIENTES", "CLIENTES", {"ID=ID"}), 0);
    EXPECT_EQ(Refused().size(), 120u);
    // Row 120 was refused last and so comes first.
    EXPECT_EQ(Refused().front()[0], "120");
}

TEST_F(ImportTableTest, ValueRules) {
    // Row 1 carries a value for each conversion. Row 2 has only an ID and a text that isn't a
    // number, so MALO alone decides its refusal.
    origin->Execute({"create table O (ID integer, VACIO varchar(10), LARGO varchar(20), FIJO char(6), "
                     "TEXTO blob sub_type text, BINARIO blob sub_type binary, NUMERO numeric(18,2), "
                     "CIFRA varchar(10), MALO varchar(10), FECHA timestamp, DOBLE computed by (ID * 2))",
                     "insert into O (ID, VACIO, LARGO, FIJO, TEXTO, BINARIO, NUMERO, CIFRA, MALO, FECHA) values "
                     "(1, '', 'abcdefghijklmnop', 'ab', 'un texto largo', x'00FF0D0A', 1234.56, '42', ' -7 ', "
                     "'2021-03-04 05:06:07')",
                     "insert into O (ID, MALO) values (2, 'x')"});
    // The types differ from the origin's on purpose: an integer goes into a text, a 16-letter text
    // into 5 characters, texts into integers, a timestamp into a date and a text blob into a
    // varchar.
    destination->Execute({"create table D (ID varchar(5), VACIO varchar(10), LARGO varchar(5), FIJO varchar(10), "
                          "TEXTO blob sub_type text, BINARIO blob sub_type binary, NUMERO numeric(9,2), "
                          "CIFRA integer, MALO integer, FECHA date, TEXTO_DE_BLOB varchar(100), "
                          "DOBLE computed by (1))"});
    Connect("O");
    EXPECT_EQ(Import("O", "D",
                     {"ID=ID", "VACIO=VACIO", "LARGO=LARGO", "FIJO=FIJO", "TEXTO=TEXTO", "BINARIO=BINARIO",
                      "NUMERO=NUMERO", "CIFRA=CIFRA", "MALO=MALO", "FECHA=FECHA", "TEXTO_DE_BLOB=TEXTO",
                      "DOBLE=DOBLE"}),
              1);
    // A text that doesn't read as a number refuses its row, never a NULL in its place.
    ASSERT_EQ(dm.Refusals.size(), 1u);
    EXPECT_EQ(dm.Refusals[0].message, "Field 'MALO' can't hold the value: the text doesn't read as a number");
    // The refused row keeps the origin's type: ID is the integer 2 here, although the destination
    // column is varchar(5).
    EXPECT_EQ(dm.ResultadoTable.GetValue(0), Value::Integer(2));
    Disconnect();
    // LARGO is cut to "abcde", FIJO keeps the padding of its char(6) origin, ' -7 ' reads as -7 in
    // spite of the spaces, and FECHA loses its time. DOBLE is 1, the destination's own formula,
    // and not the origin's ID * 2 = 2.
    EXPECT_EQ(destination->Query("select ID, VACIO, LARGO, '[' || FIJO || ']', cast(TEXTO as varchar(50)), "
                                 "NUMERO, CIFRA, MALO, FECHA, TEXTO_DE_BLOB, DOBLE from D"),
              (Rows{{"1", "", "abcde", "[ab    ]", "un texto largo", "1234.56", "42", "-7",
                     "2021-03-04", "un texto largo", "1"}}));
    // The blob is compared inside the server, so its bytes don't have to pass through a text on
    // the way to the test.
    EXPECT_EQ(destination->Scalar("select iif(BINARIO = x'00FF0D0A', 'same', 'diff') from D"), "same");
}

TEST_F(ImportTableTest, ClearFirstIsCommittedBeforeTheCopyAndSurvivesAFailure) {
    origin->Execute({"create table T (ID integer not null primary key, A varchar(10))", "insert into T values (1, 'x')",
                     "create table OTRA (ID integer, A integer)"});
    destination->Execute({"create table T (ID integer not null primary key, A varchar(10), check (ID < 2))",
                          "insert into T values (0, 'viejo')", "insert into T values (1, 'viejo')"});
    Connect("T");
    // Clear first with an empty result: nothing copied, the table emptied.
    EXPECT_EQ(Import("T", "T", {"ID=ID", "A=A"}, true), 1);
    Disconnect();
    // Only the origin's row is left, with 'x' in place of 'viejo'. Had the table not been emptied
    // first, ID 1 would have broken the primary key and been refused.
    EXPECT_EQ(destination->Query("select ID, A from T"), (Rows{{"1", "x"}}));

    // A refused row that can't be recorded ends the run: row 2 fails the
    // check, and the origin browse table's column A can't take the text 'y'.
    origin->Execute("insert into T values (2, 'y')");
    destination->Execute({"delete from T", "insert into T values (0, 'viejo')"});
    // The result table takes its columns from the browse table, now OTRA, whose A is an integer.
    // Row 1 is stored without touching the result table; row 2 fails the check (ID < 2), and
    // recording its 'y' then fails as well.
    Connect("OTRA");
    const std::string failure = ErrorOf([&] { Import("T", "T", {"ID=ID", "A=A"}, true); });
    EXPECT_EQ(failure, "Invalid value for field 'A'");
    EXPECT_EQ(progress.position, 0);
    // After a failure both import tables are closed and the destination has no open transaction,
    // unlike after a good run, which leaves the destination table open in a fresh one.
    EXPECT_FALSE(dm.IBTableOrigenImport.Active());
    EXPECT_FALSE(dm.IBTableDestinoImport.Active());
    EXPECT_FALSE(dm.IBTransactionDestinoImport.Active());
    Disconnect();
    EXPECT_EQ(destination->Count("T"), 0);  // the emptying stays; row 1 was rolled back
}

TEST_F(ImportTableTest, FailuresReachTheCallerUnchanged) {
    origin->Execute({"create table T (ID integer)", "insert into T values (1)"});
    // V joins the table to itself, and Firebird doesn't let such a view be written to. The import
    // therefore fails as a whole, before any row could be refused.
    destination->Execute({"create table T (ID integer)", "create view V as select a.ID from T a join T b on 1 = 1"});
    Connect("T");
    EXPECT_EQ(ErrorOf([&] { Import("T", "V", {"ID=ID"}); }), "IBTableDestinoImport: Cannot modify a read-only dataset");
    // The origin is taken from the argument, not from the browse table, which is still open on T.
    // The server's text varies around the table name, so only the name is looked for.
    EXPECT_NE(ErrorOf([&] { Import("NO_EXISTE", "T", {}); }).find("NO_EXISTE"), std::string::npos);
    dm.IBDatabaseDestino.DisconnectDatabase();
    // With the destination disconnected the import can't start, and the checks below show that the
    // origin's import transaction isn't left open by it.
    EXPECT_EQ(ErrorOf([&] { Import("T", "T", {"ID=ID"}); }), "Cannot perform operation -- DB is not open");
    EXPECT_EQ(progress.position, 0);
    EXPECT_FALSE(dm.IBTransactionOrigenImport.Active());
}

TEST_F(ImportTableTest, TableCopiedOntoItself) {
    origin->Execute({"create table T (ID integer not null primary key, A integer)", "insert into T values (1, 1)",
                     "insert into T values (2, 2)", "create table SIN (A integer)", "insert into SIN values (1)",
                     "insert into SIN values (2)"});
    // Origin and destination are two connections to one file, so Connect, which uses both
    // databases, doesn't fit here.
    origin->Release();
    dm.IBDatabaseOrigen.SetDatabaseName(origin->Path());
    dm.IBDatabaseDestino.SetDatabaseName(origin->Path());
    dm.IBDatabaseOrigen.SetSQLDialect(3);
    dm.IBDatabaseDestino.SetSQLDialect(3);
    dm.IBDatabaseOrigen.ConnectDatabase();
    dm.IBDatabaseDestino.ConnectDatabase();
    // The browse table is only named, not opened, and the refused rows of the next import are
    // still kept.
    dm.IBTableOrigen.SetTableName("T");
    EXPECT_EQ(Import("T", "T", {"ID=ID", "A=A"}), 0);  // every row violates the key
    EXPECT_EQ(Refused().size(), 2u);
    // SIN has no key, so nothing refuses the copies. The reading must not meet the rows being
    // inserted, or the copy would feed on itself: 2 rows become 4 and no more.
    EXPECT_EQ(Import("SIN", "SIN", {"A=A"}), 2);  // each row once more
    EXPECT_FALSE(dm.ResultadoTable.Active());      // the second run dropped the first run's rows
    Disconnect();
    EXPECT_EQ(origin->Count("SIN"), 4);
}

TEST_F(ImportTableTest, EmptyOriginWithClearFirst) {
    origin->Execute({"create table T (ID integer)"});
    destination->Execute({"create table T (ID integer)", "insert into T values (1)"});
    Connect("T");
    EXPECT_EQ(Import("T", "T", {"ID=ID"}, true), 0);
    // SetMaximum is called even when there is nothing to copy; without that call the value would
    // still be -1.
    EXPECT_EQ(progress.maximum, 0);
    EXPECT_FALSE(dm.ResultadoTable.Active());
    Disconnect();
    // With no rows to copy, the emptying still takes effect.
    EXPECT_EQ(destination->Count("T"), 0);
}

TEST_F(ImportTableTest, EachRefusalKeepsItsReasonInTheResultOrder) {
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(10), PADRE integer, "
                     "SALDO integer)",
                     "insert into T values (1, 'uno', 1, 5)", "insert into T values (2, 'dos', 1, -5)",
                     "insert into T values (3, 'tres', 9, 5)", "insert into T values (4, 'cuatro', 1, 5)",
                     "insert into T values (5, null, 1, 5)", "insert into T values (6, 'seis', 1, 5)"});
    destination->Execute({"create table PADRES (ID integer not null primary key)", "insert into PADRES values (1)",
                          "create table T (ID integer not null primary key, NOMBRE varchar(10) not null, "
                          "PADRE integer constraint FK_PADRE references PADRES, "
                          "SALDO integer constraint SALDO_POSITIVO check (SALDO >= 0))",
                          "insert into T values (4, 'ya', 1, 1)"});
    Connect("T");
    // What the last moment before the commit sees (where the refused rows are
    // written out) and what is left after the run.
    Rows refusedBeforeCommit;
    std::vector<tolvane::data::RowRefusal> refusalsBeforeCommit;
    // The hook runs after the last row and before the commit. It copies both the rows and the
    // reasons, because the loop below has to compare that moment with the state after the run.
    dm.BeforeImportCommit = [&] {
        refusedBeforeCommit = Refused();
        refusalsBeforeCommit = dm.Refusals;
    };
    EXPECT_EQ(Import("T", "T", {"ID=ID", "NOMBRE=NOMBRE", "PADRE=PADRE", "SALDO=SALDO"}), 2);
    // Taken away so that the second import of this test doesn't run it again.
    dm.BeforeImportCommit = nullptr;
    struct Expected {
        const char* id;
        const char* messageStart;
        int sqlCode;
        long engineCode;
    };
    // The order is that of the result table, newest first, so refused[i] and refusals[i] must both
    // speak of expected[i]. Row 5 fails on its NULL name, 4 on the existing key, 3 on parent 9 and
    // 2 on its balance of -5.
    const Expected expected[] = {
        {"5", "validation error for column \"T\".\"NOMBRE\", value \"*** null ***\"", -625, isc_not_valid},
        {"4", "violation of PRIMARY or UNIQUE KEY constraint", -803, isc_unique_key_violation},
        {"3", "violation of FOREIGN KEY constraint \"FK_PADRE\"", -530, isc_foreign_key},
        {"2", "Operation violates CHECK constraint SALDO_POSITIVO", -297, isc_check_constraint},
    };
    for (const auto& [when, refused, refusals] :
         {std::tuple{"before the commit", refusedBeforeCommit, refusalsBeforeCommit},
          std::tuple{"after the run", Refused(), dm.Refusals}}) {
        SCOPED_TRACE(when);
        // These are ASSERTs because the loop indexes both lists by the expected count; a shorter
        // list has to end the test before that.
        ASSERT_EQ(refused.size(), std::size(expected));
        ASSERT_EQ(refusals.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(expected[i].id);
            EXPECT_EQ(refused[i][0], expected[i].id);
            EXPECT_EQ(refusals[i].message.rfind(expected[i].messageStart, 0), 0u) << refusals[i].message;
            EXPECT_EQ(refusals[i].sqlCode, expected[i].sqlCode);
            EXPECT_EQ(refusals[i].engineCode, expected[i].engineCode);
        }
    }
    EXPECT_EQ(dm.LastImport.read, 6);
    EXPECT_EQ(dm.LastImport.stored, 2);
    EXPECT_EQ(dm.LastImport.refused, 4);

    // The next run starts with an empty report.
    destination->Execute("delete from T");
    // This mapping removes the other causes: NOMBRE and SALDO both take the ID, which is neither
    // NULL nor negative, and the delete has cleared the duplicate. Only row 3, with parent 9, is
    // still refused, which leaves 5 of the 6 stored.
    Import("T", "T", {"ID=ID", "NOMBRE=ID", "PADRE=PADRE", "SALDO=ID"});
    EXPECT_EQ(dm.Refusals.size(), 1u);
    EXPECT_EQ(dm.LastImport.refused, 1);
    EXPECT_EQ(dm.LastImport.stored, 5);
}

TEST_F(ImportTableTest, ThrowingBeforeCommitRollsBackButKeepsTheEmptying) {
    origin->Execute({kClientes, kFill120});
    destination->Execute({kClientes, "insert into CLIENTES values (999, 'viejo', 0)"});
    Connect("CLIENTES");
    bool runningInHook = false;
    // What the hook throws is not a DataError, so ErrorOf wouldn't catch it; hence the try block
    // below. It has to reach the caller as the same type with the same text.
    dm.BeforeImportCommit = [&] {
        runningInHook = dm.ImportRunning();
        throw std::runtime_error("no space for the errors file");
    };
    try {
        Import("CLIENTES", "CLIENTES", {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO"}, true);
        ADD_FAILURE() << "the hook's exception was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no space for the errors file");
    }
    EXPECT_TRUE(runningInHook);
    EXPECT_FALSE(dm.ImportRunning());
    // The count tells how many rows the run had stored before the rollback, not how many are left
    // in the table.
    EXPECT_EQ(dm.LastImport.stored, 120);
    Disconnect();
    // The old row 999 is gone because the emptying had its own commit, and the 120 copied rows
    // went with the rollback.
    EXPECT_EQ(destination->Count("CLIENTES"), 0);
}

TEST_F(ImportTableTest, CancelFromAnotherThreadRollsBackTheRun) {
    origin->Execute({kClientes,
                     "execute block as declare i integer = 1; begin while (i <= 20000) do begin "
                     "insert into CLIENTES values (:i, 'Cliente ' || :i, :i); i = i + 1; end end"});
    destination->Execute({kClientes, "insert into CLIENTES values (0, 'viejo', 0)"});
    Connect("CLIENTES");
    // The canceller reads the progress from another thread, and steps is a plain int. Each step is
    // therefore published through an atomic, after the base class has counted it.
    struct SignallingProgress : RecordingProgress {
        std::atomic<int> done{0};
        void StepIt() override {
            RecordingProgress::StepIt();
            done.store(steps);
        }
    } signalling;
    // Waits until 500 of the 20000 rows are done, so the request arrives in the middle of the copy
    // and not before it starts.
    std::jthread canceller([&] {
        while (signalling.done.load() < 500) std::this_thread::yield();
        dm.RequestImportCancel();
    });
    // ImportTable is called directly because Import would pass the fixture's own progress. ErrorOf
    // gives an empty text if the import runs to its end, which fails the check below.
    const std::string failure =
        ErrorOf([&] { dm.ImportTable("CLIENTES", "CLIENTES", true, {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO"}, signalling); });
    canceller.join();
    EXPECT_EQ(failure, "Import cancelled");
    EXPECT_FALSE(dm.ImportRunning());
    EXPECT_LT(dm.LastImport.read, 20000);
    // Rows read but not yet handled when the cancel struck mustn't be left in the count.
    EXPECT_EQ(dm.LastImport.read, dm.LastImport.stored + dm.LastImport.refused);
    EXPECT_FALSE(dm.IBTransactionDestinoImport.Active());

    // The attachment is usable again, and a new run is not cancelled.
    EXPECT_EQ(Import("CLIENTES", "CLIENTES", {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO"}), 20000);
    Disconnect();
    // 20000 and not 20001: the old row 0 went with the cancelled run's emptying, which stays
    // committed. No refusals either, so no row of that run had survived to clash with the new
    // ones.
    EXPECT_EQ(destination->Count("CLIENTES"), 20000);
}
