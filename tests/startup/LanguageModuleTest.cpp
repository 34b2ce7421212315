// The language module: its file names, finding and loading it, the windows,
// data module and messages read from it, and the reload of existing windows.

#include "../forms/MainWindowFixture.h"
#include "LanguageModules.h"

#include "forms/ListView.h"
#include "forms/OpenDialog.h"
#include "forms/StatusBarExtended.h"
#include "platform/FormBase.h"
#include "startup/DataModuleLoader.h"
#include "startup/Program.h"
#include "startup/ReInit.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace tolvane::startup {
namespace {

using platform::ResourceError;
using platform::ResourceModule;
using platform::ResourceSource;

// Only the part after the last dot of the file name is replaced: "/x/tolvane.bin.old" becomes
// "/x/tolvane.bin.ESN". The leading dot of ".tolvane" doesn't count as the start of an extension,
// so the name is kept whole.
TEST(LanguageModuleCandidates, AreTheProgramsFileNameWithTheAbbreviationThenItsFirstTwoLetters) {
    struct Case {
        const char* program;
        std::int32_t language;
        QStringList candidates;
    };
    // Locales 1034 and 3082 have different abbreviations, ESP and ESN, but share the two-letter
    // fallback ES.
    const Case cases[] = {
        {"C:/Apps/Tool.exe", 1033, {"C:/Apps/Tool.ENU", "C:/Apps/Tool.EN"}},
        {"/opt/tolvane/bin/tolvane", 1033, {"/opt/tolvane/bin/tolvane.ENU", "/opt/tolvane/bin/tolvane.EN"}},
        {"/opt/tolvane/bin/tolvane", 1034, {"/opt/tolvane/bin/tolvane.ESP", "/opt/tolvane/bin/tolvane.ES"}},
        // A dot in a folder name is no extension.
        {"/home/ana/my.apps/tolvane", 1031, {"/home/ana/my.apps/tolvane.DEU", "/home/ana/my.apps/tolvane.DE"}},
        {"/x/tolvane.bin.old", 3082, {"/x/tolvane.bin.ESN", "/x/tolvane.bin.ES"}},
        {"/x/.tolvane", 1036, {"/x/.tolvane.FRA", "/x/.tolvane.FR"}},
        // A locale id with no abbreviation gives no module.
        {"/x/tolvane", 9999, {}},
        {"/x/tolvane", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageModuleCandidates(c.program, c.language), c.candidates) << c.program << " " << c.language;
}

// Gives each test a folder of its own for modules, on top of the window and message support of
// WindowRun. Tests put module files there, load one with LoadLanguageModule, then look at what
// windows, data module and messages read from it.
class LanguageModuleTest : public test::WindowRun {
protected:
    // The base is set up first, as the tests rely on it. A skip here keeps the test body from
    // running, so no test has to check for the built module itself.
    void SetUp() override {
        WindowRun::SetUp();
        if (!QFileInfo::exists(test::BuiltEnglishModule()))
            GTEST_SKIP() << "the English module is not built: " << test::BuiltEnglishModule().toStdString();
    }

    // A program "tolvane" in a folder of its own; its modules beside it.
    QString Program() const { return Beside("tolvane"); }
    // Only builds a path. The program file is never created: the loader is given its name just to
    // derive the module names from it.
    QString Beside(const QString& name) const { return QString::fromStdString(dir_.File(name.toStdString())); }
    // A failed ASSERT_TRUE leaves this helper only, and the calling test goes on. QFile::copy
    // doesn't overwrite, so a name can be used once in a test.
    void CopyEnglishModuleTo(const QString& name) const {
        ASSERT_TRUE(QFile::copy(test::BuiltEnglishModule(), Beside(name)));
    }

    // The built-in module's files with some left out or replaced.
    QMap<QString, QByteArray> BuiltInFiles() const {
        // Each call returns a new map, which a test can change without affecting others. The
        // string table has one number=text line per message; 65280 to 65283 are the failure texts
        // that the tests below expect, so "Resource %s not found" becomes "Resource TFormMain not
        // found".
        return {{"forms/TFormMain.ui", test::BuiltInFile("forms/TFormMain.ui")},
                {"forms/TDataModuleMain.dm", test::BuiltInFile("forms/TDataModuleMain.dm")},
                {"StringTable.txt", "65148=Reinicie\n65280=Resource %s not found\n65281=Ancestor for '%s' not found\n"
                                    "65282=Property %s does not exist\n65283=Invalid property value\n"}};
    }

    test::TempDir dir_;
};

TEST_F(LanguageModuleTest, TheThreeLetterModuleIsLoadedAndBecomesTheSource) {
    // Both candidates are present, so the test shows that the three-letter one wins and not just
    // that some module is found.
    CopyEnglishModuleTo("tolvane.ENU");
    CopyEnglishModuleTo("tolvane.EN");

    ResourceModule* module = LoadLanguageModule(Program(), 1033);

    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->FilePath(), Beside("tolvane.ENU"));
    EXPECT_EQ(ResourceSource::Current(), module);
    EXPECT_EQ(platform::LoadStr(65148), "Please restart Tolvane for the changes to take effect");
}

TEST_F(LanguageModuleTest, WithoutTheThreeLetterModuleTheTwoLetterOneIsLoaded) {
    CopyEnglishModuleTo("tolvane.EN");
    ResourceModule* module = LoadLanguageModule(Program(), 1033);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->FilePath(), Beside("tolvane.EN"));
}

