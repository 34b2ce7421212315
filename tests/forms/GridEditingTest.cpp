// Editing a browse table of the data module through a DBGrid, as the viewers
// do: every posted or deleted row is committed by the data module's handler.
#include "TestSupport.h"

#include "data/DataModule.h"
#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"
#include "RecordedMessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace tolvane;
using namespace tolvane::data;
using forms::DataGridModel;
using forms::DBGrid;

namespace {

// The fixture gives a test its own database, opens PRODUCTS through the data module's cursor and
// shows that cursor in a grid. Tests act as a user would, by keys, clicks and moves, or write to
// the model directly where the typing itself is not the point. They then compare what the grid
// shows, where the cursor stands and in which state, and what the database holds as read through
// db. Error boxes and questions are recorded in boxes, so nothing waits for an answer.
class GridOverBrowseTable : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<test::TestDatabase>(dir, "grid.fdb");
        // The CHECK makes a value that the field accepts and the server refuses: -5 is a valid
        // integer, so it fails when the row is posted and not when the cell is written.
        db->Execute(
            "create table PRODUCTS (ID integer not null primary key, NAME varchar(30), QTY integer, "
            "constraint CHK_QTY check (QTY >= 0))");
        // Tests count on ID n standing in grid row n - 1, with columns 0 ID, 1 NAME and 2 QTY; so
        // Cell(1, 2) starts as "20".
        db->Execute({"insert into PRODUCTS values (1, 'one', 10)", "insert into PRODUCTS values (2, 'two', 20)",
                     "insert into PRODUCTS values (3, 'three', 30)"});
        db->Execute("create table ORDERS (ID integer not null primary key, PRODUCT integer references PRODUCTS(ID))");
        // This order holds on to product 3, so deleting grid row 2 is refused by the foreign key,
        // while products 1 and 2 can be deleted.
        db->Execute("insert into ORDERS values (1, 3)");
        dm = std::make_unique<TDataModuleMain>();
        dm->IBDatabaseOrigen.SetDatabaseName(db->Path());
        dm->IBDatabaseOrigen.SetParams({"USER_NAME=SYSDBA", "PASSWORD=masterkey"});
        dm->IBDatabaseOrigen.SetSQLDialect(3);
        // The table name is set before the open, and the cursor is open before the grid gets it,
        // so the grid starts with its columns known.
        table().SetTableName("PRODUCTS");
        table().OpenTable();

        grid = std::make_unique<DBGrid>();
        grid->SetDataSet(&table());
        grid->resize(500, 300);
        grid->show();
        model = grid->GridModel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        // The view asks for its first rows from a timer of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->canFetchMore({}) && model->rowCount() == 3; }));
    }
    // The grid goes first because it points at a cursor that lives inside the data module. model
    // must not be used after this.
    void TearDown() override {
        grid.reset();
        dm.reset();
    }

    // The reference is good only while dm exists, that is between SetUp and TearDown.
    TableCursor& table() { return dm->IBTableOrigen; }
    // This is a real move of the view's current cell: leaving a changed row this way posts it,
    // just as the arrow keys do.
    void GoTo(int row, int column) { grid->setCurrentIndex(model->index(row, column)); }
    QString Cell(int row, int column) const { return model->index(row, column).data().toString(); }
    QString Indicator(int row) const { return model->headerData(row, Qt::Vertical).toString(); }
    // The key goes to the grid itself. Tests with an open cell editor send their keys to the
    // editor instead, since that is where a user's typing would arrive.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(grid.get(), static_cast<Qt::Key>(key), modifiers);
    }
    // What another attachment sees, i.e. what was committed.
    std::string Stored(const std::string& column, int id) {
        return db->Scalar("select " + column + " from PRODUCTS where ID = " + std::to_string(id));
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the database
    // file in it.
    test::TempDir dir;
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<TDataModuleMain> dm;
    std::unique_ptr<DBGrid> grid;
    // Taken from the grid in SetUp and not deleted here.
    DataGridModel* model = nullptr;
    // The grid's error boxes and questions; every question is answered yes
    // unless a test says otherwise.
    test::RecordedMessages boxes;
    QStringList Errors() const { return boxes.ErrorList(); }
    QStringList Questions() const { return boxes.QuestionList(); }
};

}  // namespace

TEST_F(GridOverBrowseTable, CellTypedInIsCommittedWhenLeavingTheRow) {
    GoTo(0, 1);
    // edit() opens the editor without a key or a double click; it is then found as a QLineEdit
    // below the grid.
    grid->edit(model->index(0, 1));
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // This changes only the text in the widget. The field has the old value until the editor is
    // stored.
    editor->setText("Renamed");
    // Down in the cell editor moves the grid: the editor is stored, the row posted.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    // RecNo counts from 0, like the grid's rows, so 1 is the row of ID 2.
    EXPECT_EQ(table().RecNo(), 1);
    EXPECT_EQ(table().State(), DataSetState::Browse);
    EXPECT_EQ(Cell(0, 1), "Renamed");
    EXPECT_EQ(Stored("NAME", 1), "Renamed");
}

