// The whole program as a user runs it: the quick start on the sample
// databases, and two runs, one after the other, as a user starts it twice:
// what was typed and chosen in the first comes back in the second.

#include "../forms/MainWindowFixture.h"

#include "forms/DBGrid.h"
#include "forms/TFormDatos.h"
#include "forms/TFormDatosDestino.h"
#include "forms/TFormErrores.h"
#include "platform/FormBase.h"
#include "platform/Registry.h"
#include "settings/HistoryComboBox.h"
#include "startup/Program.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>

namespace tolvane::startup {
namespace {

class WholeProgramTest : public test::WindowRun {
protected:
    // Runs the program; `user` acts on its main window once it shows, then
    // closes it.
    int RunWith(std::function<void(forms::TFormMain&)> user) {
        // The timer is queued before RunApplication() and fires once its message loop turns, when
        // the main window exists. The lambda holds its own copy of `user`. Closing the window ends
        // the loop, and RunApplication() then returns the exit code that the tests compare with 0.
        QTimer::singleShot(0, [user] {
            const auto forms = platform::TFormBase::Forms();
            auto* window = forms.isEmpty() ? nullptr : qobject_cast<forms::TFormMain*>(forms.first());
            if (!window) return;
            window->activateWindow();
            // Focus changes reach widgets only in an active window, and the tests rely on them.
            // This is an EXPECT because an ASSERT would leave the lambda before close(), and the
            // run would not end.
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            user(*window);
            window->close();
        });
        return RunApplication();
    }
    // The focus is set first so that moving it away later is a real loss of focus for the widget.
    static void TypeInto(QWidget* w, const QString& text) {
        w->setFocus();
        QTest::keyClicks(w, text);
    }
};

// Both runs use the fixture's same history folder: the first writes the path to DBOrigen.txt when
// the box is left, and the second fills its list from there.
TEST_F(WholeProgramTest, APathUsedInOneRunIsOfferedAndCompletedInTheNext) {
    const QString path = "/datos/ventas/anio-2024.fdb";
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  QLineEdit* edit = w.HistoryComboBoxOrigen->lineEdit();
                  // The typed text then replaces whatever the box already shows.
                  edit->selectAll();
                  TypeInto(edit, path);
                  // Leaving the box remembers its text.
                  w.EditUsername->setFocus();
                  // Lets events queued by the focus change run before the window is closed.
                  QApplication::processEvents();
              }),
              0);
    EXPECT_TRUE(messages_.All().empty());
    QFile file(QString::fromStdString(historyDir_.File("DBOrigen.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line end is part of the check, so a longer path that merely begins the same way doesn't
    // pass.
    EXPECT_TRUE(file.readAll().contains(path.toUtf8() + "\r\n"));

    QStringList offered;
    QString completed, selected;
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  auto* box = w.HistoryComboBoxOrigen;
                  for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
                  // The field is emptied so that the completion can come only from the eight keys
                  // typed next.
                  box->lineEdit()->clear();
                  TypeInto(box, "/datos/v");  // keys reach the box, as a user's do
                  completed = box->lineEdit()->text();
                  selected = box->lineEdit()->selectedText();
              }),
              0);
    EXPECT_TRUE(offered.contains(path)) << offered.join(", ").toStdString();
    EXPECT_EQ(completed, path);
    // "/datos/v" has 8 characters, so the selection must be the part the box added,
    // "entas/anio-2024.fdb". Being selected, it gives way to the next key the user types.
    EXPECT_EQ(selected, path.mid(8));
}

