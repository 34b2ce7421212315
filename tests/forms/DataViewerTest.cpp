// The two table viewers and the import-errors window: their descriptions,
// captions, grids and remembered places, and editing a table through a
// viewer against real embedded databases, every change committed at once.

#include "MainWindowFixture.h"

#include "forms/DBGrid.h"
#include "forms/DataGridModel.h"
#include "forms/DataSource.h"
#include "forms/TFormDatos.h"
#include "forms/TFormDatosDestino.h"
#include "forms/TFormErrores.h"
#include "platform/Registry.h"
#include "settings/IniPropSav.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

namespace tolvane::forms {
namespace {

using test::TempDir;
using test::TestDatabase;
namespace user = test::user;

// What differs between the two viewers.
struct ViewerSide {
    const char* name;
    // Returns the common base class, so one loop can check both viewers.
    std::function<TDataViewerForm*(QWidget* owner)> make;
    QString formName;
    // The caption as designed; showing the viewer replaces it with the database and table.
    QString caption;
    QSize size;
    QPoint place;
    // Object name under which the viewer's data source is found among its children.
    QString dataSource;
    // Picks the table when called. The array below is filled during static initialisation, so it
    // takes the data module as an argument instead of keeping a pointer into it.
    data::TableCursor* (*table)(data::TDataModuleMain&);
};

const ViewerSide kSides[] = {
    {"origin", [](QWidget* owner) -> TDataViewerForm* { return new TFormDatos(owner); }, "FormDatos", "Datos Tabla",
     QSize(524, 235), QPoint(393, 337), "DataSourceDatosOrigen",
     [](data::TDataModuleMain& dm) { return &dm.IBTableOrigen; }},
    {"destination", [](QWidget* owner) -> TDataViewerForm* { return new TFormDatosDestino(owner); },
     "FormDatosDestino", "FormDatosDestino", QSize(522, 274), QPoint(482, 345), "DataSourceDestino",
     [](data::TDataModuleMain& dm) { return &dm.IBTableDestino; }},
};

class DataViewerTest : public test::WindowRun {
protected:
    // Finds the grid by object name, which works on the base class and gives null if there is
    // none.
    static DBGrid* GridOf(QWidget* viewer) { return viewer->findChild<DBGrid*>("DBGrid"); }
    static QString Cell(DBGrid* grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }

