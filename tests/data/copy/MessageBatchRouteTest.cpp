// The import through the batch interface of the Firebird 4 server with its
// client, against the route of executable blocks on the same server: the same
// rows stored, the same rows refused in the same order with the same
// reasons, the same counts and progress.
#include "ImportRun.h"

#include "data/DataModule.h"
#include "data/copy/MessageRowBatch.h"
#include "data/cursors/TableCursor.h"

#include <thread>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

// Rows the block route takes a batch here: several batches a test.
constexpr int kBlockRows = 200;

class MessageBatchRouteTest : public ImportRunTest {
protected:
    void SetUp() override {
        TOLVANE_REQUIRE_BATCH_ROUTE(fb4);
        server = fb4;
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb", 3, "UTF8");
        destination = std::make_unique<TestDatabase>(dir, "bloques.fdb", 3, "UTF8");
        second = std::make_unique<TestDatabase>(dir, "lotes.fdb", 3, "UTF8");
    }

    // Whether the import into `table` of `db` goes through the batch
    // interface.
    bool TakesBatches(TestDatabase& db, const std::string& table) {
        Point(dm.IBDatabaseDestino, db);
        dm.IBTransactionDestino.BeginTransaction();
        dm.IBTableDestino.SetTableName(table);
        dm.IBTableDestino.OpenToAppend();
        const bool batches = MessageRowBatch::Make(dm.IBTableDestino, {}) != nullptr;
        dm.IBTableDestino.CloseTable();
        dm.IBTransactionDestino.RollbackTransaction();
        dm.IBDatabaseDestino.DisconnectDatabase();
        return batches;
    }

    // The block route into `destination`, the batch interface into
    // `second` (`batchRows` rows a batch, 0: as planned), which start
    // alike; both must end alike.
    void ExpectSameAsBlockRoute(const std::string& table, const std::vector<std::string>& mapping,
                                const std::string& contentQuery, int batchRows = 0) {
        ASSERT_TRUE(TakesBatches(*second, table));
        dm.ImportMessageBatches = false;
        blocks = Run(*destination, table, mapping, kBlockRows);
        dm.ImportMessageBatches = true;
        batches = Run(*second, table, mapping, batchRows);
        EXPECT_EQ(batches.failure, blocks.failure);
        EXPECT_EQ(batches.stored, blocks.stored);
        EXPECT_EQ(batches.result, blocks.result);
        EXPECT_EQ(batches.reasons, blocks.reasons);
        EXPECT_EQ(batches.read, blocks.read);
        EXPECT_EQ(batches.storedCount, blocks.storedCount);
        EXPECT_EQ(batches.refusedCount, blocks.refusedCount);
        EXPECT_EQ(batches.inserted, blocks.inserted);
        EXPECT_EQ(batches.updated, blocks.updated);
        EXPECT_EQ(batches.skipped, blocks.skipped);
        EXPECT_EQ(batches.progressMaximum, blocks.progressMaximum);
        EXPECT_EQ(batches.progressSteps, blocks.progressSteps);
        EXPECT_EQ(second->Query(contentQuery), destination->Query(contentQuery));
    }
    void InBoth(std::initializer_list<std::string_view> statements) {
        for (TestDatabase* db : {destination.get(), second.get()}) db->Execute(statements);
    }

    std::unique_ptr<TestDatabase> second;
    Outcome blocks, batches;
};

}  // namespace

