// Saved jobs from the windows: a job saved from the main window and from the
// database copy window runs with tolvane-import --job to the same result as
// its command line written out; a job opened fills the windows as the user
// would; no typed password reaches a file the program writes.
#include "MainWindowFixture.h"
#include "../platform/SessionVariables.h"
#include "SecretServiceSession.h"

#include "forms/OpenDialog.h"
#include "forms/TFormImportarBase.h"
#include "jobs/JobCommandLine.h"
#include "jobs/JobFile.h"
#include "platform/DataProtection.h"
#include "secrets/Keyring.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace tolvane::forms {
namespace {

using test::TempDir;
namespace user = test::user;

struct ToolResult {
    int exitCode = -1;
    QString out;
};

// tolvane-import run as a script runs it, with nothing of a keyring and the
// passwords in the environment (the embedded engine takes any).
ToolResult RunShell(const QString& command) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("TOLVANE_ORIGIN_PASSWORD", "x");
    env.insert("TOLVANE_DESTINATION_PASSWORD", "x");
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start("bash", {"-c", command});
    if (!process.waitForFinished(120000)) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

QString Tool() { return QString::fromStdString(jobs::ShellQuoted(test::BinDir() + "/tolvane-import")); }

ToolResult RunJob(const std::string& job, const std::string& errors) {
    return RunShell(Tool() + " --job " + QString::fromStdString(jobs::ShellQuoted(job) + " --errors " +
                                                                 jobs::ShellQuoted(errors)));
}

ToolResult RunWrittenOut(const jobs::Job& job, const std::string& errors) {
    return RunShell(QString::fromStdString(jobs::CommandLine(job, Tool().toStdString()) + " --errors " +
                                           jobs::ShellQuoted(errors)));
}

// Every file under folder that holds text, in UTF-8 or in UTF-16.
QStringList FilesHolding(const QString& folder, const QString& text) {
    QStringList found;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16)) found << file.fileName();
    }
    return found;
}

QTreeWidgetItem* ListedTable(TFormImportarBase& copy, const QString& table) {
    const QList<QTreeWidgetItem*> found = copy.ListaTablas->findItems(table, Qt::MatchExactly, 0);
    EXPECT_FALSE(found.isEmpty()) << table.toStdString() << " is not listed";
    return found.isEmpty() ? new QTreeWidgetItem(copy.ListaTablas) : found.first();
}

class WindowJobsTest : public test::SamplesWindowRun {
protected:
    void TearDown() override {
        QApplication::processEvents();
        SamplesWindowRun::TearDown();
    }

    // The table import of CLIENTES into CLIENTES2 set up by hand: ID dragged
    // onto COD_CLIENTE, CIUDAD unpaired, COD_CLIENTE the key of an update,
    // the table emptied first; a password typed for the origin.
    TFormMain& SetUpTableImport() {
        TFormMain& w = user::ShowLarge(MakeWindow());
        w.EditPassword->setText(kPassword);
        user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
        user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
        user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
        QTreeWidgetItem* id = user::Field(w.ListViewCamposOrigen, "ID");
        user::Press(w.ListViewCamposOrigen, id);
        QTreeWidgetItem* code = user::Field(w.ListViewCamposDestino, "COD_CLIENTE");
        const auto data = user::DragData(w.ListViewCamposOrigen, {id});
        EXPECT_TRUE(user::DragAndDrop(w.ListViewCamposDestino, data.get(),
                                      w.ListViewCamposDestino->visualItemRect(code).center()));
        user::Press(w.ListViewCamposDestino, user::Field(w.ListViewCamposDestino, "CIUDAD"));
        w.Limpiarmapeo1->trigger();
        user::Press(w.ListViewCamposDestino, code);
        w.Campoclave1->trigger();
        w.RadioButtonActualizar->setChecked(true);
        w.CheckBoxLimpiar->setChecked(true);
        return w;
    }

    static constexpr const char* kPassword = "Pw-\xc3\xb1-job-7731";
    test::SessionVariables session_;
    TempDir jobs_;
};

