#include "platform/FormBase.h"

#include "platform/ResourceSource.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QMenu>
#include <QMetaProperty>
#include <QRect>
#include <QSizePolicy>
#include <QTreeWidget>
#include <QUiLoader>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace tolvane::platform {

// ---------------------------------------------------------------------------
// Component classes

namespace {

QHash<QString, ComponentClasses::Factory>& Factories() {
    static QHash<QString, ComponentClasses::Factory> factories;
    return factories;
}

QHash<QString, ComponentClasses::ObjectFactory>& ObjectFactories() {
    static QHash<QString, ComponentClasses::ObjectFactory> factories;
    return factories;
}

QList<TFormBase*>& LiveForms() {
    static QList<TFormBase*> forms;
    return forms;
}

}  // namespace

void ComponentClasses::Register(const QString& className, Factory factory) {
    ObjectFactories().remove(className);
    Factories().insert(className, std::move(factory));
}

void ComponentClasses::RegisterObject(const QString& className, ObjectFactory factory) {
    Factories().remove(className);
    ObjectFactories().insert(className, std::move(factory));
}

bool ComponentClasses::IsRegistered(const QString& className) {
    return Factories().contains(className) || ObjectFactories().contains(className);
}

bool ComponentClasses::IsObjectClass(const QString& className) { return ObjectFactories().contains(className); }

QWidget* ComponentClasses::Create(const QString& className, QWidget* parent) {
    const auto it = Factories().constFind(className);
    return it == Factories().constEnd() ? nullptr : (*it)(parent);
}

QObject* ComponentClasses::CreateObject(const QString& className, QObject* owner) {
    const auto it = ObjectFactories().constFind(className);
    return it == ObjectFactories().constEnd() ? nullptr : (*it)(owner);
}

TNonVisualComponent::TNonVisualComponent(QWidget* parent) : QWidget(parent) {
    // Explicitly hidden: showing the form does not show it.
    hide();
}

// ---------------------------------------------------------------------------
// Building a form from its description

namespace {

// A QUiLoader that builds onto an existing form: the description's root
// widget is the form itself, and our own classes come from ComponentClasses.
// A plain object component is read into a hidden stand-in, which gives way
// to the real object once loading is over.
class FormLoader : public QUiLoader {
public:
    struct ObjectStandIn {
        QString className;
        QWidget* standIn;
    };

    explicit FormLoader(QWidget* form) : form_(form) { setTranslationEnabled(false); }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (!parent && !rootTaken_) {
            rootTaken_ = true;
            form_->setObjectName(name);
            return form_;
        }
        QWidget* widget = nullptr;
        if (ComponentClasses::IsObjectClass(className)) {
            widget = new TNonVisualComponent(parent);
            standIns_.push_back({className, widget});
        } else {
            widget = ComponentClasses::Create(className, parent);
        }
        if (!widget) widget = QUiLoader::createWidget(className, parent, name);
        if (!widget) {
            // Reported once loading is over; exceptions must not cross QUiLoader.
            if (unknownClass_.isEmpty()) unknownClass_ = className;
            widget = new QWidget(parent);
        }
        widget->setObjectName(name);
        return widget;
    }

    QString UnknownClass() const { return unknownClass_; }
    const std::vector<ObjectStandIn>& StandIns() const { return standIns_; }

private:
    QWidget* form_;
    bool rootTaken_ = false;
    QString unknownClass_;
    std::vector<ObjectStandIn> standIns_;
};

// Makes the object component that standIn was read for, owned by form, and
// hands it the settings that the description gave.
void ReplaceStandIn(const FormLoader::ObjectStandIn& entry, QWidget* form) {
    std::unique_ptr<QWidget> standIn(entry.standIn);
    QObject* component = ComponentClasses::CreateObject(entry.className, form);
    component->setObjectName(standIn->objectName());
    for (const QByteArray& name : standIn->dynamicPropertyNames()) {
        if (component->metaObject()->indexOfProperty(name.constData()) < 0)
            throw ResourceError(FmtLoadStr(res::SUnknownProperty, {QString::fromLatin1(name)}).toStdString());
        if (!component->setProperty(name.constData(), standIn->property(name.constData())))
            throw ResourceError(LoadStr(res::SInvalidPropertyValue).toStdString());
    }
}

}  // namespace

