// What a database copy reads from the catalogue and plans from it: foreign
// keys, copy order and cycle breaks, generators, triggers and their switch.
#include "CursorFixture.h"

#include "data/catalogue/DatabaseCatalogue.h"
#include "data/database/CopyOrder.h"
#include "data/database/GeneratorAdvance.h"
#include "data/database/TriggerSwitch.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tolvane::data;
using namespace tolvane::test;
using Names = std::vector<std::string>;

namespace {

// Checks what a copy reads from the catalogue and what it does with it. The first tests need no
// database: they find the fields a trigger body assigns, tell trigger types apart, and plan a copy
// order from keys built by hand. The catalogue tests then read keys and triggers from a real
// schema and move generators forward between two databases. The last group follows a
// TriggerSwitch, which turns triggers off while it lives and keeps a record file, from which a
// later start can turn them on again.
ForeignKey Key(std::string table, std::string parent, bool nullable, std::string name = "") {
    ForeignKey k;
    // The default name is built before table and parent are moved from below; it is what the copy
    // order cases expect among their breaks.
    k.name = name.empty() ? "FK_" + table + "_" + parent : name;
    k.table = std::move(table);
    k.referencedTable = std::move(parent);
    k.fields = {"F"};
    k.referencedFields = {"ID"};
    // The single field F is either nullable or not, and that decides whether the planner may break
    // a cycle at this key.
    if (nullable) k.nullableFields = {"F"};
    return k;
}

}  // namespace

