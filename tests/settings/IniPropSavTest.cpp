// The form-state saver's runs against a private registry hive: what a window
// remembers, where it goes, and what a run does with bad or missing values.
#include "IniPropSavTestForm.h"

#include "platform/Registry.h"
#include "settings/ExtIniFile.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSettings>

using tolvane::platform::RegType;
using tolvane::platform::RegValue;
using tolvane::platform::Registry;
using tolvane::settings::ConvertError;
using tolvane::settings::EINIPropSav;
using tolvane::settings::TINIPropSav;
using namespace tolvane::test;

namespace {

// Loads like a window being created; the caller deletes the form to save.
std::unique_ptr<MainForm> CreateMainForm(const QStringList& properties = kMainProperties,
                                         const QStringList& sections = AllOn(kMainProperties)) {
    // BuildMainForm has already called the saver's Loaded(), so the hooks are in place when
    // Created() fires OnCreate and the load run starts. Properties and Sections are paired by
    // position, and the default for sections covers kMainProperties, so a caller that passes its
    // own properties must pass the matching sections too.
    auto m = BuildMainForm(properties, sections);
    m->form->Created();
    return m;
}

// GoogleTest builds the fixture anew for each test, so the hive behind the inherited home member
// starts without values from the test before.
class IniPropSavTest : public SaverTest {};

// With nothing stored, the load run must leave the sizes and texts set by BuildMainForm alone. It
// creates the main key but no subkeys; those appear with the save that the window's destruction
// starts.
TEST_F(IniPropSavTest, FirstStartKeepsTheDesignAndTheFirstSaveWritesEverySubKey) {
    auto m = CreateMainForm();
    EXPECT_EQ(m->form->size(), QSize(632, 452));
    EXPECT_EQ(m->user->text(), "Username");
    EXPECT_TRUE(m->dialect[0]->isChecked());
    EXPECT_TRUE(Registry().KeyExists(kKey));  // the load run made the key
    EXPECT_EQ(Registry().SubKeys(kKey), QStringList());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the hourglass is gone again

    // ~TestForm fires OnDestroy before the child widgets are gone, so the save can still read
    // them. The log and the hive outlive the window and can be checked afterwards.
    delete m->form;
    // The thirteen entries give ten subkeys, because the four Form entries share one. The window's
    // object name is FormMain, yet its values lie under Form, the name used in the entries. Panel2
    // and Panel9 have no entry and so leave no key.
    EXPECT_EQ(Registry().SubKeys(kKey),
              QStringList({"CheckBoxLimpiar", "EditPassword", "EditUsername", "Form", "HistoryComboBoxOrigen",
                           "PanelOrigen", "PanelTablasOrigen", "RadioButton1", "RadioButton2", "RadioButton3"}));
    EXPECT_EQ(Stored("Form", "Height"), RegValue::Text("452"));
    EXPECT_EQ(Stored("Form", "Width"), RegValue::Text("632"));
    EXPECT_EQ(Stored("CheckBoxLimpiar", "Checked"), RegValue::Text("False"));
    EXPECT_EQ(Stored("RadioButton1", "Checked"), RegValue::Text("True"));
    EXPECT_EQ(Stored("EditUsername", "Text"), RegValue::Text("Username"));
    EXPECT_EQ(Stored("HistoryComboBoxOrigen", "Text"), RegValue::Text("Haga doble click aquí para elegir DB origen"));
}

// The first window is changed and deleted, which saves it; the second is built with the design
// values again, so whatever differs from the design there must have come from the store.
TEST_F(IniPropSavTest, TheNextWindowComesBackAsTheLastOneWasLeft) {
    auto first = CreateMainForm();
    first->form->show();
    first->form->move(40, 30);
    first->form->resize(700, 500);
    // The resize has to reach the layouts before sizes() is read below, or the sums would come
    // from the old geometry.
    QApplication::processEvents();
    // The second size is the rest of the current total, so the sum stays the same and the splitter
    // has no surplus to spread over its panes. That keeps the first pane at exactly 300.
    first->columns->setSizes({300, first->columns->sizes().at(0) + first->columns->sizes().at(1) - 300});
    first->rows->setSizes({150, first->rows->sizes().at(0) + first->rows->sizes().at(1) - 150});
    first->path->setEditText("/datos/origen.fdb");
    first->user->setText("SYSDBA");
    first->clear->setChecked(true);
    first->dialect[2]->setChecked(true);
    delete first->form;
    EXPECT_EQ(StoredText("PanelOrigen", "Width"), "300");
    EXPECT_EQ(StoredText("PanelTablasOrigen", "Height"), "150");

    auto next = CreateMainForm();
    next->form->show();
    QApplication::processEvents();
    EXPECT_EQ(next->form->size(), QSize(700, 500));
    EXPECT_EQ(next->form->pos(), QPoint(40, 30));
    EXPECT_EQ(next->columns->sizes().at(0), 300);  // splitter positions, restored before the window was shown
    EXPECT_EQ(next->rows->sizes().at(0), 150);
    EXPECT_EQ(next->path->currentText(), "/datos/origen.fdb");
    EXPECT_EQ(next->user->text(), "SYSDBA");
    EXPECT_TRUE(next->clear->isChecked());
    EXPECT_TRUE(next->dialect[2]->isChecked());
    EXPECT_FALSE(next->dialect[0]->isChecked());
    // The window's dialect handler ran for the restored button, as for a click.
    EXPECT_EQ(next->dialectClicks[2], 1);
    // MainForm counts clicked, which Qt's setChecked does not emit, so restoring a radio button
    // takes more than setting its state. Button 1 loses its check through the group's exclusivity
    // and must not count as clicked.
    EXPECT_EQ(next->dialectClicks[0] + next->dialectClicks[1], 0);
    delete next->form;
}

// "abc" is no number, so the load leaves the height at 452. The save on destruction then writes
// the current height over the bad text, and the store is valid again.
TEST_F(IniPropSavTest, AValueThatIsNotValidIsIgnoredAndRewrittenAtTheNextSave) {
    Store("Form", "Height", RegValue::Text("abc"));
    auto m = CreateMainForm();
    EXPECT_EQ(m->form->height(), 452);
    delete m->form;
    EXPECT_EQ(Stored("Form", "Height"), RegValue::Text("452"));
}

// One stored text and the state it must give RadioButton2. GoogleTest finds the friend PrintTo by
// argument lookup and shows the text when a case fails.
struct CheckedCase {
    const char* stored;
    bool secondChecked;
    friend void PrintTo(const CheckedCase& c, std::ostream* os) { *os << c.stored; }
};

class IniPropSavCheckedTest : public SaverTest, public ::testing::WithParamInterface<CheckedCase> {};

// RadioButton2 is unchecked by design and RadioButton1 checked. "TRUE" checks the second, and the
// group's exclusivity clears the first; "yes", "1" and the empty text leave the design as it was,
// which is why the two expectations are opposites.
TEST_P(IniPropSavCheckedTest, BooleansAreReadWithoutLetterCase) {
    Store("RadioButton2", "Checked", RegValue::Text(GetParam().stored));
    auto m = CreateMainForm();
    EXPECT_EQ(m->dialect[1]->isChecked(), GetParam().secondChecked);
    EXPECT_EQ(m->dialect[0]->isChecked(), !GetParam().secondChecked);
    delete m->form;
}

INSTANTIATE_TEST_SUITE_P(Texts, IniPropSavCheckedTest,
                         ::testing::Values(CheckedCase{"True", true}, CheckedCase{"true", true},
                                           CheckedCase{"TRUE", true}, CheckedCase{"False", false},
                                           CheckedCase{"yes", false}, CheckedCase{"1", false},
                                           CheckedCase{"", false}));

// A single pair of entries and what it must do. In the Sections text the digit after the dot
// switches saving and the digit after "#" switches loading: ".0#1" is loaded but not saved, ".1#0"
// the reverse.
struct SwitchCase {
    const char* properties;
    const char* sections;
    bool loaded;
    bool saved;
    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.sections; }
};

