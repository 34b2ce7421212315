// The main window's commands against real embedded databases, as a user
// works them: "Importar Tabla" with its report (the count message or the
// errors window), "Limpiar Tabla", and the "Ver Datos" buttons.

#include "MainWindowFixture.h"

#include "../startup/LanguageModules.h"
#include "forms/DBGrid.h"
#include "forms/StatusBarExtended.h"
#include "forms/TFormDatos.h"
#include "forms/TFormDatosDestino.h"
#include "forms/TFormErrores.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QProgressBar>
#include <QToolButton>

namespace tolvane::forms {
namespace {

using test::TempDir;
using test::TestDatabase;
namespace user = test::user;

// What the errors window showed while it was open.
struct ErrorsWindowSeen {
    // The defaults are the opposite of what the tests expect. A window that never opened, or was
    // never read, therefore fails the checks on modal, referenced, editable and indicator instead
    // of passing them by accident.
    bool shown = false;
    bool modal = false;
    bool referenced = false;  // FormErrores named it
    QString caption;
    QStringList columns;
    QStringList firstColumn;
    bool editable = true;
    bool indicator = true;
    QString counts;  // the line of counts under the grid
};

// The click on BitBtn2 returns after the whole import, the closing of the errors window included.
// A test that expects this window therefore calls ReadAndCloseTheErrorsWindow() before the click
// and reads seen_ after it. Tests that expect a message look into messages_ instead.
class MainWindowImportTest : public test::SamplesWindowRun {
protected:
    // Closes the errors window as soon as it is shown, noting what it showed.
    void ReadAndCloseTheErrorsWindow() {
        // This arms a hook and returns at once. The body runs later, while the window is modal,
        // and fills seen_ for the checks that follow the click.
        test::WhenModalShown<TFormErrores>([this](TFormErrores* window) {
            seen_.shown = true;
            seen_.modal = window->isModal();
            seen_.referenced = FormErrores == window;
            seen_.caption = window->windowTitle();
            // The model can hand out its rows in portions, so it is drained before it is read.
            // Otherwise rowCount() could stop at the rows loaded so far, and a check for 120
            // refused rows would fall short.
            QAbstractItemModel* model = window->DBGrid->model();
            while (model->canFetchMore({})) model->fetchMore({});
            for (int c = 0; c < model->columnCount(); ++c)
                seen_.columns << model->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < model->rowCount(); ++r) seen_.firstColumn << model->index(r, 0).data().toString();
            // One cell, the second column of the first row, stands for the whole grid. An empty
            // grid also reads as not editable, so the answer means something just when firstColumn
            // has entries.
            seen_.editable = model->rowCount() > 0 && (model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
            seen_.indicator = window->DBGrid->verticalHeader()->isVisible();
            seen_.counts = window->LabelCuentas->text();
            // Closing comes last because the window is freed when it closes. From then on the
            // tests have the copies in seen_ and nothing else.
            window->close();
        });
    }

    // Rows of a destination table, read through a connection of its own.
    int DestinationRows(const std::string& table) {
        // A separate connection can't see rows that another one hasn't committed, so the count
        // also proves that the import or the emptying ended its transaction.
        return static_cast<int>(test::CommittedRows(samples_.Destination(), table).size());
    }

