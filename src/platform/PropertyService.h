#pragma once
// Reading and setting published properties as text, over Qt's meta-object
// system. The form-state saver reaches the properties of a window and of its
// components through this service, by name, at run time.
//
// Published properties are an object's Q_PROPERTYs and its dynamic properties
// (QObject::setProperty, or stdset="0" properties in a .ui file; such a
// property has the type of the value it holds, and Qt's own "_q_" ones are
// left out), plus a few that Qt widgets lack in the form the saver wants them:
// - every QWidget: Left, Top, Width, Height (for a window, its place on the
//   screen and the size of its client area). Setting Width or Height of a
//   widget held by a QSplitter changes its share of the splitter instead;
//   the space comes from the next widget (from the previous one for the last).
// - QComboBox: Text, the current text (the edit text of an editable box; in
//   another box, selecting the item with that text), unless the class has a
//   writable property of that name itself.
// A QAbstractButton's "checked" is set as a click would set it, so that the
// window's clicked handlers run when a value is restored: turning a check box
// on or off, or a radio button on, emits pressed, released, toggled and
// clicked; turning off a radio button of an exclusive group (which Qt refuses
// unless another button takes over) only sets the state. A disabled button,
// which doesn't click, just gets the state (toggled only).
// QObject's objectName is not offered: a component's name is its identity.
//
// Kinds, by the property's type:
//   Integer      int, uint, short, ushort, long, ulong (32 bits)   "479", "-8"
//   Character    char, signed/unsigned char    "A", or "#9" for a control byte
//   Enumeration  bool and Q_ENUM types          "True"/"False", the enum key
//   Float        double, float                  shortest text that reads back
//   Text         QString                        itself
//   Set          Q_FLAG types                   keys joined by "|", "" for none
//   Object       a pointer to a QObject class   (object, name path, sub-properties)
//   Method       TMethod (event handler)        (object, method name)
//   WideChar     QChar, char16_t                "Ñ", or "#9" for a control character
// Other types (QRect, QFont, 64-bit integers, ...) are not offered.
// Every text form is accepted again when set; enumeration keys, "True" and
// "False" are matched without letter case. A text that isn't valid for the
// kind fails with PropertyError and leaves the property as it was.
//
// Components and name paths. A component is an object with a name. Its owner
// is the nearest enclosing window (a top-level widget, or one with the
// Qt::Window flag), or the root of its object tree when no window encloses it;
// children of the application object and windows without a parent are owned
// by the application (nullptr here); so are other objects with no parent, but
// a name path can't find those. The
// name path of a component is its name, preceded by its owner's name path and
// "." as long as the owner is not the application: "FormMain.EditUsername".
//
// User-interface thread only. Accessors keep a guarded pointer to their
// object: using one whose object is gone fails with PropertyError.

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QMetaProperty>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvane::platform {

class PropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An event handler bound to an object: the name of one of its slots or
// Q_INVOKABLE methods (its "published methods"). Declare an event-handler
// property as Q_PROPERTY(tolvane::platform::TMethod OnChange READ ... WRITE ...).
struct TMethod {
    QPointer<QObject> Object;
    QByteArray Name;

    bool IsAssigned() const { return Object && !Name.isEmpty(); }
    // Calls the method with sender when it takes one QObject* argument, or
    // with none when it takes none. Does nothing when unassigned. Returns
    // false when the object has no such method that can be called so.
    bool Call(QObject* sender) const;

    bool operator==(const TMethod& other) const { return Object == other.Object && Name == other.Name; }
};

enum class PropertyKind : unsigned {
    Integer = 0x001,
    Character = 0x002,
    Enumeration = 0x004,
    Float = 0x008,
    Text = 0x010,
    Set = 0x020,
    Object = 0x040,
    Method = 0x080,
    WideChar = 0x100,
};
Q_DECLARE_FLAGS(PropertyKinds, PropertyKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(PropertyKinds)

inline constexpr PropertyKinds kAllPropertyKinds = PropertyKinds::fromInt(0x1ff);

// One published property of one object.
class PropertyAccessor {
public:
    struct Impl;
    explicit PropertyAccessor(std::shared_ptr<const Impl> impl);

    QString Name() const;
    PropertyKind Kind() const;
    QObject* Instance() const;  // the object whose property this is
    // The text of an edit whose input is masked (a QLineEdit whose echo mode
    // is not Normal): a secret that must never be stored in the clear.
    bool IsSecret() const;

    // Text form; see the table above. Set throws PropertyError.
    QString Text() const;
    void SetText(const QString& text) const;

    // Integer, Character, Enumeration (bool: 0/1, enum: its value), Set and
    // WideChar. Set throws PropertyError for another kind or an invalid value.
    qint32 Ordinal() const;
    void SetOrdinal(qint32 value) const;

    // Float kind only.
    double Float() const;
    void SetFloat(double value) const;

    // Object kind only. SetObject fails for an object that isn't of the
    // property's class; nullptr clears it.
    QObject* Object() const;
    void SetObject(QObject* value) const;

    // Method kind only.
    TMethod Method() const;
    void SetMethod(const TMethod& value) const;

    // True for an object-kind property whose current object is not a
    // component (it has no name) and offers published properties of its
    // own, such as a font or margins object that belongs to its owner.
    bool HasSubProperties() const;
    // The published properties of that object (none when it has none).
    std::vector<PropertyAccessor> SubProperties(PropertyKinds kinds = kAllPropertyKinds) const;

private:
    std::shared_ptr<const Impl> impl_;
};

class PropertyService {
public:
    // The published properties of object of the given kinds that can be read
    // and, except object kind, written, in alphabetical order of name
    // (without letter case).
    static std::vector<PropertyAccessor> Properties(QObject* object, PropertyKinds kinds = kAllPropertyKinds);
    // One published property by name, without letter case, of any of the
    // kinds above; nothing when there is none.
    static std::optional<PropertyAccessor> Property(QObject* object, const QString& name);

    static bool IsComponent(const QObject* object) { return object && !object->objectName().isEmpty(); }
    // The owner of a component as described above; nullptr for the application.
    static QObject* Owner(const QObject* object);
    // Throws PropertyError for an object that is not a component.
    static QString NamePath(const QObject* object);
    // The component named name (without letter case) owned by owner
    // (nullptr: the application); nullptr when there is none.
    static QObject* FindOwnedComponent(const QObject* owner, const QString& name);
    // The component at the end of a name path walked from the application;
    // nullptr when some name is not found. An empty path names the
    // application object itself.
    static QObject* FindByNamePath(const QString& path);

    // The name, as declared, of object's public slot or Q_INVOKABLE method
    // called name (matched without letter case); empty when there is none.
    static QByteArray PublishedMethodName(const QObject* object, const QString& name);
};

}  // namespace tolvane::platform

Q_DECLARE_METATYPE(tolvane::platform::TMethod)