class IniPropSavSwitchTest : public SaverTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(IniPropSavSwitchTest, TheSwitchesSayWhetherAnEntryIsLoadedAndSaved) {
    const SwitchCase& c = GetParam();
    // The place to prepare is cut out of the Sections entry. For "FormDatos+Height=.1#1" the part
    // before the plus gives FormDatos; the rest, "Height=.1#1", is cut at the first "=" or "." and
    // gives Height.
    const QString section = QString(c.sections).section('+', 0, 0);
    const QString ident = QString(c.sections).section('+', 1).section(QRegularExpression("[=.]"), 0, 0);
    // Three different heights tell the outcomes apart: 452 is the design, 300 the stored value and
    // 350 the size before the save. A height of 300 after creation means the entry was loaded, and
    // a stored 350 at the end means it was saved.
    Store(section, ident, RegValue::Text("300"));
    auto m = CreateMainForm({c.properties}, {c.sections});
    EXPECT_EQ(m->form->height() == 300, c.loaded);
    m->form->resize(632, 350);
    delete m->form;
    EXPECT_EQ(StoredText(section, ident), c.saved ? "350" : "300");
}

// The last row shows that the two halves are independent: the property is found as "height" in
// spite of its letter case, while the value lives under FormDatos, which need not be the name of a
// component.
INSTANTIATE_TEST_SUITE_P(
    Entries, IniPropSavSwitchTest,
    ::testing::Values(SwitchCase{"Form+Height", "Form+Height=.1#1", true, true},
                      SwitchCase{"Form+Height", "Form+Height=.0#1", true, false},
                      SwitchCase{"Form+Height", "Form+Height=.1#0", false, true},
                      SwitchCase{"Form+Height", "Form+Height=.1", false, true},  // no "#": never loaded
                      SwitchCase{"Form+Height", "X+Y=.1", false, true},          // saved under X, Y
                      SwitchCase{"Form+Height", "Form+Height=.0#0", false, false},
                      SwitchCase{"Form+height", "FormDatos+Height=.1#1", true, true}));  // names without letter case

