// "Importar Base": the database copy window over the two open databases,
// against real embedded databases, as a user works it.
#include "MainWindowFixture.h"

#include "data/client/Connection.h"
#include "data/database/TriggerSwitch.h"
#include "forms/DBGrid.h"
#include "forms/TFormImportarBase.h"

#include "SilentServer.h"
#include "SmallFileSystem.h"


#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace tolvane::forms {
namespace {

using test::TempDir;
using test::TestDatabase;
namespace user = test::user;

// The two databases share HIJO and PADRE, which refer to each other, so every test starts with a
// foreign key cycle. A test makes its own changes through origin_ and destination_ first, then
// calls Open; Reopen alone serves a main window whose databases are already open.
class DatabaseCopyWindowTest : public test::WindowRun {
protected:
    void SetUp() override {
        WindowRun::SetUp();
        origin_ = std::make_unique<TestDatabase>(dir_, "origen.fdb");
        destination_ = std::make_unique<TestDatabase>(dir_, "destino.fdb");
        // Both tables are created before either foreign key is added, since each key names the
        // other table.
        for (TestDatabase* db : {origin_.get(), destination_.get()})
            db->Execute({"create table HIJO (ID integer not null primary key, PADRE integer, V integer)",
                         "create table PADRE (ID integer not null primary key, JEFE integer)",
                         "alter table HIJO add foreign key (PADRE) references PADRE (ID)",
                         "alter table PADRE add foreign key (JEFE) references HIJO (ID)"});
        // Only the destination has this CHECK, so HIJO 11 with V = 95 is valid in the origin and
        // refused on copying, while V = 5 passes.
        destination_->Execute("alter table HIJO add constraint CK_HIJO check (V < 90)");
        // The same cycle governs the rows: PADRE goes in with a null JEFE, then HIJO, and only
        // then can PADRE 1 point to HIJO 10.
        origin_->Execute({"create table SOLO_ORIGEN (ID integer)", "insert into PADRE values (1, null)",
                          "insert into PADRE values (2, null)", "insert into HIJO values (10, 1, 5)",
                          "insert into HIJO values (11, 2, 95)", "update PADRE set JEFE = 10 where ID = 1"});
    }
    // The copy window is closed before the base class tears down the main window it belongs to. A
    // test may have closed and freed it already, in which case copyWindow_ is null.
    void TearDown() override {
        if (copyWindow_) copyWindow_->close();
        QApplication::processEvents();
        WindowRun::TearDown();
    }
    // The main window with both databases open, and "Importar Base" clicked.
    TFormImportarBase& Open() {
        origin_->Release();
        destination_->Release();
        TFormMain& w = user::ShowLarge(MakeWindow());
        user::OpenDatabases(w, origin_->Path(), destination_->Path());
        return Reopen(w);
    }
    // The lookup follows the click directly, so this relies on the button's handler returning
    // while the copy window stays open, modal though it is.
    TFormImportarBase& Reopen(TFormMain& w) {
        QTest::mouseClick(w.BitBtnImportarBase, Qt::LeftButton);
        copyWindow_ = w.findChild<TFormImportarBase*>();
        EXPECT_TRUE(copyWindow_);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(copyWindow_));
        return *copyWindow_;
    }
    // Texts come back in the order of the list, so comparing them checks the order of the tables
    // as well as their contents.
    QStringList Column(TFormImportarBase& f, int column) {
        QStringList texts;
        for (int i = 0; i < f.ListaTablas->topLevelItemCount(); ++i)
            texts << f.ListaTablas->topLevelItem(i)->text(column);
        return texts;
    }

    // Declared before the databases so that it is destroyed after them: members go in reverse
    // order, and the database files live in this directory.
    TempDir dir_;
    std::unique_ptr<TestDatabase> origin_, destination_;
    // A QPointer turns null when the window is deleted, which lets TearDown and the tests tell a
    // freed window from an open one.
    QPointer<TFormImportarBase> copyWindow_;
};

