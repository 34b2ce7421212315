// The import's batches, against the one-row method, on the embedded engine and
// over the loopback server.
#include "ImportRun.h"

#include "data/Statement.h"

#include <thread>

using namespace tolvane::data;
using namespace tolvane::test;

// Imports the same origin rows twice, once a row at a time and once in batches read ahead on
// another thread, and requires both runs to leave the same counts, refusals, messages, progress
// and table contents. The base fixture supplies the origin, the first destination, the data module
// and Run, which connects, imports, gathers an Outcome and disconnects again; this class adds a
// second destination, so that neither run meets the other's rows. Tests fill the databases first
// and call ExpectSameAsOneRowMethod, then check lastBatched against fixed figures, because two
// runs could agree and both be wrong. The tests on conflicts, cancelling and origin failures call
// Run directly and look at what a stopped import leaves.
class ImportBatchTest : public ImportRunTest {
protected:
    void SetUp() override {
        ImportRunTest::SetUp();
        // GTEST_SKIP and FAIL in the base SetUp return only from that function, so control comes
        // back here even when no server was found. Without this check a skipped test would go on
        // to make a database.
        if (IsSkipped() || HasFatalFailure()) return;
        second = std::make_unique<TestDatabase>(dir, "destino2.fdb");
    }

    // Runs the one-row method, reading the origin in turn, into `destination`
    // and batches of `batchRows`, reading it ahead, into `second`, which start
    // alike, and checks that both end alike.
    void ExpectSameAsOneRowMethod(const std::string& table, const std::vector<std::string>& mapping, int batchRows,
                                  const std::string& contentQuery, const std::vector<std::string>& params = {}) {
        // The arguments after the mapping are the rows a batch, whether to empty the table first,
        // the extra connection parameters and whether to read ahead. Each Run points the module at
        // the origin again and sets the step count back to zero at its end, so the second run
        // starts as the first did.
        const Outcome single = Run(*destination, table, mapping, 1, false, params, false);
        const Outcome batched = Run(*second, table, mapping, batchRows, false, params, true);
        EXPECT_EQ(batched.failure, single.failure);
        EXPECT_EQ(batched.stored, single.stored);
        EXPECT_EQ(batched.result, single.result);
        EXPECT_EQ(batched.reasons, single.reasons);
        EXPECT_EQ(batched.read, single.read);
        EXPECT_EQ(batched.storedCount, single.storedCount);
        EXPECT_EQ(batched.refusedCount, single.refusedCount);
        EXPECT_EQ(batched.progressMaximum, single.progressMaximum);
        EXPECT_EQ(batched.progressSteps, single.progressSteps);
        // Both runs have disconnected by now, so these queries see only what was committed. Rows
        // are compared in the order they come, which is why contentQuery needs an "order by".
        EXPECT_EQ(second->Query(contentQuery), destination->Query(contentQuery));
        lastSingle = single;
        lastBatched = batched;
    }

    std::unique_ptr<TestDatabase> second;
    Outcome lastSingle, lastBatched;
};

// Each TEST_P below runs once per engine, with EngineName giving the suffix. The server variant is
// skipped when no loopback server is set up, unless the environment demands one.
INSTANTIATE_TEST_SUITE_P(Engines, ImportBatchTest, ::testing::Values(Engine::Embedded, Engine::Server), EngineName);

// The batches are rows 1-5, 6-10, 11-15, 16-20 and 21-23. Rows 14 and 15 therefore end the third
// batch together, the fourth has no refusal at all, and the good rows around each refused one must
// still be stored.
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
    // Both destinations get the same rules. NOMBRE holds 20 characters here against 60 in the
    // origin, so row 23's long name arrives cut to exactly 20 and trips the trigger, while 'fila
    // 1' to 'fila 22' stay far shorter. For row 10 char_length gives NULL, the trigger's condition
    // isn't true, and the NOT NULL rule is what refuses it.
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

    // 23 rows less the 6 refused. Row 14 of the destination was there before the run and isn't
    // counted.
    EXPECT_EQ(lastBatched.stored, 17);
    ASSERT_EQ(lastBatched.result.size(), 6u);
    // The result table lists the most recent refusal first, so the ids run from 23 down to 1.
    // reasonStarts follows the same order, entry by entry.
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
        // rfind with position 0 can only match at the very start, so this is a prefix test. The
        // rest of the message, which may hold values or further lines, is left open.
        EXPECT_EQ(lastBatched.reasons[i].rfind(reasonStarts[i], 0), 0u) << lastBatched.reasons[i];
    }
    // Reason 0 belongs to row 23. Its prefix above is only the word "exception", so the text of
    // DEMASIADO is looked for separately.
    EXPECT_NE(lastBatched.reasons[0].find("Nombre cortado"), std::string::npos);
    // Refused rows count as read and move the progress bar too: 17 stored and 6 refused make 23.
    EXPECT_EQ(lastBatched.read, 23);
    EXPECT_EQ(lastBatched.progressMaximum, 23);
    EXPECT_EQ(lastBatched.progressSteps, 23);
}