// Nothing in the window is called "Nothing", and its entry comes first, so the second one must
// still be handled with its own Sections partner. The save must not leave an empty key for the
// missing component either.
TEST_F(IniPropSavTest, EntriesOfAMissingComponentAreSkippedAndTheRestGoesOn) {
    Store("EditUsername", "Text", RegValue::Text("SYSDBA"));
    auto m = CreateMainForm({"Nothing+Text", "EditUsername+Text"}, {"Nothing+Text=.1#1", "EditUsername+Text=.1#1"});
    EXPECT_EQ(m->user->text(), "SYSDBA");
    delete m->form;
    EXPECT_FALSE(Registry().KeyExists(kKey + "\\Nothing"));
}

// The Form entry stands between the two of EditUsername, so a run that followed the list would
// give another order. Grouping by component brings MaxLength forward, ahead of Text and of Form.
TEST_F(IniPropSavTest, AComponentIsVisitedOnceInTheOrderOfItsFirstEntryItsPropertiesInAlphabeticalOrder) {
    Store("EditUsername", "Text", RegValue::Text("SYSDBA"));
    Store("EditUsername", "MaxLength", RegValue::Text("20"));
    auto m = BuildMainForm({"EditUsername+Text", "Form+Height", "EditUsername+MaxLength"},
                           {"EditUsername+Text=.1#1", "Form+Height=.1#1", "EditUsername+MaxLength=.1#1"});
    QStringList loaded;
    // The handler has to be set before Created(), because the load run happens inside it; hence
    // BuildMainForm here and not CreateMainForm.
    m->saver->OnLoadProperty = [&](TINIPropSav* sender, QObject* component, const QString& name) {
        EXPECT_EQ(sender, m->saver);
        loaded << component->objectName() + "." + name;
    };
    m->form->Created();
    // The event reports Qt's own spelling, maxLength and text, although the entries say MaxLength
    // and Text, and it passes the window under its object name. Height is reported even though
    // nothing is stored for it.
    EXPECT_EQ(loaded, QStringList({"EditUsername.maxLength", "EditUsername.text", "FormMain.Height"}));
    EXPECT_EQ(m->user->maxLength(), 20);
    delete m->form;
}

