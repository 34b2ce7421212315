/*
 * Reads and writes the properties of a QObject by name, as text or as typed values.
 * PropertyService::Properties gathers declared, dynamic and added widget properties and wraps each
 * in an accessor, whose Impl holds a weak pointer to the object, the exact type and a pair of read
 * and write functions. The accessor's methods check the kind, convert between text, number and
 * stored type, and go through that pair; what they refuse ends in a PropertyError. Objects are
 * addressed by paths of names, from window to component, and TMethod calls a method by its name.
 */
#include "platform/PropertyService.h"

#include "platform/WidgetGeometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QSplitter>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>

namespace tolvane::platform {

// What an accessor knows of its property, fixed when the accessor is made. Copies of an accessor
// share one Impl and see it as const.
struct PropertyAccessor::Impl {
    // Becomes null when the object is destroyed, so an accessor may outlive its object; Alive
    // checks it before a read or write.
    QPointer<QObject> object;
    QString name;
    PropertyKind kind;
    // The kind chooses the conversion, the type the exact value to store: Integer covers int,
    // uint, short and ushort, whose ranges differ.
    QMetaType type;
    QMetaEnum enumerator;  // valid for enumerations (but bool) and sets
    // Only SetObject asks for this, because Properties lists a read-only property only when its
    // kind is Object.
    bool writable = true;
    std::function<QVariant(QObject*)> read;
    std::function<void(QObject*, const QVariant&)> write;  // throws PropertyError when refused
};

namespace {

[[noreturn]] void Fail(const QString& message) { throw PropertyError(message.toStdString()); }

[[noreturn]] void FailInvalidValue(const QString& text, const QString& property) {
    Fail(QString("'%1' is not a valid value for the property %2").arg(text, property));
}

// ---- kinds --------------------------------------------------------------------

std::optional<PropertyKind> KindOf(QMetaType type, bool isEnum, bool isFlag) {
    // Tested before isEnum, since Qt reports a flags property as an enumeration too.
    if (isFlag) return PropertyKind::Set;
    if (isEnum) return PropertyKind::Enumeration;
    switch (type.id()) {
    // A bool counts as an enumeration with the keys True and False, although it has no QMetaEnum;
    // Text, SetText and SetOrdinal treat it apart for that reason.
    case QMetaType::Bool: return PropertyKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort: return PropertyKind::Integer;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return PropertyKind::Character;
    case QMetaType::Double:
    case QMetaType::Float: return PropertyKind::Float;
    case QMetaType::QString: return PropertyKind::Text;
    case QMetaType::QChar:
    case QMetaType::Char16: return PropertyKind::WideChar;
    default: break;
    }
    if (type == QMetaType::fromType<TMethod>()) return PropertyKind::Method;
    if (type.flags() & QMetaType::PointerToQObject) return PropertyKind::Object;
    // A type without a kind, such as a colour or a font, is left out of the property list.
    return std::nullopt;
}

// The Q_ENUM or Q_FLAG behind an enumeration type that is not declared by a
// property (a dynamic property's value): found by name in its class.
QMetaEnum EnumeratorOf(QMetaType type) {
    const QMetaObject* mo = type.metaObject();
    if (!mo || !(type.flags() & QMetaType::IsEnumeration)) return {};
    QByteArray name = type.name();
    // "QFlags<Qt::AlignmentFlag>" becomes "Qt::AlignmentFlag" here and "AlignmentFlag" on the next
    // line. That is the enumName of the flag, whose name is "Alignment", so the loop compares with
    // both.
    if (name.startsWith("QFlags<")) name = name.mid(7, name.size() - 8);
    name = name.mid(name.lastIndexOf(':') + 1);
    for (int i = 0; i < mo->enumeratorCount(); ++i) {
        const QMetaEnum e = mo->enumerator(i);
        if (name == e.name() || name == e.enumName()) return e;
    }
    return {};
}

// A value of an enumeration or flags type, from its number.
QVariant EnumVariant(QMetaType type, qint32 value) {
    // QVariant copies as many bytes as the type has from the address it is given, so the number
    // must first stand in a variable of exactly that size.
    switch (type.sizeOf()) {
    case 1: {
        const qint8 v = qint8(value);
        return QVariant(type, &v);
    }
    case 2: {
        const qint16 v = qint16(value);
        return QVariant(type, &v);
    }
    case 8: {
        const qint64 v = value;
        return QVariant(type, &v);
    }
    default: return QVariant(type, &value);
    }
}

// ---- text forms ---------------------------------------------------------------

QString CharacterText(uint code, bool printable) { return printable ? QString(QChar(code)) : QString("#%1").arg(code); }

// A single character, or "#" and its code.
std::optional<uint> ParseCharacter(const QString& text, uint max) {
    // A lone "#" is taken here as the character itself, code 35; only a longer text is read as a
    // code, so "#9" gives 9.
    if (text.size() == 1 && text[0].unicode() <= max) return text[0].unicode();
    if (text.size() > 1 && text[0] == u'#') {
        bool ok = false;
        const uint code = text.mid(1).toUInt(&ok, 10);
        if (ok && code <= max) return code;
    }
    return std::nullopt;
}

// Letter case is ignored. An invalid QMetaEnum has no keys, so every key is unknown to it.
std::optional<int> EnumKeyValue(const QMetaEnum& e, const QString& key) {
    for (int i = 0; i < e.keyCount(); ++i)
        if (key.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) return e.value(i);
    return std::nullopt;
}

// The C locale and the shortest exact form make the text independent of the user's settings and
// let it read back as the same number.
QString FloatText(double v) { return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest); }

// The C locale goes first, so that what FloatText wrote is read the same everywhere. The user's
// locale is only a second try: "1234,56" fails in the first and is read where the comma is the
// decimal sign.
std::optional<double> ParseFloat(const QString& text) {
    bool ok = false;
    double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) v = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// ---- added properties -----------------------------------------------------------

// Checking a button the way a click does, so that its clicked handlers run.
void SetButtonChecked(QAbstractButton* button, bool on) {
    // With no change of state there is nothing for clicked handlers to hear, so no click is made.
    if (!button->isCheckable() || button->isChecked() == on) {
        button->setChecked(on);
        return;
    }
    // A button in a group follows the group's setting; autoExclusive counts only outside a group.
    const bool exclusive = button->group() ? button->group()->exclusive() : button->autoExclusive();
    // A click can't uncheck the checked button of an exclusive set, and a disabled button ignores
    // clicks, so neither is tried.
    if (button->isEnabled() && (on || !exclusive)) button->click();
    if (button->isChecked() != on) button->setChecked(on);  // disabled, exclusive, or a tristate box's middle state
}

// Makes the Impl of a property that Qt doesn't declare. Only Integer and Text fit here, because
// the type is set to int or QString from the kind alone.
std::shared_ptr<PropertyAccessor::Impl> Added(QObject* object, const QString& name, PropertyKind kind,
                                              std::function<QVariant(QObject*)> read,
                                              std::function<void(QObject*, const QVariant&)> write) {
    auto impl = std::make_shared<PropertyAccessor::Impl>();
    impl->object = object;
    impl->name = name;
    impl->kind = kind;
    impl->type = kind == PropertyKind::Text ? QMetaType::fromType<QString>() : QMetaType::fromType<int>();
    impl->read = std::move(read);
    impl->write = std::move(write);
    return impl;
}

// Builds all the added properties of a widget without looking at kinds or at names already taken;
// Properties drops those that don't apply. The functions work on the object passed to them and
// don't capture w, so they run only on an object that Alive has checked.
void AddWidgetProperties(QWidget* w, std::vector<std::shared_ptr<PropertyAccessor::Impl>>& out) {
    auto widget = [](QObject* o) { return static_cast<QWidget*>(o); };
    out.push_back(Added(
        w, "Left", PropertyKind::Integer, [=](QObject* o) { return QVariant(widget(o)->x()); },
        [=](QObject* o, const QVariant& v) { widget(o)->move(v.toInt(), widget(o)->y()); }));
    out.push_back(Added(
        w, "Top", PropertyKind::Integer, [=](QObject* o) { return QVariant(widget(o)->y()); },
        [=](QObject* o, const QVariant& v) { widget(o)->move(widget(o)->x(), v.toInt()); }));
    out.push_back(Added(
        w, "Width", PropertyKind::Integer, [=](QObject* o) { return QVariant(Extent(widget(o), Qt::Horizontal)); },
        [=](QObject* o, const QVariant& v) { SetExtent(widget(o), Qt::Horizontal, v.toInt()); }));
    out.push_back(Added(
        w, "Height", PropertyKind::Integer, [=](QObject* o) { return QVariant(Extent(widget(o), Qt::Vertical)); },
        [=](QObject* o, const QVariant& v) { SetExtent(widget(o), Qt::Vertical, v.toInt()); }));
    // Setting the text of a combo box that isn't editable selects the item with that text; when
    // there is none, the selection stays.
    if (qobject_cast<QComboBox*>(w)) {
        out.push_back(Added(
            w, "Text", PropertyKind::Text,
            [](QObject* o) { return QVariant(static_cast<QComboBox*>(o)->currentText()); },
            [](QObject* o, const QVariant& v) { static_cast<QComboBox*>(o)->setCurrentText(v.toString()); }));
    }
}

std::shared_ptr<PropertyAccessor::Impl> Declared(QObject* object, const QMetaProperty& p, PropertyKind kind) {
    auto impl = std::make_shared<PropertyAccessor::Impl>();
    impl->object = object;
    impl->name = QString::fromLatin1(p.name());
    impl->kind = kind;
    impl->type = p.metaType();
    // Stays invalid for a bool, which Qt doesn't report as an enumeration.
    if (p.isEnumType()) impl->enumerator = p.enumerator();
    impl->writable = p.isWritable();
    impl->read = [p](QObject* o) { return p.read(o); };
    // Goes through a click where possible, so that setting the property has the same effects as
    // the user's action.
    if (qobject_cast<QAbstractButton*>(object) && impl->name == "checked") {
        impl->write = [](QObject* o, const QVariant& v) { SetButtonChecked(static_cast<QAbstractButton*>(o), v.toBool()); };
    } else {
        const QString name = impl->name;
        impl->write = [p, name](QObject* o, const QVariant& v) {
            // Qt reports a failed write only by its result, which would otherwise pass unnoticed.
            if (!p.write(o, v)) Fail(QString("The property %1 refused the value").arg(name));
        };
    }
    return impl;
}

// A dynamic property (QObject::setProperty, or stdset="0" in a .ui file),
// published as the type of the value it holds.
std::shared_ptr<PropertyAccessor::Impl> Dynamic(QObject* object, const QByteArray& name, QMetaType type,
                                                PropertyKind kind) {
    auto impl = std::make_shared<PropertyAccessor::Impl>();
    impl->object = object;
    impl->name = QString::fromLatin1(name);
    impl->kind = kind;
    impl->type = type;
    impl->enumerator = EnumeratorOf(type);
    impl->read = [name](QObject* o) { return o->property(name.constData()); };
    // The result isn't checked: setProperty returns false for a dynamic property even when it has
    // stored the value. The value must have the recorded type, because a dynamic property takes on
    // the type of whatever is stored in it.
    impl->write = [name](QObject* o, const QVariant& v) { o->setProperty(name.constData(), v); };
    return impl;
}

bool IsWindow(const QObject* o) {
    auto* w = qobject_cast<const QWidget*>(o);
    return w && w->isWindow();
}

// Depth first among children, not entering other windows, whose components
// have owners of their own.
QObject* FindBelow(const QObject* parent, const QString& name) {
    for (QObject* c : parent->children()) {
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0 && !c->objectName().isEmpty()) return c;
        // A window below is itself found by its name in the line above, but its contents are
        // searched only with that window as the owner.
        if (IsWindow(c)) continue;
        if (QObject* found = FindBelow(c, name)) return found;
    }
    return nullptr;
}

}  // namespace

