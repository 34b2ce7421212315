// The copy of a whole database against real databases: the order keys need,
// self-references and cycles, all or nothing, generators and triggers.
#include "CursorFixture.h"

#include "data/copy/TableCopy.h"
#include "data/cursors/MemoryTable.h"
#include "data/client/Statement.h"
#include "data/client/Transaction.h"
#include "data/database/CycleBreak.h"
#include "data/database/DatabaseCopy.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <stdexcept>

using namespace tolvane::data;
using namespace tolvane::test;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

namespace {

struct RecordingProgress : CopyProgress {
    Names tables;
    long long lastDone = 0, lastTotal = 0;
    std::function<void(const std::string&, int)> onTable;
    std::function<void(long long)> onRows;
    void TableBegins(const std::string& table, int index, int) override {
        tables.push_back(table);
        if (onTable) onTable(table, index);
    }
    void Rows(long long done, long long total, double, double) override {
        lastDone = done;
        lastTotal = total;
        if (onRows) onRows(done);
    }
};

class DatabaseCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
    }
    // Both schemas get the same statements; the origin then its rows.
    void Schema(std::initializer_list<std::string_view> statements) {
        origin->Execute(statements);
        destination->Execute(statements);
    }
    void Connect() {
        origin->Release();
        destination->Release();
        originConnection.SetDatabaseName(origin->Path());
        destinationConnection.SetDatabaseName(destination->Path());
        originConnection.SetSQLDialect(3);
        destinationConnection.SetSQLDialect(3);
        originConnection.ConnectDatabase();
        destinationConnection.ConnectDatabase();
    }
    void Disconnect() {
        originConnection.DisconnectDatabase();
        destinationConnection.DisconnectDatabase();
    }
    // Checks and runs; returns the check.
    CopyCheck Copy(DatabaseCopyOptions options = {}) {
        Connect();
        DatabaseCopy copy(originConnection, destinationConnection);
        CopyCheck check = copy.Check({}, options.existing);
        try {
            copy.Run(check, options, progress);
        } catch (...) {
            results = copy.Results();
            Disconnect();
            throw;
        }
        results = copy.Results();
        moves = copy.GeneratorMoves();
        Disconnect();
        return check;
    }
    Rows Both(const std::string& sql) {
        const Rows a = origin->Query(sql), b = destination->Query(sql);
        EXPECT_EQ(a, b) << sql;
        return b;
    }
    const TableResult& Result(const std::string& table) {
        for (const TableResult& r : results)
            if (r.destination == table) return r;
        throw std::runtime_error("no result for " + table);
    }

    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
    Connection originConnection{"IBDatabaseOrigen"}, destinationConnection{"IBDatabaseDestino"};
    RecordingProgress progress;
    std::vector<TableResult> results;
    std::vector<GeneratorMove> moves;
};

const char* kDepartamentos =
    "create table DEPTO (ID integer not null primary key, NOMBRE varchar(20), PADRE integer references DEPTO (ID))";

}  // namespace

