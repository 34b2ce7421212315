/*
 * Exercises a registry store that keeps its keys and values in .reg text files, one per root, in
 * the program's config folder. Some tests write through one Registry object and read through
 * another, so that the values have to pass through the hive file. Others put bytes straight into
 * the hive and check what a Registry reads from them and what the file holds after the next write.
 * The list behind TakeSetAsideCopies is static and so outlives a single test, which is why tests
 * that cause a copy also take it. Hives written by hand need the config folder to exist first.
 */
#include "platform/Registry.h"

#include "TempConfigHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <random>
#include <thread>

using tolvane::platform::RegistryError;
using tolvane::platform::Registry;
using tolvane::platform::RegRoot;
using tolvane::platform::RegType;
using tolvane::platform::RegValue;

namespace {

// The leading backslash is optional: other tests spell the same key without it, and both spellings
// must reach the same key.
const QString kProductKey = "\\Software\\Zelkor\\Tolvane";

// A missing file and an empty one both give an empty array, so where the difference matters the
// tests ask QFile::exists instead.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper but not the
// calling test. Opening for writing doesn't create folders, so the parent folder must exist. The
// bytes are flushed when f is destroyed at the end.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns bare file names, so callers put the config folder in front before opening one. The
// pattern covers the current user's hive and no other root's.
QStringList CorruptCopies(const QString& configDir) {
    return QDir(configDir).entryList({"HKEY_CURRENT_USER.reg.corrupt-*"}, QDir::Files);
}

class RegistryTest : public ::testing::Test {
protected:
    // Built afresh before a test body runs and destroyed after it, so tests start without a hive
    // and can't see each other's files.
    tolvane::test::TempConfigHome home;
};

// The name is the registry value name as well as the trace text; an empty name stands for the
// key's default value.
struct TypedCase {
    const char* name;
    RegValue value;
};

TEST_F(RegistryTest, EveryTypeSurvivesTheHiveFile) {
    QByteArray allBytes;
    // Covers the 256 possible byte values, including zero, quotes and line breaks, which a text
    // format could easily mangle.
    for (int i = 0; i < 256; ++i) allBytes.append(char(i));
    const std::vector<TypedCase> cases = {
        {"Plain", RegValue::Text("hello")},
        {"Empty", RegValue::Text("")},
        {"Quotes and backslashes", RegValue::Text("say \"hi\" in C:\\Temp\\")},
        {"Unicode", RegValue::Text(QString::fromUtf8("Espa\xC3\xB1ol \xE2\x82\xAC"))},
        {"Line breaks", RegValue::Text("one\r\ntwo\nthree")},
        {"Expandable", RegValue::ExpandText("%HOME%\\data")},
        {"Zero", RegValue::DWord(0)},
        {"Lang", RegValue::DWord(0x409)},
        {"Max", RegValue::DWord(0xFFFFFFFF)},
        {"No bytes", RegValue::Binary({})},
        {"All bytes", RegValue::Binary(allBytes)},
        {"", RegValue::Text("the default value")},
    };
    {
        // The inner scope ends the writer before the reader exists, so nothing held in the writer
        // can help the reads below.
        Registry writer;
        for (const auto& c : cases) writer.WriteValue(kProductKey, c.name, c.value);
    }
    Registry reader;
    QStringList names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = reader.ReadValue(kProductKey, c.name);
        // Stops here when the value is absent, because the next lines dereference the optional.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->type, c.value.type);
        EXPECT_EQ(read->data, c.value.data);
        names << c.name;
    }
    // Values come back in the order they were written, unlike subkeys, which are listed sorted.
    EXPECT_EQ(reader.ValueNames(kProductKey), names);
    EXPECT_EQ(reader.ReadValue(kProductKey, "Lang")->AsDWord(), 0x409u);
    EXPECT_EQ(reader.ReadValue(kProductKey, "Unicode")->AsText(), QString::fromUtf8("Espa\xC3\xB1ol \xE2\x82\xAC"));
}

