// A grid over a table of Firebird 4's types on the chroot's server, through
// this machine's Firebird 3 client: every value shown as stored (digits,
// DECFLOAT's exponent and specials, the zone), edited by text and stored
// exactly, and a column of a type that can't be read shown as unreadable.
// Checked with the engine's CAST to VARCHAR.
#include "RecordedMessages.h"
#include "ShownGrid.h"
#include "TestSupport.h"

#include "data/DataModule.h"
#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"

#include <memory>

using namespace tolvane;
using namespace tolvane::data;
using forms::DataGridModel;
using forms::DBGrid;
using Rows = std::vector<std::vector<std::string>>;

namespace {

constexpr const char* kStored =
    "select ID, cast(I128 as varchar(50)), cast(N38 as varchar(50)), cast(DF16 as varchar(50)), "
    "cast(DF34 as varchar(50)), cast(TTZ as varchar(60)), cast(TSTZ as varchar(60)) from T order by ID";

class GridNewTypesTest : public ::testing::Test, protected test::ShownOriginTable {
protected:
    void Open(const test::LoopbackServer& fb4) {
        fb4.CreateDatabase(dir.File("tipos4.fdb"));
        db = std::make_unique<test::TestDatabase>(fb4.Name(dir.File("tipos4.fdb")), "SYSDBA", fb4.password);
        db->Execute({"create table T (ID integer not null primary key, I128 int128, N38 numeric(38,4), "
                     "DF16 decfloat(16), DF34 decfloat(34), TTZ time with time zone, "
                     "TSTZ timestamp with time zone, A decfloat(16)[2])",
                     "insert into T (ID, I128, N38, DF16, DF34, TTZ, TSTZ) values (1, "
                     "170141183460469231731687303715884105727, -9999999999999999999999999999999999.9999, 1.2300, "
                     "'-Infinity', '08:00:00 -03:00', '2018-12-01 12:00:00 America/Sao_Paulo')",
                     "insert into T (ID, DF16, DF34) values (2, -0, 'NaN')"});
        db->Release();
        Show(fb4.Name(dir.File("tipos4.fdb")), "T", [&](Connection& c) {
            c.SetParams({"USER_NAME=SYSDBA", "PASSWORD=" + fb4.password});
            c.SetSQLDialect(3);
        });
    }
    void TearDown() override { Hide(); }
    QString Shown(int row, int column) const { return model->index(row, column).data().toString(); }
    Rows Stored() { return StoredRows(*db, kStored); }

    test::TempDir dir;
    std::unique_ptr<test::TestDatabase> db;
    test::RecordedMessages recorded;
};

}  // namespace

TEST_F(GridNewTypesTest, ShowsEveryValueAsStoredAndStoresWhatIsTyped) {
    TOLVANE_REQUIRE_FB4(fb4);
    Open(fb4);
    ASSERT_EQ(model->columnCount(), 8);
    EXPECT_EQ(Shown(0, 1), "170141183460469231731687303715884105727");
    EXPECT_EQ(Shown(0, 2), "-9999999999999999999999999999999999.9999");
    EXPECT_EQ(Shown(0, 3), "1.2300");
    EXPECT_EQ(Shown(0, 4), "-Infinity");
    EXPECT_EQ(Shown(0, 5), "08:00:00.0000 -03:00");
    EXPECT_EQ(Shown(0, 6), "2018-12-01 12:00:00.0000 America/Sao_Paulo");
    EXPECT_EQ(Shown(1, 3), "-0");
    EXPECT_EQ(Shown(1, 4), "NaN");
    EXPECT_TRUE(model->index(1, 1).data(DataGridModel::IsNullRole).toBool());
    // The array of DECFLOAT can't be read: it says so, and takes no edit.
    EXPECT_EQ(Shown(0, 7), "(ilegible: DECFLOAT(16) ARRAY)");
    EXPECT_FALSE(model->flags(model->index(0, 7)) & Qt::ItemIsEditable);

    ASSERT_TRUE(model->setData(model->index(1, 1), "-170141183460469231731687303715884105728"));
    ASSERT_TRUE(model->setData(model->index(1, 2), "0.0001"));
    ASSERT_TRUE(model->setData(model->index(1, 3), "sNaN"));
    ASSERT_TRUE(model->setData(model->index(1, 4), "-1.000E+100"));
    ASSERT_TRUE(model->setData(model->index(1, 5), "23:59:59.9999 Europe/Madrid"));
    ASSERT_TRUE(model->setData(model->index(1, 6), "2020-02-29 00:00:00.0001 +05:30"));
    EXPECT_EQ(Stored()[1], (std::vector<std::string>{"2", "-170141183460469231731687303715884105728", "0.0001", "sNaN",
                                                     "-1.000E+100", "23:59:59.9999 Europe/Madrid",
                                                     "2020-02-29 00:00:00.0001 +05:30"}));
    // An emptied cell is NULL; the first row is as it was.
    ASSERT_TRUE(model->setData(model->index(0, 3), ""));
    const Rows stored = Stored();
    EXPECT_EQ(stored[0], (std::vector<std::string>{"1", "170141183460469231731687303715884105727",
                                                   "-9999999999999999999999999999999999.9999", "<null>", "-Infinity",
                                                   "08:00:00.0000 -03:00",
                                                   "2018-12-01 12:00:00.0000 America/Sao_Paulo"}));
    EXPECT_TRUE(recorded.ErrorList().isEmpty()) << recorded.ErrorList().join("\n").toStdString();
}
