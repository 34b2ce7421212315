// The saver's object and event-handler kinds: string lists and pictures kept
// in files, objects kept as one list value, component references and event
// handlers kept as name paths and resolved at the end of a load run.
#include "IniPropSavTestForm.h"

#include "platform/PropertyService.h"
#include "platform/Registry.h"
#include "settings/IniPropSavFileKinds.h"

#include <QColor>
#include <QDir>
#include <QImage>

using tolvane::platform::RegValue;
using tolvane::platform::TMethod;
using tolvane::settings::TINIPropSav;
using tolvane::settings::TPicture;
using tolvane::settings::TStringList;
using namespace tolvane::test;

namespace {

// Components whose properties are of the object and event-handler kinds
// (dynamic properties, published like declared ones).
struct ObjectsForm {
    TestForm* form;
    TINIPropSav* saver;
    TStringList* lines;
    TPicture* picture;
    // The margins, style and border objects have no names of their own. They are reached through a
    // property of their owner, and border sits one level deeper, inside style.
    QObject* margins;
    QObject* style;
    QObject* border;
    QObject* label;
    QLineEdit* name;
    QLineEdit* other;
    QCheckBox* button;
};

// The name matters: section entries and stored name paths address a component by its objectName.
QObject* Component(QObject* parent, const char* name) {
    auto* c = new QObject(parent);
    c->setObjectName(name);
    return c;
}

// An unnamed object that belongs to its component, with properties of its own.
QObject* Part(QObject* owner, std::initializer_list<std::pair<const char*, QVariant>> properties) {
    auto* part = new QObject(owner);
    // A plain QObject declares none of these names, so each becomes a dynamic property.
    for (const auto& [name, value] : properties) part->setProperty(name, value);
    return part;
}

// The file names that go into the section entries of the two file kinds, the string list and the
// picture.
struct Paths {
    QString lines;
    QString picture;
};

// Builds the window up to Loaded and stops before Created, so a test can still change objects or
// set handlers. The load run then happens in Created() and the save run when the window is
// deleted. A test that wants its change saved makes it after Created(), so that the load cannot
// overwrite it.
std::unique_ptr<ObjectsForm> BuildObjectsForm(const Paths& paths, const QStringList& properties,
                                              bool encrypted = false) {
    auto f = std::make_unique<ObjectsForm>();
    f->form = new TestForm("FormObjetos");
    f->name = new QLineEdit(f->form);
    f->name->setObjectName("EditNombre");
    f->other = new QLineEdit(f->form);
    f->other->setObjectName("EditOtro");
    f->button = new QCheckBox(f->form);
    f->button->setObjectName("Boton");
    // The check box has no such property by itself. An empty handler gives it one of the right
    // type for the saver to find.
    f->button->setProperty("OnClick", QVariant::fromValue(TMethod{}));

    QObject* memo = Component(f->form, "Memo");
    f->lines = new TStringList(memo);
    // The property holds a pointer, so the saver works on the same list object that the test keeps
    // in f->lines.
    memo->setProperty("Lines", QVariant::fromValue(f->lines));
    QObject* logo = Component(f->form, "Logo");
    f->picture = new TPicture(logo);
    logo->setProperty("Picture", QVariant::fromValue(f->picture));

    QObject* text = Component(f->form, "Texto");
    f->margins = Part(text, {{"Bottom", 1}, {"Left", 2}, {"Right", 3}, {"Top", 4}});
    text->setProperty("Margins", QVariant::fromValue(f->margins));

    QObject* style = Component(f->form, "Estilo");
    f->style = Part(style, {{"Color", QString("rojo")},
                            {"Destino", QVariant::fromValue<QWidget*>(f->name)},
                            {"OnCambio", QVariant::fromValue(TMethod{f->button, "click"})}});
    f->border = Part(f->style, {{"Ancho", 1}});
    // Borde is set last but its value comes first in the stored list, since the parts follow the
    // order of their names: Borde, Color, Destino, OnCambio.
    f->style->setProperty("Borde", QVariant::fromValue(f->border));
    style->setProperty("Fuente", QVariant::fromValue(f->style));

    f->label = Component(f->form, "Etiqueta");
    f->label->setProperty("FocusControl", QVariant::fromValue<QWidget*>(f->name));
    // An object without a name or properties, for the case where a reference cannot be written as
    // a name path.
    f->label->setProperty("Helper", QVariant::fromValue(Part(f->label, {})));

    // The entry that belongs to each property. Only the list and the picture carry a value before
    // the switches, the name of their file. The others leave it empty.
    const QMap<QString, QString> sections = {
        {"Memo+Lines", "Memo+Lines=" + paths.lines + ".1#1"},
        {"Logo+Picture", "Logo+Picture=" + paths.picture + ".1#1"},
        {"Texto+Margins", "Texto+Margins=.1#1"},
        {"Estilo+Fuente", "Estilo+Fuente=.1#1"},
        {"Etiqueta+FocusControl", "Etiqueta+FocusControl=.1#1"},
        {"Etiqueta+Helper", "Etiqueta+Helper=.1#1"},
        {"Boton+OnClick", "Boton+OnClick=.1#1"},
    };
    QStringList sectionList;
    // One entry is added per property, in the same order. A property missing from the map would
    // add an empty entry, so a new one has to be entered there as well.
    for (const QString& p : properties) sectionList << sections.value(p);

    f->saver = new TINIPropSav(f->form);
    f->saver->setProperty("UseRegistry", true);
    f->saver->setProperty("UseAppDir", false);
    f->saver->setProperty("CompanyName", "Zelkor");
    f->saver->setProperty("ProductName", "Tolvane");
    f->saver->setProperty("Encrypted", encrypted);
    f->saver->setProperty("Properties", properties);
    f->saver->setProperty("Sections", sectionList);
    f->saver->Loaded();
    return f;
}

// Red grows with x and green with y, so no two pixels are alike and a swapped row or column would
// be noticed.
QImage TestImage() {
    QImage image(4, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) image.setPixelColor(x, y, QColor(60 * x, 80 * y, 200, 255));
    return image;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file. Where
// the difference counts, tests check QFile::exists.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ObjectKindsTest : public SaverTest {
protected:
    // The home folder belongs to the base class and is therefore ready when these paths are built
    // from it.
    Paths paths{home.Path() + "/lista.txt", home.Path() + "/logo.png"};
};

// The parameter is the saver's Encrypted setting.
class FileKindsTest : public ObjectKindsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileKindsTest, AStringListGoesToItsFileAndComesBack) {
    const bool encrypted = GetParam();
    // The list has an empty line and a letter outside ASCII, so both must survive the way through
    // the file.
    const QStringList lines = {"uno", "", "línea tres"};
    auto first = BuildObjectsForm(paths, {"Memo+Lines"}, encrypted);
    first->form->Created();
    first->lines->SetLines(lines);
    delete first->form;

