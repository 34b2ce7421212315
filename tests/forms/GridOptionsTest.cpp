// The grid's options over a memory table, the errors window's read-only grid
// among them.
#include "data/cursors/MemoryTable.h"
#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"
#include "RecordedMessages.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTest>

using namespace tolvane;
using namespace tolvane::data;
using forms::DBGrid;

namespace {

// Shows a memory table of two rows in a grid, so no server is needed, and checks how options and
// the read-only setting decide what is visible and what can be changed. Tests set options before
// or after the grid is shown, then compare the view, its model and the table. The set below leaves
// out dgEditing, and the errors window test also makes the grid read-only.
constexpr DBGrid::GridOptions kErrorsWindowOptions =
    DBGrid::GridOptions::fromInt(DBGrid::dgTitles | DBGrid::dgColumnResize | DBGrid::dgColLines |
                                 DBGrid::dgRowLines | DBGrid::dgTabs | DBGrid::dgConfirmDelete |
                                 DBGrid::dgCancelOnExit);

// The table is filled in SetUp, but the grid gets it only in Show, so a test can choose its
// options before the first showing.
class GridOverMemoryTable : public ::testing::Test {
protected:
    void SetUp() override {
        table.DefineColumns(
            {{"ID", FieldKind::Integer}, {"NOMBRE", FieldKind::Text, 20}, {"NOTA", FieldKind::TextBlob, 8}});
        table.Open();
        for (int i = 1; i <= 2; ++i) {
            // A row is started, filled and posted before the next one is appended, which leaves
            // the table in Browse.
            table.Append();
            table.SetValue(0, Value::Integer(i));
            table.SetValue(1, Value::Text("fila " + std::to_string(i)));
            // The line break matters: the cell shows only the first line, while the editor must
            // give back both.
            table.SetValue(2, Value::Text("línea 1\nlínea 2"));
            table.Post();
        }
        grid.resize(400, 200);
    }
    // Detaches the grid while the table and the message recorder both still exist.
    void TearDown() override { grid.SetDataSet(nullptr); }

    void Show() {
        grid.SetDataSet(&table);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // The view asks for its first rows from a timer of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid.GridModel()->rowCount() == table.RecordCount(); }));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&grid, static_cast<Qt::Key>(key), modifiers);
    }

    // Declared before the grid, so it is destroyed after the grid that shows it.
    MemoryTable table{"ResultadoTable"};
    DBGrid grid;
    // The grid's error boxes and questions, all answered yes.
    test::RecordedMessages boxes;
    QStringList Errors() const { return boxes.ErrorList(); }
    QStringList Questions() const { return boxes.QuestionList(); }
};

}  // namespace

TEST_F(GridOverMemoryTable, ErrorsWindowGridChangesNothingAndHasNoIndicator) {
    grid.SetOptions(kErrorsWindowOptions);
    grid.SetReadOnly(true);
    Show();
    auto* model = grid.GridModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "NOMBRE");
    EXPECT_EQ(model->index(1, 1).data().toString(), "fila 2");
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    EXPECT_FALSE(grid.horizontalHeader()->isHidden());
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    grid.setCurrentIndex(model->index(1, 1));
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    // The model refuses the write too, so the protection does not rest on the view opening no
    // editor.
    EXPECT_FALSE(model->setData(model->index(1, 1), "otra"));
    Key(Qt::Key_Insert);
    // Row 1 is the last one, where Down would append a row in an editable grid.
    Key(Qt::Key_Down);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Key(Qt::Key_Escape);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(model->index(1, 1).data().toString(), "fila 2");
    // dgConfirmDelete is set, yet nothing is asked, because the delete is given up before the
    // question.
    EXPECT_TRUE(Questions().isEmpty());
    EXPECT_TRUE(Errors().isEmpty());
    // Moving through the rows still works.
    EXPECT_EQ(table.RecNo(), 1);
}

TEST_F(GridOverMemoryTable, OptionsShapeTheGrid) {
    // options and readOnly are what a case sets; the four flags after them are what the grid must
    // then show or allow.
    struct Case {
        const char* name;
        DBGrid::GridOptions options;
        bool readOnly;
        bool indicator, titles, editable, tabs;
    };
    // The "read-only" case differs from "default" only in readOnly and loses only editable. "bare"
    // has dgEditing alone, so cells can be edited with both headers hidden and Tab navigation off.
    const Case cases[] = {
        {"default", DBGrid::DefaultOptions, false, true, true, true, true},
        {"errors window", kErrorsWindowOptions, true, false, true, false, true},
        {"read-only", DBGrid::DefaultOptions, true, true, true, false, true},
        {"bare", DBGrid::GridOptions(DBGrid::dgEditing), false, false, false, true, false},
    };
    // The grid is shown once and changed in place, so a case must also undo the one before:
    // "read-only" brings back the indicator that "errors window" hid.
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetOptions(c.options);
        grid.SetReadOnly(c.readOnly);
        EXPECT_EQ(!grid.verticalHeader()->isHidden(), c.indicator);
        EXPECT_EQ(!grid.horizontalHeader()->isHidden(), c.titles);
        EXPECT_EQ(grid.tabKeyNavigation(), c.tabs);
        EXPECT_EQ(grid.CanModify(), c.editable);
        // CanModify, the item flags and the edit triggers must agree, or the grid would offer an
        // editor for a cell that takes no value.
        EXPECT_EQ(bool(grid.GridModel()->flags(grid.GridModel()->index(0, 0)) & Qt::ItemIsEditable), c.editable);
        EXPECT_EQ(grid.editTriggers() != QAbstractItemView::NoEditTriggers, c.editable);
    }
}

TEST_F(GridOverMemoryTable, EditableMemoryTableTakesNewRows) {
    Show();
    grid.setCurrentIndex(grid.GridModel()->index(1, 0));
    // Row 1 is the last of two, so Down appends a new row at index 2.
    Key(Qt::Key_Down);
    ASSERT_EQ(grid.GridModel()->NewRow(), 2);
    ASSERT_TRUE(grid.GridModel()->setData(grid.GridModel()->index(2, 0), "3"));
    // Posts the row in place, without the move to another row that would normally do it.
    EXPECT_TRUE(grid.PostRow());
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(grid.GridModel()->index(2, 0).data().toString(), "3");
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(GridOverMemoryTable, TextBlobIsEditedWithItsLineBreaks) {
    Show();
    auto* model = grid.GridModel();
    // The first line is followed by an ellipsis, U+2026, to show that there is more text.
    EXPECT_EQ(model->index(0, 2).data().toString(), QString("línea 1\u2026"));
    grid.setCurrentIndex(model->index(0, 2));
    grid.edit(model->index(0, 2));
    // A text blob gets a multi-line editor, since a QLineEdit could not hold its line breaks.
    auto* editor = grid.findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), "línea 1\nlínea 2");
    editor->setPlainText("uno\ndos");
    // The editor is still open here, so PostRow has to store its text first and then post the row.
    EXPECT_TRUE(grid.PostRow());
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(table.GetValueAt(0, 2).AsText(), "uno\ndos");
    // The tooltip carries the full text that the cell cuts short.
    EXPECT_EQ(model->index(0, 2).data(Qt::ToolTipRole).toString(), "uno\ndos");
    EXPECT_TRUE(Errors().isEmpty());
}
