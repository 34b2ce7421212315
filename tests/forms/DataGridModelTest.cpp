// The grid model over real table cursors and a memory table.
#include "TestSupport.h"

#include "data/client/Connection.h"
#include "data/client/Transaction.h"
#include "data/cursors/MemoryTable.h"
#include "data/cursors/TableCursor.h"
#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"
#include "forms/GridCellDelegate.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace tolvane;
using namespace tolvane::data;
using forms::DataGridModel;

namespace {

// Each test gets a new database file with a connection, transaction and cursor on it, and a model
// not yet attached to anything. Tests create their table through db, then call Open, which leaves
// the rows beyond those read on opening to fetchMore or FetchAll.
class ModelOverCursor : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<test::TestDatabase>(dir, "model.fdb");
        connection = std::make_unique<Connection>("IBDatabaseTest");
        connection->SetDatabaseName(db->Path());
        connection->SetParams({"USER_NAME=SYSDBA", "PASSWORD=masterkey"});
        connection->SetSQLDialect(3);
        transaction = std::make_unique<Transaction>("IBTransactionTest", connection.get());
        cursor = std::make_unique<TableCursor>("IBTableTest", connection.get(), transaction.get());
        // Messages are collected, not shown, so a test can check both that a refusal was reported
        // and that nothing else was.
        model.SetErrorHandler([this](const QString& message) { errors << message; });
    }
    // The model lets go of the cursor while all members still exist. Members are destroyed in
    // reverse order, so errors, which the handler writes to, goes before the model does.
    void TearDown() override { model.SetDataSet(nullptr); }

    // The model is attached after the table is open, so it has to take over columns and rows that
    // are already there.
    void Open(const std::string& table) {
        cursor->SetTableName(table);
        cursor->OpenTable();
        model.SetDataSet(cursor.get());
    }
    // The rows are made by one block running on the server, which keeps 100000 of them affordable.
    // ID i stands at row i - 1, and the expected cells count on that.
    void MakeNumbered(int rows) {
        db->Execute("create table T (ID integer not null primary key, NAME varchar(20))");
        db->Execute("execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
                    ") do begin insert into T values (:i, 'row ' || :i); i = i + 1; end end");
    }
    QString Cell(int row, int column) const { return model.index(row, column).data().toString(); }
    QString Indicator(int row) const { return model.headerData(row, Qt::Vertical).toString(); }
    void FetchAll() {
        while (model.canFetchMore(QModelIndex())) model.fetchMore(QModelIndex());
    }

    // The order of these members matters: each is built on ones above it, and destruction runs
    // from the bottom up, so the directory outlives the database and the connection outlives the
    // transaction and cursor that hold pointers to it.
    test::TempDir dir;
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Transaction> transaction;
    std::unique_ptr<TableCursor> cursor;
    DataGridModel model;
    QStringList errors;
};

}  // namespace

TEST_F(ModelOverCursor, OpensAHundredThousandRowsAtOnceAndFetchesInChunks) {
    MakeNumbered(100000);
    Open("T");
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NAME");
    // Only what the cursor read on opening.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    // Rows have no children, so only the invalid root index can ask for more.
    EXPECT_FALSE(model.canFetchMore(model.index(0, 0)));

    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 1 + DataGridModel::kFetchChunk);
    EXPECT_EQ(cursor->RecordCount(), model.rowCount());
    // One row came from opening and kFetchChunk from the fetch, so the last row has index
    // kFetchChunk and, counting from 1, the number kFetchChunk + 1.
    EXPECT_EQ(Cell(DataGridModel::kFetchChunk, 1), QString("row %1").arg(DataGridModel::kFetchChunk + 1));

    FetchAll();
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(Cell(99999, 0), "100000");
    EXPECT_EQ(Cell(99999, 1), "row 100000");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ModelOverCursor, AGridReadsOnlyWhatItShowsUntilScrolledDown) {
    MakeNumbered(100000);
    cursor->SetTableName("T");
    cursor->OpenTable();
    // The grid brings a model of its own, and the fixture's model stays unattached. As a local,
    // the grid is gone before the cursor it shows.
    forms::DBGrid grid;
    grid.resize(400, 300);
    grid.SetDataSet(cursor.get());
    grid.show();
    // The view lays itself out and asks for rows from timers of its own;
    // once laid out, its scroll bar has room to move.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return grid.GridModel()->rowCount() > 1 && grid.verticalScrollBar()->maximum() > 0; }));
    const int shown = grid.GridModel()->rowCount();
    EXPECT_GT(shown, 1);
    // The view decides when to ask, so the exact count isn't fixed: up to two chunks on top of the
    // first row are accepted.
    EXPECT_LE(shown, 1 + 2 * DataGridModel::kFetchChunk);
    EXPECT_EQ(cursor->RecordCount(), shown);

    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.GridModel()->rowCount() > shown; }));
    // Reaching the bottom of what is loaded asks for more rows, but must not read the whole table.
    EXPECT_LT(grid.GridModel()->rowCount(), 100000);
}