    // Comparing with !encrypted checks both modes at once: the plain registry value is the file's
    // path, and the encrypted one must be something else.
    EXPECT_EQ(StoredText("Memo", "Lines") == paths.lines, !encrypted);
    const QByteArray bytes = FileBytes(paths.lines);
    // Without this check an absent file would pass the encrypted case, since empty bytes contain
    // neither word.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.contains("uno"), !encrypted);
    EXPECT_EQ(bytes.contains(QString("línea").toUtf8()), !encrypted);

    auto next = BuildObjectsForm(paths, {"Memo+Lines"}, encrypted);
    next->form->Created();
    EXPECT_EQ(next->lines->Lines(), lines);
    delete next->form;
}

TEST_P(FileKindsTest, APictureGoesToItsFileAndComesBack) {
    const bool encrypted = GetParam();
    auto first = BuildObjectsForm(paths, {"Logo+Picture"}, encrypted);
    first->form->Created();
    first->picture->SetImage(TestImage());
    delete first->form;
    // A PNG file starts with the byte 89 and the letters "PNG". An encrypted picture file must not
    // show that signature.
    EXPECT_EQ(FileBytes(paths.picture).startsWith("\x89PNG"), !encrypted);

    auto next = BuildObjectsForm(paths, {"Logo+Picture"}, encrypted);
    next->form->Created();
    // The image read from the file may have another pixel format, so it is converted to that of
    // TestImage before they are compared.
    EXPECT_EQ(next->picture->Image().convertToFormat(QImage::Format_ARGB32), TestImage());
    delete next->form;
    const QStringList left = QDir(home.Path()).entryList({"*.tmp"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, FileKindsTest, ::testing::Bool());

TEST_F(ObjectKindsTest, AStringListWhoseFileIsMissingKeepsItsLinesAndTheNextSaveWritesIt) {
    auto m = BuildObjectsForm(paths, {"Memo+Lines"});
    int loadedEvents = 0, failures = 0;
    m->saver->OnLoadProperty = [&](TINIPropSav*, QObject*, const QString&) { ++loadedEvents; };
    m->saver->OnLoadPropertyError = [&](TINIPropSav*, QObject*, const QString&, const QString&,
                                        const std::exception&) { ++failures; };
    // Set before Created(), so a load that emptied the list for want of a file would be noticed.
    m->lines->SetLines({"antes"});
    m->form->Created();
    EXPECT_EQ(m->lines->Lines(), QStringList({"antes"}));
    // The sum is 0 only when neither handler ran: a missing file counts neither as a loaded
    // property nor as an error.
    EXPECT_EQ(loadedEvents + failures, 0);
    delete m->form;
    EXPECT_EQ(FileBytes(paths.lines), "antes\n");
}

TEST_F(ObjectKindsTest, APictureWithoutAnImageIsStoredAsEmptyWithoutAFile) {
    auto m = BuildObjectsForm(paths, {"Logo+Picture"});
    m->form->Created();
    delete m->form;
    // The marker takes the place of the file name in the registry, so a later load can tell "no
    // picture" from a path.
    EXPECT_EQ(StoredText("Logo", "Picture"), "EMPTY");
    EXPECT_FALSE(QFile::exists(paths.picture));
}

TEST_F(ObjectKindsTest, EmptyInAnyLetterCaseClearsThePictureAndTheNextImageStillGoesToItsFile) {
    Store("Logo", "Picture", RegValue::Text("eMpTy"));
    auto m = BuildObjectsForm(paths, {"Logo+Picture"});
    m->picture->SetImage(TestImage());
    m->form->Created();
    EXPECT_TRUE(m->picture->IsEmpty());
    m->picture->SetImage(TestImage());
    delete m->form;
    // Reading the marker did not replace the file name in the saver's entry, so the new image is
    // saved under the original path.
    EXPECT_EQ(StoredText("Logo", "Picture"), paths.picture);
    EXPECT_TRUE(QFile::exists(paths.picture));

    auto next = BuildObjectsForm(paths, {"Logo+Picture"});
    next->form->Created();
    EXPECT_FALSE(next->picture->IsEmpty());
    delete next->form;
}

TEST_F(ObjectKindsTest, AnEntryOfAFileKindFollowsTheFileNameThatWasRead) {
    const QString elsewhere = home.Path() + "/otra.txt";
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("de otra\r\nlista\r\n");
    file.close();
    // The stored name differs from the one in the entry. The load takes the stored one and also
    // writes it into Sections, so the save at the end goes to otra.txt and lista.txt is never
    // created.
    Store("Memo", "Lines", RegValue::Text(elsewhere));
    auto m = BuildObjectsForm(paths, {"Memo+Lines"});
    m->form->Created();
    EXPECT_EQ(m->lines->Lines(), QStringList({"de otra", "lista"}));
    EXPECT_EQ(m->saver->Sections(), QStringList({"Memo+Lines=" + elsewhere + ".1#1"}));
    delete m->form;
    EXPECT_FALSE(QFile::exists(paths.lines));
}

TEST_F(ObjectKindsTest, AnObjectIsKeptAsOneListValueAndItsLastPartServesTheRest) {
    auto first = BuildObjectsForm(paths, {"Texto+Margins"});
    first->form->Created();
    delete first->form;
    EXPECT_EQ(StoredText("Texto", "Margins"), "1, 2, 3, 4");  // Bottom, Left, Right, Top

    // Spaces around the comma are dropped. Bottom takes 7 and Left takes 8, then the list is used
    // up and Right and Top take the last part, 8, again.
    Store("Texto", "Margins", RegValue::Text("7 ,8"));
    auto next = BuildObjectsForm(paths, {"Texto+Margins"});
    next->form->Created();
    EXPECT_EQ(next->margins->property("Bottom"), 7);
    EXPECT_EQ(next->margins->property("Left"), 8);
    EXPECT_EQ(next->margins->property("Right"), 8);
    EXPECT_EQ(next->margins->property("Top"), 8);
    delete next->form;
}

TEST_F(ObjectKindsTest, AListValueWalksInnerObjectsAndResolvesItsReferencesAtTheEnd) {
    auto first = BuildObjectsForm(paths, {"Estilo+Fuente"});
    first->form->Created();
    delete first->form;
    // The leading 1 is Ancho of the inner border object: an inner object adds its own values at
    // its place in the list, without a level of its own.
    EXPECT_EQ(StoredText("Estilo", "Fuente"), "1, rojo, FormObjetos.EditNombre, FormObjetos.Boton.click");

    Store("Estilo", "Fuente", RegValue::Text("5, azul, FormObjetos.EditOtro, FormObjetos.hide"));
    auto next = BuildObjectsForm(paths, {"Estilo+Fuente"});
    // Plain values are set during the run, but references wait until its end, because the
    // component they name might not be ready earlier. At this event Destino must still point to
    // EditNombre.
    next->saver->OnLoadProperty = [&](TINIPropSav*, QObject*, const QString&) {
        EXPECT_EQ(next->style->property("Destino").value<QWidget*>(), next->name);  // not yet resolved
    };
    next->form->Created();
    EXPECT_EQ(next->border->property("Ancho"), 5);
    EXPECT_EQ(next->style->property("Color"), "azul");
    EXPECT_EQ(next->style->property("Destino").value<QWidget*>(), next->other);
    // A handler path ends in the method name and the part before it names the object, here the
    // window itself.
    EXPECT_EQ(next->style->property("OnCambio").value<TMethod>(), (TMethod{next->form, "hide"}));
    delete next->form;
}

TEST_F(ObjectKindsTest, ReferencesAndHandlersAreSavedAsNamePaths) {
    auto m = BuildObjectsForm(paths, {"Etiqueta+FocusControl", "Boton+OnClick"});
    m->form->Created();
    m->button->setProperty("OnClick", QVariant::fromValue(TMethod{m->form, "hide"}));
    delete m->form;
    EXPECT_EQ(StoredText("Etiqueta", "FocusControl"), "FormObjetos.EditNombre");
    EXPECT_EQ(StoredText("Boton", "OnClick"), "FormObjetos.hide");
}

// What is stored for the two properties and what they must hold after the load. An empty
// expectation means that no object or method is set.
struct ReferenceCase {
    const char* focusControl;
    const char* expectedFocus;  // objectName, "" for none
    const char* onClick;
    const char* expectedObject;  // "" for no handler
    const char* expectedMethod;
    friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.focusControl << " / " << c.onClick; }
};

class ReferenceLoadTest : public ObjectKindsTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceLoadTest, StoredNamePathsAreResolvedWhenTheRunEnds) {
    const ReferenceCase& c = GetParam();
    Store("Etiqueta", "FocusControl", RegValue::Text(c.focusControl));
    Store("Boton", "OnClick", RegValue::Text(c.onClick));
    auto m = BuildObjectsForm(paths, {"Etiqueta+FocusControl", "Boton+OnClick"});
    // The handler starts as EditOtro.clear and the reference as EditNombre, so a value left alone
    // can be told from one that was cleared.
    m->button->setProperty("OnClick", QVariant::fromValue(TMethod{m->other, "clear"}));
    m->form->Created();
    QWidget* focus = m->label->property("FocusControl").value<QWidget*>();
    EXPECT_EQ(focus ? focus->objectName() : QString(), c.expectedFocus);
    const TMethod handler = m->button->property("OnClick").value<TMethod>();
    EXPECT_EQ(handler.Object ? handler.Object->objectName() : QString(), c.expectedObject);
    EXPECT_EQ(handler.Name, c.expectedMethod);
    delete m->form;
}