TEST_F(LanguageModuleTest, AFileThatIsNoModuleIsPassedOver) {
    QFile damaged(Beside("tolvane.ENU"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a resource file");
    // Writes out what QFile has buffered, so that the loader finds the damaged contents and not an
    // empty file.
    damaged.close();
    CopyEnglishModuleTo("tolvane.EN");

    // The damaged ENU file is tried first; its failure must not end the search, which goes on to
    // the EN file.
    ResourceModule* module = LoadLanguageModule(Program(), 1033);

    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->FilePath(), Beside("tolvane.EN"));
}

TEST_F(LanguageModuleTest, WithoutAModuleTheBuiltInSpanishTextsStay) {
    CopyEnglishModuleTo("tolvane.ENU");  // not the language asked for
    // Two ways to find nothing: 1034 asks for ESP and ES files that aren't in the folder, and 9999
    // has no candidate names at all. Both return null and leave the built-in source current.
    EXPECT_EQ(LoadLanguageModule(Program(), 1034), nullptr);
    EXPECT_EQ(LoadLanguageModule(Program(), 9999), nullptr);
    EXPECT_TRUE(ResourceSource::Current()->IsExecutable());

    forms::TFormMain& w = MakeWindow();
    EXPECT_EQ(w.BitBtn3->text(), "Abrir Bases");
    EXPECT_EQ(platform::LoadStr(65148), "Por favor reinice Tolvane para que los cambios surtan efecto");
}

TEST_F(LanguageModuleTest, WindowsAndMessagesMadeAfterTheLoadComeFromTheModule) {
    CopyEnglishModuleTo("tolvane.ENU");
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);
    // The loader gets the locale as an argument, and this global is set apart from it. It has to
    // be set before the window is made, which is expected to come up with RadioButtonEnglish
    // checked.
    settings::CurrentLanguage = 1033;

    forms::TFormMain& w = MakeWindow();

    EXPECT_EQ(w.Label3->text(), "Language");
    EXPECT_EQ(w.BitBtn3->text(), "Open DBs");
    EXPECT_EQ(w.GroupBoxDestino->title(), "Destination");
    EXPECT_EQ(w.HistoryComboBoxOrigen->currentText(), "Double click here to choose the origin DB");
    EXPECT_EQ(w.ListViewCamposDestino->headerItem()->text(1), "Origin");
    EXPECT_EQ(w.StatusBar->PanelText(), "Import progress:");
    EXPECT_EQ(w.OpenDialogGDB->Title(), "Interbase Database");
    EXPECT_EQ(w.OpenDialogGDB->Filter(), "Interbase/Firebird Files (*.gdb *.fdb)|*.gdb;*.fdb|All Files (*.*)|*.*");
    EXPECT_EQ(w.OpenDialogGDB->DefaultExt(), "gdb");
    EXPECT_EQ(w.LimpiarTabla1->text(), "Empty Table");
    EXPECT_TRUE(w.RadioButtonEnglish->isChecked());
    // The layout is the same: only texts and places of texts differ.
    EXPECT_EQ(w.findChildren<QWidget*>().size(), [] {
        // Goes back to the built-in texts, so that the second window is made from the Spanish
        // description and its widget count can be compared with the English one. The first window
        // already exists and is not rebuilt.
        platform::ResourceSource::Reset();
        forms::TFormMain spanish;
        return spanish.findChildren<QWidget*>().size();
    }());

    // English is the checked language, so this click is a change of language and must bring up one
    // message.
    QTest::mouseClick(w.RadioButtonEspanol, Qt::LeftButton);
    ASSERT_EQ(messages_.Informations().size(), 1u);
}