// The pairs in copy order, checked, the table found on one side only listed
// unchecked; the run fills them, shows each table's counts and the chosen
// table's refused rows with their reasons.
TEST_F(DatabaseCopyWindowTest, CopiesTheCheckedTablesAndShowsCountsAndRefusedRows) {
    TFormImportarBase& f = Open();
    EXPECT_TRUE(f.isModal());
    // PADRE can go first although it refers to HIJO, because the cycle is broken at PADRE.JEFE;
    // HIJO then finds its parents in place.
    EXPECT_EQ(Column(f, 0), (QStringList{"PADRE", "HIJO", "SOLO_ORIGEN"}));
    EXPECT_EQ(f.ListaTablas->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(f.ListaTablas->topLevelItem(2)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(f.MemoRevision->toPlainText().contains("Ciclo roto en PADRE.JEFE (")) << f.MemoRevision->toPlainText().toStdString();

    QTest::mouseClick(f.BotonComenzar, Qt::LeftButton);
    // Columns 2, 3 and 4 are rows read, imported and refused. HIJO reads 2, stores row 10 and
    // loses row 11 to the CHECK, so the totals are 2 + 1 = 3 imported and 1 refused. The unchecked
    // table's cells stay blank rather than showing zero.
    EXPECT_EQ(Column(f, 2), (QStringList{"2", "2", ""}));
    EXPECT_EQ(Column(f, 3), (QStringList{"2", "1", ""}));
    EXPECT_EQ(Column(f, 4), (QStringList{"0", "1", ""}));
    EXPECT_EQ(f.LabelProgreso->text(), "3 filas importadas, 1 rechazadas.");
    // PADRE 1 ends with its JEFE of 10, so breaking the cycle only postpones the link and doesn't
    // lose it.
    EXPECT_EQ(test::CommittedRows(destination_->Path(), "PADRE"),
              (std::vector<QStringList>{{"1", "10"}, {"2", "<null>"}}));

    // Choosing HIJO in the list is what brings its refused rows into the grid.
    f.ListaTablas->setCurrentItem(f.ListaTablas->topLevelItem(1));
    // The model may hand its rows over in portions, and rowCount covers only those fetched so far,
    // so everything is fetched before counting.
    QAbstractItemModel* grid = f.DBGridRechazadas->model();
    ASSERT_TRUE(grid);
    while (grid->canFetchMore({})) grid->fetchMore({});
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->index(0, 0).data().toString(), "11");
    // The reason stands in the last column, after the table's own.
    EXPECT_TRUE(grid->index(0, grid->columnCount() - 1).data().toString().contains("CHECK"));
}

// Cancelar while the run goes: rolled back, the emptying included.
TEST_F(DatabaseCopyWindowTest, CancelRollsEverythingBack) {
    // IDs 100 to 60000 add 59901 rows, all valid in the destination, so that the run lasts long
    // enough to be cancelled midway. They start above the 10 and 11 already there.
    origin_->Execute("execute block as declare i integer = 100; begin while (i <= 60000) do begin "
                     "insert into HIJO values (:i, 1, 1); i = i + 1; end end");
    // This row exists only in the destination. The run empties the tables first, so finding it
    // afterwards proves that the emptying was undone too.
    destination_->Execute({"insert into PADRE values (7, null)"});
    TFormImportarBase& f = Open();
    f.CheckBoxLimpiar->setChecked(true);
    QTimer poll;
    poll.setInterval(5);
    // The click on BotonComenzar doesn't return until the run ends, so Cancelar has to be pressed
    // from a timer that fires while the run processes events. Waiting for progress above 0 makes
    // sure that the run is already moving rows.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (f.ProgressBar->value() > 0) {
            QTest::mouseClick(f.BotonCancelar, Qt::LeftButton);
            poll.stop();
        }
    });
    poll.start();
    QTest::mouseClick(f.BotonComenzar, Qt::LeftButton);
    EXPECT_FALSE(f.Running());
    EXPECT_EQ(f.LabelProgreso->text(), "Importación cancelada: no se guardó nada.");
    // Only row 7 is there: neither origin row 1 nor 2 was kept.
    EXPECT_EQ(test::CommittedRows(destination_->Path(), "PADRE"), (std::vector<QStringList>{{"7", "<null>"}}));
    EXPECT_TRUE(test::CommittedRows(destination_->Path(), "HIJO").empty());
    EXPECT_TRUE(f.BotonComenzar->isEnabled());
}