TEST(TriggerBodyTest, FindsTheFieldsAssignedAsStatementsOnly) {
    struct Case {
        const char* source;
        Names fields;
    };
    // Unquoted names are expected in upper case and quoted ones as written. A field assigned
    // twice, such as NEW.ALTA and new.alta, is listed once, at its first place. An assignment
    // counts after begin, then or else as well as after a semicolon.
    const Case cases[] = {
        {"AS BEGIN if (new.emp_no is null) then new.emp_no = gen_id(emp_no_gen, 1); END", {"EMP_NO"}},
        {"as begin NEW.ALTA = current_timestamp; new.\"Quien\" = current_user; new.alta = 'x'; end",
         {"ALTA", "Quien"}},
        // Comparisons, comments, literals and reads are no assignment.
        {"as begin if (new.A = 1) then exit; /* new.B = 2; */ -- new.C = 3;\n"
         "x = 'new.D = 4'; y = new.E; :new.F = 1; end",
         {}},
        {"AS BEGIN IF (NEW.X IS NULL) THEN BEGIN NEW.X = 1; END ELSE new.Y = 2; END", {"X", "Y"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldsAssignedByTrigger(c.source), c.fields) << c.source;
}

TEST(TriggerBodyTest, TellsBeforeInsertTypes) {
    // The type numbers are Firebird's. Adding 1 leaves a low bit, 0 for before and 1 for after,
    // followed by pairs of bits with one event each: 1 insert, 2 update, 3 delete. For 11 that is
    // 12, binary 1100: before, then update, then insert, so it is true. For 27 it is 28, binary
    // 11100: before, update, delete, so it is false. Insert may thus stand in any of the pairs.
    const std::pair<long, bool> cases[] = {{1, true},   {2, false},  {3, false}, {4, false}, {5, false},
                                           {6, false},  {17, true},  {25, true}, {11, true}, {27, false}, {113, true},
                                           {18, false}, {8192, false}};
    for (const auto& [type, expected] : cases) EXPECT_EQ(FiresBeforeInsert(type), expected) << type;
}

TEST(CopyOrderTest, PutsParentsFirstAndBreaksCyclesWhereTheyCanBe) {
    // The planner asks this whether a table's rows can be found again by a key. Here each table
    // can, so only nullability decides.
    const auto always = [](const std::string&) { return true; };
    struct Case {
        const char* what;
        Names tables;
        std::vector<ForeignKey> keys;
        Names order;
        Names breaks;               // key names
        std::vector<Names> unbroken;
    };
    // In the EMP and DEPT cycle only the key from DEPT is nullable, so that one is broken and DEPT
    // goes first. Where both keys are nullable a single break is expected, as the other then no
    // longer closes a cycle. In the X, Y, Z case Z refers to the cycle without being part of it,
    // so only X and Y are reported as unbroken, and the plan still holds all the tables.
    const Case cases[] = {
        {"chain given children first", {"C", "B", "A"}, {Key("C", "B", false), Key("B", "A", false)},
         {"A", "B", "C"}, {}, {}},
        {"self-reference is left to the retries", {"T"}, {Key("T", "T", true)}, {"T"}, {}, {}},
        {"keys to tables not copied are left aside", {"B"}, {Key("B", "A", false)}, {"B"}, {}, {}},
        {"two-table cycle through a nullable field", {"EMP", "DEPT"},
         {Key("EMP", "DEPT", false), Key("DEPT", "EMP", true)}, {"DEPT", "EMP"}, {"FK_DEPT_EMP"}, {}},
        {"one break is enough for a cycle with two nullable keys", {"A", "B"},
         {Key("A", "B", true), Key("B", "A", true)}, {"B", "A"}, {"FK_B_A"}, {}},
        {"cycle without a nullable field", {"X", "Y", "Z"},
         {Key("X", "Y", false), Key("Y", "X", false), Key("Z", "X", false)}, {"X", "Y", "Z"}, {},
         {{"X", "Y"}}},
        {"three-table cycle", {"A", "B", "C"},
         {Key("B", "A", false), Key("C", "B", false), Key("A", "C", true)}, {"A", "B", "C"}, {"FK_A_C"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CopyOrder order = PlanCopyOrder(c.tables, c.keys, always);
        EXPECT_EQ(order.tables, c.order);
        Names breaks;
        // The plan returns whole keys; their names are enough to tell them apart.
        for (const ForeignKey& k : order.breaks) breaks.push_back(k.name);
        EXPECT_EQ(breaks, c.breaks);
        EXPECT_EQ(order.unbroken, c.unbroken);
    }
    // A table without a key to find its rows by can't be broken.
    const CopyOrder noKey = PlanCopyOrder({"A", "B"}, {Key("A", "B", true), Key("B", "A", false)},
                                          [](const std::string& t) { return t != "A"; });
    // The only nullable key belongs to A, and A is the table whose rows can't be found again. The
    // key of B is not nullable, so nothing can be broken and the cycle is reported.
    EXPECT_TRUE(noKey.breaks.empty());
    EXPECT_EQ(noKey.unbroken, (std::vector<Names>{{"A", "B"}}));
    // The first table is repeated at the end to show that the path closes.
    EXPECT_EQ(DescribeCycle({"A", "B"}), "A -> B -> A");
}

class CatalogueReadTest : public DatabaseFixture {};

TEST_F(CatalogueReadTest, ReadsKeysRowKeysAndTriggers) {
    // HIJO has no primary key but two unique constraints, a key of two columns with one of them
    // nullable, a reference to itself, and a check constraint, which the server carries out with
    // triggers of its own.
    db->Execute({"create table PADRE (A integer not null, B varchar(5) not null, constraint PK_PADRE primary key (A, B))",
                 "create table HIJO (ID integer not null, CODIGO char(3) not null constraint UQ_ZZ unique, PA integer, "
                 "PB varchar(5) not null, JEFE integer, "
                 "constraint FK_HIJO_PADRE foreign key (PA, PB) references PADRE (A, B))",
                 "alter table HIJO add constraint UQ_HIJO unique (ID)",
                 "alter table HIJO add constraint FK_HIJO_JEFE foreign key (JEFE) references HIJO (ID)",
                 "alter table HIJO add constraint CK_HIJO check (ID > 0)",
                 "create generator G_HIJO",
                 "create trigger HIJO_BI for HIJO before insert as begin "
                 "if (new.ID is null) then new.ID = gen_id(G_HIJO, 1); end",
                 "create trigger HIJO_AU for HIJO after update as begin end",
                 "create trigger HIJO_BIU for HIJO inactive before update or insert as begin new.PB = upper(new.PB); end"});
    // db lets go of the database before the connection under test opens it.
    db->Release();
    connection->ConnectDatabase();

    const std::vector<ForeignKey> keys = ReadForeignKeys(*connection);
    ASSERT_EQ(keys.size(), 2u);
    // The keys come sorted by name: FK_HIJO_JEFE is first although it was created after
    // FK_HIJO_PADRE. The checks by index rely on it.
    EXPECT_EQ(keys[0].name, "FK_HIJO_JEFE");
    EXPECT_TRUE(keys[0].SelfReference());
    EXPECT_EQ(keys[0].nullableFields, Names{"JEFE"});
    EXPECT_EQ(keys[1].table, "HIJO");
    EXPECT_EQ(keys[1].referencedTable, "PADRE");
    // The two lists go in pairs by position: PA refers to A and PB to B.
    EXPECT_EQ(keys[1].fields, (Names{"PA", "PB"}));
    EXPECT_EQ(keys[1].referencedFields, (Names{"A", "B"}));
    // PB is not null, so PA is the only part that can be left empty. One null part is enough,
    // since a foreign key with a null in it is not checked.
    EXPECT_EQ(keys[1].nullableFields, Names{"PA"});

    EXPECT_EQ(ReadRowKey(*connection, "PADRE"), (Names{"A", "B"}));
    // UQ_ZZ was created earlier, with the table, so taking the first one created would have given
    // CODIGO.
    EXPECT_EQ(ReadRowKey(*connection, "HIJO"), Names{"ID"});  // the first unique constraint by name

    const std::vector<TableTrigger> triggers = ReadTableTriggers(*connection);
    ASSERT_EQ(triggers.size(), 3u);  // the CHECK constraint's triggers are not among them
    EXPECT_EQ(triggers[0].name, "HIJO_AU");
    EXPECT_FALSE(triggers[0].beforeInsert);
    EXPECT_EQ(triggers[1].name, "HIJO_BI");
    EXPECT_EQ(triggers[1].assigns, Names{"ID"});
    EXPECT_TRUE(triggers[1].active);
    EXPECT_EQ(triggers[2].name, "HIJO_BIU");
    // The trigger is declared before update or insert, and insert counts although it is named
    // second.
    EXPECT_TRUE(triggers[2].beforeInsert);
    EXPECT_FALSE(triggers[2].active);
    // Inactive triggers are read like the active ones, with the fields they assign.
    EXPECT_EQ(triggers[2].assigns, Names{"PB"});
}

// Generators and identity columns move forward only, and say what moved.
TEST_F(CatalogueReadTest, GeneratorsMoveForwardNeverBackwards) {
    auto origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
    // One generator for each situation: G_ATRAS is ahead in the origin, G_ADELANTE is ahead in the
    // destination, and the other two exist on one side only.
    origin->Execute({"create generator G_ATRAS", "create generator G_ADELANTE", "create generator G_SOLO_ORIGEN",
                     "set generator G_ATRAS to 500", "set generator G_ADELANTE to 10", "set generator G_SOLO_ORIGEN to 7"});
    // The IDs of CON_ID are given explicitly, which doesn't move its generator, and the highest
    // one is not the last inserted. The two rows of ALTO take 1 and 2 from its generator before
    // they are deleted.
    db->Execute({"create generator G_ATRAS", "create generator G_ADELANTE", "create generator G_SOLO_DESTINO",
                 "set generator G_ATRAS to 20", "set generator G_ADELANTE to 900", "set generator G_SOLO_DESTINO to 3",
                 "create table CON_ID (ID integer generated by default as identity primary key, X integer)",
                 "create table ALTO (ID integer generated by default as identity primary key)",
                 "insert into CON_ID (ID, X) values (250, 1)", "insert into CON_ID (ID, X) values (40, 2)",
                 "insert into ALTO default values", "insert into ALTO default values", "delete from ALTO"});
    origin->Release();
    db->Release();
    Connection originConnection("Origen");
    originConnection.SetDatabaseName(origin->Path());
    originConnection.SetSQLDialect(3);
    originConnection.ConnectDatabase();
    connection->ConnectDatabase();

    const std::vector<GeneratorMove> moves = AdvanceGenerators(originConnection, *connection, {"CON_ID", "ALTO"});
    // Only what has to move is reported: G_ATRAS and the identity of CON_ID. The generator missing
    // in the destination is not created or listed.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].generator, "G_ATRAS");
    EXPECT_EQ(moves[0].from, 20);
    EXPECT_EQ(moves[0].to, 500);
    EXPECT_EQ(DescribeMove(moves[0]), "G_ATRAS moved from 20 to 500 (the origin's value)");
    EXPECT_EQ(moves[1].reason, "CON_ID.ID");
    // The target is the highest ID in the column, 250, and not the 40 inserted after it.
    EXPECT_EQ(moves[1].to, 250);
    originConnection.DisconnectDatabase();
    connection->DisconnectDatabase();

    // A step of 0 reads a generator without moving it.
    EXPECT_EQ(db->Scalar("select gen_id(G_ATRAS, 0) from RDB$DATABASE"), "500");
    EXPECT_EQ(db->Scalar("select gen_id(G_ADELANTE, 0) from RDB$DATABASE"), "900");
    EXPECT_EQ(db->Scalar("select gen_id(G_SOLO_DESTINO, 0) from RDB$DATABASE"), "3");
    db->Execute("insert into CON_ID (X) values (3)");
    // The generator was left at 250, so the next row takes 251 and can't collide with a copied
    // one.
    EXPECT_EQ(db->Scalar("select ID from CON_ID where X = 3"), "251");
    // ALTO's generator is ahead of its (empty) column: it stays.
    db->Execute("insert into ALTO default values");
    // 1 and 2 were used before the delete. Setting the generator from the empty column would have
    // given them out again.
    EXPECT_EQ(db->Scalar("select ID from ALTO"), "3");
}

// T has one active trigger and one that was already inactive, and OTRA has an active one. Together
// they show whether a switch touches only what it should and puts back only what it changed.
class TriggerSwitchTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        db->Execute({"create table T (ID integer, X integer)", "create table OTRA (ID integer)",
                     "create trigger T_BI for T before insert as begin new.X = 99; end",
                     "create trigger T_APAGADO for T inactive before insert as begin new.X = 98; end",
                     "create trigger OTRA_BI for OTRA before insert as begin new.ID = 1; end"});
        db->Release();
    }
    // Gives the triggers in one line, sorted by name, with 0 for active and 1 for inactive. A null
    // flag counts as 0. The names are trimmed because the catalogue pads them with blanks.
    std::string States() {
        return db->Query("select list(trim(RDB$TRIGGER_NAME) || '=' || coalesce(RDB$TRIGGER_INACTIVE, 0), ' ') from "
                         "(select RDB$TRIGGER_NAME, RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$SYSTEM_FLAG = 0 "
                         "order by RDB$TRIGGER_NAME)")[0][0];
    }
    // The folder has to exist, or the iterator throws. The order of the files is not defined, so
    // the first entry is only used where there is a single record.
    std::vector<std::string> Records() {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(records)) files.push_back(e.path().string());
        return files;
    }
    // dir belongs to the base class, so it is already there when this is initialised.
    std::string records = dir.File("records");
};

TEST_F(TriggerSwitchTest, SwitchesOffOnlyTheActiveTriggersOfTheTablesAndBackOn) {
    connection->ConnectDatabase();
    {
        TriggerSwitch off(*connection, {"T"}, records);
        // T_APAGADO must not be in the list: it was inactive before, and switching it on at the
        // end would change the database.
        EXPECT_EQ(off.SwitchedOff(), Names{"T_BI"});
        EXPECT_EQ(Records().size(), 1u);
        // A living run's record is left alone.
        EXPECT_TRUE(RestoreSwitchedOffTriggers(records).empty());
        connection->DisconnectDatabase();
        EXPECT_EQ(States(), "OTRA_BI=0 T_APAGADO=1 T_BI=1");
        db->Release();
        // The switch turns its triggers on again when the block ends, so its connection has to be
        // back by then.
        connection->ConnectDatabase();
    }
    EXPECT_TRUE(Records().empty());
    connection->DisconnectDatabase();
    // As before the switch: T_BI is active again and T_APAGADO is still inactive.
    EXPECT_EQ(States(), "OTRA_BI=0 T_APAGADO=1 T_BI=0");
}

// A run that died left its record: the next start switches the triggers back
// on and removes it. The record is the one a run writes (made by a switch
// whose lock is then dropped, as a dead process's is).
TEST_F(TriggerSwitchTest, TheNextStartSwitchesBackWhatADeadRunLeftOff) {
    connection->ConnectDatabase();
    std::string recordText;
    {
        TriggerSwitch off(*connection, {"T", "OTRA"}, records);
        ASSERT_EQ(Records().size(), 1u);
        // The text has to be copied while the switch lives, since it removes its record when it
        // ends.
        std::ifstream in(Records()[0]);
        recordText.assign(std::istreambuf_iterator<char>(in), {});
    }
    connection->DisconnectDatabase();
    // Leave them off, as the dead run did, with its record.
    db->Execute({"alter trigger T_BI inactive", "alter trigger OTRA_BI inactive"});
    db->Release();
    // The same record under another name, with no process holding a lock on it. The stream is a
    // temporary, closed at the end of the statement, so the file is complete before the restore
    // reads it.
    std::ofstream(records + "/triggers-999999-1.txt") << recordText;
    // A second record, for a database that isn't there, shows that one failure doesn't stop the
    // others from being done.
    std::ofstream(records + "/triggers-999999-2.txt") << "tolvane switched-off triggers 1\ndatabase\t"
                                                     << dir.File("no-such.fdb") << "\ntrigger\tX\n";

    const std::vector<TriggerRestore> restores = RestoreSwitchedOffTriggers(records);
    // The results come in the order of the file names, which the checks by index depend on.
    ASSERT_EQ(restores.size(), 2u);
    EXPECT_EQ(restores[0].triggers, (Names{"OTRA_BI", "T_BI"}));
    EXPECT_EQ(restores[0].failure, "");
    EXPECT_NE(restores[1].failure, "");  // stays for the next start
    // The record that was done is removed; only the failed one is left.
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(States(), "OTRA_BI=0 T_APAGADO=1 T_BI=0");
}

// Records an earlier version wrote name the database as it was typed: one
// that names a file by its whole path is still done, through the connection
// to that file too; one that names a file without its folder can't be told
// from another folder's file of that name, and stays, saying so.
TEST_F(TriggerSwitchTest, RecordsOfTheEarlierVersionStillWorkWhereTheyNameTheirDatabase) {
    db->Execute("alter trigger T_BI inactive");
    db->Release();
    // No switch has run in this test to create the folder, and writing a file would not create it.
    std::filesystem::create_directories(records);
    // The format is a header line followed by lines of a key, a tab and a value. Both records
    // share all of it but the database line.
    const std::string header = "tolvane switched-off triggers 1\n", rest = "user\tSYSDBA\ndialect\t3\ntrigger\tT_BI\n";
    std::ofstream(records + "/triggers-100-1.txt") << header << "database\t" << db->Path() << "\n" << rest;
    std::ofstream(records + "/triggers-100-2.txt") << header << "database\t"
                                                   << std::filesystem::path(db->Path()).filename().string() << "\n"
                                                   << rest;
    connection->ConnectDatabase();
    // Does only the records that belong to this connection's database. The one without a folder
    // can't be matched to it, so it is neither done nor reported here.
    const std::vector<TriggerRestore> through = RestoreTriggersOf(*connection, records);
    connection->DisconnectDatabase();
    ASSERT_EQ(through.size(), 1u);
    EXPECT_EQ(through[0].triggers, Names{"T_BI"});
    EXPECT_EQ(through[0].failure, "");
    EXPECT_EQ(States(), "OTRA_BI=0 T_APAGADO=1 T_BI=0");
    db->Release();

    // The first record has been removed by now, so only the one without a folder is left to
    // report.
    const std::vector<TriggerRestore> kept = RestoreSwitchedOffTriggers(records);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].failure.find("without its folder"), std::string::npos) << kept[0].failure;
    EXPECT_EQ(Records(), Names{records + "/triggers-100-2.txt"});
    // Listed as such, not as one that a run will do.
    const std::vector<TriggerRestore> listed = ListSwitchedOffTriggers(records);
    ASSERT_EQ(listed.size(), 1u);
    // Listing gives the same reason as trying to restore, without having to try.
    EXPECT_EQ(listed[0].failure, kept[0].failure);
}