TFormBase::TFormBase(QWidget* parent) : QWidget(parent) { LiveForms().append(this); }

TFormBase::~TFormBase() { LiveForms().removeOne(this); }

QList<TFormBase*> TFormBase::Forms() { return LiveForms(); }

QString TFormBase::ClassNameOf(const QMetaObject* meta) {
    const QString name = QString::fromLatin1(meta->className());
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

void TFormBase::CreateFromDescription() {
    const QString className = ClassNameOf(metaObject());
    QByteArray description = ReadDescription(className, ResourceSource::Current());
    QBuffer buffer(&description);
    buffer.open(QIODevice::ReadOnly);
    FormLoader loader(this);
    if (!loader.load(&buffer, nullptr)) {
        const QString why = loader.errorString();
        throw ResourceError(why.isEmpty() ? FmtLoadStr(res::SResNotFound, {className}).toStdString()
                                          : why.toStdString());
    }
    if (!loader.UnknownClass().isEmpty())
        throw ResourceError(FmtLoadStr(res::SClassNotFound, {loader.UnknownClass()}).toStdString());
    for (const auto& standIn : loader.StandIns()) ReplaceStandIn(standIn, this);
    BindPopupMenus();
}

void TFormBase::ThrowComponentNotFound(const char* name) {
    throw ResourceError(FmtLoadStr(res::SComponentNotFound, {QString::fromLatin1(name)}).toStdString());
}

void TFormBase::BindPopupMenus() {
    for (QWidget* control : findChildren<QWidget*>()) {
        const QString menuName = control->property("PopupMenu").toString();
        if (menuName.isEmpty()) continue;
        QMenu* menu = findChild<QMenu*>(menuName);
        if (!menu) ThrowComponentNotFound(menuName.toLatin1().constData());
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports the point in its viewport's coordinates.
        auto* area = qobject_cast<QAbstractScrollArea*>(control);
        QWidget* origin = area ? area->viewport() : control;
        connect(control, &QWidget::customContextMenuRequested, menu,
                [menu, origin](const QPoint& point) { menu->popup(origin->mapToGlobal(point)); });
    }
}

void TFormBase::NotifyLoaded() {
    for (QObject* component : findChildren<QObject*>()) {
        if (component->metaObject()->indexOfMethod("Loaded()") >= 0)
            QMetaObject::invokeMethod(component, "Loaded", Qt::DirectConnection);
    }
}

// ---------------------------------------------------------------------------
// The "as inherited" reader

namespace {

[[noreturn]] void ThrowInvalidValue() {
    throw ResourceError(LoadStr(res::SInvalidPropertyValue).toStdString());
}

QString Unscoped(const QString& key) {
    const qsizetype scope = key.lastIndexOf(QLatin1String("::"));
    return (scope < 0 ? key : key.mid(scope + 2)).trimmed();
}

int ToInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) ThrowInvalidValue();
    return value;
}

// One property value of a description: its kind (the element name) and the
// value as read. Enums and sets keep their key text until the target's
// property says what they mean.
struct UiValue {
    QString kind;
    QVariant value;
};

class AsInheritedReader {
public:
    AsInheritedReader(const QByteArray& description, QWidget* form) : xml_(description), form_(form) {
        for (QObject* child : form->findChildren<QObject*>()) {
            const QString key = child->objectName().toLower();
            if (!key.isEmpty() && !byName_.contains(key)) byName_.insert(key, child);
        }
    }

