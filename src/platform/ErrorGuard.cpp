#include "platform/ErrorGuard.h"

#include "data/ShownText.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <atomic>
#include <cstdio>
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

std::atomic<bool> endingOnRequest{false};

// True when the message went to standard error instead of a box.
bool WrittenInsteadOfShown(const QString& text) {
    if (!endingOnRequest.load()) return false;
    std::fprintf(stderr, "tolvane: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    return true;
}

// The program's title, as its boxes have always shown it.
QString BoxTitle() { return QStringLiteral("Tolvane"); }

}  // namespace

MessageHook SetMessageHook(MessageHook hook) { return std::exchange(CurrentHook(), std::move(hook)); }

void ShowErrorMessage(const QString& message) {
    const QString text = Shown(message);
    if (WrittenInsteadOfShown(text)) return;
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Error, text);
    QMessageBox::critical(QApplication::activeWindow(), BoxTitle(), text);
}

void ShowInformation(const QString& message) {
    const QString text = Shown(message);
    if (WrittenInsteadOfShown(text)) return;
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Information, text);
    QMessageBox::information(QApplication::activeWindow(), BoxTitle(), text);
}

void SetEndingOnRequest() { endingOnRequest.store(true); }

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