// A record names its database by its place and its identity: another
// database put in that place (the file replaced), or a copy of it elsewhere
// (which keeps its creation time), is never switched on, and the record stays
// for the database it was made for.
TEST_F(TriggerSwitchTest, ARecordIsNeverDoneInAnotherDatabase) {
    connection->ConnectDatabase();
    std::string recordText;
    {
        TriggerSwitch off(*connection, {"T"}, records);
        std::ifstream in(Records().at(0));
        recordText.assign(std::istreambuf_iterator<char>(in), {});
    }
    connection->DisconnectDatabase();
    EXPECT_NE(recordText.find("database\t" + db->Path() + "\n"), std::string::npos) << recordText;
    const std::string path = db->Path();
    // Releases the database before its file is copied and then replaced. The file itself stays on
    // disk for the copy.
    db.reset();
    std::filesystem::copy_file(path, dir.File("copia.fdb"));
    {
        // Its trigger has the same name and is inactive, so a restore in the wrong database would
        // find it and change its state.
        TestDatabase other(dir, "otra.fdb");
        other.Execute({"create table T (ID integer, X integer)",
                       "create trigger T_BI for T inactive before insert as begin new.X = 97; end"});
    }
    // Takes the place of the original file: the path in the record is still right, but the
    // database behind it is not.
    std::filesystem::rename(dir.File("otra.fdb"), path);
    std::ofstream(records + "/triggers-999999-1.txt") << recordText;

    Connection copy("IBDatabaseCopia");
    copy.SetDatabaseName(dir.File("copia.fdb"));
    copy.ConnectDatabase();
    // The copy is the opposite case: the identity is kept and the place is different. Nothing is
    // returned, so the record was not taken as its own.
    EXPECT_TRUE(RestoreTriggersOf(copy, records).empty());
    copy.DisconnectDatabase();
    connection->ConnectDatabase();
    const std::vector<TriggerRestore> through = RestoreTriggersOf(*connection, records);
    EXPECT_TRUE(through.empty());
    connection->DisconnectDatabase();
    const std::vector<TriggerRestore> restores = RestoreSwitchedOffTriggers(records);
    ASSERT_EQ(restores.size(), 1u);
    // The restore without a connection starts from the path in the record, so it does meet the
    // other database and reports it, where the calls through a connection pass over the record.
    EXPECT_NE(restores[0].failure.find(path + " is now another database"), std::string::npos) << restores[0].failure;
    EXPECT_EQ(Records().size(), 1u);
    TestDatabase replaced(path, "SYSDBA", "", 3);
    // 1 is inactive, as the replacing database had it from the start.
    EXPECT_EQ(replaced.Scalar("select RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'T_BI'"), "1");
}