TEST_F(GridOverBrowseTable, RefusedPostReportsTheServerAndKeepsTheRowInEdit) {
    GoTo(1, 2);
    // Writing the cell puts the table in edit and succeeds; nothing has been sent to the server
    // yet.
    ASSERT_TRUE(model->setData(model->index(1, 2), "-5"));
    EXPECT_EQ(Indicator(1), DataGridModel::EditMark());
    // The move triggers the post. When that fails the grid has to return to row 1, or it would
    // show one row as current while the cursor is still editing another.
    GoTo(2, 2);
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains("CHK_QTY")) << Errors()[0].toStdString();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(table().RecNo(), 1);
    EXPECT_EQ(table().State(), DataSetState::Edit);
    EXPECT_EQ(Indicator(1), DataGridModel::EditMark());
    // The pending value stays in the cell, so the user can correct it, while the committed one is
    // still 20.
    EXPECT_EQ(Cell(1, 2), "-5");
    EXPECT_EQ(Stored("QTY", 2), "20");

    // Escape drops the change.
    Key(Qt::Key_Escape);
    EXPECT_EQ(table().State(), DataSetState::Browse);
    EXPECT_EQ(Cell(1, 2), "20");
    EXPECT_EQ(Indicator(1), DataGridModel::BrowseMark());
    GoTo(2, 2);
    EXPECT_EQ(table().RecNo(), 2);
    // The count is still 1, so this second move had nothing left to post.
    EXPECT_EQ(Errors().size(), 1);
}

TEST_F(GridOverBrowseTable, ValueTheFieldCannotTakeKeepsTheGridOnItsCell) {
    GoTo(0, 2);
    grid->edit(model->index(0, 2));
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Unlike the CHECK case, this text can't become an integer, so it is refused at the field and
    // no post is reached.
    editor->setText("many");
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(Errors(), QStringList{"Invalid value for field 'QTY'"});
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(table().RecNo(), 0);
    // The editor stays, with what was typed, for the user to mend.
    ASSERT_EQ(grid->findChild<QLineEdit*>(), editor);
    EXPECT_EQ(editor->text(), "many");
    EXPECT_EQ(Stored("QTY", 1), "10");
}

TEST_F(GridOverBrowseTable, ClickOnAnotherRowAfterARefusedValueStaysOnTheRow) {
    QApplication::setActiveWindow(grid.get());
    GoTo(0, 2);
    grid->edit(model->index(0, 2));
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Without focus the editor would have none to lose at the click, and the path under test would
    // not run.
    if (!editor->hasFocus()) GTEST_SKIP() << "the platform gives no focus to an offscreen window";
    editor->setText("many");
    // The click takes the focus from the editor, which Qt stores before the view moves.
    const QRect target = grid->visualRect(model->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    // The whole list is compared, so a single click must report the refusal once, however many
    // steps it goes through.
    EXPECT_EQ(Errors(), QStringList{"Invalid value for field 'QTY'"});
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(table().RecNo(), 0);

    // The next click is a move like any other.
    QApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(table().RecNo(), 2);
    // Still one error: the refused text is not tried again by the second click.
    EXPECT_EQ(Errors().size(), 1);
}

TEST_F(GridOverBrowseTable, InsertKeyAddsARowBeforeTheCurrentOne) {
    GoTo(1, 0);
    Key(Qt::Key_Insert);
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->NewRow(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(Indicator(1), DataGridModel::InsertMark());
    // The new row takes index 1 and pushes 'two' from row 1 down to row 2.
    EXPECT_EQ(Cell(2, 1), "two");

    // ID is the primary key and may not be null, so it must be filled before the row is left.
    ASSERT_TRUE(model->setData(model->index(1, 0), "10"));
    ASSERT_TRUE(model->setData(model->index(1, 1), "inserted"));
    Key(Qt::Key_Up);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(table().RecNo(), 0);
    EXPECT_EQ(model->rowCount(), 4);
    // The posted row stays where it was inserted, although its ID of 10 is higher than those below
    // it.
    EXPECT_EQ(Cell(1, 1), "inserted");
    EXPECT_EQ(Stored("NAME", 10), "inserted");
    EXPECT_EQ(db->Count("PRODUCTS"), 4);
}

TEST_F(GridOverBrowseTable, DownOnTheLastRowAppendsOneAndEscapeDropsIt) {
    GoTo(2, 0);
    Key(Qt::Key_Down);
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->NewRow(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(Indicator(3), DataGridModel::InsertMark());
    Key(Qt::Key_Down);  // the untouched new row stays the only one
    EXPECT_EQ(model->rowCount(), 4);

    Key(Qt::Key_Escape);
    EXPECT_EQ(model->rowCount(), 3);
    // With the new row gone, the grid falls back to the last real row.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(table().State(), DataSetState::Browse);

    // A filled new row is posted by the next Down, which appends another.
    Key(Qt::Key_Down);
    // ID is enough for a valid row, since NAME and QTY accept NULL.
    ASSERT_TRUE(model->setData(model->index(3, 0), "4"));
    Key(Qt::Key_Down);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    // Three original rows, the posted one with ID 4 and the new empty one make 5; the database
    // counts 4 because the empty one was never posted.
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->NewRow(), 4);
    EXPECT_EQ(db->Count("PRODUCTS"), 4);
    // Leaving the untouched new row upwards drops it.
    Key(Qt::Key_Up);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(Cell(3, 0), "4");
}

TEST_F(GridOverBrowseTable, CtrlDeleteAsksFirstThenDeletes) {
    GoTo(1, 0);
    boxes.AnswerQuestions(false);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Questions(), QStringList{"Delete record?"});
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(db->Count("PRODUCTS"), 3);

    boxes.AnswerQuestions(true);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    // The list keeps growing: one question answered no, one answered yes.
    EXPECT_EQ(Questions().size(), 2);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    ASSERT_EQ(model->rowCount(), 2);
    // 'three' has moved up from row 2 into the place of the deleted row.
    EXPECT_EQ(Cell(1, 1), "three");
    // Which row becomes current is left open; what matters is that grid and cursor agree on it.
    EXPECT_EQ(grid->currentIndex().row(), table().RecNo());
    EXPECT_EQ(db->Count("PRODUCTS"), 2);
    EXPECT_EQ(db->Scalar("select count(*) from PRODUCTS where ID = 2"), "0");

    // Without the option nothing is asked.
    grid->SetOptions(DBGrid::DefaultOptions & ~DBGrid::GridOptions(DBGrid::dgConfirmDelete));
    // Row 0 is product 1, which no order refers to, so this delete can succeed.
    GoTo(0, 0);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Questions().size(), 2);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    EXPECT_EQ(db->Count("PRODUCTS"), 1);
}

