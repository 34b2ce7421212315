// The program's run from the data module to the end of the message loop.

#include "../forms/MainWindowFixture.h"

#include "platform/FormBase.h"
#include "startup/Program.h"

#include <QFile>
#include <QRadioButton>
#include <QTimer>

namespace tolvane::startup {
namespace {

class ProgramTest : public test::WindowRun {};

TEST_F(ProgramTest, RunsTheMainWindowUntilItIsClosedThenEndsInOrder) {
    settings::CurrentLanguage = settings::LanguageSpanish;
    bool sawWindow = false;
    bool spanishChecked = false;
    bool dataModuleExisted = false;
    QTimer::singleShot(0, [&] {
        const auto forms = platform::TFormBase::Forms();
        if (forms.size() != 1) return;
        auto* window = qobject_cast<forms::TFormMain*>(forms.first());
        sawWindow = window && window->isVisible();
        spanishChecked = window && window->RadioButtonEspanol->isChecked();
        dataModuleExisted = data::DataModuleMain != nullptr;
        if (window) window->close();
    });

    EXPECT_EQ(RunApplication(), 0);

    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(spanishChecked);
    EXPECT_TRUE(dataModuleExisted);
    EXPECT_TRUE(platform::TFormBase::Forms().isEmpty());
    EXPECT_EQ(data::DataModuleMain, nullptr);
    EXPECT_TRUE(messages_.All().empty());
    // The path boxes' lists were written at the end.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(historyDir_.File("DBOrigen.txt"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(historyDir_.File("DBDestino.txt"))));
}

}  // namespace
}  // namespace tolvane::startup