// Another start restoring over and over while runs switch triggers off and
// on: a run's record is there, whole, from the moment its triggers go off
// until they are on again, and no restore takes it from under the run.
TEST_F(TriggerSwitchTest, ARecordAppearsWholeAndLockedInOneStep) {
    std::atomic<bool> done{false};
    // Counts the results the other thread gets, failures included, so a record that is merely
    // looked at and reported also shows up.
    std::atomic<int> taken{0};
    std::thread otherStart([&] {
        while (!done) taken += static_cast<int>(RestoreSwitchedOffTriggers(records).size());
    });
    connection->ConnectDatabase();
    for (int run = 0; run < 40; ++run) {
        TriggerSwitch off(*connection, {"T"}, records);
        // The record has to be in the folder as soon as the constructor returns, and it must be
        // the only one: a leftover from the previous run would make it two.
        const Names files = Records();
        ASSERT_EQ(files.size(), 1u) << "run " << run;
        std::ifstream in(files[0]);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        // A record read before it was fully written would lack this line.
        EXPECT_NE(text.find("trigger\tT_BI\n"), std::string::npos) << text;
    }
    // Set before the join, because the other thread loops until it sees it.
    done = true;
    otherStart.join();
    connection->DisconnectDatabase();
    // Read after the join, so no later restore can add to it.
    EXPECT_EQ(taken.load(), 0);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(States(), "OTRA_BI=0 T_APAGADO=1 T_BI=0");
}
