#pragma once
// TINIPropSav, the form-state saver: a non-visual component that a window
// carries to remember chosen published properties of the window and of its
// components from one run of the program to the next, in the registry or in
// an ini file (a TExtIniFile made for each run and released at its end).
//
// What is remembered is given by two parallel lists:
// - Properties: "Component+Property" entries. Component is the name of a
//   component on the window, or the exact word "Form" for the window itself;
//   Property is one of its published properties (platform::PropertyService).
// - Sections: for entry i of Properties, "section+ident=value.save#load"
//   (IniPropSavEntry.h): the store section and value name, a value that some
//   kinds use, and the save and load switches.
// A window's description sets the settings below and the two lists by name
// (they are Q_PROPERTYs; enumerations and sets also from their key texts,
// e.g. "aldAfterOnShowForm", "npInteger|npFloat", "HKEY_CURRENT_USER"), then
// calls Loaded(). When the saver's parent
// implements TFormHooks (FormHooks.h), Loaded() takes over the window's
// creation or show event to load and its destruction or hide event to save,
// as AutoLoadProperties and AutoSaveProperties say; the window's own handler
// for the event is kept and called by the saver. Otherwise only explicit
// LoadProperties() and SaveProperties() calls do anything.
//
// How each kind is stored: integers, enumerations (Booleans as "True" /
// "False") and floats as text, or as binary numbers when their member is in
// StoreAsRawData; texts and the other simple kinds as their text form; the
// text of a masked edit (a password box) only in protected form
// (WriteProtectedString), never in the clear; string lists and pictures in a
// file named by the entry's value; objects with properties of their own as
// one list value; component references and event handlers as name paths,
// resolved when the whole load run is done.
//
// Failures: a run that can't make its store throws EINIPropSav "There are
// problems with the INI/Registry file"; a Sections switch that isn't an
// integer (ConvertError) or a Properties entry without a Sections entry
// (std::out_of_range) stops the run and goes on to the caller. A failure of
// one property is offered to OnLoadPropertyError / OnSavePropertyError and
// then dropped: the property keeps its value, the stored one stays as it was.
//
// User-interface thread only; runs never overlap (a run started from inside a
// run throws std::logic_error).

#include "platform/PropertyService.h"
#include "settings/ExtIniFile.h"
#include "settings/FormHooks.h"
#include "settings/IniPropSavEntry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvane::settings {

class EINIPropSav : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TINIPropSav : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool UseAppDir READ UseAppDir WRITE SetUseAppDir)
    Q_PROPERTY(TAutoLoad AutoLoadProperties READ AutoLoadProperties WRITE SetAutoLoadProperties)
    Q_PROPERTY(TAutoSave AutoSaveProperties READ AutoSaveProperties WRITE SetAutoSaveProperties)
    Q_PROPERTY(TSpecialPropertiesSet StoreAsRawData READ StoreAsRawData WRITE SetStoreAsRawData)
    Q_PROPERTY(bool Encrypted READ Encrypted WRITE SetEncrypted)
    Q_PROPERTY(bool UseRegistry READ UseRegistry WRITE SetUseRegistry)
    Q_PROPERTY(QString CompanyName READ CompanyName WRITE SetCompanyName)
    Q_PROPERTY(QString ProductName READ ProductName WRITE SetProductName)
    Q_PROPERTY(TRootKey RootKey READ RootKey WRITE SetRootKey)
    Q_PROPERTY(bool UseSoftwareKey READ UseSoftwareKey WRITE SetUseSoftwareKey)
    Q_PROPERTY(bool LazyWrite READ LazyWrite WRITE SetLazyWrite)
    Q_PROPERTY(QStringList Properties READ Properties WRITE SetProperties)
    Q_PROPERTY(QStringList Sections READ Sections WRITE SetSections)