// A self-referencing table whose key order puts children first: rows
// refused by the foreign key are retried until every one is in, one row at
// a time and in batches (which keep such rows for the retry without
// sending them alone first). A row whose parent never comes keeps the
// server's reason.
TEST_F(DatabaseCopyTest, ASelfReferenceWithChildrenFirstArrivesWhole) {
    for (int batchRows : {1, 3}) {
        SCOPED_TRACE(batchRows);
        destination->Release();
        destination = std::make_unique<TestDatabase>(dir, "destino" + std::to_string(batchRows) + ".fdb");
        destination->Execute(kDepartamentos);
        if (batchRows == 1) {
            // An origin without the key (a legacy database) whose children
            // come before their parents in key order, and a row whose
            // parent is nowhere.
            origin->Execute({"create table DEPTO (ID integer not null primary key, NOMBRE varchar(20), PADRE integer)",
                             "insert into DEPTO values (1, 'Bisnieto', 2)", "insert into DEPTO values (2, 'Nieto', 3)",
                             "insert into DEPTO values (3, 'Hijo', 4)", "insert into DEPTO values (4, 'Raiz', null)",
                             "insert into DEPTO values (5, 'Huerfano', 99)"});
        }
        DatabaseCopyOptions options;
        options.batchRows = batchRows;
        const CopyCheck check = Copy(options);
        EXPECT_EQ(check.selfReferences, Names{"DEPTO"});
        EXPECT_EQ(Result("DEPTO").tally.stored, 4);
        EXPECT_EQ(Result("DEPTO").tally.refused, 1);
        ASSERT_EQ(Result("DEPTO").refusals.size(), 1u);
        EXPECT_EQ(Result("DEPTO").refusals[0].message.rfind("violation of FOREIGN KEY constraint", 0), 0u)
            << Result("DEPTO").refusals[0].message;
        EXPECT_EQ(destination->Query("select ID, NOMBRE, PADRE from DEPTO order by ID"),
                  origin->Query("select ID, NOMBRE, PADRE from DEPTO where ID < 5 order by ID"));
    }
}

// More tables than one statement may name (255 contexts): counted for the
// progress a hundred at a time, and each copied whole.
TEST_F(DatabaseCopyTest, ADatabaseOfManyTablesIsCountedAndCopiedWhole) {
    constexpr int kTables = 130;
    std::vector<std::string> schema;
    for (int t = 0; t < kTables; ++t)
        schema.push_back("create table T" + std::to_string(t) + " (ID integer not null primary key, V varchar(8))");
    for (TestDatabase* db : {origin.get(), destination.get()})
        for (const std::string& statement : schema) db->Execute(statement);
    long long rows = 0;
    for (int t = 0; t < kTables; ++t)
        for (int r = 0; r < t % 4; ++r, ++rows)
            origin->Execute("insert into T" + std::to_string(t) + " values (" + std::to_string(r) + ", 'v')");
    const CopyCheck check = Copy();
    EXPECT_EQ(check.pairs.size(), static_cast<size_t>(kTables));
    EXPECT_EQ(progress.lastTotal, rows);
    EXPECT_EQ(progress.lastDone, rows);
    long long stored = 0;
    for (const TableResult& r : results) stored += r.tally.stored;
    EXPECT_EQ(stored, rows);
    Both("select count(*) from T129");
    Both("select ID, V from T3 order by ID");
}

// Two tables that refer to each other, one through a nullable field: broken
// there, inserted NULL and set at the end; the check says so. A row whose
// parent is refused keeps its own reason.
TEST_F(DatabaseCopyTest, ATwoTableCycleIsBrokenAtItsNullableField) {
    Schema({"create table EMPLEADO (ID integer not null primary key, DEPTO integer not null, NOMBRE varchar(20))",
            "create table AREA (ID integer not null primary key, JEFE integer, NOMBRE varchar(20))",
            "alter table EMPLEADO add constraint FK_EMPLEADO_AREA foreign key (DEPTO) references AREA (ID)",
            "alter table AREA add constraint FK_AREA_JEFE foreign key (JEFE) references EMPLEADO (ID)"});
    destination->Execute("alter table AREA add constraint CK_AREA check (NOMBRE <> 'X')");
    origin->Execute({"insert into AREA values (1, null, 'Ventas')", "insert into AREA values (2, null, 'X')",
                     "insert into AREA values (3, null, 'Compras')", "insert into EMPLEADO values (10, 1, 'Ana')",
                     "insert into EMPLEADO values (11, 1, 'Luis')", "insert into EMPLEADO values (12, 2, 'Eva')",
                     "update AREA set JEFE = 11 where ID = 1", "update AREA set JEFE = 10 where ID = 3"});
    const CopyCheck check = Copy();
    ASSERT_EQ(check.breaks.size(), 1u);
    EXPECT_EQ(check.breaks[0].name, "FK_AREA_JEFE");
    const Names lines = check.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "cycle broken at AREA.JEFE (FK_AREA_JEFE, to EMPLEADO): inserted NULL, then set to the "
                        "origin's values once every table is in"),
              lines.end());
    EXPECT_EQ(progress.tables, (Names{"AREA", "EMPLEADO"}));
    EXPECT_EQ(destination->Query("select ID, JEFE, NOMBRE from AREA order by ID"),
              (Rows{{"1", "11", "Ventas"}, {"3", "10", "Compras"}}));
    EXPECT_EQ(destination->Query("select ID from EMPLEADO order by ID"), (Rows{{"10"}, {"11"}}));
    EXPECT_EQ(Result("AREA").tally.refused, 1);
    ASSERT_EQ(Result("EMPLEADO").refusals.size(), 1u);
    EXPECT_EQ(Result("EMPLEADO").refusals[0].engineCode, isc_foreign_key);
}

