// The data-aware remembered-entry box: its field link on a memory table, and
// the pick list and typing help of a linked grid column.

#include "settings/HistoryDBComboBox.h"
#include "settings/HistoryFile.h"
#include "settings/HistoryGridTypingHelp.h"
#include "settings/HistoryList.h"
#include "settings/HistoryRegistry.h"

#include "data/cursors/MemoryTable.h"
#include "platform/ErrorGuard.h"

#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tolvane::settings {
namespace {

using data::FieldDef;
using data::FieldKind;
using data::MemoryTable;
using data::Value;

// Sends the event straight to the widget and returns once it is handled, so the box needs no real
// focus and no active window.
void LoseFocus(QWidget& widget) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&widget, &event);
}

// With the old text selected, the first key replaces it; the keys then arrive one at a time, so
// the field link and the completion run after each of them.
void TypeOver(THistoryComboBox& box, const QString& text) {
    box.lineEdit()->selectAll();
    QTest::keyClicks(&box, text);
}

// A box linked to the PATH field of a one-row table, with a history of two entries that both begin
// with "C:\d". The history folder and its file are made before the box is given its HistoryId, and
// Loaded() comes once the links are set. Tests start with the row posted, holding "a.gdb" and 1.
class HistoryDBComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        THistoryFile::SetFolder(QString::fromStdString(dir_.Path()));
        QFile file(QString::fromStdString(dir_.File("DBOrigen.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("C:\\data\\x.gdb\r\nC:\\datos\\y.gdb\r\n");
        file.close();

        table_.DefineColumns({FieldDef{"PATH", FieldKind::Text, 200}, FieldDef{"N", FieldKind::Integer, 0}});
        table_.Open();
        table_.Append();
        table_.SetValue(0, Value::Text("a.gdb"));
        table_.SetValue(1, Value::Integer(1));
        table_.Post();

        box_ = std::make_unique<TDBHistoryComboBox>();
        box_->SetHistoryId("DBOrigen");
        box_->SetDataSource(&table_);
        // Written in lower case although the column is PATH: the link finds the field regardless
        // of case.
        box_->setProperty("DataField", "path");
        box_->Loaded();
    }
    // The box goes first, while the table it is linked to still exists. Histories are saved while
    // the folder is still the temporary one, so what a test added is written there.
    void TearDown() override {
        box_.reset();
        SaveAllHistories();
        THistoryFile::SetFolder({});
    }

    QString FieldText(int field = 0) const { return QString::fromStdString(table_.GetValue(field).ToText()); }

    test::TempDir dir_;
    MemoryTable table_{"Tabla"};
    std::unique_ptr<TDBHistoryComboBox> box_;
};

TEST_F(HistoryDBComboBoxTest, ShowsTheFieldAndWritesWhatIsTyped) {
    EXPECT_EQ(box_->Text(), "a.gdb");
    TypeOver(*box_, "b.gdb");
    // Typing alone puts the data set in edit state and fills the field, before any Post or loss of
    // focus.
    EXPECT_EQ(table_.State(), data::DataSetState::Edit);
    EXPECT_EQ(FieldText(), "b.gdb");
    table_.Cancel();
    EXPECT_EQ(box_->Text(), "a.gdb");  // the box follows the data set back
}

// Both entries match "C:\d" and the first in the file wins. The part not typed, "ata\x.gdb", is
// left selected so that a further key would replace it, yet the field already holds the whole
// entry.
TEST_F(HistoryDBComboBoxTest, CompletionSetsTheField) {
    TypeOver(*box_, "C:\\d");
    EXPECT_EQ(FieldText(), "C:\\data\\x.gdb");
    EXPECT_EQ(box_->Text(), "C:\\data\\x.gdb");
    EXPECT_EQ(box_->lineEdit()->selectedText(), "ata\\x.gdb");
    table_.Post();
    EXPECT_EQ(FieldText(), "C:\\data\\x.gdb");
}

// "C" would complete to "C:\data\x.gdb", but N is an integer field: the box keeps the typed letter
// and the field its 1.
TEST_F(HistoryDBComboBoxTest, AFieldThatRefusesTheCompletionKeepsWhatWasTyped) {
    box_->SetDataField("N");
    TypeOver(*box_, "C");  // an integer field takes no text
    EXPECT_EQ(box_->Text(), "C");
    EXPECT_EQ(FieldText(1), "1");
}

TEST_F(HistoryDBComboBoxTest, LeavingWithAValueTheFieldRefusesIsShownAndNothingIsRemembered) {
    QStringList messages;
    const platform::MessageHook before =
        platform::SetMessageHook([&](platform::MessageKind, const QString& text) { messages << text; });
    // From here typing goes to N, key by key: "1" and "12" are accepted, "12a" is not, so the
    // field stays at 12 while the box shows 12a.
    box_->SetDataField("N");
    TypeOver(*box_, "12a");
    EXPECT_EQ(FieldText(1), "12");  // the last text the field took while typing
    LoseFocus(*box_);
    // The hook holds a reference to the local list, so it is put back before that list goes away.
    platform::SetMessageHook(before);

    EXPECT_EQ(messages, QStringList({"Invalid value for field 'N'"}));
    EXPECT_FALSE(box_->History()->Contains("12a"));
}

TEST_F(HistoryDBComboBoxTest, AddStringModeSaysWhenTextIsRemembered) {
    using Mode = TDBHistoryComboBox::TAddStringMode;
    struct Case {
        const char* name;
        Mode mode;
        bool onExit;
        bool onPost;
    };
    // The first case takes the box's mode before the loop changes it, so it tests the default. The
    // case's name is part of both texts, which keeps an entry remembered in one round from
    // satisfying the next.
    for (const Case& c : {Case{"both (the default)", box_->AddStringMode(), true, true},
                          Case{"addOnExit", Mode(TDBHistoryComboBox::addOnExit), true, false},
                          Case{"addOnUpdate", Mode(TDBHistoryComboBox::addOnUpdate), false, true},
                          Case{"none", Mode(), false, false}}) {
        SCOPED_TRACE(c.name);
        box_->SetAddStringMode(c.mode);
        const QString exitText = QString("exit %1.gdb").arg(c.name);
        const QString postText = QString("post %1.gdb").arg(c.name);
        TypeOver(*box_, exitText);
        LoseFocus(*box_);
        EXPECT_EQ(box_->History()->Contains(exitText), c.onExit);

        table_.Edit();
        // The value is set through the table, not typed, and the box isn't left again, so the Post
        // is what can add this text to the history.
        table_.SetValue(0, Value::Text(postText.toStdString()));
        table_.Post();
        EXPECT_EQ(box_->History()->Contains(postText), c.onPost);
        // The box follows the field whether or not the text was remembered.
        EXPECT_EQ(box_->Text(), postText);
    }
}

TEST_F(HistoryDBComboBoxTest, PropertiesAreReachableByName) {
    box_->setProperty("MaxLength", 5);
    TypeOver(*box_, "abcdefgh");
    EXPECT_EQ(box_->Text(), "abcde");
    EXPECT_EQ(box_->property("AddStringMode").value<TDBHistoryComboBox::TAddStringMode>(),
              TDBHistoryComboBox::addOnExit | TDBHistoryComboBox::addOnUpdate);
    EXPECT_FALSE(box_->property("EnabledGridTypeHelp").toBool());
    EXPECT_EQ(box_->property("HistoryId").toString(), "DBOrigen");
}

// A grid whose second column is linked to the box.
class HistoryGridTest : public HistoryDBComboBoxTest {
protected:
    // The base goes first because it creates the box linked here. Columns count from 0, so 1 is
    // the second; its cell holds "old.gdb", which is not in the history.
    void SetUp() override {
        HistoryDBComboBoxTest::SetUp();
        model_.setItem(0, 0, new QStandardItem("uno"));
        model_.setItem(0, 1, new QStandardItem("old.gdb"));
        grid_.setModel(&model_);
        box_->SetDBGrid(&grid_);
        box_->SetDBColumn(1);
        grid_.show();
    }
    // Unlinks while box and grid both exist, since the base's TearDown destroys the box and the
    // grid lives on until the fixture itself goes.
    void TearDown() override {
        box_->SetDBGrid(nullptr);
        HistoryDBComboBoxTest::TearDown();
    }

    // Opens the cell's editor, closing the one open before; its combo box,
    // or null when the cell has another kind of editor.
    QComboBox* EditCell(int column) {
        const QModelIndex cell = model_.index(0, column);
        grid_.setCurrentIndex(cell);
        // Handles the events left pending by the change of cell before a new editor is asked for.
        QApplication::processEvents();
        grid_.edit(cell);
        return qobject_cast<QComboBox*>(grid_.indexWidget(cell));
    }
    static QStringList Items(const QComboBox& combo) {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
        return items;
    }

    QStandardItemModel model_{1, 2};
    QTableView grid_;
};

TEST_F(HistoryGridTest, TheLinkedColumnGetsTheEntriesAsItsPickList) {
    EXPECT_EQ(EditCell(0), nullptr);  // other columns keep their own editor

    QComboBox* editor = EditCell(1);
    ASSERT_TRUE(editor);
    EXPECT_EQ(Items(*editor), QStringList({"C:\\data\\x.gdb", "C:\\datos\\y.gdb"}));
    // The editor starts with the cell's own text, even though the pick list doesn't have it.
    EXPECT_EQ(editor->currentText(), "old.gdb");
    // Moving to the other column closes the open editor, so the next EditCell(1) makes a new one
    // that lists the entry added meanwhile.
    EditCell(0);

    TypeOver(*box_, "new.gdb");
    LoseFocus(*box_);
    editor = EditCell(1);
    ASSERT_TRUE(editor);
    EXPECT_EQ(Items(*editor).last(), "new.gdb");
}

// TearDown unlinks a second time, so SetDBGrid(nullptr) must also work on a box without a grid.
TEST_F(HistoryGridTest, UnlinkingGivesTheColumnItsEditorBack) {
    box_->SetDBGrid(nullptr);
    EXPECT_EQ(EditCell(1), nullptr);
}

TEST_F(HistoryGridTest, TypingInTheLinkedColumnCompletesTheCellInTwoTicks) {
    box_->SetEnabledGridTypeHelp(true);
    QComboBox* editor = EditCell(1);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "C:\\d");
    // The completion comes later than the keys, so the event loop has to run until the helper is
    // done, for five seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([] { return !TTypingHelp::Instance().Busy(); }, 5000));

    // The model already has the completed text while the editor is still open.
    EXPECT_EQ(model_.item(0, 1)->text(), "C:\\data\\x.gdb");
    EXPECT_EQ(editor->currentText(), "C:\\data\\x.gdb");
    EXPECT_EQ(editor->lineEdit()->selectedText(), "ata\\x.gdb");
}

