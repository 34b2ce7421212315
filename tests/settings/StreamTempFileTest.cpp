/*
 * Checks that TTempFileStream creates and opens a file with the first free eight-digit number in
 * the folder of the path it is given, and throws when that folder can't take one. Existing files
 * and links must stay untouched, and the file outlives its stream.
 */
#include "settings/TempFileStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

using tolvane::settings::TTempFileStream;

namespace {

class StreamTempFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return QString::fromStdString(dir.File(name)); }

    void Make(const char* name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    tolvane::test::TempDir dir;
};

TEST_F(StreamTempFileTest, TakesTheFirstNumberInTheFolderOfTheName) {
    {
        TTempFileStream stream(Path("picture.bmp"));
        EXPECT_EQ(stream.fileName(), Path("00000000.tmp"));
        EXPECT_TRUE(stream.isOpen());
        EXPECT_EQ(stream.write("data"), 4);
        stream.seek(0);
        EXPECT_EQ(stream.readAll(), "data");
    }
    EXPECT_TRUE(QFile::exists(Path("00000000.tmp"))) << "the caller deletes the file, not the stream";
    // With only a folder and a final slash the same folder is searched; number 0 is still taken by
    // the file left above.
    TTempFileStream folderName(QString::fromStdString(dir.Path()) + "/");
    EXPECT_EQ(folderName.fileName(), Path("00000001.tmp"));
}

TEST_F(StreamTempFileTest, SkipsNamesThatExistAndLeavesThemAlone) {
    Make("00000000.tmp", "keep me");
    // QFile::exists follows links and reports this one as absent, yet its name is taken: opening
    // it for writing would create "elsewhere".
    QFile::link(Path("elsewhere"), Path("00000001.tmp"));  // a link to nowhere
    TTempFileStream stream(Path("x"));
    EXPECT_EQ(stream.fileName(), Path("00000002.tmp"));
    QFile kept(Path("00000000.tmp"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    EXPECT_FALSE(QFile::exists(Path("elsewhere"))) << "a link must not be followed";
}

TEST_F(StreamTempFileTest, AFolderThatCantTakeAFileFails) {
    EXPECT_THROW(TTempFileStream(Path("missing/x")), std::runtime_error);
}

}  // namespace