// ---- TMethod ------------------------------------------------------------------

bool TMethod::Call(QObject* sender) const {
    // A method that isn't assigned counts as done. False means that no public method fits the name
    // and arguments, or that Qt couldn't invoke it.
    if (!IsAssigned()) return true;
    const QMetaObject* mo = Object->metaObject();
    // The overload that takes the sender first, then one that takes nothing.
    for (int arguments : {1, 0}) {
        // From the end, where the methods of the most derived class stand, so a redeclared method
        // wins over the one of its base.
        for (int i = mo->methodCount() - 1; i >= 0; --i) {
            const QMetaMethod m = mo->method(i);
            if (m.name() != Name || m.access() != QMetaMethod::Public || m.parameterCount() != arguments) continue;
            // Signals are public too and would otherwise be emitted by name.
            if (m.methodType() != QMetaMethod::Slot && m.methodType() != QMetaMethod::Method) continue;
            // The direct connection runs the method before Call returns. The result tells whether
            // it was invoked, not what it returned.
            if (arguments == 0) return m.invoke(Object, Qt::DirectConnection);
            // The parameter must be exactly QObject*. A method that takes a derived class is
            // passed over, and the search ends with the one without arguments.
            if (m.parameterMetaType(0) == QMetaType::fromType<QObject*>())
                return m.invoke(Object, Qt::DirectConnection, Q_ARG(QObject*, sender));
        }
    }
    return false;
}