// Properties follows the new object name, so the component is still found, while Sections keeps
// the old one. The value therefore stays where the next window, built with the designed name, will
// look for it.
TEST_F(IniPropSavTest, ARenamedComponentKeepsItsStoragePlace) {
    auto m = CreateMainForm({"EditUsername+Text"}, {"EditUsername+Text=.1#1"});
    m->user->setObjectName("EditUsuario");
    m->user->setText("SYSDBA");
    EXPECT_EQ(m->saver->Properties(), QStringList({"EditUsuario+Text"}));
    EXPECT_EQ(m->saver->Sections(), QStringList({"EditUsername+Text=.1#1"}));
    delete m->form;
    EXPECT_EQ(StoredText("EditUsername", "Text"), "SYSDBA");
    EXPECT_FALSE(Registry().KeyExists(kKey + "\\EditUsuario"));
}

TEST_F(IniPropSavTest, ADestroyedComponentLeavesBothLists) {
    auto m = CreateMainForm({"EditUsername+Text", "Form+Height", "EditUsername+MaxLength"},
                            {"EditUsername+Text=.1#1", "Form+Height=.1#1", "EditUsername+MaxLength=.1#1"});
    // The entries of the line edit stand first and third. Both lists must lose the same positions,
    // or Form+Height would be paired with a storage place that is not its own. From here on
    // m->user dangles and must not be used.
    delete m->user;
    EXPECT_EQ(m->saver->Properties(), QStringList({"Form+Height"}));
    EXPECT_EQ(m->saver->Sections(), QStringList({"Form+Height=.1#1"}));
    delete m->form;
}

TEST_F(IniPropSavTest, APasswordIsNeverStoredInTheClear) {
    auto first = CreateMainForm();
    first->password->setText("s3cr3t-Clave");
    delete first->form;
    auto stored = Stored("EditPassword", "Text");
    // An assertion that ends the test, since the next line dereferences the optional.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, RegType::Binary);
    // The whole hive file is searched, not just this value, so a copy of the password left
    // anywhere else in it would be noticed.
    EXPECT_FALSE(HiveBytes().contains("s3cr3t-Clave"));

    auto next = CreateMainForm();
    EXPECT_EQ(next->password->text(), "s3cr3t-Clave");
    delete next->form;
}

// A text value in the password's place is accepted as it is, so an existing store keeps working.
// The save on destruction replaces it with a binary value, and the old text must be gone from the
// hive file.
TEST_F(IniPropSavTest, APasswordFoundInTheClearIsReadAndProtectedAtTheNextSave) {
    Store("EditPassword", "Text", RegValue::Text("masterkey"));
    auto m = CreateMainForm();
    EXPECT_EQ(m->password->text(), "masterkey");
    delete m->form;
    EXPECT_EQ(Stored("EditPassword", "Text")->type, RegType::Binary);
    EXPECT_FALSE(HiveBytes().contains("masterkey"));
}

