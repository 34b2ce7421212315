#pragma once
// Takes the choices between two named buttons that would be shown in boxes
// while it lives, and answers them with `answer` (the `go` button unless set
// otherwise).

#include "platform/ErrorGuard.h"

#include <QString>

#include <utility>
#include <vector>

namespace tolvane::test {

class RecordedChoices {
public:
    struct Choice {
        QString text, go, stop;
    };

    RecordedChoices() {
        previous_ = platform::SetChoiceHook([this](const QString& text, const QString& go, const QString& stop) {
            asked_.push_back({text, go, stop});
            return answer;
        });
    }
    ~RecordedChoices() { platform::SetChoiceHook(std::move(previous_)); }
    RecordedChoices(const RecordedChoices&) = delete;
    RecordedChoices& operator=(const RecordedChoices&) = delete;

    const std::vector<Choice>& All() const { return asked_; }
    bool answer = true;

private:
    platform::ChoiceHook previous_;
    std::vector<Choice> asked_;
};

}  // namespace tolvane::test
