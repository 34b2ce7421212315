#include "settings/TempFileStream.h"

#include <QFileInfo>

#include <stdexcept>

namespace tolvane::settings {

namespace {

// The folder part of a file name with its trailing separator; empty when it has none.
QString FolderPrefix(const QString& fileName) { return fileName.left(fileName.lastIndexOf(u'/') + 1); }

bool Taken(const QString& name) {
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
}

}  // namespace

TTempFileStream::TTempFileStream(const QString& fileName, QObject* parent) : QFile(parent) {
    const QString folder = FolderPrefix(fileName);
    for (int counter = 0;; ++counter) {
        setFileName(folder + QString::asprintf("%.8d.tmp", counter));
        // NewOnly creates exclusively (O_EXCL): a name taken meanwhile fails here and the next one is tried.
        if (open(QIODevice::ReadWrite | QIODevice::NewOnly)) return;
        if (!Taken(this->fileName()) || counter == 99999999)
            throw std::runtime_error(
                QString("Cannot create file \"%1\": %2").arg(this->fileName(), errorString()).toStdString());
    }
}

}  // namespace tolvane::settings
