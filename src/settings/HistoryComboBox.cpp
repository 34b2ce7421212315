#include "settings/HistoryComboBox.h"

#include "platform/ErrorGuard.h"
#include "settings/HistoryList.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace tolvane::settings {

bool TypesCompletableCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const char16_t c = text.front().unicode();
    return c != 8 && c != 27 && c != 127;
}

THistoryComboBox::THistoryComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The history is the only memory and the only completion: no items from
    // the Enter key, no completer of Qt's own (it would ignore letter case).
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    connect(this, &QComboBox::editTextChanged, this, &THistoryComboBox::EditTextChanged);
}

THistoryComboBox::~THistoryComboBox() { DetachHistory(this); }

void THistoryComboBox::SetHistoryId(const QString& historyId) {
    if (historyId == historyId_) return;
    DetachHistory(this);
    // An empty id would otherwise get a list and a file named ".txt".
    if (!historyId.isEmpty()) AttachHistory(historyId, this);
    historyId_ = historyId;
}

void THistoryComboBox::Loaded() {
    if (loaded_) return;
    loaded_ = true;
    replacedExit_ = std::move(onExit_);
    onExit_ = [this](QObject* sender) { RememberTextOnExit(sender); };
}

bool THistoryComboBox::event(QEvent* event) {
    // Qt has no end of loading; the first showing comes after the window has
    // set its handlers, and before the box can have the focus.
    if (event->type() == QEvent::Show) Loaded();
    return QComboBox::event(event);
}

void THistoryComboBox::RememberTextOnExit(QObject* sender) {
    // The window's handler runs also when remembering fails.
    try {
        RememberOnExit();
    } catch (...) {
        if (replacedExit_) replacedExit_(sender);
        throw;
    }
    if (replacedExit_) replacedExit_(sender);
}

void THistoryComboBox::RememberOnExit() { AddHistoryEntry(this, Text()); }

bool THistoryComboBox::IsExit(Qt::FocusReason reason) {
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

void THistoryComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (IsExit(event->reason())) platform::Guard([this] { Exit(); });
}

void THistoryComboBox::Exit() {
    if (onExit_) onExit_(this);
}

void THistoryComboBox::keyPressEvent(QKeyEvent* event) {
    // Qt changes the text inside the base handling, so the completion must be
    // asked for before it.
    if (typeHelp_ && list_ && !list_->IsEmpty() && TypesCompletableCharacter(*event)) completionPending_ = true;
    QComboBox::keyPressEvent(event);
}

void THistoryComboBox::EditTextChanged(const QString& text) {
    if (!completionPending_) return;
    // Cleared by every text change, and before completing, which changes the
    // text again.
    completionPending_ = false;
    if (!list_) return;
    const qsizetype index = list_->Find(text);
    if (index >= list_->Count()) return;
    const QString entry = list_->At(index);
    if (entry.startsWith(text, Qt::CaseSensitive)) CompleteTo(entry, static_cast<int>(text.size()));
}

void THistoryComboBox::CompleteTo(const QString& entry, int typedLength) {
    setEditText(entry);
    lineEdit()->setSelection(typedLength, static_cast<int>(entry.size()) - typedLength);
}

void THistoryComboBox::ShowNewEntry(const QString& entry) { AppendToDropDown({entry}); }

void THistoryComboBox::AppendToDropDown(const QStringList& entries) {
    if (entries.isEmpty()) return;
    // Adding to an empty combo box selects the first item, which would
    // replace the text; put back index and text, unseen by listeners.
    const QSignalBlocker blocker(this);
    const QString text = currentText();
    const int index = currentIndex();
    addItems(entries);
    if (currentIndex() != index) setCurrentIndex(index);
    if (currentText() != text) setEditText(text);
}

}  // namespace tolvane::settings