    // Needs MakeSamples first, since it opens the two database files by their paths.
    TFormMain& OpenSamples() {
        TFormMain& w = user::ShowLarge(MakeWindow());
        user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
        return w;
    }
    // Kept apart from OpenSamples because ASSERT macros need a function returning void, and
    // OpenSamples returns the window. A failure here ends this helper only, not the calling test.
    void MakeSamples() {
        const QString why = samples_.Make();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Types text into a cell of grid and leaves the row with Down, as a user does.
    static void TypeInto(DBGrid* grid, int row, int column, const QString& text) {
        // Making the cell current comes first; if another row was in edit, this is the step that
        // leaves it.
        grid->setCurrentIndex(grid->model()->index(row, column));
        grid->edit(grid->currentIndex());
        // The editor exists only while a cell is being edited and is a descendant of the grid, so
        // it is searched for after edit() has opened it.
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // The key goes to the editor, not the grid: it has to store the typed text in the cell and
        // then move off the row, which posts it.
        QTest::keyClick(editor, Qt::Key_Down);
    }

    test::SampleDatabases samples_;
};

// Builds the viewers directly rather than through the main window's buttons, and never shows them,
// so what is checked is the state their descriptions give them.
TEST_F(DataViewerTest, EachViewerIsBuiltFromItsDescription) {
    MakeWindow();
    for (const ViewerSide& side : kSides) {
        SCOPED_TRACE(side.name);
        QPointer<TDataViewerForm> viewer = side.make(window_.get());
        EXPECT_EQ(viewer->objectName(), side.formName);
        EXPECT_EQ(viewer->windowTitle(), side.caption);  // replaced when shown
        EXPECT_EQ(viewer->size(), side.size);
        EXPECT_EQ(viewer->pos(), side.place);
        // Has the main window as its parent and is still a top-level window of its own, and not a
        // modal one.
        EXPECT_TRUE(viewer->isWindow());
        EXPECT_FALSE(viewer->isModal());
        EXPECT_EQ(viewer->parent(), window_.get());

        DBGrid* grid = GridOf(viewer);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->Options(), DBGrid::DefaultOptions);
        EXPECT_FALSE(grid->ReadOnly());
        EXPECT_EQ(grid->DataSet(), side.table(DataModule()));
        auto* source = viewer->findChild<TDataSource*>(side.dataSource);
        ASSERT_NE(source, nullptr);
        // The data source refers to its table by text, as module name, dot, component name.
        EXPECT_EQ(source->DataSetName(), "DataModuleMain." + QString::fromStdString(side.table(DataModule())->Name()));

        auto* saver = viewer->findChild<settings::TINIPropSav*>("INIPropSav");
        ASSERT_NE(saver, nullptr);
        EXPECT_TRUE(saver->UseRegistry());
        EXPECT_EQ(saver->CompanyName(), "Zelkor");
        EXPECT_EQ(saver->ProductName(), "Tolvane");
        EXPECT_EQ(saver->Properties(), QStringList({"Form+Height", "Form+Left", "Form+Top", "Form+Width"}));
        const QString f = side.formName;
        // The entries start with the form's own name, which keeps the two viewers' saved places
        // apart.
        EXPECT_EQ(saver->Sections(),
                  QStringList({f + "+Height=.1#1", f + "+Left=.1#1", f + "+Top=.1#1", f + "+Width=.1#1"}));
        // Without this the viewer would live on as a child of the main window until that is
        // destroyed.
        delete viewer;
    }
    // Neither building a viewer directly nor deleting it leaves the program-wide references set.
    EXPECT_EQ(FormDatos, nullptr);
    EXPECT_EQ(FormDatosDestino, nullptr);
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(DataViewerTest, TheErrorsWindowIsAReadOnlyListWithoutIndicator) {
    MakeWindow();
    // The window has both a parent and a unique_ptr. The pointer goes first, at the end of the
    // test, and a QObject being destroyed takes itself off its parent's list, so it isn't deleted
    // twice.
    auto errors = std::make_unique<TFormErrores>(window_.get());
    EXPECT_EQ(errors->objectName(), "FormErrores");
    EXPECT_EQ(errors->windowTitle(), "Errores en la importación");
    EXPECT_EQ(errors->size(), QSize(491, 254));
    EXPECT_EQ(errors->pos(), QPoint(365, 353));
    EXPECT_TRUE(errors->isWindow());
    EXPECT_EQ(errors->Label1->text(), "Errores en la Importación:");
    EXPECT_TRUE(errors->Label1->font().bold());
    EXPECT_EQ(errors->Label1->height(), 13);
    // The whole set is compared, so an option added by mistake fails the test just as a missing
    // one does.
    EXPECT_EQ(errors->DBGrid->Options(),
              DBGrid::GridOptions(DBGrid::dgTitles | DBGrid::dgColumnResize | DBGrid::dgColLines | DBGrid::dgRowLines |
                                  DBGrid::dgTabs | DBGrid::dgConfirmDelete | DBGrid::dgCancelOnExit));
    EXPECT_TRUE(errors->DBGrid->ReadOnly());
    EXPECT_FALSE(errors->DBGrid->CanModify());
    EXPECT_FALSE(errors->DBGrid->verticalHeader()->isVisible());
    EXPECT_EQ(errors->DBGrid->DataSet(), &DataModule().ResultadoTable);
    // The cells take the window's background colour instead of the usual one for editable lists.
    EXPECT_EQ(errors->DBGrid->palette().color(QPalette::Base), errors->palette().color(QPalette::Window));
    EXPECT_EQ(errors->findChild<settings::TINIPropSav*>(), nullptr);  // always at its designed place
}

TEST_F(DataViewerTest, TheCaptionFollowsTheTablePickedInTheMainWindow) {
    MakeSamples();
    TFormMain& w = user::ShowLarge(MakeWindow());
    // Nothing opened, nothing picked: an empty grid and " - ".
    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    ASSERT_NE(FormDatos, nullptr);
    // The caption is path, " - " and table name; with both empty only the separator remains.
    EXPECT_EQ(FormDatos->windowTitle(), " - ");
    EXPECT_EQ(FormDatos->DBGrid->model()->columnCount(), 0);

    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    // The viewer is already open here, so picking a table has to update its caption and grid in
    // place.
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    const QString path = QString::fromStdString(samples_.Origin());
    EXPECT_EQ(FormDatos->windowTitle(), path + " - CLIENTES");
    EXPECT_EQ(FormDatos->DBGrid->model()->columnCount(), 5);
    EXPECT_EQ(FormDatos->DBGrid->model()->headerData(1, Qt::Horizontal).toString(), "NOMBRE");
    // Values as their kinds ask: a date, a fixed-point number with its decimals.
    EXPECT_EQ(Cell(FormDatos->DBGrid, 0, 0), "1");
    EXPECT_EQ(Cell(FormDatos->DBGrid, 0, 3), "2016-01-21");
    // The pattern is anchored at both ends and asks for exactly two decimals, so it checks the
    // format without depending on the sample amount.
    EXPECT_TRUE(QRegularExpression("^-?\\d+\\.\\d\\d$").match(Cell(FormDatos->DBGrid, 0, 4)).hasMatch())
        << Cell(FormDatos->DBGrid, 0, 4).toStdString();

    user::Choose(w.ListBoxTablasOrigen, "TIPOS");
    EXPECT_EQ(FormDatos->windowTitle(), path + " - TIPOS");
    EXPECT_GT(FormDatos->DBGrid->model()->columnCount(), 20);

    // "Cerrar Bases" closes the browse table: an empty grid, the caption stays.
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    // Closing the table takes away the columns as well as the rows, while the caption keeps the
    // last table picked.
    EXPECT_EQ(FormDatos->DBGrid->model()->columnCount(), 0);
    EXPECT_EQ(FormDatos->DBGrid->model()->rowCount(), 0);
    EXPECT_EQ(FormDatos->windowTitle(), path + " - TIPOS");

    // The destination viewer names its own side.
    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    QTest::mouseClick(w.ToolbarButton972, Qt::LeftButton);
    ASSERT_NE(FormDatosDestino, nullptr);
    EXPECT_EQ(FormDatosDestino->windowTitle(), QString::fromStdString(samples_.Destination()) + " - CLIENTES2");
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
}

// Goes through both ways of changing a table, editing a stored row and adding a new one, and
// checks each through a separate read of the committed rows rather than through the grid.
TEST_F(DataViewerTest, AnEditIsCommittedWhenTheUserLeavesTheRow) {
    MakeSamples();
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    DBGrid* grid = FormDatos->DBGrid;

    TypeInto(grid, 0, 1, "Ana Renombrada");

    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    // Back in Browse means that the post went through; a refused one would have stayed in Edit.
    EXPECT_EQ(DataModule().IBTableOrigen.State(), data::DataSetState::Browse);
    EXPECT_EQ(Cell(grid, 0, 1), "Ana Renombrada");
    // Another connection sees it: it was committed, and the viewer's
    // transaction stays open for browsing.
    const auto rows = test::CommittedRows(samples_.Origin(), "CLIENTES");
    EXPECT_EQ(rows[0][1], "Ana Renombrada");
    // The commit must not end the transaction or close the table, or the grid would lose the rows
    // it shows.
    EXPECT_TRUE(DataModule().IBTransactionOrigen.Active());
    EXPECT_TRUE(DataModule().IBTableOrigen.Active());

    // A new row inserted with Insert, filled in and left.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(DataModule().IBTableOrigen.State(), data::DataSetState::Insert);
    // The position is taken from the grid, which decides where the new row goes.
    const int newRow = grid->currentIndex().row();
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(newRow, 0), "500"));
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(newRow, 1), "Nuevo Cliente"));
    // Moving to the row below leaves the new row, and that posts and commits it.
    grid->setCurrentIndex(grid->model()->index(newRow + 1, 0));
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    // The 120 sample rows plus the new one.
    EXPECT_EQ(test::CommittedRows(samples_.Origin(), "CLIENTES").size(), 121u);
}

