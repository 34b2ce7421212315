/*
 * Holds back user input and closing for the whole application while a long run occupies the GUI
 * thread. For as long as the object exists it filters every event of the application, and the run
 * calls Pump() regularly so that events are handled at all. Repaints of other windows and close
 * requests are noted in lists, which the destructor works off.
 */
#include "forms/ImportGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace tolvane::forms {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool IsMouse(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

}  // namespace

ImportGate::ImportGate(QWidget* window, QWidget* cancelButton, std::function<void()> cancel)
    : window_(window), cancelButton_(cancelButton), cancel_(std::move(cancel)) {
    sincePump_.start();
    qApp->installEventFilter(this);
}

// update() only schedules a repaint and the closes are queued, so both happen from the event loop,
// after the filter is gone. The QPointers skip windows destroyed in the meantime.
ImportGate::~ImportGate() {
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& w : unpainted_)
        if (w) w->update();
    // The windows asked to close while the run held the thread close now.
    for (const QPointer<QWidget>& w : closing_)
        QMetaObject::invokeMethod(
            qApp, [w] { if (w) w->close(); }, Qt::QueuedConnection);
}

bool ImportGate::Pump() {
    // Events are processed at most about every 100 ms, so calling this in a tight loop costs
    // little. False means that nothing was processed.
    if (sincePump_.elapsed() < 100) return false;
    sincePump_.restart();
    QApplication::processEvents();
    return true;
}

bool ImportGate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Tested before the general input rule, which would swallow the key without calling cancel_.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel_();
        return true;
    }
    // True drops the event. A mouse press whose receiver is cancelButton_ gives false and goes on;
    // a wheel event there is input but not IsMouse(), so it is dropped.
    if (IsInput(type)) return !(IsMouse(type) && watched == cancelButton_);
    if (type == QEvent::Close && !runEnded_) {
        // Noted once however often the close is repeated, so the destructor asks each widget only
        // once.
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget && std::find(closing_.begin(), closing_.end(), widget) == closing_.end())
            closing_.emplace_back(widget);
        event->ignore();
        return true;
    }
    if (type == QEvent::Paint || type == QEvent::UpdateRequest) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The run's own window keeps painting, which lets it show progress.
        if (!widget || widget->window() == window_) return false;
        QWidget* other = widget->window();
        // The top-level window is noted, not the child, so one update() stands for many dropped
        // paints.
        if (std::find(unpainted_.begin(), unpainted_.end(), other) == unpainted_.end()) unpainted_.emplace_back(other);
        return true;
    }
    return false;
}

}  // namespace tolvane::forms