// The window comes back where it was, with the choices made.
TEST_F(DatabaseCopyWindowTest, RemembersItsPlaceAndChoices) {
    TFormImportarBase& f = Open();
    f.CheckBoxLimpiar->setChecked(true);
    f.CheckBoxDisparadores->setChecked(true);
    f.RadioButtonDejar->setChecked(true);
    f.setGeometry(123, 145, 700, 480);
    // Read back from the window, so that the later comparison uses the place it really took rather
    // than the one asked for.
    const QRect place = f.geometry();
    f.close();
    // Closing frees it.
    QTest::qWait(0);
    // An object released with deleteLater is destroyed only when its deferred delete event is
    // delivered. Delivering it here keeps Reopen's search from finding the old window instead of a
    // new one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(copyWindow_);

    TFormImportarBase& again = Reopen(*window_);
    EXPECT_TRUE(again.CheckBoxLimpiar->isChecked());
    EXPECT_TRUE(again.CheckBoxDisparadores->isChecked());
    EXPECT_TRUE(again.RadioButtonDejar->isChecked());
    EXPECT_EQ(again.geometry(), place);
}

// A refresh from the window: existing rows updated, each table's outcomes
// in columns of their own; a table without a primary key is a finding that
// says nothing will be imported, and can be left out.
TEST_F(DatabaseCopyWindowTest, ExistingRowsAreUpdatedAndCountedPerTable) {
    for (TestDatabase* db : {origin_.get(), destination_.get()}) db->Execute("create table SIN_CLAVE (ID integer)");
    TFormImportarBase& f = Open();
    QTest::mouseClick(f.BotonComenzar, Qt::LeftButton);
    // The first run gives the refresh something to update: the destination now holds PADRE 1 and 2
    // and HIJO 10 with V = 5. SIN_CLAVE is empty and adds nothing to the counts.
    ASSERT_EQ(f.LabelProgreso->text(), "3 filas importadas, 1 rechazadas.");
    EXPECT_TRUE(f.ListaTablas->isColumnHidden(6));

    // The origin now differs from the stored row, so an update shows as V going from 5 to 7.
    origin_->Execute("update HIJO set V = 7 where ID = 10");
    // Unchecked before the mode changes, because choosing to update checks the tables again and
    // the user's choice has to survive that.
    f.ListaTablas->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    f.RadioButtonActualizar->setChecked(true);
    EXPECT_EQ(Column(f, 0), (QStringList{"PADRE", "HIJO", "SIN_CLAVE", "SOLO_ORIGEN"}));
    EXPECT_EQ(Column(f, 1), (QStringList{"sin avisos", "sin avisos", "1 aviso", ""}));
    EXPECT_EQ(f.ListaTablas->topLevelItem(1)->checkState(0), Qt::Unchecked);  // kept through the new check
    f.ListaTablas->setCurrentItem(f.ListaTablas->topLevelItem(2));
    EXPECT_TRUE(f.MemoRevision->toPlainText().startsWith("No hay clave para encontrar las filas existentes"))
        << f.MemoRevision->toPlainText().toStdString();
    f.ListaTablas->topLevelItem(1)->setCheckState(0, Qt::Checked);
    f.ListaTablas->topLevelItem(2)->setCheckState(0, Qt::Unchecked);

    QTest::mouseClick(f.BotonComenzar, Qt::LeftButton);
    EXPECT_FALSE(f.ListaTablas->isColumnHidden(6));
    // PADRE updates both its rows. HIJO updates 10, while 11 is still missing from the destination
    // and is refused again by the CHECK. That makes 2 + 2 = 4 read, 2 + 1 = 3 updated and 1
    // refused, as the label says.
    EXPECT_EQ(Column(f, 2), (QStringList{"2", "2", "", ""}));  // read
    EXPECT_EQ(Column(f, 5), (QStringList{"0", "0", "", ""}));  // inserted
    EXPECT_EQ(Column(f, 6), (QStringList{"2", "1", "", ""}));  // updated
    EXPECT_EQ(Column(f, 4), (QStringList{"0", "1", "", ""}));  // refused
    EXPECT_EQ(f.LabelProgreso->text(), "Leídos 4 registros: 0 insertados, 3 actualizados, 0 dejados, 1 rechazados.");
    EXPECT_EQ(test::CommittedRows(destination_->Path(), "HIJO"), (std::vector<QStringList>{{"10", "1", "7"}}));
}

