// The settings store in file mode, on real ini files in a temporary folder.
#include "settings/ExtIniFile.h"

#include "../platform/TempConfigHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tolvane::settings::ConvertError;
using tolvane::settings::IniFileError;
using tolvane::settings::TExtIniFile;

namespace {

// Gives a test two separate temporary folders: one for the ini file and one as config home.
// Contents and SetContents work on the default file name, so tests that use other names go through
// Path themselves.
class ExtIniFileFileTest : public ::testing::Test {
protected:
    QString Path(const char* name = "tolvane.ini") const { return QString::fromStdString(dir.File(name)); }

    // Reads the file from disk, past the store, so comparisons show what was really written. A
    // missing file gives an empty array.
    QByteArray Contents() const {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A failed open ends this helper but not the calling test, so a later check would then fail on
    // the old contents.
    void SetContents(const QByteArray& text) const {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    tolvane::test::TempConfigHome home;  // protected values keep their key here
    tolvane::test::TempDir dir;
};

TEST_F(ExtIniFileFileTest, WritesPlainIniText) {
    TExtIniFile store(Path());
    EXPECT_FALSE(store.UseRegistry());
    EXPECT_EQ(store.ReadString("Main", "Left", "none"), "none");
    EXPECT_FALSE(QFile::exists(Path())) << "a read makes no file";
    store.WriteString("Main", "Left", "10");
    store.WriteInteger("Main", "Top", -20);
    store.WriteString("Datos", "Caption", "Origen");
    // Finds the existing section and key without regard to letter case and replaces the text in
    // place; the names keep their first spelling. The file is compared while the store is still
    // open, so writes must reach the disk at once.
    store.WriteString("main", "LEFT", "11");
    EXPECT_EQ(Contents(), "[Main]\nLeft=11\nTop=-20\n\n[Datos]\nCaption=Origen\n");
    EXPECT_EQ(TExtIniFile(Path()).ReadString("MAIN", "left", ""), "11");
}

TEST_F(ExtIniFileFileTest, ReadsAFileWrittenByHandAndKeepsItsOtherLines) {
    SetContents(
        "; remembered settings\r\n"
        "[Main]\r\n"
        "  Left =  10  \r\n"
        "Caption=\"  spaced  \"\r\n"
        "Quote='single'\r\n"
        "Half=\"open\r\n"
        "\r\n"
        "[ Other ]\r\n"
        "Left=99\r\n");
    TExtIniFile store(Path());
    // Spaces around the key and the bare text are dropped. A matching pair of quotes, double or
    // single, is removed and protects the spaces inside, while a lone opening quote stays part of
    // the text. Section names are trimmed as well.
    EXPECT_EQ(store.ReadString("Main", "Left", ""), "10");
    EXPECT_EQ(store.ReadString("Main", "Caption", ""), "  spaced  ");
    EXPECT_EQ(store.ReadString("Main", "Quote", ""), "single");
    EXPECT_EQ(store.ReadString("Main", "Half", ""), "\"open");
    EXPECT_EQ(store.ReadString("other", "left", ""), "99");

    // The new line goes after the last entry of its section, ahead of the blank line, and takes
    // over the file's CRLF ends. The other lines must stay byte for byte as they were.
    store.WriteString("Main", "Top", "5");
    EXPECT_EQ(Contents(),
              "; remembered settings\r\n"
              "[Main]\r\n"
              "  Left =  10  \r\n"
              "Caption=\"  spaced  \"\r\n"
              "Quote='single'\r\n"
              "Half=\"open\r\n"
              "Top=5\r\n"
              "\r\n"
              "[ Other ]\r\n"
              "Left=99\r\n");
}

TEST_F(ExtIniFileFileTest, TextsThatReadingWouldChangeRoundTrip) {
    TExtIniFile store(Path());
    // Reading trims spaces and strips quotes, so these texts would come back changed if stored
    // bare. The empty text must come back empty and not as "default", which would mean the key was
    // missing.
    for (const QString& text : {QString("  lead and trail  "), QString("\"quoted\""), QString("'x'"), QString(),
                                QString("a=b;c"), QString::fromUtf8("Espa\xC3\xB1ol")}) {
        store.WriteString("Main", "Text", text);
        EXPECT_EQ(store.ReadString("Main", "Text", "default"), text);
    }
}

TEST_F(ExtIniFileFileTest, LongTextsAreReadUpTo2047Characters) {
    TExtIniFile store(Path());
    // Of the 3000 characters, reading gives the first 2047: the 2000 a's and 47 b's.
    const QString text = QString(2000, u'a') + QString(1000, u'b');
    store.WriteString("Main", "Long", text);
    EXPECT_EQ(store.ReadString("Main", "Long", ""), text.left(2047));
}

TEST_F(ExtIniFileFileTest, IntegersReadDecimalOrHexAndOtherwiseTheDefault) {
    struct Case {
        const char* stored;
        qint32 expected;
    };
    // The whole text must be a number that fits. 0xFFFFFFFF is taken as 32 bits and becomes -1,
    // but decimal 2147483648 is one above the largest qint32 and gives the default. No valid case
    // yields 99, so the fallback can't be mistaken for a result.
    const Case cases[] = {{"12", 12},         {"-5", -5},        {"0x1F", 31}, {"0X10", 16},
                          {"0xFFFFFFFF", -1}, {"0x", 99},        {"0xZZ", 99}, {"12abc", 99},
                          {"", 99},           {"2147483648", 99}, {"1.5", 99}, {"$10", 99}};
    TExtIniFile store(Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store.WriteString("Main", "Value", c.stored);
        EXPECT_EQ(store.ReadInteger("Main", "Value", 99), c.expected);
    }
    EXPECT_EQ(store.ReadInteger("Main", "Missing", 99), 99);
    store.SetRawIntegers(true);  // no raw form in a file: decimal text all the same
    store.WriteInteger("Main", "Value", 479);
    EXPECT_EQ(store.ReadString("Main", "Value", ""), "479");
}

TEST_F(ExtIniFileFileTest, FloatsAreText) {
    TExtIniFile store(Path());
    // Has no effect on a file: the number is stored as the text FloatToText makes.
    store.SetRawFloats(true);
    store.WriteFloat("Main", "Ratio", 0.5);
    EXPECT_EQ(store.ReadString("Main", "Ratio", ""), TExtIniFile::FloatToText(0.5));
    EXPECT_EQ(store.ReadFloat("Main", "Ratio", 0), 0.5);
    EXPECT_EQ(store.ReadFloat("Main", "Missing", 2.75), 2.75);
    store.WriteString("Main", "Bad", "1.5x");
    // A malformed float throws, whereas a malformed integer falls back to the default; for floats
    // the default covers a missing key.
    EXPECT_THROW(store.ReadFloat("Main", "Bad", 0), ConvertError);
}

TEST_F(ExtIniFileFileTest, ARefusedWriteNamesTheFile) {
    QDir().mkpath(Path("folder.ini"));
    // Two ways to fail: the parent folder doesn't exist, or a folder has the file's name.
    const QString refused[] = {Path("missing/tolvane.ini"), Path("folder.ini")};
    for (const QString& name : refused) {
        TExtIniFile store(name);
        try {
            store.WriteString("Main", "Left", "10");
            // ADD_FAILURE records the problem and lets the loop go on to the second name, where
            // FAIL would end the test.
            ADD_FAILURE() << "no failure for " << name.toStdString();
        } catch (const IniFileError& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + name.toStdString());
        }
        // The refused text must not linger in the store: reading gives the default 1, not 10.
        EXPECT_EQ(store.ReadString("Main", "Left", "1"), "1");
    }
}

TEST_F(ExtIniFileFileTest, TextsTheFormatCantHoldAreRefusedNotWrittenHalf) {
    TExtIniFile store(Path());
    store.WriteString("Main", "Left", "10");
    const QByteArray before = Contents();
    // Written as it is, the second line would be read back as a section of its own. A bracket in a
    // section name or an equals sign in a key would end that name early.
    EXPECT_THROW(store.WriteString("Main", "Memo", "line one\n[Injected]\nLeft=0"), IniFileError);
    EXPECT_THROW(store.WriteString("Ma]in", "Left", "1"), IniFileError);
    EXPECT_THROW(store.WriteString("Main", "Le=ft", "1"), IniFileError);
    EXPECT_EQ(Contents(), before);
}

TEST_F(ExtIniFileFileTest, ProtectedTextsAreNeverInTheClear) {
    TExtIniFile store(Path());
    store.WriteString("Main", "EditPassword", "old plain");
    // Text stored earlier without protection is still returned as it stands, so older files remain
    // readable.
    EXPECT_EQ(store.ReadProtectedString("Main", "EditPassword", ""), "old plain");
    store.WriteProtectedString("Main", "EditPassword", "masterkey");
    EXPECT_FALSE(Contents().contains("masterkey"));
    EXPECT_EQ(store.ReadProtectedString("Main", "EditPassword", ""), "masterkey");
    EXPECT_EQ(store.ReadProtectedString("Main", "Missing", "default"), "default");

    // Points the config home at another empty folder until the end of the test, so the key made
    // under the first one isn't found. The text then can't be recovered, and the read gives the
    // default and doesn't throw.
    tolvane::test::TempConfigHome otherUser;
    EXPECT_EQ(TExtIniFile(Path()).ReadProtectedString("Main", "EditPassword", "default"), "default");
}

}  // namespace
