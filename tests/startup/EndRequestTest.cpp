// The window program when TERM, INT or HUP asks it to end: its windows close
// as a close request would have them close (the saver and the histories write
// what they keep), a running import is cancelled and rolled back, and the
// program ends with 128 + the signal's number. Each run is a process of its
// own: the program itself, or this test program running one window session.

#include "../forms/MainWindowFixture.h"

#include "data/DataModule.h"
#include "data/client/Connection.h"
#include "data/database/TriggerSwitch.h"
#include "platform/Registry.h"
#include "startup/EndRequest.h"
#include "startup/Program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tolvane::startup {
namespace {

using platform::Registry;
using platform::RegValue;

const QString kKey = "\\Software\\Zelkor\\Tolvane";

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {  // two minutes at most
        if (condition()) return true;
        QThread::msleep(100);
    }
    return false;
}

// Whether the process catches signal (its SigCgt mask in /proc).
bool Catches(qint64 pid, int signal) {
    const QByteArray status = ReadAll(QString("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("SigCgt:");
    if (at < 0) return false;
    bool ok = false;
    const quint64 mask = status.mid(at + 7, status.indexOf('\n', at) - at - 7).trimmed().toULongLong(&ok, 16);
    return ok && (mask >> (signal - 1) & 1);
}

// The program, copied into a folder of its own so that its history files
// (kept beside it) are this test's.
TEST(EndRequestProgramTest, EachSignalClosesTheWindowsAsACloseRequestWouldAndEndsTheProgram) {
    const QString built = QString::fromStdString(test::BinDir()) + "/tolvane";
    if (!QFileInfo::exists(built)) GTEST_SKIP() << "the program is not built: " << built.toStdString();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        test::TempConfigHome config;
        test::TempDir folder;
        const QString program = QString::fromStdString(folder.File("tolvane"));
        ASSERT_TRUE(QFile::copy(built, program));
        // What the last run kept: a setting and a history with a line that is
        // not UTF-8.
        Registry().WriteValue(kKey + "\\EditUsername", "Text", RegValue::Text("ana"));
        const QString history = QString::fromStdString(folder.File("DBOrigen.txt"));
        const QByteArray historyBytes = "/datos/Jos\xe9.fdb\r\n/datos/ventas.fdb\r\n";
        {
            QFile f(history);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(historyBytes);
        }

        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, {});
        ASSERT_TRUE(run.waitForStarted());
        // Once the program catches the signal; it may come before the
        // message loop runs, or in it.
        ASSERT_TRUE(WaitFor([&] { return Catches(run.processId(), signal); }));
        ::kill(static_cast<pid_t>(run.processId()), signal);
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 128 + signal);

        EXPECT_EQ(Registry().ReadValue(kKey + "\\EditUsername", "Text"), RegValue::Text("ana"));
        EXPECT_TRUE(Registry().ReadValue(kKey + "\\Form", "Height").has_value())
            << ReadAll(Registry::HiveFile(platform::RegRoot::CurrentUser)).toStdString();
        EXPECT_EQ(ReadAll(history), historyBytes);
        EXPECT_TRUE(QDir(QString::fromStdString(folder.Path())).entryList({"*.tmp", "*~"}).isEmpty());
    }
}