// The same database opened as origin and as destination, under two names:
// the copy window doesn't open, an error says why, and nothing changes.
TEST_F(DatabaseCopyWindowTest, OneDatabaseOnBothSidesIsRefused) {
    destination_->Release();
    // A symbolic link gives the same file a second path, so comparing the two names as text
    // wouldn't reveal that they are one database.
    std::filesystem::create_symlink(destination_->Path(), dir_.File("enlace.fdb"));
    TFormMain& w = user::ShowLarge(MakeWindow());
    user::OpenDatabases(w, destination_->Path(), dir_.File("enlace.fdb"));
    QTest::mouseClick(w.BitBtnImportarBase, Qt::LeftButton);
    EXPECT_FALSE(w.findChild<TFormImportarBase*>());
    const auto errors = messages_.Errors();
    ASSERT_EQ(errors.size(), 1u) << messages_.Texts();
    EXPECT_TRUE(errors[0].startsWith(QString::fromStdString("the origin and the destination are one database (" +
                                                            destination_->Path() + ")")))
        << errors[0].toStdString();
    EXPECT_EQ(destination_->Count("HIJO"), 0);
}

// Triggers that runs which died left off come back while the window is in
// use: a recorded server that takes connections and never answers holds
// nothing up, and one message says, once both records are done, what was
// switched back on and what could not be yet.
TEST_F(DatabaseCopyWindowTest, TriggersLeftOffComeBackWithoutHoldingTheWindowUp) {
    destination_->Execute("create trigger HIJO_BI for HIJO before insert as begin new.V = 1; end");
    destination_->Release();
    const std::string folder = config_.ConfigDir().toStdString() + "/switched-off-triggers";
    std::string record;
    {
        // A real TriggerSwitch writes the record, so the test needs no knowledge of its format.
        // The text is read while the switch is still alive, and kept for use after it has gone.
        data::Connection connection("IBDatabaseDestino");
        connection.SetDatabaseName(destination_->Path());
        connection.ConnectDatabase();
        data::TriggerSwitch off(connection, {"HIJO"}, folder);
        std::ifstream in(folder + "/" + QDir(QString::fromStdString(folder)).entryList(QDir::Files).first().toStdString());
        record.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Together with the record written back below, this leaves what a dead run would: an inactive
    // trigger and a file that names it.
    destination_->Execute("alter trigger HIJO_BI inactive");
    destination_->Release();
    std::ofstream(folder + "/triggers-999999-2.txt") << record;
    // It must outlive the wait below, so that the connection to it stays unanswered instead of
    // being refused.
    test::SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string silentName = silent.Name("/datos/lejos.fdb");
    std::ofstream(folder + "/triggers-999999-1.txt") << silent.RecordOf("/datos/lejos.fdb", "LEJOS_BI");

    MakeWindow();
    // No message yet when the window is made: startup hasn't waited for the silent server. The
    // wait that follows is long because that connection has to be given up first.
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.All().empty(); }, 60000));
    const auto informations = messages_.Informations();
    ASSERT_EQ(informations.size(), 1u) << messages_.Texts();
    const QString& text = informations[0];
    EXPECT_TRUE(text.startsWith("Disparadores que una importación interrumpida dejó desactivados:")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString("triggers a run left switched off in " + silentName +
                                                     " (LEJOS_BI) could not be switched back on yet: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString("triggers a run left switched off were switched back on in " +
                                                     destination_->Path() + ": HIJO_BI")))
        << text.toStdString();
    // In RDB$TRIGGERS, 0 means active and 1 inactive.
    EXPECT_EQ(destination_->Scalar("select RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'HIJO_BI'"),
              "0");
}