// Each kind in the set changes how its values are stored: the height becomes DWord 400, the check
// state counts as an enumeration and becomes DWord 1, and the opacity becomes the 8 bytes of a
// double. The text belongs to none of these kinds and stays text.
TEST_F(IniPropSavTest, RawDataKindsAreStoredAsBinaryNumbers) {
    const QStringList properties = {"Form+Height", "Form+WindowOpacity", "CheckBoxLimpiar+Checked", "EditUsername+Text"};
    auto first = BuildMainForm(properties, AllOn(properties));
    first->saver->SetStoreAsRawData(TINIPropSav::npInteger | TINIPropSav::npEnumeration | TINIPropSav::npFloat);
    first->form->Created();
    first->form->resize(632, 400);
    first->form->setWindowOpacity(0.5);
    first->clear->setChecked(true);
    delete first->form;
    EXPECT_EQ(Stored("Form", "Height"), RegValue::DWord(400));
    EXPECT_EQ(Stored("CheckBoxLimpiar", "Checked"), RegValue::DWord(1));
    EXPECT_EQ(Stored("Form", "WindowOpacity")->type, RegType::Binary);
    EXPECT_EQ(Stored("Form", "WindowOpacity")->data.size(), 8);
    EXPECT_EQ(Stored("EditUsername", "Text"), RegValue::Text("Username"));

    auto next = BuildMainForm(properties, AllOn(properties));
    // The same set, given by its key names through the Qt property. The reading window needs it as
    // well: without it a number is refused where text is expected, as the error event test shows
    // with a DWord for Checked.
    next->saver->setProperty("StoreAsRawData", "npInteger|npEnumeration|npFloat");
    next->form->Created();
    EXPECT_EQ(next->form->height(), 400);
    EXPECT_TRUE(next->clear->isChecked());
    delete next->form;
}

// Two bad values fail in different ways. The text "abc" is read but can't be converted, so the
// event gets the text itself; the DWord fails already in the read, so the event gets the default.
// Properties with no stored value are not failures, hence exactly two.
TEST_F(IniPropSavTest, EveryPropertyThatFailsIsOfferedToTheErrorEvents) {
    Store("Form", "Height", RegValue::Text("abc"));
    Store("CheckBoxLimpiar", "Checked", RegValue::DWord(1));  // a number where text belongs
    auto m = BuildMainForm();
    struct Failure {
        QObject* component;
        QString prop, value, message;
    };
    // The vectors are captured by reference and must outlive the form, as its destruction starts
    // another save run that can call the handlers again. The message is copied because the
    // exception ends with the event.
    std::vector<Failure> failures;
    m->saver->OnLoadPropertyError = [&](TINIPropSav*, QObject* c, const QString& p, const QString& v,
                                        const std::exception& e) { failures.push_back({c, p, v, e.what()}); };
    m->form->Created();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].component, m->form);
    EXPECT_EQ(failures[0].prop, "Height");
    EXPECT_EQ(failures[0].value, "abc");
    EXPECT_TRUE(failures[0].message.contains("abc"));
    EXPECT_EQ(failures[1].component, m->clear);
    EXPECT_EQ(failures[1].value, "False");  // the default handed to the read
    EXPECT_EQ(failures[1].message, "Invalid data type for 'Checked'");
    EXPECT_EQ(m->user->text(), "Username");  // the run went on

    std::vector<Failure> saveFailures;
    // The line break in the value name makes the write fail, and the error event gets the text
    // that was to be written, "452". Both lists are replaced before the run starts, so they match
    // again by then.
    m->saver->SetSections({"Form+Bad\nName=.1#1"});
    m->saver->SetProperties({"Form+Height"});
    m->saver->OnSavePropertyError = [&](TINIPropSav*, QObject* c, const QString& p, const QString& v,
                                        const std::exception& e) { saveFailures.push_back({c, p, v, e.what()}); };
    m->saver->SaveProperties();
    ASSERT_EQ(saveFailures.size(), 1u);
    EXPECT_EQ(saveFailures[0].prop, "Height");
    EXPECT_EQ(saveFailures[0].value, "452");
    delete m->form;
}

