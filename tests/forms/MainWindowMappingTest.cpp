// The main window's table lists, field list views and field pairings, as a
// user works them with the mouse, against real embedded databases: choosing
// a table on each side, pairing by name, dragging a pairing, clearing one,
// and the mapping list that the import reads.

#include "MainWindowFixture.h"

#include <QAction>
#include <QListWidget>
#include <QMimeData>

namespace tolvane::forms {
namespace {

using test::TempDir;
using test::TestDatabase;
namespace user = test::user;

class MainWindowMappingTest : public test::WindowRun {
protected:
    TFormMain& ShownWindow() { return test::user::ShowLarge(MakeWindow()); }

    // Two small databases of our own, dialect 3.
    void MakeDatabases(std::initializer_list<const char*> originTables,
                       std::initializer_list<const char*> destinationTables) {
        origin_ = std::make_unique<TestDatabase>(dbDir_, "origen.fdb");
        destination_ = std::make_unique<TestDatabase>(dbDir_, "destino.fdb");
        for (const char* sql : originTables) origin_->Execute(sql);
        for (const char* sql : destinationTables) destination_->Execute(sql);
    }

    static std::vector<std::string> Mapping(TFormMain& w) {
        w.BuildMapping();
        return w.Mapping();
    }

    TempDir dbDir_;
    std::unique_ptr<TestDatabase> origin_, destination_;
    test::SampleDatabases samples_;
};

TEST_F(MainWindowMappingTest, ChoosingClientesOnTheOriginChoosesAndPairsItOnTheDestination) {
    TOLVANE_MAKE_SAMPLES(samples_);
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    ASSERT_TRUE(messages_.All().empty());

    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");

    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
    EXPECT_EQ(DataModule().IBTableOrigen.TableName(), "CLIENTES");
    EXPECT_TRUE(DataModule().IBTableOrigen.Active());
    QStringList originFields;
    for (int row = 0; row < w.ListViewCamposOrigen->topLevelItemCount(); ++row)
        originFields << w.ListViewCamposOrigen->topLevelItem(row)->text(0);
    EXPECT_EQ(originFields, QStringList({"ID", "NOMBRE", "CIUDAD", "ALTA", "SALDO"}));
    // The same-named destination table is chosen and loaded with it.
    ASSERT_NE(w.ListBoxTablasDestino->currentItem(), nullptr);
    EXPECT_EQ(w.ListBoxTablasDestino->currentItem()->text(), "CLIENTES");
    EXPECT_TRUE(w.ListBoxTablasDestino->currentItem()->isSelected());
    EXPECT_EQ(DataModule().IBTableDestino.TableName(), "CLIENTES");
    EXPECT_TRUE(DataModule().IBTableDestino.Active());
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino),
              QStringList({"ID=ID", "NOMBRE=NOMBRE", "CIUDAD=CIUDAD", "ALTA=ALTA", "SALDO=SALDO"}));
    EXPECT_EQ(Mapping(w), std::vector<std::string>({"ID=ID", "NOMBRE=NOMBRE", "CIUDAD=CIUDAD", "ALTA=ALTA", "SALDO=SALDO"}));

    // Another destination table: only the fields of the same name pair up.
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino),
              QStringList({"COD_CLIENTE", "NOMBRE=NOMBRE", "CIUDAD=CIUDAD", "ALTA=ALTA", "SALDO=SALDO"}));
}

TEST_F(MainWindowMappingTest, PairingByNameIgnoresLetterCaseButNeverMatchesPartOfAName) {
    MakeDatabases({"create table T (NOMBRE varchar(10), ID integer, CODIGO integer, \"a\xC3\xB1o\" integer)"},
                  {"create table T (\"Nombre\" varchar(10), ID_CLIENTE integer, \"codigo\" integer, "
                   "\"A\xC3\x91O\" integer)"});
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, origin_->Path(), destination_->Path());

    user::Choose(w.ListBoxTablasOrigen, "T");

    ASSERT_TRUE(messages_.All().empty()) << messages_.Texts();
    // "Origen" shows the origin field's name as the origin list shows it; AÑO
    // pairs with año as it does on the command line.
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino),
              QStringList({"Nombre=NOMBRE", "ID_CLIENTE", "codigo=CODIGO", "A\xC3\x91O=a\xC3\xB1o"}));
}