TEST_F(GridOverBrowseTable, RefusedDeleteReportsTheServerAndKeepsTheRow) {
    GoTo(2, 1);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains("FOREIGN KEY")) << Errors()[0].toStdString();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(Cell(2, 1), "three");
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(table().RecNo(), 2);
    EXPECT_EQ(db->Count("PRODUCTS"), 3);
}

TEST_F(GridOverBrowseTable, CurrentRowFollowsTheDataSetAndTheOtherWayRound) {
    // MoveTo moves only the cursor here, and the grid is then told to follow it.
    table().MoveTo(2);
    grid->SyncCurrentRow();
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(Indicator(2), DataGridModel::BrowseMark());
    EXPECT_EQ(Indicator(0), "");

    GoTo(0, 1);
    EXPECT_EQ(table().RecNo(), 0);
    EXPECT_EQ(Indicator(0), DataGridModel::BrowseMark());

    // A reread comes back to its row, and so does the grid.
    table().MoveTo(1);
    // The row is added through another attachment, so the cursor can learn of it only by the
    // reread.
    db->Execute("insert into PRODUCTS values (4, 'four', 40)");
    table().RereadTable();
    QApplication::processEvents();
    EXPECT_EQ(table().RecNo(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

TEST_F(GridOverBrowseTable, ClosedTableShowsAnEmptyGrid) {
    table().CloseTable();
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    EXPECT_FALSE(grid->currentIndex().isValid());
    // With no table open, Insert and Down must neither start a row nor raise an error box.
    Key(Qt::Key_Insert);
    Key(Qt::Key_Down);
    EXPECT_TRUE(Errors().isEmpty());

    db->Execute("create table OTHER (CODE varchar(5), LABEL varchar(10), EXTRA integer)");
    db->Execute("insert into OTHER values ('A', 'first', 1)");
    table().SetTableName("OTHER");
    table().OpenTable();
    QApplication::processEvents();
    EXPECT_EQ(model->columnCount(), 3);
    // PRODUCTS also had three columns, so the title is what shows that they were rebuilt for the
    // new table.
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "LABEL");
    EXPECT_EQ(Cell(0, 1), "first");
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // Closing the databases closes the browse tables too.
    dm->IBDatabaseOrigen.DisconnectDatabase();
    // No events are processed first, so the model must already be empty when the disconnect
    // returns.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
}

TEST_F(GridOverBrowseTable, LeavingTheGridDropsAnUntouchedNewRow) {
    QWidget window;
    grid->setParent(&window);
    // Declared after window, so it is destroyed first and takes itself out of its parent's
    // children.
    QLineEdit other(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    grid->setFocus();
    if (!QTest::qWaitForWindowActive(&window) || !grid->hasFocus())
        GTEST_SKIP() << "the platform gives no focus to an offscreen window";

    Key(Qt::Key_Insert);
    ASSERT_EQ(table().State(), DataSetState::Insert);
    other.setFocus();
    // Checked without processing events: the row is dropped during the focus change itself.
    EXPECT_EQ(table().State(), DataSetState::Browse);
    EXPECT_EQ(model->rowCount(), 3);

    // A row with something typed in stays pending.
    grid->setFocus();
    Key(Qt::Key_Insert);
    ASSERT_TRUE(model->setData(model->index(model->NewRow(), 0), "9"));
    other.setFocus();
    // The typed ID is neither lost nor posted by leaving the grid; the row waits in Insert.
    EXPECT_EQ(table().State(), DataSetState::Insert);
    grid->setParent(nullptr);
}
