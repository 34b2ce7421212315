// The import's batches, against the one-row method, on the embedded engine and
// over the loopback server.
#include "ImportRun.h"

#include "data/DataModule.h"
#include "data/client/Statement.h"
#include "data/copy/InsertBatch.h"

#include <thread>

using namespace tolvane::data;
using namespace tolvane::test;

class ImportBatchTest : public ImportRunTest {
protected:
    void SetUp() override {
        ImportRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        second = std::make_unique<TestDatabase>(dir, "destino2.fdb");
    }

    // Runs the one-row method, reading the origin in turn, into `destination`
    // and batches of `batchRows`, reading it ahead, into `second`, which start
    // alike, and checks that both end alike.
    void ExpectSameAsOneRowMethod(const std::string& table, const std::vector<std::string>& mapping, int batchRows,
                                  const std::string& contentQuery, const std::vector<std::string>& params = {}) {
        const Outcome single = Run(*destination, table, mapping, 1, false, params, false);
        const Outcome batched = Run(*second, table, mapping, batchRows, false, params, true);
        EXPECT_EQ(batched.failure, single.failure);
        EXPECT_EQ(batched.stored, single.stored);
        EXPECT_EQ(batched.result, single.result);
        EXPECT_EQ(batched.reasons, single.reasons);
        EXPECT_EQ(batched.read, single.read);
        EXPECT_EQ(batched.storedCount, single.storedCount);
        EXPECT_EQ(batched.refusedCount, single.refusedCount);
        EXPECT_EQ(batched.inserted, single.inserted);
        EXPECT_EQ(batched.updated, single.updated);
        EXPECT_EQ(batched.skipped, single.skipped);
        // Every row read has one outcome.
        EXPECT_EQ(batched.read, batched.inserted + batched.updated + batched.skipped + batched.refusedCount);
        EXPECT_EQ(batched.storedCount, batched.inserted + batched.updated + batched.skipped);
        EXPECT_EQ(batched.progressMaximum, single.progressMaximum);
        EXPECT_EQ(batched.progressSteps, single.progressSteps);
        EXPECT_EQ(second->Query(contentQuery), destination->Query(contentQuery));
        lastSingle = single;
        lastBatched = batched;
    }

    std::unique_ptr<TestDatabase> second;
    Outcome lastSingle, lastBatched;
};

INSTANTIATE_TEST_SUITE_P(Engines, ImportBatchTest, ::testing::Values(Engine::Embedded, Engine::Server), EngineName);

TEST_P(ImportBatchTest, RefusalsAtEveryPositionOfABatchAsTheOneRowMethodGivesThem) {
    // 23 rows in batches of 5: the last batch holds 3. Refused: rows 1 (first
    // of a batch), 8 (middle), 10 (last), 14 and 15 (two in a row), 23 (last
    // of the short batch), one of each kind.
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(60), PADRE integer, "
                     "SALDO integer, ESTADO varchar(10))",
                     "execute block as declare i integer = 1; begin while (i <= 23) do begin "
                     "insert into T values (:i, 'fila ' || :i, 1, :i, 'ok'); i = i + 1; end end",
                     "update T set SALDO = -1 where ID = 1",       // check constraint
                     "update T set PADRE = 99 where ID = 8",       // foreign key
                     "update T set NOMBRE = null where ID = 10",   // NOT NULL
                     "update T set ESTADO = null where ID = 15",   // must have a value
                     "update T set NOMBRE = 'un nombre demasiado largo para la columna' where ID = 23"});
    for (TestDatabase* db : {destination.get(), second.get()})
        db->Execute({"create domain D_ESTADO varchar(10) default 'ACTIVO' not null",
                     "create table PADRES (ID integer not null primary key)", "insert into PADRES values (1)",
                     "create table T (ID integer not null primary key, NOMBRE varchar(20) not null, "
                     "PADRE integer constraint FK_PADRE references PADRES, "
                     "SALDO integer constraint SALDO_POSITIVO check (SALDO >= 0), ESTADO D_ESTADO)",
                     "insert into T values (14, 'ya estaba', 1, 0, 'A')",  // duplicate key
                     // A text cut to the column's size comes back as a refusal from here.
                     "create exception DEMASIADO 'Nombre cortado'",
                     "create trigger T_BI for T before insert as begin "
                     "if (char_length(new.NOMBRE) = 20) then exception DEMASIADO; end"});
    const std::vector<std::string> map = {"ID=ID", "NOMBRE=NOMBRE", "PADRE=PADRE", "SALDO=SALDO", "ESTADO=ESTADO"};
    ExpectSameAsOneRowMethod("T", map, 5, "select ID, NOMBRE, PADRE, SALDO, ESTADO from T order by ID");

    EXPECT_EQ(lastBatched.stored, 17);
    ASSERT_EQ(lastBatched.result.size(), 6u);
    const char* const refusedIds[] = {"23", "15", "14", "10", "8", "1"};
    const char* const reasonStarts[] = {
        "exception ",
        "Field 'ESTADO' must have a value",
        "violation of PRIMARY or UNIQUE KEY constraint",
        "validation error for column \"T\".\"NOMBRE\", value \"*** null ***\"",
        "violation of FOREIGN KEY constraint \"FK_PADRE\" on table \"T\"",
        "Operation violates CHECK constraint SALDO_POSITIVO on view or table T",
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(refusedIds[i]);
        EXPECT_EQ(lastBatched.result[i][0], refusedIds[i]);
        EXPECT_EQ(lastBatched.reasons[i].rfind(reasonStarts[i], 0), 0u) << lastBatched.reasons[i];
    }
    EXPECT_NE(lastBatched.reasons[0].find("Nombre cortado"), std::string::npos);
    EXPECT_EQ(lastBatched.read, 23);
    EXPECT_EQ(lastBatched.progressMaximum, 23);
    EXPECT_EQ(lastBatched.progressSteps, 23);
}

