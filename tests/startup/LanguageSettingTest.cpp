// The language setting: the start-up against each state of the registry,
// and the language selector of the main window.

#include "../forms/MainWindowFixture.h"

#include "platform/Registry.h"
#include "startup/Program.h"
#include "settings/LanguageSetting.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <optional>

namespace tolvane::startup {
namespace {

using namespace settings;
using platform::RegistryError;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

// An empty result means no language value is stored, which is not the same as a stored 1033.
std::optional<RegValue> StoredLanguage() {
    return platform::Registry(RegRoot::CurrentUser).ReadValue(LanguageKey, LanguageValueName);
}

class LanguageSettingTest : public test::WindowRun {};

// prepare() writes the state. The other fields are what the start-up must make of it. The 1031
// case checks the English button too, so that button stands for every language here but 1034.
struct RegistryState {
    const char* name;
    std::function<void()> prepare;
    std::int32_t language;
    bool englishChecked;
    bool spanishChecked;
};

TEST_F(LanguageSettingTest, StartUpReadsEachStateOfTheRegistry) {
    const RegistryState states[] = {
        {"no key", [] {}, 1033, true, false},
        {"1034", [] { platform::Registry().WriteValue(LanguageKey, LanguageValueName, RegValue::DWord(1034)); },
         1034, false, true},
        {"the text 1034", [] { platform::Registry().WriteValue(LanguageKey, LanguageValueName, RegValue::Text("1034")); },
         1033, true, false},
        {"1031", [] { platform::Registry().WriteValue(LanguageKey, LanguageValueName, RegValue::DWord(1031)); },
         1031, true, false},
        {"1034 as a 64-bit number, a type the setting doesn't take",
         [] {
             // The length 8 is passed because a QByteArray made from the bare literal would end at
             // its first zero byte. The number is 1034 as in the second case, so only its type can
             // lead to 1033.
             platform::Registry().WriteValue(LanguageKey, LanguageValueName,
                                             RegValue::Other(0xB, QByteArray("\x0a\x04\0\0\0\0\0\0", 8)));
         },
         1033, true, false},
        {"1033 in another letter case of the key",
         [] { platform::Registry().WriteValue("Software\\Zelkor\\Tolvane", "LANG", RegValue::DWord(1033)); }, 1033,
         true, false},
    };
    for (const RegistryState& state : states) {
        SCOPED_TRACE(state.name);
        // Made before prepare() and dropped at the end of each pass, so that one case's value
        // doesn't reach the next.
        test::TempConfigHome home;
        state.prepare();
        const auto before = StoredLanguage();

        SetUpLanguage();
        // The window of the pass before goes first. The new one is made after SetUpLanguage()
        // because its buttons show the language set there.
        window_.reset();
        forms::TFormMain& w = MakeWindow();

        EXPECT_EQ(CurrentLanguage, state.language);
        // This holds for the "no key" case too: the key exists by now but has no language value,
        // so both reads of the value are empty.
        EXPECT_TRUE(platform::Registry().KeyExists(LanguageKey));
        EXPECT_EQ(StoredLanguage(), before);  // start-up writes nothing
        EXPECT_EQ(w.RadioButtonEnglish->isChecked(), state.englishChecked);
        EXPECT_EQ(w.RadioButtonEspanol->isChecked(), state.spanishChecked);
        EXPECT_TRUE(messages_.All().empty());
        // No module beside the test program: the built-in texts stay.
        EXPECT_TRUE(platform::ResourceSource::Current()->IsExecutable());
    }
}

TEST_F(LanguageSettingTest, ChangingTheLanguageTwiceStoresEachChoiceAndAsksForARestartEachTime) {
    CurrentLanguage = 1033;
    forms::TFormMain& w = MakeWindow();
    ASSERT_TRUE(w.RadioButtonEnglish->isChecked());

    QTest::mouseClick(w.RadioButtonEspanol, Qt::LeftButton);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(StoredLanguage().has_value());
    EXPECT_EQ(*StoredLanguage(), RegValue::DWord(1034));
    ASSERT_EQ(messages_.Informations().size(), 1u);
    EXPECT_EQ(messages_.Informations()[0], "Por favor reinice Tolvane para que los cambios surtan efecto");

    QTest::mouseClick(w.RadioButtonEnglish, Qt::LeftButton);
    EXPECT_EQ(*StoredLanguage(), RegValue::DWord(1033));
    EXPECT_EQ(messages_.Informations().size(), 2u);

    // The running program keeps its language.
    EXPECT_EQ(CurrentLanguage, 1033);
    EXPECT_TRUE(platform::ResourceSource::Current()->IsExecutable());
    // The built-in texts are Spanish even under 1033, so this caption is no effect of the click on
    // Spanish.
    EXPECT_EQ(w.BitBtn3->text(), "Abrir Bases");
    EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(LanguageSettingTest, ClickingTheCheckedLanguageWritesAndShowsNothing) {
    // Set directly and not through the registry, so the Spanish button starts checked while
    // nothing is stored. A click that wrote the same choice again would show up as a value.
    CurrentLanguage = 1034;
    forms::TFormMain& w = MakeWindow();
    QTest::mouseClick(w.RadioButtonEspanol, Qt::LeftButton);
    EXPECT_FALSE(StoredLanguage().has_value());
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(LanguageSettingTest, ASettingThatCantBeWrittenIsReportedWithoutTheRestartMessage) {
    CurrentLanguage = 1033;
    // The window is made before the lock is blocked, so that the failure meets only the click.
    forms::TFormMain& w = MakeWindow();
    // A folder where the hive's lock file must go: the write can't lock.
    const QString lock = platform::Registry::HiveFile(RegRoot::CurrentUser) + ".lock";
    // A plain file of this name would make mkpath fail. The inner folder x keeps the blocking
    // folder from being empty, so a simple removal can't clear it.
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock + "/x"));

    QTest::mouseClick(w.RadioButtonEspanol, Qt::LeftButton);

    EXPECT_EQ(messages_.Errors().size(), 1u);
    EXPECT_TRUE(messages_.Informations().empty());
    // The button stays on the new choice although the write failed.
    EXPECT_TRUE(w.RadioButtonEspanol->isChecked());
}

}  // namespace
}  // namespace tolvane::startup
