/*
 * Holds line lists and pictures that announce their changes, and carries such content to and from
 * files. The read and write functions convert between content and bytes in memory, while ReadAll
 * and WriteAll do the file access and choose between a plain and a scrambled file. A file that
 * can't be opened for reading gives an empty result; a failed write throws.
 */
#include "settings/IniPropSavFileKinds.h"

#include "settings/EncryptedStream.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <memory>
#include <stdexcept>

namespace tolvane::settings {

void TStringList::SetLines(const QStringList& lines) {
    // Setting equal lines emits nothing, so a listener that writes the same lines back starts no
    // loop.
    if (lines == lines_) return;
    lines_ = lines;
    emit Changed();
}

void TPicture::SetImage(const QImage& image) {
    // Only null over null is silent. Images aren't compared, so setting the same picture again
    // still emits Changed.
    if (image.isNull() && image_.isNull()) return;
    image_ = image;
    emit Changed();
}

namespace file_kinds {

namespace {

[[noreturn]] void Fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

std::optional<QByteArray> ReadAll(const QString& path, bool scrambled) {
    std::unique_ptr<QFile> file = scrambled ? std::make_unique<TEncryptedStream>(path) : std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return std::nullopt;
    return file->readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes, bool scrambled) {
    if (scrambled) {
        TEncryptedStream file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            Fail(QString("Cannot create file \"%1\". %2").arg(path, file.errorString()));
        return;
    }
    // QSaveFile collects the bytes in a temporary file and replaces the target in commit(), so a
    // failure before that leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Fail(QString("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}

QByteArray FormatFor(const QString& path) {
    // Lower case matches the writer's format names: "a.BMP" gives "bmp". An unknown or missing
    // extension gives PNG data under the unchanged file name.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray("png");
}

}  // namespace

std::optional<QStringList> ReadLines(const QString& path, bool scrambled) {
    auto bytes = ReadAll(path, scrambled);
    if (!bytes) return std::nullopt;
    QStringList lines = QString::fromUtf8(*bytes).split(u'\n');
    // The final "\n" leaves an empty last part: "a\nb\n" splits into "a", "b" and "". Only that
    // one is dropped, so blank lines at the end survive and an empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    return lines;
}

void WriteLines(const QString& path, const QStringList& lines, bool scrambled) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + '\n';
    WriteAll(path, bytes, scrambled);
}

std::optional<QImage> ReadImage(const QString& path, bool scrambled) {
    auto bytes = ReadAll(path, scrambled);
    if (!bytes) return std::nullopt;
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    // This also lets PNG data that WriteImage stored under another extension be read back.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) Fail(QString("The file \"%1\" holds no picture that can be read: %2").arg(path, reader.errorString()));
    return image;
}

void WriteImage(const QString& path, const QImage& image, bool scrambled) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in memory first, so an encoding failure throws before the file is
    // touched.
    QImageWriter writer(&buffer, FormatFor(path));
    if (!writer.write(image)) Fail(QString("The picture can't be written to \"%1\": %2").arg(path, writer.errorString()));
    WriteAll(path, bytes, scrambled);
}

}  // namespace file_kinds

}  // namespace tolvane::settings