TEST_F(DataViewerTest, ARefusedPostShowsTheServersMessageAndKeepsTheRowInEdit) {
    MakeSamples();
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");  // and the destination CLIENTES
    // Has to be set up before the click: the import shows the errors window as a modal one, and
    // the click returns only after it has closed.
    test::WhenModalShown<TFormErrores>([](TFormErrores* errors) { errors->close(); });
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);  // 118 rows stored, 2 refused
    QTest::mouseClick(w.ToolbarButton972, Qt::LeftButton);
    DBGrid* grid = FormDatosDestino->DBGrid;
    // Drops what the import reported, so the single error counted below is the one from the
    // refused post.
    messages_.Clear();

    // Column 4 is the balance, and the table's check constraint refuses a negative one.
    TypeInto(grid, 0, 4, "-1.00");

    ASSERT_EQ(messages_.Errors().size(), 1u);
    // The constraint's name can only come from the server, so finding it shows that the server's
    // own text reached the user.
    EXPECT_TRUE(messages_.Errors()[0].contains("CHK_CLIENTES_SALDO")) << messages_.Errors()[0].toStdString();
    EXPECT_EQ(DataModule().IBTableDestino.State(), data::DataSetState::Edit);
    // The selection stays on the refused row; had it moved on, the user would be looking at
    // another record with the edit still pending.
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->GridModel()->headerData(0, Qt::Vertical).toString(), DataGridModel::EditMark());
    EXPECT_NE(test::CommittedRows(samples_.Destination(), "CLIENTES")[0][4], "-1.00");

    // Escape drops the change.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(DataModule().IBTableDestino.State(), data::DataSetState::Browse);
    // The grid must again show the stored value, not the refused -1.00.
    EXPECT_EQ(Cell(grid, 0, 4), test::CommittedRows(samples_.Destination(), "CLIENTES")[0][4]);
}