public:
    // Which window event loads, before or after the window's own handler.
    enum TAutoLoad { aldNone, aldBeforeOnCreateForm, aldBeforeOnShowForm, aldAfterOnCreateForm, aldAfterOnShowForm };
    Q_ENUM(TAutoLoad)
    // Which window event saves, before or after the window's own handler.
    enum TAutoSave { asvNone, asvBeforeOnDestroyForm, asvBeforeOnHideForm, asvAfterOnDestroyForm, asvAfterOnHideForm };
    Q_ENUM(TAutoSave)
    // Kinds stored as binary numbers (REG_DWORD, 8-byte REG_BINARY) instead of text.
    enum TSpecialProperties { npInteger = 0x1, npEnumeration = 0x2, npFloat = 0x4 };
    Q_DECLARE_FLAGS(TSpecialPropertiesSet, TSpecialProperties)
    Q_FLAG(TSpecialPropertiesSet)
    // The seven predefined registry roots, by their identifiers.
    enum TRootKey {
        HKEY_CLASSES_ROOT = -2147483647 - 1,
        HKEY_CURRENT_USER,
        HKEY_LOCAL_MACHINE,
        HKEY_USERS,
        HKEY_PERFORMANCE_DATA,
        HKEY_CURRENT_CONFIG,
        HKEY_DYN_DATA
    };
    Q_ENUM(TRootKey)

    using TNotifyEvent = std::function<void(QObject* sender)>;
    // After one property was loaded; before one is saved. component is the
    // object whose property it is (the window for its own properties).
    using TPropertyWork = std::function<void(TINIPropSav* sender, QObject* component, const QString& propName)>;
    // One property failed; value is the text being loaded (the text read, or
    // the default) or being saved.
    using TPropertyError = std::function<void(TINIPropSav* sender, QObject* component, const QString& propName,
                                              const QString& value, const std::exception& e)>;

    TPropertyWork OnLoadProperty;
    TPropertyWork OnSaveProperty;
    TPropertyError OnLoadPropertyError;
    TPropertyError OnSavePropertyError;
    TNotifyEvent OnStartLoadingProperties;
    TNotifyEvent OnEndLoadingProperties;
    TNotifyEvent OnStartSavingProperties;
    TNotifyEvent OnEndSavingProperties;

    // owner is the window whose state is remembered ("Form" in the lists).
    explicit TINIPropSav(QObject* owner = nullptr);
    // Closes an open store. The window's hooks stay in place and call only
    // the window's own handlers from then on.
    ~TINIPropSav() override;

    // End of the description: resolves the components of Properties and,
    // when the owner implements TFormHooks, installs the hooks (once).
    // Properties set later are resolved at once. Invokable by name, so that
    // the window base's NotifyLoaded() reaches it.
    Q_INVOKABLE void Loaded();

    // A load run and a save run. Each sends its start notification, runs,
    // and sends its end notification also when the run fails; the failure
    // then goes on.
    void LoadProperties();
    void SaveProperties();

    // Ini file name; in registry mode the basis of the default key names.
    // Empty: the executable's name with the extension ".INI". A changed
    // FileName or UseAppDir reopens an open store; when the new one can't be
    // opened the setter throws EINIPropSav and the old store stays open.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value);
    // Relative file names (ini file, files of string lists and pictures) lie
    // beside the executable (platform::AppPaths::BesideExecutable). Default true.
    bool UseAppDir() const { return useAppDir_; }
    void SetUseAppDir(bool value);
    TAutoLoad AutoLoadProperties() const { return autoLoad_; }  // default aldAfterOnCreateForm
    void SetAutoLoadProperties(TAutoLoad value);
    TAutoSave AutoSaveProperties() const { return autoSave_; }  // default asvBeforeOnDestroyForm
    void SetAutoSaveProperties(TAutoSave value);
    TSpecialPropertiesSet StoreAsRawData() const { return rawData_; }  // default empty
    void SetStoreAsRawData(TSpecialPropertiesSet value);
    // Scrambles stored texts, raw numbers and the files of string lists and
    // pictures (Scramble.h; obfuscation, not protection). Registry mode only:
    // set true in file mode it is ignored once Loaded() has run.
    bool Encrypted() const { return encrypted_; }
    void SetEncrypted(bool value);
    // Registry mode instead of ini-file mode; false also clears Encrypted.
    // A run under way keeps its store; the next run opens one of the new kind.
    bool UseRegistry() const { return useRegistry_; }
    void SetUseRegistry(bool value);
    QString CompanyName() const { return companyName_; }
    void SetCompanyName(const QString& value) { companyName_ = value; }
    QString ProductName() const { return productName_; }
    void SetProductName(const QString& value) { productName_ = value; }
    TRootKey RootKey() const { return rootKey_; }  // default HKEY_CURRENT_USER
    void SetRootKey(TRootKey value);
    // The key is "\Software\<CompanyName>\<ProductName>"; otherwise FileName.
    bool UseSoftwareKey() const { return useSoftwareKey_; }  // default true
    void SetUseSoftwareKey(bool value) { useSoftwareKey_ = value; }
    bool LazyWrite() const { return lazyWrite_; }  // default true
    void SetLazyWrite(bool value);

    // The Properties entries, first brought in step with the present names
    // of their components.
    QStringList Properties() const;
    void SetProperties(const QStringList& entries);
    QStringList Sections() const { return sections_; }
    void SetSections(const QStringList& entries) { sections_ = entries; }