TEST_F(ModelOverCursor, ShowsEachKindAsItsFieldAsks) {
    db->Execute(
        "create table ALLKINDS (ID integer not null primary key, C char(5), V varchar(20), S smallint, "
        "I integer, N92 numeric(9,2), N184 numeric(18,4), D double precision, DT date, TM time, "
        "TS timestamp, TB blob sub_type 1, BB blob sub_type 0)");
    // Row 0 has a value in each column. ascii_char(10) puts a line break into the text blob, and
    // lpad makes a binary blob of exactly 123 bytes, the size its cell must state.
    db->Execute(
        "insert into ALLKINDS values (1, 'ab', 'hello', -12, 123456, 12.5, -1234567.0001, 0.1, "
        "'2024-02-29', '13:45:07', '2024-02-29 13:45:07.5', 'first line' || ascii_char(10) || 'second line', "
        "lpad('', 123, 'x'))");
    // Row 1 is NULL in all columns but the key. Row 2 has an empty text to set against those
    // NULLs, a text blob of 250 letters on one line, and a blob of one byte.
    db->Execute("insert into ALLKINDS (ID) values (2)");
    db->Execute("insert into ALLKINDS (ID, V, TB, BB) values (3, '', lpad('', 250, 'y'), 'z')");
    Open("ALLKINDS");
    FetchAll();
    ASSERT_EQ(model.rowCount(), 3);

    struct Case {
        const char* column;
        QString shown;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {"C", "ab   ", Qt::AlignLeft},  // CHAR keeps its blanks
        {"V", "hello", Qt::AlignLeft},
        {"S", "-12", Qt::AlignRight},
        {"I", "123456", Qt::AlignRight},
        {"N92", "12.50", Qt::AlignRight},
        {"N184", "-1234567.0001", Qt::AlignRight},
        {"D", "0.1", Qt::AlignRight},
        {"DT", "2024-02-29", Qt::AlignLeft},
        {"TM", "13:45:07", Qt::AlignLeft},
        {"TS", "2024-02-29 13:45:07.5000", Qt::AlignLeft},
        {"TB", QString("first line\u2026"), Qt::AlignLeft},
        {"BB", "(BLOB, 123 bytes)", Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The column is looked up by field name, so the cases needn't follow the order of the
        // table.
        const QModelIndex cell = model.index(0, cursor->FieldIndex(c.column));
        EXPECT_EQ(model.headerData(cell.column(), Qt::Horizontal).toString(), c.column);
        EXPECT_EQ(cell.data().toString(), c.shown);
        EXPECT_FALSE(cell.data(DataGridModel::IsNullRole).toBool());
        // The role may carry a vertical alignment too; the mask leaves only the horizontal part to
        // compare.
        EXPECT_EQ(Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, c.alignment);
    }
    const QModelIndex textBlob = model.index(0, cursor->FieldIndex("TB"));
    EXPECT_EQ(textBlob.data(Qt::ToolTipRole).toString(), "first line\nsecond line");
    // Editing has to start from the whole text. An editor filled with the shortened line would
    // write the ellipsis back and lose the second line.
    EXPECT_EQ(textBlob.data(Qt::EditRole).toString(), "first line\nsecond line");

    // A long single line is cut; a one-byte blob says "byte".
    EXPECT_EQ(Cell(2, cursor->FieldIndex("TB")), QString(DataGridModel::kBlobLineLength, 'y') + "\u2026");
    EXPECT_EQ(Cell(2, cursor->FieldIndex("BB")), "(BLOB, 1 byte)");

    // NULL is shown apart from an empty text.
    forms::GridCellDelegate delegate;
    // Column 0 is the key, which can't be NULL.
    for (int column = 1; column < model.columnCount(); ++column) {
        SCOPED_TRACE(column);
        const QModelIndex null = model.index(1, column);
        EXPECT_TRUE(null.data(DataGridModel::IsNullRole).toBool());
        // The model gives an empty text for NULL as well, so the text alone can't tell the two
        // apart. IsNullRole does, and from it the delegate can put NullText in the cell.
        EXPECT_TRUE(null.data().toString().isEmpty());
        EXPECT_TRUE(null.data(Qt::ForegroundRole).isValid());
        EXPECT_EQ(delegate.TextShown(null), DataGridModel::NullText());
    }
    const QModelIndex empty = model.index(2, cursor->FieldIndex("V"));
    EXPECT_FALSE(empty.data(DataGridModel::IsNullRole).toBool());
    EXPECT_EQ(empty.data().toString(), "");
    // Only NULL cells bring a colour of their own; for an empty text the view keeps its usual one.
    EXPECT_FALSE(empty.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(delegate.TextShown(empty), "");
    EXPECT_EQ(delegate.TextShown(model.index(0, cursor->FieldIndex("V"))), "hello");
}

TEST_F(ModelOverCursor, ShowsANewRowAtItsPlaceUntilPostedOrCancelled) {
    MakeNumbered(3);
    Open("T");
    FetchAll();
    cursor->MoveTo(1);

    // The new row takes the place of the current record and pushes it down by one. With the cursor
    // on record 1, view row 1 is the new row and record 1 moves to view row 2, which is what
    // DataRow and ViewRow translate between.
    cursor->Insert();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.NewRow(), 1);
    EXPECT_EQ(Indicator(1), DataGridModel::InsertMark());
    EXPECT_TRUE(model.index(1, 1).data(DataGridModel::IsNullRole).toBool());
    EXPECT_EQ(Cell(2, 1), "row 2");
    EXPECT_EQ(model.DataRow(2), 1);
    EXPECT_EQ(model.ViewRow(1), 2);
    cursor->Cancel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.NewRow(), -1);
    EXPECT_EQ(Cell(1, 1), "row 2");
    EXPECT_EQ(Indicator(1), DataGridModel::BrowseMark());

    // Cancelling left the cursor on record 1, so this row opens at the same place as the first.
    cursor->Insert();
    EXPECT_TRUE(model.setData(model.index(1, 0), "15"));
    EXPECT_TRUE(model.setData(model.index(1, 1), "one and a half"));
    EXPECT_EQ(Cell(1, 1), "one and a half");
    cursor->Post();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.NewRow(), -1);
    // The posted row stays where it was inserted, although its key 15 is higher than those after
    // it. It counts as a record from now on, so NewRow is -1 again.
    EXPECT_EQ(Cell(1, 1), "one and a half");
    EXPECT_EQ(Cell(2, 1), "row 2");
    EXPECT_EQ(Indicator(1), DataGridModel::BrowseMark());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ModelOverCursor, RowsReadWhileANewRowWaitsAtTheEndComeAfterIt) {
    MakeNumbered(500);
    Open("T");  // one row read
    cursor->Append();
    ASSERT_EQ(model.NewRow(), 1);
    model.fetchMore(QModelIndex());
    // One record, the waiting new row and the fetched chunk make 2 + kFetchChunk. The new row
    // keeps view row 1, so record 1, with ID 2, comes at view row 2.
    ASSERT_EQ(model.rowCount(), 2 + DataGridModel::kFetchChunk);
    EXPECT_TRUE(model.index(1, 0).data(DataGridModel::IsNullRole).toBool());
    EXPECT_EQ(Cell(2, 0), "2");
    EXPECT_EQ(Cell(model.rowCount() - 1, 0), QString::number(1 + DataGridModel::kFetchChunk));
    cursor->Cancel();
    // Without the new row, the records behind it move up by one and view rows match record numbers
    // again.
    EXPECT_EQ(model.rowCount(), 1 + DataGridModel::kFetchChunk);
    EXPECT_EQ(Cell(1, 0), "2");
}