// A cycle without a nullable field: named in the check, and the rest copied.
TEST_F(DatabaseCopyTest, ACycleWithoutANullableFieldIsNamedAndTheRestCopied) {
    Schema({"create table A (ID integer not null primary key, B_ID integer not null)",
            "create table B (ID integer not null primary key, A_ID integer not null)",
            "create table SUELTA (ID integer not null primary key)",
            "alter table A add foreign key (B_ID) references B (ID)",
            "alter table B add foreign key (A_ID) references A (ID)"});
    origin->Execute({"insert into SUELTA values (1)", "insert into SUELTA values (2)"});
    const CopyCheck check = Copy();
    EXPECT_EQ(check.unbroken, (std::vector<Names>{{"A", "B"}}));
    const Names lines = check.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "cycle A -> B -> A has no nullable foreign-key field to break it at: its rows are stored "
                        "where their parents are in, the others refused"),
              lines.end());
    Both("select ID from SUELTA order by ID");
}

// A failure in the fifth table undoes everything: the four tables before it
// and the emptying of all five. The triggers switched off are on again.
TEST_F(DatabaseCopyTest, AFailureInTheFifthTableRollsBackTheFirstFourAndTheEmptying) {
    for (const char* t : {"T1", "T2", "T3", "T4", "T5"}) {
        Schema({std::string("create table ") + t + " (ID integer not null primary key, V varchar(10))"});
        origin->Execute({std::string("insert into ") + t + " values (1, 'nuevo')",
                         std::string("insert into ") + t + " values (2, 'nuevo')"});
        destination->Execute(std::string("insert into ") + t + " values (9, 'antes')");
    }
    destination->Execute({"create trigger T1_BI for T1 before insert as begin new.V = 'trigger'; end"});
    DatabaseCopyOptions options;
    options.clearFirst = true;
    options.switchOffTriggers = true;
    options.triggerRecordFolder = dir.File("records");
    progress.onTable = [](const std::string& table, int) {
        if (table == "T5") throw DataError("the fifth table failed");
    };
    EXPECT_THROW(Copy(options), DataError);
    for (const char* t : {"T1", "T2", "T3", "T4", "T5"})
        EXPECT_EQ(destination->Query(std::string("select ID, V from ") + t), (Rows{{"9", "antes"}})) << t;
    EXPECT_EQ(destination->Scalar("select coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'T1_BI'"),
              "0");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("records")));
    EXPECT_EQ(results.at(3).tally.stored, 2);  // what was done before the failure, undone
}

