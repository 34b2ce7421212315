#include "platform/ErrorGuard.h"

#include "data/ShownText.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <exception>

namespace tolvane::platform {

namespace {

MessageHook& CurrentHook() {
    static MessageHook hook;
    return hook;
}

// A message may echo a name, which can hold control characters.
QString Shown(const QString& text) {
    return QString::fromStdString(data::EscapeControls(text.toStdString(), /*keepLineBreaks=*/true));
}

// The program's title, as its boxes have always shown it.
QString BoxTitle() { return QStringLiteral("Tolvane"); }

}  // namespace

MessageHook SetMessageHook(MessageHook hook) { return std::exchange(CurrentHook(), std::move(hook)); }

void ShowErrorMessage(const QString& message) {
    const QString text = Shown(message);
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Error, text);
    QMessageBox::critical(QApplication::activeWindow(), BoxTitle(), text);
}

void ShowInformation(const QString& message) {
    const QString text = Shown(message);
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Information, text);
    QMessageBox::information(QApplication::activeWindow(), BoxTitle(), text);
}

void Guard(const std::function<void()>& handler) noexcept {
    // Showing the box may itself fail (no memory, a hook that throws): then
    // there is nobody left to tell, and the program goes on.
    try {
        try {
            handler();
        } catch (const std::exception& e) {
            ShowErrorMessage(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowErrorMessage(QStringLiteral("Unknown error"));
        }
    } catch (...) {
    }
}

TEventRelay* TEventRelay::On(QObject* watched, QEvent::Type type) { return new TEventRelay(watched, type); }

TEventRelay::TEventRelay(QObject* watched, QEvent::Type type) : QObject(watched), type_(type) {
    watched->installEventFilter(this);
}

bool TEventRelay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == type_) emit Fired();
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvane::platform
