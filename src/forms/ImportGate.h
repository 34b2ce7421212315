#pragma once
// What the main window lets through while its table import holds the
// user-interface thread: the import calls Pump() as it goes, and events are
// handed out then, but for the input of the cancel button and Escape, which
// ask the run to stop, every click and key is dropped, so that none acts
// during the run or after it. Other windows (the data viewers, whose grids
// read the cursors the import is moving) are not painted until the run is
// over. A window asked to close during the run closes once it is over.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace tolvane::forms {

class ImportGate : public QObject {
public:
    // Watches every event of the application from now on. `window`: the
    // window whose painting goes on; `cancelButton`: the one widget that takes
    // clicks; `cancel` is called for them and for Escape.
    ImportGate(QWidget* window, QWidget* cancelButton, std::function<void()> cancel);
    // Lets go of the events, and has the windows left unpainted painted.
    ~ImportGate() override;
    ImportGate(const ImportGate&) = delete;
    ImportGate& operator=(const ImportGate&) = delete;

    // Hands out the events waiting, at most every 100 ms; true when it did.
    bool Pump();
    // The run has returned: from now on a window may close at once.
    void RunEnded() { runEnded_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* cancelButton_;
    std::function<void()> cancel_;
    QElapsedTimer sincePump_;
    std::vector<QPointer<QWidget>> unpainted_;
    std::vector<QPointer<QWidget>> closing_;
    bool runEnded_ = false;
};

}  // namespace tolvane::forms