TEST_F(MainWindowMappingTest, ADestinationChosenFirstIsNotReloadedByTheSameNamedOrigin) {
    MakeDatabases({"create table CLIENTES (ID integer)", "create table OTRA (ID integer)"},
                  {"create table CLIENTES (ID integer)"});
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, origin_->Path(), destination_->Path());

    user::Choose(w.ListBoxTablasDestino, "CLIENTES");
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID"}));  // nothing listed on the origin side

    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    // Selected again, but it already is the destination browse table: no
    // reload, so still no pairing.
    EXPECT_TRUE(w.ListBoxTablasDestino->currentItem()->isSelected());
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID"}));
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(MainWindowMappingTest, ChoosingTheTableAlreadyListedDoesNothingButAfterReopeningItLoadsAgain) {
    MakeDatabases({"create table CLIENTES (ID integer)", "create table OTRA (X integer)"},
                  {"create table CLIENTES (ID integer)"});
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, origin_->Path(), destination_->Path());
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    ASSERT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID=ID"}));
    // A pairing cleared by the user stays cleared when the same table is
    // chosen again while it is open and listed.
    w.ListViewCamposDestino->topLevelItem(0)->setSelected(true);
    w.Limpiarmapeo1->trigger();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID"}));

    // "Cerrar Bases" and "Abrir Bases": the browse tables keep their names,
    // but the field lists are empty, so choosing CLIENTES again loads both
    // sides and pairs them afresh.
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    user::OpenDatabases(w, origin_->Path(), destination_->Path());
    ASSERT_EQ(w.ListViewCamposOrigen->topLevelItemCount(), 0);
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    ASSERT_EQ(w.ListViewCamposOrigen->topLevelItemCount(), 1);
    EXPECT_EQ(w.ListViewCamposOrigen->topLevelItem(0)->text(0), "ID");
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID=ID"}));
    EXPECT_TRUE(DataModule().IBTableOrigen.Active());
    EXPECT_TRUE(DataModule().IBTableDestino.Active());
    // Choosing the destination table by itself after reopening loads it too.
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    user::OpenDatabases(w, origin_->Path(), destination_->Path());
    user::Choose(w.ListBoxTablasDestino, "CLIENTES");
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID"}));  // nothing listed on the origin side
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
}

// A table that could not be opened is tried again when it is chosen again,
// on either side.
TEST_F(MainWindowMappingTest, ATableThatFailedToOpenLoadsWhenChosenAgain) {
    // B on the origin side only, C on the destination side only.
    MakeDatabases({"create table A (ID integer)", "create table B (X integer)"},
                  {"create table A (ID integer)", "create table C (X integer)"});
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, origin_->Path(), destination_->Path());
    user::Choose(w.ListBoxTablasOrigen, "A");
    ASSERT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID=ID"}));

    struct Side {
        const char* name;
        const char* table;
        TestDatabase* database;
        QListWidget* tables;
        TListView* fields;
        data::TableCursor* browseTable;
    };
    for (const Side& side : {Side{"origin", "B", origin_.get(), w.ListBoxTablasOrigen, w.ListViewCamposOrigen,
                                  &DataModule().IBTableOrigen},
                             Side{"destination", "C", destination_.get(), w.ListBoxTablasDestino,
                                  w.ListViewCamposDestino, &DataModule().IBTableDestino}}) {
        SCOPED_TRACE(side.name);
        messages_.Clear();
        side.database->Execute(std::string("drop table ") + side.table);  // gone since the list was read
        user::Choose(side.tables, side.table);
        ASSERT_EQ(messages_.Errors().size(), 1u);
        ASSERT_FALSE(side.browseTable->Active());
        ASSERT_EQ(side.fields->topLevelItem(0)->text(0), "ID");  // still the fields of A

        side.database->Execute(std::string("create table ") + side.table + " (X integer, Y integer)");  // back
        user::Choose(side.tables, side.table);
        EXPECT_EQ(messages_.Errors().size(), 1u);
        EXPECT_TRUE(side.browseTable->Active());
        ASSERT_EQ(side.fields->topLevelItemCount(), 2);
        EXPECT_EQ(side.fields->topLevelItem(0)->text(0), "X");
        EXPECT_EQ(side.fields->topLevelItem(1)->text(0), "Y");
    }
}

TEST_F(MainWindowMappingTest, AListClickWithoutASelectedItemFailsWithTheListIndexError) {
    TFormMain& w = ShownWindow();
    w.ListBoxTablasOrigen->addItem("CLIENTES");
    w.ListBoxTablasDestino->addItem("CLIENTES");
    // A click that selects nothing (the item was unselected with Ctrl).
    for (QListWidget* list : {w.ListBoxTablasOrigen, w.ListBoxTablasDestino}) {
        messages_.Clear();
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        messages_.Clear();  // that click chose a table that the data module can't open
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        ASSERT_EQ(messages_.Errors().size(), 1u) << list->objectName().toStdString();
        EXPECT_EQ(messages_.Errors()[0], "List index out of bounds (-1)");
    }
}