// A path whose component is unknown leaves the old value: "FormObjetos.Nada" keeps EditNombre, and
// "FormObjetos.Nada.click" keeps EditOtro.clear. An empty reference text or "nil" clears the
// property. So does a handler whose object is found but lacks the method, as with "noSuchMethod".
// Names match in any letter case, and the handler then holds the method's real spelling, "hide"
// for "HIDE".
INSTANTIATE_TEST_SUITE_P(
    Paths, ReferenceLoadTest,
    ::testing::Values(
        ReferenceCase{"FormObjetos.EditOtro", "EditOtro", "FormObjetos.Boton.click", "Boton", "click"},
        ReferenceCase{"formobjetos.editotro", "EditOtro", "FormObjetos.HIDE", "FormObjetos", "hide"},
        ReferenceCase{"FormObjetos.Nada", "EditNombre", "FormObjetos.Nada.click", "EditOtro", "clear"},
        ReferenceCase{"", "", "nil", "", ""},
        ReferenceCase{"FormObjetos.EditOtro", "EditOtro", "", "", ""},  // an empty handler text reads as nil
        ReferenceCase{"FormObjetos.EditOtro", "EditOtro", "FormObjetos.noSuchMethod", "", ""}));

TEST_F(ObjectKindsTest, AReferenceToAnObjectThatIsNotAComponentFailsOnItsOwn) {
    auto m = BuildObjectsForm(paths, {"Etiqueta+Helper", "Etiqueta+FocusControl"});
    QStringList failures;
    // One lambda serves both error events. The message is therefore expected twice, first from the
    // load in Created() and then from the save at the delete.
    const auto record = [&](TINIPropSav*, QObject* component, const QString& prop, const QString&,
                            const std::exception& e) {
        EXPECT_EQ(component, m->label);
        failures << prop + ": " + e.what();
    };
    m->saver->OnLoadPropertyError = record;
    m->saver->OnSavePropertyError = record;
    m->form->Created();
    delete m->form;
    const QString message = "Helper: Cannot solve component reference of a non-component class";
    EXPECT_EQ(failures, QStringList({message, message}));
    EXPECT_EQ(StoredText("Etiqueta", "FocusControl"), "FormObjetos.EditNombre");  // the run went on
    // The failed property leaves no value behind, not even an empty one.
    EXPECT_EQ(StoredText("Etiqueta", "Helper"), "<missing>");
}

TEST_F(ObjectKindsTest, EncryptedNamePathsAreScrambledAndComeBack) {
    auto first = BuildObjectsForm(paths, {"Etiqueta+FocusControl"}, true);
    first->form->Created();
    first->label->setProperty("FocusControl", QVariant::fromValue<QWidget*>(first->other));
    delete first->form;
    EXPECT_NE(StoredText("Etiqueta", "FocusControl"), "FormObjetos.EditOtro");
    // The whole registry file is searched, so the name must not appear in clear text under any
    // other key either.
    EXPECT_FALSE(HiveBytes().contains("EditOtro"));

    auto next = BuildObjectsForm(paths, {"Etiqueta+FocusControl"}, true);
    next->form->Created();
    EXPECT_EQ(next->label->property("FocusControl").value<QWidget*>(), next->other);
    delete next->form;
}

}  // namespace
