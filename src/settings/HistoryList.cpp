/*
 * Keeps entries sorted and unique under one locale-aware, case-blind comparison. Find and Add both
 * rely on that order, so changing the comparison changes what counts as a repeat.
 */
#include "settings/HistoryList.h"

#include <QCollator>
#include <QLocale>

namespace tolvane::settings {

namespace {

// Built once: a collator is costly to make and the user's locale does not
// change during a run.
const QCollator& HistoryCollator() {
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

}  // namespace

int CompareHistoryText(const QString& a, const QString& b) { return HistoryCollator().compare(a, b); }

qsizetype THistoryList::Find(const QString& text, bool* found) const {
    qsizetype low = 0;
    qsizetype high = entries_.size();
    // Entries before low sort before text, and those from high on sort after it. With "Anna",
    // "Mia", "Zoe", looking for "Leo" tries "Mia" (high becomes 1), then "Anna" (low becomes 1),
    // and returns 1, the place to insert.
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const int order = CompareHistoryText(entries_.at(middle), text);
        if (order == 0) {
            if (found) *found = true;
            return middle;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (found) *found = false;
    return low;
}

bool THistoryList::Contains(const QString& text) const {
    bool found = false;
    Find(text, &found);
    return found;
}

bool THistoryList::Add(const QString& text) {
    bool found = false;
    const qsizetype index = Find(text, &found);
    if (found) return false;
    entries_.insert(index, text);
    return true;
}

}  // namespace tolvane::settings