TEST_P(ImportBatchTest, EveryFieldKindBlobsAndNullsAsTheOneRowMethodStoresThem) {
    const char* const table =
        "create table K (ID integer not null primary key, PEQUE smallint, GRANDE bigint, FIJO numeric(9,2), "
        "LARGO numeric(18,4), REAL_ float, DOBLE double precision, FECHA date, HORA time, MOMENTO timestamp, "
        "LETRAS char(8), TEXTO varchar(40), NOTA blob sub_type text, DATOS blob sub_type binary, SI_NO boolean, "
        "DOBLE_ID computed by (ID * 2))";
    origin->Execute({table,
                     // 450 rows: two full batches of 200 and one of 50.
                     "execute block as declare i integer = 1; begin while (i <= 450) do begin "
                     "insert into K (ID, PEQUE, GRANDE, FIJO, LARGO, REAL_, DOBLE, FECHA, HORA, MOMENTO, LETRAS, "
                     "TEXTO, NOTA, DATOS, SI_NO) values (:i, mod(:i, 300) - 150, :i * 100000000000, :i / 7.0, "
                     ":i * 1.2345, :i / 3.0, :i / 9.0, dateadd(:i day to date '2020-02-28'), "
                     "dateadd(:i second to time '23:50:00'), dateadd(:i minute to timestamp '2021-12-31 23:00:00'), "
                     "'c' || :i, iif(mod(:i, 5) = 0, '', 'texto ' || :i), "
                     "iif(mod(:i, 3) = 0, null, lpad('', mod(:i, 97) * 300, 'nota ' || :i)), "
                     "iif(mod(:i, 4) = 0, null, x'00FF0D0A' || :i), iif(mod(:i, 7) = 0, null, mod(:i, 2) = 0)); "
                     "i = i + 1; end end",
                     // Every column NULL in one row.
                     "insert into K (ID) values (1000)"});
    for (TestDatabase* db : {destination.get(), second.get()}) db->Execute(table);
    ExpectSameAsOneRowMethod(
        "K",
        {"ID=ID", "PEQUE=PEQUE", "GRANDE=GRANDE", "FIJO=FIJO", "LARGO=LARGO", "REAL_=REAL_", "DOBLE=DOBLE",
         "FECHA=FECHA", "HORA=HORA", "MOMENTO=MOMENTO", "LETRAS=LETRAS", "TEXTO=TEXTO", "NOTA=NOTA", "DATOS=DATOS",
         "SI_NO=SI_NO", "DOBLE_ID=ID"},
        200,
        "select ID, PEQUE, GRANDE, FIJO, LARGO, REAL_, DOBLE, FECHA, HORA, MOMENTO, '[' || LETRAS || ']', TEXTO, "
        "char_length(NOTA), hash(NOTA), octet_length(DATOS), hash(DATOS), SI_NO, DOBLE_ID from K order by ID");
    EXPECT_EQ(lastBatched.stored, 451);
    // And the values are the origin's, empty texts and blobs empty.
    const char* const values = "select ID, PEQUE, GRANDE, LARGO, DOBLE, FECHA, HORA, MOMENTO, LETRAS, "
                               "TEXTO, TEXTO is null, hash(NOTA), NOTA is null, hash(DATOS), SI_NO from K order by ID";
    EXPECT_EQ(second->Query(values), origin->Query(values));
}

