#pragma once
// THistoryComboBox: an editable combo box that remembers what was entered in
// it. Whenever the box loses the focus its text joins the list of remembered
// entries of its HistoryId; the list fills the drop-down and completes what
// the user types. All boxes of one id share one list, read from the id's
// history file when the first box of the id attaches and written back at
// program end (SaveAllHistories in settings/HistoryRegistry.h).
//
// Made for forms loaded with QUiLoader: constructible from a parent alone,
// and every setting is a Q_PROPERTY that a .ui file or the form-state saver
// can set by name ("HistoryId", "KeepGlobalHistory", "EnabledTypeHelp", and
// "Text", the text of the edit field).

#include "settings/HistoryRegistry.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvane::settings {

class THistoryList;

// True for a key press that types a character after which typing help
// completes: any character but backspace (8), escape (27) and delete (127,
// which X11 reports for the Delete key, a key that removes text rather than
// typing any).
bool TypesCompletableCharacter(const QKeyEvent& event);

class THistoryComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString HistoryId READ HistoryId WRITE SetHistoryId)
    Q_PROPERTY(bool KeepGlobalHistory READ KeepGlobalHistory WRITE SetKeepGlobalHistory)
    Q_PROPERTY(bool EnabledTypeHelp READ EnabledTypeHelp WRITE SetEnabledTypeHelp)
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    // The box's exit event: called with the box as sender when it loses the
    // focus. A failure it throws goes to the program's error guard (an error
    // box) and no further.
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit THistoryComboBox(QWidget* parent = nullptr);
    // Detaches the box from its list; the list stays for the other boxes.
    ~THistoryComboBox() override;

    // Names the list of remembered entries. Setting an id that differs in
    // any character detaches the box from its list and attaches it to the
    // new one: entries already in the drop-down stay, the new list's entries
    // are appended. An empty id leaves the box detached: it remembers nothing.
    QString HistoryId() const { return historyId_; }
    void SetHistoryId(const QString& historyId);

    // One flag for the whole program, read and set through any box (see
    // SetKeepGlobalHistory in HistoryRegistry.h).
    bool KeepGlobalHistory() const { return settings::KeepGlobalHistory(); }
    void SetKeepGlobalHistory(bool keep) { settings::SetKeepGlobalHistory(keep); }

    // Completion while typing; on by default.
    bool EnabledTypeHelp() const { return typeHelp_; }
    void SetEnabledTypeHelp(bool enabled) { typeHelp_ = enabled; }

    // The text of the edit field.
    QString Text() const { return currentText(); }
    void SetText(const QString& text) { setEditText(text); }

    // The exit event. Until loading ends it is the window's own handler;
    // Loaded() keeps that one and puts the box's exit handling in its place,
    // which remembers the text and then calls the kept handler.
    const TNotifyEvent& OnExit() const { return onExit_; }
    void SetOnExit(TNotifyEvent handler) { onExit_ = std::move(handler); }

    // End of loading: takes over the exit event as described at OnExit. A
    // window loader may call it; otherwise it runs by itself when the box is
    // first shown, so a window that sets its exit handler before showing the
    // box keeps it. Further calls do nothing.
    void Loaded();

    // The shared list of the box's id; null while detached. Not owned.
    const THistoryList* History() const { return list_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // The box is left: runs the exit event. Runs inside the error guard.
    virtual void Exit();
    // Remembers the text when the box is left.
    virtual void RememberOnExit();
    // Whether losing the focus for this reason leaves the box. Opening the
    // drop-down or a menu, or switching to another window, keeps the focus in
    // the box as far as its window is concerned.
    static bool IsExit(Qt::FocusReason reason);

    // Shows an entry that joined the list during the run, at the end of the
    // drop-down (entries are sorted only at the next start).
    virtual void ShowNewEntry(const QString& entry);
    // Completes the typed text, which is the first typedLength characters of
    // entry: the text becomes entry, the completed tail selected.
    virtual void CompleteTo(const QString& entry, int typedLength);

    // Appends entries to the drop-down without touching the edit text.
    void AppendToDropDown(const QStringList& entries);

private:
    friend void AttachHistory(const QString& historyId, THistoryComboBox* box);
    friend void DetachHistory(THistoryComboBox* box);
    friend void AddHistoryEntry(THistoryComboBox* box, const QString& text);
    friend void SaveAllHistories();

    void EditTextChanged(const QString& text);
    void RememberTextOnExit(QObject* sender);

    TNotifyEvent replacedExit_;  // the window's exit handler, kept by Loaded()
    QString historyId_;
    THistoryList* list_ = nullptr;  // shared, owned by the registry
    bool typeHelp_ = true;
    bool completionPending_ = false;
    TNotifyEvent onExit_;
    bool loaded_ = false;
};

}  // namespace tolvane::settings
