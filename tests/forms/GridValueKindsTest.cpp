// A grid over a table with a BOOLEAN and an array: the boolean a check box,
// edited by a click or by text; the array shown as its elements and never
// edited, kept as it is when another cell of its row is. Checked with the engine.
#include "RecordedMessages.h"
#include "ShownGrid.h"
#include "TestSupport.h"

#include "data/DataModule.h"
#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"

#include <QTest>

#include <memory>

using namespace tolvane;
using namespace tolvane::data;
using forms::DataGridModel;
using forms::DBGrid;

namespace {

class GridValueKindsTest : public ::testing::TestWithParam<int>, protected test::ShownOriginTable {
protected:
    void SetUp() override {
        db = std::make_unique<test::TestDatabase>(dir, "tipos.fdb", GetParam());
        db->Execute({"create table T (ID integer not null primary key, ACTIVO boolean, NOTA varchar(10), "
                     "CUENTAS integer[3])",
                     "insert into T (ID, ACTIVO, NOTA) values (1, true, 'a')",
                     "insert into T (ID, ACTIVO, NOTA) values (2, null, 'b')",
                     "insert into T (ID, ACTIVO, NOTA) values (3, false, 'c')"});
        const int32_t counts[] = {1, 2, 3};
        db->SetArray("T", "CUENTAS", "ID = 1", std::string(reinterpret_cast<const char*>(counts), sizeof counts));
        db->Release();
        Show(db->Path(), "T", [](Connection& c) { c.SetSQLDialect(GetParam()); });
    }
    void TearDown() override { Hide(); }
    QModelIndex At(int row, int column) const { return model->index(row, column); }
    QVariant Check(int row) const { return At(row, 1).data(Qt::CheckStateRole); }
    // What the engine holds, after the grid's row is posted and committed.
    std::vector<std::vector<std::string>> Stored() {
        return StoredRows(*db, "select ID, ACTIVO, NOTA, CUENTAS[1], CUENTAS[2], CUENTAS[3] from T order by ID");
    }

    test::TempDir dir;
    std::unique_ptr<test::TestDatabase> db;
    test::RecordedMessages recorded;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Dialects, GridValueKindsTest, ::testing::Values(1, 3),
                         [](const auto& info) { return "Dialect" + std::to_string(info.param); });

TEST_P(GridValueKindsTest, ABooleanIsACheckBoxAndAnArrayItsElements) {
    EXPECT_EQ(Check(0), Qt::Checked);
    EXPECT_EQ(At(0, 1).data().toString(), "TRUE");
    EXPECT_EQ(Check(1), Qt::PartiallyChecked);
    EXPECT_TRUE(At(1, 1).data(DataGridModel::IsNullRole).toBool());
    EXPECT_EQ(Check(2), Qt::Unchecked);
    EXPECT_EQ(At(2, 1).data().toString(), "FALSE");
    EXPECT_TRUE(model->flags(At(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(At(0, 2).data(Qt::CheckStateRole).isValid());

    EXPECT_EQ(At(0, 3).data().toString(), "{1,2,3}");
    EXPECT_EQ(At(0, 3).data(Qt::ToolTipRole).toString(), "{1,2,3}");
    EXPECT_TRUE(At(1, 3).data(DataGridModel::IsNullRole).toBool());
    EXPECT_FALSE(model->flags(At(0, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(At(0, 3), "{4,5,6}"));
}

TEST_P(GridValueKindsTest, ABooleanIsEditedByItsBoxOrByTextAndTheArrayStays) {
    ASSERT_TRUE(model->setData(At(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(At(0, 2), "z"));
    EXPECT_EQ(Check(0), Qt::Unchecked);
    EXPECT_EQ(Stored()[0], (std::vector<std::string>{"1", "FALSE", "z", "1", "2", "3"}));

    // A NULL one is checked by a click.
    ASSERT_TRUE(model->setData(At(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Stored()[1], (std::vector<std::string>{"2", "TRUE", "b", "<null>", "<null>", "<null>"}));

    // Typed: TRUE or FALSE in any case; an empty cell is NULL; anything else refused.
    ASSERT_TRUE(model->setData(At(2, 1), " true "));
    EXPECT_EQ(Stored()[2][1], "TRUE");
    ASSERT_TRUE(model->setData(At(2, 1), ""));
    EXPECT_EQ(Stored()[2][1], "<null>");
    EXPECT_FALSE(model->setData(At(2, 1), "maybe"));
    EXPECT_EQ(recorded.ErrorList(), QStringList{"Invalid value for field 'ACTIVO'"});
    EXPECT_EQ(Stored()[2][1], "<null>");
    EXPECT_EQ(Stored()[0], (std::vector<std::string>{"1", "FALSE", "z", "1", "2", "3"}));
}
