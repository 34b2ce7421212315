// The property-text service on real Qt objects and widgets (offscreen).
#include "platform/PropertyService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QSignalMapper>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStringListModel>
#include <QVBoxLayout>

#include <memory>
#include <ostream>

// Readable failure messages.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Stays outside the unnamed namespace because gtest finds PrintTo through the namespace of the
// argument's type, which for Qt's types is the global one.
[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

using tolvane::platform::PropertyAccessor;
using tolvane::platform::PropertyError;
using tolvane::platform::PropertyKind;
using tolvane::platform::PropertyKinds;
using tolvane::platform::PropertyService;
using tolvane::platform::TMethod;

namespace {

// Fetches a property that the test expects to exist. A missing one throws with its name, which
// says more in a failed run than reading an empty optional would.
PropertyAccessor Prop(QObject* object, const QString& name) {
    auto property = PropertyService::Property(object, name);
    if (!property) throw std::runtime_error(("no property " + name).toStdString());
    return *property;
}

// Keeps the order of the accessors, so comparing the result also checks the sorting.
QStringList Names(const std::vector<PropertyAccessor>& properties) {
    QStringList names;
    for (const auto& p : properties) names << p.Name();
    return names;
}

// An object with one dynamic property of every kind, and two of no kind.
std::unique_ptr<QObject> EveryKind() {
    // Dynamic properties take their kind from the type of the stored variant, so each value is
    // wrapped to carry exactly the type wanted.
    auto o = std::make_unique<QObject>();
    o->setProperty("Zeta", 479);
    o->setProperty("alpha", QString("texto"));
    o->setProperty("Beta", true);
    o->setProperty("Ch", QVariant::fromValue('A'));
    o->setProperty("Wide", QVariant::fromValue(QChar(u'Ñ')));
    o->setProperty("Ratio", 2.5);
    // A null pointer still carries its type in the variant, which is what makes this an object
    // property.
    o->setProperty("Link", QVariant::fromValue<QObject*>(nullptr));
    o->setProperty("OnChange", QVariant::fromValue(TMethod{}));
    o->setProperty("Echo", QVariant::fromValue(QLineEdit::Password));
    o->setProperty("Align", QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop)));
    // The 64-bit integer and the rectangle below are the two without a kind, and the enumeration
    // must leave them out.
    o->setProperty("Big", QVariant::fromValue(qint64(1) << 40));
    o->setProperty("Area", QRect(1, 2, 3, 4));
    return o;
}

}  // namespace

TEST(PropertyServiceTest, EnumeratesTheAskedKindsInAlphabeticalOrderWithoutLetterCase) {
    auto o = EveryKind();
    const auto all = PropertyService::Properties(o.get());
    // "alpha" stands between "Align" and "Beta" because case is ignored; by character code it
    // would come last, after "Zeta". "Big" and "Area" are missing.
    EXPECT_EQ(Names(all), QStringList({"Align", "alpha", "Beta", "Ch", "Echo", "Link", "OnChange", "Ratio", "Wide",
                                       "Zeta"}));
    // Listed in the order of the names above, so index 2 is "Beta": a boolean counts as an
    // enumeration.
    const std::vector<PropertyKind> kinds = {PropertyKind::Set,         PropertyKind::Text,   PropertyKind::Enumeration,
                                             PropertyKind::Character,   PropertyKind::Enumeration,
                                             PropertyKind::Object,      PropertyKind::Method, PropertyKind::Float,
                                             PropertyKind::WideChar,    PropertyKind::Integer};
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].Kind(), kinds[i]) << all[i].Name().toStdString();

    // Kinds combine into a mask, and a property is listed if its kind is one of them.
    const auto some = PropertyService::Properties(o.get(), PropertyKinds(PropertyKind::Integer) | PropertyKind::Text);
    EXPECT_EQ(Names(some), QStringList({"alpha", "Zeta"}));
}

