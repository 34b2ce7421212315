#include "settings/HistoryFile.h"

#include "platform/AppPaths.h"
#include "settings/HistoryList.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tolvane::settings {

namespace {

QString& FolderOverride() {
    static QString folder;
    return folder;
}

}  // namespace

QString THistoryFile::PathFor(const QString& historyId) {
    const QString fileName = historyId + ".txt";
    const QString& folder = FolderOverride();
    if (folder.isEmpty()) return platform::AppPaths::BesideExecutable(fileName);
    return QDir(folder).filePath(fileName);
}

void THistoryFile::SetFolder(const QString& folder) { FolderOverride() = folder; }

QStringList THistoryFile::SplitLines(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        // The system's 8-bit encoding: the locale's, UTF-8 on this platform.
        lines.append(QString::fromLocal8Bit(text.mid(start, end - start)));
        if (end < text.size()) {
            const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            end += crLf ? 2 : 1;
        }
        start = end;
    }
    return lines;
}

QByteArray THistoryFile::JoinLines(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& entry : entries) {
        bytes += entry.toLocal8Bit();
        bytes += "\r\n";
    }
    return bytes;
}

bool THistoryFile::Read(const QString& path, THistoryList& list) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    for (const QString& line : SplitLines(bytes)) list.Add(line);
    return true;
}

bool THistoryFile::Write(const QString& path, const THistoryList& list) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = JoinLines(list.Entries());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tolvane::settings