TEST_F(LanguageModuleTest, ASecondModuleReleasesTheFirstAndAMissingOneLeavesIt) {
    CopyEnglishModuleTo("tolvane.ENU");
    test::TempDir otherDir;
    const QString other = QString::fromStdString(otherDir.File("tolvane"));
    // Only the two-letter file is put here, so this load also goes through the fallback.
    ASSERT_TRUE(QFile::copy(test::BuiltEnglishModule(), other + ".EN"));

    ResourceModule* first = LoadLanguageModule(Program(), 1033);
    ASSERT_NE(first, nullptr);
    // Copied now because the next successful load releases this module; after that, first must not
    // be used.
    const QString firstRoot = first->Root();
    ASSERT_TRUE(QFile::exists(firstRoot + "/StringTable.txt"));

    ResourceModule* second = LoadLanguageModule(other, 1033);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(QFile::exists(firstRoot + "/StringTable.txt"));
    EXPECT_EQ(ResourceSource::Current(), second);

    // No ESP or ES file exists, so the load fails. The current module is given up only once
    // another has been loaded, so second and its unpacked files must still be there.
    EXPECT_EQ(LoadLanguageModule(Program(), 1034), nullptr);
    EXPECT_EQ(ResourceSource::Current(), second);
    EXPECT_TRUE(QFile::exists(second->Root() + "/StringTable.txt"));
}

TEST_F(LanguageModuleTest, AModuleWithoutTheWindowsDescriptionCantMakeTheWindow) {
    auto files = BuiltInFiles();
    files.remove("forms/TFormMain.ui");
    TOLVANE_MAKE_MODULE(Beside("tolvane.ENU"), files);
    // The load succeeds although a description is missing: the contents are looked up only when
    // something asks for them, here when the window is made.
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);

    // The data module's description is still in the module, so this works and the failure below is
    // the window's alone.
    auto dataModule = CreateDataModuleMain();
    EXPECT_NE(dataModule, nullptr);
    try {
        forms::TFormMain w;
        FAIL() << "the window was made";
    } catch (const ResourceError& e) {
        EXPECT_STREQ(e.what(), "Resource TFormMain not found");
    }
}

TEST_F(LanguageModuleTest, AModuleWithoutTheDataModulesDescriptionEndsTheProgramWithoutAWindow) {
    auto files = BuiltInFiles();
    files.remove("forms/TDataModuleMain.dm");
    TOLVANE_MAKE_MODULE(Beside("tolvane.ENU"), files);
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);

    // Here RunApplication handles the failure itself: it reports the error as a message and
    // returns 1, where making the data module directly would throw. The checks below make sure
    // that neither a window nor a data module stays behind.
    EXPECT_EQ(RunApplication(), 1);

    ASSERT_EQ(messages_.Errors().size(), 1u);
    EXPECT_EQ(messages_.Errors()[0], "Resource TDataModuleMain not found");
    EXPECT_TRUE(platform::TFormBase::Forms().isEmpty());
    EXPECT_EQ(data::DataModuleMain, nullptr);
}