// A run with the triggers switched off that fails on a full disk, which
// stays full: the window names the triggers still off and their database, in
// the error and with the run's notes; the next start switches them back on.
TEST_F(DatabaseCopyWindowTest, TriggersThatCantBeSwitchedBackOnAreNamed) {
    origin_->Execute("execute block as declare i integer = 100; begin while (i <= 60000) do begin "
                     "insert into HIJO values (:i, 1, 1); i = i + 1; end end");
    destination_->Execute("create trigger HIJO_BI for HIJO before insert as begin new.V = 1; end");
    destination_->Release();
    const long size = static_cast<long>(std::filesystem::file_size(destination_->Path()));
    // The file system has room for the database plus 512 KiB, far less than the 59901 added rows
    // need, so the disk fills during the run.
    test::SmallFileSystem disk(dir_.File("disco"), size + 512 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a small file system can't be mounted here: " << disk.Why();
    const std::string path = dir_.File("disco") + "/destino.fdb";
    std::filesystem::copy_file(destination_->Path(), path);
    // From here destination_ is the copy on the small disk, and Open passes its path to the main
    // window.
    destination_ = std::make_unique<TestDatabase>(path, "SYSDBA", "");

    TFormImportarBase& f = Open();
    f.CheckBoxDisparadores->setChecked(true);
    QTest::mouseClick(f.BotonComenzar, Qt::LeftButton);
    EXPECT_FALSE(f.Running());
    const auto errors = messages_.Errors();
    ASSERT_EQ(errors.size(), 1u) << messages_.Texts();
    EXPECT_TRUE(errors[0].contains("No space left on device")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromStdString("Disparadores que siguen desactivados:\nthe triggers HIJO_BI of " +
                                                          path + " are still switched off (")))
        << errors[0].toStdString();
    EXPECT_TRUE(f.MemoRevision->toPlainText().contains("the triggers HIJO_BI of " + QString::fromStdString(path) +
                                                       " could not be switched back on ("))
        << f.MemoRevision->toPlainText().toStdString();
    // The trigger is still off in the catalogue although no row was committed: switching it off
    // isn't undone with the rows, which is why a record is needed to restore it.
    EXPECT_EQ(destination_->Scalar("select RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'HIJO_BI'"),
              "1");
    EXPECT_TRUE(test::CommittedRows(path, "HIJO").empty());
    destination_->Release();
    f.close();
    // Destroying the main window ends the first session, so the MakeWindow below counts as a new
    // start and picks up the record left behind.
    window_.reset();

    // The disk has room again, and the program starts again.
    messages_.Clear();
    ASSERT_TRUE(disk.Grow(size + 64 * 1024 * 1024));
    MakeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.All().empty(); }, 60000));
    EXPECT_TRUE(messages_.Informations().at(0).contains(
        QString::fromStdString("triggers a run left switched off were switched back on in " + path + ": HIJO_BI")))
        << messages_.Texts();
    EXPECT_EQ(destination_->Scalar("select RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'HIJO_BI'"),
              "0");
}

}  // namespace
}  // namespace tolvane::forms
