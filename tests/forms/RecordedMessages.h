#pragma once
// The program's message boxes and questions, taken over for a test: the
// messages are recorded instead of shown, and the questions recorded and
// answered with a set answer.

#include "platform/ErrorGuard.h"

#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// Takes the messages that would be shown in boxes, and the questions that
// would be asked, while it lives.
class RecordedMessages {
public:
    struct Message {
        platform::MessageKind kind;
        QString text;
    };

    RecordedMessages() {
        previous_ = platform::SetMessageHook(
            [this](platform::MessageKind kind, const QString& text) { messages_.push_back({kind, text}); });
        previousQuestion_ = platform::SetQuestionHook([this](const QString& question) {
            questions_.push_back(question);
            return answer_;
        });
    }
    ~RecordedMessages() {
        platform::SetMessageHook(std::move(previous_));
        platform::SetQuestionHook(std::move(previousQuestion_));
    }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    const std::vector<Message>& All() const { return messages_; }
    std::vector<QString> Errors() const { return Of(platform::MessageKind::Error); }
    std::vector<QString> Informations() const { return Of(platform::MessageKind::Information); }
    void Clear() { messages_.clear(); }
    // Every text, one a line, for a failed check to show.
    std::string Texts() const {
        std::string texts;
        for (const auto& m : messages_) texts += m.text.toStdString() + '\n';
        return texts;
    }

    // The questions asked so far, in order.
    const std::vector<QString>& Questions() const { return questions_; }
    // The same as lists, for checks that print them joined.
    QStringList ErrorList() const {
        const auto texts = Errors();
        return {texts.begin(), texts.end()};
    }
    QStringList QuestionList() const { return {questions_.begin(), questions_.end()}; }
    // The answer to the questions from now on: yes (the start) or no.
    void AnswerQuestions(bool yes) { answer_ = yes; }

private:
    std::vector<QString> Of(platform::MessageKind kind) const {
        std::vector<QString> texts;
        for (const auto& m : messages_)
            if (m.kind == kind) texts.push_back(m.text);
        return texts;
    }
    platform::MessageHook previous_;
    platform::QuestionHook previousQuestion_;
    std::vector<Message> messages_;
    std::vector<QString> questions_;
    bool answer_ = true;
};

}  // namespace tolvane::test
