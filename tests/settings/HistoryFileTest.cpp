// The history file format and the sorted list of remembered entries.

#include "settings/HistoryFile.h"
#include "settings/HistoryList.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::settings {
namespace {

// Each name becomes the last part of a test name through the lambda at the end of the suite, so it
// must be unique and hold only letters, digits and underscores.
struct LinesCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

class HistoryFileLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(HistoryFileLines, SplitsAtEveryLineEnding) {
    EXPECT_EQ(THistoryFile::SplitLines(GetParam().bytes), GetParam().lines);
}

// An ending is CR, LF or CR LF taken as one, so "a\n\rb" has two endings with an empty line
// between them. A final ending starts no further line, which is why "\r\n" gives one empty line
// and not two. The encoding is chosen line by line: in the last case the first and third lines are
// read as Latin-1 while the second stays UTF-8. The byte arrays with a zero byte are given a
// length, since QByteArray would otherwise stop at the zero. "Espa\xc3\xb1" "a" is split because
// the hex escape would otherwise take in the "a".
INSTANTIATE_TEST_SUITE_P(
    Endings, HistoryFileLines,
    ::testing::Values(LinesCase{"Empty", QByteArray(), {}},
                      LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      LinesCase{"Lf", "a\nb\n", {"a", "b"}},
                      LinesCase{"Cr", "a\rb\r", {"a", "b"}},
                      LinesCase{"LastLineUnended", "a\r\nb", {"a", "b"}},
                      LinesCase{"EmptyLinesKept", "a\r\n\r\nb\n\nc", {"a", "", "b", "", "c"}},
                      LinesCase{"LfThenCrIsTwoEndings", "a\n\rb", {"a", "", "b"}},
                      LinesCase{"OnlyAnEnding", "\r\n", {""}},
                      LinesCase{"ByteZeroEndsText", QByteArray("a\r\nb\0c\r\nd\r\n", 12), {"a", "b"}},
                      LinesCase{"ByteZeroFirst", QByteArray("\0a\r\n", 4), {}},
                      LinesCase{"Utf8", "Espa\xc3\xb1" "a\r\n", {QString::fromUtf8("Espa\xc3\xb1" "a")}},
                      LinesCase{"NotUtf8IsLatin1", "Jos\xe9\r\nEspa\xc3\xb1" "a\r\n\x80\xff\r\n",
                                {QString::fromLatin1("Jos\xe9"), QString::fromUtf8("Espa\xc3\xb1" "a"),
                                 QString::fromLatin1("\x80\xff")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Spaces are part of an entry and are written untrimmed. No entries must give no bytes, because a
// lone CR LF would be read back as one empty line.
TEST(HistoryFileFormat, EveryLineEndsWithCrLfAndNoEntriesGiveNoBytes) {
    EXPECT_EQ(THistoryFile::JoinLines({"C:\\a.gdb", " b "}), QByteArray("C:\\a.gdb\r\n b \r\n"));
    EXPECT_EQ(THistoryFile::JoinLines({}), QByteArray());
}

TEST(HistoryList, KeepsLocaleOrderWithoutRepeatsIgnoringCase) {
    THistoryList list;
    // The first three texts go in. "ALFA", "alfa" and "Beta" are refused as repeats, so the
    // spelling already in the list does not change.
    for (const char* text : {"zeta", "Alfa", "beta", "ALFA", "alfa", "Beta"}) list.Add(text);
    EXPECT_EQ(list.Entries(), QStringList({"Alfa", "beta", "zeta"}));  // the form that came first stays
    EXPECT_TRUE(list.Contains("ZETA"));
    // Add tells by its result whether the text went in, and a refused repeat gives false.
    EXPECT_FALSE(list.Add("BETA"));
}

TEST(HistoryList, FindGivesTheEqualEntryOrTheInsertionPlace) {
    THistoryList list;
    for (const char* text : {"b", "d"}) list.Add(text);
    bool found = false;
    // With "b" at 0 and "d" at 1, the result 1 means "d" itself when found is true. For "c" the
    // same 1 is the place where it would have to go, so a caller must look at found before using
    // the index. The result may be one past the last entry, as 2 is for "e".
    EXPECT_EQ(list.Find("D", &found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(list.Find("c", &found), 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(list.Find("e", &found), 2);
    EXPECT_EQ(list.Find("a", &found), 0);
}

TEST(HistoryFileReadWrite, UnsortedFileWithRepeatsComesBackSortedAndIsWrittenSorted) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.File("DBOrigen.txt"));
    {
        // The inner block closes the file, which flushes it to disk before Read opens the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // All three kinds of ending and an unended last line, in one file. The five lines shrink
        // to three entries: "alfa" repeats "Alfa", and the second "zeta" repeats the first.
        file.write("zeta\nAlfa\r\nalfa\rbeta\r\nzeta");
    }
    THistoryList list;
    ASSERT_TRUE(THistoryFile::Read(path, list));
    EXPECT_EQ(list.Entries(), QStringList({"Alfa", "beta", "zeta"}));

    ASSERT_TRUE(THistoryFile::Write(path, list));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Alfa\r\nbeta\r\nzeta\r\n"));
}

// Files made on another system, or with Latin-1 names in them, mixed with
// UTF-8 lines: every line's bytes come back as they were, and an entry added
// meanwhile is written in UTF-8.
TEST(HistoryFileReadWrite, LinesThatAreNotUtf8KeepTheirBytes) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.File("DBDestino.txt"));
    // Lines one, three and four are not valid UTF-8, line two is. The paths are already in sorted
    // order, so the sorted write leaves the lines where they were and the whole file can be
    // compared byte for byte.
    const QByteArray original = "/a/Jos\xe9.fdb\r\n/b/Espa\xc3\xb1" "a.fdb\r\n/c/\x80\xff\xc3.fdb\r\n/d/ma\xf1" "ana.fdb\r\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    THistoryList list;
    ASSERT_TRUE(THistoryFile::Read(path, list));
    // The single byte e9 was read as the letter é, so the entry is found by its text although its
    // line is not UTF-8.
    EXPECT_TRUE(list.Contains(QString::fromLatin1("/a/Jos\xe9.fdb")));
    ASSERT_TRUE(THistoryFile::Write(path, list));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), original);
    }

    THistoryList again;
    ASSERT_TRUE(THistoryFile::Read(path, again));
    // The new path holds the same letter é as the first entry, but is written as c3 a9 while the
    // old line keeps its e9. It sorts last, so the original bytes stay together at the front of
    // the file.
    again.Add(QString::fromUtf8("/e/Jos\xc3\xa9.fdb"));
    ASSERT_TRUE(THistoryFile::Write(path, again));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original + "/e/Jos\xc3\xa9.fdb\r\n");
}