TEST_F(RegistryTest, AccessorsRefuseTheWrongType) {
    EXPECT_THROW(RegValue::DWord(1).AsText(), RegistryError);
    EXPECT_THROW(RegValue::Text("1").AsDWord(), RegistryError);
    // Four bytes is exactly the size of a dword, yet the read is refused: the stored type decides,
    // not the length.
    EXPECT_THROW(RegValue::Binary("1234").AsDWord(), RegistryError);
    EXPECT_EQ(RegValue::ExpandText("x").AsText(), "x");
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreLetterCaseAndKeepTheFirstCase) {
    Registry reg;
    // The trailing backslash is ignored and the missing parent keys are made on the way. This
    // first spelling, in lower case, is the one SubKeys must report later.
    reg.CreateKey("software\\zelkor\\tolvane\\");
    EXPECT_TRUE(reg.KeyExists("\\Software\\Zelkor\\Tolvane"));
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\ZELKOR\\TOLVANE\\"));
    // A name that is merely the beginning of an existing key's name must not match it.
    EXPECT_FALSE(reg.KeyExists("software\\zelkor\\tolvan"));

    reg.WriteValue("\\SOFTWARE\\Zelkor\\Tolvane\\Main", "Lang", RegValue::DWord(1033));
    // Hits the value written just before under another spelling: the data becomes 1034, while the
    // key stays "Main" and the value name stays "Lang".
    reg.WriteValue("software\\zelkor\\tolvane\\main", "LANG", RegValue::DWord(1034));
    EXPECT_EQ(reg.SubKeys("Software"), QStringList{"zelkor"});
    EXPECT_EQ(reg.SubKeys("software\\zelkor\\tolvane"), QStringList{"Main"});
    EXPECT_EQ(reg.ValueNames("software\\zelkor\\tolvane\\main"), QStringList{"Lang"});
    EXPECT_EQ(reg.ReadValue("Software\\Zelkor\\Tolvane\\Main", "lang")->AsDWord(), 1034u);
    // An empty path and a lone backslash both mean the root itself, which exists even when nothing
    // was written to it.
    EXPECT_TRUE(reg.KeyExists("") && reg.KeyExists("\\"));
}

TEST_F(RegistryTest, SubKeysAreSortedWithoutLetterCase) {
    Registry reg;
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) reg.CreateKey(kProductKey + "\\" + name);
    // Ordering by character code would put "Delta" before "beta", since capitals sort ahead of
    // small letters. A key that doesn't exist gives empty lists below, not an exception.
    EXPECT_EQ(reg.SubKeys(kProductKey), (QStringList{"Alpha", "beta", "Delta", "gamma"}));
    EXPECT_TRUE(reg.SubKeys("no\\such\\key").isEmpty());
    EXPECT_TRUE(reg.ValueNames("no\\such\\key").isEmpty());
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
    Registry reg;
    reg.WriteValue(kProductKey + "\\Main", "Left", RegValue::Text("10"));
    reg.WriteValue(kProductKey + "\\Main", "Top", RegValue::Text("20"));
    reg.WriteValue(kProductKey + "\\Main\\Deeper", "X", RegValue::Text("1"));
    reg.WriteValue(kProductKey + "\\Other", "Y", RegValue::Text("2"));

    reg.DeleteValue(kProductKey + "\\main", "LEFT");
    EXPECT_EQ(reg.ValueNames(kProductKey + "\\Main"), QStringList{"Top"});
    // Removes the key together with its subkey "Deeper", matching without letter case, and must
    // leave the sibling "Other" alone.
    reg.DeleteKey(kProductKey + "\\MAIN");
    EXPECT_FALSE(reg.KeyExists(kProductKey + "\\Main"));
    EXPECT_FALSE(reg.KeyExists(kProductKey + "\\Main\\Deeper"));
    EXPECT_TRUE(reg.ReadValue(kProductKey + "\\Other", "Y").has_value());

    // Deleting something that isn't there counts as done already. The root is the exception: a
    // request to delete it throws.
    EXPECT_NO_THROW(reg.DeleteValue(kProductKey, "missing"));
    EXPECT_NO_THROW(reg.DeleteKey("no\\such\\key"));
    EXPECT_THROW(reg.DeleteKey("\\"), RegistryError);
}