// A cancel from another thread midway: nothing of the run stays.
TEST_F(DatabaseCopyTest, ACancelMidwayLeavesTheDestinationAsItWas) {
    Schema({"create table GRANDE (ID integer not null primary key, V varchar(20))",
            "create table PEQUE (ID integer not null primary key)"});
    origin->Execute({"execute block as declare i integer = 1; begin while (i <= 20000) do begin "
                     "insert into GRANDE values (:i, 'fila ' || :i); i = i + 1; end end",
                     "insert into PEQUE values (1)"});
    destination->Execute({"insert into PEQUE values (7)"});
    Connect();
    DatabaseCopy copy(originConnection, destinationConnection);
    const CopyCheck check = copy.Check();
    progress.onRows = [&](long long done) {
        if (done > 5000) copy.Cancel();
    };
    DatabaseCopyOptions options;
    options.clearFirst = true;
    EXPECT_THROW(copy.Run(check, options, progress), ImportCancelled);
    EXPECT_FALSE(copy.Running());
    Disconnect();
    EXPECT_EQ(destination->Count("GRANDE"), 0);
    EXPECT_EQ(destination->Query("select ID from PEQUE"), (Rows{{"7"}}));
}

// Generators move to the origin's value and identities to their highest
// value after the commit, never backwards; a run that fails moves none.
TEST_F(DatabaseCopyTest, GeneratorsFollowTheCommitAndNeverGoBackwards) {
    Schema({"create generator G_CLAVE", "create generator G_ADELANTADO",
            "create table CON_ID (ID integer generated by default as identity primary key, V integer)"});
    origin->Execute({"set generator G_CLAVE to 70", "set generator G_ADELANTADO to 5",
                     "insert into CON_ID (ID, V) values (40, 1)", "insert into CON_ID (ID, V) values (90, 2)"});
    destination->Execute({"set generator G_ADELANTADO to 500"});
    Copy();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(DescribeMove(moves[0]), "G_CLAVE moved from 0 to 70 (the origin's value)");
    EXPECT_EQ(moves[1].reason, "CON_ID.ID");
    EXPECT_EQ(destination->Scalar("select gen_id(G_CLAVE, 0) from RDB$DATABASE"), "70");
    EXPECT_EQ(destination->Scalar("select gen_id(G_ADELANTADO, 0) from RDB$DATABASE"), "500");
    destination->Execute("insert into CON_ID (V) values (3)");
    EXPECT_EQ(destination->Scalar("select ID from CON_ID where V = 3"), "91");
}

// The check judges the origin's NONE texts by the character set the origin
// is connected in, as the table import's check does: a set that takes every
// byte leaves nothing to say.
TEST_F(DatabaseCopyTest, TheCheckReadsNoneTextsInTheOriginConnectionsCharacterSet) {
    origin->Execute("create table LEGADO (ID integer not null primary key, NOMBRE varchar(20))");
    destination->Execute(
        "create table LEGADO (ID integer not null primary key, NOMBRE varchar(20) character set UTF8)");
    auto noneFindings = [&](const std::string& charset) {
        originConnection.SetCharacterSet(charset);
        Connect();
        DatabaseCopy copy(originConnection, destinationConnection);
        const CopyCheck check = copy.Check();
        Disconnect();
        int found = 0;
        for (const TablePair& pair : check.pairs)
            for (const MappingFinding& f : pair.findings) found += f.kind == FindingKind::TextWithoutCharset;
        return found;
    };
    EXPECT_EQ(noneFindings("UTF8"), 1);
    EXPECT_EQ(noneFindings("ISO8859_1"), 0);
}

// A refresh through a cycle: existing rows are updated, left or refused, each
// table matched by its primary key, one row at a time and in batches. An
// existing row's broken key takes the origin's value only when it is
// updated; rows only the destination holds stay.
struct RefreshCase {
    ExistingRows mode;
    int batchRows;
    Rows areas, empleados;
    ImportTally area, empleado;
};

void PrintTo(const RefreshCase& c, std::ostream* out) { *out << WordOf(c.mode) << ", " << c.batchRows << " rows a batch"; }