TEST_F(WindowJobsTest, TableJobSavedFromTheMainWindowRunsAsItsCommandLine) {
    TFormMain& w = SetUpTableImport();
    const QStringList pairings = user::Pairings(w.ListViewCamposDestino);
    const std::string path = jobs_.File("clientes.job");
    w.SaveJobFile(QString::fromStdString(path));
    const jobs::Job job = jobs::LoadJob(path);
    EXPECT_EQ(job.originTable, "CLIENTES");
    EXPECT_EQ(job.destinationTable, "CLIENTES2");
    EXPECT_EQ(job.maps, (std::vector<std::pair<std::string, std::string>>{{"COD_CLIENTE", "ID"}, {"CIUDAD", ""}}));
    EXPECT_EQ(job.existing.mode, data::ExistingRows::Update);
    EXPECT_EQ(job.existing.key, std::vector<std::string>{"COD_CLIENTE"});
    EXPECT_TRUE(job.clear);
    EXPECT_EQ(job.originUser, "SYSDBA");
    // The command line shown is the job's.
    w.BitBtnLineaOrdenes->click();
    auto* shown = w.findChild<QPlainTextEdit*>("MemoLinea");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toPlainText().toStdString(), jobs::CommandLine(job));
    // The embedded engine holds a file for one process: the window lets go.
    w.BitBtn4->click();

    const ToolResult byJob = RunJob(path, jobs_.File("job-errors.csv"));
    const auto rowsByJob = test::CommittedRows(samples_.Destination(), "CLIENTES2");
    const ToolResult written = RunWrittenOut(job, jobs_.File("line-errors.csv"));
    const auto rowsWritten = test::CommittedRows(samples_.Destination(), "CLIENTES2");
    EXPECT_EQ(byJob.exitCode, 0) << byJob.out.toStdString();
    EXPECT_EQ(byJob.out, written.out);
    EXPECT_EQ(byJob.exitCode, written.exitCode);
    EXPECT_TRUE(byJob.out.endsWith("120 rows imported: 120 inserted, 0 updated\n")) << byJob.out.toStdString();
    ASSERT_EQ(rowsByJob.size(), 120u);
    EXPECT_EQ(rowsByJob, rowsWritten);
    EXPECT_EQ(rowsByJob[0][2], "<null>");  // CIUDAD unpaired

    // Opened in a new run of the window, the job sets it up as it was.
    window_.reset();
    TFormMain& again = user::ShowLarge(MakeWindow());
    again.OpenJobFile(QString::fromStdString(path));
    EXPECT_TRUE(DataModule().IBDatabaseOrigen.Connected());
    EXPECT_EQ(again.ListBoxTablasOrigen->currentItem()->text(), "CLIENTES");
    EXPECT_EQ(again.ListBoxTablasDestino->currentItem()->text(), "CLIENTES2");
    EXPECT_EQ(user::Pairings(again.ListViewCamposDestino), pairings);
    EXPECT_EQ(again.KeyFields(), std::vector<std::string>{"COD_CLIENTE"});
    EXPECT_TRUE(again.RadioButtonActualizar->isChecked());
    EXPECT_TRUE(again.CheckBoxLimpiar->isChecked());
    EXPECT_EQ(again.ChosenJob(), job);
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
}

// The typed password is in no file the program wrote: the job, the settings
// (the window's remembered passwords are protected), the histories.
TEST_F(WindowJobsTest, NoFileTheProgramWroteHoldsThePassword) {
    TFormMain& w = SetUpTableImport();
    const std::string path = jobs_.File("clientes.job");
    w.SaveJobFile(QString::fromStdString(path));
    w.close();
    window_.reset();
    settings::SaveAllHistories();
    EXPECT_TRUE(QFileInfo::exists(config_.ConfigDir())) << "the settings were written";
    for (const QString& folder : {config_.Path(), QString::fromStdString(jobs_.Path()),
                                  QString::fromStdString(historyDir_.Path())})
        EXPECT_EQ(FilesHolding(folder, QString::fromUtf8(kPassword)), QStringList()) << folder.toStdString();
}