// ---- PropertyAccessor ---------------------------------------------------------

PropertyAccessor::PropertyAccessor(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

QString PropertyAccessor::Name() const { return impl_->name; }
PropertyKind PropertyAccessor::Kind() const { return impl_->kind; }
// Null once the object has been destroyed; unlike reading or writing, asking for it doesn't throw.
QObject* PropertyAccessor::Instance() const { return impl_->object; }

namespace {

// Every read and write gets its object here, so using an accessor after its object is gone ends in
// an error and not in a stale pointer.
QObject* Alive(const PropertyAccessor::Impl& impl) {
    if (!impl.object) Fail(QString("The object of the property %1 no longer exists").arg(impl.name));
    return impl.object;
}

// Keeps the typed methods to the kinds whose stored value they can convert.
void RequireKind(const PropertyAccessor::Impl& impl, std::initializer_list<PropertyKind> kinds) {
    if (std::find(kinds.begin(), kinds.end(), impl.kind) == kinds.end())
        Fail(QString("The property %1 is not of the kind asked for").arg(impl.name));
}

}  // namespace

// True for the text of a line edit that hides or masks what is typed, so in each echo mode but
// Normal. It asks the widget each time, since the mode can change, and gives false when the object
// is gone.
bool PropertyAccessor::IsSecret() const {
    auto* edit = qobject_cast<QLineEdit*>(impl_->object.data());
    return edit && impl_->name.compare("text", Qt::CaseInsensitive) == 0 && edit->echoMode() != QLineEdit::Normal;
}

// Gives the value in a form meant for reading and, for most kinds, for SetText. Objects and
// methods are only described by their class or name.
QString PropertyAccessor::Text() const {
    const QVariant v = impl_->read(Alive(*impl_));
    switch (impl_->kind) {
    case PropertyKind::Integer:
        // A uint has its own branch because values above 2147483647 don't fit an int.
        return impl_->type.id() == QMetaType::UInt ? QString::number(v.toUInt()) : QString::number(v.toInt());
    case PropertyKind::Character:
    case PropertyKind::WideChar: {
        const auto code = uint(Ordinal());
        // Codes 32 to 126 stand for themselves and others are written as a number, so a line feed
        // is "#10". For wide characters Qt decides what prints; half of a surrogate pair is no
        // character alone and is also written as its code.
        const bool printable = impl_->kind == PropertyKind::Character ? code >= 32 && code < 127
                                                                       : QChar(char16_t(code)).isPrint() &&
                                                                             !QChar(char16_t(code)).isSurrogate();
        return CharacterText(code, printable);
    }
    case PropertyKind::Enumeration: {
        if (impl_->type.id() == QMetaType::Bool) return v.toBool() ? "True" : "False";
        const int n = Ordinal();
        const char* key = impl_->enumerator.isValid() ? impl_->enumerator.valueToKey(n) : nullptr;
        // A value without a key, or of an enumeration whose keys aren't known, is shown as its
        // number.
        return key ? QString::fromLatin1(key) : QString::number(n);
    }
    case PropertyKind::Set:
        if (!impl_->enumerator.isValid()) return QString::number(Ordinal());
        // The keys come joined with "|", the separator at which SetText splits them.
        return QString::fromLatin1(impl_->enumerator.valueToKeys(Ordinal()));
    case PropertyKind::Float: return FloatText(v.toDouble());
    case PropertyKind::Text: return v.toString();
    case PropertyKind::Object: {
        // The class is that of the object held, which may be derived from the one the property
        // declares.
        QObject* object = qvariant_cast<QObject*>(v);
        return object ? QString("(%1)").arg(QLatin1String(object->metaObject()->className())) : QString();
    }
    case PropertyKind::Method: return QString::fromLatin1(v.value<TMethod>().Name);
    }
    return {};
}

// Parses the whole text before it writes, so a text that can't be read leaves the property as it
// was. Range checks are left to SetOrdinal where the value passes through it.
void PropertyAccessor::SetText(const QString& text) const {
    QObject* o = Alive(*impl_);
    switch (impl_->kind) {
    case PropertyKind::Integer: {
        bool ok = false;
        // Written directly, because SetOrdinal takes a qint32 and couldn't carry 3000000000.
        if (impl_->type.id() == QMetaType::UInt) {
            const uint n = text.toUInt(&ok, 10);
            if (!ok) FailInvalidValue(text, impl_->name);
            impl_->write(o, QVariant(n));
            return;
        }
        const int n = text.toInt(&ok, 10);
        if (!ok) FailInvalidValue(text, impl_->name);
        // "40000" is a valid int, but for a short SetOrdinal refuses it.
        SetOrdinal(n);
        return;
    }
    case PropertyKind::Character:
    case PropertyKind::WideChar: {
        // The limit is one byte for Character and one UTF-16 unit for WideChar.
        auto code = ParseCharacter(text, impl_->kind == PropertyKind::Character ? 0xff : 0xffff);
        if (!code) FailInvalidValue(text, impl_->name);
        SetOrdinal(qint32(*code));
        return;
    }
    case PropertyKind::Enumeration: {
        const QString key = text.trimmed();
        if (impl_->type.id() == QMetaType::Bool) {
            if (key.compare("True", Qt::CaseInsensitive) == 0)
                impl_->write(o, QVariant(true));
            else if (key.compare("False", Qt::CaseInsensitive) == 0)
                impl_->write(o, QVariant(false));
            else
                FailInvalidValue(text, impl_->name);
            return;
        }
        auto value = EnumKeyValue(impl_->enumerator, key);
        if (!value) FailInvalidValue(text, impl_->name);
        SetOrdinal(*value);
        return;
    }
    case PropertyKind::Set: {
        int bits = 0;
        // Empty parts are skipped, so an empty text clears the set. "AlignLeft | alignTop" gives
        // 0x01 and 0x20, together 0x21; one unknown key refuses the whole text.
        for (const QString& part : text.split(u'|')) {
            if (part.trimmed().isEmpty()) continue;
            auto value = EnumKeyValue(impl_->enumerator, part.trimmed());
            if (!value) FailInvalidValue(text, impl_->name);
            bits |= *value;
        }
        SetOrdinal(bits);
        return;
    }
    case PropertyKind::Float: {
        auto value = ParseFloat(text);
        if (!value) FailInvalidValue(text, impl_->name);
        SetFloat(*value);
        return;
    }
    case PropertyKind::Text: impl_->write(o, QVariant(text)); return;
    case PropertyKind::Object:
    // These take a pointer or a TMethod, through SetObject and SetMethod.
    case PropertyKind::Method: Fail(QString("The property %1 can't be set from a text").arg(impl_->name));
    }
}

// Gives the value of any kind that counts as a number in one qint32; SetOrdinal is the way back.
qint32 PropertyAccessor::Ordinal() const {
    RequireKind(*impl_, {PropertyKind::Integer, PropertyKind::Character, PropertyKind::Enumeration,
                         PropertyKind::Set, PropertyKind::WideChar});
    const QVariant v = impl_->read(Alive(*impl_));
    switch (impl_->type.id()) {
    // Through uchar, so that code 200 stays 200 where char is signed and would give -56.
    case QMetaType::Char: return qint32(uchar(v.value<char>()));
    case QMetaType::SChar: return qint32(uchar(v.value<signed char>()));
    case QMetaType::UChar: return qint32(v.value<uchar>());
    case QMetaType::QChar: return qint32(v.value<QChar>().unicode());
    case QMetaType::Char16: return qint32(v.value<char16_t>());
    // A uint above 2147483647 comes out negative: 4294967295 gives -1, and SetOrdinal(-1) stores
    // 4294967295 again.
    case QMetaType::UInt: return qint32(v.toUInt());
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    default: break;
    }
    if (impl_->type.flags() & QMetaType::IsEnumeration) {
        qint64 n = 0;  // the bytes of the value, whatever the enumeration's size
        std::memcpy(&n, v.constData(), std::min<qsizetype>(sizeof n, impl_->type.sizeOf()));
        // Narrowing to the enumeration's own width brings the sign back: a one-byte -1 is 255 in
        // n, and qint8 makes it -1.
        switch (impl_->type.sizeOf()) {
        case 1: return qint8(n);
        case 2: return qint16(n);
        default: return qint32(n);
        }
    }
    return v.toInt();
}

// Stores the number as a value of the property's exact type, after checking that it fits. A number
// out of range is refused, never cut down to size.
void PropertyAccessor::SetOrdinal(qint32 value) const {
    RequireKind(*impl_, {PropertyKind::Integer, PropertyKind::Character, PropertyKind::Enumeration,
                         PropertyKind::Set, PropertyKind::WideChar});
    QObject* o = Alive(*impl_);
    const auto invalid = [&] { FailInvalidValue(QString::number(value), impl_->name); };
    const auto inRange = [&](qint64 low, qint64 high) {
        if (value < low || value > high) invalid();
    };
    switch (impl_->type.id()) {
    case QMetaType::Bool:
        inRange(0, 1);
        impl_->write(o, QVariant(value != 0));
        return;
    case QMetaType::Int: impl_->write(o, QVariant(value)); return;
    case QMetaType::UInt: impl_->write(o, QVariant(quint32(value))); return;
    case QMetaType::Short:
        inRange(std::numeric_limits<short>::min(), std::numeric_limits<short>::max());
        impl_->write(o, QVariant::fromValue(short(value)));
        return;
    case QMetaType::UShort:
        inRange(0, std::numeric_limits<ushort>::max());
        impl_->write(o, QVariant::fromValue(ushort(value)));
        return;
    case QMetaType::Char:
    case QMetaType::SChar:
    // The three byte types share this code by handing QVariant the type and the address of the
    // byte. Codes run from 0 to 255 even for a signed char, to match Ordinal.
    case QMetaType::UChar: {
        inRange(0, 0xff);
        const uchar byte = uchar(value);
        impl_->write(o, QVariant(impl_->type, &byte));
        return;
    }
    case QMetaType::QChar:
        inRange(0, 0xffff);
        impl_->write(o, QVariant::fromValue(QChar(char16_t(value))));
        return;
    case QMetaType::Char16:
        inRange(0, 0xffff);
        impl_->write(o, QVariant::fromValue(char16_t(value)));
        return;
    default: break;
    }
    // An enumeration takes only values that have a key. A set isn't checked, since a combination
    // of flags usually has no key of its own, and neither is an enumeration whose keys aren't
    // known.
    if (impl_->kind == PropertyKind::Enumeration && impl_->enumerator.isValid() &&
        !impl_->enumerator.valueToKey(value))
        invalid();
    impl_->write(o, EnumVariant(impl_->type, value));
}

double PropertyAccessor::Float() const {
    RequireKind(*impl_, {PropertyKind::Float});
    return impl_->read(Alive(*impl_)).toDouble();
}

void PropertyAccessor::SetFloat(double value) const {
    RequireKind(*impl_, {PropertyKind::Float});
    QObject* o = Alive(*impl_);
    // Rounded to float here, so that a dynamic property that holds a float goes on holding one.
    if (impl_->type.id() == QMetaType::Float)
        impl_->write(o, QVariant(float(value)));
    else
        impl_->write(o, QVariant(value));
}

QObject* PropertyAccessor::Object() const {
    RequireKind(*impl_, {PropertyKind::Object});
    return qvariant_cast<QObject*>(impl_->read(Alive(*impl_)));
}

// Null is accepted and clears the reference. An object must be of the declared class or derived
// from it; when the pointer's class isn't known to Qt, there is nothing to check against.
void PropertyAccessor::SetObject(QObject* value) const {
    RequireKind(*impl_, {PropertyKind::Object});
    QObject* o = Alive(*impl_);
    if (!impl_->writable) Fail(QString("The property %1 can't be set").arg(impl_->name));
    const QMetaObject* declared = impl_->type.metaObject();
    if (value && declared && !value->metaObject()->inherits(declared))
        Fail(QString("A %1 can't be held by the property %2")
                 .arg(QLatin1String(value->metaObject()->className()), impl_->name));
    // Pointers to QObject classes share QObject's address (QObject is always
    // the first base), so the pointer goes in as it is.
    QObject* pointer = value;
    // QVariant copies the pointer from this address, so the local variable need not outlive the
    // call.
    impl_->write(o, QVariant(impl_->type, &pointer));
}

TMethod PropertyAccessor::Method() const {
    RequireKind(*impl_, {PropertyKind::Method});
    return impl_->read(Alive(*impl_)).value<TMethod>();
}

void PropertyAccessor::SetMethod(const TMethod& value) const {
    RequireKind(*impl_, {PropertyKind::Method});
    impl_->write(Alive(*impl_), QVariant::fromValue(value));
}

// Only an object that is no component is opened up as part of its holder. It must hold at least
// one property, so an empty or null object gives false.
bool PropertyAccessor::HasSubProperties() const {
    if (impl_->kind != PropertyKind::Object) return false;
    QObject* object = Object();
    return object && !PropertyService::IsComponent(object) && !PropertyService::Properties(object).empty();
}

// The kinds narrow the list only here, so it can be empty although HasSubProperties is true.
std::vector<PropertyAccessor> PropertyAccessor::SubProperties(PropertyKinds kinds) const {
    if (!HasSubProperties()) return {};
    return PropertyService::Properties(Object(), kinds);
}

// ---- PropertyService ----------------------------------------------------------

std::vector<PropertyAccessor> PropertyService::Properties(QObject* object, PropertyKinds kinds) {
    // Gathers in three steps, declared, dynamic, then added, and each step passes over names that
    // the earlier ones have taken.
    std::vector<std::shared_ptr<PropertyAccessor::Impl>> found;
    if (!object) return {};
    const QMetaObject* mo = object->metaObject();
    // Only writable names hide an added property. The read-only width that QWidget declares leaves
    // room for the added Width, while a form's own writable Width replaces it.
    QStringList writableNames;
    // From the most derived class down, so that a redeclared property counts once.
    for (int i = mo->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = mo->property(i);
        const QString name = QString::fromLatin1(p.name());
        if (name == "objectName") continue;
        if (std::any_of(found.begin(), found.end(), [&](const auto& f) { return f->name == name; })) continue;
        // Noted before the filter by kind, so that a declared property hides the added one even
        // when its kind wasn't asked for.
        if (p.isWritable()) writableNames << name;
        auto kind = KindOf(p.metaType(), p.isEnumType(), p.isFlagType());
        if (!kind || !kinds.testFlag(*kind) || !p.isReadable()) continue;
        // A read-only object property stays, because the properties of the object it holds can
        // still be set.
        if (*kind != PropertyKind::Object && !p.isWritable()) continue;
        found.push_back(Declared(object, p, *kind));
    }
    for (const QByteArray& name : object->dynamicPropertyNames()) {
        if (name.startsWith("_q_")) continue;  // Qt's own bookkeeping
        if (std::any_of(found.begin(), found.end(), [&](const auto& f) { return f->name == QLatin1String(name); }))
            continue;
        const QMetaType type = object->property(name.constData()).metaType();
        const bool isEnum = bool(type.flags() & QMetaType::IsEnumeration);
        // A dynamic property has no declaration to ask, so the name of the value's type tells
        // flags from a plain enumeration.
        const bool isFlag = isEnum && QByteArray(type.name()).startsWith("QFlags<");
        auto kind = KindOf(type, isEnum, isFlag);
        if (!kind || !kinds.testFlag(*kind)) continue;
        writableNames << QString::fromLatin1(name);
        found.push_back(Dynamic(object, name, type, *kind));
    }
    if (auto* w = qobject_cast<QWidget*>(object)) {
        std::vector<std::shared_ptr<PropertyAccessor::Impl>> added;
        AddWidgetProperties(w, added);
        for (auto& a : added)
            if (kinds.testFlag(a->kind) && !writableNames.contains(a->name, Qt::CaseInsensitive))
                found.push_back(std::move(a));
    }
    // Letter case decides only between names that are otherwise equal, which keeps the order the
    // same from call to call.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int c = a->name.compare(b->name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->name < b->name;
    });
    std::vector<PropertyAccessor> result;
    result.reserve(found.size());
    for (auto& f : found) result.emplace_back(std::move(f));
    return result;
}

