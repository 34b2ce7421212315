// "Importar Tabla" checks the pairing first: a pairing that would refuse
// every row or may lose data is asked about, in the window's language; a
// pairing without findings imports as before, asking nothing.

#include "MainWindowFixture.h"

#include "../startup/LanguageModules.h"
#include "forms/DBGrid.h"
#include "forms/MappingFindingsText.h"
#include "forms/TFormErrores.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QRadioButton>
#include <QTreeWidgetItem>

namespace tolvane::forms {
namespace {

namespace user = test::user;

// Drives the main window over the sample databases: a test chooses an origin and a destination
// table, edits the pairings in column 1 of the destination field list and clicks BitBtn2. The
// outcome is read from three places: choices_ holds the questions asked and gives the answer,
// messages_ holds the messages shown, and the destination database holds the stored rows. The
// answer has to be set before the click, because the question is put and answered while the click
// is being handled. The wording for long lists of findings is tested apart, on findings built by
// hand.
class MainWindowMappingCheckTest : public test::SamplesWindowRun {
protected:
    int DestinationRows(const std::string& table) {
        return static_cast<int>(test::CommittedRows(samples_.Destination(), table).size());
    }
    // Closes the errors window once shown, counting its rows.
    void CloseTheErrorsWindow(int& rows) {
        // Has to be called before the click that imports: the errors window is modal, so that
        // click returns only after this callback has closed it. The callback keeps a reference to
        // rows, which must therefore outlive the click.
        test::WhenModalShown<TFormErrores>([&rows](TFormErrores* window) {
            // The model may hand out its rows in portions, and rowCount() counts just those
            // fetched so far, so everything is fetched before counting.
            QAbstractItemModel* model = window->DBGrid->model();
            while (model->canFetchMore({})) model->fetchMore({});
            rows = model->rowCount();
            window->close();
        });
    }

};

TEST_F(MainWindowMappingCheckTest, APairingWithoutFindingsAsksNothing) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    // Pairing by name leaves COD_CLIENTE empty, as the origin has no field of that name; this
    // fills the one gap.
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");  // COD_CLIENTE=ID
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(choices_.All().empty());
    ASSERT_EQ(messages_.Informations().size(), 1u);
    EXPECT_EQ(messages_.Informations()[0], "Importación realizada. 120 registros importados.");
}

// COD_CLIENTE is NOT NULL and left unpaired: every row would be refused.
TEST_F(MainWindowMappingCheckTest, AnUnpairedNotNullFieldIsAskedAboutFirst) {
    struct Case {
        bool importAnyway;
        int storedRows;
        int refusedShown;  // rows of the errors window, -1 when it isn't shown
    };
    // Nothing is stored in either case, but for different reasons: cancelling imports nothing,
    // while importing anyway has all 120 rows refused, which the errors window then lists. The
    // cancelled case runs first, so an open ResultadoTable can't be left over from the other one.
    const Case cases[] = {{false, 0, -1}, {true, 0, 120}};
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.importAnyway);
        choices_.answer = c.importAnyway;
        // Stays -1 unless the errors window really opens, which tells "not shown" from "shown with
        // no rows".
        int shown = -1;
        if (c.refusedShown >= 0) CloseTheErrorsWindow(shown);
        // The recorded questions pile up over both cases, so the check is for one more than before
        // the click.
        const size_t asked = choices_.All().size();

        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

        ASSERT_EQ(choices_.All().size(), asked + 1);
        const auto& q = choices_.All().back();
        EXPECT_EQ(q.text,
                  "La importación con estos emparejamientos puede rechazar filas o perder datos:\n"
                  "\u2022 COD_CLIENTE INTEGER es NOT NULL y no tiene campo de origen: se rechazarán todas las filas");
        EXPECT_EQ(q.go, "Importar igualmente");
        EXPECT_EQ(q.stop, "Cancelar");
        EXPECT_TRUE(messages_.All().empty());
        EXPECT_EQ(shown, c.refusedShown);
        EXPECT_EQ(DataModule().ResultadoTable.Active(), c.importAnyway);
        EXPECT_EQ(DestinationRows("CLIENTES2"), c.storedRows);
        EXPECT_TRUE(w.isEnabled());
    }
}

TEST_F(MainWindowMappingCheckTest, TheQuestionComesFromTheLanguageModule) {
    const QString module = test::BuiltEnglishModule();
    if (!QFileInfo::exists(module)) GTEST_SKIP() << module.toStdString() << " is not built";
    platform::ResourceSource::Set(platform::ResourceModule::LoadFile(module));
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");
    // Replaces the pairing ALTA=ALTA made by name. NOMBRE now feeds two destination fields, which
    // is no finding in itself: the question below has a single bullet.
    w.ListViewCamposDestino->topLevelItem(3)->setText(1, "NOMBRE");  // ALTA (DATE) <- NOMBRE (VARCHAR(60))
    choices_.answer = false;
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(choices_.All().size(), 1u);
    EXPECT_EQ(choices_.All()[0].text,
              "Importing with these pairings may refuse rows or lose data:\n"
              "\u2022 ALTA DATE <- NOMBRE VARCHAR(60): rows whose texts don't read as a number, date or TRUE/FALSE are "
              "refused");
    EXPECT_EQ(choices_.All()[0].go, "Import anyway");
    EXPECT_EQ(choices_.All()[0].stop, "Cancel");
    EXPECT_EQ(DestinationRows("CLIENTES2"), 0);
}

