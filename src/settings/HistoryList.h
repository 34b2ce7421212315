#pragma once
// The sorted list of remembered entries of one history id, and the order in
// which ids and entries are kept.

#include <QString>
#include <QStringList>

namespace tolvane::settings {

// Compares two ids or entries by the user's locale, ignoring letter case:
// negative, zero or positive. Texts that differ only in case compare equal,
// so they count as the same id or the same entry.
int CompareHistoryText(const QString& a, const QString& b);

// Remembered entries in CompareHistoryText order, without repeats and without
// a limit; an entry is never removed. Lookups are binary searches.
class THistoryList {
public:
    // The index of the entry equal to text, or the index at which text would
    // be inserted (Count() when it sorts after every entry).
    qsizetype Find(const QString& text, bool* found = nullptr) const;
    bool Contains(const QString& text) const;

    // Inserts text, unchanged, at its sorted place unless an equal entry is
    // present (the form that came first stays). True when it was inserted.
    bool Add(const QString& text);

    const QStringList& Entries() const { return entries_; }
    qsizetype Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.isEmpty(); }
    const QString& At(qsizetype index) const { return entries_.at(index); }

private:
    QStringList entries_;
};

}  // namespace tolvane::settings
