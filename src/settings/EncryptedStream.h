#pragma once
// A file stream that scrambles every byte it writes and unscrambles every
// byte it reads, by the byte's offset in the file: the byte at offset p is
// XORed with MaskAt(p). The same transform serves both ways, so a file may be
// written and read in blocks of any size, with seeks in between.
//
// This hides text from a casual look only; it has no key and protects
// nothing. Secrets go through platform::DataProtection.
//
// A write transforms a copy (the caller's buffer stays as it was); a read
// transforms exactly the bytes it returns. The stream always works unbuffered,
// so every byte's offset is known. In Append mode, writes land at the end.
// map() gives the raw, scrambled bytes.

#include <QFile>
#include <QString>

namespace tolvane::settings {

class TEncryptedStream : public QFile {
    Q_OBJECT

public:
    explicit TEncryptedStream(const QString& fileName, QObject* parent = nullptr);
    // Opens the file at once, like a file stream; throws std::runtime_error
    // with the file name and the reason when it can't be opened.
    TEncryptedStream(const QString& fileName, QIODevice::OpenMode mode, QObject* parent = nullptr);

    bool open(QIODevice::OpenMode mode) override;  // adds QIODevice::Unbuffered

    // The mask of the byte at offset: the first draw, in 0 to 255, of a
    // SplitMix64 generator seeded with offset.
    static quint8 MaskAt(qint64 offset);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 readLineData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;
};

}  // namespace tolvane::settings