// Escape in a viewer first drops a cell being typed in, then cancels the
// row in edit, and only then closes the window; nothing is stored.
TEST_F(DataViewerTest, EscapeCancelsAnEditFirstAndThenClosesTheViewer) {
    MakeSamples();
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");  // and the destination CLIENTES
    test::WhenModalShown<TFormErrores>([](TFormErrores* errors) { errors->close(); });
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);  // rows on both sides
    struct Side {
        const char* name;
        QToolButton* verDatos;
        // A function rather than a pointer, because the reference changes as the viewer opens and
        // closes and has to be read afresh each time.
        std::function<TDataViewerForm*()> viewer;  // the side's program-wide reference
        data::TableCursor* table;
        std::string database;
    };
    for (const Side& side : {Side{"origin", w.ToolbarButton971, [] { return static_cast<TDataViewerForm*>(FormDatos); },
                                  &DataModule().IBTableOrigen, samples_.Origin()},
                             Side{"destination", w.ToolbarButton972,
                                  [] { return static_cast<TDataViewerForm*>(FormDatosDestino); }, &DataModule().IBTableDestino,
                                  samples_.Destination()}}) {
        SCOPED_TRACE(side.name);
        QTest::mouseClick(side.verDatos, Qt::LeftButton);
        // A QPointer turns null when the viewer is destroyed, which is checked after the last
        // Escape.
        QPointer<TDataViewerForm> viewer = side.viewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        DBGrid* grid = viewer->DBGrid;
        // Taken before any typing and compared as a whole at the end, so a change to any row would
        // show.
        const auto before = test::CommittedRows(side.database, "CLIENTES");

        // A cell being typed in: Escape drops the typing.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        grid->edit(grid->currentIndex());
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText("medias");
        QTest::keyClick(editor, Qt::Key_Escape);
        // The first Escape belongs to the cell editor and must not reach the window.
        EXPECT_TRUE(viewer->isVisible());
        // A row in edit: Escape cancels it.
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, 1), "CAMBIADO"));
        // Fatal on purpose: without a row in edit, the next Escape would close the viewer and the
        // steps after it would use a destroyed grid.
        ASSERT_EQ(side.table->State(), data::DataSetState::Edit);
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_EQ(side.table->State(), data::DataSetState::Browse);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(Cell(grid, 0, 1), before[0][1]);
        // Nothing left to cancel: Escape closes the viewer, which frees itself.
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_FALSE(viewer->isVisible());
        // Closing only schedules the deletion, which waits for the event loop; this carries it out
        // now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(viewer.isNull());
        // The program-wide reference is cleared too, so the next click on the button can't reach a
        // destroyed viewer.
        EXPECT_EQ(side.viewer(), nullptr);
        EXPECT_EQ(test::CommittedRows(side.database, "CLIENTES"), before);
    }
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
}