// Short blobs go with their rows as texts, long ones as blobs: either way
// what is stored, and what is refused, is what the one-row method gives,
// between character sets too.
TEST_P(ImportBatchTest, TextBlobsOfEveryLengthAndCharacterSetAsTheOneRowMethodStoresThem) {
    const std::string kUtf8Blob = "cast('' as blob sub_type text character set UTF8)";
    const char* const columns = "ID integer not null primary key, W blob sub_type text character set WIN1252, "
                                "N blob sub_type text character set NONE, O blob sub_type binary";
    origin->Execute({std::string("create table B (ID integer not null primary key, W blob sub_type text character "
                                 "set UTF8, N blob sub_type text character set UTF8, O blob sub_type binary)"),
                     "insert into B values (1, _UTF8 'año €', _UTF8 'año', x'00FF')",
                     "insert into B values (2, '', '', '')", "insert into B (ID) values (3)",
                     // A character WIN1252 lacks refuses its row.
                     "insert into B values (4, _UTF8 'Ωmega', 'x', 'y')",
                     // Around the lengths that go with the row: 2,000 characters of UTF8, 8,000 bytes.
                     "insert into B values (5, lpad(" + kUtf8Blob + ", 2000, _UTF8 'ñ'), lpad(" + kUtf8Blob +
                         ", 2001, _UTF8 'ñ'), lpad(cast('' as blob sub_type binary), 8001, 'z'))",
                     "insert into B values (6, lpad(" + kUtf8Blob + ", 9000, _UTF8 'é'), 'corto', "
                     "lpad(cast('' as blob sub_type binary), 8000, 'z'))",
                     // Longer than a segment: written in several, characters of two bytes across them.
                     "insert into B values (7, lpad(" + kUtf8Blob + ", 70001, _UTF8 'é'), null, "
                     "lpad(cast('' as blob sub_type binary), 150000, x'00FF7F80'))"});
    for (TestDatabase* db : {destination.get(), second.get()}) db->Execute(std::string("create table B (") + columns + ")");
    ExpectSameAsOneRowMethod("B", {"ID=ID", "W=W", "N=N", "O=O"}, 50,
                             "select ID, octet_length(W), hash(W), octet_length(N), hash(N), octet_length(O), hash(O) "
                             "from B order by ID",
                             {"LC_CTYPE=UTF8"});
    EXPECT_EQ(lastBatched.stored, 6);
    ASSERT_EQ(lastBatched.reasons.size(), 1u);
    EXPECT_EQ(second->Query("select char_length(W), octet_length(O) from B where ID = 7"), (Rows{{"70001", "150000"}}));
}

TEST_P(ImportBatchTest, AValueTheServerCantTakeAsAParameterRefusesOnlyItsRow) {
    // A character the destination's character set has no place for.
    const char* const table = "create table C (ID integer not null, TEXTO varchar(10) character set WIN1252)";
    origin->Execute({"create table C (ID integer not null, TEXTO varchar(10) character set UTF8)",
                     "insert into C values (1, 'uno')", "insert into C values (2, _UTF8 'dos ' || x'E4B8AD')",
                     "insert into C values (3, 'tres')", "insert into C values (4, _UTF8 'año')"});
    for (TestDatabase* db : {destination.get(), second.get()}) db->Execute(table);
    ExpectSameAsOneRowMethod("C", {"ID=ID", "TEXTO=TEXTO"}, 50, "select ID, TEXTO from C order by ID",
                             {"LC_CTYPE=UTF8"});
    EXPECT_EQ(lastBatched.stored, 3);
    ASSERT_EQ(lastBatched.reasons.size(), 1u);
    EXPECT_NE(lastBatched.reasons[0].find("Cannot transliterate character between character sets"),
              std::string::npos)
        << lastBatched.reasons[0];
}