TEST(PropertyServiceTest, WidgetsOfferGeometryAndLeaveOutReadOnlyPropertiesAndTheName) {
    QLineEdit edit;
    edit.setObjectName("EditUsername");
    const QStringList names = Names(PropertyService::Properties(&edit));
    for (const char* name : {"Left", "Top", "Width", "Height", "text", "echoMode", "alignment", "maxLength"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Qt's own width and x are read-only, so the writable Width and Left stand in for them. The
    // object name is writable but is the component's identity, not a setting.
    for (const char* name : {"objectName", "width", "x", "selectedText", "geometry"})
        EXPECT_FALSE(names.contains(name)) << name;
    // The two spellings would name the same property in a lookup that ignores case, so just one of
    // them may be listed.
    EXPECT_EQ(names.count("Width") + names.count("width"), 1);
    EXPECT_FALSE(Names(PropertyService::Properties(&edit)).contains("Text"));  // Qt's own "text" serves

    QComboBox combo;
    // Qt's combo box calls its text currentText, so here the service adds a Text of its own.
    EXPECT_TRUE(Names(PropertyService::Properties(&combo)).contains("Text"));
}

// One text to set and the text expected back. They differ where the service normalises, as with "
// 12 ", which reads back as "12".
struct TextCase {
    const char* property;
    const char* text;      // set
    const char* expected;  // read back
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.property << " = " << c.text; }
};

// Runs the round trip once for each case, each time on a fresh object.
class PropertyTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PropertyTextTest, ReadsBackWhatWasSetAndAcceptsItsOwnText) {
    const TextCase& c = GetParam();
    auto o = EveryKind();
    const PropertyAccessor p = Prop(o.get(), c.property);
    p.SetText(c.text);
    EXPECT_EQ(p.Text(), c.expected);
    const QVariant value = o->property(c.property);
    // Writing back the property's own text must change nothing, since saved settings are restored
    // in just this way.
    p.SetText(p.Text());
    EXPECT_EQ(o->property(c.property), value);
    // Variants of different number types can compare equal, an int 12 and a 64-bit 12 for
    // instance, so the type needs a check of its own.
    EXPECT_EQ(o->property(c.property).metaType(), value.metaType());  // a dynamic property keeps its type
}

// Enumeration and set names are accepted in any letter case and read back in their declared
// spelling. A lone "#" is the character itself, while "#" with a number is a character code, so
// "#9" is a tab and reads back as "#9" because it can't be shown.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyTextTest,
    ::testing::Values(TextCase{"Zeta", "-8", "-8"}, TextCase{"Zeta", " 12 ", "12"}, TextCase{"Beta", "true", "True"},
                      TextCase{"Beta", "FALSE", "False"}, TextCase{"Echo", "noecho", "NoEcho"},
                      TextCase{"Align", "AlignHCenter|alignbottom", "AlignHCenter|AlignBottom"},
                      TextCase{"Align", "", ""}, TextCase{"Ratio", "0.1", "0.1"},
                      TextCase{"Ratio", "-1.5e+300", "-1.5e+300"}, TextCase{"Ch", "#", "#"},
                      TextCase{"Ch", "#9", "#9"}, TextCase{"Ch", "#200", "#200"}, TextCase{"Wide", "ß", "ß"},
                      TextCase{"Wide", "#10", "#10"}, TextCase{"alpha", "a, b = c", "a, b = c"},
                      TextCase{"alpha", "", ""}));

struct InvalidCase {
    const char* property;
    const char* text;
    friend void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.property << " = " << c.text; }
};

// Runs each refused text against a fresh object.
class PropertyInvalidTextTest : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(PropertyInvalidTextTest, FailsAndKeepsTheValue) {
    auto o = EveryKind();
    const PropertyAccessor p = Prop(o.get(), GetParam().property);
    // Read before the attempt, so that the check after the exception also catches a value that was
    // partly changed.
    const QString before = p.Text();
    EXPECT_THROW(p.SetText(GetParam().text), PropertyError);
    EXPECT_EQ(p.Text(), before);
}

// Numbers must be used up whole, so "12abc" fails instead of giving 12, and one unknown name
// spoils a whole set. Booleans take their names only, not "1". Character codes must fit the type:
// 300 is too large for one byte, and 70000 is above 65535, the most a QChar holds.
INSTANTIATE_TEST_SUITE_P(Kinds, PropertyInvalidTextTest,
                         ::testing::Values(InvalidCase{"Zeta", "abc"}, InvalidCase{"Zeta", "12abc"},
                                           InvalidCase{"Zeta", ""}, InvalidCase{"Beta", "yes"},
                                           InvalidCase{"Beta", "1"}, InvalidCase{"Echo", "Secret"},
                                           InvalidCase{"Align", "AlignLeft|Bogus"}, InvalidCase{"Ratio", "x"},
                                           InvalidCase{"Ch", "AB"}, InvalidCase{"Ch", "#300"},
                                           InvalidCase{"Wide", "#70000"}, InvalidCase{"Link", "Form1"}));

