// The main window's connection panels against real embedded databases:
// "Abrir Bases", "Cerrar Bases", the dialect buttons and the path boxes'
// file dialog.

#include "MainWindowFixture.h"

#include "forms/ListView.h"
#include "forms/OpenDialog.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

namespace tolvane::forms {
namespace {

using test::TempDir;
using test::TestDatabase;

// Sorted, so that comparisons don't depend on the order in which the window lists the tables.
// Expected lists must therefore be written in sorted order.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    items.sort();
    return items;
}

// Tests call MakeWindow before DataModule(), which dereferences a pointer that MakeWindow fills.
// The inherited TearDown destroys the window and the data module before dbDir_ goes, so the
// connections end while the folder still exists.
class MainWindowConnectionTest : public test::WindowRun {
protected:
    // A database with the given tables, each with an ID column.
    std::unique_ptr<TestDatabase> MakeDatabase(const char* file, std::initializer_list<const char*> tables,
                                               int dialect = 3) {
        // The caller owns the result and keeps it for Path() and for later changes through
        // Execute.
        auto db = std::make_unique<TestDatabase>(dbDir_, file, dialect);
        for (const char* table : tables)
            db->Execute(std::string("create table ") + table + " (ID integer not null primary key)");
        return db;
    }

    // Sets only the two paths and leaves dialect, user and character set as the test put them,
    // unlike user::OpenDatabases in the fixture. The click is handled before it returns, so
    // results can be checked at once.
    void OpenBoth(TFormMain& w, const std::string& origin, const std::string& destination) {
        w.HistoryComboBoxOrigen->setEditText(QString::fromStdString(origin));
        w.HistoryComboBoxDestino->setEditText(QString::fromStdString(destination));
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
    }