TEST_F(DataViewerTest, EscapeClosesTheErrorsWindow) {
    MakeSamples();
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    bool shown = false, closedByEscape = false;
    // Runs while the click below is still waiting in the modal window, so the results are kept in
    // the locals captured by reference and checked afterwards.
    test::WhenModalShown<TFormErrores>([&](TFormErrores* errors) {
        shown = true;
        errors->DBGrid->setFocus();
        QTest::keyClick(errors->DBGrid, Qt::Key_Escape);
        closedByEscape = !errors->isVisible();
        // If Escape didn't work, the window has to be closed some other way, or the click would
        // never return and the test would hang instead of failing.
        if (!closedByEscape) errors->close();
    });

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);  // returns once the window is closed

    // Tells a window that never appeared from one that Escape failed to close.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(FormErrores, nullptr);
    // The window is not just hidden: none is left among the main window's children.
    EXPECT_TRUE(w.findChildren<TFormErrores*>().isEmpty());
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
}

TEST_F(DataViewerTest, ADeleteAsksFirstAndIsCommittedAtOnce) {
    MakeSamples();
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    DBGrid* grid = FormDatos->DBGrid;
    // Sets the reply for the questions that follow: first No, later Yes.
    messages_.AnswerQuestions(false);
    grid->setFocus();
    // Row 2 is the third record, ID 3.
    grid->setCurrentIndex(grid->model()->index(2, 0));

    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages_.Questions(), std::vector<QString>({"Delete record?"}));
    // After No the record is still there, and so is the selection, so the second key press below
    // asks about the same row.
    EXPECT_EQ(test::CommittedRows(samples_.Origin(), "CLIENTES").size(), 120u);

    messages_.AnswerQuestions(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages_.Questions().size(), 2u);
    const auto rows = test::CommittedRows(samples_.Origin(), "CLIENTES");
    // Fatal, because the next line indexes into the rows.
    ASSERT_EQ(rows.size(), 119u);
    // With ID 3 gone, ID 4 moves up to index 2, both in the database and in the grid.
    EXPECT_EQ(rows[2][0], "4");
    EXPECT_EQ(Cell(grid, 2, 0), "4");
    // Questions are counted apart from All(), which stays empty although two were asked.
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(DataViewerTest, NullIsShownApartFromAnEmptyText) {
    TempDir dir;
    TestDatabase db(dir, "nulos.fdb");
    db.Execute({"create table T (ID integer not null primary key, TEXTO varchar(10))", "insert into T values (1, NULL)",
                "insert into T values (2, '')"});
    TFormMain& w = user::ShowLarge(MakeWindow());
    // The same file serves as origin and destination; only the origin side is looked at.
    user::OpenDatabases(w, db.Path(), db.Path());
    user::Choose(w.ListBoxTablasOrigen, "T");
    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    QAbstractItemModel* model = FormDatos->DBGrid->model();

    // Row 0 holds NULL and row 1 holds ''. Their text may look the same, so the role is what tells
    // them apart.
    EXPECT_TRUE(model->index(0, 1).data(DataGridModel::IsNullRole).toBool());
    EXPECT_FALSE(model->index(1, 1).data(DataGridModel::IsNullRole).toBool());
    EXPECT_EQ(model->index(1, 1).data().toString(), "");
}