TEST_F(RegistryTest, MalformedNamesAreRefusedOnWriteAndNameNothingOnRead) {
    Registry reg;
    // A doubled backslash leaves an empty key name between the two. The line breaks tried next
    // would split an entry of the line-based hive in two. Reads with such a name report "not
    // found" and don't throw.
    EXPECT_THROW(reg.CreateKey("Software\\\\Zelkor"), RegistryError);
    EXPECT_THROW(reg.WriteValue("Software\\Zel\nkor", "x", RegValue::Text("1")), RegistryError);
    EXPECT_THROW(reg.WriteValue("Software", "two\nlines", RegValue::Text("1")), RegistryError);
    EXPECT_FALSE(reg.KeyExists("Software\\\\Zelkor"));
    EXPECT_FALSE(reg.ReadValue("Software\\\\Zelkor", "x").has_value());
}

// Both objects exist before either writes, so a write has to build on what the file holds now.
// Writing out a snapshot taken at construction would drop the other object's value. The last check
// shows that reads, too, pick up a key the other object added later.
TEST_F(RegistryTest, TwoCopiesWritingTheSameHiveKeepEachOthersValues) {
    Registry first;
    Registry second;
    first.WriteValue(kProductKey, "FromFirst", RegValue::Text("1"));
    second.WriteValue(kProductKey, "FromSecond", RegValue::Text("2"));
    first.WriteValue(kProductKey + "\\Main", "Width", RegValue::DWord(640));
    EXPECT_EQ(Registry().ValueNames(kProductKey), (QStringList{"FromFirst", "FromSecond"}));
    EXPECT_TRUE(second.KeyExists(kProductKey + "\\Main"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kPerWriter = 40;
    // Each thread uses its own Registry, so they meet only in the shared hive file. Unless
    // reading, changing and replacing that file happens as one step, one thread would overwrite
    // what the other had just added, and the counts below would fall short of 40.
    auto writer = [](const QString& prefix) {
        Registry reg;
        for (int i = 0; i < kPerWriter; ++i)
            reg.WriteValue(kProductKey + "\\" + prefix, QString("%1%2").arg(prefix).arg(i), RegValue::DWord(i));
    };
    Registry::HiveFile(RegRoot::CurrentUser);  // make the config folder before the threads start
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    // Both threads must be finished before the counting, or values still on their way would look
    // lost.
    a.join();
    b.join();
    Registry reg;
    EXPECT_EQ(reg.ValueNames(kProductKey + "\\A").size(), kPerWriter);
    EXPECT_EQ(reg.ValueNames(kProductKey + "\\B").size(), kPerWriter);
}

TEST_F(RegistryTest, HiveFileIsReadableRegText) {
    Registry reg;
    // This lower-case spelling creates the key, so the file shows it in lower case although the
    // later writes use capitals.
    reg.WriteValue("software\\zelkor\\tolvane\\", "Lang", RegValue::DWord(0x409));
    reg.WriteValue(kProductKey + "\\Main", "Caption", RegValue::Text("say \"hi\" in C:\\Temp"));
    reg.WriteValue(kProductKey + "\\Main", "Bytes", RegValue::Binary(QByteArray::fromHex("00017fff")));
    reg.WriteValue(kProductKey + "\\Main", "Path", RegValue::ExpandText("%A%"));

    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    EXPECT_EQ(hive, home.ConfigDir() + "/HKEY_CURRENT_USER.reg");
    const QString text = QString::fromUtf8(ReadAll(hive));
    // Parent keys get a section of their own even without values. A dword is eight hex digits, so
    // 0x409 becomes 00000409. Expandable text is stored as UTF-16, low byte first, with a closing
    // zero: "%A%" gives 25,00,41,00,25,00 and then 00,00. Inside quotes, both the quote and the
    // backslash are escaped.
    EXPECT_EQ(text,
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\software\\zelkor]\n"
              "\n"
              "[HKEY_CURRENT_USER\\software\\zelkor\\tolvane]\n"
              "\"Lang\"=dword:00000409\n"
              "\n"
              "[HKEY_CURRENT_USER\\software\\zelkor\\tolvane\\Main]\n"
              "\"Caption\"=\"say \\\"hi\\\" in C:\\\\Temp\"\n"
              "\"Bytes\"=hex:00,01,7f,ff\n"
              "\"Path\"=hex(2):25,00,41,00,25,00,00,00\n"
              "\n");
}

TEST_F(RegistryTest, ReadsAHiveWrittenByHand) {
    // Holds forms that the writer test above doesn't produce: CRLF line ends, a comment, @ for the
    // default value, a byte list continued after a backslash, text and numbers given as typed hex,
    // and DWORD in capitals. The parent keys have no sections of their own.
    const QByteArray text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; remembered by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\Zelkor\\Tolvane\\Main]\r\n"
        "@=\"default\"\r\n"
        "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        "  17,18,19\r\n"
        "\"Multi\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
        "\"Number\"=hex(4):09,04,00,00\r\n"
        "\"Upper\"=DWORD:0000FFFF\r\n";
    QDir().mkpath(home.ConfigDir());
    WriteAll(Registry::HiveFile(RegRoot::CurrentUser), text);

    Registry reg;
    const QString key = "software\\zelkor\\tolvane\\main";
    EXPECT_EQ(reg.ReadValue(key, "")->AsText(), "default");
    // The first line carries bytes 00 to 16 hex, which is 23, and the continued line adds three
    // more, so the last one, 19 hex, sits at index 25.
    EXPECT_EQ(reg.ReadValue(key, "Long")->data.size(), 26);
    EXPECT_EQ(reg.ReadValue(key, "Long")->data.at(25), char(0x19));
    // The bytes are UTF-16 for a, line feed, b and a closing zero; the zero must not end up in the
    // text.
    EXPECT_EQ(reg.ReadValue(key, "Multi")->AsText(), "a\nb");
    // The low byte comes first, so 09,04,00,00 is 0x409.
    EXPECT_EQ(reg.ReadValue(key, "Number")->AsDWord(), 0x409u);
    EXPECT_EQ(reg.ReadValue(key, "Upper")->AsDWord(), 0xFFFFu);
}