    TempDir dbDir_;
};

TEST_F(MainWindowConnectionTest, OpeningWithTheHintTextsFailsAndLeavesBothDisconnected) {
    TFormMain& w = MakeWindow();
    QTest::mouseClick(w.BitBtn3, Qt::LeftButton);

    // Both names are unusable, but a single error is expected, not one for each side. It is an
    // ASSERT because the next line reads element 0.
    ASSERT_EQ(messages_.Errors().size(), 1u);
    EXPECT_FALSE(messages_.Errors()[0].isEmpty());
    EXPECT_FALSE(DataModule().IBDatabaseOrigen.Connected());
    EXPECT_FALSE(DataModule().IBDatabaseDestino.Connected());
    // The names go to the connections as they stand.
    EXPECT_EQ(DataModule().IBDatabaseOrigen.DatabaseName(), "Haga doble click aquí para elegir DB origen");
    // The destination has received its name too, although only one failure was reported.
    EXPECT_EQ(DataModule().IBDatabaseDestino.DatabaseName(), "Haga doble click aquí para elegir DB destino");
}

TEST_F(MainWindowConnectionTest, OpeningListsTheUserTablesOfBothSides) {
    auto origin = MakeDatabase("origen.fdb", {"CLIENTES", "FACTURAS"});
    auto destination = MakeDatabase("destino.fdb", {"CLIENTES"});
    TFormMain& w = MakeWindow();

    OpenBoth(w, origin->Path(), destination->Path());

    EXPECT_TRUE(messages_.All().empty());
    EXPECT_TRUE(DataModule().IBDatabaseOrigen.Connected());
    EXPECT_TRUE(DataModule().IBDatabaseDestino.Connected());
    EXPECT_EQ(Items(w.ListBoxTablasOrigen), QStringList({"CLIENTES", "FACTURAS"}));
    EXPECT_EQ(Items(w.ListBoxTablasDestino), QStringList({"CLIENTES"}));
    // Filling the list selects nothing: -1 means no current row.
    EXPECT_EQ(w.ListBoxTablasOrigen->currentRow(), -1);
}

TEST_F(MainWindowConnectionTest, AGoodOriginAndABadDestinationLeaveBothDisconnectedAndBothListsUnchanged) {
    auto origin = MakeDatabase("origen.fdb", {"CLIENTES", "FACTURAS"});
    auto destination = MakeDatabase("destino.fdb", {"PEDIDOS"});
    TFormMain& w = MakeWindow();
    OpenBoth(w, origin->Path(), destination->Path());
    // The first opening must have worked, or the lists would hold nothing for the second one to
    // leave unchanged.
    ASSERT_TRUE(messages_.All().empty());
    // A table added since is not listed: the lists are not read again.
    origin->Execute("create table NUEVA (ID integer)");

    OpenBoth(w, origin->Path(), dbDir_.File("no-such.fdb"));

    ASSERT_EQ(messages_.Errors().size(), 1u);
    // The file name in the message shows that the destination caused the failure, not the origin.
    EXPECT_TRUE(messages_.Errors()[0].contains("no-such.fdb")) << messages_.Errors()[0].toStdString();
    // The origin's path was good, yet it ends disconnected: either both sides open or neither
    // stays open.
    EXPECT_FALSE(DataModule().IBDatabaseOrigen.Connected());
    EXPECT_FALSE(DataModule().IBDatabaseDestino.Connected());
    // NUEVA exists in the database by now, so a list read again would have three names. Two names
    // prove that the old list was kept.
    EXPECT_EQ(Items(w.ListBoxTablasOrigen), QStringList({"CLIENTES", "FACTURAS"}));
    EXPECT_EQ(Items(w.ListBoxTablasDestino), QStringList({"PEDIDOS"}));
}

TEST_F(MainWindowConnectionTest, UserNameAndPasswordGoToTheConnectionsAsTheyStand) {
    struct Case {
        QString user, password;
        std::vector<std::string> params;
    };
    // The last case has blanks around the name, and "=" and ";" in the password: nothing is
    // trimmed, escaped or split, so the parameter is the prefix followed by the exact text.
    const Case cases[] = {
        {"", "", {"USER_NAME=", "PASSWORD="}},
        {"SYSDBA", "masterkey", {"USER_NAME=SYSDBA", "PASSWORD=masterkey"}},
        {" ana ", "a=b;c", {"USER_NAME= ana ", "PASSWORD=a=b;c"}},
    };
    auto origin = MakeDatabase("origen.fdb", {"T"});
    auto destination = MakeDatabase("destino.fdb", {"T"});
    TFormMain& w = MakeWindow();
    // The window is reused without closing the databases in between. Each opening must replace the
    // parameters, since a comparison with exactly two entries would fail if they piled up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[0]);
        w.EditUsername->setText(c.user);
        w.EditPassword->setText(c.password);
        // The destination keeps the same values in each case, so an origin value that reached the
        // wrong side would show up.
        w.EditUserDestino->setText("SYSDBA");
        w.EditPasswordDestino->setText("");

        OpenBoth(w, origin->Path(), destination->Path());

        EXPECT_EQ(DataModule().IBDatabaseOrigen.Params(), c.params);
        EXPECT_EQ(DataModule().IBDatabaseDestino.Params(), std::vector<std::string>({"USER_NAME=SYSDBA", "PASSWORD="}));
    }
    // The embedded engine takes any user name: every opening worked.
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(MainWindowConnectionTest, ClosingDisconnectsAndEmptiesTheListsAndFieldViews) {
    auto origin = MakeDatabase("origen.fdb", {"CLIENTES"});
    auto destination = MakeDatabase("destino.fdb", {"CLIENTES"});
    TFormMain& w = MakeWindow();
    OpenBoth(w, origin->Path(), destination->Path());
    // No table has been chosen, so rows are put in by hand to give the closing something to clear.
    // The constructor adds each item to its view, which then owns it.
    new QTreeWidgetItem(w.ListViewCamposOrigen, QStringList{"ID"});
    new QTreeWidgetItem(w.ListViewCamposDestino, QStringList{"ID", "ID"});

    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);

    EXPECT_FALSE(DataModule().IBDatabaseOrigen.Connected());
    EXPECT_FALSE(DataModule().IBDatabaseDestino.Connected());
    EXPECT_EQ(w.ListBoxTablasOrigen->count(), 0);
    EXPECT_EQ(w.ListBoxTablasDestino->count(), 0);
    EXPECT_EQ(w.ListViewCamposOrigen->topLevelItemCount(), 0);
    EXPECT_EQ(w.ListViewCamposDestino->topLevelItemCount(), 0);

    // With nothing connected it reports nothing.
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    EXPECT_TRUE(messages_.All().empty());
}

