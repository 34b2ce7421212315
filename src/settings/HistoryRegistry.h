#pragma once
// The program-wide registries of remembered-entry boxes and lists:
// HistoryCombos, the (history id, box) pairs sorted by id, several boxes per
// id; and HistoryLists, the (history id, list) pairs sorted by id, one list
// per id. Ids are compared and searched by CompareHistoryText, so ids that
// differ only in case name the same list. All of it runs on the GUI thread.

#include <QString>

namespace tolvane::settings {

class THistoryComboBox;

// Registers box under historyId and gives it the id's list, appending the
// list's entries to its drop-down. The first box of an id creates the list
// and reads the id's history file into it; a file that can't be read leaves
// the list empty, without a message.
void AttachHistory(const QString& historyId, THistoryComboBox* box);

// Takes box out of the registry and clears its list reference. When it was
// the last box of its id and KeepGlobalHistory is off, the list is written to
// its file (a failure is ignored) and dropped.
void DetachHistory(THistoryComboBox* box);

// Remembers text in the list of box's id, unchanged (not trimmed), unless it
// is blank (only characters with codes 0 to 32), the box is not attached, or
// the list holds it already in any letter case. A new entry is appended to
// the drop-down of every box whose id is exactly the list's id.
void AddHistoryEntry(THistoryComboBox* box, const QString& text);

// Program end: writes every list to its history file, lowest id first, and
// drops all lists and registrations; a file that can't be written is skipped.
// main() calls it after the main window (and with it every box) is gone.
// Calling it again does nothing more; it also runs by itself when the
// QApplication is destroyed, in case nobody called it.
void SaveAllHistories();

// When on (the default), a list stays in memory until SaveAllHistories even
// after its last box is gone; when off, it is written and dropped then, and
// read again if a box of its id attaches later. One flag for every box.
bool KeepGlobalHistory();
void SetKeepGlobalHistory(bool keep);

}  // namespace tolvane::settings