// Many findings: the box lists the first ones and counts the rest.
class MappingQuestionTextTest : public test::WindowRun {};

TEST_F(MappingQuestionTextTest, ManyFindingsAreCountedAfterTheFirstOnes) {
    struct Case {
        size_t findings;
        int listed;
        QString lastLine;
    };
    // The limit itself is the edge: with exactly kMostFindingLines findings the last line is still
    // a finding, F15, so this row also pins the constant at 15. With 20 findings, 15 are listed
    // and the last line counts the other 5.
    const Case cases[] = {
        {1, 1, QString::fromUtf8("\u2022 F1 INTEGER es NOT NULL y no tiene campo de origen: se rechazarán todas las filas")},
        {kMostFindingLines, static_cast<int>(kMostFindingLines),
         QString::fromUtf8("\u2022 F15 INTEGER es NOT NULL y no tiene campo de origen: se rechazarán todas las filas")},
        {kMostFindingLines + 5, static_cast<int>(kMostFindingLines), QString::fromUtf8("... y 5 más")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.findings);
        std::vector<data::MappingFinding> findings;
        for (size_t i = 1; i <= c.findings; ++i)
            findings.push_back({data::FindingKind::UnpairedNotNull, data::FindingSeverity::RefusesEveryRow,
                                "F" + std::to_string(i), "", "INTEGER", "", "", ""});
        const QStringList lines = MappingQuestionText(findings).split('\n');
        // Just the findings start with a bullet, so the heading and the closing count stay out of
        // this number.
        EXPECT_EQ(lines.filter(QString::fromUtf8("\u2022 ")).size(), c.listed);
        EXPECT_EQ(lines.last(), c.lastLine);
    }
}

// With "Actualizar" or "Dejar", rows are found by the destination's primary
// key or by the fields marked as key fields; a key field without an origin
// field is asked about first.
TEST_F(MainWindowMappingCheckTest, AKeyFieldWithoutAnOriginFieldIsAskedAbout) {
    TFormMain& w = OpenSamples();
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    QTest::mouseClick(w.RadioButtonActualizar, Qt::LeftButton);
    choices_.answer = false;

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    // One question carries both findings: COD_CLIENTE is reported once as a key field and once as
    // a NOT NULL field.
    ASSERT_EQ(choices_.All().size(), 1u);
    EXPECT_EQ(choices_.All()[0].text,
              "La importación con estos emparejamientos puede rechazar filas o perder datos:\n"
              "\u2022 El campo clave COD_CLIENTE INTEGER no tiene campo de origen: no se pueden encontrar las filas "
              "existentes; no se importará nada\n"
              "\u2022 COD_CLIENTE INTEGER es NOT NULL y no tiene campo de origen: se rechazarán todas las filas");

    // NOMBRE marked as the key instead, COD_CLIENTE paired: nothing to ask.
    QTreeWidgetItem* nombre = user::Field(w.ListViewCamposDestino, "NOMBRE");
    w.ListViewCamposDestino->setCurrentItem(nombre);
    // The menu isn't opened here, so its signal is emitted by hand; that sets the check mark of
    // Campoclave1 from the current field, which is why the current item is set first.
    w.PopupMenuCamposDestino->aboutToShow();
    EXPECT_FALSE(w.Campoclave1->isChecked());
    w.Campoclave1->trigger();
    EXPECT_TRUE(nombre->font(0).bold());
    w.ListViewCamposDestino->topLevelItem(0)->setText(1, "ID");  // COD_CLIENTE=ID
    EXPECT_EQ(w.KeyFields(), std::vector<std::string>{"NOMBRE"});

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    // Still the one question from before. The answer is still false, so a second question would
    // also have stopped this import.
    EXPECT_EQ(choices_.All().size(), 1u);
    ASSERT_EQ(messages_.Informations().size(), 1u);
    // All 120 are inserted because the cancelled import left CLIENTES2 empty.
    EXPECT_EQ(messages_.Informations()[0],
              "Importación realizada. 120 registros importados: 120 insertados, 0 actualizados, 0 dejados.");
    EXPECT_EQ(DataModule().ImportExistingRows.key, std::vector<std::string>{"NOMBRE"});

    // Unmarked again: the primary key, now paired, finds every row.
    w.PopupMenuCamposDestino->aboutToShow();
    EXPECT_TRUE(w.Campoclave1->isChecked());
    w.Campoclave1->trigger();
    EXPECT_FALSE(nombre->font(0).bold());
    EXPECT_TRUE(w.KeyFields().empty());
    // Depends on the rows stored by the import above: the same 120 are now found through
    // COD_CLIENTE, so each is updated and none inserted.
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(messages_.Informations().size(), 2u);
    EXPECT_EQ(messages_.Informations()[1],
              "Importación realizada. 120 registros importados: 0 insertados, 120 actualizados, 0 dejados.");
}

}  // namespace
}  // namespace tolvane::forms