TEST_F(WholeProgramTest, WhatWasChosenComesBackAndNoPasswordIsStoredInTheClear) {
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  w.move(40, 30);
                  w.resize(720, 540);
                  QTest::mouseClick(w.RadioButton3, Qt::LeftButton);
                  QTest::mouseClick(w.RadioButton6, Qt::LeftButton);
                  w.EditUsername->setText("ana");
                  // The two passwords differ, so a mix-up of origin and destination would show in
                  // the second run. They are also unusual enough not to turn up in the hive by
                  // chance.
                  w.EditPassword->setText("clave-de-ana-4711");
                  w.EditUserDestino->setText("SYSDBA");
                  w.EditPasswordDestino->setText("clave-del-destino-4712");
                  w.HistoryComboBoxDestino->setEditText("127.0.0.1/30503:/datos/destino.fdb");
                  QApplication::processEvents();
              }),
              0);

    // Read between the runs, when the first has closed its window and returned, so the file holds
    // what that run stored.
    QFile hive(platform::Registry::HiveFile(platform::RegRoot::CurrentUser));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray stored = hive.readAll();
    EXPECT_FALSE(stored.contains("clave-de-ana-4711"));
    EXPECT_FALSE(stored.contains("clave-del-destino-4712"));
    // The control for the two checks above: it shows that this run's settings did reach the file,
    // so the passwords aren't missing merely because nothing was written.
    EXPECT_TRUE(stored.contains("\"ana\""));

    QString password, passwordDestino, user, destino;
    bool dialect3 = false, dialect6 = false;
    QSize size;
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  // Copied out inside the lambda because the window is gone once RunWith()
                  // returns.
                  password = w.EditPassword->text();
                  passwordDestino = w.EditPasswordDestino->text();
                  user = w.EditUsername->text();
                  destino = w.HistoryComboBoxDestino->currentText();
                  dialect3 = w.RadioButton3->isChecked();
                  dialect6 = w.RadioButton6->isChecked();
                  size = w.size();
              }),
              0);
    // The passwords must come back whole, so a program that simply stored none would fail here.
    EXPECT_EQ(password, "clave-de-ana-4711");
    EXPECT_EQ(passwordDestino, "clave-del-destino-4712");
    EXPECT_EQ(user, "ana");
    EXPECT_EQ(destino, "127.0.0.1/30503:/datos/destino.fdb");
    // Both buttons are checked at once, so choosing one must not clear the other.
    EXPECT_TRUE(dialect3);
    EXPECT_TRUE(dialect6);
    // Only the size is compared, not the position given to move().
    EXPECT_EQ(size, QSize(720, 540));
}

// The quick start of the README: the program on the sample databases with
// the demo profile that scripts/run.sh seeds. With no typing, "Abrir Bases"
// and a click on CLIENTES pair the two CLIENTES tables, "Importar Tabla"
// shows the two rows the destination refuses, and the viewers show both
// tables.
TEST_F(WholeProgramTest, TheQuickStartWorksOnTheSamplesWithNoTyping) {
    test::SampleDatabases samples;
    TOLVANE_MAKE_SAMPLES(samples);
    QProcess seed;
    // Seeds the hive file that this test's program reads, with the two sample paths. It has to
    // finish before RunWith(), as the program takes its settings from there.
    seed.start("bash", {QString::fromStdString(test::SourceDir()) + "/scripts/seed-demo-profile.sh",
                        platform::Registry::HiveFile(platform::RegRoot::CurrentUser),
                        QString::fromStdString(samples.Origin()), QString::fromStdString(samples.Destination())});
    // The exit code means something only once the process has finished, hence the ASSERT before it
    // is read.
    ASSERT_TRUE(seed.waitForFinished(30000));
    ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();

    QStringList pairings, refused, errorColumns;
    QString originCaption, destinationCaption;
    // -1 tells a viewer that never opened from one that shows an empty table.
    int originRows = -1, destinationRows = -1;
    // A model may load its rows in batches, and rowCount() counts just those loaded so far.
    // Everything is fetched first, so that the count is that of the whole table.
    const auto rowsOf = [](QAbstractItemModel* model) {
        while (model->canFetchMore({})) model->fetchMore({});
        return model->rowCount();
    };
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  QTest::mouseClick(w.BitBtn3, Qt::LeftButton);  // "Abrir Bases"
                  test::user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
                  pairings = test::user::Pairings(w.ListViewCamposDestino);
                  // Set up before the click on BitBtn2, because the modal window holds that click
                  // until it is closed. The handler has to read the grid and close the window from
                  // inside, and only then do the clicks on the viewers follow.
                  test::WhenModalShown<forms::TFormErrores>([&](forms::TFormErrores* errors) {
                      QAbstractItemModel* model = errors->DBGrid->model();
                      for (int row = 0; row < rowsOf(model); ++row) refused << model->index(row, 0).data().toString();
                      for (int c = 0; c < model->columnCount(); ++c)
                          errorColumns << model->headerData(c, Qt::Horizontal).toString();
                      // The model is read before this key, which may close the window.
                      QTest::keyClick(errors->DBGrid, Qt::Key_Escape);
                      if (errors->isVisible()) errors->close();  // Escape is tested with the window itself
                  });
                  QTest::mouseClick(w.BitBtn2, Qt::LeftButton);  // "Importar Tabla"
                  QTest::mouseClick(w.ToolbarButton971, Qt::LeftButton);  // "Ver Datos", both sides
                  QTest::mouseClick(w.ToolbarButton972, Qt::LeftButton);
                  // A viewer that didn't open leaves this pointer null. The caption then stays
                  // empty and the count -1, so the checks below fail instead of the test crashing.
                  if (forms::FormDatos) {
                      originCaption = forms::FormDatos->windowTitle();
                      originRows = rowsOf(forms::FormDatos->DBGrid->model());
                  }
                  if (forms::FormDatosDestino) {
                      destinationCaption = forms::FormDatosDestino->windowTitle();
                      destinationRows = rowsOf(forms::FormDatosDestino->DBGrid->model());
                  }
              }),
              0);

    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    EXPECT_EQ(pairings, QStringList({"ID=ID", "NOMBRE=NOMBRE", "CIUDAD=CIUDAD", "ALTA=ALTA", "SALDO=SALDO"}));
    // The first column of the error grid is ID, so these are the refused rows' ids in the order
    // the grid shows them.
    EXPECT_EQ(refused, QStringList({"84", "37"}));
    // The origin's columns, then why each row was refused.
    EXPECT_EQ(errorColumns, QStringList({"ID", "NOMBRE", "CIUDAD", "ALTA", "SALDO", "Motivo"}));
    EXPECT_EQ(originCaption, QString::fromStdString(samples.Origin()) + " - CLIENTES");
    EXPECT_EQ(destinationCaption, QString::fromStdString(samples.Destination()) + " - CLIENTES");
    EXPECT_EQ(originRows, 120);
    // 120 origin rows less the 2 refused make 118: a refused row doesn't stop the rows after it.
    EXPECT_EQ(destinationRows, 118);
}