private slots:
    void ComponentDestroyed(QObject* component);

private:
    struct Pending {
        QPointer<QObject> object;
        QString propName;
        QString text;
    };
    struct RunState {
        QList<QObject*> visited;
        std::vector<Pending> objectReferences;
        std::vector<Pending> handlerReferences;
        QString workValue;  // the text being loaded or saved, for the error events
    };
    enum class FormEvent { None, Create, Show, Hide, Destroy };

    QObject* Form() const { return parent(); }
    void ResolveComponents();
    void KeepNamesInStep() const;
    std::unique_ptr<TExtIniFile> OpenStore();
    void ReopenStore();
    void ApplyStoreFlags();
    void Run();
    void PropertyStep(const platform::PropertyAccessor& property);
    void LoadProperty(const platform::PropertyAccessor& property, const TSectionEntry& entry, int index);
    void SaveProperty(const platform::PropertyAccessor& property, const TSectionEntry& entry);
    void ReportFailure(const platform::PropertyAccessor& property, const std::exception& e);
    QString KeyComponent(const QObject* component) const;
    bool IsRaw(platform::PropertyKind kind) const;

    // Object and event-handler kinds (IniPropSavObjectKinds.cpp).
    bool IsFileBacked(const platform::PropertyAccessor& property) const;
    void LoadFileBacked(const platform::PropertyAccessor& property, const TSectionEntry& entry, int index);
    void SaveFileBacked(const platform::PropertyAccessor& property, const TSectionEntry& entry);
    void LoadObject(const platform::PropertyAccessor& property, const TSectionEntry& entry);
    void SaveObject(const platform::PropertyAccessor& property, const TSectionEntry& entry);
    void LoadHandler(const platform::PropertyAccessor& property, const TSectionEntry& entry);
    void SaveHandler(const platform::PropertyAccessor& property, const TSectionEntry& entry);
    QString ListValue(QObject* object) const;
    void AssignListValue(QObject* object, QString& text);
    QString FilePath(const QString& name) const;
    void ResolvePendingReferences();
    static QString ReferencePath(const QObject* object);
    static QString HandlerText(const platform::TMethod& handler, bool forSaving);

    // The store's text and number operations, scrambled when Encrypted.
    QString ReadText(const QString& section, const QString& ident, const QString& defaultValue);
    void WriteText(const QString& section, const QString& ident, const QString& value);
    qint32 ReadInteger(const QString& section, const QString& ident, qint32 defaultValue, bool raw);
    void WriteInteger(const QString& section, const QString& ident, qint32 value, bool raw);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    void WriteFloat(const QString& section, const QString& ident, double value);

    // The window's events.
    TFormHooks* Hooks() const;
    static TFormHooks::THandler* HandlerOf(TFormHooks& hooks, FormEvent event);
    static FormEvent EventOf(TAutoLoad value);
    static FormEvent EventOf(TAutoSave value);
    void Hook(FormEvent event, TFormHooks::THandler& kept, bool loading);
    void Unhook(FormEvent event, TFormHooks::THandler& kept);
    void MoveHook(FormEvent& event, TFormHooks::THandler& kept, FormEvent to, bool loading);
    void LoadHook(QObject* sender);
    void SaveHook(QObject* sender);

    QString fileName_;
    bool useAppDir_ = true;
    TAutoLoad autoLoad_ = aldAfterOnCreateForm;
    TAutoSave autoSave_ = asvBeforeOnDestroyForm;
    TSpecialPropertiesSet rawData_;
    bool encrypted_ = false;
    bool useRegistry_ = false;
    QString companyName_;
    QString productName_;
    TRootKey rootKey_ = HKEY_CURRENT_USER;
    bool useSoftwareKey_ = true;
    bool lazyWrite_ = true;

    mutable QStringList properties_;
    QList<QObject*> components_;  // parallel to properties_; kept clear of destroyed ones
    QStringList sections_;

    bool loaded_ = false;
    bool hooked_ = false;
    FormEvent loadEvent_ = FormEvent::None;
    FormEvent saveEvent_ = FormEvent::None;
    TFormHooks::THandler keptLoadHandler_;
    TFormHooks::THandler keptSaveHandler_;

    // The store of the run under way; none between runs. A store setting
    // changed during a run (by one of its handlers, or by an entry naming the
    // saver itself) never leaves the run without one: FileName and UseAppDir
    // swap in a store on the new settings only once it is open; a UseRegistry
    // change waits for the next run.
    std::unique_ptr<TExtIniFile> store_;
    bool loading_ = false;
    RunState* run_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TINIPropSav::TSpecialPropertiesSet)

}  // namespace tolvane::settings