TEST_P(ImportBatchTest, EveryFieldKindBlobsAndNullsAsTheOneRowMethodStoresThem) {
    // One definition serves the origin and both destinations, so column types match exactly and a
    // difference in the contents comes from the copy.
    const char* const table =
        "create table K (ID integer not null primary key, PEQUE smallint, GRANDE bigint, FIJO numeric(9,2), "
        "LARGO numeric(18,4), REAL_ float, DOBLE double precision, FECHA date, HORA time, MOMENTO timestamp, "
        "LETRAS char(8), TEXTO varchar(40), NOTA blob sub_type text, DATOS blob sub_type binary, SI_NO boolean, "
        "DOBLE_ID computed by (ID * 2))";
    // The formulas reach the edges of each kind. Day 1 after 2020-02-28 is the leap day, minute 60
    // after 23:00 on 31 December enters 2022, and GRANDE soon passes 32 bits. NOTA is NULL for
    // multiples of 3, empty for row 97 (97 mod 97 is 0) and up to 96 * 300 = 28800 characters long
    // otherwise. With row 1000 the origin holds 451 rows.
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
    // DOBLE_ID is computed in the destination, yet the mapping names it: such a line must not
    // refuse the row, and the column must still show ID * 2. The brackets around LETRAS make the
    // padding of the char column visible, and lengths with hashes stand for the blob contents.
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
    // Equal destinations could share the same mistake, so the batched one is also held against the
    // origin. The "is null" columns keep an empty text or blob apart from a NULL one.
    EXPECT_EQ(second->Query(values), origin->Query(values));
}

TEST_P(ImportBatchTest, AValueTheServerCantTakeAsAParameterRefusesOnlyItsRow) {
    // A character the destination's character set has no place for.
    const char* const table = "create table C (ID integer not null, TEXTO varchar(10) character set WIN1252)";
    // Row 4 is the counterpart of row 2: its ñ is outside ASCII but does exist in WIN1252, so it
    // has to be stored.
    origin->Execute({"create table C (ID integer not null, TEXTO varchar(10) character set UTF8)",
                     "insert into C values (1, 'uno')", "insert into C values (2, _UTF8 'dos ' || x'E4B8AD')",
                     "insert into C values (3, 'tres')", "insert into C values (4, _UTF8 'año')"});
    for (TestDatabase* db : {destination.get(), second.get()}) db->Execute(table);
    // With LC_CTYPE=UTF8 on both connections the text travels as UTF8 and has to be converted for
    // the destination column. All four rows fit in one batch of 50, so the refusal of row 2 must
    // be separated from three good rows sent along with it.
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
    // Row 70 is the one whose trigger touches CUENTA. In batches of 50 it lies in the second batch
    // (rows 51 to 100), well after step 10, where the other user commits.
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
        // The other user needs its own connection and transaction. They are declared in this order
        // so that the transaction is destroyed before the connection it uses.
        Connection other("otro");
        Transaction otherTransaction("otroT", &other);
        Point(other, *destination);
        // The callback runs inside the import's own StepIt call, so the other user's commit falls
        // at a known point of the run and no second thread is needed.
        progress.atStep = [&](int step) {
            if (step != 10) return;
            otherTransaction.BeginTransaction();
            Statement update;
            update.Prepare(other.Handle(), otherTransaction.Handle(), "update CUENTA set N = 100 where ID = 1", 3);
            update.Execute(otherTransaction.Handle());
            otherTransaction.CommitTransaction();
        };
        const Outcome out = Run(*destination, "T", {"ID=ID", "A=A"}, batchRows, true);
        // The callback refers to this pass's local connection and transaction, so it must be gone
        // before they are destroyed.
        progress.atStep = nullptr;
        other.DisconnectDatabase();
        EXPECT_NE(out.failure.find("update conflicts with concurrent update"), std::string::npos) << out.failure;
        // A conflict must leave no trace as a refusal: nothing in the result table and nothing in
        // the count. The run ends with the server's message instead.
        EXPECT_TRUE(out.result.empty());
        EXPECT_EQ(out.refusedCount, 0);
        EXPECT_LT(out.read, 120);
        EXPECT_FALSE(dm.IBTransactionDestinoImport.Active());
        // The emptying stays, every row of the run is gone.
        EXPECT_EQ(destination->Query("select count(*) from T"), (Rows{{"0"}}));
        // 100 is the other user's value. 101 would mean that the trigger's increment had been
        // kept, 0 that the other user's commit was lost.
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
        // In batches of 200, step 1 is in the first batch, 333 in the second and 4321 in the 22nd
        // (rows 4201 to 4400).
        for (int batchRows : {1, 200}) {
            SCOPED_TRACE(std::to_string(cancelAt) + " rows, batches of " + std::to_string(batchRows));
            // Lets the cancelling thread finish if the run ends before cancelAt steps; otherwise
            // the join below would wait for ever.
            std::atomic<bool> stop{false};
            // Run clears only the plain step count, so done still holds the last run's figure.
            // Left as it was, it could make the canceller fire before this import has begun.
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
            // The counts must add up even when the run is cut short inside a batch. storedCount
            // includes rows that the rollback then takes away, as the empty table below shows.
            EXPECT_EQ(out.read, out.storedCount + out.refusedCount);
            EXPECT_FALSE(dm.ImportRunning());
            EXPECT_EQ(destination->Count("T"), 0);
        }
    }
    // Nothing of a cancel is left for the next run.
    const Outcome whole = Run(*destination, "T", {"ID=ID", "A=A", "B=B"}, 0);
    // The previous runs left the table empty, so the full copy fits without clearing. A leftover
    // cancel would show here as -1, the value stored keeps when ImportTable throws.
    EXPECT_EQ(whole.stored, 30000);
    EXPECT_EQ(destination->Count("T"), 30000);
}

