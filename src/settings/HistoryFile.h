#pragma once
// The history file of one id: "<id>.txt" beside the executable, one entry per
// line in the system's 8-bit encoding (UTF-8 here), every line ended by CR LF.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvane::settings {

class THistoryList;

class THistoryFile {
public:
    // "<historyId>.txt" beside the executable (AppPaths::BesideExecutable),
    // or in the folder set by SetFolder.
    static QString PathFor(const QString& historyId);

    // Puts every history file in folder instead; an empty folder goes back
    // to the place beside the executable. For tests and tools.
    static void SetFolder(const QString& folder);

    // The lines of a file's bytes: the text ends at the first byte 0; a line
    // ends at CR, LF or CR LF; a final line without an ending counts, an
    // ending at the very end opens no further line. Empty lines are kept.
    static QStringList SplitLines(const QByteArray& bytes);
    // Each entry followed by CR LF; no entries give no bytes.
    static QByteArray JoinLines(const QStringList& entries);

    // Offers every line of the file at path to list. False, with list left as
    // it was, when the file can't be read (missing, no access).
    static bool Read(const QString& path, THistoryList& list);

    // Writes the entries of list to path through a temporary file in the same
    // folder that then replaces the old file, so a run that dies while writing
    // leaves the old file whole. False when it can't be written.
    static bool Write(const QString& path, const THistoryList& list);
};

}  // namespace tolvane::settings