TEST_F(MainWindowMappingTest, ATableThatCantBeOpenedKeepsTheFieldsShownBefore) {
    MakeDatabases({"create table A (ID integer)", "create table B (X integer)"}, {"create table A (ID integer)"});
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, origin_->Path(), destination_->Path());
    user::Choose(w.ListBoxTablasOrigen, "A");
    origin_->Execute("drop table B");  // gone since the list was read

    user::Choose(w.ListBoxTablasOrigen, "B");

    ASSERT_EQ(messages_.Errors().size(), 1u);
    EXPECT_FALSE(DataModule().IBTableOrigen.Active());
    EXPECT_EQ(DataModule().IBTableOrigen.TableName(), "B");
    ASSERT_EQ(w.ListViewCamposOrigen->topLevelItemCount(), 1);
    EXPECT_EQ(w.ListViewCamposOrigen->topLevelItem(0)->text(0), "ID");
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID=ID"}));
}

TEST_F(MainWindowMappingTest, ADragFromTheOriginFieldsPairsTheDestinationFieldDroppedOn) {
    TOLVANE_MAKE_SAMPLES(samples_);
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    QTreeWidgetItem* id = user::Field(w.ListViewCamposOrigen, "ID");
    QTreeWidgetItem* ciudad = user::Field(w.ListViewCamposOrigen, "CIUDAD");
    QTreeWidgetItem* codCliente = user::Field(w.ListViewCamposDestino, "COD_CLIENTE");
    QTreeWidgetItem* nombre = user::Field(w.ListViewCamposDestino, "NOMBRE");
    ASSERT_TRUE(id && ciudad && codCliente && nombre);
    const QPoint onCodCliente = w.ListViewCamposDestino->visualItemRect(codCliente).center();

    // Pressing on ID selects it, and its drag carries the list view it came from.
    user::Press(w.ListViewCamposOrigen, id);
    auto data = user::DragData(w.ListViewCamposOrigen, {id});
    ASSERT_TRUE(data->hasFormat(TListView::DragMimeType()));
    EXPECT_EQ(TListView::DragSource(data.get()), w.ListViewCamposOrigen);
    EXPECT_TRUE(user::DragAndDrop(w.ListViewCamposDestino, data.get(), onCodCliente));
    EXPECT_EQ(codCliente->text(1), "ID");

    // A drop on a paired field replaces its pairing.
    user::Press(w.ListViewCamposOrigen, ciudad);
    data = user::DragData(w.ListViewCamposOrigen, {ciudad});
    EXPECT_TRUE(user::DragAndDrop(w.ListViewCamposDestino, data.get(), w.ListViewCamposDestino->visualItemRect(nombre).center()));
    EXPECT_EQ(nombre->text(1), "CIUDAD");

    // Refused: below the last item, and drags that don't come from the origin fields.
    const QTreeWidgetItem* last = w.ListViewCamposDestino->topLevelItem(w.ListViewCamposDestino->topLevelItemCount() - 1);
    const QPoint belowItems(10, w.ListViewCamposDestino->visualItemRect(last).bottom() + 20);
    ASSERT_LT(belowItems.y(), w.ListViewCamposDestino->viewport()->height());
    EXPECT_FALSE(user::DragAndDrop(w.ListViewCamposDestino, data.get(), belowItems));
    auto fromDestination = user::DragData(w.ListViewCamposDestino, {nombre});
    EXPECT_FALSE(user::DragAndDrop(w.ListViewCamposDestino, fromDestination.get(), onCodCliente));
    QMimeData text;
    text.setText("ID");
    EXPECT_FALSE(user::DragAndDrop(w.ListViewCamposDestino, &text, onCodCliente));
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino),
              QStringList({"COD_CLIENTE=ID", "NOMBRE=CIUDAD", "CIUDAD=CIUDAD", "ALTA=ALTA", "SALDO=SALDO"}));

    // Two destination fields fed by one origin field give two lines.
    EXPECT_EQ(Mapping(w), std::vector<std::string>({"COD_CLIENTE=ID", "NOMBRE=CIUDAD", "CIUDAD=CIUDAD", "ALTA=ALTA",
                                                    "SALDO=SALDO"}));
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(MainWindowMappingTest, DragDataNamingAListViewThatIsGoneOrAnotherProcessHasNoSource) {
    auto view = std::make_unique<TListView>();
    auto* item = new QTreeWidgetItem(view.get(), QStringList{"ID"});
    auto data = user::DragData(view.get(), {item});
    ASSERT_EQ(TListView::DragSource(data.get()), view.get());
    view.reset();
    EXPECT_EQ(TListView::DragSource(data.get()), nullptr);
    QMimeData garbled;
    garbled.setData(TListView::DragMimeType(), "\x01\x02");
    EXPECT_EQ(TListView::DragSource(&garbled), nullptr);
}

