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

QuestionHook& CurrentQuestionHook() {
    static QuestionHook hook;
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

QuestionHook SetQuestionHook(QuestionHook hook) { return std::exchange(CurrentQuestionHook(), std::move(hook)); }

bool AskQuestion(const QString& text, const QString& yes, const QString& no) {
    if (const auto& hook = CurrentQuestionHook()) return hook(text, yes, no);
    QMessageBox box(QMessageBox::Warning, BoxTitle(), text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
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
