// The settings store in registry mode, against real hive files in a
// temporary config folder.
#include "settings/ExtIniFile.h"

#include "platform/DataProtection.h"
#include "platform/Registry.h"

#include "../platform/TempConfigHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>

#include <cmath>
#include <limits>

using tolvane::platform::RegistryError;
using tolvane::platform::Registry;
using tolvane::platform::RegRoot;
using tolvane::platform::RegType;
using tolvane::platform::RegValue;
using tolvane::settings::ConvertError;
using tolvane::settings::TExtIniFile;

namespace {

// Runs the settings store in registry mode and checks it from the other side, through a separate
// Registry object or the raw bytes of the hive file. Values often go in through one side and come
// out through the other, so an error shared by the store's own reads and writes still shows. The
// fixture sets up a temporary config folder before a store or registry object touches a hive. The
// store opens its key only when first used, so tests that compare hive bytes or block the hive
// make one read beforehand.
const QString kKey = "\\Software\\Zelkor\\Tolvane";

// A hive that can't be opened gives an empty array, so a missing file and an empty one compare
// equal here.
QByteArray HiveBytes(RegRoot root = RegRoot::CurrentUser) {
    QFile f(Registry::HiveFile(root));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expects call to fail with exactly message.
template <typename Call>
void ExpectFailure(Call call, const std::string& message) {
    try {
        call();
        // ADD_FAILURE records the failure and carries on. It stands after the call, so it is
        // reached only when nothing was thrown.
        ADD_FAILURE() << "no failure, expected: " << message;
    } catch (const std::exception& e) {
        // The expected message is a std::string, so this compares characters and not pointers, and
        // the whole text has to match.
        EXPECT_EQ(e.what(), message);
    }
}

// Member order matters: home is built before registry and destroyed after it, so the temporary
// folder is in place for as long as the registry object lives.
class ExtIniFileRegistryTest : public ::testing::Test {
protected:
    // Returns a new store that has not opened its key yet. Many tests call this as a temporary, so
    // the store is gone at the end of the statement and whatever it wrote has to be found in the
    // hive without it.
    std::unique_ptr<TExtIniFile> Store(const QString& name = kKey) {
        auto store = std::make_unique<TExtIniFile>(name);
        store->SetUseRegistry(true);
        return store;
    }

    tolvane::test::TempConfigHome home;
    Registry registry;
};

TEST_F(ExtIniFileRegistryTest, OpensItsKeyAtTheFirstCallOnly) {
    // The name lacks the leading backslash, ends in one and is in lower case, yet it has to lead
    // to the same key as kKey.
    auto store = Store("software\\zelkor\\tolvane\\");
    EXPECT_EQ(store->RootKey(), RegRoot::CurrentUser);
    EXPECT_FALSE(store->RawIntegers() || store->RawFloats() || store->LazyWrite());
    // No hive file yet: neither switching to registry mode nor asking for the root and flags opens
    // the key. The read on the next line does.
    EXPECT_FALSE(QFile::exists(Registry::HiveFile(RegRoot::CurrentUser)));
    EXPECT_EQ(store->ReadString("Main", "Left", "7"), "7");
    EXPECT_TRUE(registry.KeyExists(kKey));
    // The read created the store's own key but no Main subkey below it.
    EXPECT_EQ(registry.SubKeys("Software\\Zelkor\\Tolvane"), QStringList());
}

TEST_F(ExtIniFileRegistryTest, TextsLiveInSubKeysAsRegSz) {
    Store()->WriteString("Main", "Caption", "Origen y \"Destino\"");
    auto value = registry.ReadValue(kKey + "\\Main", "Caption");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, RegType::Sz);
    // Key, section and value name are all spelled in another case than at the write, so the lookup
    // has to ignore case at each level.
    EXPECT_EQ(Store("SOFTWARE\\ZELKOR\\TOLVANE")->ReadString("main", "caption", "x"), "Origen y \"Destino\"");
}

TEST_F(ExtIniFileRegistryTest, ReadingAMissingSectionReturnsTheDefaultAndChangesNothing) {
    auto store = Store();
    // Opening creates the key and so changes the hive. Doing it before the snapshot leaves only
    // the effect of the four reads below to compare.
    store->ReadString("Main", "Left", "");  // opens the key
    const QByteArray before = HiveBytes();
    EXPECT_EQ(store->ReadString("Nowhere", "Left", "default"), "default");
    EXPECT_EQ(store->ReadInteger("Nowhere", "Left", 12), 12);
    EXPECT_EQ(store->ReadFloat("Nowhere", "Left", 1.5), 1.5);
    // The default comes back as given; it is not treated as protected data.
    EXPECT_EQ(store->ReadProtectedString("Nowhere", "Left", "pw"), "pw");
    EXPECT_EQ(HiveBytes(), before);
    EXPECT_FALSE(registry.KeyExists(kKey + "\\Nowhere"));
}

// In raw mode a read of an absent value still returns the default, but it leaves the section's
// subkey behind with no values in it. Reads in text mode don't do this.
TEST_F(ExtIniFileRegistryTest, RawReadsCreateTheEmptySubKey) {
    auto store = Store();
    store->SetRawIntegers(true);
    EXPECT_EQ(store->ReadInteger("Main", "Width", 640), 640);
    EXPECT_TRUE(registry.KeyExists(kKey + "\\Main"));
    EXPECT_TRUE(registry.ValueNames(kKey + "\\Main").isEmpty());

    store->SetRawFloats(true);
    EXPECT_EQ(store->ReadFloat("Floats", "Ratio", 0.25), 0.25);
    EXPECT_TRUE(registry.KeyExists(kKey + "\\Floats"));
}

TEST_F(ExtIniFileRegistryTest, TextIntegersReadTheirDecimalValueOrTheDefault) {
    struct Case {
        const char* stored;
        qint32 expected;
    };
    // The default 99 differs from what a lenient parser would return: 12 for "12abc", 16 for
    // "0x10", 1 for "1.5". The last qint32 value, 2147483647, is read, and one more falls back to
    // the default.
    const Case cases[] = {{"12", 12},       {"-8", -8}, {"12abc", 99}, {"", 99}, {"0x10", 99},
                          {"2147483647", 2147483647}, {"2147483648", 99}, {"1.5", 99}};
    auto store = Store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The value is replaced behind the open store's back on each round, so the store must read
        // the hive anew and not keep an earlier value.
        registry.WriteValue(kKey + "\\Main", "Value", RegValue::Text(c.stored));
        EXPECT_EQ(store->ReadInteger("Main", "Value", 99), c.expected);
    }
    store->WriteInteger("Main", "Written", -479);
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Written"), RegValue::Text("-479"));
}

