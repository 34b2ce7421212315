#include "startup/Program.h"

#include "data/DataModule.h"
#include "data/common/ShutdownSignals.h"
#include "forms/FormsModule.h"
#include "forms/TFormMain.h"
#include "platform/ErrorGuard.h"
#include "platform/Registry.h"
#include "platform/ResourceSource.h"
#include "settings/HistoryRegistry.h"
#include "settings/LanguageSetting.h"
#include "startup/DataModuleLoader.h"
#include "startup/EndRequest.h"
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

// A settings file that is no settings file at all is renamed out of the way
// (perhaps already, by the language setting's read): the user hears of it
// once, with the name of the kept copy, rather than finding every setting
// back at its default without a word.
void TellOfSettingsSetAside() {
    try {
        platform::Registry(platform::RegRoot::CurrentUser).SetAsideIfDamaged();
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
    for (const QString& copy : platform::Registry::TakeSetAsideCopies())
        platform::ShowErrorMessage(
            QString("The settings file could not be read and was kept as %1; the settings start from their defaults.")
                .arg(copy));
}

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
    EndRequest::SetApplicationExists(true);
    struct Gone {
        ~Gone() { EndRequest::SetApplicationExists(false); }
    } gone;
    TellOfSettingsSetAside();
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
    EndRequest::SetDataModule(dataModule.get());
    mainWindow->show();
    EndRequest::SetApplicationRunning(true);
    const int result = QApplication::exec();
    EndRequest::SetApplicationRunning(false);
    // The window first (its saver stores what it remembers), then the data
    // module (committing what is still active), then the history files.
    mainWindow.reset();
    EndRequest::SetDataModule(nullptr);
    dataModule.reset();
    settings::SaveAllHistories();
    if (const int signal = EndRequest::Signal()) return data::ShutdownSignals::ExitStatusFor(signal);
    return result;
}

int RunProgram(int& argc, char** argv) {
    EndRequest::Install();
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
