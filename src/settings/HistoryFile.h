#pragma once
// The history file of one id: "<id>.txt" beside the executable, one entry per
// line in the system's 8-bit encoding (UTF-8 here), every line ended by CR LF.
// A line that is not valid UTF-8 (a file made on another system, a Latin-1
// name) reads as Latin-1 and is written back in Latin-1, so its bytes survive
// a read and a write unchanged.

#include <QByteArray>
#include <QString>
#include <QSet>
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
    // The texts of lines read as Latin-1 are added to latin1Lines when given.
    static QStringList SplitLines(const QByteArray& bytes, QSet<QString>* latin1Lines = nullptr);
    // Each entry followed by CR LF; no entries give no bytes. An entry in
    // latin1Lines that Latin-1 can hold is written in Latin-1.
    static QByteArray JoinLines(const QStringList& entries, const QSet<QString>& latin1Lines = {});

    // Offers every line of the file at path to list, remembering for the next
    // Write to path which lines were Latin-1. False, with list left as it
    // was, when the file can't be read (missing, no access).
    static bool Read(const QString& path, THistoryList& list);

    // Writes the entries of list to path through a temporary file in the same
    // folder that then replaces the old file, so a run that dies while writing
    // leaves the old file whole. False when it can't be written.
    static bool Write(const QString& path, const THistoryList& list);
};

}  // namespace tolvane::settings