// Every type the batch takes (an array makes the table go in blocks), at its
// least, its greatest, empty and NULL, in 3,000 rows.
TEST_F(MessageBatchRouteTest, EveryTypeArrivesAsTheBlockRouteStoresIt) {
    const char* const table =
        "create table T (ID integer not null primary key, SI smallint, II integer, BI bigint, N4 numeric(4,2), "
        "N9 numeric(9,3), N18 numeric(18,4), D18 decimal(18,9), FL float, DP double precision, DT date, TM time, "
        "TS timestamp, CH char(10), VC varchar(40), BO boolean, TB blob sub_type text, BB blob sub_type binary, "
        "W varchar(10) character set WIN1252, O varchar(8) character set OCTETS, C computed by (ID * 2))";
    origin->Execute({table,
                     "insert into T values (1, -32768, -2147483648, -9223372036854775808, -327.68, -2147483.648, "
                     "-922337203685477.5808, -9223372036.854775808, -3.4028234e38, -1.7976931348623157e308, "
                     "'0001-01-01', '00:00:00.0000', '0001-01-01 00:00:00.0000', '', '', false, '', x'', '', x'')",
                     "insert into T values (2, 32767, 2147483647, 9223372036854775807, 327.67, 2147483.647, "
                     "922337203685477.5807, 9223372036.854775807, 3.4028234e38, 1.7976931348623157e308, "
                     "'9999-12-31', '23:59:59.9999', '9999-12-31 23:59:59.9999', _UTF8 'ñandú€ÅÆÇ!', "
                     "_UTF8 'ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ€€€€€€€€€€€€€€€€€€€€', true, "
                     "lpad(cast('' as blob sub_type text character set UTF8), 100000, _UTF8 'año €, '), "
                     "lpad(cast('' as blob sub_type binary), 70000, x'00FF80410D0A'), _UTF8 'añoÀÿ', x'00FF')",
                     "insert into T (ID) values (3)",
                     "execute block as declare i integer = 4; begin while (i <= 3000) do begin "
                     "insert into T values (:i, mod(:i, 300) - 150, -:i, :i * 100000000000, :i / 100.0, :i / 7.0, "
                     ":i * 1.2345, :i / 3.0, :i / 9.0, :i / 11.0, dateadd(:i day to date '2020-02-28'), "
                     "dateadd(:i second to time '23:50:00'), dateadd(:i minute to timestamp '2021-12-31 23:00:00'), "
                     "'c' || :i, iif(mod(:i, 5) = 0, '', 'texto ' || :i), iif(mod(:i, 7) = 0, null, mod(:i, 2) = 0), "
                     "iif(mod(:i, 3) = 0, null, lpad('', mod(:i, 97) * 300, 'nota ' || :i)), "
                     "iif(mod(:i, 4) = 0, null, x'00FF0D0A' || :i), 'w' || mod(:i, 10), x'0102'); "
                     "i = i + 1; end end"});
    InBoth({table});
    ExpectSameAsBlockRoute(
        "T",
        {"ID=ID", "SI=SI", "II=II", "BI=BI", "N4=N4", "N9=N9", "N18=N18", "D18=D18", "FL=FL", "DP=DP", "DT=DT",
         "TM=TM", "TS=TS", "CH=CH", "VC=VC", "BO=BO", "TB=TB", "BB=BB", "W=W", "O=O", "C=ID"},
        "select ID, SI, II, BI, N4, N9, N18, D18, FL, DP, DT, TM, TS, '[' || CH || ']', '[' || VC || ']', BO, "
        "char_length(TB), hash(TB), TB is null, octet_length(BB), hash(BB), BB is null, W, O, C from T order by ID");
    EXPECT_EQ(batches.stored, 3000);
    const char* const values = "select ID, SI, BI, N18, DP, TS, CH, VC, VC is null, hash(TB), TB is null, hash(BB), "
                               "BO, W, O from T order by ID";
    EXPECT_EQ(second->Query(values), origin->Query(values));
}