// Takes the fixture from RegistryTest and adds the file content as a parameter, so each damaged
// content runs as a test with its own config folder.
class DamagedHiveTest : public RegistryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedHiveTest, ReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite) {
    const QByteArray damaged = GetParam();
    QDir().mkpath(home.ConfigDir());
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    WriteAll(hive, damaged);

    Registry reg;
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.ReadValue("Software\\Zelkor\\Tolvane", "Lang").has_value());
    EXPECT_EQ(ReadAll(hive), damaged) << "a read must not touch a damaged hive";

    // The write moves the damaged file aside under a new name and starts a fresh hive, so
    // afterwards "Lang" is the key's single value and the old bytes survive in the copy.
    reg.WriteValue(kProductKey, "Lang", RegValue::DWord(1034));
    const QStringList copies = CorruptCopies(home.ConfigDir());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(ReadAll(home.ConfigDir() + "/" + copies.first()), damaged);
    EXPECT_EQ(reg.ValueNames(kProductKey), QStringList{"Lang"});
    EXPECT_EQ(reg.ReadValue(kProductKey, "Lang")->AsDWord(), 1034u);
    // Gives full paths and empties the list, which also leaves it clean for the next parameter,
    // since the list is shared by the whole process.
    EXPECT_EQ(Registry::TakeSetAsideCopies(), QStringList{home.ConfigDir() + "/" + copies.first()});
    EXPECT_TRUE(Registry::TakeSetAsideCopies().isEmpty()) << "each copy is named once";
}

