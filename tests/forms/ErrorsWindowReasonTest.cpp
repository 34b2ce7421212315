// The errors window after an import that refused rows: the origin's columns
// as they are, then the reason of each row (its first line in the cell, the
// whole text as the tooltip), and the run's counts under the grid; in the
// built-in texts and in the English module.

#include "MainWindowFixture.h"

#include "../startup/LanguageModules.h"
#include "forms/DBGrid.h"
#include "forms/TFormErrores.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>

namespace tolvane::forms {
namespace {

namespace user = test::user;

struct Seen {
    bool shown = false;
    QString caption;
    QStringList columns;
    std::vector<QStringList> rows;  // display texts, every column
    QStringList toolTips;           // of the reason column
    bool reasonEditable = true;
    bool reasonReadsWhole = false;  // the column is as wide as each first line
    int width = 0;
    bool everyColumnInView = false;  // or the window as wide as the screen lets it be
    bool withinScreen = false;
    QString counts;
};

class ErrorsWindowReasonTest : public test::SamplesWindowRun {
protected:
    void ReadAndClose() {
        test::WhenModalShown<TFormErrores>([this](TFormErrores* window) {
            seen_.shown = true;
            seen_.caption = window->windowTitle();
            QAbstractItemModel* model = window->DBGrid->model();
            while (model->canFetchMore({})) model->fetchMore({});
            const int last = model->columnCount() - 1;
            for (int c = 0; c < model->columnCount(); ++c)
                seen_.columns << model->headerData(c, Qt::Horizontal).toString();
            seen_.reasonReadsWhole = true;
            const QFontMetrics metrics = window->DBGrid->fontMetrics();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c <= last; ++c) row << model->index(r, c).data().toString();
                seen_.rows.push_back(row);
                seen_.toolTips << model->index(r, last).data(Qt::ToolTipRole).toString();
                if (window->DBGrid->columnWidth(last) < metrics.horizontalAdvance(row.back()))
                    seen_.reasonReadsWhole = false;
            }
            seen_.reasonEditable = model->rowCount() > 0 && (model->flags(model->index(0, last)) & Qt::ItemIsEditable);
            seen_.counts = window->LabelCuentas->text();
            const QRect room = window->screen()->availableGeometry();
            seen_.width = window->width();
            seen_.withinScreen = room.contains(window->frameGeometry());
            seen_.everyColumnInView =
                window->DBGrid->horizontalHeader()->length() <= window->DBGrid->viewport()->width() ||
                window->frameGeometry().width() == room.width();
            window->close();
        });
    }

    Seen seen_;
};

struct LanguageCase {
    bool english;
    const char* caption;
    const char* reasonTitle;
    const char* counts;
};

// Each test in the built-in texts and in the English module.
class ErrorsWindowReasonByLanguage : public ErrorsWindowReasonTest,
                                     public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override {
        ErrorsWindowReasonTest::SetUp();
        if (IsSkipped() || !GetParam().english) return;
        const QString module = test::BuiltEnglishModule();
        if (!QFileInfo::exists(module)) GTEST_SKIP() << module.toStdString() << " is not built";
        platform::ResourceSource::Set(platform::ResourceModule::LoadFile(module));
    }
};

