#pragma once
// The error guard around every event handler, and the one place where the
// program's message boxes are shown and its yes/no questions asked.
//
// No exception ever leaves a Qt slot: each handler runs through Guard, which
// catches a failure and shows its message in an error box; the program goes
// on. Tests set a MessageHook to read the messages, and a QuestionHook to
// answer the questions, instead of having a modal box block them.

#include <QEvent>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace tolvane::platform {

enum class MessageKind { Error, Information };

// Receives every message instead of a box while it is set.
using MessageHook = std::function<void(MessageKind kind, const QString& text)>;

// Sets the hook (an empty one brings the boxes back); returns the one before.
MessageHook SetMessageHook(MessageHook hook);

// An error box (critical icon, one OK button) with text.
void ShowErrorMessage(const QString& text);
// An information box with one OK button.
void ShowInformation(const QString& text);
// The same box, shown without waiting for its OK: the program goes on, and
// a request to end it closes the box with the other windows.
void ShowInformationWithoutWaiting(const QString& text);

// Answers every question instead of a box while it is set; true for yes.
using QuestionHook = std::function<bool(const QString& question)>;

// Sets the hook (an empty one brings the boxes back); returns the one before.
QuestionHook SetQuestionHook(QuestionHook hook);

// A question box with Yes and No buttons; true when the answer is yes.
bool AskYesNo(const QString& question);

// Receives every choice between two named buttons instead of a box while it
// is set, and gives the answer: true for the `go` button.
using ChoiceHook = std::function<bool(const QString& text, const QString& go, const QString& stop)>;

// Sets the choice hook (an empty one brings the boxes back); returns the one before.
ChoiceHook SetChoiceHook(ChoiceHook hook);

// A warning box with text and two buttons named `go` and `stop`; `stop` is
// the default and Escape's. True when the user picks `go`.
bool AskChoice(const QString& text, const QString& go, const QString& stop);

// From any thread: the program is ending because it was asked to (a signal).
// From then on messages are written to standard error instead of boxes that
// would wait for a user who has already asked it to end.
void SetEndingOnRequest();

// Runs handler; a failure it throws is shown with ShowErrorMessage and goes
// no further. True when handler ran to its end. Never throws.
bool Guard(const std::function<void()>& handler) noexcept;

// Connects signal of signalSender to the handler method of receiver, run
// through Guard and given sender (the object the handler is about; by
// default the signal's sender). The signal's own arguments are dropped.
template <typename SignalSender, typename Signal, typename Receiver>
QMetaObject::Connection ConnectGuarded(QObject* sender, const SignalSender* signalSender, Signal signal,
                                       Receiver* receiver, void (Receiver::*handler)(QObject*)) {
    return QObject::connect(signalSender, signal, receiver,
                            [receiver, handler, sender] { Guard([&] { (receiver->*handler)(sender); }); });
}

template <typename SignalSender, typename Signal, typename Receiver>
QMetaObject::Connection ConnectGuarded(SignalSender* signalSender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)(QObject*)) {
    return ConnectGuarded(signalSender, signalSender, signal, receiver, handler);
}

// Turns one kind of event of a watched object into a signal, so that events
// without a signal of their own (resize, double click) are bound like any
// other. Owned by the watched object; does not consume the event.
class TEventRelay : public QObject {
    Q_OBJECT
public:
    // A relay for events of type on watched.
    static TEventRelay* On(QObject* watched, QEvent::Type type);

signals:
    void Fired();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEventRelay(QObject* watched, QEvent::Type type);
    QEvent::Type type_;
};

}  // namespace tolvane::platform
