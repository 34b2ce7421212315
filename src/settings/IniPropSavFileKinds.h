#pragma once
// The file-backed object kinds of the form-state saver: a component that
// wants the saver to remember a list of lines or an image declares an object
// property holding one of these, for example
//   Q_PROPERTY(tolvane::settings::TStringList* Items READ Items)
// The saver keeps the content in a file named by the property's Sections
// value, and the file name in the store.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::settings {

class TStringList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines NOTIFY Changed)

public:
    explicit TStringList(QObject* parent = nullptr) : QObject(parent) {}

    const QStringList& Lines() const { return lines_; }
    void SetLines(const QStringList& lines);

signals:
    void Changed();

private:
    QStringList lines_;
};

class TPicture : public QObject {
    Q_OBJECT

public:
    explicit TPicture(QObject* parent = nullptr) : QObject(parent) {}

    const QImage& Image() const { return image_; }
    void SetImage(const QImage& image);
    bool IsEmpty() const { return image_.isNull(); }
    void Clear() { SetImage(QImage()); }

signals:
    void Changed();

private:
    QImage image_;
};

// Reading and writing the files of those kinds, in the clear or through the
// offset scrambling of TEncryptedStream.
namespace file_kinds {

// Lines as UTF-8 text, each ended by "\n" ("\r\n" is read too).
// Nothing when the file can't be opened.
std::optional<QStringList> ReadLines(const QString& path, bool scrambled);
// Creates the file anew. Throws std::runtime_error when it can't be written.
void WriteLines(const QString& path, const QStringList& lines, bool scrambled);

// The image in the file; its format is found from the content, with the
// file's extension as a hint. Nothing when the file can't be opened; throws
// std::runtime_error when it opens but holds no image that can be read.
std::optional<QImage> ReadImage(const QString& path, bool scrambled);
// In the format of the file's extension (PNG for an extension no image
// writer knows). Throws std::runtime_error when it can't be written.
void WriteImage(const QString& path, const QImage& image, bool scrambled);

}  // namespace file_kinds

}  // namespace tolvane::settings