// Builds the whole list for each lookup, so keep the accessor for repeated use. Of two names that
// differ only in case, the one sorted first is returned.
std::optional<PropertyAccessor> PropertyService::Property(QObject* object, const QString& name) {
    for (PropertyAccessor& a : Properties(object))
        if (a.Name().compare(name, Qt::CaseInsensitive) == 0) return a;
    return std::nullopt;
}

// The owner is the nearest window above the object or, without one, its topmost ancestor. Panels
// and layouts between them don't count.
QObject* PropertyService::Owner(const QObject* object) {
    if (!object) return nullptr;
    for (QObject* a = object->parent(); a; a = a->parent()) {
        // Must come before the next test: the application object has no parent and would otherwise
        // be taken for an owner.
        if (a == QCoreApplication::instance()) return nullptr;
        if (IsWindow(a) || !a->parent()) return a;
    }
    return nullptr;
}

// Climbs from owner to owner, so a button OkButton on a panel of the window FormMain gives
// "FormMain.OkButton". Null gives an empty path.
QString PropertyService::NamePath(const QObject* object) {
    QStringList names;
    for (const QObject* c = object; c; c = Owner(c)) {
        if (!IsComponent(c)) Fail("An object without a name has no name path");
        names.prepend(c->objectName());
    }
    return names.join(u'.');
}