    void Read() {
        // Nothing is read past the root element: the reader would take the
        // end of the text for a document cut short.
        if (xml_.readNextStartElement() && xml_.name() == QLatin1String("ui")) ReadUi();
        if (xml_.hasError()) throw ResourceError(xml_.errorString().toStdString());
    }

private:
    void ReadUi() {
        bool rootRead = false;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("widget") && !rootRead) {
                rootRead = true;
                ReadWidget(form_, true);
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    QObject* Existing() {
        const QString name = xml_.attributes().value(QLatin1String("name")).toString();
        QObject* object = byName_.value(name.toLower());
        if (!object) throw ResourceError(FmtLoadStr(res::SAncestorNotFound, {name}).toStdString());
        return object;
    }

    void ReadWidget(QObject* target, bool isRoot) {
        int column = 0;
        while (xml_.readNextStartElement()) {
            const auto element = xml_.name();
            if (element == QLatin1String("property"))
                ReadProperty(target, isRoot);
            else if (element == QLatin1String("widget"))
                ReadWidget(Existing(), false);
            else if (element == QLatin1String("action"))
                ReadWidget(Existing(), false);
            else if (element == QLatin1String("layout"))
                ReadLayout();
            else if (element == QLatin1String("column"))
                ReadColumn(target, column++);
            else
                xml_.skipCurrentElement();
        }
    }

    // Layouts are the form's structure, not components: only the widgets in
    // them are read.
    void ReadLayout() {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("item"))
                ReadLayoutItem();
            else
                xml_.skipCurrentElement();
        }
    }

    void ReadLayoutItem() {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("widget"))
                ReadWidget(Existing(), false);
            else if (xml_.name() == QLatin1String("layout"))
                ReadLayout();
            else
                xml_.skipCurrentElement();
        }
    }

    void ReadColumn(QObject* target, int column) {
        auto* tree = qobject_cast<QTreeWidget*>(target);
        while (xml_.readNextStartElement()) {
            const bool isText = xml_.name() == QLatin1String("property") &&
                                xml_.attributes().value(QLatin1String("name")) == QLatin1String("text");
            if (!isText || !tree) {
                xml_.skipCurrentElement();
                continue;
            }
            const UiValue value = ReadValueOfProperty();
            tree->headerItem()->setText(column, value.value.toString());
        }
    }

    // Positioned on <property>: reads its value element and leaves the
    // reader on </property>.
    UiValue ReadValueOfProperty() {
        UiValue value;
        if (xml_.readNextStartElement()) {
            value = ReadValue();
            while (xml_.readNextStartElement()) xml_.skipCurrentElement();
        }
        return value;
    }

    void ReadProperty(QObject* target, bool isRoot) {
        const QString name = xml_.attributes().value(QLatin1String("name")).toString();
        const bool standard = xml_.attributes().value(QLatin1String("stdset")) != QLatin1String("0");
        const UiValue value = ReadValueOfProperty();
        if (value.kind.isEmpty()) return;
        if (isRoot && name == QLatin1String("geometry")) {
            // As when the form was built: the root takes only the size.
            form_->resize(value.value.toRect().size());
            return;
        }
        Apply(target, name, value, standard);
    }

    UiValue ReadValue() {
        UiValue v{xml_.name().toString(), {}};
        const QString& kind = v.kind;
        if (kind == QLatin1String("string") || kind == QLatin1String("cstring") || kind == QLatin1String("enum") ||
            kind == QLatin1String("set")) {
            v.value = xml_.readElementText();
        } else if (kind == QLatin1String("number")) {
            v.value = ToInt(xml_.readElementText());
        } else if (kind == QLatin1String("double")) {
            bool ok = false;
            v.value = xml_.readElementText().trimmed().toDouble(&ok);
            if (!ok) ThrowInvalidValue();
        } else if (kind == QLatin1String("bool")) {
            const QString text = xml_.readElementText().trimmed();
            if (text != QLatin1String("true") && text != QLatin1String("false")) ThrowInvalidValue();
            v.value = text == QLatin1String("true");
        } else if (kind == QLatin1String("stringlist")) {
            QStringList list;
            while (xml_.readNextStartElement()) {
                if (xml_.name() == QLatin1String("string"))
                    list << xml_.readElementText();
                else
                    xml_.skipCurrentElement();
            }
            v.value = list;
        } else if (kind == QLatin1String("rect") || kind == QLatin1String("size") ||
                   kind == QLatin1String("point")) {
            const auto parts = ReadNumbers();
            if (kind == QLatin1String("rect"))
                v.value = QRect(parts.value("x"), parts.value("y"), parts.value("width"), parts.value("height"));
            else if (kind == QLatin1String("size"))
                v.value = QSize(parts.value("width"), parts.value("height"));
            else
                v.value = QPoint(parts.value("x"), parts.value("y"));
        } else if (kind == QLatin1String("font") || kind == QLatin1String("sizepolicy") ||
                   kind == QLatin1String("color")) {
            // Kept as parts; applied onto the target's present value.
            QVariantMap parts;
            for (const auto& attribute : xml_.attributes())
                parts.insert(attribute.name().toString(), attribute.value().toString());
            while (xml_.readNextStartElement()) {
                const QString part = xml_.name().toString();
                parts.insert(part, xml_.readElementText());
            }
            v.value = parts;
        } else {
            ThrowInvalidValue();
        }
        return v;
    }

    QHash<QString, int> ReadNumbers() {
        QHash<QString, int> parts;
        while (xml_.readNextStartElement()) {
            const QString part = xml_.name().toString();
            parts.insert(part, ToInt(xml_.readElementText()));
        }
        return parts;
    }

    static QVariant Composite(const QMetaProperty& property, QObject* target, const UiValue& v) {
        const QVariantMap parts = v.value.toMap();
        if (v.kind == QLatin1String("font")) {
            QFont font = property.read(target).value<QFont>();
            if (parts.contains("family")) font.setFamily(parts.value("family").toString());
            if (parts.contains("pointsize")) font.setPointSize(ToInt(parts.value("pointsize").toString()));
            if (parts.contains("bold")) font.setBold(parts.value("bold").toString() == QLatin1String("true"));
            if (parts.contains("italic")) font.setItalic(parts.value("italic").toString() == QLatin1String("true"));
            if (parts.contains("underline"))
                font.setUnderline(parts.value("underline").toString() == QLatin1String("true"));
            return font;
        }
        if (v.kind == QLatin1String("sizepolicy")) {
            QSizePolicy policy = property.read(target).value<QSizePolicy>();
            const QMetaEnum policies = QMetaEnum::fromType<QSizePolicy::Policy>();
            bool ok = true;
            if (parts.contains("hsizetype"))
                policy.setHorizontalPolicy(QSizePolicy::Policy(
                    policies.keyToValue(Unscoped(parts.value("hsizetype").toString()).toLatin1(), &ok)));
            if (!ok) ThrowInvalidValue();
            if (parts.contains("vsizetype"))
                policy.setVerticalPolicy(QSizePolicy::Policy(
                    policies.keyToValue(Unscoped(parts.value("vsizetype").toString()).toLatin1(), &ok)));
            if (!ok) ThrowInvalidValue();
            if (parts.contains("horstretch")) policy.setHorizontalStretch(ToInt(parts.value("horstretch").toString()));
            if (parts.contains("verstretch")) policy.setVerticalStretch(ToInt(parts.value("verstretch").toString()));
            return QVariant::fromValue(policy);
        }
        const int alpha = parts.contains("alpha") ? ToInt(parts.value("alpha").toString()) : 255;
        return QColor(ToInt(parts.value("red").toString()), ToInt(parts.value("green").toString()),
                      ToInt(parts.value("blue").toString()), alpha);
    }

    static QVariant EnumValue(const QMetaProperty& property, const UiValue& v) {
        const QMetaEnum meta = property.enumerator();
        QStringList keys;
        for (const QString& key : v.value.toString().split(u'|', Qt::SkipEmptyParts)) keys << Unscoped(key);
        bool ok = false;
        const int value = property.isFlagType() ? meta.keysToValue(keys.join(u'|').toLatin1(), &ok)
                                                : meta.keyToValue(keys.value(0).toLatin1(), &ok);
        if (!ok) ThrowInvalidValue();
        return value;
    }

    void Apply(QObject* target, const QString& name, const UiValue& v, bool standard) {
        const QMetaObject* meta = target->metaObject();
        const int index = meta->indexOfProperty(name.toLatin1());
        if (index < 0) {
            if (standard) throw ResourceError(FmtLoadStr(res::SUnknownProperty, {name}).toStdString());
            target->setProperty(name.toLatin1(), v.value);  // a setting kept for whoever reads it
            return;
        }
        const QMetaProperty property = meta->property(index);
        QVariant value;
        if (property.isEnumType() && (v.kind == QLatin1String("enum") || v.kind == QLatin1String("set"))) {
            value = EnumValue(property, v);
        } else if (v.value.typeId() == QMetaType::QVariantMap) {
            value = Composite(property, target, v);
        } else {
            value = v.value;
            if (!value.convert(property.metaType())) ThrowInvalidValue();
        }
        if (!property.write(target, value)) ThrowInvalidValue();
    }

    QXmlStreamReader xml_;
    QWidget* form_;
    QHash<QString, QObject*> byName_;
};

}  // namespace

void ReadDescriptionAsInherited(const QByteArray& description, QWidget* form) {
    AsInheritedReader(description, form).Read();
}

}  // namespace tolvane::platform
