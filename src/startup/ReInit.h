#pragma once
// The language module loader: finds the language module beside the program,
// makes it the resource source, and reads the descriptions of the windows
// that exist again so that they show its texts.
//
// The language module of locale id L is a file beside the program named
// after the program's file with L's three-letter abbreviation as extension
// ("tolvane.ENU"), or failing that its first two letters ("tolvane.EN"). The
// abbreviation replaces the extension of the program's file name, or is
// appended when the name has none; a dot in a folder name never counts.
//
// All on the GUI thread, or before the application exists.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QMetaObject;
class QWidget;

namespace tolvane::platform {
class ResourceModule;
}

namespace tolvane::startup {

// The program's own full path; also before the application object exists.
QString ProgramFilePath();

// The file names tried for the language module of languageId beside the
// program at programPath, in order. Empty when the locale id has no
// abbreviation.
QStringList LanguageModuleCandidates(const QString& programPath, std::int32_t languageId);

// Loads the first candidate that is a resource file and makes it the
// resource source (releasing a language module that was the source). Returns
// the module, or null when none loads: the source then stays as it was.
platform::ResourceModule* LoadLanguageModule(std::int32_t languageId);
platform::ResourceModule* LoadLanguageModule(const QString& programPath, std::int32_t languageId);

// Makes module the resource source, releasing the language module it
// replaces, and returns it.
platform::ResourceModule* SetResourceSource(std::unique_ptr<platform::ResourceModule> module);

// Reads the descriptions of every existing window again, from the resource
// source, onto the window as it is. Failures pass on to the caller.
void ReloadForms();

// Reads onto form the description of each class of its class chain, the most
// basic first, stopping below rootClass. True when one was read.
bool ReloadFormResources(QWidget* form, const QMetaObject* rootClass);

// Reads the description resourceName of module (the built-in module when
// null) onto form as inherited. False when the module has no such
// description; reading failures (ResourceError) pass on.
bool ReadFormResource(const QString& resourceName, const platform::ResourceModule* module, QWidget* form);

}  // namespace tolvane::startup
