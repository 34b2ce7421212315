// The main window as its description builds it: the texts of our own classes,
// keyboard order, resize rules, the splitters' remembered sizes, the status
// bar's progress bar, the settings of the components without a place on
// screen, and the close button.

#include "MainWindowFixture.h"

#include "forms/ListView.h"
#include "forms/OpenDialog.h"
#include "forms/Panel.h"
#include "forms/StatusBarExtended.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace tolvane::forms {
namespace {

class MainWindowLayoutTest : public test::WindowRun {
protected:
    // Shows the window and waits until it is laid out.
    TFormMain& ShownWindow() {
        TFormMain& w = MakeWindow();
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return w;
    }
};

QString TextOf(QObject* object) {
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo->currentText();
    for (const char* property : {"text", "PanelText", "Title"})
        if (object->metaObject()->indexOfProperty(property) >= 0) return object->property(property).toString();
    return {};
}

// The texts that our own classes take from the description (the status bar's
// panel, the path boxes, the file dialog) and the ones the form-state saver
// remembers, whose built-in values are what a first start shows. The texts of
// plain labels, buttons and boxes are the description's alone.
TEST_F(MainWindowLayoutTest, TextsOfOurOwnClassesAndRememberedTextsHaveTheirBuiltInValues) {
    TFormMain& w = MakeWindow();
    const std::pair<const char*, const char*> texts[] = {
        {"StatusBar", "Progreso Importacion:"},
        {"HistoryComboBoxOrigen", "Haga doble click aquí para elegir DB origen"},
        {"HistoryComboBoxDestino", "Haga doble click aquí para elegir DB destino"},
        {"OpenDialogGDB", "Base de Datos Interbase"},
        {"EditUsername", "Username"},
        {"EditPassword", "Password"},
        {"EditUserDestino", "Username"},
        {"EditPasswordDestino", "Password"},
    };
    for (const auto& [name, text] : texts) {
        QObject* component = w.findChild<QObject*>(name);
        ASSERT_NE(component, nullptr) << name;
        EXPECT_EQ(TextOf(component), QString::fromUtf8(text)) << name;
    }
    // The destination's second column holds the paired origin field.
    EXPECT_EQ(w.ListViewCamposOrigen->columnCount(), 1);
    EXPECT_EQ(w.ListViewCamposDestino->columnCount(), 2);
    EXPECT_EQ(w.ListViewCamposOrigen->ColumnWidths(), QStringList({"220"}));
    EXPECT_EQ(w.ListViewCamposDestino->ColumnWidths(), QStringList({"170", "160"}));
    // Masked boxes: the saver keeps their texts only in protected form.
    EXPECT_EQ(w.EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.EditPasswordDestino->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.HistoryComboBoxOrigen->property("HistoryId").toString(), "DBOrigen");
    EXPECT_EQ(w.HistoryComboBoxDestino->property("HistoryId").toString(), "DBDestino");
    for (auto* button : {w.RadioButton1, w.RadioButton4}) EXPECT_TRUE(button->isChecked());
    // The dialect handlers take the dialect from the button's Tag.
    for (auto* button : {w.RadioButton1, w.RadioButton2, w.RadioButton3, w.RadioButton4, w.RadioButton5, w.RadioButton6})
        EXPECT_EQ(button->property("Tag").toInt(), button->text().toInt());
}

TEST_F(MainWindowLayoutTest, KeyboardOrderRunsThroughTheOriginTheDestinationAndTheBottomStrip) {
    TFormMain& w = MakeWindow();
    const QList<QWidget*> expected{
        w.HistoryComboBoxOrigen,  w.RadioButton1,       w.RadioButton2,        w.RadioButton3,
        w.ComboBoxCharsetOrigen,
        w.EditUsername,           w.EditPassword,       w.ListBoxTablasOrigen, w.ListViewCamposOrigen,
        w.HistoryComboBoxDestino, w.RadioButton4,       w.RadioButton5,        w.RadioButton6,
        w.ComboBoxCharsetDestino,
        w.EditUserDestino,        w.EditPasswordDestino, w.ListBoxTablasDestino, w.ListViewCamposDestino,
        w.BitBtn1,                w.BitBtn2,            w.BitBtn3,             w.BitBtn4,
        w.CheckBoxLimpiar,        w.RadioButtonEnglish, w.RadioButtonEspanol};
    QList<QWidget*> chain;
    QWidget* widget = w.HistoryComboBoxOrigen;
    do {
        if (expected.contains(widget) && !chain.contains(widget)) chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != w.HistoryComboBoxOrigen && chain.size() < expected.size());
    EXPECT_EQ(chain, expected);
    // The flat buttons take no focus.
    EXPECT_EQ(w.ToolbarButton971->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.ToolbarButton972->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowLayoutTest, TheWindowComesUpWithItsDesignedSizes) {
    TFormMain& w = ShownWindow();
    // Only the height may grow at the first start (for the field lists).
    EXPECT_EQ(w.width(), 732);
    EXPECT_GE(w.height(), 452);
    EXPECT_EQ(w.Panel14->height(), 23);
    EXPECT_EQ(w.Panel1->height(), 41);
    EXPECT_EQ(w.StatusBar->height(), 19);
    EXPECT_EQ(w.Panel5->width(), 452);  // five buttons: "Importar Base" beside "Importar Tabla"
    EXPECT_EQ(w.Panel5->geometry().right(), w.Panel1->width() - 1);
    EXPECT_EQ(w.PanelOrigen->width(), 266);
    EXPECT_EQ(w.Panel3->height(), 90);
    EXPECT_EQ(w.Panel4->height(), 90);
    EXPECT_EQ(w.PanelTablasOrigen->height(), 195);
    EXPECT_EQ(w.PanelTablasDestino->height(), 195);
    EXPECT_EQ(w.Splitter1->handleWidth(), 2);
    EXPECT_EQ(w.Splitter2->handleWidth(), 3);
    EXPECT_EQ(w.ProgressBar->geometry(), QRect(110, 5, w.StatusBar->width() - 130, 11));
    EXPECT_EQ(w.HistoryComboBoxOrigen->width(), w.GroupBoxOrigen->width() - 18);
    EXPECT_EQ(w.HistoryComboBoxDestino->width(), w.GroupBoxDestino->width() - 18);
    // The components without a place on screen stay hidden.
    EXPECT_FALSE(w.OpenDialogGDB->isVisible());
    EXPECT_FALSE(w.PopupMenuTablaDestino->isVisible());
}

// With nothing remembered, both field lists show eight fields whole; once
// the user has sized the window, that size comes back instead.
TEST_F(MainWindowLayoutTest, TheFirstStartShowsEightFieldsInEachListAndARememberedSizeRules) {
    {
        TFormMain& w = ShownWindow();
        EXPECT_EQ(w.width(), 732);
        EXPECT_EQ(w.PanelTablasOrigen->height(), 195);
        EXPECT_EQ(w.PanelTablasDestino->height(), 195);
        EXPECT_EQ(w.Panel3->height(), 90);
        for (TListView* list : {w.ListViewCamposOrigen, w.ListViewCamposDestino}) {
            SCOPED_TRACE(list->objectName().toStdString());
            for (int field = 1; field <= 9; ++field)
                new QTreeWidgetItem(list, QStringList{QStringLiteral("CAMPO_%1").arg(field)});
            const QRect eighth = list->visualItemRect(list->topLevelItem(7));
            EXPECT_GE(eighth.top(), 0);
            EXPECT_LE(eighth.bottom(), list->viewport()->height() - 1)
                << "the viewport is " << list->viewport()->height() << " pixels high";
            EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        }
        w.resize(700, 380);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == QSize(700, 380); }));
        window_.reset();  // remembers the size
    }
    TFormMain& w = ShownWindow();
    EXPECT_EQ(w.size(), QSize(700, 380));
}