TEST_F(ModelOverCursor, EditsThroughTheDataSetAndFollowsItsChanges) {
    db->Execute("create table NOTES (ID integer not null primary key, BODY blob sub_type 1)");
    db->Execute("insert into NOTES values (1, 'old text')");
    db->Execute("insert into NOTES values (2, 'other')");
    Open("NOTES");
    FetchAll();
    EXPECT_EQ(Cell(0, 1), "old text");

    EXPECT_TRUE(model.setData(model.index(0, 1), "new text\nmore"));
    // Setting a cell puts the cursor itself into Edit, and the change waits there until Post or
    // Cancel. The model must therefore show the pending value and go back to the stored one on
    // Cancel.
    EXPECT_EQ(cursor->State(), DataSetState::Edit);
    EXPECT_EQ(Indicator(0), DataGridModel::EditMark());
    EXPECT_EQ(Cell(0, 1), "new text\u2026");
    cursor->Cancel();
    EXPECT_EQ(Cell(0, 1), "old text");

    // A posted change replaces what was shown (and cached) for the row.
    EXPECT_TRUE(model.setData(model.index(0, 1), "posted"));
    cursor->Post();
    EXPECT_EQ(Cell(0, 1), "posted");

    // Editing another row ends the pending one first.
    EXPECT_TRUE(model.setData(model.index(1, 1), "changed"));
    EXPECT_TRUE(model.setData(model.index(0, 1), "again"));
    // The edit of row 0 moved the cursor there, and the change to row 1 was kept, not dropped. The
    // Cancel below undoes only the edit of row 0, which goes back to "posted".
    EXPECT_EQ(cursor->RecNo(), 0);
    EXPECT_EQ(Cell(1, 1), "changed");
    cursor->Cancel();

    cursor->MoveTo(1);
    cursor->Delete();
    EXPECT_EQ(model.rowCount(), 1);

    // This row is not inserted through the cursor, so the model can show it only after the table
    // is read again.
    db->Execute("insert into NOTES values (3, 'from elsewhere')");
    cursor->RereadTable();
    FetchAll();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Cell(1, 1), "from elsewhere");

    cursor->CloseTable();
    // Closing empties the model but doesn't detach it: when the cursor opens again, columns and
    // rows come back without another SetDataSet.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    cursor->OpenTable();
    EXPECT_EQ(model.columnCount(), 2);
    // Reopening reads only the first rows, so the count is compared with the cursor's own and not
    // with the two rows in the table.
    EXPECT_EQ(model.rowCount(), cursor->RecordCount());
    EXPECT_EQ(Cell(0, 1), "posted");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ModelOverCursor, RefusedValuesGoToTheErrorHandler) {
    MakeNumbered(2);
    Open("T");
    EXPECT_FALSE(model.setData(model.index(0, 0), "abc"));
    // The whole list is compared, so the refusal must be reported exactly once.
    EXPECT_EQ(errors, QStringList{"Invalid value for field 'ID'"});
    EXPECT_EQ(Cell(0, 0), "1");
    // Confirming a NULL cell unchanged leaves it NULL and the row unchanged.
    db->Execute("insert into T (ID) values (3)");
    cursor->RereadTable();
    FetchAll();
    // No edit may be pending here, so that Modified below speaks only of the setData that follows.
    cursor->Cancel();
    EXPECT_TRUE(model.setData(model.index(2, 1), ""));
    // The empty text is accepted but not taken as a change. Otherwise, opening an editor on a NULL
    // cell and leaving it would turn NULL into an empty text.
    EXPECT_FALSE(cursor->Modified());
    EXPECT_TRUE(model.index(2, 1).data(DataGridModel::IsNullRole).toBool());
}

TEST(ModelOverMemoryTable, ReadOnlyModelRefusesEdits) {
    // The model also works over a data set without a server: the table is filled through the same
    // Append, SetValue and Post steps before the model is attached.
    MemoryTable table("ResultadoTable");
    table.DefineColumns({{"ID", FieldKind::Integer}, {"NOMBRE", FieldKind::Text, 20}});
    table.Open();
    for (int i = 1; i <= 2; ++i) {
        table.Append();
        table.SetValue(0, Value::Integer(i));
        table.SetValue(1, Value::Text("fila " + std::to_string(i)));
        table.Post();
    }
    DataGridModel model;
    model.SetDataSet(&table);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 1).data().toString(), "fila 2");
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // The flag only keeps a view from opening an editor, while setData can be called directly, so
    // it has to refuse by itself. The refusal comes before the table is touched, which is why it
    // is still in Browse.
    EXPECT_FALSE(model.setData(model.index(0, 1), "otra"));
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(model.index(0, 1).data().toString(), "fila 1");
    model.SetDataSet(nullptr);
}
