/*
 * Finds and loads a language module and lays its descriptions over windows that already exist.
 * Loading tries the candidate files in order and hands the first that loads to the resource
 * source, which takes ownership. ReloadForms is a separate step, to be called after the source is
 * set: it walks each window's class chain and applies the description found for each class.
 */
#include "startup/ReInit.h"

#include "forms/Form.h"
#include "platform/AppPaths.h"
#include "platform/FormBase.h"
#include "platform/LocaleTable.h"
#include "platform/ResourceSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tolvane::startup {

using platform::ResourceModule;

QString ProgramFilePath() {
    if (QCoreApplication::instance()) return platform::AppPaths::ExecutablePath();
    // Before the application exists Qt can't tell; the kernel can.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteFilePath();
}

QStringList LanguageModuleCandidates(const QString& programPath, std::int32_t languageId) {
    const QString abbreviation = platform::LocaleTable::Abbreviation(languageId);
    if (abbreviation.isEmpty()) return {};
    const QFileInfo program(programPath);
    const QString fileName = program.fileName();
    // A dot that begins the name (a hidden file) is no extension either.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // For "/opt/v1.2/tolvane" and the abbreviation ENU, dot is -1, so the results are
    // "/opt/v1.2/tolvane.ENU" and then "/opt/v1.2/tolvane.EN".
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString base = program.path() + u'/' + stem + u'.';
    return {base + abbreviation, base + abbreviation.left(2)};
}

ResourceModule* LoadLanguageModule(std::int32_t languageId) {
    return LoadLanguageModule(ProgramFilePath(), languageId);
}

ResourceModule* LoadLanguageModule(const QString& programPath, std::int32_t languageId) {
    for (const QString& candidate : LanguageModuleCandidates(programPath, languageId)) {
        if (auto module = ResourceModule::LoadFile(candidate)) return SetResourceSource(std::move(module));
    }
    return nullptr;
}

ResourceModule* SetResourceSource(std::unique_ptr<ResourceModule> module) {
    return platform::ResourceSource::Set(std::move(module));
}

void ReloadForms() {
    // The windows as they are now; one that goes away meanwhile is skipped.
    QList<QPointer<platform::TFormBase>> forms;
    for (platform::TFormBase* form : platform::TFormBase::Forms()) forms << form;
    for (const auto& form : forms) {
        if (form) ReloadFormResources(form, &forms::TForm::staticMetaObject);
    }
}

namespace {

// Recurses to the superclass before reading its own class, so the settings of a derived class are
// applied last and win over those of its ancestors. The description of rootClass itself is not
// read, and reaching QObject or null ends the recursion when rootClass isn't in the chain.
bool ReloadClassChain(QWidget* form, const QMetaObject* meta, const QMetaObject* rootClass) {
    if (!meta || meta == rootClass || meta == &QObject::staticMetaObject) return false;
    const bool ancestors = ReloadClassChain(form, meta->superClass(), rootClass);
    // Kept apart from the return, because || would skip this read once an ancestor had been read.
    const bool own = ReadFormResource(platform::TFormBase::ClassNameOf(meta), platform::ResourceSource::Current(), form);
    return ancestors || own;
}

}  // namespace

bool ReloadFormResources(QWidget* form, const QMetaObject* rootClass) {
    return ReloadClassChain(form, form->metaObject(), rootClass);
}

bool ReadFormResource(const QString& resourceName, const ResourceModule* module, QWidget* form) {
    if (!module) module = ResourceModule::Executable();
    const auto description = module->FindDescription(resourceName);
    if (!description) return false;
    platform::ReadDescriptionAsInherited(*description, form);
    return true;
}

}  // namespace tolvane::startup