    ErrorsWindowSeen seen_;
};

// CLIENTES2 calls its first field COD_CLIENTE where the origin has ID. The other four fields pair
// by their equal names, so one drag completes the five pairs checked below. With no row refused,
// the count message appears and no errors window.
TEST_F(MainWindowImportTest, AllRowsStoredShowTheCountMessage) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    // COD_CLIENTE takes ID by a drag.
    user::Press(w.ListViewCamposOrigen, user::Field(w.ListViewCamposOrigen, "ID"));
    auto drag = user::DragData(w.ListViewCamposOrigen, {user::Field(w.ListViewCamposOrigen, "ID")});
    QTreeWidgetItem* codCliente = user::Field(w.ListViewCamposDestino, "COD_CLIENTE");
    // The drop point is the centre of the COD_CLIENTE row, so the row is picked by position, as
    // with a real mouse.
    ASSERT_TRUE(user::DragAndDrop(w.ListViewCamposDestino, drag.get(),
                                  w.ListViewCamposDestino->visualItemRect(codCliente).center()));
    // Pairing has said nothing so far, so the single message counted after the click belongs to
    // the import.
    ASSERT_TRUE(messages_.All().empty());

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    ASSERT_EQ(messages_.All().size(), 1u) << messages_.Texts();
    EXPECT_EQ(messages_.All()[0].kind, platform::MessageKind::Information);
    EXPECT_EQ(messages_.All()[0].text, "Importación realizada. 120 registros importados.");
    EXPECT_EQ(w.Mapping(), std::vector<std::string>({"COD_CLIENTE=ID", "NOMBRE=NOMBRE", "CIUDAD=CIUDAD",
                                                     "ALTA=ALTA", "SALDO=SALDO"}));
    EXPECT_EQ(DestinationRows("CLIENTES2"), 120);
    EXPECT_FALSE(DataModule().ResultadoTable.Active());
    // The destination browse table was read again: it shows the new rows.
    DataModule().IBTableDestino.FetchAllRows();
    EXPECT_EQ(DataModule().IBTableDestino.RecordCount(), 120);
    EXPECT_TRUE(w.isEnabled());
}

// The viewer and IBTableOrigen stand on the same row: keys pressed in the grid move the cursor's
// RecNo(). The import reads all 120 rows of the same table, and if it did so through this cursor
// without restoring it, the viewer would lose its place.
TEST_F(MainWindowImportTest, AnOriginViewerOpenDuringAnImportKeepsItsTableAndRow) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);
    ASSERT_NE(FormDatos, nullptr);
    data::TableCursor& browse = DataModule().IBTableOrigen;
    QAbstractItemModel* model = FormDatos->DBGrid->model();
    // The user stands on row 31 of the viewer.
    FormDatos->DBGrid->setCurrentIndex(model->index(0, 1));
    // RecNo() and the grid's rows count from 0. Thirty presses from row 0 lead to 30, which is the
    // 31st row.
    for (int row = 0; row < 30; ++row) QTest::keyClick(FormDatos->DBGrid, Qt::Key_Down);
    ASSERT_EQ(browse.RecNo(), 30);
    // The name is kept besides the number, because after a reopening in another order row 30 could
    // be a different customer.
    const std::string standingOn = browse.GetValue(browse.FindField("NOMBRE")).ToText();
    ReadAndCloseTheErrorsWindow();

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    ASSERT_TRUE(seen_.shown);
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    ASSERT_NE(FormDatos, nullptr);
    EXPECT_TRUE(browse.Active());
    EXPECT_EQ(browse.TableName(), "CLIENTES");
    EXPECT_EQ(browse.RecNo(), 30);
    EXPECT_EQ(browse.GetValue(browse.FindField("NOMBRE")).ToText(), standingOn);
    EXPECT_EQ(FormDatos->DBGrid->currentIndex().row(), 30);
    while (model->canFetchMore({})) model->fetchMore({});
    // The viewer can still load the rest of the table after the import, so its cursor stayed
    // usable and wasn't merely left on the right number.
    EXPECT_EQ(model->rowCount(), 120);
}

TEST_F(MainWindowImportTest, RefusedRowsOpenTheErrorsWindowMostRecentFirst) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");  // chooses and pairs the destination CLIENTES
    ReadAndCloseTheErrorsWindow();

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    // The report takes one form or the other: with refused rows the errors window opens and no
    // count message comes with it.
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    ASSERT_TRUE(seen_.shown);
    EXPECT_TRUE(seen_.modal);
    EXPECT_TRUE(seen_.referenced);
    EXPECT_EQ(seen_.caption, "Tabla CLIENTES. 118 registros correctos");
    EXPECT_EQ(seen_.columns, QStringList({"ID", "NOMBRE", "CIUDAD", "ALTA", "SALDO", "Motivo"}));
    // The 118 stored rows and these two make up the 120 of the origin. Row 84 was refused after
    // row 37 and so stands above it.
    EXPECT_EQ(seen_.firstColumn, QStringList({"84", "37"}));
    EXPECT_FALSE(seen_.editable);
    EXPECT_FALSE(seen_.indicator);
    // Freed when closed, then the destination browse table is read again.
    EXPECT_EQ(FormErrores, nullptr);
    EXPECT_TRUE(w.findChildren<TFormErrores*>().isEmpty());
    DataModule().IBTableDestino.FetchAllRows();
    EXPECT_EQ(DataModule().IBTableDestino.RecordCount(), 118);
    EXPECT_EQ(DestinationRows("CLIENTES"), 118);
}

