// The remembered-entry combo box on real widgets, with its history files in a
// temporary folder.

#include "settings/HistoryComboBox.h"

#include "platform/ErrorGuard.h"
#include "settings/HistoryFile.h"
#include "settings/HistoryList.h"
#include "settings/HistoryRegistry.h"

#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QUiLoader>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvane::settings {
namespace {

// Drives the remembered-entry combo box through typed text and focus changes, then checks three
// things: the drop-down, the history list behind it and the text file it is saved to. Boxes with
// the same id share one list, which is read from the id's file and written back by
// SaveAllHistories. A program run is imitated by making a box, destroying it and saving, in that
// order; a second box then stands for the next start. The folder and the global history flag are
// shared by the whole process, so the fixture sets and resets them around each test.
QStringList DropDown(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
}

// Delivers the event directly and at once, so the box needs neither the real focus nor a visible
// window. The reason matters, since some kinds of focus loss don't count as leaving the box.
void LoseFocus(QWidget& widget, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(&widget, &event);
}

// Every test starts a "run" with an empty registry and its files in a fresh
// folder, and ends it the way the program does.
class HistoryComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before a box is made, because the id decides which file in this folder is
        // read.
        THistoryFile::SetFolder(QString::fromStdString(dir_.Path()));
        SetKeepGlobalHistory(true);
    }
    void TearDown() override {
        // Writes and drops the lists while the folder is still set and still exists. Skipping this
        // would carry one test's entries over into the next.
        SaveAllHistories();
        // A test may have switched the flag off for the whole process, so it is put back for the
        // next one.
        SetKeepGlobalHistory(true);
        THistoryFile::SetFolder({});
    }

    // An empty id gives the name ".txt", which the test for boxes without an id relies on.
    QString FilePath(const QString& id) const { return QString::fromStdString(dir_.File(id.toStdString() + ".txt")); }
    // Replaces the whole file. The file object closes on return, so the bytes are there for the
    // next reader. A failed ASSERT leaves only this helper, not the test that called it.
    void WriteFile(const QString& id, const QByteArray& bytes) const {
        QFile file(FilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker keeps a file that was never written apart from one written empty; both would
    // otherwise read as no bytes.
    QByteArray FileBytes(const QString& id) const {
        QFile file(FilePath(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A box as a loaded window has it: id set, loading ended.
    std::unique_ptr<THistoryComboBox> MakeBox(const QString& id) const {
        auto box = std::make_unique<THistoryComboBox>();
        box->SetHistoryId(id);
        box->Loaded();
        return box;
    }

    // Leaves the box with text in it.
    static void ExitWith(THistoryComboBox& box, const QString& text) {
        // Setting the text alone remembers nothing; the loss of focus does.
        box.SetText(text);
        LoseFocus(box);
    }

    test::TempDir dir_;
};

TEST_F(HistoryComboBoxTest, RemembersTheTextWithItsSpacesWhenTheBoxLosesTheFocus) {
    auto box = MakeBox("DBOrigen");
    ExitWith(*box, " C:\\db\\a.gdb ");
    EXPECT_EQ(box->History()->Entries(), QStringList({" C:\\db\\a.gdb "}));
    EXPECT_EQ(DropDown(*box), QStringList({" C:\\db\\a.gdb "}));
    EXPECT_EQ(box->Text(), " C:\\db\\a.gdb ");  // the drop-down gaining an item leaves the text alone
    // The box goes before the save, since saving drops the lists and detaches a box that is still
    // alive.
    box.reset();
    SaveAllHistories();
    EXPECT_EQ(FileBytes("DBOrigen"), QByteArray(" C:\\db\\a.gdb \r\n"));
}

TEST_F(HistoryComboBoxTest, BlankTextIsNotRemembered) {
    auto box = MakeBox("DBOrigen");
    // Covers no text, spaces, tab with line breaks, and a zero character followed by a space. None
    // of them may add an entry.
    for (const QString& blank : {QString(), QString("   "), QString(" \t\r\n"), QString(QChar(0)) + " "}) {
        ExitWith(*box, blank);
        EXPECT_TRUE(box->History()->IsEmpty()) << blank.toStdString();
    }
    EXPECT_EQ(box->count(), 0);
}

TEST_F(HistoryComboBoxTest, ATextDifferingOnlyInCaseAddsNothing) {
    WriteFile("DBOrigen", "c:\\db\\a.gdb\r\n");
    auto box = MakeBox("DBOrigen");
    ExitWith(*box, "C:\\DB\\A.GDB");
    // The first spelling stays: the new one neither adds an entry nor replaces the old.
    EXPECT_EQ(box->History()->Entries(), QStringList({"c:\\db\\a.gdb"}));
    EXPECT_EQ(DropDown(*box), QStringList({"c:\\db\\a.gdb"}));
}

TEST_F(HistoryComboBoxTest, AnEntryAddedInARunIsShownLastThenSortedAtTheNextStart) {
    WriteFile("DBOrigen", "b.gdb\r\nd.gdb\r\n");
    auto box = MakeBox("DBOrigen");
    ExitWith(*box, "a.gdb");
    // The list and the drop-down differ on purpose: the list keeps itself sorted, while the
    // drop-down takes a new entry at its end until the box is filled again.
    EXPECT_EQ(DropDown(*box), QStringList({"b.gdb", "d.gdb", "a.gdb"}));
    EXPECT_EQ(box->History()->Entries(), QStringList({"a.gdb", "b.gdb", "d.gdb"}));

    box.reset();  // program end: the windows go first, then the lists are written
    SaveAllHistories();
    EXPECT_EQ(FileBytes("DBOrigen"), QByteArray("a.gdb\r\nb.gdb\r\nd.gdb\r\n"));

    auto nextRun = MakeBox("DBOrigen");
    EXPECT_EQ(DropDown(*nextRun), QStringList({"a.gdb", "b.gdb", "d.gdb"}));
}

TEST_F(HistoryComboBoxTest, AnUnsortedFileWithRepeatsIsReadSortedAndWrittenBackSorted) {
    // Mixes all three line ends: LF, CRLF and a lone CR. The lines are zeta, Alfa, alfa, beta,
    // zeta; repeats are dropped without regard to case and the first spelling wins, which leaves
    // Alfa, beta, zeta.
    WriteFile("DBDestino", "zeta\nAlfa\r\nalfa\rbeta\r\nzeta\r\n");
    auto box = MakeBox("DBDestino");
    EXPECT_EQ(DropDown(*box), QStringList({"Alfa", "beta", "zeta"}));
    box.reset();
    SaveAllHistories();
    EXPECT_EQ(FileBytes("DBDestino"), QByteArray("Alfa\r\nbeta\r\nzeta\r\n"));
}

TEST_F(HistoryComboBoxTest, ReadingStopsAtByteZero) {
    // The length is given because a plain C string would already end at the zero byte. Of the
    // eight bytes, b and a count as entries, a even without a line end, and z behind the zero is
    // lost.
    WriteFile("DBOrigen", QByteArray("b\r\na\0z\r\n", 8));
    auto box = MakeBox("DBOrigen");
    EXPECT_EQ(DropDown(*box), QStringList({"a", "b"}));
}

TEST_F(HistoryComboBoxTest, APathWithAccentsComesBackAsTyped) {
    const QString path = QString::fromUtf8("/datos/año 2024/camión ñandú.fdb");
    auto box = MakeBox("DBOrigen");
    ExitWith(*box, path);
    box.reset();
    SaveAllHistories();
    // The exact comparison also shows that the file is plain UTF-8 with no byte order mark.
    EXPECT_EQ(FileBytes("DBOrigen"), path.toUtf8() + "\r\n");

    auto nextRun = MakeBox("DBOrigen");
    EXPECT_EQ(DropDown(*nextRun), QStringList({path}));
}

TEST_F(HistoryComboBoxTest, AnIdNeverGivenAnEntryIsWrittenAsAnEmptyFile) {
    auto box = MakeBox("DBNada");
    box.reset();
    // With global history kept, destroying the last box writes nothing yet; the save does.
    ASSERT_FALSE(QFile::exists(FilePath("DBNada")));
    SaveAllHistories();
    EXPECT_EQ(FileBytes("DBNada"), QByteArray());
}

TEST_F(HistoryComboBoxTest, AFileThatCantBeWrittenIsSkippedAndTheOthersAreWritten) {
    // The id doubles as a relative path, and its folder doesn't exist, so the file can't be
    // created.
    auto unwritable = MakeBox("no-such-folder/DBOrigen");
    auto box = MakeBox("DBDestino");
    ExitWith(*unwritable, "x.gdb");
    ExitWith(*box, "y.gdb");
    unwritable.reset();
    box.reset();
    SaveAllHistories();
    // One list failing to save must not stop the rest, nor let an exception out of
    // SaveAllHistories.
    EXPECT_EQ(FileBytes("DBDestino"), QByteArray("y.gdb\r\n"));
}

TEST_F(HistoryComboBoxTest, ASecondSaveWritesNothing) {
    auto box = MakeBox("DBOrigen");
    ExitWith(*box, "x.gdb");
    box.reset();
    SaveAllHistories();
    // The first save also emptied the registry of lists, so the second has nothing to write and
    // this foreign content stays as it is.
    WriteFile("DBOrigen", "changed by another copy\r\n");
    SaveAllHistories();
    EXPECT_EQ(FileBytes("DBOrigen"), QByteArray("changed by another copy\r\n"));
}

TEST_F(HistoryComboBoxTest, ABoxStillAliveAtSaveIsLeftDetached) {
    auto box = MakeBox("DBOrigen");
    ExitWith(*box, "x.gdb");
    SaveAllHistories();
    // The save drops the list, so the box's pointer to it has to be cleared; otherwise the next
    // exit would use a destroyed object.
    EXPECT_EQ(box->History(), nullptr);
    ExitWith(*box, "y.gdb");  // remembers nothing, and must not touch the dropped list
    box.reset();
    EXPECT_EQ(FileBytes("DBOrigen"), QByteArray("x.gdb\r\n"));
}

TEST_F(HistoryComboBoxTest, TwoBoxesOfOneIdShareOneList) {
    WriteFile("DBOrigen", "a.gdb\r\n");
    auto first = MakeBox("DBOrigen");
    auto second = MakeBox("DBOrigen");
    EXPECT_EQ(first->History(), second->History());
    EXPECT_EQ(DropDown(*second), QStringList({"a.gdb"}));  // the file is read once, by the first box

    ExitWith(*first, "z.gdb");
    // An entry added through one box reaches the drop-down of the other at once.
    EXPECT_EQ(DropDown(*second), QStringList({"a.gdb", "z.gdb"}));
    // Differs from z.gdb only in case, so neither drop-down grows.
    ExitWith(*second, "Z.GDB");
    EXPECT_EQ(DropDown(*first), QStringList({"a.gdb", "z.gdb"}));

    first.reset();  // the list stays for the other box
    ExitWith(*second, "m.gdb");
    EXPECT_EQ(second->History()->Entries(), QStringList({"a.gdb", "m.gdb", "z.gdb"}));
}

TEST_F(HistoryComboBoxTest, ChangingTheIdMovesTheBoxToTheOtherList) {
    WriteFile("DBOrigen", "o.gdb\r\n");
    WriteFile("DBDestino", "d.gdb\r\n");
    auto box = MakeBox("DBOrigen");
    box->SetHistoryId("DBOrigen");  // the same id: nothing happens
    EXPECT_EQ(DropDown(*box), QStringList({"o.gdb"}));

    box->SetHistoryId("DBDestino");
    // Changing the id doesn't clear the drop-down: the old list's items stay and the new list's
    // are added behind them. Only the history itself is exchanged.
    EXPECT_EQ(DropDown(*box), QStringList({"o.gdb", "d.gdb"}));
    ExitWith(*box, "n.gdb");
    EXPECT_EQ(box->History()->Entries(), QStringList({"d.gdb", "n.gdb"}));

    box.reset();
    SaveAllHistories();
    // The first list is still saved after its box moved away, and n.gdb went to the second list
    // alone.
    EXPECT_EQ(FileBytes("DBOrigen"), QByteArray("o.gdb\r\n"));
    EXPECT_EQ(FileBytes("DBDestino"), QByteArray("d.gdb\r\nn.gdb\r\n"));
}

TEST_F(HistoryComboBoxTest, ABoxWithoutAnIdRemembersNothing) {
    auto box = MakeBox(QString());
    ExitWith(*box, "x.gdb");
    EXPECT_EQ(box->History(), nullptr);
    EXPECT_EQ(box->count(), 0);

    auto named = MakeBox("DBOrigen");
    // Clearing the id detaches a box that already had a list.
    named->SetHistoryId(QString());
    EXPECT_EQ(named->History(), nullptr);
    box.reset();
    named.reset();
    SaveAllHistories();
    EXPECT_FALSE(QFile::exists(FilePath(QString())));
}

TEST_F(HistoryComboBoxTest, WithoutGlobalHistoryTheLastBoxWritesAndDropsTheList) {
    auto box = MakeBox("DBOrigen");
    auto other = MakeBox("DBDestino");
    other->setProperty("KeepGlobalHistory", false);  // one flag, set through any box
    EXPECT_FALSE(box->property("KeepGlobalHistory").toBool());

    ExitWith(*box, "x.gdb");
    // With the flag off, the last box of an id writes the file as it goes, with no call to
    // SaveAllHistories.
    box.reset();
    EXPECT_EQ(FileBytes("DBOrigen"), QByteArray("x.gdb\r\n"));

    // Changes the file between two boxes. The new box shows w.gdb, so the list was really dropped
    // and not kept from before.
    WriteFile("DBOrigen", "x.gdb\r\nw.gdb\r\n");
    auto again = MakeBox("DBOrigen");  // read again from the file
    EXPECT_EQ(DropDown(*again), QStringList({"w.gdb", "x.gdb"}));
}

TEST_F(HistoryComboBoxTest, TheWindowsExitHandlerRunsAfterTheTextIsRemembered) {
    auto box = std::make_unique<THistoryComboBox>();
    box->SetHistoryId("DBOrigen");
    QStringList seen;
    QObject* sender = nullptr;
    box->SetOnExit([&](QObject* s) {
        sender = s;
        // Records whether the text is already in the history when the handler runs, which proves
        // the order: remember first, then call the handler.
        seen << (box->History()->Contains(box->Text()) ? "remembered " : "not yet ") + box->Text();
    });
    box->show();  // loading has ended: the box takes over its exit event

    ExitWith(*box, "x.gdb");
    ExitWith(*box, "  ");  // nothing to remember, the handler still runs
    // The blank text is two spaces, appended to the one that ends "not yet ", hence three.
    EXPECT_EQ(seen, QStringList({"remembered x.gdb", "not yet   "}));
    EXPECT_EQ(sender, box.get());

    box->Loaded();  // a second end of loading changes nothing
    ExitWith(*box, "y.gdb");
    // Three exits, three calls. Hooking in a second time would have called the handler twice for
    // the last one.
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(HistoryComboBoxTest, AFailingExitHandlerIsShownAndGoesNoFurther) {
    QStringList messages;
    // Catches the message in a list instead of showing it. The hook refers to the local list, so
    // the former hook is put back before the test ends.
    const platform::MessageHook before =
        platform::SetMessageHook([&](platform::MessageKind, const QString& text) { messages << text; });
    auto box = std::make_unique<THistoryComboBox>();
    box->SetHistoryId("DBOrigen");
    box->SetOnExit([](QObject*) { throw std::runtime_error("the window's handler failed"); });
    box->Loaded();
    // Returns normally although the handler throws: the exception is turned into a message and
    // doesn't travel through Qt's event delivery.
    ExitWith(*box, "x.gdb");
    platform::SetMessageHook(before);

    EXPECT_EQ(messages, QStringList({"the window's handler failed"}));
    // The text was remembered before the handler failed.
    EXPECT_TRUE(box->History()->Contains("x.gdb"));
}

TEST_F(HistoryComboBoxTest, OpeningThePopupOrLeavingTheWindowIsNoExit) {
    auto box = MakeBox("DBOrigen");
    // A text that would be remembered on a real exit, so an empty list below proves that both
    // reasons are ignored.
    box->SetText("x.gdb");
    LoseFocus(*box, Qt::PopupFocusReason);
    LoseFocus(*box, Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(box->History()->IsEmpty());
}

TEST_F(HistoryComboBoxTest, CompletesAndRemembersWithTheRealFocus) {
    WriteFile("DBOrigen", "C:\\data\\x.gdb\r\n");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new THistoryComboBox(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    box->SetHistoryId("DBOrigen");
    window.show();
    window.activateWindow();
    // Real focus needs an active window, which some platforms never grant; the test is skipped
    // there instead of failing.
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "this platform gives no window the focus";

    // With the focus, Qt's own completion would be at work too: it must not
    // complete across letter case.
    box->setFocus();
    QTest::keyClicks(box, "c:\\d");
    EXPECT_EQ(box->Text(), "c:\\d");
    box->SetText(QString());
    QTest::keyClicks(box, "C:\\d");
    EXPECT_EQ(box->Text(), "C:\\data\\x.gdb");
    EXPECT_EQ(box->lineEdit()->selectedText(), "ata\\x.gdb");

    // End drops the selection and puts the cursor behind the completed text, so the next key adds
    // to it instead of replacing the tail.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "2");
    // Moving the real focus makes Qt send the event that the other tests send by hand.
    other->setFocus();
    EXPECT_EQ(box->History()->Entries(), QStringList({"C:\\data\\x.gdb", "C:\\data\\x.gdb2"}));
}

// The window loader's view: a .ui description with the box as a custom class.
class BoxLoader : public QUiLoader {
public:
    // Builds the box for its own class name and leaves other classes to Qt. The parent owns the
    // new box, and the object name is set here so that findChild can find it.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (className != "THistoryComboBox") return QUiLoader::createWidget(className, parent, name);
        auto* box = new THistoryComboBox(parent);
        box->setObjectName(name);
        return box;
    }
};

// The hint text comes first here: filling the drop-down afterwards must not
// replace it.
TEST_F(HistoryComboBoxTest, ALoadedBoxKeepsItsHintTextAndRemembersIt) {
    WriteFile("DBOrigen", "C:\\data\\x.gdb\r\n");
    const QString hint = QString::fromUtf8("Haga doble click aquí para elegir DB origen");
    QByteArray ui = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TFormMain</class>
 <widget class="QWidget" name="TFormMain">
  <widget class="THistoryComboBox" name="HistoryComboBoxOrigen">
   <property name="Text"><string>HINT</string></property>
   <property name="HistoryId"><string>DBOrigen</string></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget>
   <class>THistoryComboBox</class>
   <extends>QComboBox</extends>
   <header>settings/HistoryComboBox.h</header>
  </customwidget>
 </customwidgets>
</ui>
)";
    // Puts the accented hint in as UTF-8, matching the encoding named in the XML. This comes
    // before the buffer is made, since the buffer reads straight from this array.
    ui.replace("HINT", hint.toUtf8());
    QBuffer buffer(&ui);
    buffer.open(QIODevice::ReadOnly);
    BoxLoader loader;
    std::unique_ptr<QWidget> form(loader.load(&buffer));
    ASSERT_TRUE(form) << loader.errorString().toStdString();
    auto* box = form->findChild<THistoryComboBox*>("HistoryComboBoxOrigen");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->property("Text").toString(), hint);
    EXPECT_EQ(DropDown(*box), QStringList({"C:\\data\\x.gdb"}));

    form->show();
    LoseFocus(*box);
    // The hint is treated like any text: leaving the box untouched remembers it.
    EXPECT_EQ(box->History()->Entries(), QStringList({"C:\\data\\x.gdb", hint}));
}

// Typing help: what each key leaves in the box, with C:\data\x.gdb remembered.
class HistoryTypingTest : public HistoryComboBoxTest {
protected:
    void SetUp() override {
        HistoryComboBoxTest::SetUp();
        // Both entries begin with "C:\dat" and then part, so typing further can move the
        // completion from one to the other. The file has to exist before the box is made.
        WriteFile("DBOrigen", "C:\\data\\x.gdb\r\nC:\\datos\\y.gdb\r\n");
        box_ = MakeBox("DBOrigen");
    }
    void TearDown() override {
        // The box goes before the base class saves the lists, as the windows do at program end.
        box_.reset();
        HistoryComboBoxTest::TearDown();
    }
    QString Selected() const { return box_->lineEdit()->selectedText(); }

    std::unique_ptr<THistoryComboBox> box_;
};

TEST_F(HistoryTypingTest, TypingTheStartOfAnEntryCompletesItWithTheTailSelected) {
    QTest::keyClicks(box_.get(), "C:\\d");
    // Each key completes anew. After "C:\d" the first entry that fits is C:\data\x.gdb; the four
    // typed characters stay unselected and the selection starts at position 4.
    EXPECT_EQ(box_->Text(), "C:\\data\\x.gdb");
    EXPECT_EQ(Selected(), "ata\\x.gdb");
    EXPECT_EQ(box_->lineEdit()->selectionStart(), 4);

    // The next character replaces the selected tail and is completed anew.
    QTest::keyClicks(box_.get(), "atos");
    // "C:\data" still fits up to "C:\dat"; the "o" then moves the completion to C:\datos\y.gdb.
    EXPECT_EQ(box_->Text(), "C:\\datos\\y.gdb");
    EXPECT_EQ(Selected(), "\\y.gdb");
}

TEST_F(HistoryTypingTest, ADifferentCaseCompletesNothing) {
    QTest::keyClicks(box_.get(), "c:\\d");
    EXPECT_EQ(box_->Text(), "c:\\d");
    EXPECT_EQ(Selected(), QString());
}

TEST_F(HistoryTypingTest, OnlyTheEntryAtTheFoundPlaceIsConsidered) {
    QTest::keyClicks(box_.get(), "C:\\e");  // sorts after every entry
    EXPECT_EQ(box_->Text(), "C:\\e");
}

TEST_F(HistoryTypingTest, BackspaceRemovesTheCompletedTailWithoutCompletingAgain) {
    QTest::keyClicks(box_.get(), "C:\\d");
    // The first Backspace only deletes the selected tail. Completing again here would bring the
    // tail back and make it impossible to erase.
    QTest::keyClick(box_.get(), Qt::Key_Backspace);
    EXPECT_EQ(box_->Text(), "C:\\d");
    QTest::keyClick(box_.get(), Qt::Key_Backspace);
    EXPECT_EQ(box_->Text(), "C:\\");
}

TEST_F(HistoryTypingTest, DeleteNeverCompletes) {
    QTest::keyClicks(box_.get(), "C:\\dQ");  // Q sorts after both entries: no completion
    ASSERT_EQ(box_->Text(), "C:\\dQ");
    // Puts the cursor between d and Q, so Delete removes the Q and leaves "C:\d", a text that
    // would be completed if Delete asked for it.
    QTest::keyClick(box_.get(), Qt::Key_Left);
    QTest::keyClick(box_.get(), Qt::Key_Delete);
    EXPECT_EQ(box_->Text(), "C:\\d");
}

TEST_F(HistoryTypingTest, OnlyAKeyThatTypesACharacterAsksForCompletion) {
    struct Case {
        Qt::Key key;
        bool completes;
    };
    for (const Case& c : {Case{Qt::Key_Escape, false}, Case{Qt::Key_Backspace, false}, Case{Qt::Key_Delete, false},
                          Case{Qt::Key_Left, false}, Case{Qt::Key_Shift, false}, Case{Qt::Key_Enter, true}}) {
        box_->SetText(QString());
        QTest::keyClick(box_.get(), c.key);
        // A key that types a character leaves a request behind, and the next text change uses it,
        // even one made by code. Enter leaves one too, so here the text is completed.
        box_->SetText("C:\\d");  // the next text change, whatever causes it
        EXPECT_EQ(box_->Text() != "C:\\d", c.completes) << QTest::toString(c.key);
    }
}

TEST_F(HistoryTypingTest, TheNextTextChangeClearsAPendingCompletion) {
    QTest::keyClicks(box_.get(), "Q");  // completes nothing
    // The change made by typing Q used up the request although nothing fitted, so this later
    // change by code is left alone.
    box_->SetText("C:\\d");
    EXPECT_EQ(box_->Text(), "C:\\d");
}

TEST_F(HistoryTypingTest, SwitchedOffOrWithAnEmptyListNothingCompletes) {
    box_->setProperty("EnabledTypeHelp", false);
    QTest::keyClicks(box_.get(), "C:\\d");
    EXPECT_EQ(box_->Text(), "C:\\d");

    // This id has no file in the temporary folder, so its list is empty and there is no entry to
    // look at.
    auto empty = MakeBox("DBVacio");
    QTest::keyClicks(empty.get(), "C:\\d");
    EXPECT_EQ(empty->Text(), "C:\\d");
}

}  // namespace
}  // namespace tolvane::settings