TEST_P(ImportBatchTest, AConflictWithAnotherTransactionEndsTheRunInsteadOfRefusingTheRow) {
    // Each insert updates a counter row. Another user updates that row and
    // commits after the import has begun: the import's own update then
    // conflicts, which is no verdict on the row's values.
    origin->Execute({"create table T (ID integer not null primary key, A varchar(10))",
                     "execute block as declare i integer = 1; begin while (i <= 120) do begin "
                     "insert into T values (:i, 'a' || :i); i = i + 1; end end"});
    for (int batchRows : {1, 50}) {
        SCOPED_TRACE(batchRows);
        destination->Release();
        destination = std::make_unique<TestDatabase>(dir, "conflicto" + std::to_string(batchRows) + ".fdb");
        destination->Execute({"create table CUENTA (ID integer not null primary key, N integer)",
                              "insert into CUENTA values (1, 0)",
                              "create table T (ID integer not null primary key, A varchar(10))",
                              "insert into T values (500, 'viejo')",
                              "create trigger T_BI for T before insert as begin "
                              "if (new.ID = 70) then update CUENTA set N = N + 1 where ID = 1; end"});
        Connection other("otro");
        Transaction otherTransaction("otroT", &other);
        Point(other, *destination);
        progress.atStep = [&](int step) {
            if (step != 10) return;
            otherTransaction.BeginTransaction();
            Statement update;
            update.Prepare(other.Handle(), otherTransaction.Handle(), "update CUENTA set N = 100 where ID = 1", 3);
            update.Execute(otherTransaction.Handle());
            otherTransaction.CommitTransaction();
        };
        const Outcome out = Run(*destination, "T", {"ID=ID", "A=A"}, batchRows, true);
        progress.atStep = nullptr;
        other.DisconnectDatabase();
        EXPECT_NE(out.failure.find("update conflicts with concurrent update"), std::string::npos) << out.failure;
        EXPECT_TRUE(out.result.empty());
        EXPECT_EQ(out.refusedCount, 0);
        EXPECT_LT(out.read, 120);
        EXPECT_FALSE(dm.IBTransactionDestinoImport.Active());
        // The emptying stays, every row of the run is gone.
        EXPECT_EQ(destination->Query("select count(*) from T"), (Rows{{"0"}}));
        EXPECT_EQ(destination->Query("select N from CUENTA"), (Rows{{"100"}}));
    }
}

TEST_P(ImportBatchTest, ACancelFromAnotherThreadStopsTheRunWhereverItIs) {
    origin->Execute({"create table T (ID integer not null primary key, A varchar(10), B blob sub_type text)",
                     "execute block as declare i integer = 1; begin while (i <= 30000) do begin "
                     "insert into T values (:i, 'a' || :i, iif(mod(:i, 1000) = 0, 'nota', null)); "
                     "i = i + 1; end end"});
    destination->Execute({"create table T (ID integer not null primary key, A varchar(10), B blob sub_type text)",
                          "insert into T values (0, 'viejo', null)"});
    // Cancelled at different points of the run: early, inside later batches.
    for (int cancelAt : {1, 333, 4321}) {
        for (int batchRows : {1, 200}) {
            SCOPED_TRACE(std::to_string(cancelAt) + " rows, batches of " + std::to_string(batchRows));
            std::atomic<bool> stop{false};
            progress.done.store(0);
            std::jthread canceller([&] {
                while (progress.done.load() < cancelAt && !stop.load()) std::this_thread::yield();
                dm.RequestImportCancel();
            });
            const Outcome out = Run(*destination, "T", {"ID=ID", "A=A", "B=B"}, batchRows, true);
            stop.store(true);
            canceller.join();
            EXPECT_EQ(out.failure, "Import cancelled");
            EXPECT_LT(out.read, 30000);
            EXPECT_EQ(out.read, out.storedCount + out.refusedCount);
            EXPECT_FALSE(dm.ImportRunning());
            EXPECT_EQ(destination->Count("T"), 0);
        }
    }
    // Nothing of a cancel is left for the next run.
    const Outcome whole = Run(*destination, "T", {"ID=ID", "A=A", "B=B"}, 0);
    EXPECT_EQ(whole.stored, 30000);
    EXPECT_EQ(destination->Count("T"), 30000);
}