// "Filas existentes": a second import of the same rows refuses, updates or
// leaves them, and the report names each count.
TEST_F(MainWindowImportTest, ExistingRowsAreRefusedUpdatedOrLeftAndEachCountIsReported) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");  // the destination CLIENTES refuses 37 and 84
    ReadAndCloseTheErrorsWindow();
    // This first run sets the stage for the cases below: 118 rows are in the table, while 37 and
    // 84 are missing from it.
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(DestinationRows("CLIENTES"), 118);
    EXPECT_EQ(seen_.counts, "Leídos 120 registros: 118 guardados, 2 rechazados.");

    // The cases share one table and build on each other, so their order matters. Refusing leaves
    // the 118 rows as they were (0 + 120 = 120). Updating rewrites them and refuses 37 and 84
    // again (118 + 2 = 120). Leaving them, now without SALDO, lets the missing two in (2 + 118 =
    // 120).
    struct Case {
        QRadioButton* choice;
        // When false, the pairing of SALDO is cleared before the import. Nothing puts it back, so
        // such a case has to come after those that need it.
        bool pairSaldo;
        QString counts;   // of the errors window; empty: no window, this message
        QString message;
    } cases[] = {
        {w.RadioButtonRechazar, true, "Leídos 120 registros: 0 guardados, 120 rechazados.", ""},
        {w.RadioButtonActualizar, true, "Leídos 120 registros: 0 insertados, 118 actualizados, 0 dejados, 2 rechazados.",
         ""},
        // Without SALDO, 37 and 84 go in, and the others are left.
        {w.RadioButtonDejar, false, "",
         "Importación realizada. 120 registros importados: 2 insertados, 0 actualizados, 118 dejados."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice->text().toStdString());
        QTest::mouseClick(c.choice, Qt::LeftButton);
        ASSERT_TRUE(c.choice->isChecked());
        if (!c.pairSaldo) {
            // The menu command works on the current field of the list, so SALDO is made current
            // first.
            w.ListViewCamposDestino->setCurrentItem(user::Field(w.ListViewCamposDestino, "SALDO"));
            w.Limpiarmapeo1->trigger();
        }
        // Without this reset the hook would append to the columns and rows of the case before, and
        // shown would still be true in the last case, which expects no window.
        seen_ = {};
        if (!c.counts.isEmpty()) ReadAndCloseTheErrorsWindow();
        // Messages aren't cleared between the cases, so what matters is how many this import adds:
        // one for the count message, none when the errors window opens.
        const size_t before = messages_.All().size();

        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

        if (c.counts.isEmpty()) {
            ASSERT_EQ(messages_.All().size(), before + 1) << messages_.Texts();
            EXPECT_EQ(messages_.All().back().text, c.message);
            EXPECT_FALSE(seen_.shown);
        } else {
            EXPECT_EQ(messages_.All().size(), before) << messages_.Texts();
            ASSERT_TRUE(seen_.shown);
            EXPECT_EQ(seen_.counts, c.counts);
        }
    }
    // The 118 rows of the first run and the two that went in without SALDO.
    EXPECT_EQ(DestinationRows("CLIENTES"), 120);
}

