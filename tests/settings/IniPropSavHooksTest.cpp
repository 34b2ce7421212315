// How the form-state saver takes over its window's events: which event runs
// which run, and whether the window's own handler comes before or after.
#include "IniPropSavTestForm.h"

#include "platform/Registry.h"

#include <QFile>

using tolvane::platform::RegValue;
using tolvane::settings::TINIPropSav;
using namespace tolvane::test;

namespace {

using Log = std::vector<std::string>;

// A window described with the given settings, its saver's runs logged
// beside the window's own handlers.
std::unique_ptr<MainForm> HookedForm(TINIPropSav::TAutoLoad load, TINIPropSav::TAutoSave save,
                                     std::function<void(MainForm&)> windowsOwnHandlers = {}) {
    auto m = std::make_unique<MainForm>();
    auto* form = new TestForm("FormMain");
    m->form = form;
    m->user = new QLineEdit("Username", form);
    m->user->setObjectName("EditUsername");
    m->saver = new TINIPropSav(form);
    m->saver->setObjectName("INIPropSav");
    m->saver->setProperty("UseRegistry", true);
    m->saver->setProperty("CompanyName", "Zelkor");
    m->saver->setProperty("ProductName", "Tolvane");
    m->saver->setProperty("AutoLoadProperties", QVariant::fromValue(load));
    m->saver->setProperty("AutoSaveProperties", QVariant::fromValue(save));
    m->saver->setProperty("Properties", QStringList{"EditUsername+Text"});
    m->saver->setProperty("Sections", QStringList{"EditUsername+Text=.1#1"});
    // The lambdas keep their own copy of the log handle, because a save run can happen while the
    // window is being destroyed. Runs and window handlers write to the same log, so their order
    // can be read from it.
    auto log = form->log;
    m->saver->OnStartLoadingProperties = [log](QObject*) { log->push_back("load"); };
    m->saver->OnStartSavingProperties = [log](QObject*) { log->push_back("save"); };
    if (windowsOwnHandlers) windowsOwnHandlers(*m);  // set by the window before the end of loading
    // The saver hooks the window's events here, so its settings and the window's own handlers must
    // be in place before this call.
    m->saver->Loaded();
    return m;
}

// Creates, shows, hides and destroys the window; returns what happened.
Log LifeOf(MainForm& m) {
    // The handle is copied first, since m.form can no longer be used to reach the log after the
    // delete.
    auto log = m.form->log;
    m.form->Created();
    m.form->show();
    m.form->hide();
    delete m.form;
    return *log;
}

// PrintTo shows a failed case as the two settings' numbers, load before save.
struct HookCase {
    TINIPropSav::TAutoLoad load;
    TINIPropSav::TAutoSave save;
    Log expected;
    friend void PrintTo(const HookCase& c, std::ostream* os) { *os << int(c.load) << "/" << int(c.save); }
};

// The parameter comes in through WithParamInterface, because SaverTest is already a test fixture
// and TestWithParam would bring in a second Test base.
class IniPropSavHookTest : public SaverTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(IniPropSavHookTest, EachSettingRunsAtItsEventBeforeOrAfterTheWindowsHandler) {
    auto m = HookedForm(GetParam().load, GetParam().save);
    EXPECT_EQ(LifeOf(*m), GetParam().expected);
}

using S = TINIPropSav;
// Each load and save setting appears once, not in every combination. "After" puts the run behind
// the window's handler for that event and "Before" puts it in front: aldAfterOnShowForm gives
// "FormShow", "load", and aldBeforeOnShowForm gives "load", "FormShow".
INSTANTIATE_TEST_SUITE_P(
    Settings, IniPropSavHookTest,
    ::testing::Values(
        HookCase{S::aldAfterOnCreateForm, S::asvBeforeOnDestroyForm,
                 {"FormCreate", "load", "FormShow", "FormHide", "save", "FormDestroy"}},
        HookCase{S::aldBeforeOnCreateForm, S::asvAfterOnDestroyForm,
                 {"load", "FormCreate", "FormShow", "FormHide", "FormDestroy", "save"}},
        HookCase{S::aldAfterOnShowForm, S::asvAfterOnHideForm,
                 {"FormCreate", "FormShow", "load", "FormHide", "save", "FormDestroy"}},
        HookCase{S::aldBeforeOnShowForm, S::asvBeforeOnHideForm,
                 {"FormCreate", "load", "FormShow", "save", "FormHide", "FormDestroy"}},
        HookCase{S::aldNone, S::asvNone, {"FormCreate", "FormShow", "FormHide", "FormDestroy"}}));

TEST_F(SaverTest, TheLoadAfterCreationSeesWhatTheWindowsHandlerDid) {
    Store("EditUsername", "Text", RegValue::Text("SYSDBA"));
    QString seenByHandler;
    auto m = HookedForm(S::aldAfterOnCreateForm, S::asvBeforeOnDestroyForm, [&](MainForm& w) {
        // This replaces the window's own OnCreate before Loaded runs, so it is the handler the
        // saver's hook has to call, with the window as sender.
        w.form->OnCreate = [&, user = w.user](QObject* sender) {
            EXPECT_EQ(sender, w.form);
            seenByHandler = user->text();
        };
    });
    m->form->Created();
    // The edit starts as "Username" and the stored text is "SYSDBA". Seeing the first inside the
    // handler and the second after Created shows that the load came in between.
    EXPECT_EQ(seenByHandler, "Username");
    EXPECT_EQ(m->user->text(), "SYSDBA");
    delete m->form;
}

TEST_F(SaverTest, ABeforeHookCallsTheWindowsHandlerAlsoWhenTheRunFails) {
    auto m = HookedForm(S::aldBeforeOnCreateForm, S::asvBeforeOnDestroyForm);
    auto log = m->form->log;
    const QString blocked = home.Path() + "/file";
    // A plain file stands where a folder is needed, so nothing can be created under "file/config"
    // and both the load and the save run fail.
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", (blocked + "/config").toUtf8());
    // The failed load reaches the caller as an exception, yet the log below has "FormCreate" after
    // "load": the window's handler still ran.
    EXPECT_THROW(m->form->Created(), tolvane::settings::EINIPropSav);
    // A failed save during destruction does not come out as an exception. It ends up as the
    // "failed:" line in the log, after "FormDestroy".
    delete m->form;
    // This has to wait until after the delete, because the save at destruction must meet the
    // blocked folder too.
    home.Activate();
    EXPECT_EQ(*log, (Log{"load", "FormCreate", "save", "FormDestroy",
                         "failed: There are problems with the INI/Registry file"}));
}

TEST_F(SaverTest, ChangingTheSettingLaterMovesTheHookAndGivesTheEventBack) {
    auto m = HookedForm(S::aldAfterOnCreateForm, S::asvBeforeOnDestroyForm);
    // The hook moves from creation to show and back. "FormCreate" and "FormShow" must each be
    // logged once in the end, so leaving an event has to put back the window's handler and not
    // leave a second layer around it.
    m->saver->SetAutoLoadProperties(S::aldAfterOnShowForm);
    m->saver->SetAutoLoadProperties(S::aldBeforeOnCreateForm);  // back to creation: the window's handler is kept once
    m->saver->SetAutoSaveProperties(S::asvNone);
    EXPECT_EQ(LifeOf(*m), (Log{"load", "FormCreate", "FormShow", "FormHide", "FormDestroy"}));
}

TEST_F(SaverTest, AWindowWhoseSaverIsGoneKeepsItsOwnHandlers) {
    auto m = HookedForm(S::aldAfterOnCreateForm, S::asvBeforeOnDestroyForm);
    // The saver goes first while the window lives on, so its hooks must be taken out of the events
    // with it. Otherwise the window would call into a deleted object.
    delete m->saver;
    EXPECT_EQ(LifeOf(*m), (Log{"FormCreate", "FormShow", "FormHide", "FormDestroy"}));
}

TEST_F(SaverTest, LoadedTwiceHooksOnce) {
    auto m = HookedForm(S::aldAfterOnCreateForm, S::asvBeforeOnDestroyForm);
    // A second hook on top of the first would log "load" and "save" twice.
    m->saver->Loaded();
    EXPECT_EQ(LifeOf(*m), (Log{"FormCreate", "load", "FormShow", "FormHide", "save", "FormDestroy"}));
}

TEST_F(SaverTest, AWindowDescriptionSetsTheSaverByNameAndTextAndCallsLoaded) {
    Store("EditUsername", "Text", RegValue::Text("SYSDBA"));
    auto* form = new TestForm("FormMain");
    auto log = form->log;
    auto* user = new QLineEdit("Username", form);
    user->setObjectName("EditUsername");
    QObject* saver = new TINIPropSav(form);
    // As the window base hands over the settings that a .ui file gave.
    const std::pair<const char*, QVariant> settings[] = {
        {"UseRegistry", true},
        {"CompanyName", QString("Zelkor")},
        {"ProductName", QString("Tolvane")},
        {"RootKey", QString("HKEY_CURRENT_USER")},
        {"AutoLoadProperties", QString("aldAfterOnShowForm")},
        {"AutoSaveProperties", QString("asvBeforeOnHideForm")},
        {"StoreAsRawData", QString("npInteger|npFloat")},
        {"Properties", QStringList{"EditUsername+Text"}},
        {"Sections", QStringList{"EditUsername+Text=.1#1"}},
    };
    // setProperty returns true only for a declared property that accepted the value. A misspelt
    // name would become a dynamic property and give false. Enum values arrive as their key names,
    // and flags as names joined by "|".
    for (const auto& [name, value] : settings) EXPECT_TRUE(saver->setProperty(name, value)) << name;
    auto* typed = static_cast<TINIPropSav*>(saver);
    EXPECT_EQ(typed->AutoLoadProperties(), S::aldAfterOnShowForm);
    EXPECT_EQ(typed->StoreAsRawData(), S::npInteger | S::npFloat);
    EXPECT_EQ(typed->RootKey(), S::HKEY_CURRENT_USER);
    // The key has the bit pattern 0x80000001, which is -2147483647 as a signed 32-bit int.
    EXPECT_EQ(int(typed->RootKey()), -2147483647);

    // A call by name works only while Loaded stays invokable through the meta-object. The direct
    // connection runs it before the call returns, so the hooks are in place when Created is
    // called.
    ASSERT_TRUE(QMetaObject::invokeMethod(saver, "Loaded", Qt::DirectConnection));
    form->Created();
    // The load is set to follow the show event, so creation must leave the text alone.
    EXPECT_EQ(user->text(), "Username");
    form->show();
    EXPECT_EQ(user->text(), "SYSDBA");
    user->setText("otro");
    form->hide();
    EXPECT_EQ(StoredText("EditUsername", "Text"), "otro");
    delete form;
    // No "load" or "save" appears because this test sets no OnStart handlers. The runs are seen by
    // their effect on the edit and the registry.
    EXPECT_EQ(*log, (Log{"FormCreate", "FormShow", "FormHide", "FormDestroy"}));
}

}  // namespace