TEST(PropertyServiceTest, DeclaredEnumerationsAndSetsUseTheirKeys) {
    QLineEdit edit;
    // Found although Qt spells it echoMode, as names are looked up without regard to case.
    const PropertyAccessor echo = Prop(&edit, "EchoMode");
    echo.SetText("password");
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(echo.Text(), "Password");
    echo.SetOrdinal(QLineEdit::NoEcho);
    EXPECT_EQ(edit.echoMode(), QLineEdit::NoEcho);
    // No echo mode has the value 77, so the number is refused instead of being cast into the
    // enumeration.
    EXPECT_THROW(echo.SetOrdinal(77), PropertyError);

    const PropertyAccessor alignment = Prop(&edit, "alignment");
    alignment.SetText("AlignRight|AlignTop");
    EXPECT_EQ(edit.alignment(), Qt::AlignRight | Qt::AlignTop);
    // Qt has several names for some flags, AlignRight and AlignTrailing being one value, so the
    // test compares the flags and not the text, whichever name that uses.
    alignment.SetText(alignment.Text());
    EXPECT_EQ(edit.alignment(), Qt::AlignRight | Qt::AlignTop);
}

TEST(PropertyServiceTest, AWindowsGeometryIsItsPlaceAndClientSize) {
    QWidget form;
    form.setObjectName("FormMain");
    // Width and Height set the size without the window's frame, which is what size() reports,
    // while Left and Top move the window as pos() gives it.
    Prop(&form, "Width").SetText("632");
    Prop(&form, "Height").SetText("452");
    Prop(&form, "Left").SetOrdinal(40);
    Prop(&form, "Top").SetOrdinal(30);
    EXPECT_EQ(form.size(), QSize(632, 452));
    EXPECT_EQ(form.pos(), QPoint(40, 30));
    form.show();
    // Showing the window must not disturb the geometry set before it was visible.
    EXPECT_EQ(Prop(&form, "Height").Text(), "452");
    EXPECT_EQ(Prop(&form, "Left").Text(), "40");
}

TEST(PropertyServiceTest, AWidgetInASplitterGetsItsShareChanged) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* splitter = new QSplitter(Qt::Vertical, &form);
    layout->addWidget(splitter);
    auto* tables = new QWidget(splitter);
    tables->setObjectName("PanelTablasOrigen");
    auto* fields = new QWidget(splitter);
    fields->setObjectName("Panel9");
    form.resize(266, 500);
    // Gives the splitter known shares to start from, so that the 120 read later can only come from
    // the property.
    splitter->setSizes({195, 300});

    // A plain resize would be undone by the splitter's next layout, so the height has to be set as
    // the widget's share in the splitter.
    Prop(tables, "Height").SetText("120");  // before the window is shown, as a load run does
    form.show();
    // Lets the pending layout run, after which the splitter's sizes and the widget's real height
    // must agree.
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().at(0), 120);
    EXPECT_EQ(tables->height(), 120);
    EXPECT_EQ(Prop(tables, "Height").Text(), "120");

    // There is no handle after the last widget, so it can only grow or shrink by moving the one
    // before it.
    Prop(fields, "Height").SetOrdinal(200);  // the last widget takes from the one before it
    EXPECT_EQ(splitter->sizes().at(1), 200);
    // The total stays the same: both shares and the one handle between them fill the splitter's
    // height.
    EXPECT_EQ(splitter->sizes().at(0) + 200, splitter->height() - splitter->handleWidth());
}

TEST(PropertyServiceTest, CheckingAButtonRunsItsClickedHandlersOnlyWhenTheStateChanges) {
    QWidget group;
    auto* one = new QRadioButton("1", &group);
    auto* two = new QRadioButton("2", &group);
    auto* box = new QCheckBox("Limpiar", &group);
    // Done before the handlers are connected, so the counts start from a group that already has a
    // checked button.
    one->setChecked(true);
    int clicksOne = 0, clicksTwo = 0, clicksBox = 0;
    QObject::connect(one, &QAbstractButton::clicked, [&] { ++clicksOne; });
    QObject::connect(two, &QAbstractButton::clicked, [&] { ++clicksTwo; });
    QObject::connect(box, &QAbstractButton::clicked, [&] { ++clicksBox; });

    Prop(one, "Checked").SetText("True");  // already checked
    EXPECT_EQ(clicksOne, 0);
    // This runs the handler of the second button only. The first is unchecked by the group, being
    // a radio button with the same parent, and that is no click on it.
    Prop(two, "Checked").SetText("True");
    EXPECT_EQ(clicksTwo, 1);
    EXPECT_TRUE(two->isChecked());
    EXPECT_FALSE(one->isChecked());
    // The state asked for is the one it already has, so no handler runs. A restore can therefore
    // write every button of a group, in turn, and only the real change has an effect.
    Prop(one, "Checked").SetText("False");  // unchecked already by the group
    EXPECT_EQ(clicksOne, 0);

    Prop(box, "Checked").SetText("True");
    Prop(box, "Checked").SetText("False");
    // Setting and clearing each changed the state, so each counts as one click.
    EXPECT_EQ(clicksBox, 2);
    EXPECT_FALSE(box->isChecked());

    // Qt ignores click() on a disabled button, so the state has to be set directly. The count
    // stays at 2.
    box->setEnabled(false);  // a disabled button doesn't click, but takes the state
    Prop(box, "Checked").SetText("True");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(clicksBox, 2);
}