// A box the program shows as it starts doesn't keep a request to end from
// ending it: the triggers a run that died left off, switched back on (said
// once the window is up), and a settings file that is none, set aside (said
// before the main window shows).
TEST(EndRequestProgramTest, ABoxShownAtTheStartDoesNotKeepTheProgramRunning) {
    const QString built = QString::fromStdString(test::BinDir()) + "/tolvane";
    if (!QFileInfo::exists(built)) GTEST_SKIP() << "the program is not built: " << built.toStdString();
    for (const bool triggers : {true, false}) {
        SCOPED_TRACE(triggers ? "triggers switched back on" : "settings set aside");
        test::TempConfigHome config;
        test::TempDir folder;
        const QString program = QString::fromStdString(folder.File("tolvane"));
        ASSERT_TRUE(QFile::copy(built, program));
        const QString records = config.ConfigDir() + "/switched-off-triggers";
        test::TestDatabase db(folder, "destino.fdb");
        std::function<bool()> shown;
        if (triggers) {
            db.Execute({"create table T (ID integer)", "create trigger T_BI for T before insert as begin new.ID = 1; end"});
            db.Release();
            std::string record;
            {
                data::Connection connection("IBDatabaseDestino");
                connection.SetDatabaseName(db.Path());
                connection.ConnectDatabase();
                data::TriggerSwitch off(connection, {"T"}, records.toStdString());
                record = ReadAll(records + "/" + QDir(records).entryList(QDir::Files).first()).toStdString();
            }
            db.Execute("alter trigger T_BI inactive");
            db.Release();
            QFile file(records + "/triggers-999999-1.txt");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(record));
            file.close();
            // Switched back on, and the message on its way.
            shown = [&] { return QDir(records).entryList(QDir::Files).isEmpty(); };
        } else {
            const QString hive = Registry::HiveFile(platform::RegRoot::CurrentUser);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(hive).absolutePath()));
            QFile file(hive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\x89PNG this is no settings file\n");
            file.close();
            shown = [&] { return !QDir(config.ConfigDir()).entryList({"*.corrupt-*"}).isEmpty(); };
        }

        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, {});
        ASSERT_TRUE(run.waitForStarted());
        ASSERT_TRUE(WaitFor(shown));
        QThread::msleep(500);
        ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
        ASSERT_TRUE(run.waitForFinished(60000)) << "still running a minute after SIGTERM";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 128 + SIGTERM);
        if (triggers) {
            EXPECT_EQ(db.Scalar("select RDB$TRIGGER_INACTIVE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'T_BI'"), "0");
        }
    }
}

// Ten copies of the program on one settings folder, all asked to end at once:
// each closes as it should, no value another wrote is lost, and no
// temporary file is left behind.
TEST(EndRequestProgramTest, TenInstancesOnOneSettingsFolderLoseNothingAndLeaveNothingBehind) {
    const QString built = QString::fromStdString(test::BinDir()) + "/tolvane";
    if (!QFileInfo::exists(built)) GTEST_SKIP() << "the program is not built: " << built.toStdString();
    test::TempConfigHome config;
    test::TempDir folder;
    const QString program = QString::fromStdString(folder.File("tolvane"));
    ASSERT_TRUE(QFile::copy(built, program));
    for (int i = 0; i < 20; ++i) Registry().WriteValue(kKey + "\\Kept", QString("V%1").arg(i), RegValue::DWord(i));

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runs.back()->start(program, {});
        ASSERT_TRUE(runs.back()->waitForStarted());
    }
    for (auto& run : runs) ASSERT_TRUE(WaitFor([&] { return Catches(run->processId(), SIGTERM); }));
    for (auto& run : runs) ::kill(static_cast<pid_t>(run->processId()), SIGTERM);
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(120000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 128 + SIGTERM);
    }

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Registry().ReadValue(kKey + "\\Kept", QString("V%1").arg(i)), RegValue::DWord(quint32(i)));
    EXPECT_TRUE(Registry().ReadValue(kKey + "\\Form", "Height").has_value());
    const QString hive = QFileInfo(Registry::HiveFile(platform::RegRoot::CurrentUser)).fileName();
    for (const QString& name : QDir(config.ConfigDir()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == hive || name == hive + ".lock" || !name.startsWith(hive)) << name.toStdString();
    for (const QString& name : QDir(QString::fromStdString(folder.Path())).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == "tolvane" || name.endsWith(".txt")) << name.toStdString();
}

// One window session in a process of its own, for the test below: opens the
// two databases it is given, imports MOVIMIENTOS, and signals itself while
// the import runs ("during") or once it is over ("after"). Its exit status
// is the session's.
class EndRequestSession : public test::WindowRun {};

