/*
 * Hooks into QFile's reading and writing so that the bytes on disk differ from those the caller
 * handles. Both directions determine the file offset of a block's first byte and pass it to
 * Transform, which masks byte i for offset + i. Files already written depend on MaskAt, so
 * changing its result for an offset makes them unreadable.
 */
#include "settings/EncryptedStream.h"

#include <QByteArray>

#include <stdexcept>

namespace tolvane::settings {

namespace {

void Transform(char* data, qint64 size, qint64 offset) {
    for (qint64 i = 0; i < size; ++i) data[i] = char(quint8(data[i]) ^ TEncryptedStream::MaskAt(offset + i));
}

}  // namespace

TEncryptedStream::TEncryptedStream(const QString& fileName, QObject* parent) : QFile(fileName, parent) {}

TEncryptedStream::TEncryptedStream(const QString& fileName, QIODevice::OpenMode mode, QObject* parent)
    : QFile(fileName, parent) {
    // Within the constructor this calls the class's own open, so Unbuffered is added here too.
    if (!open(mode))
        throw std::runtime_error(QString("Cannot open file \"%1\": %2").arg(fileName, errorString()).toStdString());
}

bool TEncryptedStream::open(QIODevice::OpenMode mode) { return QFile::open(mode | QIODevice::Unbuffered); }

quint8 TEncryptedStream::MaskAt(qint64 offset) {
    quint64 z = quint64(offset) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return quint8(z >> 56);
}

qint64 TEncryptedStream::readData(char* data, qint64 maxSize) {
    const qint64 offset = pos();
    const qint64 read = QFile::readData(data, maxSize);
    // A result of 0 or -1 brought no bytes to unmask.
    if (read > 0) Transform(data, read, offset);
    return read;
}

// The file engine's fast line reader would hand back raw bytes; read through
// readData instead, which unscrambles.
qint64 TEncryptedStream::readLineData(char* data, qint64 maxSize) { return QIODevice::readLineData(data, maxSize); }

qint64 TEncryptedStream::writeData(const char* data, qint64 size) {
    // Appended bytes land at the end whatever pos() says: in a 100-byte file the first one takes
    // MaskAt(100).
    const qint64 offset = (openMode() & QIODevice::Append) ? QFile::size() : pos();
    QByteArray copy(data, size);
    Transform(copy.data(), size, offset);
    return QFile::writeData(copy.constData(), size);
}

}  // namespace tolvane::settings