TEST_F(ExtIniFileRegistryTest, RawIntegersAreDWords) {
    auto store = Store();
    store->SetRawIntegers(true);
    store->WriteInteger("Main", "Width", 800);
    store->WriteInteger("Main", "Minus", -1);
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Width"), RegValue::DWord(800));
    // A DWORD has no sign, so -1 is stored as its 32-bit pattern 0xFFFFFFFF and turned back into
    // -1 when read.
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Minus"), RegValue::DWord(0xFFFFFFFF));
    EXPECT_EQ(store->ReadInteger("Main", "Minus", 0), -1);
}

TEST_F(ExtIniFileRegistryTest, WrongValueTypesFailWithTheirName) {
    registry.WriteValue(kKey + "\\Main", "Lang", RegValue::DWord(1033));
    registry.WriteValue(kKey + "\\Main", "Text", RegValue::Text("1033"));
    // The type is right for a raw float but there are only four bytes where a double takes eight,
    // so the length has to be checked as well as the type.
    registry.WriteValue(kKey + "\\Main", "Short", RegValue::Binary("1234"));
    auto store = Store();
    ExpectFailure([&] { store->ReadString("Main", "Lang", ""); }, "Invalid data type for 'Lang'");
    ExpectFailure([&] { store->ReadInteger("Main", "Lang", 0); }, "Invalid data type for 'Lang'");
    ExpectFailure([&] { store->ReadFloat("Main", "Lang", 0); }, "Invalid data type for 'Lang'");
    ExpectFailure([&] { store->ReadProtectedString("Main", "Lang", ""); }, "Invalid data type for 'Lang'");
    // From here numbers are expected as DWORD and binary. That turns Text into the wrong type for
    // an integer, and makes Lang, refused above, readable as 1033.
    store->SetRawIntegers(true);
    store->SetRawFloats(true);
    ExpectFailure([&] { store->ReadInteger("Main", "Text", 0); }, "Invalid data type for 'Text'");
    ExpectFailure([&] { store->ReadFloat("Main", "Short", 0); }, "Invalid data type for 'Short'");
    ExpectFailure([&] { store->ReadFloat("Main", "Lang", 0); }, "Invalid data type for 'Lang'");
    EXPECT_EQ(store->ReadInteger("Main", "Lang", 0), 1033) << "the store stays usable";
    // ExpectFailure accepts any std::exception, so the exception type is checked separately.
    EXPECT_THROW(store->ReadString("Main", "Lang", ""), RegistryError);
}