TEST_F(MainWindowMappingTest, ClearingAPairingNeedsASelectedDestinationField) {
    MakeDatabases({"create table T (ID integer, NOMBRE varchar(10))"},
                  {"create table T (ID integer, NOMBRE varchar(10))"});
    TFormMain& w = ShownWindow();
    user::OpenDatabases(w, origin_->Path(), destination_->Path());
    user::Choose(w.ListBoxTablasOrigen, "T");
    ASSERT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID=ID", "NOMBRE=NOMBRE"}));

    w.Limpiarmapeo1->trigger();  // nothing selected
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID=ID", "NOMBRE=NOMBRE"}));

    user::Press(w.ListViewCamposDestino, user::Field(w.ListViewCamposDestino, "ID"));
    w.Limpiarmapeo1->trigger();
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino), QStringList({"ID", "NOMBRE=NOMBRE"}));
    EXPECT_EQ(Mapping(w), std::vector<std::string>({"NOMBRE=NOMBRE"}));

    user::Press(w.ListViewCamposDestino, user::Field(w.ListViewCamposDestino, "NOMBRE"));
    w.Limpiarmapeo1->trigger();
    EXPECT_TRUE(Mapping(w).empty());
    EXPECT_TRUE(messages_.All().empty());
}

TEST_F(MainWindowMappingTest, TheMappingListHasOneLinePerPairedFieldInTheDestinationOrder) {
    struct Case {
        const char* name;
        QStringList items;  // "FIELD" or "FIELD=ORIGIN", in list order
        std::vector<std::string> mapping;
    };
    const Case cases[] = {
        {"two of three paired", {"ID=CODIGO", "NOMBRE", "ALTA=FECHA"}, {"ID=CODIGO", "ALTA=FECHA"}},
        {"none paired", {"ID", "NOMBRE"}, {}},
        {"no fields", {}, {}},
        {"one origin for two", {"A=X", "B=X"}, {"A=X", "B=X"}},
        {"names as they stand", {" A =x y"}, {" A =x y"}},
    };
    TFormMain& w = MakeWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.ListViewCamposDestino->clear();
        for (const QString& line : c.items) {
            const qsizetype eq = line.indexOf('=');
            QStringList texts{eq < 0 ? line : line.left(eq)};
            if (eq >= 0) texts << line.mid(eq + 1);
            new QTreeWidgetItem(w.ListViewCamposDestino, texts);
        }
        EXPECT_EQ(Mapping(w), c.mapping);
    }
}

}  // namespace
}  // namespace tolvane::forms

namespace tolvane::forms {
namespace {

class MainWindowKeyboardTest : public test::WindowRun {};

TEST_F(MainWindowKeyboardTest, MovingTheSelectionWithTheKeyboardChoosesTheTable) {
    TempDir dir;
    TestDatabase origin(dir, "origen.fdb"), destination(dir, "destino.fdb");
    origin.Execute({"create table A (X integer)", "create table B (Y integer)"});
    destination.Execute({"create table B (Y integer, Z integer)"});
    TFormMain& w = test::user::ShowLarge(MakeWindow());
    test::user::OpenDatabases(w, origin.Path(), destination.Path());
    ASSERT_TRUE(messages_.All().empty());
    // Filling the lists chose nothing.
    EXPECT_EQ(DataModule().IBTableOrigen.TableName(), "");

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    test::user::Choose(w.ListBoxTablasOrigen, "A");
    ASSERT_EQ(DataModule().IBTableOrigen.TableName(), "A");
    const bool bBelow = w.ListBoxTablasOrigen->row(w.ListBoxTablasOrigen->findItems("B", Qt::MatchExactly).first()) >
                        w.ListBoxTablasOrigen->currentRow();
    QTest::keyClick(w.ListBoxTablasOrigen, bBelow ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_TRUE(messages_.All().empty());
    EXPECT_EQ(DataModule().IBTableOrigen.TableName(), "B");
    EXPECT_EQ(DataModule().IBTableDestino.TableName(), "B");  // chosen with it, by code
    EXPECT_EQ(w.ListViewCamposDestino->topLevelItemCount(), 2);
}

}  // namespace
}  // namespace tolvane::forms
