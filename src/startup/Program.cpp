#include "startup/Program.h"

#include "data/DataModule.h"
#include "forms/FormsModule.h"
#include "forms/TFormMain.h"
#include "platform/ErrorGuard.h"
#include "platform/ResourceSource.h"
#include "settings/HistoryRegistry.h"
#include "settings/LanguageSetting.h"
#include "startup/DataModuleLoader.h"
#include "startup/QtTranslations.h"
#include "startup/ReInit.h"

#include <QApplication>
#include <QIcon>

#include <exception>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitStartupResources() { Q_INIT_RESOURCE(startup); }

namespace tolvane::startup {

namespace {

void ShowFailure(const std::exception& failure) { platform::ShowErrorMessage(QString::fromUtf8(failure.what())); }

}  // namespace

QIcon ProgramIcon() {
    InitStartupResources();
    return QIcon(QStringLiteral(":/tolvane/icons/tolvane.svg"));
}

void SetUpLanguage() {
    settings::CurrentLanguage = settings::ReadLanguageSetting();
    if (LoadLanguageModule(settings::CurrentLanguage)) ReloadForms();
}

int RunApplication() {
    std::unique_ptr<data::TDataModuleMain> dataModule;
    try {
        dataModule = CreateDataModuleMain();
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return 1;
    }
    std::unique_ptr<forms::TFormMain> mainWindow;
    try {
        mainWindow = std::make_unique<forms::TFormMain>();
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return 1;
    }
    mainWindow->show();
    const int result = QApplication::exec();
    // The window first (its saver stores what it remembers), then the data
    // module (committing what is still active), then the history files.
    mainWindow.reset();
    dataModule.reset();
    settings::SaveAllHistories();
    return result;
}

int RunProgram(int& argc, char** argv) {
    forms::InitFormsModule();
    SetUpLanguage();
    int result = 0;
    {
        QApplication application(argc, argv);
        QApplication::setWindowIcon(ProgramIcon());
        InstallQtTranslations(settings::CurrentLanguage);
        result = RunApplication();
    }
    platform::ResourceSource::Reset();
    return result;
}

}  // namespace tolvane::startup