TEST_F(MainWindowLayoutTest, ResizeRulesKeepThePathBoxesAndTheProgressBarAsWideAsTheirRoom) {
    TFormMain& w = ShownWindow();
    // A status bar of 300 pixels.
    w.StatusBar->resize(300, w.StatusBar->height());
    EXPECT_EQ(w.ProgressBar->width(), 170);

    w.resize(900, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.StatusBar->width() == 900; }));
    EXPECT_EQ(w.ProgressBar->width(), 770);
    EXPECT_EQ(w.HistoryComboBoxOrigen->width(), w.GroupBoxOrigen->width() - 18);
    EXPECT_EQ(w.HistoryComboBoxDestino->width(), w.GroupBoxDestino->width() - 18);
    EXPECT_EQ(w.HistoryComboBoxDestino->width(), 900 - 266 - 2 - 2 * 5 - 2 - 18);
    // The origin column and the table lists keep their sizes; the rest grows.
    EXPECT_EQ(w.PanelOrigen->width(), 266);
    EXPECT_EQ(w.PanelTablasOrigen->height(), 195);
    EXPECT_EQ(w.PanelTablasDestino->height(), 195);

    // Dragging the origin column wider widens its path box.
    w.Splitter1->setSizes({400, 900 - 400 - w.Splitter1->handleWidth()});
    EXPECT_EQ(w.HistoryComboBoxOrigen->width(), w.GroupBoxOrigen->width() - 18);
    EXPECT_EQ(w.HistoryComboBoxOrigen->width(), 400 - 2 - 2 * 5 - 18);
}