TEST_F(LanguageModuleTest, AMessageMissingFromTheModuleIsAnEmptyText) {
    auto files = BuiltInFiles();
    // Leaves out 65148, the text shown when the language is changed. The lookup must not fall back
    // to the built-in Spanish text: it gives an empty string, and the message still appears,
    // without text.
    files["StringTable.txt"] = "65280=Resource %s not found\n";
    TOLVANE_MAKE_MODULE(Beside("tolvane.ENU"), files);
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);
    settings::CurrentLanguage = 1033;
    forms::TFormMain& w = MakeWindow();

    EXPECT_EQ(platform::LoadStr(65148), "");
    QTest::mouseClick(w.RadioButtonEspanol, Qt::LeftButton);
    ASSERT_EQ(messages_.Informations().size(), 1u);
    EXPECT_EQ(messages_.Informations()[0], "");
}

TEST_F(LanguageModuleTest, TheDataModuleTakesTheSettingsOfItsDescription) {
    struct Case {
        const char* description;
        const char* failure;  // empty: made
        // Compared only when the data module is made; the failing cases put 0 here.
        int origenDialect;
    };
    // A line names a component, with or without a property to set. Without one the dialect stays
    // 1, as the second case shows. One bad line fails the whole description, even after a good
    // one. "tres" is no number and fails as a value, while 0 is a number that the dialect itself
    // refuses, with a text that isn't in the module's table.
    const Case cases[] = {
        {"IBDatabaseOrigen SQLDialect=3\nIBDatabaseDestino SQLDialect=1\n", "", 3},
        {"# only objects\nIBTableOrigen\nResultadoTable\n", "", 1},
        {"IBDatabaseOrigen SQLDialect=1\nIBDatabaseTercera SQLDialect=1\n", "Ancestor for 'IBDatabaseTercera' not found", 0},
        {"IBDatabaseOrigen Dialect=3\n", "Property Dialect does not exist", 0},
        {"IBTableOrigen SQLDialect=3\n", "Property SQLDialect does not exist", 0},
        {"IBDatabaseOrigen SQLDialect=tres\n", "Invalid property value", 0},
        {"IBDatabaseOrigen SQLDialect=0\n", "SQL Dialect Invalid", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        auto files = BuiltInFiles();
        files["forms/TDataModuleMain.dm"] = c.description;
        // A new name per case, module1, module2 and so on, so that no case meets the file of an
        // earlier one.
        const QString module = Beside(QString("module%1").arg(++n));
        TOLVANE_MAKE_MODULE(module + ".ENU", files);
        ASSERT_NE(LoadLanguageModule(module, 1033), nullptr);
        try {
            auto dm = CreateDataModuleMain();
            // Reached only if the data module was made; a case that should have failed is reported
            // here, as its failure text isn't empty.
            EXPECT_STREQ(c.failure, "");
            EXPECT_EQ(dm->IBDatabaseOrigen.SQLDialect(), c.origenDialect);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
    }
}

TEST_F(LanguageModuleTest, ReloadingWithNoWindowDoesNothing) {
    CopyEnglishModuleTo("tolvane.ENU");
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);
    // Makes sure of the precondition: a window left open would turn this into an ordinary reload.
    ASSERT_TRUE(platform::TFormBase::Forms().isEmpty());
    EXPECT_NO_THROW(ReloadForms());
}

TEST_F(LanguageModuleTest, ReloadingReadsTheModulesTextsOntoAnExistingWindow) {
    // Made before any module is loaded, so it starts with the built-in Spanish texts that the
    // reload has to replace.
    forms::TFormMain& w = MakeWindow();
    ASSERT_EQ(w.BitBtn3->text(), "Abrir Bases");
    // Differs from the description's own "Username", so the check after the reload can tell
    // whether the value was set again.
    w.EditUsername->setText("ana");  // texts the description doesn't change stay
    CopyEnglishModuleTo("tolvane.ENU");
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);

    ReloadForms();

    EXPECT_EQ(w.BitBtn3->text(), "Open DBs");
    EXPECT_EQ(w.Label3->text(), "Language");
    EXPECT_EQ(w.Label3->geometry(), QRect(8, 5, 48, 17));
    EXPECT_EQ(w.ListViewCamposOrigen->headerItem()->text(0), "Field");
    EXPECT_EQ(w.Limpiarmapeo1->text(), "Clear mapping");
    EXPECT_EQ(w.OpenDialogGDB->Title(), "Interbase Database");
    EXPECT_EQ(w.StatusBar->PanelText(), "Import progress:");
    EXPECT_EQ(w.OpenDialogGDB->Options(), forms::TOpenDialog::ofHideReadOnly | forms::TOpenDialog::ofPathMustExist |
                                              forms::TOpenDialog::ofFileMustExist | forms::TOpenDialog::ofEnableSizing);
    // Reloading sets the description's own values again, over what the
    // window held.
    EXPECT_EQ(w.EditUsername->text(), "Username");
    EXPECT_EQ(w.size(), QSize(732, 452));
    EXPECT_TRUE(ReloadFormResources(&w, &forms::TForm::staticMetaObject));
    // A name without a description gives false and no exception, so the caller can tell "nothing
    // to read" from a description that is wrong.
    EXPECT_FALSE(ReadFormResource("TFormNinguno", nullptr, &w));
}

