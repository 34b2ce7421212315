#pragma once
// Qt's own texts (the file dialog, the standard buttons of message boxes:
// "Aceptar", "Cancelar", "Sí", "No") in the interface language, from the
// translations that come with Qt (on Debian, the package
// qt6-translations-l10n in /usr/share/qt6/translations).

#include <QString>

#include <cstdint>

namespace tolvane::startup {

// Installs on the running application Qt's translations for the language
// of languageId (a Windows locale id), read from folder, by default Qt's
// own translations folder. True when one was installed; false for English
// (Qt's own language), a language without a code or without Qt's files,
// which leaves Qt's texts in English. Replaces one installed before.
bool InstallQtTranslations(std::int32_t languageId, const QString& folder = {});

}  // namespace tolvane::startup