// Errors in the lists themselves are not offered to the error events but leave LoadProperties as
// exceptions. Even then the run has to fire its end event and take the hourglass back, which the
// count of 2 and the cursor check prove.
TEST_F(IniPropSavTest, AnEntryThatCannotBeParsedStopsTheRunAfterItsEndNotification) {
    auto m = BuildMainForm({"EditUsername+Text", "Form+Height"}, {"EditUsername+Text=.x#1"});
    int ends = 0;
    m->saver->OnEndLoadingProperties = [&](QObject* sender) {
        EXPECT_EQ(sender, m->saver);
        ++ends;
    };
    EXPECT_THROW(m->saver->LoadProperties(), ConvertError);
    m->saver->SetSections({"EditUsername+Text=.1#1"});  // Form+Height has no Sections entry
    EXPECT_THROW(m->saver->LoadProperties(), std::out_of_range);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The lists still differ in length here. Emptying both leaves the save on destruction with
    // nothing to visit, so it doesn't run into the same exception.
    m->saver->SetSections({});
    m->saver->SetProperties({});
    delete m->form;
}

TEST_F(IniPropSavTest, ARunWithoutAStoreFailsWithTheSaversError) {
    auto m = BuildMainForm();
    const QString blocked = home.Path() + "/file";
    // The temporary QFile creates the file and closes it at the end of the statement; it only has
    // to exist as a file so that no folder can be made below it.
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", (blocked + "/config").toUtf8());  // a folder can't be made under a file
    int ends = 0;
    m->saver->OnEndLoadingProperties = [&](QObject*) { ++ends; };
    try {
        m->saver->LoadProperties();
        // Reached only if the run did not throw. An exception of another type would pass the
        // handler below and fail the test as well.
        ADD_FAILURE() << "the run had a store";
    } catch (const EINIPropSav& e) {
        EXPECT_STREQ(e.what(), "There are problems with the INI/Registry file");
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    home.Activate();
    // Without automatic saving, deleting the form starts no further run.
    m->saver->SetAutoSaveProperties(TINIPropSav::asvNone);
    delete m->form;
}

// In registry mode the path and extension of the file name are dropped, so
// "C:/Archivos/Prueba.ini" becomes Prueba, and an empty company name falls back to it. With the
// product Otro the key is Software\Prueba\Otro.
TEST_F(IniPropSavTest, TheKeyIsMadeOfCompanyAndProductOrOfTheFileName) {
    auto m = BuildMainForm({"EditUsername+Text"}, {"EditUsername+Text=.1#1"});
    m->saver->SetCompanyName("");
    m->saver->SetProductName("Otro");
    m->saver->SetFileName("C:/Archivos/Prueba.ini");
    m->saver->SaveProperties();
    EXPECT_EQ(m->saver->FileName(), "Prueba");
    EXPECT_EQ(m->saver->CompanyName(), "Prueba");
    EXPECT_TRUE(Registry().KeyExists("Software\\Prueba\\Otro\\EditUsername"));

    // Now company and product are left out, and the file name is taken as the key path itself.
    m->saver->SetUseSoftwareKey(false);
    m->saver->SetFileName("Software\\Propia");
    m->saver->SaveProperties();
    EXPECT_TRUE(Registry().KeyExists("Software\\Propia\\EditUsername"));
    m->saver->SetAutoSaveProperties(TINIPropSav::asvNone);
    delete m->form;
}

// The Sections entries name places unlike the components, so the user name must land as Origen
// under [Usuarios]. The password must not be readable in an INI file either, and the registry key
// that a load run would make must not appear.
TEST_F(IniPropSavTest, InIniFileModeTheValuesGoToTheIniFile) {
    const QString ini = home.Path() + "/tolvane.ini";
    auto m = BuildMainForm({"EditUsername+Text", "EditPassword+Text"},
                           {"Usuarios+Origen=.1#1", "Usuarios+Clave=.1#1"});
    m->saver->SetUseRegistry(false);
    m->saver->SetUseAppDir(false);
    m->saver->SetFileName(ini);
    m->saver->setProperty("Encrypted", true);  // ignored outside the registry once loaded
    EXPECT_FALSE(m->saver->Encrypted());
    m->form->Created();
    m->user->setText("SYSDBA");
    m->password->setText("masterkey");
    delete m->form;

    // The file is opened after the form is gone, since the save happens during its destruction.
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Usuarios]"));
    EXPECT_TRUE(text.contains("Origen=SYSDBA"));
    EXPECT_FALSE(text.contains("masterkey"));
    EXPECT_FALSE(Registry().KeyExists(kKey));
}

