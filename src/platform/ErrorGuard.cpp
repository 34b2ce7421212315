#include "platform/ErrorGuard.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace tolvane::platform {

namespace {

MessageHook& CurrentHook() {
    static MessageHook hook;
    return hook;
}

ChoiceHook& CurrentChoiceHook() {
    static ChoiceHook hook;
    return hook;
}

// The program's title, as its boxes have always shown it.
QString BoxTitle() { return QStringLiteral("Tolvane"); }

}  // namespace

MessageHook SetMessageHook(MessageHook hook) { return std::exchange(CurrentHook(), std::move(hook)); }

void ShowErrorMessage(const QString& text) {
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Error, text);
    QMessageBox::critical(QApplication::activeWindow(), BoxTitle(), text);
}

void ShowInformation(const QString& text) {
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Information, text);
    QMessageBox::information(QApplication::activeWindow(), BoxTitle(), text);
}

ChoiceHook SetChoiceHook(ChoiceHook hook) { return std::exchange(CurrentChoiceHook(), std::move(hook)); }

bool AskChoice(const QString& text, const QString& go, const QString& stop) {
    if (const auto& hook = CurrentChoiceHook()) return hook(text, go, stop);
    QMessageBox box(QMessageBox::Warning, BoxTitle(), text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* goButton = box.addButton(go, QMessageBox::AcceptRole);
    QPushButton* stopButton = box.addButton(stop, QMessageBox::RejectRole);
    box.setDefaultButton(stopButton);
    box.setEscapeButton(stopButton);
    box.exec();
    return box.clickedButton() == goButton;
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
