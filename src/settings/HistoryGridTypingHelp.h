#pragma once
// TTypingHelp: completes a grid cell that the user types in, for a data-aware
// history box linked to that grid column. One object and one 1 ms timer serve
// the whole program; a key press starts the timer, and the completion takes
// two ticks: the first sets the cell's value to the matching entry, the
// second selects the completed part in the cell editor. By then the typed
// character has reached the editor.

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

class QAbstractItemView;
class QLineEdit;

namespace tolvane::settings {

class TDBHistoryComboBox;

class TTypingHelp : public QObject {
public:
    // The one object, made on first use (a QCoreApplication must exist).
    static TTypingHelp& Instance();
    // Drops the object and its timer (program end); the next use makes anew.
    static void Release();

    // A key that types a character went to editor, the editor of cell in
    // box's grid column: complete the cell once the character is in.
    void Start(TDBHistoryComboBox* box, QAbstractItemView* grid, QLineEdit* editor, const QModelIndex& cell);

    // True while a completion waits for its ticks.
    bool Busy() const { return timer_.isActive(); }

private:
    TTypingHelp();
    void Tick();
    void Stop();

    QTimer timer_;
    QPointer<TDBHistoryComboBox> box_;
    QPointer<QAbstractItemView> grid_;
    QPointer<QLineEdit> editor_;
    QPersistentModelIndex cell_;
    int ticks_ = 0;
    int typedLength_ = 0;
};

}  // namespace tolvane::settings