// The key is sent to the grid, not to an editor: it must both open the editor and count as its
// first letter. With one letter typed, the selection starts at the second character,
// ":\data\x.gdb".
TEST_F(HistoryGridTest, AKeyTypedOnTheGridOpensTheEditorAndCompletes) {
    box_->SetEnabledGridTypeHelp(true);
    grid_.setEditTriggers(QAbstractItemView::AnyKeyPressed);
    grid_.setCurrentIndex(model_.index(0, 1));
    QTest::keyClick(&grid_, 'C');
    auto* editor = qobject_cast<QComboBox*>(grid_.indexWidget(model_.index(0, 1)));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitFor([] { return !TTypingHelp::Instance().Busy(); }, 5000));
    EXPECT_EQ(editor->currentText(), "C:\\data\\x.gdb");
    EXPECT_EQ(editor->lineEdit()->selectedText(), ":\\data\\x.gdb");
}

// Busy() is read right after the keys, with no wait between, so a completion that had started
// would still show. The first half relies on the help being off by default; in the second it is
// on, but Backspace must not bring back the text being deleted.
TEST_F(HistoryGridTest, WithoutGridTypingHelpOrWithBackspaceNothingStarts) {
    QComboBox* editor = EditCell(1);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "C:\\d");
    EXPECT_FALSE(TTypingHelp::Instance().Busy());

    box_->SetEnabledGridTypeHelp(true);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_FALSE(TTypingHelp::Instance().Busy());
}

}  // namespace
}  // namespace tolvane::settings
