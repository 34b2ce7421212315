#include "platform/ErrorGuard.h"

#include "data/common/ShownText.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <cstdio>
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

ChoiceHook& CurrentChoiceHook() {
    static ChoiceHook hook;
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

// The title of every box the program shows.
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

void ShowInformationWithoutWaiting(const QString& message) {
    const QString text = Shown(message);
    if (WrittenInsteadOfShown(text)) return;
    if (const auto& hook = CurrentHook()) return hook(MessageKind::Information, text);
    auto* box = new QMessageBox(QMessageBox::Information, BoxTitle(), text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

QuestionHook SetQuestionHook(QuestionHook hook) { return std::exchange(CurrentQuestionHook(), std::move(hook)); }

bool AskYesNo(const QString& question) {
    if (const auto& hook = CurrentQuestionHook()) return hook(question);
    return QMessageBox::question(QApplication::activeWindow(), BoxTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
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

void SetEndingOnRequest() { endingOnRequest.store(true); }

bool Guard(const std::function<void()>& handler) noexcept {
    // Showing the box may itself fail (no memory, a hook that throws): then
    // there is nobody left to tell, and the program goes on.
    try {
        try {
            handler();
            return true;
        } catch (const std::exception& e) {
            ShowErrorMessage(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowErrorMessage(QStringLiteral("Unknown error"));
        }
    } catch (...) {
    }
    return false;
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