// Encryption is combined with raw integers, so the one window covers scrambled text, scrambled
// numbers and the protected password. The first run also shows that a missing value gives back the
// plain default and not an unscrambled one.
TEST_F(IniPropSavTest, EncryptedTextsAndNumbersComeBackAndAMissingValueKeepsItsDefault) {
    const QStringList properties = {"Form+Height", "EditUsername+Text", "HistoryComboBoxOrigen+Text",
                                    "CheckBoxLimpiar+Checked", "EditPassword+Text"};
    // The settings are made between Loaded() and Created(), so the load run already uses them;
    // writer and reader have to agree on both.
    const auto make = [&](bool raw) {
        auto m = BuildMainForm(properties, AllOn(properties));
        m->saver->SetEncrypted(true);
        if (raw) m->saver->SetStoreAsRawData(TINIPropSav::npInteger);
        m->form->Created();
        return m;
    };
    auto first = make(true);
    EXPECT_EQ(first->user->text(), "Username");  // nothing stored yet: the defaults come back
    EXPECT_EQ(first->form->height(), 452);
    first->user->setText("SYSDBA");
    first->path->setEditText("");
    first->clear->setChecked(true);
    first->form->resize(632, 400);
    first->password->setText("masterkey");
    delete first->form;

    EXPECT_NE(StoredText("EditUsername", "Text"), "SYSDBA");
    EXPECT_FALSE(HiveBytes().contains("SYSDBA"));
    EXPECT_EQ(StoredText("HistoryComboBoxOrigen", "Text"), "");  // an empty text stays empty
    // Only integers are raw here, so the check state is still stored as text and is scrambled like
    // any other. The height keeps its DWord type, but its number is changed.
    EXPECT_NE(StoredText("CheckBoxLimpiar", "Checked"), "True");
    EXPECT_EQ(Stored("Form", "Height")->type, RegType::DWord);
    EXPECT_NE(Stored("Form", "Height"), RegValue::DWord(400));
    EXPECT_EQ(Stored("EditPassword", "Text")->type, RegType::Binary);  // protected, not scrambled

    auto next = make(true);
    EXPECT_EQ(next->user->text(), "SYSDBA");
    // The design text of this box is not empty, so an empty result shows that a stored empty text
    // is restored and not mistaken for a missing value.
    EXPECT_EQ(next->path->currentText(), "");
    EXPECT_TRUE(next->clear->isChecked());
    EXPECT_EQ(next->form->height(), 400);
    EXPECT_EQ(next->password->text(), "masterkey");
    delete next->form;
}

// A plain QWidget has no TFormHooks to attach to, so Loaded() changes nothing by itself and
// "Username" remains. The explicit LoadProperties() finds the same entries and reads the stored
// text. The edit and the saver are children of the widget and are deleted with it.
TEST_F(IniPropSavTest, AnOwnerThatIsNotAWindowGetsNoHooksButExplicitRunsWork) {
    Store("Edit", "Text", RegValue::Text("SYSDBA"));
    QWidget plain;
    auto* edit = new QLineEdit("Username", &plain);
    edit->setObjectName("Edit");
    auto* saver = new TINIPropSav(&plain);
    saver->SetUseRegistry(true);
    saver->SetCompanyName("Zelkor");
    saver->SetProductName("Tolvane");
    saver->SetProperties({"Edit+Text"});
    saver->SetSections({"Edit+Text=.1#1"});
    saver->Loaded();
    EXPECT_EQ(edit->text(), "Username");
    saver->LoadProperties();
    EXPECT_EQ(edit->text(), "SYSDBA");
}

}  // namespace