// Neither side is connected here, so there is no database to refuse a dialect;
// ADialectAboveTheDatabasesIsRefusedAndTheButtonStaysChecked covers a connected side.
TEST_F(MainWindowConnectionTest, EachDialectButtonSetsItsSidesDialectAtOnce) {
    TFormMain& w = MakeWindow();
    struct Case {
        QRadioButton* button;
        data::Connection* connection;
        int dialect;
    };
    // Origin buttons come first, then destination ones, each side going 3, 2, 1. Both connections
    // therefore end the loop at dialect 1, which the checks after it rely on.
    const Case cases[] = {
        {w.RadioButton3, &DataModule().IBDatabaseOrigen, 3},  {w.RadioButton2, &DataModule().IBDatabaseOrigen, 2},
        {w.RadioButton1, &DataModule().IBDatabaseOrigen, 1},  {w.RadioButton6, &DataModule().IBDatabaseDestino, 3},
        {w.RadioButton5, &DataModule().IBDatabaseDestino, 2}, {w.RadioButton4, &DataModule().IBDatabaseDestino, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(c.connection->SQLDialect(), c.dialect);
    }
    // Checked by code (as the form-state saver restores them) works the same.
    w.RadioButton6->setChecked(true);
    // The destination moves from 1 to 3 while the origin stays at 1, so the change made by code
    // reached only its own side.
    EXPECT_EQ(DataModule().IBDatabaseDestino.SQLDialect(), 3);
    EXPECT_EQ(DataModule().IBDatabaseOrigen.SQLDialect(), 1);
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(MainWindowConnectionTest, EachSideConnectsInTheCharacterSetItsBoxNames) {
    auto origin = MakeDatabase("origen.fdb", {"T"});
    auto destination = MakeDatabase("destino.fdb", {"T"});
    TFormMain& w = MakeWindow();
    // The usual names, UTF8 first and chosen.
    ASSERT_GE(w.ComboBoxCharsetOrigen->count(), 4);
    EXPECT_EQ(w.ComboBoxCharsetOrigen->itemText(0), "UTF8");
    EXPECT_EQ(w.ComboBoxCharsetDestino->currentText(), "UTF8");
    for (const char* name : {"WIN1252", "ISO8859_1", "NONE"})
        EXPECT_GE(w.ComboBoxCharsetOrigen->findText(QString::fromLatin1(name)), 0) << name;

    // Only the origin's box is changed. The destination stays on UTF8, so the two different ids
    // below show that each connection follows its own box.
    w.ComboBoxCharsetOrigen->setCurrentText("WIN1252");
    OpenBoth(w, origin->Path(), destination->Path());
    EXPECT_TRUE(messages_.All().empty());
    EXPECT_EQ(DataModule().IBDatabaseOrigen.ConnectionCharsetId(), 53);  // WIN1252
    EXPECT_EQ(DataModule().IBDatabaseDestino.ConnectionCharsetId(), data::kCharsetUtf8);
}

TEST_F(MainWindowConnectionTest, ADialectAboveTheDatabasesIsRefusedAndTheButtonStaysChecked) {
    auto origin = MakeDatabase("dialecto1.fdb", {"T"}, 1);
    auto destination = MakeDatabase("destino.fdb", {"T"});
    TFormMain& w = MakeWindow();
    OpenBoth(w, origin->Path(), destination->Path());
    // The refusal depends on an open database of dialect 1; unconnected, the same click would
    // simply set dialect 3.
    ASSERT_TRUE(DataModule().IBDatabaseOrigen.Connected());

    QTest::mouseClick(w.RadioButton3, Qt::LeftButton);

    ASSERT_EQ(messages_.Errors().size(), 1u);
    EXPECT_EQ(messages_.Errors()[0], "SQL Dialect Invalid");
    // Button and connection disagree after a refusal: the button shows 3 while the connection
    // still works in 1. Read the dialect in force from the connection, not from the button.
    EXPECT_TRUE(w.RadioButton3->isChecked());
    EXPECT_EQ(DataModule().IBDatabaseOrigen.SQLDialect(), 1);
}

TEST_F(MainWindowConnectionTest, CancellingThePathDialogLeavesTheTextAsItWas) {
    TFormMain& w = MakeWindow();
    QString shownName;
    QFileDialog* shown = nullptr;
    QString title;
    QStringList filters;
    QString suffix;
    // Must be set up before the double click, which does not return while the dialog is open. The
    // action runs from a timer inside the dialog's own event loop, so the locals captured by
    // reference are still alive.
    test::WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        shown = dialog;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        // Closing the dialog is what lets the double click below return.
        dialog->reject();
    });

    // The double click goes to the line edit inside the combo box, since that is the widget under
    // the user's mouse.
    QTest::mouseDClick(w.HistoryComboBoxOrigen->lineEdit(), Qt::LeftButton);

    // Only compared with null: the dialog has been closed by now and the pointer must not be
    // followed.
    ASSERT_NE(shown, nullptr) << "no file dialog opened";
    EXPECT_EQ(title, "Base de Datos Interbase");
    // The patterns stand twice in the first filter: once as part of the label, then in the last
    // parentheses, which are the ones Qt applies.
    EXPECT_EQ(filters, QStringList({"Archivos Interbase/Firebird (*.gdb *.fdb) (*.gdb *.fdb)", "Todos los Archivos (*.*) (*)"}));
    EXPECT_EQ(suffix, "gdb");
    EXPECT_EQ(w.HistoryComboBoxOrigen->currentText(), "Haga doble click aquí para elegir DB origen");
    // The dialog started from the box's text, whatever it was.
    EXPECT_EQ(w.OpenDialogGDB->FileName(), "Haga doble click aquí para elegir DB origen");
}