// A hive line this program doesn't know costs no setting: what the first run
// stored comes back in the next, and the line of an unknown type is kept.
TEST_F(WholeProgramTest, SettingsSurviveALineTheProgramDoesntKnow) {
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  w.EditUsername->setText("ana");
                  QTest::mouseClick(w.RadioButton3, Qt::LeftButton);
                  QApplication::processEvents();
              }),
              0);
    const QString hivePath = platform::Registry::HiveFile(platform::RegRoot::CurrentUser);
    QFile hive(hivePath);
    // Appended after the first run has ended, so the lines that the program wrote stay as they are
    // in front of the new ones.
    ASSERT_TRUE(hive.open(QIODevice::Append));
    hive.write("; added by hand\n[-HKEY_CURRENT_USER\\Software\\Gone]\n\"Old\"=-\n"
               "[HKEY_CURRENT_USER\\Software\\Zelkor\\Tolvane\\Extra]\n\"Multi\"=hex(7):61,00,00,00,00,00\n");
    // Closing flushes the lines to disk before the next run reads them, and lets the same QFile be
    // opened again in another mode.
    hive.close();

    QString user;
    bool dialect3 = false;
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) {
                  user = w.EditUsername->text();
                  dialect3 = w.RadioButton3->isChecked();
                  // A changed setting makes this run write the hive. Without it, the unknown line
                  // could survive just because the file was left alone.
                  w.EditUsername->setText("bea");
              }),
              0);
    EXPECT_EQ(user, "ana");
    EXPECT_TRUE(dialect3);
    EXPECT_TRUE(messages_.All().empty());
    // No copy was set aside, so the program read the file as a settings file in spite of the added
    // lines.
    EXPECT_TRUE(QDir(QFileInfo(hivePath).absolutePath()).entryList({"*.corrupt-*"}).isEmpty());
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_TRUE(hive.readAll().contains("\"Multi\"=hex(7):61,00,00,00,00,00\n"));
    hive.close();

    // A third run shows that "bea" was stored, and so that the second run did write.
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) { user = w.EditUsername->text(); }), 0);
    EXPECT_EQ(user, "bea");
}

// A settings file that is no settings file at all is kept aside, and the
// user is told once where it went.
TEST_F(WholeProgramTest, ASettingsFileThatIsNoneIsKeptAsideAndNamedOnce) {
    const QString hivePath = platform::Registry::HiveFile(platform::RegRoot::CurrentUser);
    // No run has made the settings folder yet, and QFile doesn't create folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hivePath).absolutePath()));
    QFile hive(hivePath);
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write("\x89PNG this is no settings file\n");
    hive.close();

    // Gives the run a setting to store, which must work although the file it found was unusable.
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) { w.EditUsername->setText("ana"); }), 0);
    const QStringList copies = QDir(QFileInfo(hivePath).absolutePath()).entryList({"*.corrupt-*"});
    // An ASSERT, since first() needs a list that isn't empty. The same goes for errors[0] below.
    ASSERT_EQ(copies.size(), 1);
    const auto errors = messages_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(copies.first())) << errors[0].toStdString();
    QFile kept(QFileInfo(hivePath).absolutePath() + "/" + copies.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy holds the very bytes written above, so nothing in it was converted or cut.
    EXPECT_EQ(kept.readAll(), "\x89PNG this is no settings file\n");

    // Drops the first run's error, so that the last check sees messages of the second run alone.
    messages_.Clear();
    QString user;
    EXPECT_EQ(RunWith([&](forms::TFormMain& w) { user = w.EditUsername->text(); }), 0);
    EXPECT_EQ(user, "ana");
    // The first run left a readable file in place of the bad one, so there is nothing more to
    // report.
    EXPECT_TRUE(messages_.All().empty());
}

}  // namespace
}  // namespace tolvane::startup