// The database copy window: its tables and options saved, run by the tool as
// by its command line, and opened again from the main window.
TEST_F(WindowJobsTest, DatabaseCopyJobSavedAndOpenedInTheCopyWindow) {
    TFormMain& w = OpenSamples();
    QTest::mouseClick(w.BitBtnImportarBase, Qt::LeftButton);
    auto* copy = w.findChild<TFormImportarBase*>();
    ASSERT_TRUE(copy);
    // TIPOS left out: CLIENTES alone (CLIENTES2 is the destination's alone).
    ListedTable(*copy, "TIPOS")->setCheckState(0, Qt::Unchecked);
    copy->CheckBoxLimpiar->setChecked(true);
    copy->CheckBoxDisparadores->setChecked(true);
    const std::string path = jobs_.File("copia.job");
    copy->SaveJobFile(QString::fromStdString(path));
    const jobs::Job job = jobs::LoadJob(path);
    EXPECT_FALSE(job.allTables);
    EXPECT_EQ(job.tables, std::vector<std::string>{"CLIENTES"});
    EXPECT_TRUE(job.clear);
    EXPECT_TRUE(job.noTriggers);
    EXPECT_EQ(copy->ChosenJob(), job);
    copy->close();
    QApplication::processEvents();
    w.BitBtn4->click();

    const ToolResult byJob = RunJob(path, jobs_.File("job-errors"));
    const auto rowsByJob = test::CommittedRows(samples_.Destination(), "CLIENTES");
    const ToolResult written = RunWrittenOut(job, jobs_.File("line-errors"));
    EXPECT_EQ(byJob.exitCode, 1) << byJob.out.toStdString();  // the two rows CLIENTES refuses
    EXPECT_EQ(byJob.exitCode, written.exitCode);
    EXPECT_EQ(byJob.out, written.out);
    EXPECT_EQ(rowsByJob, test::CommittedRows(samples_.Destination(), "CLIENTES"));
    EXPECT_EQ(rowsByJob.size(), 118u);

    // Opened from the main window: both databases open, the copy window
    // shows the same choices.
    w.OpenJobFile(QString::fromStdString(path));
    QApplication::processEvents();
    TFormImportarBase* reopened = nullptr;
    for (TFormImportarBase* c : w.findChildren<TFormImportarBase*>())
        if (c->isVisible()) reopened = c;
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(w.CheckBoxLimpiar->isChecked()) << "the main window's own emptying stays as it was";
    EXPECT_TRUE(reopened->CheckBoxLimpiar->isChecked());
    EXPECT_TRUE(reopened->CheckBoxDisparadores->isChecked());
    EXPECT_EQ(reopened->ChosenJob(), job);
    // Opened in the copy window itself: the same again.
    reopened->CheckBoxLimpiar->setChecked(false);
    reopened->OpenJobFile(QString::fromStdString(path));
    EXPECT_EQ(reopened->ChosenJob(), job);
    // A table job is for the main window.
    jobs::Job table = job;
    table.tables.clear();
    table.noTriggers = false;
    table.originTable = table.destinationTable = "CLIENTES";
    jobs::SaveJob(table, jobs_.File("tabla.job"));
    EXPECT_THROW(reopened->OpenJobFile(QString::fromStdString(jobs_.File("tabla.job"))), std::runtime_error);
    reopened->close();
    QApplication::processEvents();
}

