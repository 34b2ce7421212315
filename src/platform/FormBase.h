#pragma once
// The window base: a form that builds itself from its description, a Qt
// Designer .ui file named by its class ("TFormMain.ui") and read through the
// resource source; and the "as inherited" reader, which applies a description
// onto the objects of a form that exists already (the language reload).
//
// In a description, component names are object names. Our own classes
// (THistoryComboBox, TStatusBarExtended, ...) are created through
// ComponentClasses; components without a place on screen (the form-state
// saver, the file dialog's settings) are hidden widgets (TNonVisualComponent)
// and popup menus are QMenu children that a control names in its dynamic
// property "PopupMenu".
//
// All on the GUI thread.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::platform {

// Our own component classes, by the class name that descriptions use. A
// class is either a widget, made with its parent, or a plain object (a
// component without a place on screen), made with the form as its owner once
// the form is built; the description's settings of a plain object are
// handed to its properties of the same names.
class ComponentClasses {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    using ObjectFactory = std::function<QObject*(QObject* owner)>;
    // Registers the factory of className, replacing one registered before.
    static void Register(const QString& className, Factory factory);
    static void RegisterObject(const QString& className, ObjectFactory factory);
    static bool IsRegistered(const QString& className);
    static bool IsObjectClass(const QString& className);
    // A new component of className; null when the class is not registered
    // (as a widget class, or as an object class).
    static QWidget* Create(const QString& className, QWidget* parent);
    static QObject* CreateObject(const QString& className, QObject* owner);
};

// A component without a place on screen that is a widget. It stays hidden
// whatever its form does; settings that its class doesn't declare are kept
// as dynamic properties, so a description can carry them for a class that
// reads them later.
class TNonVisualComponent : public QWidget {
    Q_OBJECT
public:
    explicit TNonVisualComponent(QWidget* parent = nullptr);
};

class TFormBase : public QWidget {
    Q_OBJECT
    // The window's place and size. Left and Top are the frame's position;
    // Width and Height are the client size, so that a value read and set
    // again gives the same window whatever frame the window manager adds.
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
    explicit TFormBase(QWidget* parent = nullptr);
    ~TFormBase() override;

    // The forms that exist, in the order of their creation.
    static QList<TFormBase*> Forms();

    int Left() const { return pos().x(); }
    int Top() const { return pos().y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left) { move(left, pos().y()); }
    void SetTop(int top) { move(pos().x(), top); }
    void SetWidth(int width) { resize(width, height()); }
    void SetHeight(int height) { resize(width(), height); }

    // The class name without its namespace, as descriptions name it.
    static QString ClassNameOf(const QMetaObject* meta);

protected:
    // Builds the form from the description named by its class, read from the
    // resource source. Throws ResourceError: "Resource %s not found", a
    // malformed description, "Class %s not found" for a class that neither
    // Qt nor ComponentClasses knows, "Property %s does not exist" for a
    // setting that a plain object component doesn't declare.
    void CreateFromDescription();

    // The component of that name and class; throws ResourceError
    // "Component '%s' not found" when the description didn't create it.
    template <typename T>
    T* Component(const char* name) const {
        T* component = findChild<T*>(QString::fromLatin1(name));
        if (!component) ThrowComponentNotFound(name);
        return component;
    }

    // Tells each component that has a slot or invokable method "Loaded()"
    // that the form has been read and its handlers are bound.
    void NotifyLoaded();

private:
    [[noreturn]] static void ThrowComponentNotFound(const char* name);
    void BindPopupMenus();
};

// Reads description onto the existing objects of form: the form's own
// properties, and those of every widget and action it names, found by name
// (letter case ignored) among the form's children; list view column titles
// go to the existing columns. Nothing is created. Throws ResourceError:
// "Ancestor for '%s' not found" for a name the form doesn't have, "Property
// %s does not exist", "Invalid property value", or the XML error of a
// malformed description. Properties read before a failure stay applied.
void ReadDescriptionAsInherited(const QByteArray& description, QWidget* form);

}  // namespace tolvane::platform