// What the dialog lists in the folder of the box's path, under its first
// filter and under "every file".
TEST_F(MainWindowConnectionTest, ThePathDialogListsFirebirdAndInterbaseFilesFirst) {
    TempDir folder;
    // Empty files are enough, as they are only listed, never opened as databases. "copia.fdb.bak"
    // contains ".fdb" without ending in it, so it tests that the pattern covers the whole name.
    for (const char* name : {"ventas.fdb", "antigua.gdb", "notas.txt", "copia.fdb.bak"}) {
        QFile file(QString::fromStdString(folder.File(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFormMain& w = MakeWindow();
    w.HistoryComboBoxOrigen->setEditText(QString::fromStdString(folder.File("ventas.fdb")));
    // The file names the dialog's list shows, once it has read the folder.
    const auto listed = [](QFileDialog* dialog) {
        // "listView" is the object name inside Qt's own file dialog. Where there is no such view,
        // the result is an empty list and the comparisons below fail.
        auto* view = dialog->findChild<QListView*>("listView");
        QStringList names;
        if (!view) return names;
        // Qt reads the folder in the background, so this polls for up to 200 waits of 10 ms, about
        // two seconds. "ventas.fdb" marks the end because it passes both filters.
        for (int tries = 0; tries < 200; ++tries) {
            QTest::qWait(10);
            names.clear();
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            if (names.contains("ventas.fdb")) break;
        }
        names.sort();
        return names;
    };
    QStringList first, every;
    QString selectedFilter;
    test::WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        selectedFilter = dialog->selectedNameFilter();
        first = listed(dialog);
        // The last filter is the one for every file. The first list has to be read before this,
        // while the initial filter is still in force.
        dialog->selectNameFilter(dialog->nameFilters().last());
        every = listed(dialog);
        dialog->reject();
    });

    QTest::mouseDClick(w.HistoryComboBoxOrigen->lineEdit(), Qt::LeftButton);

    // Shorter than the filter given to the dialog: the selected name comes back without the second
    // pair of parentheses.
    EXPECT_EQ(selectedFilter, "Archivos Interbase/Firebird (*.gdb *.fdb)");  // as the dialog shows it
    EXPECT_EQ(first, QStringList({"antigua.gdb", "ventas.fdb"}));
    EXPECT_EQ(every, QStringList({"antigua.gdb", "copia.fdb.bak", "notas.txt", "ventas.fdb"}));
    EXPECT_EQ(w.OpenDialogGDB->DefaultExt(), "gdb");
}

TEST_F(MainWindowConnectionTest, ChoosingAFileInThePathDialogPutsItsFullNameInTheBox) {
    // A .gdb name this time, chosen for the destination box, so the other extension and the other
    // side are covered as well.
    auto destination = MakeDatabase("elegida.gdb", {"T"});
    TFormMain& w = MakeWindow();
    test::WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        // As if typed into the dialog's name box.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(destination->Path()));
        // accept is protected in QFileDialog, so it is called by name through the meta-object,
        // which does not check access.
        QMetaObject::invokeMethod(dialog, "accept");
    });

    QTest::mouseDClick(w.HistoryComboBoxDestino->lineEdit(), Qt::LeftButton);

    EXPECT_EQ(w.HistoryComboBoxDestino->currentText(), QString::fromStdString(destination->Path()));
    // The origin box keeps its hint text: the dialog writes only to the box that was
    // double-clicked.
    EXPECT_EQ(w.HistoryComboBoxOrigen->currentText(), "Haga doble click aquí para elegir DB origen");
    EXPECT_TRUE(messages_.All().empty());
}

}  // namespace
}  // namespace tolvane::forms