// A refresh: the destination already holds some of the origin's keys. Each
// mode, batched, against the one-row method.
TEST_P(ImportBatchTest, ExistingRowsAreRefusedUpdatedOrSkippedAsTheOneRowMethodDoes) {
    // 25 origin rows; the destination holds keys 2, 4, ..., 20 with older
    // values, a field the origin lacks (NOTA), and a row of its own (900).
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(30), SALDO integer)",
                     "execute block as declare i integer = 1; begin while (i <= 25) do begin "
                     "insert into T values (:i, 'nuevo ' || :i, :i * 10); i = i + 1; end end"});
    const char* const content = "select ID, NOMBRE, SALDO, NOTA from T order by ID";
    struct Case {
        ExistingRows mode;
        long long inserted, updated, skipped, refused;
        Rows row4;  // what key 4 holds afterwards
    } cases[] = {
        {ExistingRows::Refuse, 15, 0, 0, 10, {{"4", "viejo 4", "-4", "nota 4"}}},
        {ExistingRows::Update, 15, 10, 0, 0, {{"4", "nuevo 4", "40", "nota 4"}}},
        {ExistingRows::Skip, 15, 0, 10, 0, {{"4", "viejo 4", "-4", "nota 4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WordOf(c.mode));
        for (auto* db : {&destination, &second}) {
            (*db)->Release();
            *db = std::make_unique<TestDatabase>(dir, std::string(WordOf(c.mode)) + (db == &second ? "2" : "1") + ".fdb");
            (*db)->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(30), SALDO integer, "
                         "NOTA varchar(20))",
                         "execute block as declare i integer = 2; begin while (i <= 20) do begin "
                         "insert into T values (:i, 'viejo ' || :i, -:i, 'nota ' || :i); i = i + 2; end end",
                         "insert into T values (900, 'solo destino', 0, 'propia')"});
        }
        existing = {c.mode, {}};
        // Batches of 4: existing rows at every position of a batch.
        ExpectSameAsOneRowMethod("T", {"ID=ID", "NOMBRE=NOMBRE", "SALDO=SALDO"}, 4, content);
        EXPECT_EQ(lastBatched.inserted, c.inserted);
        EXPECT_EQ(lastBatched.updated, c.updated);
        EXPECT_EQ(lastBatched.skipped, c.skipped);
        EXPECT_EQ(lastBatched.refusedCount, c.refused);
        EXPECT_EQ(lastBatched.read, 25);
        EXPECT_EQ(lastBatched.stored, 25 - c.refused);
        EXPECT_EQ(second->Query("select ID, NOMBRE, SALDO, NOTA from T where ID = 4"), c.row4);
        // New rows take NULL in the unpaired field; the destination's own row stays.
        EXPECT_EQ(second->Query("select ID, NOMBRE, SALDO, NOTA from T where ID in (5, 900) order by ID"),
                  (Rows{{"5", "nuevo 5", "50", "<null>"}, {"900", "solo destino", "0", "propia"}}));
        EXPECT_EQ(second->Count("T"), 26);
        if (c.mode == ExistingRows::Refuse) {
            EXPECT_EQ(lastBatched.reasons[0].rfind("violation of PRIMARY or UNIQUE KEY constraint", 0), 0u);
        }
    }
}

