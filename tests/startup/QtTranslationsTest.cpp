// Qt's own texts in the interface language: the translations that come with
// Qt, installed for the language id of the run, as the file dialog and the
// message boxes of the Spanish interface show them.

#include "../forms/MainWindowFixture.h"

#include "platform/LocaleTable.h"
#include "settings/LanguageSetting.h"
#include "startup/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tolvane::startup {
namespace {

using settings::LanguageEnglish;
using settings::LanguageSpanish;

#define TOLVANE_NEEDS_QT_TRANSLATIONS()                                                                     \
    do {                                                                                                    \
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_es.qm"))          \
            GTEST_SKIP() << "Qt's translations are not installed (Debian package qt6-translations-l10n)"; \
    } while (0)

class QtTranslationsTest : public test::WindowRun {
protected:
    // Back to Qt's own English for the tests that follow.
    void TearDown() override {
        InstallQtTranslations(LanguageEnglish);
        WindowRun::TearDown();
    }
    static QString Cancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
};

TEST(LocaleLanguageCode, IsThePrimaryLanguageOfTheLocaleId) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {1033, "en"}, {2057, "en"}, {1034, "es"}, {3082, "es"}, {2058, "es"}, {1031, "de"},
        {1036, "fr"}, {1046, "pt"}, {1041, "ja"}, {2052, ""},   {0, ""},     {-1, ""},
        {0x10000 + 1034, ""},
    };
    for (const auto& [id, code] : cases) EXPECT_EQ(platform::LocaleTable::LanguageCode(id), code) << id;
}

TEST_F(QtTranslationsTest, AreInstalledForTheLanguageOfTheRunAndEnglishNeedsNone) {
    TOLVANE_NEEDS_QT_TRANSLATIONS();
    const struct {
        std::int32_t language;
        bool installed;
        const char* cancel;
    } cases[] = {
        {1034, true, "Cancelar"},
        {2058, true, "Cancelar"},   // Spanish of Mexico: the same Spanish texts
        {1031, true, "Abbrechen"},  // any language Qt translates
        {1033, false, "Cancel"},    // back to Qt's own, replacing the one before
        {2052, false, "Cancel"},    // no code for it
        {4242, false, "Cancel"},    // not a known locale id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(InstallQtTranslations(c.language), c.installed);
        EXPECT_EQ(Cancel(), c.cancel);
    }
    // A folder without Qt's files leaves Qt's texts in English.
    test::TempDir empty;
    EXPECT_FALSE(InstallQtTranslations(LanguageSpanish, QString::fromStdString(empty.Path())));
    EXPECT_EQ(Cancel(), "Cancel");
}

TEST_F(QtTranslationsTest, TheSpanishInterfacesBoxesAndFileDialogAreSpanish) {
    TOLVANE_NEEDS_QT_TRANSLATIONS();
    ASSERT_TRUE(InstallQtTranslations(LanguageSpanish));

    // The question a grid asks before deleting, and an information box.
    QMessageBox question(QMessageBox::Question, "Tolvane", "Delete record?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), "&Sí");
    EXPECT_EQ(question.button(QMessageBox::No)->text(), "&No");
    QMessageBox information(QMessageBox::Information, "Tolvane", "Hecho", QMessageBox::Ok);
    EXPECT_EQ(information.button(QMessageBox::Ok)->text(), "Aceptar");

    // The main window's file dialog.
    forms::TFormMain& w = MakeWindow();
    QString title, open, cancel, lookIn, fileType;
    test::WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox")) {
            if (QPushButton* b = buttons->button(QDialogButtonBox::Open)) open = b->text();
            if (QPushButton* b = buttons->button(QDialogButtonBox::Cancel)) cancel = b->text();
        }
        if (auto* label = dialog->findChild<QLabel*>("lookInLabel")) lookIn = label->text();
        if (auto* label = dialog->findChild<QLabel*>("fileTypeLabel")) fileType = label->text();
        dialog->reject();
    });
    QTest::mouseDClick(w.HistoryComboBoxOrigen->lineEdit(), Qt::LeftButton);

    EXPECT_EQ(title, "Base de Datos Interbase");
    EXPECT_EQ(open, "&Abrir");
    EXPECT_EQ(cancel, "Cancelar");
    EXPECT_EQ(lookIn, "Ver en:");
    EXPECT_EQ(fileType, "Ficheros de tipo:");
}

}  // namespace
}  // namespace tolvane::startup