TEST(PropertyServiceTest, AComboBoxTextIsItsEditTextOrTheItemOfThatText) {
    QComboBox editable;
    editable.setEditable(true);
    // An editable box takes text that is not among its items.
    Prop(&editable, "text").SetText("/datos/origen.gdb");
    EXPECT_EQ(editable.currentText(), "/datos/origen.gdb");

    QComboBox list;
    list.addItems({"uno", "dos"});
    // A box that can't be edited has no free text to set, so the item with that text is selected:
    // "dos" is at index 1.
    Prop(&list, "Text").SetText("dos");
    EXPECT_EQ(list.currentIndex(), 1);
}

TEST(PropertyServiceTest, OnlyTheTextOfAMaskedEditIsSecret) {
    QLineEdit edit;
    EXPECT_FALSE(Prop(&edit, "text").IsSecret());
    edit.setEchoMode(QLineEdit::Password);
    // The same edit turns secret once its echo mode masks it, so the answer follows the widget's
    // present state and not its class.
    EXPECT_TRUE(Prop(&edit, "Text").IsSecret());
    EXPECT_FALSE(Prop(&edit, "maxLength").IsSecret());
}

TEST(PropertyServiceTest, ObjectPropertiesTakeObjectsOfTheirClassOnly) {
    QSortFilterProxyModel proxy;
    QStringListModel model;
    QObject plain;
    // This property is declared by Qt with a model class as its type, so a bare QObject must be
    // refused below.
    const PropertyAccessor source = Prop(&proxy, "sourceModel");
    ASSERT_EQ(source.Kind(), PropertyKind::Object);
    source.SetObject(&model);
    EXPECT_EQ(proxy.sourceModel(), &model);
    EXPECT_EQ(source.Object(), &model);
    EXPECT_THROW(source.SetObject(&plain), PropertyError);
    // A refused object leaves the earlier one in place.
    EXPECT_EQ(proxy.sourceModel(), &model);

    QObject holder;
    // The typed null pointer fixes the class of this dynamic property. A QLineEdit is accepted
    // because it is a QWidget, a bare QObject is not.
    holder.setProperty("Buddy", QVariant::fromValue<QWidget*>(nullptr));
    QLineEdit edit;
    const PropertyAccessor buddy = Prop(&holder, "Buddy");
    buddy.SetObject(&edit);
    EXPECT_EQ(holder.property("Buddy").value<QWidget*>(), &edit);
    EXPECT_THROW(buddy.SetObject(&plain), PropertyError);
    // Null fits any class and clears the reference, while the property keeps its pointer type.
    buddy.SetObject(nullptr);
    EXPECT_EQ(holder.property("Buddy").value<QWidget*>(), nullptr);
}

TEST(PropertyServiceTest, AnUnnamedObjectWithPropertiesOfItsOwnHasSubProperties) {
    QObject component;
    auto* font = new QObject(&component);
    font->setProperty("Size", 8);
    // A dynamic property called "Name", not the object name, so the font object remains unnamed.
    font->setProperty("Name", QString("MS Sans Serif"));
    auto* empty = new QObject(&component);
    auto* named = new QObject(&component);
    named->setObjectName("Other");
    // Has a property too, so that only its object name can explain why it offers no
    // sub-properties: a named object is a component to refer to, not a part of its holder.
    named->setProperty("Size", 1);
    component.setProperty("Font", QVariant::fromValue(font));
    component.setProperty("Empty", QVariant::fromValue(empty));
    component.setProperty("Named", QVariant::fromValue(named));

    EXPECT_TRUE(Prop(&component, "Font").HasSubProperties());
    EXPECT_EQ(Names(Prop(&component, "Font").SubProperties()), QStringList({"Name", "Size"}));
    EXPECT_FALSE(Prop(&component, "Empty").HasSubProperties());
    EXPECT_FALSE(Prop(&component, "Named").HasSubProperties());
    EXPECT_EQ(Prop(&component, "Named").Kind(), PropertyKind::Object);
}

