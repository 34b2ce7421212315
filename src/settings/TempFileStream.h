#pragma once
// A file stream on a fresh numbered temporary file.

#include <QFile>
#include <QString>

namespace tolvane::settings {

// Creates and opens (read-write) the first free name "<folder>NNNNNNNN.tmp"
// counting from 00000000.tmp, in the folder of the given file name (the
// current folder when the name has none). The file is made exclusively: a
// name that comes into being meanwhile, or a link lying in wait, is skipped,
// never emptied or followed. fileName() tells the name taken.
//
// The stream never deletes its file; the caller does.
// Throws std::runtime_error when no file can be made in that folder.
class TTempFileStream : public QFile {
    Q_OBJECT

public:
    explicit TTempFileStream(const QString& fileName, QObject* parent = nullptr);
};

}  // namespace tolvane::settings