TEST_F(MainWindowLayoutTest, RememberedSizesSetThroughPropertiesMoveTheSplitters) {
    TFormMain& w = MakeWindow();
    // As the form-state saver restores them: after creation, before showing.
    ASSERT_TRUE(w.setProperty("Width", 800));
    ASSERT_TRUE(w.setProperty("Height", 550));
    ASSERT_TRUE(w.PanelOrigen->setProperty("Width", 300));
    ASSERT_TRUE(w.PanelTablasOrigen->setProperty("Height", 150));
    ASSERT_TRUE(w.PanelTablasDestino->setProperty("Height", 240));
    EXPECT_EQ(w.PanelTablasOrigen->property("Height").toInt(), 150);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.size(), QSize(800, 550));
    EXPECT_EQ(w.PanelOrigen->width(), 300);
    EXPECT_EQ(w.PanelTablasOrigen->height(), 150);
    EXPECT_EQ(w.PanelTablasDestino->height(), 240);

    // And once shown, as a user's drag would.
    w.PanelTablasOrigen->setProperty("Height", 210);
    EXPECT_EQ(w.PanelTablasOrigen->height(), 210);
    EXPECT_EQ(w.PanelTablasOrigen->property("Height").toInt(), 210);
    w.PanelOrigen->setProperty("Width", 280);
    EXPECT_EQ(w.PanelOrigen->property("Width").toInt(), 280);
    // A value beyond the room takes all of it, no more.
    w.PanelTablasOrigen->setProperty("Height", 5000);
    EXPECT_EQ(w.PanelTablasOrigen->height() + w.Panel9->height() + w.Splitter2->handleWidth(), w.Splitter2->height());
}

TEST_F(MainWindowLayoutTest, TheProgressBarFollowsTheImportAndRepaintsOnlyWhenItShows) {
    TFormMain& w = ShownWindow();
    TProgressBar& bar = *w.ProgressBar;
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.Step(), 1);
    data::ProgressSink& sink = bar;
    int shown = 0;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&] { ++shown; });

    const int rows = 1'000'000;
    sink.SetMaximum(rows);
    for (int i = 0; i < rows / 2; ++i) sink.StepIt();
    EXPECT_EQ(bar.Position(), rows / 2);
    EXPECT_NEAR(bar.value(), rows / 2, rows / bar.width() + 1);
    for (int i = rows / 2; i < rows; ++i) sink.StepIt();
    EXPECT_EQ(bar.Position(), rows);
    EXPECT_EQ(bar.value(), rows);
    EXPECT_LE(shown, bar.width() + 2);
    // Past the end it stays at the end.
    sink.StepIt();
    EXPECT_EQ(bar.Position(), rows);

    sink.SetPosition(0);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.Position(), 0);
}

TEST_F(MainWindowLayoutTest, ComponentsWithoutAPlaceOnScreenCarryTheirSettings) {
    TFormMain& w = MakeWindow();
    EXPECT_EQ(w.OpenDialogGDB->Filter(), "Archivos Interbase/Firebird (*.gdb *.fdb)|*.gdb;*.fdb|Todos los Archivos (*.*)|*.*");
    EXPECT_EQ(w.OpenDialogGDB->DefaultExt(), "gdb");
    EXPECT_EQ(w.OpenDialogGDB->Options(), TOpenDialog::ofHideReadOnly | TOpenDialog::ofPathMustExist |
                                              TOpenDialog::ofFileMustExist | TOpenDialog::ofEnableSizing);

    EXPECT_EQ(w.PopupMenuTablaDestino->actions(), QList<QAction*>({w.LimpiarTabla1}));
    EXPECT_EQ(w.PopupMenuCamposDestino->actions(), QList<QAction*>({w.Limpiarmapeo1, w.Campoclave1}));
    EXPECT_TRUE(w.Campoclave1->isCheckable());
    EXPECT_EQ(w.ListBoxTablasDestino->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(w.ListViewCamposDestino->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(w.ListBoxTablasOrigen->contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST_F(MainWindowLayoutTest, TheCloseButtonClosesTheWindow) {
    TFormMain& w = ShownWindow();
    QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

TEST(OpenDialogFilter, TurnsThePairsIntoQtNameFilters) {
    EXPECT_EQ(TOpenDialog::QtNameFilters("Archivos Interbase (*.gdb)|*.gdb|Todos los Archivos (*.*)|*.*"),
              QStringList({"Archivos Interbase (*.gdb) (*.gdb)", "Todos los Archivos (*.*) (*)"}));
    EXPECT_EQ(TOpenDialog::QtNameFilters("Bases (*.gdb;*.fdb)|*.gdb;*.fdb"), QStringList({"Bases (*.gdb;*.fdb) (*.gdb *.fdb)"}));
    EXPECT_EQ(TOpenDialog::QtNameFilters(""), QStringList());
    EXPECT_EQ(TOpenDialog::QtNameFilters("Sin patrones"), QStringList());
}

}  // namespace
}  // namespace tolvane::forms