TEST_F(ExtIniFileRegistryTest, ExpandableTextsReadAsTheyStand) {
    // The percent signs have to survive: the reader returns the stored text and does not put in
    // the variable's value.
    registry.WriteValue(kKey + "\\Main", "Path", RegValue::ExpandText("%HOME%/db.fdb"));
    EXPECT_EQ(Store()->ReadString("Main", "Path", ""), "%HOME%/db.fdb");
}

TEST_F(ExtIniFileRegistryTest, FloatsAsTextUseTheUsersDecimalSeparator) {
    const QLocale saved;
    // The default locale belongs to the whole process. Restoring it in a destructor also covers
    // leaving the test early through an exception, so later tests don't inherit the German format.
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{saved};

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto store = Store();
    store->WriteFloat("Main", "Ratio", 1234.5);
    // Text keeps 15 significant digits, so a third comes back as 0.333333333333333 and not as the
    // exact double that was written. Raw floats don't lose these digits.
    store->WriteFloat("Main", "Third", 1.0 / 3);
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Ratio"), RegValue::Text("1234,5"));
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Third"), RegValue::Text("0,333333333333333"));
    EXPECT_EQ(store->ReadFloat("Main", "Ratio", 0), 1234.5);
    EXPECT_EQ(store->ReadFloat("Main", "Third", 0), 0.333333333333333);

    // The same store goes on in use, so the separator has to be looked up at each call and not
    // once when the store is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    store->WriteFloat("Main", "Ratio", 0.125);
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Ratio"), RegValue::Text("0.125"));
    EXPECT_EQ(store->ReadFloat("Main", "Ratio", 0), 0.125);

    registry.WriteValue(kKey + "\\Main", "Bad", RegValue::Text("abc"));
    // Unlike a malformed integer, which yields the default, malformed float text is an error.
    ExpectFailure([&] { store->ReadFloat("Main", "Bad", 0); }, "'abc' is not a valid floating point value");
    EXPECT_THROW(store->ReadFloat("Main", "Bad", 0), ConvertError);
}

TEST_F(ExtIniFileRegistryTest, RawFloatsAreEightByteDoubles) {
    auto store = Store();
    store->SetRawFloats(true);
    // Zero, a negative, a very large number and the smallest positive double: each must come back
    // exactly, which decimal text of limited length could not promise.
    const double values[] = {0.0, -2.5, 1e300, std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        store->WriteFloat("Main", "Value", v);
        auto stored = registry.ReadValue(kKey + "\\Main", "Value");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, RegType::Binary);
        EXPECT_EQ(stored->data.size(), 8);
        // The default 7 is none of the stored values, so falling back to it would show.
        EXPECT_EQ(store->ReadFloat("Main", "Value", 7), v);
    }
    store->WriteFloat("Main", "One", 1.0);
    // The double 1.0 is 3FF0000000000000 in hexadecimal, stored with its lowest byte first.
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "One")->data, QByteArray::fromHex("000000000000f03f"));
}

TEST_F(ExtIniFileRegistryTest, ProtectedTextsAreBinaryAndNeverInTheClear) {
    const QString secret = "s3cret-Contrase\u00f1a";
    // Starts from an unprotected text value. Writing the protected form later must replace both
    // its data and its type, and leave no copy of the old text in the files.
    registry.WriteValue(kKey + "\\Main", "EditPassword", RegValue::Text(secret));
    auto store = Store();
    EXPECT_EQ(store->ReadProtectedString("Main", "EditPassword", "default"), secret) << "a plain text reads unchanged";

    store->WriteProtectedString("Main", "EditPassword", secret);
    auto stored = registry.ReadValue(kKey + "\\Main", "EditPassword");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, RegType::Binary);
    EXPECT_EQ(store->ReadProtectedString("Main", "EditPassword", "default"), secret);

    // Hidden files are included so that a file whose name starts with a dot is searched too.
    QDirIterator files(home.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << f.fileName().toStdString();
        // The same text as UTF-16, two bytes per unit: 17 units make 34 bytes. The UTF-8 search
        // above would miss this form.
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)))
            << f.fileName().toStdString();
        // Looks for the plain ASCII beginning in any letter case, which also finds a partial or
        // case-changed copy.
        EXPECT_FALSE(bytes.toLower().contains("s3cret")) << f.fileName().toStdString();
        ++seen;
    }
    // Without a minimum count the loop would pass on an empty folder.
    EXPECT_GE(seen, 2) << "the hive and the key file";
}