// A CHECK, a unique key, a foreign key, a NOT NULL, a text the column's
// character set can't hold (which the server refuses before the row's
// insert runs, failing the batch as a whole) and a trigger's exception,
// scattered through 2,000 rows of one batch, 700 of them refused: more than
// the batch keeps reasons for.
TEST_F(MessageBatchRouteTest, RefusedRowsHaveTheBlockRoutesReasonsInItsOrder) {
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(60), PADRE integer, "
                     "SALDO integer, ESTADO varchar(10), CLAVE integer)",
                     "execute block as declare i integer = 1; begin while (i <= 2000) do begin "
                     "insert into T values (:i, 'fila ' || :i, 1, :i, 'ok', :i); i = i + 1; end end",
                     "update T set SALDO = -1 where mod(ID, 10) = 1",                 // check constraint
                     "update T set CLAVE = 7 where mod(ID, 10) = 3 and ID > 7",       // unique key
                     "update T set PADRE = 99 where mod(ID, 10) = 5",                 // foreign key
                     "update T set NOMBRE = null where ID in (6, 1006, 1996)",       // NOT NULL
                     "update T set ESTADO = null where ID in (8, 1508)",              // must have a value
                     "update T set NOMBRE = _UTF8 'dos ' || x'E4B8AD' where ID in (10, 1200)",  // no place in WIN1252
                     "update T set NOMBRE = 'trigger' where ID in (12, 1999)"});
    InBoth({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
            "create table PADRES (ID integer not null primary key)", "insert into PADRES values (1)",
            "create table T (ID integer not null primary key, NOMBRE varchar(20) character set WIN1252 not null, "
            "PADRE integer constraint FK_PADRE references PADRES, "
            "SALDO integer constraint SALDO_POSITIVO check (SALDO >= 0), ESTADO D_ESTADO, "
            "CLAVE integer constraint CLAVE_UNICA unique)",
            "create exception NO_ASI 'Nombre no permitido'",
            "create trigger T_BI for T before insert as begin "
            "if (new.NOMBRE = 'trigger') then exception NO_ASI; end"});
    ExpectSameAsBlockRoute("T", {"ID=ID", "NOMBRE=NOMBRE", "PADRE=PADRE", "SALDO=SALDO", "ESTADO=ESTADO", "CLAVE=CLAVE"},
                           "select ID, NOMBRE, PADRE, SALDO, ESTADO, CLAVE from T order by ID");
    EXPECT_GT(batches.refusedCount, 600);
    EXPECT_EQ(batches.refusedCount, static_cast<long long>(batches.reasons.size()));
    // The reasons are the server's own, its whole text, for every kind.
    for (const char* start : {"Operation violates CHECK constraint SALDO_POSITIVO",
                              "violation of PRIMARY or UNIQUE KEY constraint \"CLAVE_UNICA\"",
                              "violation of FOREIGN KEY constraint \"FK_PADRE\"",
                              "validation error for column \"T\".\"NOMBRE\"", "Field 'ESTADO' must have a value",
                              "Cannot transliterate character between character sets", "exception "}) {
        SCOPED_TRACE(start);
        EXPECT_TRUE(std::any_of(batches.reasons.begin(), batches.reasons.end(), [&](const std::string& r) {
            return r.find(start) != std::string::npos;
        }));
    }
}

// Batches larger than the reader's windows (as over a slow link) take their
// rows from several: refused rows on both sides of a window's end, past the
// reasons one batch gives, and a batch failed as a whole whose rows then go
// alone from two windows, all as the block route stores and refuses them.
TEST_F(MessageBatchRouteTest, BatchesOfSeveralWindowsStoreAndRefuseAsTheBlockRoute) {
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(30), SALDO integer, "
                     "CLAVE integer)",
                     "execute block as declare i integer = 1; begin while (i <= 75000) do begin "
                     "insert into T values (:i, 'fila ' || :i, :i, :i); i = i + 1; end end",
                     // 500 refusals in the first batch, around the first window's end
                     "update T set SALDO = -1 where ID <= 25000 and mod(ID, 50) = 7",
                     // a text the destination can't hold fails its batch as a whole
                     "update T set NOMBRE = _UTF8 'dos ' || x'E4B8AD' where ID = 70000",
                     // a repeated key on both sides of the third window's end
                     "update T set CLAVE = 1 where ID between 59990 and 60010"});
    InBoth({"create table T (ID integer not null primary key, NOMBRE varchar(30) character set WIN1252, "
            "SALDO integer check (SALDO >= 0), CLAVE integer constraint CLAVE_UNICA unique)"});
    ExpectSameAsBlockRoute("T", {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO", "CLAVE=CLAVE"},
                           "select count(*), sum(ID), sum(SALDO), min(NOMBRE), max(NOMBRE), sum(CLAVE) from T", 25000);
    // Row 1 holds the repeated key first: the 21 later rows are refused.
    EXPECT_EQ(batches.refusedCount, 500 + 1 + 21);
}