// Keys of several fields: a composite primary key, and named fields that
// hold NULLs (which match NULLs, as IS NOT DISTINCT FROM compares them).
TEST_P(ImportBatchTest, CompositeAndNamedKeysMatchTheirRowsNullsIncluded) {
    struct Case {
        const char* name;
        const char* destinationTable;
        std::vector<std::string> key;
        Rows after;
    } cases[] = {
        {"composite primary key",
         "create table P (SERIE char(2) not null, NUM integer not null, VALOR varchar(10), "
         "primary key (SERIE, NUM))",
         {},
         {{"A", "1", "nuevo"}, {"A", "2", "nuevo"}, {"B", "1", "viejo"}, {"B", "2", "nuevo"}}},
        {"named key with NULLs, no primary key",
         "create table P (SERIE char(2), NUM integer, VALOR varchar(10))",
         {"serie", "NUM"},
         {{"<null>", "<null>", "nuevo"}, {"<null>", "1", "nuevo"}, {"A", "1", "nuevo"}, {"A", "2", "nuevo"},
          {"B", "1", "viejo"}, {"B", "2", "nuevo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool nulls = !c.key.empty();
        origin->Release();
        origin = std::make_unique<TestDatabase>(dir, std::string(nulls ? "n" : "c") + "origen.fdb");
        origin->Execute({"create table P (SERIE char(2), NUM integer, VALOR varchar(10))",
                         "insert into P values ('A', 1, 'nuevo')", "insert into P values ('A', 2, 'nuevo')",
                         "insert into P values ('B', 2, 'nuevo')"});
        if (nulls)
            origin->Execute({"insert into P values (null, 1, 'nuevo')", "insert into P values (null, null, 'nuevo')"});
        for (auto* db : {&destination, &second}) {
            db->get()->Release();
            *db = std::make_unique<TestDatabase>(dir, std::string(nulls ? "n" : "c") + (db == &second ? "2" : "1") + ".fdb");
            (*db)->Execute({c.destinationTable, "insert into P values ('A', 2, 'viejo')",
                            "insert into P values ('B', 1, 'viejo')"});
            if (nulls)
                (*db)->Execute({"insert into P values (null, 1, 'viejo')", "insert into P values (null, null, 'viejo')"});
        }
        existing = {ExistingRows::Update, c.key};
        ExpectSameAsOneRowMethod("P", {"SERIE=SERIE", "NUM=NUM", "VALOR=VALOR"}, 50,
                                 "select SERIE, NUM, VALOR from P order by SERIE nulls first, NUM nulls first");
        EXPECT_EQ(second->Query("select trim(SERIE), NUM, VALOR from P order by SERIE nulls first, NUM nulls first"),
                  c.after);
        EXPECT_EQ(lastBatched.updated, nulls ? 3 : 1);
        EXPECT_EQ(lastBatched.inserted, 2);
        EXPECT_EQ(lastBatched.refusedCount, 0);
    }
}

// Without a key, update and skip stop before anything is read or changed;
// a key field that is not paired, or not a field at all, too.
TEST_P(ImportBatchTest, UpdateAndSkipWithoutAKeyStopBeforeReadingARow) {
    origin->Execute({"create table S (ID integer, NOMBRE varchar(10))", "insert into S values (1, 'uno')"});
    destination->Execute({"create table S (ID integer, NOMBRE varchar(10))", "insert into S values (1, 'viejo')"});
    struct Case {
        ExistingRowsChoice choice;
        std::vector<std::string> mapping;
        const char* said;
    } cases[] = {
        {{ExistingRows::Update, {}}, {"ID=ID", "NOMBRE=NOMBRE"},
         "the destination table has no primary key and no key fields are named"},
        {{ExistingRows::Skip, {}}, {"ID=ID", "NOMBRE=NOMBRE"},
         "the destination table has no primary key and no key fields are named"},
        {{ExistingRows::Update, {"ID"}}, {"NOMBRE=NOMBRE"}, "the key field ID has no origin field"},
        {{ExistingRows::Skip, {"CODIGO"}}, {"ID=ID"}, "the key field CODIGO is not a field of the destination table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        existing = c.choice;
        progress.maximum = -1;
        const Outcome out = Run(*destination, "S", c.mapping, 0);
        EXPECT_NE(out.failure.find(c.said), std::string::npos) << out.failure;
        EXPECT_EQ(out.read, 0);
        EXPECT_EQ(out.progressMaximum, -1);  // the origin was not even counted
        EXPECT_EQ(destination->Query("select ID, NOMBRE from S"), (Rows{{"1", "viejo"}}));
    }
    // A named key does it.
    existing = {ExistingRows::Update, {"ID"}};
    const Outcome out = Run(*destination, "S", {"ID=ID", "NOMBRE=NOMBRE"}, 0);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.updated, 1);
    EXPECT_EQ(destination->Query("select ID, NOMBRE from S"), (Rows{{"1", "uno"}}));
}

// Updated rows take the origin's blobs; an update the destination refuses
// (a CHECK, a trigger) is refused with the server's reason and changes
// nothing, like a refused insert.
TEST_P(ImportBatchTest, UpdatedBlobsAndRefusedUpdatesAsTheOneRowMethodGivesThem) {
    origin->Execute({"create table B (ID integer not null primary key, SALDO integer, NOTA blob sub_type text, "
                     "DATOS blob sub_type binary)",
                     "execute block as declare i integer = 1; begin while (i <= 30) do begin "
                     "insert into B values (:i, :i, lpad('', 5000 + :i, 'nota nueva ' || :i), "
                     "iif(mod(:i, 3) = 0, null, x'00FF0D0A' || :i)); i = i + 1; end end",
                     "update B set SALDO = -1 where ID = 6",      // CHECK on update
                     "update B set SALDO = 666 where ID = 12"});  // the trigger's
    for (TestDatabase* db : {destination.get(), second.get()})
        db->Execute({"create table B (ID integer not null primary key, "
                     "SALDO integer constraint SALDO_POSITIVO check (SALDO >= 0), NOTA blob sub_type text, "
                     "DATOS blob sub_type binary)",
                     "execute block as declare i integer = 2; begin while (i <= 30) do begin "
                     "insert into B values (:i, 0, 'nota vieja', x'AA'); i = i + 2; end end",
                     "create exception NO_ASI 'Saldo no permitido'",
                     "create trigger B_BU for B before update as begin "
                     "if (new.SALDO = 666) then exception NO_ASI; end"});
    existing = {ExistingRows::Update, {}};
    ExpectSameAsOneRowMethod("B", {"ID=ID", "SALDO=SALDO", "NOTA=NOTA", "DATOS=DATOS"}, 7,
                             "select ID, SALDO, hash(NOTA), char_length(NOTA), hash(DATOS), "
                             "cast(DATOS as varchar(20) character set octets) from B order by ID");
    EXPECT_EQ(lastBatched.updated, 13);
    EXPECT_EQ(lastBatched.inserted, 15);
    ASSERT_EQ(lastBatched.reasons.size(), 2u);
    EXPECT_EQ(lastBatched.result[0][0], "12");
    EXPECT_NE(lastBatched.reasons[0].find("Saldo no permitido"), std::string::npos) << lastBatched.reasons[0];
    EXPECT_EQ(lastBatched.result[1][0], "6");
    EXPECT_EQ(lastBatched.reasons[1].rfind("Operation violates CHECK constraint SALDO_POSITIVO", 0), 0u)
        << lastBatched.reasons[1];
    // The refused rows keep their old values; the others are the origin's, blobs included.
    EXPECT_EQ(second->Query("select ID, SALDO, cast(NOTA as varchar(20)), "
                            "trim(iif(cast(DATOS as varchar(8) character set octets) = x'AA', 'AA', 'otro')) from B "
                            "where ID in (6, 12) order by ID"),
              (Rows{{"6", "0", "nota vieja", "AA"}, {"12", "0", "nota vieja", "AA"}}));
    const char* const values = "select ID, SALDO, hash(NOTA), hash(DATOS) from B where ID not in (6, 12) order by ID";
    EXPECT_EQ(second->Query(values), origin->Query(values));
}

// A full batch of each mode is one statement the server prepares and runs,
// of more rows than a statement may name the table (255 times; an update
// or skip names it two or three times a row), and each row's outcome comes
// back in its place.
class FullBatchTest : public DatabaseFixture {};

TEST_F(FullBatchTest, AFullBatchOfEachModeIsOneStatementWithAnOutcomePerRow) {
    db->Execute({"create table T (ID integer not null primary key, A varchar(10))", "insert into T values (5, 'viejo')"});
    Open("T");
    const int id = cursor->FieldIndex("ID"), a = cursor->FieldIndex("A");
    const std::pair<ExistingRows, RowOutcome> modes[] = {{ExistingRows::Refuse, RowOutcome::Refused},
                                                         {ExistingRows::Update, RowOutcome::Updated},
                                                         {ExistingRows::Skip, RowOutcome::Skipped}};
    for (const auto& [mode, existingOutcome] : modes) {
        SCOPED_TRACE(WordOf(mode));
        if (!cursor->Active()) Open("T");
        RowMatching matching{mode, {}, {}};
        if (mode != ExistingRows::Refuse) matching = {mode, {id}, {a}};
        InsertBatch batch(*cursor, InsertBatch::kMostRows, matching);
        EXPECT_GT(batch.Capacity(), 255);
        for (int row = 0; row < batch.Capacity(); ++row) {
            cursor->Append();
            cursor->SetValue(id, Value::Integer(row));
            cursor->SetValue(a, Value::Text("nuevo"));
            batch.Add(cursor->PendingRow());
            cursor->Cancel();
        }
        const std::vector<RowOutcome> outcomes = batch.Send();
        ASSERT_EQ(outcomes.size(), static_cast<size_t>(batch.Capacity()));
        for (int row = 0; row < batch.Capacity(); ++row)
            EXPECT_EQ(outcomes[static_cast<size_t>(row)], row == 5 ? existingOutcome : RowOutcome::Inserted) << row;
        EXPECT_EQ(db->Query("select count(*) from T"), (Rows{{"1"}}));  // not committed yet
        transaction->RollbackTransaction();
    }
}

// Firebird 2.5 declares no procedure in a block: there every row is a
// statement of the block, within that engine's limits, which Firebird 3
// takes as well. A block a server refuses for a limit (here one naming the
// table 4,000 times, past the 255 a statement may) goes in smaller blocks.
class LimitedBatchTest : public DatabaseFixture {
protected:
    // A batch of `rows` rows (as many as it takes when 0), the rows at 5 and the
    // last of key 5, already there, sent at once: each row's outcome in place.
    void ExpectOutcomesInPlace(const BlockLimits& limits, ExistingRows mode, int rows) {
        SCOPED_TRACE(WordOf(mode));
        db->Execute({"delete from T", "insert into T values (5, 'viejo')"});
        Open("T");
        const int id = cursor->FieldIndex("ID"), a = cursor->FieldIndex("A");
        RowMatching matching{mode, {}, {}, {}};
        if (mode != ExistingRows::Refuse) matching = {mode, {id}, {a}, {}};
        InsertBatch batch(*cursor, rows ? rows : InsertBatch::kMostRows, matching, 1000000, &limits);
        const int held = rows ? rows : batch.Capacity();
        ASSERT_GE(batch.Capacity(), held);
        const RowOutcome existing = mode == ExistingRows::Refuse  ? RowOutcome::Refused
                                    : mode == ExistingRows::Update ? RowOutcome::Updated
                                                                   : RowOutcome::Skipped;
        for (int row = 0; row < held; ++row) {
            cursor->Append();
            cursor->SetValue(id, Value::Integer(row == held - 1 ? 5 : row));
            cursor->SetValue(a, Value::Text("nuevo"));
            batch.Add(cursor->PendingRow());
            cursor->Cancel();
        }
        const std::vector<RowOutcome> outcomes = batch.Send();
        ASSERT_EQ(outcomes.size(), static_cast<size_t>(held));
        // The row at 5 and the last one meet the row that was there.
        for (int row = 0; row < held; ++row)
            EXPECT_EQ(outcomes[static_cast<size_t>(row)], row == 5 || row == held - 1 ? existing : RowOutcome::Inserted)
                << row;
        transaction->CommitTransaction();
        EXPECT_EQ(db->Query("select count(*), min(ID), max(ID) from T"),
                  (Rows{{std::to_string(held - 1), "0", std::to_string(held - 2)}}));
        EXPECT_EQ(db->Query("select A from T where ID = 5"),
                  (Rows{{mode == ExistingRows::Update ? "nuevo" : "viejo"}}));
    }
};

TEST_F(LimitedBatchTest, BlocksWithinFirebird25sLimitsStoreEveryRowInPlace) {
    db->Execute({"create table T (ID integer not null primary key, A varchar(10))"});
    for (ExistingRows mode : {ExistingRows::Refuse, ExistingRows::Update, ExistingRows::Skip}) {
        ExpectOutcomesInPlace(BlockLimits::Legacy(), mode, 0);
        if (HasFatalFailure()) return;
    }
    // A batch's statement within the limits: the table named 255 times at
    // most, its text and its message within 65,535 bytes.
    Open("T");
    const BlockLimits legacy = BlockLimits::Legacy();
    EXPECT_EQ(InsertBatch(*cursor, InsertBatch::kMostRows, {}, 1000000, &legacy).Capacity(), 255);
    const RowMatching update{ExistingRows::Update, {cursor->FieldIndex("ID")}, {cursor->FieldIndex("A")}, {}};
    EXPECT_EQ(InsertBatch(*cursor, InsertBatch::kMostRows, update, 1000000, &legacy).Capacity(), 85);
    transaction->CommitTransaction();
    db->Execute({"create table ANCHO (A varchar(4000) character set UTF8, B varchar(4000) character set UTF8)"});
    Open("ANCHO");
    EXPECT_EQ(InsertBatch(*cursor, InsertBatch::kMostRows, {}, 1000000, &legacy).Capacity(), 2);  // 32,004 bytes a row
}

TEST_F(LimitedBatchTest, ABlockTheServerRefusesForALimitGoesInSmallerBlocks) {
    db->Execute({"create table T (ID integer not null primary key, A varchar(10))"});
    BlockLimits unbound = BlockLimits::Legacy();
    unbound.mostContexts = 1000000;
    unbound.mostSqlBytes = unbound.mostMessageBytes = 10000000;
    for (ExistingRows mode : {ExistingRows::Refuse, ExistingRows::Update, ExistingRows::Skip}) {
        ExpectOutcomesInPlace(unbound, mode, 600);
        if (HasFatalFailure()) return;
    }
}

TEST_P(ImportBatchTest, AFailureOfTheOriginMidRunEndsItAsReadingInTurnDoes) {
    // Row N can't be read: its computed column divides by zero. Whether the
    // origin is read ahead or in turn, the run ends with the server's message,
    // after the same rows, and stores nothing.
    for (int failingRow : {2, 433, 1000}) {
        SCOPED_TRACE(failingRow);
        origin->Release();
        origin = std::make_unique<TestDatabase>(dir, "origen" + std::to_string(failingRow) + ".fdb");
        origin->Execute({"create table T (ID integer not null primary key, A varchar(10), "
                         "B blob sub_type text, C computed by (100 / (ID - " + std::to_string(failingRow) + ")))",
                         "execute block as declare i integer = 1; begin while (i <= 1000) do begin "
                         "insert into T (ID, A, B) values (:i, 'a' || :i, iif(mod(:i, 7) = 0, 'nota ' || :i, null)); "
                         "i = i + 1; end end"});
        for (TestDatabase* db : {destination.get(), second.get()}) {
            db->Execute("recreate table T (ID integer not null primary key, A varchar(10), B blob sub_type text)");
            db->Execute("insert into T values (0, 'viejo', null)");
        }
        const std::vector<std::string> map = {"ID=ID", "A=A", "B=B"};
        const Outcome inTurn = Run(*destination, "T", map, 200, true, {}, false);
        const Outcome ahead = Run(*second, "T", map, 200, true, {}, true);
        EXPECT_NE(inTurn.failure.find("divide by zero"), std::string::npos) << inTurn.failure;
        EXPECT_EQ(ahead.failure, inTurn.failure);
        EXPECT_EQ(ahead.read, inTurn.read);
        EXPECT_EQ(ahead.storedCount, inTurn.storedCount);
        EXPECT_EQ(ahead.progressSteps, inTurn.progressSteps);
        EXPECT_LT(ahead.read, failingRow);
        EXPECT_FALSE(dm.ImportRunning());
        // The emptying stays, no row of the run does.
        EXPECT_EQ(destination->Count("T"), 0);
        EXPECT_EQ(second->Count("T"), 0);
    }
}
