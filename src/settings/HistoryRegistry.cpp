#include "settings/HistoryRegistry.h"

#include "settings/HistoryComboBox.h"
#include "settings/HistoryFile.h"
#include "settings/HistoryGridTypingHelp.h"
#include "settings/HistoryList.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace tolvane::settings {

namespace {

bool IdLess(const QString& a, const QString& b) { return CompareHistoryText(a, b) < 0; }

// HistoryCombos: (id, box) pairs sorted by id, several boxes per id.
class THistoryCombos {
public:
    void Add(const QString& id, THistoryComboBox* box) {
        auto place = std::upper_bound(pairs_.begin(), pairs_.end(), id,
                                      [](const QString& key, const Pair& p) { return IdLess(key, p.first); });
        pairs_.insert(place, {id, box});
    }

    // Removes the pair of box, found by identity; its id, if there was one.
    std::optional<QString> Remove(const THistoryComboBox* box) {
        auto it = std::find_if(pairs_.begin(), pairs_.end(), [box](const Pair& p) { return p.second == box; });
        if (it == pairs_.end()) return std::nullopt;
        QString id = std::move(it->first);
        pairs_.erase(it);
        return id;
    }

    std::optional<QString> IdOf(const THistoryComboBox* box) const {
        auto it = std::find_if(pairs_.begin(), pairs_.end(), [box](const Pair& p) { return p.second == box; });
        if (it == pairs_.end()) return std::nullopt;
        return it->first;
    }

    bool HasId(const QString& id) const { return !EqualRange(id).empty(); }

    // The boxes whose id is exactly id, character for character.
    std::vector<THistoryComboBox*> BoxesWithExactId(const QString& id) const {
        std::vector<THistoryComboBox*> boxes;
        for (const Pair& p : EqualRange(id))
            if (p.first == id) boxes.push_back(p.second);
        return boxes;
    }

    std::vector<THistoryComboBox*> TakeAll() {
        std::vector<THistoryComboBox*> boxes;
        for (const Pair& p : pairs_) boxes.push_back(p.second);
        pairs_.clear();
        return boxes;
    }

private:
    using Pair = std::pair<QString, THistoryComboBox*>;

    std::ranges::subrange<std::vector<Pair>::const_iterator> EqualRange(const QString& id) const {
        auto [first, last] = std::equal_range(pairs_.begin(), pairs_.end(), Pair{id, nullptr},
                                              [](const Pair& a, const Pair& b) { return IdLess(a.first, b.first); });
        return {first, last};
    }

    std::vector<Pair> pairs_;
};

// HistoryLists: (id, list) pairs sorted by id, at most one per id. The
// registry owns the lists; boxes only point at them.
class THistoryLists {
public:
    struct Entry {
        QString id;
        std::unique_ptr<THistoryList> list;
    };

    // The entry whose id equals id by the comparison rule, or null.
    Entry* Find(const QString& id) {
        auto it = LowerBound(id);
        if (it == entries_.end() || CompareHistoryText(it->id, id) != 0) return nullptr;
        return &*it;
    }

    // An id equal to one present is not added again.
    void Add(const QString& id, std::unique_ptr<THistoryList> list) {
        auto it = LowerBound(id);
        if (it != entries_.end() && CompareHistoryText(it->id, id) == 0) return;
        entries_.insert(it, Entry{id, std::move(list)});
    }

    std::optional<Entry> Take(const QString& id) {
        auto it = LowerBound(id);
        if (it == entries_.end() || CompareHistoryText(it->id, id) != 0) return std::nullopt;
        Entry taken = std::move(*it);
        entries_.erase(it);
        return taken;
    }

    std::optional<Entry> TakeFirst() {
        if (entries_.empty()) return std::nullopt;
        Entry taken = std::move(entries_.front());
        entries_.erase(entries_.begin());
        return taken;
    }

private:
    std::vector<Entry>::iterator LowerBound(const QString& id) {
        return std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const Entry& e, const QString& key) { return IdLess(e.id, key); });
    }

    std::vector<Entry> entries_;
};

struct THistoryState {
    bool keepGlobalHistory = true;
    THistoryCombos historyCombos;
    THistoryLists historyLists;
};

THistoryState& State() {
    static THistoryState state;
    return state;
}

// Writes the lists even when main() never called SaveAllHistories; the
// application object still exists while its post routines run.
void EnsureSavedAtApplicationEnd() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    qAddPostRoutine(&SaveAllHistories);
}

void WriteList(const THistoryLists::Entry& entry) {
    // A file that can't be written is skipped: that list's new entries are lost.
    THistoryFile::Write(THistoryFile::PathFor(entry.id), *entry.list);
}

// Nothing left once characters with codes 0 to 32 are trimmed from both ends.
bool IsBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
}

}  // namespace

void AttachHistory(const QString& historyId, THistoryComboBox* box) {
    EnsureSavedAtApplicationEnd();
    THistoryState& state = State();
    state.historyCombos.Add(historyId, box);
    if (THistoryLists::Entry* found = state.historyLists.Find(historyId)) {
        box->list_ = found->list.get();
        box->AppendToDropDown(found->list->Entries());
        return;
    }
    auto list = std::make_unique<THistoryList>();
    box->list_ = list.get();
    // A missing or unreadable file leaves the list empty, without a message.
    THistoryFile::Read(THistoryFile::PathFor(historyId), *list);
    box->AppendToDropDown(list->Entries());
    state.historyLists.Add(historyId, std::move(list));
}

void DetachHistory(THistoryComboBox* box) {
    box->list_ = nullptr;
    THistoryState& state = State();
    const std::optional<QString> id = state.historyCombos.Remove(box);
    if (!id) return;
    if (state.historyCombos.HasId(*id)) return;
    if (state.keepGlobalHistory) return;
    if (std::optional<THistoryLists::Entry> entry = state.historyLists.Take(*id)) WriteList(*entry);
}

void AddHistoryEntry(THistoryComboBox* box, const QString& text) {
    if (IsBlank(text)) return;
    THistoryState& state = State();
    const std::optional<QString> boxId = state.historyCombos.IdOf(box);
    if (!boxId) return;
    THistoryLists::Entry* entry = state.historyLists.Find(*boxId);
    if (!entry) return;
    if (!entry->list->Add(text)) return;
    for (THistoryComboBox* shower : state.historyCombos.BoxesWithExactId(entry->id)) shower->ShowNewEntry(text);
}

void SaveAllHistories() {
    THistoryState& state = State();
    while (std::optional<THistoryLists::Entry> entry = state.historyLists.TakeFirst()) WriteList(*entry);
    TTypingHelp::Release();
    // Boxes still alive now (not the program's case) must not keep pointing
    // at the dropped lists.
    for (THistoryComboBox* box : state.historyCombos.TakeAll()) box->list_ = nullptr;
}

bool KeepGlobalHistory() { return State().keepGlobalHistory; }

void SetKeepGlobalHistory(bool keep) { State().keepGlobalHistory = keep; }

}  // namespace tolvane::settings