TEST_F(LanguageModuleTest, ReloadingADescriptionThatNamesAComponentTheWindowLacksFails) {
    MakeWindow();  // the window the reload reads its description into
    auto files = BuiltInFiles();
    QByteArray description = files["forms/TFormMain.ui"];
    const QByteArray anchor = "<widget class=\"QLabel\" name=\"Label3\">";
    // Without the anchor the replace below would change nothing, and the test would reload an
    // ordinary description.
    ASSERT_TRUE(description.contains(anchor));
    // Puts a new label just before Label3 and keeps Label3 itself, so the added name is the only
    // difference.
    description.replace(anchor, "<widget class=\"QLabel\" name=\"LabelNueva\"><property name=\"text\"><string>x</string>"
                                "</property></widget>" + anchor);
    files["forms/TFormMain.ui"] = description;
    TOLVANE_MAKE_MODULE(Beside("tolvane.ENU"), files);
    ASSERT_NE(LoadLanguageModule(Program(), 1033), nullptr);

    try {
        // A reload sets properties on components that exist and creates none, so a name the window
        // doesn't have is an error.
        ReloadForms();
        FAIL() << "the reload went through";
    } catch (const ResourceError& e) {
        EXPECT_STREQ(e.what(), "Ancestor for 'LabelNueva' not found");
    }
}

TEST_F(LanguageModuleTest, ReloadingRejectsAPropertyTheComponentDoesntHaveOrAValueItCantTake) {
    forms::TFormMain& w = MakeWindow();
    struct Case {
        QByteArray replacement;
        const char* failure;
    };
    // The text of Label3 in the Spanish description; each case puts its replacement in this place.
    const QByteArray anchor = "<property name=\"text\"><string>Idioma</string></property>";
    // "Texto" is refused because the label has no such property. "Nota" is just as unknown to it,
    // but stdset="0" marks it as a dynamic property, which any object can take. The two middle
    // cases name real properties with values that can't be converted.
    const Case cases[] = {
        {"<property name=\"Texto\"><string>Idioma</string></property>", "Property Texto does not exist"},
        {"<property name=\"text\"><number>x</number></property>", "Invalid property value"},
        {"<property name=\"alignment\"><set>Qt::AlignNowhere</set></property>", "Invalid property value"},
        {"<property name=\"text\"><string>Idioma</string></property><property name=\"Nota\" stdset=\"0\">"
         "<string>guardada</string></property>", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        auto files = BuiltInFiles();
        QByteArray description = files["forms/TFormMain.ui"];
        ASSERT_TRUE(description.contains(anchor));
        // replace changes description in place and returns it. Each case starts from a fresh map,
        // so replacements don't add up.
        files["forms/TFormMain.ui"] = description.replace(anchor, c.replacement);
        const QString module = Beside(QString("module%1").arg(++n));
        TOLVANE_MAKE_MODULE(module + ".ENU", files);
        ASSERT_NE(LoadLanguageModule(module, 1033), nullptr);
        try {
            // All cases reload the same window, so it must stay usable after a reload that failed
            // partway.
            ReloadForms();
            EXPECT_STREQ(c.failure, "");
        } catch (const ResourceError& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
    }
    // Depends on the last case being the one that succeeds. Had the property not been stored, the
    // text would be empty.
    EXPECT_EQ(w.Label3->property("Nota").toString(), "guardada");
}

}  // namespace
}  // namespace tolvane::startup