// Without an owner the search covers only the roots: the application's children and the top-level
// widgets that have no parent widget. The first match wins.
QObject* PropertyService::FindOwnedComponent(const QObject* owner, const QString& name) {
    if (name.isEmpty()) return nullptr;
    if (owner) return FindBelow(owner, name);
    QObjectList roots;
    if (QCoreApplication* app = QCoreApplication::instance()) roots = app->children();
    // Top-level widgets exist only under a QApplication; with another kind of application object
    // the children are all there is.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && !roots.contains(w)) roots << w;
    for (QObject* r : roots)
        if (!r->objectName().isEmpty() && r->objectName().compare(name, Qt::CaseInsensitive) == 0) return r;
    return nullptr;
}

// Undoes NamePath one name at a time. An empty path stands for the application object, and a name
// that isn't found, or an empty one as in "A..B", ends the search with null.
QObject* PropertyService::FindByNamePath(const QString& path) {
    if (path.isEmpty()) return QCoreApplication::instance();
    QObject* current = nullptr;
    for (const QString& name : path.split(u'.')) {
        // On the first round current is null, which makes this a search among the roots.
        current = FindOwnedComponent(current, name);
        if (!current) return nullptr;
    }
    return current;
}

// Finds a public slot or invokable method in any letter case and returns it in its declared
// spelling, which TMethod::Call needs because it compares names exactly. Parameters aren't looked
// at here.
QByteArray PropertyService::PublishedMethodName(const QObject* object, const QString& name) {
    if (!object || name.isEmpty()) return {};
    const QMetaObject* mo = object->metaObject();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() != QMetaMethod::Public) continue;
        if (m.methodType() != QMetaMethod::Slot && m.methodType() != QMetaMethod::Method) continue;
        if (QString::fromLatin1(m.name()).compare(name, Qt::CaseInsensitive) == 0) return m.name();
    }
    return {};
}

}  // namespace tolvane::platform