TEST_P(ImportBatchTest, AFailureOfTheOriginMidRunEndsItAsReadingInTurnDoes) {
    // Row N can't be read: its computed column divides by zero. Whether the
    // origin is read ahead or in turn, the run ends with the server's message,
    // after the same rows, and stores nothing.
    for (int failingRow : {2, 433, 1000}) {
        // With batches of 200 the failing row falls in the first batch (2), in the middle of the
        // third (433) and on the very last row (1000).
        SCOPED_TRACE(failingRow);
        origin->Release();
        origin = std::make_unique<TestDatabase>(dir, "origen" + std::to_string(failingRow) + ".fdb");
        // C is computed when a row is read, so the filling succeeds and only fetching row N fails,
        // where ID - N is 0. C isn't in the mapping below: reading the row is enough to fail.
        origin->Execute({"create table T (ID integer not null primary key, A varchar(10), "
                         "B blob sub_type text, C computed by (100 / (ID - " + std::to_string(failingRow) + ")))",
                         "execute block as declare i integer = 1; begin while (i <= 1000) do begin "
                         "insert into T (ID, A, B) values (:i, 'a' || :i, iif(mod(:i, 7) = 0, 'nota ' || :i, null)); "
                         "i = i + 1; end end"});
        // The destinations are kept from one pass to the next, so their table is made anew. The
        // old row 0 is there to show that the emptying took place.
        for (TestDatabase* db : {destination.get(), second.get()}) {
            db->Execute("recreate table T (ID integer not null primary key, A varchar(10), B blob sub_type text)");
            db->Execute("insert into T values (0, 'viejo', null)");
        }
        const std::vector<std::string> map = {"ID=ID", "A=A", "B=B"};
        // The two runs differ only in the last argument, reading in turn or ahead; both use
        // batches of 200 and empty the table first.
        const Outcome inTurn = Run(*destination, "T", map, 200, true, {}, false);
        const Outcome ahead = Run(*second, "T", map, 200, true, {}, true);
        EXPECT_NE(inTurn.failure.find("divide by zero"), std::string::npos) << inTurn.failure;
        EXPECT_EQ(ahead.failure, inTurn.failure);
        EXPECT_EQ(ahead.read, inTurn.read);
        EXPECT_EQ(ahead.storedCount, inTurn.storedCount);
        EXPECT_EQ(ahead.progressSteps, inTurn.progressSteps);
        // Rows fetched ahead but never handled must not be counted: for failing row 2, read can be
        // 1 at most.
        EXPECT_LT(ahead.read, failingRow);
        EXPECT_FALSE(dm.ImportRunning());
        // The emptying stays, no row of the run does.
        EXPECT_EQ(destination->Count("T"), 0);
        EXPECT_EQ(second->Count("T"), 0);
    }
}
