// The saver's object and event-handler kinds: file-backed string lists and
// pictures, objects stored as one list value of their own properties,
// component references and event handlers stored as name paths.
#include "settings/IniPropSav.h"

#include "settings/IniPropSavFileKinds.h"

namespace tolvane::settings {

using platform::PropertyAccessor;
using platform::PropertyKind;
using platform::PropertyService;
using platform::TMethod;

namespace {

const QString kEmptyPicture = "EMPTY";

// An object-kind entry's value read as an integer: 0 when empty or not one.
int ValueSwitch(const QString& value) {
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    return ok ? n : 0;
}

// The next part of a list value: the text before the first ",", which is
// taken off; the last part is not taken off, so it serves every property
// that is still to come.
QString TakePart(QString& text) {
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0) return text.trimmed();
    const QString part = text.left(comma).trimmed();
    text.remove(0, comma + 1);
    return part;
}

}  // namespace

QString TINIPropSav::ReferencePath(const QObject* object) {
    if (!PropertyService::IsComponent(object))
        throw EINIPropSav("Cannot solve component reference of a non-component class");
    return PropertyService::NamePath(object);
}

// "path.MethodName"; empty for no handler. Saving also empties a text that
// ends in "." (a handler object without a method name).
QString TINIPropSav::HandlerText(const TMethod& handler, bool forSaving) {
    if (!handler.Object) return {};
    const QString text = ReferencePath(handler.Object) + u'.' + QString::fromLatin1(handler.Name);
    return forSaving && text.endsWith(u'.') ? QString() : text;
}

bool TINIPropSav::IsFileBacked(const PropertyAccessor& property) const {
    QObject* object = property.Object();
    return qobject_cast<TStringList*>(object) || qobject_cast<TPicture*>(object);
}

// ---- file-backed ----------------------------------------------------------------

void TINIPropSav::LoadFileBacked(const PropertyAccessor& property, const TSectionEntry& entry, int index) {
    QObject* object = property.Object();
    run_->workValue = entry.Value;
    const QString name = ReadText(entry.Section, entry.Ident, entry.Value);
    run_->workValue = name;
    const bool emptyPicture = name.toUpper() == kEmptyPicture;

    // The entry follows the name read, so the next save writes the file that
    // was read. "EMPTY" only marks a picture without an image: taking it as
    // the file name would send the next image to a file called EMPTY and
    // lose it at the next load.
    if (!emptyPicture && index < sections_.size()) {
        TSectionEntry updated = entry;
        if (updated.Section.isEmpty()) updated.Section = KeyComponent(property.Instance());
        if (updated.Ident.isEmpty()) updated.Ident = property.Name();
        updated.Value = name;
        sections_[index] = FormatSectionEntry(updated);
    }

    const QString path = FilePath(name);
    if (auto* list = qobject_cast<TStringList*>(object)) {
        auto lines = file_kinds::ReadLines(path, encrypted_);
        if (!lines) return;  // no file yet: the lines stay, and the next save writes it
        list->SetLines(*lines);
    } else if (auto* picture = qobject_cast<TPicture*>(object)) {
        if (emptyPicture) {
            picture->Clear();
        } else {
            auto image = file_kinds::ReadImage(path, encrypted_);
            if (!image) return;
            picture->SetImage(*image);
        }
    }
    if (OnLoadProperty) OnLoadProperty(this, property.Instance(), property.Name());
}

void TINIPropSav::SaveFileBacked(const PropertyAccessor& property, const TSectionEntry& entry) {
    QObject* object = property.Object();
    const QString path = FilePath(entry.Value);
    if (auto* picture = qobject_cast<TPicture*>(object); picture && picture->IsEmpty()) {
        run_->workValue = kEmptyPicture;
        WriteText(entry.Section, entry.Ident, kEmptyPicture);
        return;
    }
    run_->workValue = entry.Value;
    WriteText(entry.Section, entry.Ident, entry.Value);
    if (auto* list = qobject_cast<TStringList*>(object))
        file_kinds::WriteLines(path, list->Lines(), encrypted_);
    else if (auto* picture = qobject_cast<TPicture*>(object))
        file_kinds::WriteImage(path, picture->Image(), encrypted_);
}

// ---- objects: list values and references ---------------------------------------------

QString TINIPropSav::ListValue(QObject* object) const {
    QStringList texts;
    for (const PropertyAccessor& sub : PropertyService::Properties(object)) {
        if (sub.HasSubProperties()) {
            texts << ListValue(sub.Object());
        } else if (sub.Kind() == PropertyKind::Object) {
            QObject* referenced = sub.Object();
            texts << (referenced ? ReferencePath(referenced) : QString());
        } else if (sub.Kind() == PropertyKind::Method) {
            texts << HandlerText(sub.Method(), true);
        } else {
            texts << sub.Text();
        }
    }
    return texts.join(", ");
}