TEST(PropertyServiceTest, NamePathsFollowOwnersUpToTheApplication) {
    QWidget form;
    form.setObjectName("FormPrueba");
    auto* panel = new QWidget(&form);
    panel->setObjectName("Panel1");
    auto* edit = new QLineEdit(panel);
    edit->setObjectName("EditUsername");
    // A child of the form and yet a window in its own right, so it owns the widgets inside it and
    // adds a step to their paths.
    auto* viewer = new QWidget(&form, Qt::Window);
    viewer->setObjectName("FormDatos");
    auto* grid = new QWidget(viewer);
    grid->setObjectName("DBGrid");
    auto* unnamed = new QObject(panel);

    EXPECT_EQ(PropertyService::Owner(edit), &form);  // the window, not the panel
    EXPECT_EQ(PropertyService::Owner(&form), nullptr);
    EXPECT_EQ(PropertyService::NamePath(edit), "FormPrueba.EditUsername");
    EXPECT_EQ(PropertyService::NamePath(grid), "FormPrueba.FormDatos.DBGrid");
    // An object without a name can't appear in a path, so it is no component and asking for its
    // path throws.
    EXPECT_FALSE(PropertyService::IsComponent(unnamed));
    EXPECT_THROW(PropertyService::NamePath(unnamed), PropertyError);

    // Paths are matched without regard to case.
    EXPECT_EQ(PropertyService::FindByNamePath("formprueba.editusername"), edit);
    EXPECT_EQ(PropertyService::FindByNamePath("FormPrueba.FormDatos.DBGrid"), grid);
    // The search covers only what the form itself owns. The grid has to be reached through its
    // viewer, as the path above does.
    EXPECT_EQ(PropertyService::FindOwnedComponent(&form, "DBGrid"), nullptr);  // the viewer's, not the form's
    EXPECT_EQ(PropertyService::FindByNamePath("FormPrueba.Nothing"), nullptr);
    EXPECT_EQ(PropertyService::FindByNamePath(""), QCoreApplication::instance());
}

TEST(PropertyServiceTest, EventHandlersCallPublishedMethodsByName) {
    QCheckBox box;
    int clicks = 0;
    QObject::connect(&box, &QAbstractButton::clicked, [&] { ++clicks; });
    // The name comes back in its declared spelling, whatever case was asked for.
    EXPECT_EQ(PropertyService::PublishedMethodName(&box, "CLICK"), "click");
    EXPECT_TRUE(PropertyService::PublishedMethodName(&box, "nil").isEmpty());
    // A plain C++ member function is not enough: metaObject is neither a slot nor invokable, so Qt
    // can't call it by name.
    EXPECT_TRUE(PropertyService::PublishedMethodName(&box, "metaObject").isEmpty());  // not published

    EXPECT_TRUE((TMethod{&box, "click"}.Call(nullptr)));
    EXPECT_EQ(clicks, 1);

    // Called without arguments, map() would look for the signal's sender, and there is none in a
    // direct call, so mapped would stay empty. Getting "origen" shows that the sender was passed
    // on.
    QSignalMapper mapper;  // map(QObject* sender) is preferred to map()
    QObject sender;
    mapper.setMapping(&sender, QString("origen"));
    QString mapped;
    QObject::connect(&mapper, &QSignalMapper::mappedString, [&](const QString& s) { mapped = s; });
    EXPECT_TRUE((TMethod{&mapper, "map"}.Call(&sender)));
    EXPECT_EQ(mapped, "origen");

    QObject holder;
    holder.setProperty("OnClick", QVariant::fromValue(TMethod{}));
    const PropertyAccessor handler = Prop(&holder, "OnClick");
    handler.SetMethod({&box, "click"});
    EXPECT_EQ(handler.Method(), (TMethod{&box, "click"}));
    // The text of a handler is only the method's name; the object it belongs to is not part of it.
    EXPECT_EQ(handler.Text(), "click");
}

TEST(PropertyServiceTest, AnAccessorWhoseObjectIsGoneFails) {
    auto o = EveryKind();
    const PropertyAccessor p = Prop(o.get(), "Zeta");
    // The accessor outlives its object here and has to notice that, throwing on reads and writes
    // instead of reaching into freed memory.
    o.reset();
    EXPECT_THROW(p.Text(), PropertyError);
    EXPECT_THROW(p.SetText("1"), PropertyError);
}
