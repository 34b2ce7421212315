/*
 * Loads and saves listed properties of a window and its components, on an explicit call or from
 * the window's own events. Loaded() ties the entries to living components and puts hooks into the
 * window's event slots; a hook then calls LoadProperties or SaveProperties before or after the
 * window's own handler. Both go through Run, which opens a store, visits each component once and
 * passes its properties to PropertyStep; loading_ decides there between LoadProperty and
 * SaveProperty. properties_, components_ and sections_ are matched by index, so whatever removes
 * an entry must remove it from all three. run_ is set while a run is visiting components, and
 * store_ exists from the opening of the store to the end of that run.
 */
#include "settings/IniPropSav.h"

#include "platform/AppPaths.h"
#include "platform/Finally.h"
#include "platform/Registry.h"
#include "settings/Scramble.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <exception>
#include <optional>

namespace tolvane::settings {

using platform::Finally;
using platform::PropertyAccessor;
using platform::PropertyKind;
using platform::PropertyService;

namespace {

const char* const kStoreProblem = "There are problems with the INI/Registry file";

// The hourglass for the length of a run.
class WaitCursor {
public:
    // The cast gives null when there is no application object or only a QCoreApplication, where no
    // cursor can be set. Qt stacks override cursors, so the destructor must pop exactly when this
    // constructor pushed.
    WaitCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (shown_) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

// Switches the store's RawIntegers on for one call, and back afterwards.
class RawIntegersOn {
public:
    // was_ is initialised before the body changes the store, so it holds the earlier setting and
    // not the true set here.
    explicit RawIntegersOn(TExtIniFile& store) : store_(store), was_(store.RawIntegers()) { store_.SetRawIntegers(true); }
    ~RawIntegersOn() { store_.SetRawIntegers(was_); }
    RawIntegersOn(const RawIntegersOn&) = delete;
    RawIntegersOn& operator=(const RawIntegersOn&) = delete;

private:
    TExtIniFile& store_;
    bool was_;
};

void Fire(const TINIPropSav::TNotifyEvent& event, QObject* sender) {
    // Calling an empty std::function would throw std::bad_function_call, and a notification may be
    // left unset.
    if (event) event(sender);
}

// The component part of a Properties entry: the text before the first "+".
QString ComponentPart(const QString& entry) {
    const qsizetype plus = entry.indexOf(u'+');
    // "Edit1+Text" gives "Edit1"; an entry without a plus is returned whole.
    return plus < 0 ? entry : entry.left(plus);
}

}  // namespace

TINIPropSav::TINIPropSav(QObject* owner) : QObject(owner) {}

TINIPropSav::~TINIPropSav() = default;

// ---- settings -------------------------------------------------------------------

// A store that is open (a run is under way) is opened again on the changed
// settings. The new one is opened before it takes the old one's place, so
// the run keeps a store when the new one can't be opened; the failure goes
// to the caller of the setting.
void TINIPropSav::ReopenStore() {
    if (!store_) return;
    store_ = OpenStore();
}

void TINIPropSav::SetFileName(const QString& value) {
    // The comparison is with the name as the last OpenStore left it, trimmed or filled in with a
    // default, and not with the text that was last set.
    if (value == fileName_) return;
    fileName_ = value;
    ReopenStore();
}

void TINIPropSav::SetUseAppDir(bool value) {
    if (value == useAppDir_) return;
    useAppDir_ = value;
    ReopenStore();
}

void TINIPropSav::SetAutoLoadProperties(TAutoLoad value) {
    if (value == autoLoad_) return;
    autoLoad_ = value;
    // Before Loaded() this does nothing; Loaded() itself works out the event from autoLoad_.
    MoveHook(loadEvent_, keptLoadHandler_, EventOf(value), true);
}

void TINIPropSav::SetAutoSaveProperties(TAutoSave value) {
    if (value == autoSave_) return;
    autoSave_ = value;
    MoveHook(saveEvent_, keptSaveHandler_, EventOf(value), false);
}

void TINIPropSav::SetStoreAsRawData(TSpecialPropertiesSet value) {
    if (value == rawData_) return;
    rawData_ = value;
    if (store_) ApplyStoreFlags();
}

void TINIPropSav::SetEncrypted(bool value) {
    // Scrambling needs the registry; while the description is read the
    // order of the settings is not ours to choose, so the value is taken.
    if (value && !useRegistry_ && loaded_) return;
    encrypted_ = value;
}

void TINIPropSav::SetUseRegistry(bool value) {
    if (value == useRegistry_) return;
    // Keeps the rule that scrambling goes with registry mode when the registry is switched off.
    if (!value) encrypted_ = false;
    useRegistry_ = value;
    // Nothing to close: a run under way keeps its store to its end, and the
    // next run opens one of the new kind.
}

void TINIPropSav::SetRootKey(TRootKey value) {
    rootKey_ = value;
    // Just a registry store has a root to change; in file mode the value waits in rootKey_ for a
    // later OpenStore.
    if (store_ && store_->UseRegistry()) store_->SetRootKey(platform::RegRoot(quint32(value)));
}

void TINIPropSav::SetLazyWrite(bool value) {
    lazyWrite_ = value;
    if (store_) store_->SetLazyWrite(value);
}

void TINIPropSav::ApplyStoreFlags() {
    // npEnumeration has no flag of its own in the store. ReadInteger and WriteInteger switch raw
    // integers on for the single call instead, so that integers can stay text while enumerations
    // are binary.
    store_->SetRawIntegers(rawData_.testFlag(npInteger));
    store_->SetRawFloats(rawData_.testFlag(npFloat));
}

// ---- the two lists ----------------------------------------------------------------

QStringList TINIPropSav::Properties() const {
    KeepNamesInStep();
    return properties_;
}

void TINIPropSav::SetProperties(const QStringList& entries) {
    properties_ = entries;
    // Null pointers keep this list as long as properties_. Until they are resolved, Run skips
    // these entries, so a run before Loaded() loads or saves nothing.
    components_ = QList<QObject*>(entries.size(), nullptr);
    if (loaded_) ResolveComponents();
}

void TINIPropSav::ResolveComponents() {
    components_ = QList<QObject*>(properties_.size(), nullptr);
    QObject* form = Form();
    if (!form) return;
    for (qsizetype i = 0; i < properties_.size(); ++i) {
        const QString name = ComponentPart(properties_[i]);
        // A name that isn't found gives null; its entry stays in the lists but takes no part in a
        // run. The word "Form" is compared with its case.
        QObject* component = name == "Form" ? form : PropertyService::FindOwnedComponent(form, name);
        // The same component can stand at several indexes, one for each of its entries. The unique
        // connection below still gives it a single call of ComponentDestroyed, also after the
        // entries have been resolved again.
        components_[i] = component;
        // The saver's own entries need no watch: its destroyed signal comes
        // when its lists are already gone.
        if (component && component != form && component != this)
            connect(component, &QObject::destroyed, this, &TINIPropSav::ComponentDestroyed, Qt::UniqueConnection);
    }
}

// An entry follows its component's renaming; its Sections entry, and so the
// place where the value is stored, stays as it was.
void TINIPropSav::KeepNamesInStep() const {
    for (qsizetype i = 0; i < properties_.size() && i < components_.size(); ++i) {
        const QObject* component = components_[i];
        // The window is always written as "Form" in its entries, so a change of its object name
        // must not reach them.
        if (!component || component == Form()) continue;
        const QString& entry = properties_[i];
        const qsizetype plus = entry.indexOf(u'+');
        if (plus < 0) continue;
        // With "Edit1+Text" and a component now called "NameBox" the entry becomes "NameBox+Text".
        // Without this the key built in PropertyStep from the present name would no longer match
        // the entry.
        if (component->objectName() != entry.left(plus)) properties_[i] = component->objectName() + entry.mid(plus);
    }
}

// Runs while the object is being destroyed, so the pointer is just compared and never followed.
void TINIPropSav::ComponentDestroyed(QObject* component) {
    // Going from the end, a removal shifts only entries that were already looked at. The lists
    // lose the same index, which keeps the remaining entries paired; sections_ may be shorter,
    // hence its own check.
    for (qsizetype i = components_.size() - 1; i >= 0; --i) {
        if (components_[i] != component) continue;
        components_.removeAt(i);
        if (i < properties_.size()) properties_.removeAt(i);
        if (i < sections_.size()) sections_.removeAt(i);
    }
}

// ---- hooks --------------------------------------------------------------------------

TFormHooks* TINIPropSav::Hooks() const { return dynamic_cast<TFormHooks*>(Form()); }

// Returns the address of the window's slot so that Hook and Unhook can replace its content. Null
// stands for no event, and both then leave the window alone.
TFormHooks::THandler* TINIPropSav::HandlerOf(TFormHooks& hooks, FormEvent event) {
    switch (event) {
    case FormEvent::Create: return &hooks.OnCreate;
    case FormEvent::Show: return &hooks.OnShow;
    case FormEvent::Hide: return &hooks.OnHide;
    case FormEvent::Destroy: return &hooks.OnDestroy;
    case FormEvent::None: break;
    }
    return nullptr;
}

// The before and after settings share one event here; LoadHook decides the order when the event
// fires.
TINIPropSav::FormEvent TINIPropSav::EventOf(TAutoLoad value) {
    switch (value) {
    case aldBeforeOnCreateForm:
    case aldAfterOnCreateForm: return FormEvent::Create;
    case aldBeforeOnShowForm:
    case aldAfterOnShowForm: return FormEvent::Show;
    case aldNone: break;
    }
    return FormEvent::None;
}

TINIPropSav::FormEvent TINIPropSav::EventOf(TAutoSave value) {
    switch (value) {
    case asvBeforeOnDestroyForm:
    case asvAfterOnDestroyForm: return FormEvent::Destroy;
    case asvBeforeOnHideForm:
    case asvAfterOnHideForm: return FormEvent::Hide;
    case asvNone: break;
    }
    return FormEvent::None;
}

// Keeps the window's handler of event and puts the saver's hook in its place.
// The hook holds the saver weakly: once the saver is gone it calls only the
// window's own handler.
void TINIPropSav::Hook(FormEvent event, TFormHooks::THandler& kept, bool loading) {
    TFormHooks* hooks = Hooks();
    TFormHooks::THandler* handler = hooks ? HandlerOf(*hooks, event) : nullptr;
    if (!handler) return;
    // The window's handler is copied before the slot is overwritten. The hook captures a second
    // copy, since kept is a member of the saver and is gone when the saver is.
    kept = *handler;
    *handler = [self = QPointer<TINIPropSav>(this), own = kept, loading](QObject* sender) {
        if (!self)
            TFormHooks::Fire(own, sender);
        else if (loading)
            self->LoadHook(sender);
        else
            self->SaveHook(sender);
    };
}

// Gives the event back to the window's own handler.
void TINIPropSav::Unhook(FormEvent event, TFormHooks::THandler& kept) {
    TFormHooks* hooks = Hooks();
    TFormHooks::THandler* handler = hooks ? HandlerOf(*hooks, event) : nullptr;
    // An empty kept handler is put back as well, which leaves the event without a handler, as it
    // was before.
    if (handler) *handler = kept;
    kept = nullptr;
}

// Once the window is hooked, a changed setting moves the hook to its new
// event, giving the old one back to the window's own handler.
void TINIPropSav::MoveHook(FormEvent& event, TFormHooks::THandler& kept, FormEvent to, bool loading) {
    if (!hooked_ || !Hooks()) return;
    // The old event must be given back before the new one is hooked. Changing aldAfterOnCreateForm
    // to aldBeforeOnCreateForm stays on the same slot; without the unhooking, Hook would keep the
    // saver's own hook as the window's handler and the hook would end up calling itself.
    Unhook(event, kept);
    event = to;
    Hook(event, kept, loading);
}

void TINIPropSav::Loaded() {
    loaded_ = true;
    ResolveComponents();
    // A second call resolves the components again but must not hook again, or the saver's hook
    // would be kept as the window's handler. Load and save hooks never meet in one slot: loading
    // uses creation or show, saving uses destruction or hide.
    if (hooked_ || !Hooks()) return;
    hooked_ = true;
    loadEvent_ = EventOf(autoLoad_);
    Hook(loadEvent_, keptLoadHandler_, true);
    saveEvent_ = EventOf(autoSave_);
    Hook(saveEvent_, keptSaveHandler_, false);
}

// Calls first, then runs a function; the first's failure goes on after the
// second has run.
template <typename First, typename Second>
static void BothInOrder(First first, Second second) {
    // If the second function throws too, its exception goes to the caller and the first one is
    // lost.
    std::exception_ptr failure;
    try {
        first();
    } catch (...) {
        failure = std::current_exception();
    }
    second();
    if (failure) std::rethrow_exception(failure);
}

void TINIPropSav::LoadHook(QObject* sender) {
    // A copy, because a handler that changes AutoLoadProperties makes MoveHook clear
    // keptLoadHandler_ while that handler is still running.
    const TFormHooks::THandler own = keptLoadHandler_;
    switch (autoLoad_) {
    case aldAfterOnCreateForm:
    case aldAfterOnShowForm:
        // An exception that leaves the window's handler here skips the load. In the before cases
        // below the handler still runs after a failed load, and the failure goes on afterwards.
        TFormHooks::Fire(own, sender);
        LoadProperties();
        break;
    case aldBeforeOnCreateForm:
    case aldBeforeOnShowForm:
        BothInOrder([this] { LoadProperties(); }, [&] { TFormHooks::Fire(own, sender); });
        break;
    case aldNone: TFormHooks::Fire(own, sender); break;
    }
}

void TINIPropSav::SaveHook(QObject* sender) {
    // Copied for the same reason as in LoadHook: MoveHook may clear the kept handler during the
    // call.
    const TFormHooks::THandler own = keptSaveHandler_;
    switch (autoSave_) {
    case asvBeforeOnDestroyForm:
    case asvBeforeOnHideForm:
        BothInOrder([this] { SaveProperties(); }, [&] { TFormHooks::Fire(own, sender); });
        break;
    case asvAfterOnDestroyForm:
    case asvAfterOnHideForm:
        TFormHooks::Fire(own, sender);
        SaveProperties();
        break;
    case asvNone: TFormHooks::Fire(own, sender); break;
    }
}

// ---- runs ---------------------------------------------------------------------------

void TINIPropSav::LoadProperties() {
    // Checked before loading_ is touched, so a refused inner call can't turn the outer run from
    // saving to loading.
    if (run_) throw std::logic_error("A form-state saver run started inside another run");
    loading_ = true;
    Fire(OnStartLoadingProperties, this);
    // Run reads the direction from loading_, which must therefore be set first. The end
    // notification goes out after Run has cleaned up, so the store is already closed then.
    BothInOrder([this] { Run(); }, [this] { Fire(OnEndLoadingProperties, this); });
}

void TINIPropSav::SaveProperties() {
    if (run_) throw std::logic_error("A form-state saver run started inside another run");
    loading_ = false;
    Fire(OnStartSavingProperties, this);
    BothInOrder([this] { Run(); }, [this] { Fire(OnEndSavingProperties, this); });
}

std::unique_ptr<TExtIniFile> TINIPropSav::OpenStore() {
    // The cleaned name is written back, so FileName() shows it afterwards. A name of blanks counts
    // as empty: for an executable "tool.exe" it becomes "tool.INI".
    fileName_ = fileName_.trimmed();
    if (fileName_.isEmpty()) fileName_ = QFileInfo(platform::AppPaths::ExecutablePath()).completeBaseName() + ".INI";

    if (!useRegistry_) {
        auto store = std::make_unique<TExtIniFile>(FilePath(fileName_));
        store->SetRawIntegers(rawData_.testFlag(npInteger));
        store->SetRawFloats(rawData_.testFlag(npFloat));
        return store;
    }

    QString base;
    // Directory and extension are cut off, as the name becomes part of a key. With FileName
    // "tool.ini" and no company or product name the key is "\Software\tool\tool". The names filled
    // in here stay in their fields for later runs.
    if (useSoftwareKey_) {
        base = QFileInfo(fileName_).completeBaseName();
        fileName_ = base;
    }
    if (companyName_.isEmpty()) companyName_ = base;
    if (productName_.isEmpty()) productName_ = base;
    // Passing both names in one arg() call puts them in together, so a "%2" inside the company
    // name is not taken for a placeholder.
    const QString key =
        useSoftwareKey_ ? QString("\\Software\\%1\\%2").arg(companyName_, productName_) : fileName_;
    // The enumeration holds signed numbers; the cast gives the unsigned form of the root.
    // HKEY_CURRENT_USER, -2147483647, becomes 0x80000001.
    const auto root = platform::RegRoot(quint32(rootKey_));
    try {
        // The key is opened with create; one that can't be made leaves the run without a store.
        platform::Registry(root).CreateKey(key);
        auto store = std::make_unique<TExtIniFile>(key);
        store->SetUseRegistry(true);
        store->SetRawIntegers(rawData_.testFlag(npInteger));
        store->SetRawFloats(rawData_.testFlag(npFloat));
        store->SetRootKey(root);
        store->SetLazyWrite(lazyWrite_);
        return store;
    } catch (const platform::RegistryError&) {
        // Registry errors become the one exception type callers expect; other exceptions pass
        // through unchanged.
        throw EINIPropSav(kStoreProblem);
    }
}

void TINIPropSav::Run() {
    // Order of declaration matters: locals are destroyed in reverse, so cleanUp clears run_ before
    // state goes away, and the hourglass ends last.
    WaitCursor hourglass;
    RunState state;
    // The store lives as long as the run: opened here, closed however the
    // run ends. Runs never overlap, so none is open yet.
    store_ = OpenStore();
    Finally cleanUp([&] {
        run_ = nullptr;
        store_.reset();
    });
    // Must come before the first PropertyStep, which looks entries up by the components' present
    // names.
    KeepNamesInStep();
    run_ = &state;

    // Each component once, in the order of its first entry; its properties
    // in alphabetical order, whatever the order of its entries.
    for (qsizetype i = 0; i < components_.size(); ++i) {
        // Index and size are read anew on each turn, because event handlers called during the run
        // may destroy a component and so shorten the list. Entries Edit1+Width, Form+Left,
        // Edit1+Color visit Edit1 once, with Color before Width, and then the window.
        QObject* component = components_[i];
        if (!component || state.visited.contains(component)) continue;
        state.visited << component;
        for (const PropertyAccessor& property : PropertyService::Properties(component)) PropertyStep(property);
    }
    // References wait until the other properties are loaded. run_ is still set here, since cleanUp
    // acts when Run is left.
    if (loading_) ResolvePendingReferences();
}

QString TINIPropSav::KeyComponent(const QObject* component) const {
    return component == Form() ? QString("Form") : component->objectName();
}

void TINIPropSav::PropertyStep(const PropertyAccessor& property) {
    QObject* component = property.Instance();
    if (!component) return;
    // Must be built just like the entries, for example "Form+Left" or "Edit1+Text", or the search
    // below finds nothing.
    const QString key = KeyComponent(component) + u'+' + property.Name();
    // The first match wins, ignoring case, so a second entry for the same property has no effect.
    // The index found also selects the Sections entry.
    qsizetype index = 0;
    while (index < properties_.size() && properties_[index].compare(key, Qt::CaseInsensitive) != 0) ++index;
    // The walk covers the component's properties whether listed or not; the unlisted ones end
    // here.
    if (index == properties_.size()) return;
    if (index >= sections_.size())
        throw std::out_of_range(QString("List index out of bounds (%1)").arg(index).toStdString());
    // This lies outside the try blocks of LoadProperty and SaveProperty, so a bad switch ends the
    // run instead of being reported as the failure of one property.
    const TSectionEntry entry = ParseSectionEntry(sections_[index]);
    if (loading_ && entry.Load != 0) LoadProperty(property, entry, int(index));
    if (!loading_ && entry.Save != 0) SaveProperty(property, entry);
}

// Kinds without a raw form always answer false and are stored as text, whatever StoreAsRawData
// holds.
bool TINIPropSav::IsRaw(PropertyKind kind) const {
    switch (kind) {
    case PropertyKind::Integer: return rawData_.testFlag(npInteger);
    case PropertyKind::Enumeration: return rawData_.testFlag(npEnumeration);
    case PropertyKind::Float: return rawData_.testFlag(npFloat);
    default: return false;
    }
}

void TINIPropSav::ReportFailure(const PropertyAccessor& property, const std::exception& e) {
    const TPropertyError& event = loading_ ? OnLoadPropertyError : OnSavePropertyError;
    if (event) event(this, property.Instance(), property.Name(), run_ ? run_->workValue : QString(), e);
}

void TINIPropSav::LoadProperty(const PropertyAccessor& property, const TSectionEntry& entry, int index) {
    const QString& s = entry.Section;
    const QString& i = entry.Ident;
    // A reference into the run's state, so that ReportFailure sees whatever was assigned last.
    // Clearing it keeps the previous property's text out of the error event.
    QString& value = run_->workValue;
    value.clear();
    try {
        switch (property.Kind()) {
        case PropertyKind::Object:
            if (IsFileBacked(property))
                LoadFileBacked(property, entry, index);
            else
                LoadObject(property, entry);
            // Object and method kinds leave here, before the OnLoadProperty call at the end of
            // this method.
            return;
        case PropertyKind::Method: LoadHandler(property, entry); return;
        default: break;
        }
        if (IsRaw(property.Kind())) {
            switch (property.Kind()) {
            case PropertyKind::Integer: {
                // The present value serves as the default, so a value missing from the store
                // leaves the property as it is. With 100 in the property and 120 stored, value
                // goes from "100" to "120" before the property is set.
                const qint32 current = property.Ordinal();
                value = QString::number(current);  // what the error events see if the read fails
                value = QString::number(ReadInteger(s, i, current, false));
                property.SetText(value);
                break;
            }
            case PropertyKind::Enumeration: {
                const qint32 current = property.Ordinal();
                value = QString::number(current);
                // The last argument asks for a raw read, because the store's own flag follows
                // npInteger and may be off. The integer case above passes false, as the flag is
                // already on when it gets there.
                const qint32 n = ReadInteger(s, i, current, true);
                value = QString::number(n);
                property.SetOrdinal(n);
                break;
            }
            default: {
                value = property.Text();
                const double x = ReadFloat(s, i, property.Float());
                value = TExtIniFile::FloatToText(x);
                property.SetFloat(x);
                break;
            }
            }
        } else {
            value = property.Text();
            // Secret texts take the store's protected form and bypass ReadText, so Encrypted makes
            // no difference to them.
            value = property.IsSecret() ? store_->ReadProtectedString(s, i, value) : ReadText(s, i, value);
            property.SetText(value);
        }
        // The property is already set here. A std::exception thrown by the handler is reported
        // like a failed load, but the new value stays.
        if (OnLoadProperty) OnLoadProperty(this, property.Instance(), property.Name());
    } catch (const std::exception& e) {
        ReportFailure(property, e);
    }
}

void TINIPropSav::SaveProperty(const PropertyAccessor& property, const TSectionEntry& entry) {
    const QString& s = entry.Section;
    const QString& i = entry.Ident;
    QString& value = run_->workValue;
    value.clear();
    try {
        switch (property.Kind()) {
        case PropertyKind::Object:
            if (IsFileBacked(property))
                SaveFileBacked(property, entry);
            else
                SaveObject(property, entry);
            return;
        case PropertyKind::Method: SaveHandler(property, entry); return;
        default: break;
        }
        // Called before the property is read, so a change made by the handler is what gets saved.
        // If the handler throws a std::exception, nothing is written for this property.
        if (OnSaveProperty) OnSaveProperty(this, property.Instance(), property.Name());
        if (IsRaw(property.Kind())) {
            switch (property.Kind()) {
            case PropertyKind::Integer:
            case PropertyKind::Enumeration: {
                const qint32 n = property.Ordinal();
                value = QString::number(n);
                WriteInteger(s, i, n, property.Kind() == PropertyKind::Enumeration);
                break;
            }
            default:
                // The text is just for the error event; the number itself is what goes to the
                // store.
                value = property.Text();
                WriteFloat(s, i, property.Float());
                break;
            }
        } else {
            value = property.Text();
            if (property.IsSecret())
                store_->WriteProtectedString(s, i, value);
            else
                WriteText(s, i, value);
        }
    } catch (const std::exception& e) {
        ReportFailure(property, e);
    }
}

// ---- the store, scrambled when Encrypted ----------------------------------------------

QString TINIPropSav::ReadText(const QString& section, const QString& ident, const QString& defaultValue) {
    if (!encrypted_) return store_->ReadString(section, ident, defaultValue);
    // The default is scrambled first because the result is unscrambled in either case; a missing
    // value then comes back as the plain default.
    return UnscrambleText(store_->ReadString(section, ident, ScrambleText(defaultValue)));
}

void TINIPropSav::WriteText(const QString& section, const QString& ident, const QString& value) {
    store_->WriteString(section, ident, encrypted_ ? ScrambleText(value) : value);
}

qint32 TINIPropSav::ReadInteger(const QString& section, const QString& ident, qint32 defaultValue, bool raw) {
    // The optional stays empty unless raw is asked for. It lives until the method returns, so the
    // store's setting is put back after the read, also when the read throws.
    std::optional<RawIntegersOn> rawOn;
    if (raw) rawOn.emplace(*store_);
    if (!encrypted_) return store_->ReadInteger(section, ident, defaultValue);
    return UnscrambleInteger(store_->ReadInteger(section, ident, ScrambleInteger(defaultValue)));
}

void TINIPropSav::WriteInteger(const QString& section, const QString& ident, qint32 value, bool raw) {
    std::optional<RawIntegersOn> rawOn;
    if (raw) rawOn.emplace(*store_);
    // Just the number is scrambled; whether it is stored as text or binary depends on the store's
    // raw flag at this moment.
    store_->WriteInteger(section, ident, encrypted_ ? ScrambleInteger(value) : value);
}

double TINIPropSav::ReadFloat(const QString& section, const QString& ident, double defaultValue) {
    if (!encrypted_) return store_->ReadFloat(section, ident, defaultValue);
    // As in ReadText, the default goes in scrambled so that it comes out unchanged when nothing is
    // stored.
    return UnscrambleFloat(store_->ReadFloat(section, ident, ScrambleFloat(defaultValue)));
}

void TINIPropSav::WriteFloat(const QString& section, const QString& ident, double value) {
    store_->WriteFloat(section, ident, encrypted_ ? ScrambleFloat(value) : value);
}

QString TINIPropSav::FilePath(const QString& name) const {
    // With UseAppDir off a relative name is returned as it is, and so is looked up from the
    // current directory.
    if (!useAppDir_ || QDir::isAbsolutePath(name)) return name;
    return platform::AppPaths::BesideExecutable(name);
}

}  // namespace tolvane::settings