void TINIPropSav::AssignListValue(QObject* object, QString& text) {
    for (const PropertyAccessor& sub : PropertyService::Properties(object)) {
        if (sub.HasSubProperties()) {
            AssignListValue(sub.Object(), text);
            continue;
        }
        const QString part = TakePart(text);
        if (sub.Kind() == PropertyKind::Object)
            run_->objectReferences.push_back({object, sub.Name(), part});
        else if (sub.Kind() == PropertyKind::Method)
            run_->handlerReferences.push_back({object, sub.Name(), part});
        else
            sub.SetText(part);
    }
}

void TINIPropSav::LoadObject(const PropertyAccessor& property, const TSectionEntry& entry) {
    QObject* object = property.Object();
    if (property.HasSubProperties() && ValueSwitch(entry.Value) == 0) {
        run_->workValue = ListValue(object);
        QString text = ReadText(entry.Section, entry.Ident, run_->workValue);
        run_->workValue = text;
        if (!text.isEmpty()) AssignListValue(object, text);
    } else {
        run_->workValue = object ? ReferencePath(object) : QString();
        const QString text = ReadText(entry.Section, entry.Ident, run_->workValue);
        run_->workValue = text;
        run_->objectReferences.push_back({property.Instance(), property.Name(), text});
    }
    if (OnLoadProperty) OnLoadProperty(this, property.Instance(), property.Name());
}

void TINIPropSav::SaveObject(const PropertyAccessor& property, const TSectionEntry& entry) {
    QObject* object = property.Object();
    if (property.HasSubProperties() && ValueSwitch(entry.Value) == 0) {
        run_->workValue = ListValue(object);
        if (!run_->workValue.isEmpty()) WriteText(entry.Section, entry.Ident, run_->workValue);
        return;
    }
    run_->workValue = object ? ReferencePath(object) : QString();
    WriteText(entry.Section, entry.Ident, run_->workValue);
}

// ---- event handlers -------------------------------------------------------------------

void TINIPropSav::LoadHandler(const PropertyAccessor& property, const TSectionEntry& entry) {
    run_->workValue = HandlerText(property.Method(), false);
    QString text = ReadText(entry.Section, entry.Ident, run_->workValue);
    if (text.isEmpty()) text = "nil";
    run_->workValue = text;
    run_->handlerReferences.push_back({property.Instance(), property.Name(), text});
    if (OnLoadProperty) OnLoadProperty(this, property.Instance(), property.Name());
}

void TINIPropSav::SaveHandler(const PropertyAccessor& property, const TSectionEntry& entry) {
    if (OnSaveProperty) OnSaveProperty(this, property.Instance(), property.Name());
    run_->workValue = HandlerText(property.Method(), true);
    WriteText(entry.Section, entry.Ident, run_->workValue);
}

// ---- the end of a load run ---------------------------------------------------------------

// Object references first, then event handlers. A path naming a component
// that doesn't exist leaves the property as it was. A handler text names the
// method after its last "." on the component before it; one without "." (as
// "nil") names a method of the application object, and a method that isn't
// there clears the event.
void TINIPropSav::ResolvePendingReferences() {
    const auto resolve = [this](const Pending& ref, auto&& assign) {
        if (!ref.object) return;
        try {
            auto property = PropertyService::Property(ref.object, ref.propName);
            if (property) assign(*property, ref.text);
        } catch (const std::exception& e) {
            if (OnLoadPropertyError) OnLoadPropertyError(this, ref.object, ref.propName, ref.text, e);
        }
    };
    for (const Pending& ref : run_->objectReferences) {
        resolve(ref, [](const PropertyAccessor& property, const QString& text) {
            if (text.isEmpty()) {
                property.SetObject(nullptr);
            } else if (QObject* component = PropertyService::FindByNamePath(text)) {
                property.SetObject(component);
            }
        });
    }
    for (const Pending& ref : run_->handlerReferences) {
        resolve(ref, [](const PropertyAccessor& property, const QString& text) {
            if (text.isEmpty()) {
                property.SetMethod({});
                return;
            }
            const qsizetype dot = text.lastIndexOf(u'.');
            QObject* component = PropertyService::FindByNamePath(dot < 0 ? QString() : text.left(dot));
            if (!component) return;
            const QByteArray method = PropertyService::PublishedMethodName(component, text.mid(dot + 1));
            property.SetMethod(method.isEmpty() ? TMethod{} : TMethod{component, method});
        });
    }
}

}  // namespace tolvane::settings
