#pragma once
// What the main window's tests share: a run of the program's windows in a
// private config folder and history folder, the data module, and the
// messages that would have been boxes.

#include "../platform/TempConfigHome.h"
#include "RecordedChoices.h"
#include "RecordedMessages.h"
#include "TestSupport.h"

#include "data/DataModule.h"
#include "forms/FormsModule.h"
#include "forms/ListView.h"
#include "forms/TFormMain.h"
#include "platform/ErrorGuard.h"
#include "platform/ResourceSource.h"
#include "settings/HistoryFile.h"
#include "settings/HistoryRegistry.h"
#include "settings/LanguageSetting.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// One run of the windows: a fresh config folder (the registry), history
// files in a temporary folder, the built-in resources as the source, and
// the language of the run. Ends as the program does: window, data module,
// history files; the resource source goes back to the built-in one.
class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        forms::InitFormsModule();
        platform::ResourceSource::Reset();
        settings::THistoryFile::SetFolder(QString::fromStdString(historyDir_.Path()));
        settings::CurrentLanguage = settings::LanguageSpanish;
    }

    void TearDown() override {
        window_.reset();
        dataModule_.reset();
        settings::SaveAllHistories();
        settings::THistoryFile::SetFolder({});
        platform::ResourceSource::Reset();
    }

    // The data module and then the main window, as the start-up makes them.
    forms::TFormMain& MakeWindow() {
        if (!dataModule_) dataModule_ = std::make_unique<data::TDataModuleMain>();
        window_ = std::make_unique<forms::TFormMain>();
        return *window_;
    }
    data::TDataModuleMain& DataModule() { return *dataModule_; }

    TempConfigHome config_;
    TempDir historyDir_;
    RecordedMessages messages_;
    RecordedChoices choices_;
    std::unique_ptr<data::TDataModuleMain> dataModule_;
    std::unique_ptr<forms::TFormMain> window_;
};

// Runs action on the modal widget of type T as soon as one is shown; for
// the dialogs that a handler opens and waits on. It looks for two minutes,
// so that a dialog slow to show on a loaded machine is still answered (after
// ten seconds, as it was, one test hung once on its file dialog).
template <typename T>
void WhenModalShown(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, ticks] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal || ++*ticks > 12000) {
            timer->stop();
            timer->deleteLater();
            if (modal) action(modal);
        }
    });
    timer->start();
}

// The sample databases of samples/make-samples.sh, made afresh in a folder
// of their own: origin CLIENTES has 120 rows; the destination CLIENTES
// refuses ids 37 and 84 (a CHECK on SALDO), CLIENTES2 is keyed by
// COD_CLIENTE instead of ID.
class SampleDatabases {
public:
    // Empty when made; otherwise why not.
    QString Make() {
        if (QStandardPaths::findExecutable("isql-fb").isEmpty()) return "isql-fb is not installed";
        QProcess script;
        script.start("bash", {QString::fromStdString(SourceDir()) + "/samples/make-samples.sh", QString::fromStdString(dir_.Path())});
        if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
            return "make-samples.sh failed: " + QString::fromUtf8(script.readAllStandardError());
        return {};
    }
    std::string Origin() const { return dir_.File("origen.fdb"); }
    std::string Destination() const { return dir_.File("destino.fdb"); }

private:
    TempDir dir_;
};

#define TOLVANE_MAKE_SAMPLES(samples)                                                       \
    do {                                                                                    \
        const QString why_ = (samples).Make();                                              \
        if (why_.startsWith("isql-fb")) GTEST_SKIP() << why_.toStdString();                \
        ASSERT_TRUE(why_.isEmpty()) << why_.toStdString();                                  \
    } while (0)

// The rows of a table as a connection of its own sees them, that is what
// was committed: each row its values as text in field order, "<null>" for
// NULL.
inline std::vector<QStringList> CommittedRows(const std::string& database, const std::string& table) {
    data::Connection connection("CheckConnection");
    connection.SetDatabaseName(database);
    connection.SetParams({"USER_NAME=SYSDBA"});
    connection.SetSQLDialect(3);
    data::Transaction transaction("CheckTransaction", &connection);
    data::TableCursor cursor("CheckTable", &connection, &transaction);
    cursor.SetTableName(table);
    cursor.OpenTable();
    cursor.FetchAllRows();
    std::vector<QStringList> rows;
    for (int row = 0; row < cursor.RecordCount(); ++row) {
        QStringList values;
        for (int field = 0; field < cursor.FieldCount(); ++field)
            values << (cursor.IsNullAt(row, field) ? QStringLiteral("<null>")
                                                   : QString::fromStdString(cursor.GetValueAt(row, field).ToText()));
        rows.push_back(values);
    }
    return rows;
}

// What a user does in the main window, as mouse clicks.
namespace user {

// Shows the window large enough for the field lists to show a few fields
// (at its designed size they have room for the titles alone).
inline forms::TFormMain& ShowLarge(forms::TFormMain& w) {
    w.resize(800, 700);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
}

// Opens both databases as SYSDBA in dialect 3, the dialect of the test
// databases.
inline void OpenDatabases(forms::TFormMain& w, const std::string& origin, const std::string& destination) {
    w.RadioButton3->setChecked(true);
    w.RadioButton6->setChecked(true);
    w.EditUsername->setText("SYSDBA");
    w.EditUserDestino->setText("SYSDBA");
    w.HistoryComboBoxOrigen->setEditText(QString::fromStdString(origin));
    w.HistoryComboBoxDestino->setEditText(QString::fromStdString(destination));
    QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
}

// Clicks the item of list with that text; fails the test when there is none.
inline void Choose(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString() << " is not listed";
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

inline QTreeWidgetItem* Field(forms::TListView* view, const QString& name) {
    const QList<QTreeWidgetItem*> found = view->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

inline void Press(forms::TListView* view, QTreeWidgetItem* item) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
}

// The destination field list as "FIELD=ORIGIN" lines, "FIELD" alone when
// the field is unpaired.
inline QStringList Pairings(const forms::TListView* destination) {
    QStringList lines;
    for (int row = 0; row < destination->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = destination->topLevelItem(row);
        lines << (item->text(1).isEmpty() ? item->text(0) : item->text(0) + "=" + item->text(1));
    }
    return lines;
}

// A drag with data arriving over target at point, then dropped there, as a
// drag and drop sends it (without a source widget, as from a drag that the
// window system carries). Returns whether the drop was taken.
inline bool DragAndDrop(forms::TListView* target, const QMimeData* data, QPoint point) {
    QWidget* viewport = target->viewport();
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return false;
    }
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

// The drag data of items of a list view, as its own drag would carry it.
inline std::unique_ptr<QMimeData> DragData(forms::TListView* source, std::initializer_list<QTreeWidgetItem*> items) {
    QModelIndexList indexes;
    for (QTreeWidgetItem* item : items) indexes << source->model()->index(source->indexOfTopLevelItem(item), 0);
    return std::unique_ptr<QMimeData>(source->model()->mimeData(indexes));
}

}  // namespace user

// A run of the windows over fresh copies of the sample databases.
class SamplesWindowRun : public WindowRun {
protected:
    void SetUp() override {
        WindowRun::SetUp();
        TOLVANE_MAKE_SAMPLES(samples_);
    }
    // The main window, large enough to work in, with both samples open.
    forms::TFormMain& OpenSamples() {
        forms::TFormMain& w = user::ShowLarge(MakeWindow());
        user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
        return w;
    }

    SampleDatabases samples_;
};

}  // namespace tolvane::test