TEST_F(EndRequestSession, DISABLED_ImportAndSignal) {
    const std::string origin = qEnvironmentVariable("TOLVANE_SESSION_ORIGIN").toStdString();
    const std::string destination = qEnvironmentVariable("TOLVANE_SESSION_DESTINATION").toStdString();
    const bool during = qEnvironmentVariable("TOLVANE_SESSION_WHEN") == "during";
    if (origin.empty()) GTEST_SKIP() << "run by EndRequestImportTest";
    EndRequest::Install();
    std::thread signaller;
    QTimer::singleShot(0, [&] {
        const auto forms = platform::TFormBase::Forms();
        auto* w = forms.isEmpty() ? nullptr : qobject_cast<forms::TFormMain*>(forms.first());
        if (!w) return;
        test::user::OpenDatabases(*w, origin, destination);
        test::user::Choose(w->ListBoxTablasOrigen, "MOVIMIENTOS");
        test::user::Choose(w->ListBoxTablasDestino, "MOVIMIENTOS");
        if (during) {
            signaller = std::thread([] {
                while (!data::DataModuleMain || !data::DataModuleMain->ImportRunning())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(::getpid(), SIGTERM);
            });
        }
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        if (!during) ::kill(::getpid(), SIGTERM);
    });
    const int result = RunApplication();
    if (signaller.joinable()) signaller.join();
    for (const auto& m : messages_.All()) std::fprintf(stderr, "message: %s\n", m.text.toUtf8().constData());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}

class EndRequestImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin = std::make_unique<test::TestDatabase>(dir, "origen.fdb");
        destination = std::make_unique<test::TestDatabase>(dir, "destino.fdb");
        const char* table = "create table MOVIMIENTOS (ID integer not null primary key, CONCEPTO varchar(40))";
        origin->Execute({table, "execute block as declare i integer = 1; begin while (i <= 60000) do begin "
                                "insert into MOVIMIENTOS values (:i, 'Movimiento ' || :i); i = i + 1; end end"});
        destination->Execute({table, "insert into MOVIMIENTOS values (900001, 'Anterior')"});
        origin->Release();
        destination->Release();
    }
    // Runs the session; its exit status and what it wrote on standard error.
    std::pair<int, QString> RunSession(const char* when) {
        QProcess session;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOLVANE_SESSION_ORIGIN", QString::fromStdString(origin->Path()));
        env.insert("TOLVANE_SESSION_DESTINATION", QString::fromStdString(destination->Path()));
        env.insert("TOLVANE_SESSION_WHEN", when);
        session.setProcessEnvironment(env);
        session.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=EndRequestSession.DISABLED_ImportAndSignal"});
        if (!session.waitForFinished(300000)) return {-1, "the session did not end"};
        const QString said = QString::fromUtf8(session.readAllStandardError() + session.readAllStandardOutput());
        return {session.exitStatus() == QProcess::NormalExit ? session.exitCode() : -1, said};
    }

    test::TempDir dir;
    std::unique_ptr<test::TestDatabase> origin, destination;
};

TEST_F(EndRequestImportTest, ASignalDuringAnImportCancelsAndRollsItBackThenTheProgramEnds) {
    const auto [status, said] = RunSession("during");
    EXPECT_EQ(status, 128 + SIGTERM) << said.toStdString();
    // The cancel meets the import between two rows, and the window says so,
    // or inside a call to the server, which then says so in its own words.
    EXPECT_TRUE(said.contains("Importación cancelada: no se guardó ninguna fila.") ||
                said.contains("operation was cancelled"))
        << said.toStdString();
    EXPECT_EQ(destination->Query("select ID from MOVIMIENTOS"), (std::vector<std::vector<std::string>>{{"900001"}}));
}

TEST_F(EndRequestImportTest, ASignalAfterAnImportLeavesItStoredAndEndsTheProgram) {
    const auto [status, said] = RunSession("after");
    EXPECT_EQ(status, 128 + SIGTERM) << said.toStdString();
    EXPECT_EQ(destination->Count("MOVIMIENTOS"), 60001) << said.toStdString();
}

}  // namespace
}  // namespace tolvane::startup
