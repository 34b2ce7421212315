/*
 * Checks, with real files in a temporary folder, that data passed through TEncryptedStream comes
 * back unchanged while the file itself holds other bytes. Tests write through one stream, let it
 * go out of scope so that its bytes reach the file, then read through a second stream or a plain
 * QFile. Seeks, overwrites and appends check that a byte's encoding follows from its offset in the
 * file.
 */
#include "settings/EncryptedStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <stdexcept>

using tolvane::settings::TEncryptedStream;

namespace {

// Since 37 is odd, each run of 256 bytes holds every value once, and i / 256 shifts the next run
// by one: byte 0 is 0, byte 256 is 1. Offsets mixed up by 256 therefore show.
QByteArray SampleBytes(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) bytes.append(char((i * 37 + i / 256) & 0xFF));
    return bytes;
}

class StreamEncryptedTest : public ::testing::Test {
protected:
    QString Path() const { return QString::fromStdString(dir.File("list.dat")); }

    // Reads the bytes as stored, without the stream's decoding. A file that can't be opened gives
    // an empty array, just as an empty file does.
    QByteArray RawBytes() const {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void WriteInOneBlock(const QByteArray& bytes) const {
        TEncryptedStream out(Path(), QIODevice::WriteOnly);
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    tolvane::test::TempDir dir;
};

TEST_F(StreamEncryptedTest, OneBlockWrittenReadsBackInBlocksOfAnySize) {
    const QByteArray data = SampleBytes(10000);
    WriteInOneBlock(data);
    EXPECT_NE(RawBytes(), data);
    EXPECT_EQ(RawBytes().size(), data.size());

    for (int block : {1, 7, 4096}) {
        SCOPED_TRACE(block);
        TEncryptedStream in(Path(), QIODevice::ReadOnly);
        QByteArray back;
        QByteArray buffer(block, '\0');
        qint64 n;
        while ((n = in.read(buffer.data(), block)) > 0) back.append(buffer.constData(), n);
        EXPECT_EQ(back, data);
    }
}

TEST_F(StreamEncryptedTest, ManyBlocksWrittenReadBackInOne) {
    const QByteArray data = SampleBytes(5000);
    {
        TEncryptedStream out(Path(), QIODevice::WriteOnly);
        // The blocks run 1, 4, 13, 40, 121, 364, 92 and so on, at most 1001 bytes; mid cuts the
        // last one short at the end of the data.
        for (qsizetype at = 0, block = 1; at < data.size(); at += block, block = block * 3 % 1001 + 1)
            out.write(data.mid(at, block));
    }
    TEncryptedStream in(Path(), QIODevice::ReadOnly);
    EXPECT_EQ(in.readAll(), data);
}

TEST_F(StreamEncryptedTest, EachByteDependsOnItsOffsetOnly) {
    const QByteArray data = SampleBytes(3000);
    WriteInOneBlock(data);
    TEncryptedStream in(Path(), QIODevice::ReadWrite);
    ASSERT_TRUE(in.seek(2500));
    EXPECT_EQ(in.read(10), data.mid(2500, 10));

    ASSERT_TRUE(in.seek(100));
    ASSERT_EQ(in.write("XYZ"), 3);
    ASSERT_TRUE(in.seek(0));
    QByteArray expected = data;
    expected.replace(100, 3, "XYZ");
    EXPECT_EQ(in.readAll(), expected);
}

TEST_F(StreamEncryptedTest, AWriteLeavesTheCallersBufferAsItWas) {
    const QByteArray data = SampleBytes(300);
    QByteArray buffer = data;
    TEncryptedStream out(Path(), QIODevice::WriteOnly);
    out.write(buffer.constData(), buffer.size());
    EXPECT_EQ(buffer, data);
}

TEST_F(StreamEncryptedTest, AReadToTheEndTransformsOnlyTheBytesItReturns) {
    WriteInOneBlock("ten bytes!");
    TEncryptedStream in(Path(), QIODevice::ReadOnly);
    ASSERT_TRUE(in.seek(4));
    QByteArray buffer(4096, char(0xAA));
    // From offset 4, six of the ten bytes are left, so the other 4090 of the buffer must keep
    // their 0xAA.
    ASSERT_EQ(in.read(buffer.data(), buffer.size()), 6);
    EXPECT_EQ(buffer.left(6), "bytes!");
    EXPECT_EQ(buffer.mid(6), QByteArray(4090, char(0xAA)));
}

TEST_F(StreamEncryptedTest, TextListsReadBackLineByLineAndHideTheirText) {
    {
        TEncryptedStream out(Path(), QIODevice::WriteOnly | QIODevice::Text);
        // Declared after out, so it is destroyed first and flushes its buffered text while the
        // device is still open.
        QTextStream text(&out);
        text << "first line\n" << "second password line\n" << "third\n";
    }
    EXPECT_FALSE(RawBytes().contains("password"));
    TEncryptedStream in(Path(), QIODevice::ReadOnly);
    EXPECT_EQ(in.readLine(), "first line\n");
    EXPECT_EQ(in.readLine(), "second password line\n");
    QTextStream text(&in);
    EXPECT_EQ(text.readLine(), "third");
}

TEST_F(StreamEncryptedTest, AppendedBytesTakeTheirOffsetAtTheEnd) {
    WriteInOneBlock("first");
    {
        TEncryptedStream out(Path(), QIODevice::Append);
        // "first" fills offsets 0 to 4, so these bytes must be encoded from offset 5 on.
        out.write(" second");
    }
    TEncryptedStream in(Path(), QIODevice::ReadOnly);
    EXPECT_EQ(in.readAll(), "first second");
}

TEST_F(StreamEncryptedTest, AFileThatCantBeOpenedFails) {
    EXPECT_THROW(TEncryptedStream(QString::fromStdString(dir.File("missing/x")), QIODevice::WriteOnly),
                 std::runtime_error);
    EXPECT_THROW(TEncryptedStream(Path(), QIODevice::ReadOnly), std::runtime_error);
}

}  // namespace