class DatabaseRefreshTest : public DatabaseCopyTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(DatabaseRefreshTest, ExistingRowsOfEveryTableFollowTheChoice) {
    const RefreshCase& c = GetParam();
    Schema({"create table EMPLEADO (ID integer not null primary key, DEPTO integer not null, NOMBRE varchar(20))",
            "create table AREA (ID integer not null primary key, JEFE integer, NOMBRE varchar(20))",
            "alter table EMPLEADO add constraint FK_EMPLEADO_AREA foreign key (DEPTO) references AREA (ID)",
            "alter table AREA add constraint FK_AREA_JEFE foreign key (JEFE) references EMPLEADO (ID)"});
    destination->Execute({"insert into AREA values (1, null, 'Ventas antes')", "insert into AREA values (9, null, 'Solo')",
                          "insert into AREA values (5, null, 'Norte antes')",
                          "insert into EMPLEADO values (10, 1, 'Ana antes')", "update AREA set JEFE = 10 where ID = 1"});
    // Area 1's new head is a new employee: its update waits for him.
    origin->Execute({"insert into AREA values (1, null, 'Ventas')", "insert into AREA values (3, null, 'Compras')",
                     "insert into EMPLEADO values (10, 1, 'Ana')", "insert into EMPLEADO values (11, 1, 'Luis')",
                     "insert into EMPLEADO values (12, 3, 'Eva')", "update AREA set JEFE = 11 where ID = 1",
                     "update AREA set JEFE = 12 where ID = 3", "insert into AREA values (5, null, 'Norte')",
                     "update AREA set JEFE = 11 where ID = 5"});
    DatabaseCopyOptions options;
    options.existing = c.mode;
    options.batchRows = c.batchRows;
    const CopyCheck check = Copy(options);
    ASSERT_EQ(check.breaks.size(), 1u);
    EXPECT_TRUE(check.Lines().size() == 1) << check.Lines().back();
    EXPECT_EQ(destination->Query("select ID, JEFE, NOMBRE from AREA order by ID"), c.areas);
    EXPECT_EQ(destination->Query("select ID, DEPTO, NOMBRE from EMPLEADO order by ID"), c.empleados);
    for (const auto& [table, want] : {std::pair{"AREA", c.area}, {"EMPLEADO", c.empleado}}) {
        const ImportTally& got = Result(table).tally;
        EXPECT_EQ(std::tuple(got.read, got.stored, got.refused, got.inserted, got.updated, got.skipped),
                  std::tuple(want.read, want.stored, want.refused, want.inserted, want.updated, want.skipped))
            << table;
    }
}

const Rows kUpdatedAreas{{"1", "11", "Ventas"}, {"3", "12", "Compras"}, {"5", "11", "Norte"}, {"9", "<null>", "Solo"}};
const Rows kUpdatedEmpleados{{"10", "1", "Ana"}, {"11", "1", "Luis"}, {"12", "3", "Eva"}};
// A row left as it was keeps its broken key NULL, as it was.
const Rows kKeptAreas{{"1", "10", "Ventas antes"}, {"3", "12", "Compras"}, {"5", "<null>", "Norte antes"},
                      {"9", "<null>", "Solo"}};
const Rows kKeptEmpleados{{"10", "1", "Ana antes"}, {"11", "1", "Luis"}, {"12", "3", "Eva"}};

//                                   read stored refused inserted updated skipped
INSTANTIATE_TEST_SUITE_P(
    Modes, DatabaseRefreshTest,
    ::testing::Values(
        RefreshCase{ExistingRows::Update, 1, kUpdatedAreas, kUpdatedEmpleados, {3, 3, 0, 1, 2, 0}, {3, 3, 0, 2, 1, 0}},
        RefreshCase{ExistingRows::Update, 50, kUpdatedAreas, kUpdatedEmpleados, {3, 3, 0, 1, 2, 0}, {3, 3, 0, 2, 1, 0}},
        RefreshCase{ExistingRows::Skip, 1, kKeptAreas, kKeptEmpleados, {3, 3, 0, 1, 0, 2}, {3, 3, 0, 2, 0, 1}},
        RefreshCase{ExistingRows::Skip, 50, kKeptAreas, kKeptEmpleados, {3, 3, 0, 1, 0, 2}, {3, 3, 0, 2, 0, 1}},
        RefreshCase{ExistingRows::Refuse, 50, kKeptAreas, kKeptEmpleados, {3, 1, 2, 1, 0, 0}, {3, 2, 1, 2, 0, 0}}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) {
        return std::string(WordOf(info.param.mode)) + (info.param.batchRows > 1 ? "InBatches" : "OneByOne");
    });