TEST_F(ExtIniFileRegistryTest, AnotherUsersProtectedValueReadsAsMissing) {
    Store()->WriteProtectedString("Main", "EditPassword", "mine");
    const QByteArray hive = HiveBytes();

    // From here the config folder is the second user's, so the hive path and the protection key
    // both change. The first user's hive bytes are then copied in, while the key stays behind.
    tolvane::test::TempConfigHome otherUser;
    tolvane::platform::DataProtection::Protect("theirs");  // the other user has a key of their own
    {
        // The inner block closes the file, and so flushes it, before the store opens the hive.
        QFile f(Registry::HiveFile(RegRoot::CurrentUser));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hive);
    }
    auto store = Store();
    EXPECT_EQ(store->ReadProtectedString("Main", "EditPassword", "default"), "default");

    Registry theirs;
    theirs.WriteValue(kKey + "\\Main", "Damaged", RegValue::Binary("not a protected blob at all"));
    // Data that was never protected gets the same treatment as data under a foreign key: the
    // default, with no exception.
    EXPECT_EQ(store->ReadProtectedString("Main", "Damaged", "default"), "default");
}

TEST_F(ExtIniFileRegistryTest, ARefusedWriteFailsWithTheValueName) {
    auto store = Store();
    // Opens the key while the hive can still be written, so the failures below come from writing
    // the values and not from opening the key.
    EXPECT_EQ(store->ReadString("Main", "Left", "1"), "1");
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    QFile::remove(hive);
    ASSERT_TRUE(QDir().mkpath(hive));  // a folder in the hive's place: nothing can replace it
    ExpectFailure([&] { store->WriteString("Main", "Left", "10"); }, "Failed to set data for 'Left'");
    ExpectFailure([&] { store->WriteInteger("Main", "Top", 10); }, "Failed to set data for 'Top'");
    ExpectFailure([&] { store->WriteProtectedString("Main", "EditPassword", "pw"); },
                  "Failed to set data for 'EditPassword'");
    // The refused "10" must not linger in memory; the read still gives the default.
    EXPECT_EQ(store->ReadString("Main", "Left", "1"), "1");
}

TEST_F(ExtIniFileRegistryTest, RootKeyChoosesTheHive) {
    auto store = Store();
    store->WriteString("Main", "Where", "user");
    // The store is already open, so changing the root opens the key under the new one at once,
    // before any read or write.
    store->SetRootKey(RegRoot::LocalMachine);
    EXPECT_TRUE(Registry(RegRoot::LocalMachine).KeyExists(kKey)) << "the key is opened again under the new root";
    EXPECT_EQ(store->ReadString("Main", "Where", "none"), "none");
    store->WriteString("Main", "Where", "machine");
    EXPECT_EQ(Registry(RegRoot::LocalMachine).ReadValue(kKey + "\\Main", "Where"), RegValue::Text("machine"));
    EXPECT_EQ(registry.ReadValue(kKey + "\\Main", "Where"), RegValue::Text("user"));

    TExtIniFile closed(kKey);
    // Here the root is chosen before registry mode is on, and the first read then opens the key in
    // the chosen hive.
    closed.SetRootKey(RegRoot::Users);
    closed.SetUseRegistry(true);
    EXPECT_EQ(closed.ReadString("Main", "Where", "none"), "none");
    EXPECT_TRUE(QFile::exists(home.ConfigDir() + "/HKEY_USERS.reg"));
    // A number that is no known root is refused with an exception.
    EXPECT_THROW(closed.SetRootKey(RegRoot(0x12)), RegistryError);
}

TEST_F(ExtIniFileRegistryTest, SwitchingModesReleasesTheBackend) {
    tolvane::test::TempDir dir;
    // One name serves both modes: as a key path in the registry and as a file path for the ini
    // file. The folder is declared before the store, so it outlives it.
    const QString name = QString::fromStdString(dir.File("settings.ini"));
    TExtIniFile store(name);
    store.SetUseRegistry(true);
    store.WriteString("Main", "Where", "registry");
    store.SetUseRegistry(false);
    // The file backend sees nothing of what went to the registry, and the value is still there
    // when the mode is switched back below.
    EXPECT_EQ(store.ReadString("Main", "Where", "none"), "none");
    store.WriteString("Main", "Where", "file");
    EXPECT_TRUE(QFile::exists(name));
    store.SetUseRegistry(true);
    EXPECT_EQ(store.ReadString("Main", "Where", "none"), "registry");
}

TEST_F(ExtIniFileRegistryTest, StoresWithEitherLazyWriteKeepTheirWrites) {
    for (bool lazy : {false, true}) {
        auto store = Store();
        store->SetLazyWrite(lazy);
        store->WriteString("Main", lazy ? "Lazy" : "Flushed", "1");
        // Flips the flag after the write and just before the store is destroyed, so a pending
        // write must not be lost through a change of mode.
        store->SetLazyWrite(!lazy);
    }
    EXPECT_EQ(registry.ValueNames(kKey + "\\Main"), (QStringList{"Flushed", "Lazy"}));
}

}  // namespace