// Files that are no hive at all: the first line that says anything is not a
// hive's header.
INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedHiveTest,
    ::testing::Values("this is no registry file\n",
                      "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\n",
                      "Windows Registry Editor Version 5.00\xff\n[HKEY_CURRENT_USER\\A]\n",
                      "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                      "Windows Registry Editor Version 4.00\n[HKEY_CURRENT_USER\\A]\n"));

TEST_F(RegistryTest, SetAsideIfDamagedMovesOnlyAFileThatIsNoHive) {
    QDir().mkpath(home.ConfigDir());
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    // Drops whatever earlier tests left in the shared list, so that the checks below see this
    // test's copy alone.
    Registry::TakeSetAsideCopies();

    // The header is good and only the value type is unusual, which doesn't make the file damaged:
    // it has to stay where it is.
    WriteAll(hive, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex(7):61,00,00,00\n");
    Registry().SetAsideIfDamaged();
    EXPECT_TRUE(CorruptCopies(home.ConfigDir()).isEmpty());
    EXPECT_TRUE(Registry::TakeSetAsideCopies().isEmpty());

    WriteAll(hive, "garbage\n");
    Registry().SetAsideIfDamaged();
    const QStringList copies = CorruptCopies(home.ConfigDir());
    ASSERT_EQ(copies.size(), 1);
    // The file is moved, not copied, so no hive is left under the old name.
    EXPECT_FALSE(QFile::exists(hive));
    EXPECT_EQ(ReadAll(home.ConfigDir() + "/" + copies.first()), "garbage\n");
    EXPECT_EQ(Registry::TakeSetAsideCopies(), QStringList{home.ConfigDir() + "/" + copies.first()});
    Registry().SetAsideIfDamaged();  // nothing left to move
    EXPECT_EQ(CorruptCopies(home.ConfigDir()).size(), 1);
}

struct BadLineCase {
    const char* name;
    const char* lines;      // placed between two keys that hold good values
    const char* keptValue;  // a value of the bad lines that is still read, if any
};

// One line the reader can't use costs that line (and the values under an
// unusable key line), never the rest of the hive; a write keeps the rest too.
TEST_F(RegistryTest, OneBadLineCostsOnlyThatLine) {
    // The first character of the lines matters: a case starting with '[' is expected to take the
    // following "After" value with it. The deletion of "Lang" comes after a good "Lang" and must
    // not be obeyed, as the reads below still expect 1034.
    const BadLineCase cases[] = {
        {"a comment", "; written by hand\n", nullptr},
        {"an older header inside", "REGEDIT4\n", nullptr},
        {"a deletion of a key", "[-HKEY_CURRENT_USER\\Gone]\n\"g\"=dword:00000001\n", nullptr},
        {"a deletion of a value", "\"Lang\"=-\n", nullptr},
        {"a key of another root", "[HKEY_LOCAL_MACHINE\\Software]\n\"m\"=dword:00000001\n", nullptr},
        {"an unterminated key", "[HKEY_CURRENT_USER\\Software\n\"u\"=dword:00000001\n", nullptr},
        {"an empty key name", "[HKEY_CURRENT_USER\\\\A]\n", nullptr},
        {"a key that is not UTF-8", "[HKEY_CURRENT_USER\\A\xff]\n\"n\"=dword:00000001\n", nullptr},
        {"a value that is not UTF-8", "\"Caf\xe9\"=\"x\"\n", nullptr},
        {"a dword too long", "\"x\"=dword:1234567890\n", nullptr},
        {"a bad hex byte", "\"x\"=hex:01,zz\n", nullptr},
        {"an unfinished string", "\"x=\"open\n", nullptr},
        {"a line that is neither key nor value", "what is this\n", nullptr},
        {"an unknown type", "\"Multi\"=hex(7):61,00,00,00,00,00\n", "Multi"},
        {"a 64-bit number", "\"Big\"=hex(b):01,02,03,04,05,06,07,08\n", "Big"},
    };
    QDir().mkpath(home.ConfigDir());
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    for (const BadLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // REGEDIT4 is accepted as a header on the first line, though the same word further down is
        // one of the bad lines.
        for (const char* header : {"Windows Registry Editor Version 5.00", "REGEDIT4"}) {
            SCOPED_TRACE(header);
            // The bad lines stand between "Lang" and "After" in one key, and a good key follows.
            // 0000040a hex is the 1034 expected below.
            WriteAll(hive, QByteArray(header) +
                               "\n\n[HKEY_CURRENT_USER\\Software\\Zelkor\\Tolvane]\n\"Lang\"=dword:0000040a\n" +
                               c.lines + "\"After\"=\"kept\"\n\n[HKEY_CURRENT_USER\\Software\\Zelkor\\Tolvane\\Main]\n"
                               "\"Left\"=\"10\"\n");
            // The first pass reads the file as written by hand, then adds "Top", which makes the
            // store write the hive out again. The second pass, with a new object, proves that this
            // rewrite kept the good values.
            for (int pass = 0; pass < 2; ++pass) {  // as read, then after a write
                Registry reg;
                ASSERT_TRUE(reg.ReadValue(kProductKey, "Lang").has_value());
                EXPECT_EQ(reg.ReadValue(kProductKey, "Lang")->AsDWord(), 1034u);
                EXPECT_EQ(reg.ReadValue(kProductKey + "\\Main", "Left")->AsText(), "10");
                if (c.keptValue) EXPECT_TRUE(reg.ReadValue(kProductKey, c.keptValue).has_value());
                if (pass == 0) reg.WriteValue(kProductKey + "\\Main", "Top", RegValue::Text("20"));
                else EXPECT_EQ(reg.ReadValue(kProductKey + "\\Main", "Top")->AsText(), "20");
            }
            EXPECT_TRUE(CorruptCopies(home.ConfigDir()).isEmpty());
            // The values after a bad value line in the same key are read with
            // the key; after an unusable key line they go with it.
            const bool afterUnusableKey = c.lines[0] == '[';
            // Runs after the rewrite. "After" belongs to the nearest key line above it, so when
            // that line is unusable the value is dropped and not credited to the previous key.
            EXPECT_EQ(Registry().ReadValue(kProductKey, "After").has_value(), !afterUnusableKey)
                << Registry().ValueNames(kProductKey).join(",").toStdString();
        }
    }
}

TEST_F(RegistryTest, ValuesOfTypesThisProgramDoesntUseAreWrittenBackAsTheyWereRead) {
    QDir().mkpath(home.ConfigDir());
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    WriteAll(hive, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Zelkor\\Tolvane]\n"
                   "\"Lang\"=hex(b):09,04,00,00,00,00,00,00\n\"Multi\"=hex(7):61,00,00,00,\\\n  62,00,00,00,00,00\n"
                   "\"None\"=hex(0):\n");
    Registry reg;
    const auto lang = reg.ReadValue(kProductKey, "Lang");
    ASSERT_TRUE(lang.has_value());
    EXPECT_EQ(lang->type, RegType::Other);
    EXPECT_EQ(lang->otherType, 0xBu);
    // The length is given because the data contains zeros, at which a plain C string would end.
    EXPECT_EQ(lang->data, QByteArray("\x09\x04\0\0\0\0\0\0", 8));
    // The eight bytes would fit a number as small as 0x409, but the type is not a dword, so the
    // accessor refuses to convert.
    EXPECT_THROW(lang->AsDWord(), RegistryError);
    EXPECT_THROW(lang->AsText(), RegistryError);

    // Adding an unrelated value forces the hive to be written again, which puts the foreign values
    // to the test.
    reg.WriteValue(kProductKey, "Added", RegValue::DWord(1));
    Registry again;
    EXPECT_EQ(again.ReadValue(kProductKey, "Lang"), lang);
    EXPECT_EQ(again.ReadValue(kProductKey, "Multi"), RegValue::Other(7, QByteArray("a\0\0\0b\0\0\0\0\0", 10)));
    // A value without bytes is still a value: it has to come back with type 0 and empty data, not
    // as missing.
    EXPECT_EQ(again.ReadValue(kProductKey, "None"), RegValue::Other(0, {}));
    const QByteArray written = ReadAll(hive);
    EXPECT_TRUE(written.contains("\"Lang\"=hex(b):09,04,00,00,00,00,00,00\n")) << written.toStdString();
    // The list was split over two lines in the input and comes back on one; the bytes count, not
    // the original line layout.
    EXPECT_TRUE(written.contains("\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n")) << written.toStdString();
}

TEST_F(RegistryTest, GarbledHivesNeverCrashAndNeverBlockTheNextWrite) {
    // Lines made of the characters that matter to the .reg syntax, in random order.
    const QByteArray alphabet = "[]\"\\@=:,-;hexdword()0123456789abcdefHKEY_CURRENT_USER \n\r\xc3\xb1";
    // A fixed seed gives the same 300 texts on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    QDir().mkpath(home.ConfigDir());
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    for (int round = 0; round < 300; ++round) {
        // The good header and key keep the file from being rejected as a whole, so the random part
        // reaches the line parser.
        QByteArray text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n";
        const int length = int(random() % 120);
        // Picks single bytes, so the two bytes of the last letter in the alphabet can come apart
        // and give invalid UTF-8.
        for (int i = 0; i < length; ++i) text.append(alphabet[random() % alphabet.size()]);
        WriteAll(hive, text);
        Registry reg;
        // The results of these three reads don't matter; an exception or a crash would fail the
        // test.
        reg.SubKeys("A");
        reg.ValueNames("A");
        reg.ReadValue("A", "x");
        reg.WriteValue("Fresh", "Round", RegValue::DWord(quint32(round)));
        // The number changes with the round, so a value left from an earlier round can't pass for
        // this one.
        ASSERT_EQ(reg.ReadValue("Fresh", "Round"), RegValue::DWord(quint32(round))) << text.toStdString();
    }
}

// An empty file lacks the header, but it has no line that contradicts one either, so the write
// goes ahead without setting a copy aside.
TEST_F(RegistryTest, AnEmptyHiveFileIsAnEmptyRegistryNotADamagedOne) {
    QDir().mkpath(home.ConfigDir());
    WriteAll(Registry::HiveFile(RegRoot::CurrentUser), "");
    Registry reg;
    reg.CreateKey(kProductKey);
    EXPECT_TRUE(CorruptCopies(home.ConfigDir()).isEmpty());
    EXPECT_TRUE(reg.KeyExists(kProductKey));
}

TEST_F(RegistryTest, ARefusedWriteThrowsAndNamesTheFile) {
    const QString hive = Registry::HiveFile(RegRoot::CurrentUser);
    ASSERT_TRUE(QDir().mkpath(hive));  // a folder where the hive belongs can be neither read nor replaced
    Registry reg;
    // A hive that can't be read looks like an empty registry. The failure shows up at the write,
    // whose message must contain the path.
    EXPECT_FALSE(reg.KeyExists("Software"));
    try {
        reg.WriteValue(kProductKey, "Lang", RegValue::DWord(1033));
        FAIL() << "the write was not refused";
    } catch (const RegistryError& e) {
        EXPECT_TRUE(QString(e.what()).contains(hive)) << e.what();
    }
}

TEST_F(RegistryTest, EachRootHasItsOwnHive) {
    Registry user(RegRoot::CurrentUser);
    Registry machine(RegRoot::LocalMachine);
    machine.WriteValue(kProductKey, "Lang", RegValue::DWord(1031));
    EXPECT_FALSE(user.KeyExists(kProductKey));
    EXPECT_EQ(machine.ReadValue(kProductKey, "Lang")->AsDWord(), 1031u);
    EXPECT_TRUE(QFile::exists(home.ConfigDir() + "/HKEY_LOCAL_MACHINE.reg"));
    // The lookup through the other root found nothing and must not have created a file for it.
    EXPECT_FALSE(QFile::exists(home.ConfigDir() + "/HKEY_CURRENT_USER.reg"));
    // One past DynData, 0x80000006, and so no known root: the constructor throws.
    EXPECT_THROW(Registry(RegRoot(0x80000007)), RegistryError);
}

TEST(RegistryRootNames, MatchTheirValues) {
    using tolvane::platform::RootFromName;
    using tolvane::platform::RootName;
    EXPECT_EQ(RootName(RegRoot::ClassesRoot), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(RootName(RegRoot::DynData), "HKEY_DYN_DATA");
    EXPECT_EQ(quint32(RegRoot::DynData), 0x80000006u);
    EXPECT_EQ(RootFromName("HKEY_CURRENT_CONFIG"), RegRoot::CurrentConfig);
    EXPECT_FALSE(RootFromName("HKEY_NOWHERE").has_value());
    // Unlike the constructor, the name lookups don't throw for an unknown root: one gives an empty
    // name, the other an empty optional.
    EXPECT_TRUE(RootName(RegRoot(5)).isEmpty());
}

}  // namespace