// A broken key is set in the rows the copy's transaction wrote only: told by
// their record version, or (where the engine has none, Firebird 2.5) as the
// rows that had the key's fields NULL before the copy, by their DB_KEY.
TEST_F(DatabaseCopyTest, ABrokenKeyIsSetOnlyInTheRowsTheCopyWrote) {
    Schema({"create table EMPLEADO (ID integer not null primary key)",
            "create table AREA (ID integer not null primary key, JEFE integer references EMPLEADO (ID), "
            "NOMBRE varchar(20))"});
    origin->Execute({"insert into EMPLEADO values (11)", "insert into EMPLEADO values (12)",
                     "insert into AREA values (3, 12, 'Compras')", "insert into AREA values (5, 11, 'Norte')"});
    destination->Execute({"insert into EMPLEADO values (11)", "insert into EMPLEADO values (12)",
                          "insert into AREA values (5, null, 'Norte antes')"});
    for (const bool byRowsBefore : {false, true}) {
        SCOPED_TRACE(byRowsBefore ? "by the rows before" : "by the record version");
        Connect();
        ForeignKey key;
        for (const ForeignKey& k : ReadForeignKeys(destinationConnection))
            if (k.table == "AREA") key = k;
        ASSERT_EQ(key.nullableFields, Names{"JEFE"});
        Transaction read("origen", &originConnection), write("destino", &destinationConnection);
        read.BeginTransaction();
        write.BeginTransaction();
        const std::vector<std::string> before = RowsWithKeyNull(destinationConnection, write, key);
        EXPECT_EQ(before.size(), 1u);
        {
            Statement insert;  // the copy's row, its key inserted NULL
            insert.Prepare(destinationConnection.Handle(), write.Handle(),
                           "insert into AREA values (3, null, 'Compras')", 3);
            insert.Execute(write.Handle());
        }
        const BreakResult set = SetBrokenKey(
            originConnection, read, "AREA", destinationConnection, write, key, ReadRowKey(destinationConnection, "AREA"),
            [](const std::string& field) { return field; }, [] {}, byRowsBefore ? &before : nullptr);
        EXPECT_EQ(set.updated, 1);
        EXPECT_TRUE(set.refused.empty());
        write.CommitTransaction();
        read.CommitTransaction();
        Disconnect();
        EXPECT_EQ(destination->Query("select ID, JEFE, NOMBRE from AREA order by ID"),
                  (Rows{{"3", "12", "Compras"}, {"5", "<null>", "Norte antes"}}));
        destination->Execute({"delete from AREA where ID = 3"});
    }
}

