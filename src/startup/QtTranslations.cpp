/*
 * Swaps the application's translator for Qt's own texts, keeping at most one from here installed
 * at a time.
 */
#include "startup/QtTranslations.h"

#include "platform/LocaleTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tolvane::startup {

namespace {

// Becomes null by itself when the application deletes the translator, so a later call doesn't
// touch a dangling pointer.
QPointer<QTranslator> installed;

}  // namespace

bool InstallQtTranslations(std::int32_t languageId, const QString& folder) {
    // Done before the early returns, so a switch to English also drops the former language.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString language = platform::LocaleTable::LanguageCode(languageId);
    if (language.isEmpty() || language == QLatin1String("en")) return false;
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Owned by the application, so it goes with it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace tolvane::startup