TEST_F(MainWindowImportTest, EmptyingTheDestinationFirstIsAskedByTheCheckBox) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    // The second column of the destination list is the pairing itself, so writing a field name
    // there has the effect of a drag from the origin list.
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");  // COD_CLIENTE=ID
    struct Case {
        bool clearFirst;
        int expectedRows;
        // nullptr means that no message is expected and the errors window opens instead.
        const char* message;
    };
    // Importing twice without emptying refuses every row the second time
    // (the keys are taken); emptying first stores them all again.
    const Case cases[] = {
        {false, 120, "Importación realizada. 120 registros importados."},
        {true, 120, "Importación realizada. 120 registros importados."},
        {false, 120, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clearFirst);
        messages_.Clear();
        seen_ = {};
        // A click toggles the box, so it is made just when the state has to change.
        if (w.CheckBoxLimpiar->isChecked() != c.clearFirst) QTest::mouseClick(w.CheckBoxLimpiar, Qt::LeftButton);
        ASSERT_EQ(w.CheckBoxLimpiar->isChecked(), c.clearFirst);
        if (!c.message) ReadAndCloseTheErrorsWindow();
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        if (c.message) {
            ASSERT_EQ(messages_.Informations().size(), 1u);
            EXPECT_EQ(messages_.Informations()[0], c.message);
        } else {
            EXPECT_TRUE(seen_.shown);
            // The caption names the origin table, CLIENTES, although the rows were meant for
            // CLIENTES2.
            EXPECT_EQ(seen_.caption, "Tabla CLIENTES. 0 registros correctos");
            EXPECT_EQ(seen_.firstColumn.size(), 120);
        }
        // The count is 120 in all three cases, so it can't tell a refused import from a repeated
        // one. The message or the errors window above does that; this check shows that no rows
        // were lost or doubled.
        EXPECT_EQ(DestinationRows("CLIENTES2"), c.expectedRows);
    }
}

TEST_F(MainWindowImportTest, MessagesComeFromTheLanguageModule) {
    const QString module = test::BuiltEnglishModule();
    if (!QFileInfo::exists(module)) GTEST_SKIP() << module.toStdString() << " is not built";
    // The module is set before OpenSamples() makes the window, so the window is built and used
    // with the English texts from the start.
    platform::ResourceSource::Set(platform::ResourceModule::LoadFile(module));
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    ReadAndCloseTheErrorsWindow();
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(seen_.caption, "Table CLIENTES. 118 records correct");

    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(messages_.Informations().size(), 1u);
    EXPECT_EQ(messages_.Informations()[0], "Import finished. 120 records imported.");

    // No table chosen on a side: the list's index error, nothing imported.
    messages_.Clear();
    // clearSelection() drops the selection and doesn't touch the list's current item. The command
    // has to go by the selection to notice that no table is chosen.
    w.ListBoxTablasOrigen->clearSelection();
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(messages_.All().size(), 1u);
    EXPECT_EQ(messages_.Errors()[0], "List index out of bounds (-1)");
}

TEST_F(MainWindowImportTest, WithoutAChosenTableNothingIsImported) {
    TFormMain& w = OpenSamples();
    struct Case {
        const char* name;
        QListWidget* chosen;  // the one side that has a table chosen, or none
    };
    const Case cases[] = {{"none", nullptr}, {"origin only", w.ListBoxTablasOrigen}, {"destination only", w.ListBoxTablasDestino}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.ListBoxTablasOrigen->clearSelection();
        w.ListBoxTablasDestino->clearSelection();
        // The case needs the other side to stay without a choice, whereas choosing CLIENTES among
        // the origin tables chooses a destination as well.
        if (c.chosen) c.chosen->item(c.chosen->count() - 1)->setSelected(true);
        messages_.Clear();
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        ASSERT_EQ(messages_.All().size(), 1u);
        // The same English sentence is expected here, with the Spanish texts in use, as under the
        // English module. An index of -1 stands for a list without a selection.
        EXPECT_EQ(messages_.Errors()[0], "List index out of bounds (-1)");
    }
    EXPECT_EQ(DestinationRows("CLIENTES"), 0);
    EXPECT_EQ(DestinationRows("CLIENTES2"), 0);
}

