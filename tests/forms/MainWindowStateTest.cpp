// The main window's remembered state: its form-state saver stores what the
// description lists when the window goes, and the next window comes back
// with it, the dialect handlers running for the restored buttons.

#include "MainWindowFixture.h"

#include "forms/Panel.h"
#include "platform/Registry.h"
#include "settings/IniPropSav.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace tolvane::forms {
namespace {

using platform::RegType;

// Both tests build the window with MakeWindow. The second builds two in turn, so what the later
// one shows has to come from storage that outlives the first, which Stored reads directly.
class MainWindowStateTest : public test::WindowRun {
protected:
    // Looks the value up in the registry without going through the saver. The section is the last
    // part of the key, as in ...\Tolvane\RadioButton3 with the value Checked, and an empty
    // optional means nothing was stored.
    static std::optional<platform::RegValue> Stored(const QString& section, const QString& name) {
        return platform::Registry().ReadValue("Software\\Zelkor\\Tolvane\\" + section, name);
    }
};

TEST_F(MainWindowStateTest, TheSaverCarriesTheDescriptionsSettings) {
    TFormMain& w = MakeWindow();
    ASSERT_NE(w.INIPropSav, nullptr);
    EXPECT_TRUE(w.INIPropSav->UseRegistry());
    EXPECT_EQ(w.INIPropSav->CompanyName(), "Zelkor");
    EXPECT_EQ(w.INIPropSav->ProductName(), "Tolvane");
    const QStringList properties = w.INIPropSav->Properties();
    const QStringList sections = w.INIPropSav->Sections();
    ASSERT_EQ(properties.size(), 27);
    EXPECT_EQ(properties.first(), "Form+Height");
    EXPECT_EQ(properties.last(), "SaveDialogTrabajo+FileName");
    ASSERT_EQ(sections.size(), properties.size());
    // The two lists run in parallel, entry i of one belonging to entry i of the other:
    // "Form+Height" goes with "Form+Height=.1#1". The size check above keeps the index in range.
    for (int i = 0; i < properties.size(); ++i) EXPECT_EQ(sections[i], properties[i] + "=.1#1");
}

TEST_F(MainWindowStateTest, TheWindowComesBackAsItWasLeft) {
    {
        TFormMain& w = MakeWindow();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.RadioButton3, Qt::LeftButton);
        QTest::mouseClick(w.RadioButton5, Qt::LeftButton);
        QTest::mouseClick(w.RadioButtonDejar, Qt::LeftButton);
        w.ComboBoxCharsetOrigen->setCurrentText("WIN1252");
        w.HistoryComboBoxOrigen->setEditText("/datos/origen.fdb");
        w.HistoryComboBoxDestino->setEditText("servidor:/datos/destino.fdb");
        w.EditUsername->setText("ana");
        w.EditPassword->setText("secreta");
        w.EditUserDestino->setText("SYSDBA");
        w.EditPasswordDestino->setText("");
        w.CheckBoxLimpiar->setChecked(true);
        w.resize(700, 500);
        // A window system may apply a resize later, so the new size has to be in force before the
        // window goes and its state is stored.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == QSize(700, 500); }));
        // QWidget's own lower-case width is read-only, hence the capitalised property. The check
        // on width() at the end shows that it reaches the real geometry.
        w.PanelOrigen->setProperty("Width", 300);
        w.PanelTablasOrigen->setProperty("Height", 150);
        // Destroying the window is what stores its state. The reference w dangles from here on,
        // which is why this run has its own block.
        window_.reset();
    }
    ASSERT_TRUE(Stored("RadioButton3", "Checked").has_value());
    EXPECT_EQ(Stored("RadioButton3", "Checked")->AsText(), "True");
    EXPECT_EQ(Stored("PanelTablasOrigen", "Height")->AsText(), "150");
    const auto password = Stored("EditPassword", "Text");
    ASSERT_TRUE(password.has_value());
    // The password is kept as binary data, and its typed characters must not appear in those
    // bytes.
    EXPECT_EQ(password->type, RegType::Binary);
    EXPECT_FALSE(password->data.contains("secreta"));

    // The next run: a new data module, its connections at dialect 1.
    dataModule_.reset();
    TFormMain& w = MakeWindow();
    EXPECT_TRUE(w.RadioButton3->isChecked());
    EXPECT_TRUE(w.RadioButton5->isChecked());
    EXPECT_TRUE(w.RadioButtonDejar->isChecked());
    EXPECT_FALSE(w.RadioButtonRechazar->isChecked());
    // The data module is new, so 3 and 2 can only come from handlers run for the restored buttons,
    // not from the clicks of the first run.
    EXPECT_EQ(DataModule().IBDatabaseOrigen.SQLDialect(), 3);
    EXPECT_EQ(DataModule().IBDatabaseDestino.SQLDialect(), 2);
    EXPECT_EQ(w.ComboBoxCharsetOrigen->currentText(), "WIN1252");
    EXPECT_EQ(w.ComboBoxCharsetDestino->currentText(), "UTF8");
    EXPECT_EQ(w.HistoryComboBoxOrigen->currentText(), "/datos/origen.fdb");
    EXPECT_EQ(w.HistoryComboBoxDestino->currentText(), "servidor:/datos/destino.fdb");
    EXPECT_EQ(w.EditUsername->text(), "ana");
    EXPECT_EQ(w.EditPassword->text(), "secreta");
    // An emptied box was stored as empty and must come back so, not with the text a new window
    // starts with.
    EXPECT_EQ(w.EditPasswordDestino->text(), "");
    EXPECT_TRUE(w.CheckBoxLimpiar->isChecked());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Sizes are compared only once the window is exposed, as showing it can still change the
    // layout.
    EXPECT_EQ(w.size(), QSize(700, 500));
    EXPECT_EQ(w.PanelOrigen->width(), 300);
    EXPECT_EQ(w.PanelTablasOrigen->height(), 150);
    // The language buttons are not remembered.
    EXPECT_FALSE(Stored("RadioButtonEnglish", "Checked").has_value());
    EXPECT_TRUE(messages_.All().empty());
}

}  // namespace
}  // namespace tolvane::forms