TEST_F(DataViewerTest, ALargeTableOpensWithoutReadingItWhole) {
    TempDir dir;
    TestDatabase db(dir, "grande.fdb");
    db.Execute("create table GRANDE (ID integer not null primary key, NOMBRE varchar(20))");
    db.Execute(
        "execute block as declare i integer = 1; begin while (i <= 100000) do begin "
        "insert into GRANDE values (:i, 'fila ' || :i); i = i + 1; end end");
    TFormMain& w = user::ShowLarge(MakeWindow());
    user::OpenDatabases(w, db.Path(), db.Path());
    user::Choose(w.ListBoxTablasOrigen, "GRANDE");

    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    // The view asks for its first rows as it is laid out, so the counts are taken only once it is
    // on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormDatos));
    DBGrid* grid = FormDatos->DBGrid;

    // The limits are loose: far below 100000, yet not tied to the chunk size, so that can change
    // without touching this test.
    EXPECT_LT(grid->model()->rowCount(), 1000);
    EXPECT_LT(DataModule().IBTableOrigen.RecordCount(), 2000);
    EXPECT_TRUE(grid->model()->canFetchMore({}));
    // Scrolling down reads on.
    const int before = grid->model()->rowCount();
    grid->scrollToBottom();
    // Lets the view handle the scrolling and fetch the next rows before they are counted.
    QApplication::processEvents();
    EXPECT_GT(grid->model()->rowCount(), before);
    // The first newly read row continues without a gap: IDs start at 1, so index before holds
    // before + 1.
    EXPECT_EQ(Cell(grid, before, 0), QString::number(before + 1));
}

TEST_F(DataViewerTest, AViewerComesBackWhereItWasClosed) {
    TFormMain& w = user::ShowLarge(MakeWindow());
    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    QPointer<TFormDatos> first = FormDatos;
    first->resize(610, 320);
    first->move(40, 50);
    // The window system may apply the new size later, so wait for it; closing too early could save
    // the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->size() == QSize(610, 320); }));
    first->close();
    // Closing schedules the viewer's deletion, which must be done before the button is clicked
    // again, so that a new viewer is built.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());

    platform::Registry registry;
    const auto width = registry.ReadValue("Software\\Zelkor\\Tolvane\\FormDatos", "Width");
    ASSERT_TRUE(width.has_value());
    // The size is kept under the form's own name in the registry and reads back as decimal text.
    EXPECT_EQ(width->AsText(), "610");
    EXPECT_EQ(registry.ReadValue("Software\\Zelkor\\Tolvane\\FormDatos", "Height")->AsText(), "320");
    // The main window's own place is kept apart, under "Form".
    EXPECT_FALSE(registry.ReadValue("Software\\Zelkor\\Tolvane\\Form", "Width").has_value());

    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    ASSERT_NE(FormDatos, nullptr);
    EXPECT_NE(FormDatos, first.data());
    // A newly built viewer starts with its designed size of 524 by 235, so 610 by 320 can only
    // come from the registry.
    EXPECT_EQ(FormDatos->size(), QSize(610, 320));

    // At the end of the program an open viewer is saved as it goes with its owner.
    QTest::mouseClick(w.ToolbarButton972, Qt::LeftButton);
    FormDatosDestino->resize(450, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FormDatosDestino->size() == QSize(450, 200); }));
    // Destroys the main window and with it the viewer still open, which is never closed on its
    // own. From here on w refers to a window that no longer exists.
    window_.reset();
    // The width was saved during that destruction, so saving doesn't depend on the viewer being
    // closed first.
    EXPECT_EQ(registry.ReadValue("Software\\Zelkor\\Tolvane\\FormDatosDestino", "Width")->AsText(), "450");
    EXPECT_TRUE(messages_.All().empty());
}

}  // namespace
}  // namespace tolvane::forms
