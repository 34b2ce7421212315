/*
 * Turns a history list into the bytes of its file and back. Read splits the bytes into lines and
 * offers them to the list; Write joins the entries and saves them. The two share a mutex-guarded,
 * program-wide record, keyed by path, of which lines were Latin-1, so a Read must come before a
 * Write to the same path for those lines to keep their encoding.
 */
#include "settings/HistoryFile.h"

#include "platform/AppPaths.h"
#include "settings/HistoryList.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <mutex>

namespace tolvane::settings {

namespace {

QString& FolderOverride() {
    static QString folder;
    return folder;
}

// The Latin-1 lines of each file read, by path.
struct Latin1Memory {
    // Guards byPath only; file access and conversion run outside the lock.
    std::mutex mutex;
    std::map<QString, QSet<QString>> byPath;
};

Latin1Memory& Latin1Lines() {
    static Latin1Memory memory;
    return memory;
}

bool FitsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

}  // namespace

QString THistoryFile::PathFor(const QString& historyId) {
    const QString fileName = historyId + ".txt";
    const QString& folder = FolderOverride();
    if (folder.isEmpty()) return platform::AppPaths::BesideExecutable(fileName);
    return QDir(folder).filePath(fileName);
}

void THistoryFile::SetFolder(const QString& folder) { FolderOverride() = folder; }

QStringList THistoryFile::SplitLines(const QByteArray& bytes, QSet<QString>* latin1Lines) {
    // Cutting here first keeps bytes after the NUL from becoming entries.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        // The system's 8-bit encoding is UTF-8 on this platform; bytes that
        // are no UTF-8 are taken as Latin-1, the usual older encoding.
        const QByteArray line = text.mid(start, end - start);
        // A new decoder for each line confines an error to that line. Stateless makes a sequence
        // cut off at the line's end an error too, instead of holding it for more input.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = utf8(line);
        if (utf8.hasError()) {
            decoded = QString::fromLatin1(line);
            if (latin1Lines) latin1Lines->insert(decoded);
        }
        lines.append(decoded);
        if (end < text.size()) {
            // CR LF must be skipped as one ending, or it would yield an extra empty line:
            // "a\r\n\nb" gives "a", "" and "b".
            const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            end += crLf ? 2 : 1;
        }
        start = end;
    }
    return lines;
}

QByteArray THistoryFile::JoinLines(const QStringList& entries, const QSet<QString>& latin1Lines) {
    QByteArray bytes;
    for (const QString& entry : entries) {
        // A line read with the single byte E9 goes back as E9, not as the UTF-8 pair C3 A9. The
        // fit check matters because toLatin1 can't represent characters from 0x100 up.
        bytes += latin1Lines.contains(entry) && FitsLatin1(entry) ? entry.toLatin1() : entry.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

bool THistoryFile::Read(const QString& path, THistoryList& list) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // readAll can't report failure itself; checking before anything is stored leaves both the list
    // and the remembered lines untouched.
    if (file.error() != QFileDevice::NoError) return false;
    QSet<QString> latin1;
    const QStringList lines = SplitLines(bytes, &latin1);
    {
        Latin1Memory& memory = Latin1Lines();
        const std::lock_guard<std::mutex> hold(memory.mutex);
        // Replaces the set of an earlier read, even with an empty one.
        memory.byPath[path] = latin1;
    }
    for (const QString& line : lines) list.Add(line);
    return true;
}

bool THistoryFile::Write(const QString& path, const THistoryList& list) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QSet<QString> latin1;
    {
        Latin1Memory& memory = Latin1Lines();
        const std::lock_guard<std::mutex> hold(memory.mutex);
        // A path never read leaves the set empty, so everything is written as UTF-8.
        if (auto it = memory.byPath.find(path); it != memory.byPath.end()) latin1 = it->second;
    }
    const QByteArray bytes = JoinLines(list.Entries(), latin1);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tolvane::settings