TEST(HistoryFileReadWrite, MissingFileLeavesTheListEmpty) {
    test::TempDir dir;
    THistoryList list;
    // A missing file is reported by the result, not by an exception.
    EXPECT_FALSE(THistoryFile::Read(QString::fromStdString(dir.File("none.txt")), list));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(HistoryFileReadWrite, ReplacesTheOldFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.File("DBDestino.txt"));
    THistoryList list;
    list.Add("uno");
    ASSERT_TRUE(THistoryFile::Write(path, list));
    // "dos" is added last but sorts before "uno", so the second write changes the file from its
    // first byte on.
    list.Add("dos");
    ASSERT_TRUE(THistoryFile::Write(path, list));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("dos\r\nuno\r\n"));
    // Hidden files are listed too, so a leftover whose name begins with a dot would also show up.
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::Hidden),
              QStringList({"DBDestino.txt"}));
}

TEST(HistoryFileReadWrite, UnwritablePlaceFails) {
    test::TempDir dir;
    THistoryList list;
    list.Add("uno");
    // Write does not create the missing folder, it returns false.
    EXPECT_FALSE(THistoryFile::Write(QString::fromStdString(dir.File("no-such-folder/DBOrigen.txt")), list));
}

TEST(HistoryFilePlace, BesideTheExecutableUnlessAFolderIsSet) {
    THistoryFile::SetFolder("/some/folder");
    EXPECT_EQ(THistoryFile::PathFor("DBOrigen"), "/some/folder/DBOrigen.txt");
    // The folder is set for the class as a whole and outlives this test, so it is emptied again
    // here. The executable's folder differs between machines, which is why only the end of the
    // path is compared.
    THistoryFile::SetFolder({});
    EXPECT_TRUE(THistoryFile::PathFor("DBOrigen").endsWith("/DBOrigen.txt"));
}

}  // namespace
}  // namespace tolvane::settings