// Update and skip need every chosen table's primary key: a table without
// one is a finding of the check, and fails the run before a row is read;
// left out, the rest is refreshed.
TEST_F(DatabaseCopyTest, ATableWithoutAPrimaryKeyStopsARefreshBeforeAnythingIsRead) {
    Schema({"create table CON_CLAVE (ID integer not null primary key, V varchar(10))",
            "create table SIN_CLAVE (ID integer, V varchar(10))"});
    origin->Execute({"insert into CON_CLAVE values (1, 'nuevo')", "insert into SIN_CLAVE values (1, 'nuevo')"});
    destination->Execute({"insert into CON_CLAVE values (1, 'antes')"});
    Connect();
    DatabaseCopy copy(originConnection, destinationConnection);
    CopyCheck check = copy.Check({}, ExistingRows::Update);
    const TablePair& sinClave = check.pairs.at(check.pairs[0].destination == "SIN_CLAVE" ? 0 : 1);
    ASSERT_EQ(sinClave.findings.size(), 1u);
    EXPECT_EQ(sinClave.findings[0].kind, FindingKind::NoMatchKey);
    EXPECT_EQ(copy.Check({}, ExistingRows::Refuse).Lines(), Names{});

    DatabaseCopyOptions options;
    options.existing = ExistingRows::Update;
    try {
        copy.Run(check, options, progress);
        ADD_FAILURE() << "the refresh ran without a key";
    } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SIN_CLAVE: existing rows can't be matched to update: the destination table has no primary key "
                  "and no key fields are named");
    }
    EXPECT_TRUE(progress.tables.empty());
    for (TablePair& p : check.pairs) p.chosen = p.destination != "SIN_CLAVE";
    copy.Run(check, options, progress);
    Disconnect();
    EXPECT_EQ(destination->Query("select ID, V from CON_CLAVE"), (Rows{{"1", "nuevo"}}));
    EXPECT_EQ(destination->Count("SIN_CLAVE"), 0);
}

// A value that doesn't convert refuses its row in a database copy too,
// saying why, its origin values kept; the rows that refer to it are then
// refused by their foreign key, after the retries.
TEST_F(DatabaseCopyTest, ValuesThatDontConvertRefuseTheirRowsSayingWhy) {
    origin->Execute({"create table PRECIOS (ID integer not null primary key, PRECIO double precision, "
                     "CANTIDAD varchar(10))",
                     "create table LINEAS (ID integer not null primary key, PRECIO_ID integer)",
                     "insert into PRECIOS values (1, 1.005e0, '3')", "insert into PRECIOS values (2, 1e20, '1')",
                     "insert into PRECIOS values (3, 2.5e0, 'tres')", "insert into LINEAS values (10, 1)",
                     "insert into LINEAS values (20, 2)", "insert into LINEAS values (30, 3)"});
    destination->Execute({"create table PRECIOS (ID integer not null primary key, PRECIO numeric(15,2), "
                          "CANTIDAD integer)",
                          "create table LINEAS (ID integer not null primary key, "
                          "PRECIO_ID integer references PRECIOS (ID))"});
    for (int batchRows : {1, 3}) {
        SCOPED_TRACE(batchRows);
        destination->Execute({"delete from LINEAS", "delete from PRECIOS"});
        DatabaseCopyOptions options;
        options.batchRows = batchRows;
        Copy(options);
        EXPECT_EQ(destination->Query("select ID, PRECIO, CANTIDAD from PRECIOS"), (Rows{{"1", "1.01", "3"}}));
        EXPECT_EQ(destination->Query("select ID from LINEAS"), (Rows{{"10"}}));
        const TableResult& precios = Result("PRECIOS");
        ASSERT_EQ(precios.refusals.size(), 2u);
        MemoryTable& rows = *precios.refusedRows;
        std::map<int64_t, std::string> why;
        for (size_t i = 0; i < precios.refusals.size(); ++i) {
            rows.MoveTo(static_cast<int>(i));
            why[rows.GetValue(0).AsInteger()] = precios.refusals[i].message;
            if (rows.GetValue(0).AsInteger() == 2) EXPECT_EQ(rows.GetValue(1), Value::Float(1e20));
            if (rows.GetValue(0).AsInteger() == 3) EXPECT_EQ(rows.GetValue(2), Value::Text("tres"));
        }
        EXPECT_EQ(why, (std::map<int64_t, std::string>{
                           {2, "Field 'PRECIO' can't hold the value: the number is out of its range, "
                               "-92233720368547758.08 to 92233720368547758.07"},
                           {3, "Field 'CANTIDAD' can't hold the value: the text doesn't read as a number"}}));
        const TableResult& lineas = Result("LINEAS");
        ASSERT_EQ(lineas.refusals.size(), 2u);
        for (const RowRefusal& r : lineas.refusals) EXPECT_EQ(r.engineCode, isc_foreign_key) << r.message;
    }
}