TEST_F(MainWindowImportTest, AFailedImportReportsOnlyItsFailure) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    // The destination database closed under the import: it can't start.
    DataModule().IBDatabaseDestino.DisconnectDatabase();

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    // A count message after the error would claim an import that never began, so the error has to
    // stand alone.
    ASSERT_EQ(messages_.All().size(), 1u);
    EXPECT_EQ(messages_.All()[0].kind, platform::MessageKind::Error);
    EXPECT_EQ(messages_.All()[0].text, "Cannot perform operation -- DB is not open");
    // The window is blocked during an import, and the failure has to lift that block too, or the
    // user would be left with a window that takes no input.
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(MainWindowImportTest, TheWindowTakesNoInputWhileTheProgressBarMoves) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");

    // The first step of the bar: the user clicks "Cerrar Bases" meanwhile, as
    // the window system would hand it over, and the bar paints as it goes.
    bool enabledDuringImport = true, cancelShown = false;
    int paintsDuringImport = 0;
    // Turns true at the first value above 0 and stays so. It keeps the slot from running twice,
    // tells the paint counter when to start, and shows at the end that the bar moved at all.
    bool importing = false;
    QObject::connect(w.ProgressBar, &QProgressBar::valueChanged, &w, [&](int value) {
        if (value <= 0 || importing) return;
        importing = true;
        // Two controls stand for the window. Since the variable starts as true, a slot that never
        // ran fails the check as well.
        enabledDuringImport = w.BitBtn4->isEnabled() || w.ListViewCamposDestino->isEnabled();
        cancelShown = w.BitBtnCancelar->isVisible() && w.BitBtnCancelar->isEnabled();
        const QPointF at = QRectF(w.BitBtn4->rect()).center();
        // Posted events wait in the queue, which then owns them, until somebody processes events.
        // The click thus arrives as a user's would, in the middle of the import, and not inside
        // this slot.
        QApplication::postEvent(w.BitBtn4, new QMouseEvent(QEvent::MouseButtonPress, at, w.BitBtn4->mapToGlobal(at),
                                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QApplication::postEvent(w.BitBtn4, new QMouseEvent(QEvent::MouseButtonRelease, at, w.BitBtn4->mapToGlobal(at),
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    struct PaintCounter : QObject {
        bool* importing;
        int* paints;
        bool eventFilter(QObject*, QEvent* e) override {
            // Returning false lets the bar handle the event, so counting doesn't stop the painting
            // it counts.
            if (e->type() == QEvent::Paint && *importing) ++*paints;
            return false;
        }
    } counter;
    counter.importing = &importing;
    counter.paints = &paintsDuringImport;
    w.ProgressBar->installEventFilter(&counter);

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    // importing stays true after the import, so the filter comes off before processEvents().
    // Otherwise paints made after the run would count as paints during it.
    w.ProgressBar->removeEventFilter(&counter);
    // Delivers whatever is still queued. A click that was merely held back until the window took
    // input again would act here and close the databases, which the checks below would notice.
    QApplication::processEvents();

    ASSERT_TRUE(importing);
    EXPECT_FALSE(enabledDuringImport);
    EXPECT_TRUE(cancelShown);
    EXPECT_FALSE(w.BitBtnCancelar->isVisible());
    EXPECT_GT(paintsDuringImport, 0);
    ASSERT_EQ(messages_.Informations().size(), 1u);
    EXPECT_EQ(messages_.Informations()[0], "Importación realizada. 120 registros importados.");
    // The click made during the import did nothing, then or afterwards.
    EXPECT_TRUE(DataModule().IBDatabaseOrigen.Connected());
    EXPECT_EQ(w.ListBoxTablasOrigen->count(), 2);
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(MainWindowImportTest, EmptyingTheDestinationTableEmptiesTheViewerShowingIt) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    QTest::mouseClick(w.ToolbarButton972, Qt::LeftButton);
    ASSERT_NE(FormDatosDestino, nullptr);
    // The viewer has rows beforehand, so finding none after the emptying means something.
    ASSERT_GT(FormDatosDestino->DBGrid->model()->rowCount(), 0);
    messages_.Clear();

    w.LimpiarTabla1->trigger();

    // A successful emptying is silent: it neither asks nor reports.
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    EXPECT_EQ(DestinationRows("CLIENTES2"), 0);
    EXPECT_TRUE(DataModule().IBTableDestino.Active());
    EXPECT_EQ(FormDatosDestino->DBGrid->model()->rowCount(), 0);
    // The five columns show that the table was opened again and is empty. A closed one could have
    // no rows either.
    EXPECT_EQ(FormDatosDestino->DBGrid->model()->columnCount(), 5);
}

TEST_F(MainWindowImportTest, EmptyingFailuresRollBackAndTheTableIsReopenedAllTheSame) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    messages_.Clear();

    // The database closed: starting the transaction fails; reopening the
    // table connects it again.
    DataModule().IBDatabaseDestino.DisconnectDatabase();
    w.LimpiarTabla1->trigger();
    ASSERT_EQ(messages_.Errors().size(), 1u);
    EXPECT_TRUE(messages_.Errors()[0].contains("Cannot perform operation -- DB is not open"))
        << messages_.Errors()[0].toStdString();
    EXPECT_TRUE(DataModule().IBTableDestino.Active());
    // The transaction never started, so nothing was deleted and the 120 imported rows are all
    // there.
    EXPECT_EQ(DestinationRows("CLIENTES2"), 120);
}

TEST_F(MainWindowImportTest, AnEmptyingTheDatabaseRefusesDeletesNothing) {
    TempDir dir;
    TestDatabase origin(dir, "origen.fdb"), destination(dir, "destino.fdb");
    origin.Execute("create table VACIA (ID integer not null primary key)");
    // The row in HIJO refers to row 1 of PADRE, and the foreign key has no cascade, so the
    // database refuses to delete that parent row.
    destination.Execute({"create table PADRE (ID integer not null primary key)",
                         "create table HIJO (ID integer not null primary key, PADRE integer references PADRE(ID))",
                         "insert into PADRE values (1)", "insert into HIJO values (1, 1)"});
    TFormMain& w = user::ShowLarge(MakeWindow());
    user::OpenDatabases(w, origin.Path(), destination.Path());
    // No origin table is chosen at this point: emptying needs a choice on the destination side
    // alone.
    user::Choose(w.ListBoxTablasDestino, "PADRE");

    w.LimpiarTabla1->trigger();

    ASSERT_EQ(messages_.Errors().size(), 1u);
    EXPECT_TRUE(messages_.Errors()[0].contains("FOREIGN KEY")) << messages_.Errors()[0].toStdString();
    EXPECT_EQ(destination.Count("PADRE"), 1);
    EXPECT_TRUE(DataModule().IBTableDestino.Active());

    // And an empty origin table imports nothing, said with the count message.
    messages_.Clear();
    user::Choose(w.ListBoxTablasOrigen, "VACIA");
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(messages_.Informations().size(), 1u);
    EXPECT_EQ(messages_.Informations()[0], "Importación realizada. 0 registros importados.");
}

TEST_F(MainWindowImportTest, VerDatosGivesOneViewerPerSideUntilItIsClosed) {
    TFormMain& w = OpenSamples();
    struct Case {
        QToolButton* button;
        // A function rather than a stored pointer, because the global changes as viewers open and
        // close and has to be read afresh at each check.
        std::function<QWidget*()> reference;
    };
    const Case cases[] = {{w.ToolbarButton971, [] { return static_cast<QWidget*>(FormDatos); }},
                          {w.ToolbarButton972, [] { return static_cast<QWidget*>(FormDatosDestino); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        ASSERT_EQ(c.reference(), nullptr);
        QTest::mouseClick(c.button, Qt::LeftButton);
        // A QPointer turns null when its object is deleted, so the test can ask about the viewer
        // after its end without touching freed memory.
        QPointer<QWidget> first = c.reference();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(first->isWindow());
        EXPECT_EQ(first->parent(), &w);

        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(c.reference(), first.data());

        first->close();
        // Closing just schedules the deletion. The test runs no event loop of its own here, so the
        // deferred deletes are carried out by hand before the checks.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(c.reference(), nullptr);

        // This opens a new viewer after the first one is gone, and leaves it open. Both sides thus
        // still have a viewer when the main window is destroyed below.
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_NE(c.reference(), nullptr);
        EXPECT_TRUE(c.reference()->isVisible());
    }
    EXPECT_TRUE(messages_.All().empty());
    // The viewers go with the main window.
    window_.reset();
    // Destroying the parent destroys its viewers, and the globals must be cleared with them, or a
    // later click would find a pointer to a freed window.
    EXPECT_EQ(FormDatos, nullptr);
    EXPECT_EQ(FormDatosDestino, nullptr);
}

}  // namespace
}  // namespace tolvane::forms

namespace tolvane::forms {
namespace {

// "Cancelar" in the status bar, or Escape, while a long import runs: the
// run stops and is rolled back, the window says so and takes input again.
class MainWindowImportCancelTest : public test::SamplesWindowRun, public ::testing::WithParamInterface<bool> {};

TEST_P(MainWindowImportCancelTest, CancelOrEscapeStopsTheImportAndStoresNothing) {
    const bool byEscape = GetParam();
    // Both databases get the same table, so its two fields pair by name without further work. Each
    // connection ends with its turn of the loop, before the rows are written through new ones.
    for (const std::string& path : {samples_.Origin(), samples_.Destination()}) {
        TestDatabase db(path, "SYSDBA", "", 3);
        db.Execute("create table GRANDE (ID integer not null primary key, NOMBRE varchar(20))");
    }
    {
        TestDatabase origin(samples_.Origin(), "SYSDBA", "", 3);
        // The block runs inside the server, which is much quicker than sending 200000 inserts. The
        // number of rows keeps the import busy long enough for a rate to appear and a cancel to
        // arrive.
        origin.Execute("execute block as declare i integer = 1; begin while (i <= 200000) do begin "
                       "insert into GRANDE values (:i, 'fila ' || :i); i = i + 1; end end");
        TestDatabase destination(samples_.Destination(), "SYSDBA", "", 3);
        // Key 0 lies outside the imported range 1 to 200000, so it causes no refusal. After the
        // rollback this row alone must be left, which shows that earlier rows survive.
        destination.Execute("insert into GRANDE values (0, 'antes')");
    }
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "GRANDE");
    user::Choose(w.ListBoxTablasDestino, "GRANDE");
    // With the box ticked the import would begin by emptying the table, and the test is about rows
    // that nobody asked to delete.
    w.CheckBoxLimpiar->setChecked(false);

    QString rateShown;
    bool asked = false;
    QObject::connect(w.ProgressBar, &QProgressBar::valueChanged, &w, [&](int) {
        // The cancel waits until a rate is on show, which proves that the import is under way, and
        // asked lets it happen once. If the import ended before that, the ASSERT on asked fails
        // instead of the test passing without a cancel.
        if (asked || w.LabelFilasPorSegundo->text().isEmpty()) return;
        asked = true;
        rateShown = w.LabelFilasPorSegundo->text();
        // Handed out at the import's next look at its events.
        if (byEscape) {
            // Escape goes to the main window itself, not to the button, so this case covers the
            // keyboard route on its own.
            QApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else {
            const QPointF at = QRectF(w.BitBtnCancelar->rect()).center();
            // A release carries no pressed buttons, since the left one has just gone up; the press
            // carries the left one.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QApplication::postEvent(w.BitBtnCancelar,
                                        new QMouseEvent(type, at, w.BitBtnCancelar->mapToGlobal(at), Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
        }
    });
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    ASSERT_TRUE(asked);
    EXPECT_TRUE(rateShown.endsWith(" filas/s")) << rateShown.toStdString();
    ASSERT_EQ(messages_.All().size(), 1u) << messages_.Texts();
    EXPECT_EQ(messages_.All()[0].text, "Importación cancelada: no se guardó ninguna fila.");
    // Comparing the full contents, not a count, shows that the one row left is the old one,
    // unchanged.
    EXPECT_EQ(test::CommittedRows(samples_.Destination(), "GRANDE"), (std::vector<QStringList>{{"0", "antes"}}));
    EXPECT_FALSE(w.BitBtnCancelar->isVisible());
    EXPECT_TRUE(w.BitBtn2->isEnabled());
    EXPECT_TRUE(DataModule().IBDatabaseOrigen.Connected());
}

// Bool() runs the test with false and then true. The function below turns these into readable test
// names, CancelButton and Escape.
INSTANTIATE_TEST_SUITE_P(Ways, MainWindowImportCancelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Escape") : std::string("CancelButton");
                         });

}  // namespace
}  // namespace tolvane::forms
