// The reasons an import keeps for its refused rows, for the refusals that the
// data layer makes itself and for characters the destination can't hold; and
// the counts always adding up.
#include "CursorFixture.h"

#include "data/DataModule.h"

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

struct SilentProgress : ProgressSink {
    void SetMaximum(int) override {}
    void StepIt() override {}
    void SetPosition(int) override {}
};

class ImportReasonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<TestDatabase>(dir, "destino.fdb");
    }
    void Connect(const std::string& originTable, std::vector<std::string> params = {}) {
        origin->Release();
        destination->Release();
        for (Connection* c : {&dm.IBDatabaseOrigen, &dm.IBDatabaseDestino}) {
            c->SetParams(params);
            c->SetSQLDialect(3);
        }
        dm.IBDatabaseOrigen.SetDatabaseName(origin->Path());
        dm.IBDatabaseDestino.SetDatabaseName(destination->Path());
        dm.IBDatabaseOrigen.ConnectDatabase();
        dm.IBDatabaseDestino.ConnectDatabase();
        dm.IBTableOrigen.SetTableName(originTable);
        dm.IBTableOrigen.OpenTable();
    }
    // The first column of each refused row with its reason, in result order.
    std::vector<std::pair<std::string, std::string>> RefusedWithReasons() {
        std::vector<std::pair<std::string, std::string>> rows;
        size_t i = 0;
        for (dm.ResultadoTable.First(); !dm.ResultadoTable.Eof(); dm.ResultadoTable.Next(), ++i)
            rows.emplace_back(dm.ResultadoTable.GetValue(0).ToText(),
                              i < dm.Refusals.size() ? dm.Refusals[i].message : "<no reason>");
        EXPECT_EQ(i, dm.Refusals.size());
        return rows;
    }

    TempDir dir;
    std::unique_ptr<TestDatabase> origin, destination;
    TDataModuleMain dm;
    SilentProgress progress;
};

}  // namespace

// A NOT NULL column whose domain has a default, left empty, is refused by
// the data layer before anything is sent: its own text, codes 0.
TEST_F(ImportReasonsTest, AFieldThatMustHaveAValue) {
    origin->Execute({"create table T (ID integer, ESTADO char(1))", "insert into T values (1, 'A')",
                     "insert into T values (2, null)", "insert into T values (3, 'B')"});
    destination->Execute({"create domain D_ESTADO char(1) default 'X' not null",
                          "create table T (ID integer, ESTADO D_ESTADO)"});
    Connect("T");
    EXPECT_EQ(dm.ImportTable("T", "T", false, {"ID=ID", "ESTADO=ESTADO"}, progress), 2);
    EXPECT_EQ(RefusedWithReasons(),
              (std::vector<std::pair<std::string, std::string>>{{"2", "Field 'ESTADO' must have a value"}}));
    EXPECT_EQ(dm.Refusals[0].sqlCode, 0);
    EXPECT_EQ(dm.Refusals[0].engineCode, 0);
}

// '€' has no place in ISO8859_1: the server refuses the row it comes in.
TEST_F(ImportReasonsTest, ACharacterTheDestinationCantHold) {
    origin->Execute({"create table T (ID integer, NOMBRE varchar(10) character set UTF8)",
                     "insert into T values (1, 'Peña')", "insert into T values (2, _UTF8 '10 €')",
                     "insert into T values (3, 'Año')"});
    destination->Execute({"create table T (ID integer, NOMBRE varchar(10) character set ISO8859_1)"});
    Connect("T", {"lc_ctype=UTF8"});
    EXPECT_EQ(dm.ImportTable("T", "T", false, {"ID=ID", "NOMBRE=NOMBRE"}, progress), 2);
    const auto refused = RefusedWithReasons();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].first, "2");
    EXPECT_NE(refused[0].second.find("Cannot transliterate character between character sets"), std::string::npos)
        << refused[0].second;
    EXPECT_NE(dm.Refusals[0].sqlCode, 0);
    EXPECT_EQ(destination->Query("select NOMBRE from T order by ID"),
              (std::vector<std::vector<std::string>>{{"Pe\xF1" "a"}, {"A\xF1o"}}));  // as ISO8859_1 holds them
}

// Rows read = stored + refused, for runs that store all, some and none.
TEST_F(ImportReasonsTest, TheCountsAddUp) {
    origin->Execute({"create table T (ID integer, V integer)",
                     "execute block as declare i integer = 1; begin while (i <= 30) do begin "
                     "insert into T values (:i, :i); i = i + 1; end end"});
    destination->Execute({"create table T (ID integer primary key, V integer check (V <= 20))"});
    Connect("T");
    struct Case {
        std::vector<std::string> mapping;
        bool clearFirst;
        long long stored, refused;
    };
    const Case cases[] = {
        {{"ID=ID"}, false, 30, 0},              // every row
        {{"ID=ID", "V=V"}, true, 20, 10},       // the CHECK refuses 21 to 30
        {{"ID=ID"}, false, 10, 20},             // 1 to 20 are taken now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const int stored = dm.ImportTable("T", "T", c.clearFirst, c.mapping, progress);
        EXPECT_EQ(dm.LastImport.read, 30);
        EXPECT_EQ(dm.LastImport.stored, c.stored);
        EXPECT_EQ(dm.LastImport.refused, c.refused);
        EXPECT_EQ(dm.LastImport.read, dm.LastImport.stored + dm.LastImport.refused);
        EXPECT_EQ(stored, dm.LastImport.stored);
        EXPECT_EQ(static_cast<long long>(dm.Refusals.size()), c.refused);
        EXPECT_EQ(dm.ResultadoTable.Active() ? dm.ResultadoTable.RecordCount() : 0, c.refused);
    }
}