// Blobs of every length around the limits: one segment, the most that
// travels in the batch, and more of them than one batch holds.
TEST_F(MessageBatchRouteTest, BlobsOfEveryLengthArriveAsTheBlockRouteStoresThem) {
    const char* const table =
        "create table B (ID integer not null primary key, TB blob sub_type text, BB blob sub_type binary)";
    origin->Execute(table);
    int id = 0;
    for (int length : {0, 1, 7999, 8000, 8001, 65534, 65535, 65536, 65537, 131071, 131072, 131073, 1048575,
                       1048576, 1048577}) {
        const std::string n = std::to_string(length);
        origin->Execute("insert into B values (" + std::to_string(++id) + ", lpad(cast('' as blob sub_type text "
                        "character set UTF8), " + n + ", _UTF8 'añ€x'), lpad(cast('' as blob sub_type binary), " +
                        n + ", x'00FF8041'))");
    }
    // Past the bytes of blobs one batch carries.
    origin->Execute("execute block as declare i integer = 100; begin while (i < 114) do begin "
                    "insert into B values (:i, null, lpad(cast('' as blob sub_type binary), 1000000 + :i, "
                    "x'01' || :i)); i = i + 1; end end");
    InBoth({table});
    ExpectSameAsBlockRoute("B", {"ID=ID", "TB=TB", "BB=BB"},
                           "select ID, char_length(TB), octet_length(TB), hash(TB), octet_length(BB), hash(BB) "
                           "from B order by ID");
    EXPECT_EQ(batches.stored, 29);
    const char* const values = "select ID, hash(TB), hash(BB) from B order by ID";
    EXPECT_EQ(second->Query(values), origin->Query(values));
}

// A cancel while the batch is being filled, while it runs, and in a later
// batch: nothing of the run stays.
TEST_F(MessageBatchRouteTest, ACancelMidBatchLeavesTheDestinationAsItWas) {
    const char* const table = "create table T (ID integer not null primary key, A varchar(10), B blob sub_type text)";
    origin->Execute({table, "execute block as declare i integer = 1; begin while (i <= 30000) do begin "
                            "insert into T values (:i, 'a' || :i, iif(mod(:i, 1000) = 0, 'nota', null)); "
                            "i = i + 1; end end"});
    second->Execute({table, "insert into T values (0, 'viejo', 'nota vieja')"});
    ASSERT_TRUE(TakesBatches(*second, "T"));
    const char* const content = "select ID, A, B from T order by ID";
    const Rows before = second->Query(content);
    for (int cancelAt : {1, 2500, 19999, 20000, 25000}) {
        SCOPED_TRACE(cancelAt);
        std::atomic<bool> stop{false};
        progress.done.store(0);
        std::jthread canceller([&] {
            while (progress.done.load() < cancelAt && !stop.load()) std::this_thread::yield();
            dm.RequestImportCancel();
        });
        const Outcome out = Run(*second, "T", {"ID=ID", "A=A", "B=B"}, 0);
        stop.store(true);
        canceller.join();
        EXPECT_EQ(out.failure, "Import cancelled");
        EXPECT_LT(out.read, 30000);
        EXPECT_EQ(second->Query(content), before);
    }
    const Outcome whole = Run(*second, "T", {"ID=ID", "A=A", "B=B"}, 0);
    EXPECT_EQ(whole.stored, 30000);
    EXPECT_EQ(second->Count("T"), 30001);
}

// Update and skip can't tell their outcomes apart in the batch: they go in
// blocks, counted as there.
TEST_F(MessageBatchRouteTest, UpdateAndSkipAreCountedAsTheBlockRouteCountsThem) {
    const char* const table = "create table T (ID integer not null primary key, NOMBRE varchar(30), SALDO integer)";
    origin->Execute({table, "execute block as declare i integer = 1; begin while (i <= 1000) do begin "
                            "insert into T values (:i, 'nuevo ' || :i, :i * 10); i = i + 1; end end"});
    for (ExistingRows mode : {ExistingRows::Update, ExistingRows::Skip}) {
        SCOPED_TRACE(WordOf(mode));
        for (auto* db : {&destination, &second}) {
            (*db)->Release();
            *db = std::make_unique<TestDatabase>(dir, std::string(WordOf(mode)) + (db == &second ? "2" : "1") + ".fdb");
            (*db)->Execute({table, "execute block as declare i integer = 2; begin while (i <= 1000) do begin "
                                   "insert into T values (:i, 'viejo ' || :i, -:i); i = i + 3; end end"});
        }
        existing = {mode, {}};
        ExpectSameAsBlockRoute("T", {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO"}, "select ID, NOMBRE, SALDO from T order by ID");
        EXPECT_EQ(batches.inserted, 667);
        EXPECT_EQ(mode == ExistingRows::Update ? batches.updated : batches.skipped, 333);
    }
}
