#pragma once
// What the main window's tests share: a run of the program's windows in a
// private config folder and history folder, the data module, and the
// messages that would have been boxes.

#include "../platform/TempConfigHome.h"
#include "TestSupport.h"

#include "data/DataModule.h"
#include "forms/FormsModule.h"
#include "forms/TFormMain.h"
#include "platform/ErrorGuard.h"
#include "platform/ResourceSource.h"
#include "settings/HistoryFile.h"
#include "settings/HistoryRegistry.h"
#include "startup/UnitLangs.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tolvane::test {

// Takes the messages that would be shown in boxes while it lives.
class RecordedMessages {
public:
    struct Message {
        platform::MessageKind kind;
        QString text;
    };

    RecordedMessages() {
        previous_ = platform::SetMessageHook(
            [this](platform::MessageKind kind, const QString& text) { messages_.push_back({kind, text}); });
    }
    ~RecordedMessages() { platform::SetMessageHook(std::move(previous_)); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    const std::vector<Message>& All() const { return messages_; }
    std::vector<QString> Errors() const { return Of(platform::MessageKind::Error); }
    std::vector<QString> Informations() const { return Of(platform::MessageKind::Information); }
    void Clear() { messages_.clear(); }

private:
    std::vector<QString> Of(platform::MessageKind kind) const {
        std::vector<QString> texts;
        for (const auto& m : messages_)
            if (m.kind == kind) texts.push_back(m.text);
        return texts;
    }
    platform::MessageHook previous_;
    std::vector<Message> messages_;
};

// One run of the windows: a fresh config folder (the registry), history
// files in a temporary folder, the built-in resources as the source, and
// the language of the run. Ends as the program does: window, data module,
// history files; the resource source goes back to the built-in one.
class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        forms::InitFormsModule();
        platform::ResourceSource::Reset();
        settings::THistoryFile::SetFolder(QString::fromStdString(historyDir_.Path()));
        startup::CurrentLanguage = startup::LanguageSpanish;
    }

    void TearDown() override {
        window_.reset();
        dataModule_.reset();
        settings::SaveAllHistories();
        settings::THistoryFile::SetFolder({});
        platform::ResourceSource::Reset();
    }

    // The data module and then the main window, as the start-up makes them.
    forms::TFormMain& MakeWindow() {
        if (!dataModule_) dataModule_ = std::make_unique<data::TDataModuleMain>();
        window_ = std::make_unique<forms::TFormMain>();
        return *window_;
    }
    data::TDataModuleMain& DataModule() { return *dataModule_; }

    TempConfigHome config_;
    TempDir historyDir_;
    RecordedMessages messages_;
    std::unique_ptr<data::TDataModuleMain> dataModule_;
    std::unique_ptr<forms::TFormMain> window_;
};

// Runs action on the modal widget of type T as soon as one is shown; for
// the dialogs that a handler opens and waits on.
template <typename T>
void WhenModalShown(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, ticks] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal || ++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            if (modal) action(modal);
        }
    });
    timer->start();
}

}  // namespace tolvane::test