// A job of named tables checks those alone; a named table the databases
// don't share is said.
TEST_F(WindowJobsTest, DatabaseCopyJobOfNamedTables) {
    TFormMain& w = OpenSamples();
    jobs::Job job;
    job.origin = samples_.Origin();
    job.destination = samples_.Destination();
    job.originUser = job.destinationUser = "SYSDBA";
    job.tables = {"clientes", "NINGUNA"};
    job.existing.mode = data::ExistingRows::Skip;
    w.OpenJob(job);
    TFormImportarBase* copy = w.findChild<TFormImportarBase*>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(ListedTable(*copy, "CLIENTES")->checkState(0), Qt::Checked);
    EXPECT_EQ(ListedTable(*copy, "TIPOS")->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(copy->RadioButtonDejar->isChecked());
    EXPECT_EQ(messages_.Texts(), "Tablas del trabajo que no están en ambas bases: NINGUNA\n");
    // Unchecked, nothing is left to copy: the job can't be made.
    ListedTable(*copy, "CLIENTES")->setCheckState(0, Qt::Unchecked);
    EXPECT_THROW(jobs::CheckJob(copy->ChosenJob()), jobs::JobError);
    copy->close();
    QApplication::processEvents();
}

// Saving with a keyring at hand offers to keep the typed password there,
// under the database and user where tolvane-import looks; a job opened in a
// window with an empty password box takes it from there.
TEST_F(WindowJobsTest, SavedJobsPasswordsGoToTheKeyringAndComeBackFromIt) {
    TempDir keyring;
    TOLVANE_REQUIRE_SECRET_SERVICE(service, keyring);
    service.Enter();
    TFormMain& w = SetUpTableImport();
    // The destination's box emptied (it shows a word of its own at first),
    // and the databases opened again with it.
    w.EditPasswordDestino->clear();
    w.BitBtn3->click();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    const std::string path = jobs_.File("clientes.job");
    w.SaveJobFile(QString::fromStdString(path));
    ASSERT_EQ(messages_.Questions().size(), 1u) << messages_.Texts();
    EXPECT_EQ(messages_.Questions()[0], platform::LoadStr(65199));
    EXPECT_EQ(secrets::Keyring::Lookup(secrets::DatabasePasswordKey(samples_.Origin(), "sysdba")), kPassword);
    // Nothing typed for the destination: nothing kept for it.
    EXPECT_EQ(secrets::Keyring::Lookup(secrets::DatabasePasswordKey(samples_.Destination(), "SYSDBA")), std::nullopt);
    EXPECT_EQ(FilesHolding(QString::fromStdString(jobs_.Path()), QString::fromUtf8(kPassword)), QStringList());

    w.EditPassword->clear();
    w.BitBtn4->click();
    w.OpenJobFile(QString::fromStdString(path));
    EXPECT_EQ(w.EditPassword->text(), QString::fromUtf8(kPassword));
    EXPECT_TRUE(w.EditPasswordDestino->text().isEmpty());
}

// Without a keyring nothing is asked; the job is saved all the same. The
// dialogs start at the last job file saved, in the next run too.
TEST_F(WindowJobsTest, WithoutAKeyringSavingAsksNothingAndTheDialogsRememberTheFile) {
    TFormMain& w = SetUpTableImport();
    const QString path = QString::fromStdString(jobs_.File("clientes.job"));
    QString title, suffix;
    test::WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        suffix = dialog->defaultSuffix();
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    w.BitBtnGuardarTrabajo->click();
    EXPECT_EQ(title, "Guardar trabajo");
    EXPECT_EQ(suffix, "job");
    EXPECT_TRUE(messages_.Questions().empty());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(w.OpenDialogTrabajo->FileName(), path);
    w.close();
    window_.reset();
    TFormMain& again = MakeWindow();
    EXPECT_EQ(again.OpenDialogTrabajo->FileName(), path);
    EXPECT_EQ(again.SaveDialogTrabajo->FileName(), path);
}

// The windows' remembered passwords, protected with a key file before a
// keyring was there, are read back once the key has moved into it.
TEST_F(WindowJobsTest, RememberedPasswordsSurviveTheKeyMovingIntoTheKeyring) {
    {
        TFormMain& w = MakeWindow();
        w.EditPassword->setText(kPassword);
        w.EditPasswordDestino->setText("otra");
        w.close();
        window_.reset();
    }
    ASSERT_TRUE(QFileInfo::exists(platform::DataProtection::KeyFile()));
    TempDir keyring;
    TOLVANE_REQUIRE_SECRET_SERVICE(service, keyring);
    service.Enter();
    TFormMain& w = MakeWindow();
    EXPECT_EQ(w.EditPassword->text(), QString::fromUtf8(kPassword));
    EXPECT_EQ(w.EditPasswordDestino->text(), "otra");
    EXPECT_FALSE(QFileInfo::exists(platform::DataProtection::KeyFile()));
    EXPECT_EQ(FilesHolding(config_.Path(), QString::fromUtf8(kPassword)), QStringList());
}

}  // namespace
}  // namespace tolvane::forms