TEST_P(ErrorsWindowReasonByLanguage, TheReasonStandsBesideEachRefusedRow) {
    const LanguageCase& c = GetParam();
    TFormMain& w = user::ShowLarge(MakeWindow());
    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");  // pairs the destination CLIENTES, whose CHECK refuses 37 and 84
    ReadAndClose();

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    for (const auto& m : messages_.All()) ADD_FAILURE() << m.text.toStdString();
    ASSERT_TRUE(seen_.shown);
    EXPECT_EQ(seen_.caption, c.caption);
    EXPECT_EQ(seen_.columns, QStringList({"ID", "NOMBRE", "CIUDAD", "ALTA", "SALDO", c.reasonTitle}));
    // The result table keeps the origin's columns; the reason is the grid's.
    EXPECT_EQ(DataModule().ResultadoTable.FieldCount(), 5);
    ASSERT_EQ(seen_.rows.size(), 2u);
    const QString firstLine = "Operation violates CHECK constraint CHK_CLIENTES_SALDO on view or table CLIENTES";
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(seen_.rows[r][0], r == 0 ? "84" : "37");  // the most recent first
        EXPECT_TRUE(seen_.rows[r][4].startsWith("-"));  // the negative SALDO the CHECK refuses
        EXPECT_EQ(seen_.rows[r][5], firstLine);
        EXPECT_EQ(seen_.toolTips[r], QString::fromStdString(DataModule().Refusals[r].message));
        EXPECT_TRUE(seen_.toolTips[r].startsWith(firstLine + "\n")) << seen_.toolTips[r].toStdString();
    }
    EXPECT_TRUE(seen_.reasonReadsWhole);
    EXPECT_FALSE(seen_.reasonEditable);
    // The designed window is too narrow for the reasons: it grows to show them.
    EXPECT_GT(seen_.width, 491);
    EXPECT_TRUE(seen_.everyColumnInView);
    EXPECT_TRUE(seen_.withinScreen);
    EXPECT_EQ(seen_.counts, c.counts);
}

// A value the destination field can't take refuses its row, never a NULL in
// its place: the row stands with its origin values and the reason, which
// names the field and what is wrong with the value.
TEST_P(ErrorsWindowReasonByLanguage, AValueThatDoesntConvertStandsWithItsReason) {
    const LanguageCase& c = GetParam();
    // SALDO goes up to 9999.99; a NUMERIC(4,2) holds up to 327.67.
    test::TestDatabase(samples_.Destination(), "SYSDBA", "masterkey")
        .Execute("create table CIFRAS (ID integer not null primary key, NOMBRE varchar(60), SALDO numeric(4,2))");
    TFormMain& w = user::ShowLarge(MakeWindow());
    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CIFRAS");
    ReadAndClose();

    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);

    for (const auto& m : messages_.All()) ADD_FAILURE() << m.text.toStdString();
    ASSERT_EQ(choices_.All().size(), 1u);  // the check said numbers may not fit; imported anyway
    ASSERT_TRUE(seen_.shown);
    const int stored = static_cast<int>(test::CommittedRows(samples_.Destination(), "CIFRAS").size());
    const int refused = 120 - stored;
    ASSERT_GT(refused, 0);
    ASSERT_GT(stored, 0);
    ASSERT_EQ(seen_.rows.size(), static_cast<size_t>(refused));
    data::MemoryTable& result = DataModule().ResultadoTable;
    for (int r = 0; r < refused; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(seen_.rows[static_cast<size_t>(r)][5],
                  "Field 'SALDO' can't hold the value: the number is out of its range, -327.68 to 327.67");
        // The row as the origin holds it.
        const data::Decimal saldo = result.GetValueAt(r, 4).AsDecimal();
        EXPECT_GT(std::abs(saldo.unscaled), 32767);
        EXPECT_EQ(seen_.rows[static_cast<size_t>(r)][0], QString::fromStdString(result.GetValueAt(r, 0).ToText()));
    }
    const QString counts = c.english ? "120 records read: %1 stored, %2 refused."
                                     : "Leídos 120 registros: %1 guardados, %2 rechazados.";
    EXPECT_EQ(seen_.counts, counts.arg(stored).arg(refused));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ErrorsWindowReasonByLanguage,
    ::testing::Values(LanguageCase{false, "Tabla CLIENTES. 118 registros correctos", "Motivo",
                                   "Leídos 120 registros: 118 guardados, 2 rechazados."},
                      LanguageCase{true, "Table CLIENTES. 118 records correct", "Reason",
                                   "120 records read: 118 stored, 2 refused."}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        return std::string(info.param.english ? "English" : "Spanish");
    });

}  // namespace
}  // namespace tolvane::forms
