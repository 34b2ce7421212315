#include "forms/TFormErrores.h"

#include "forms/DBGrid.h"
#include "forms/DataSource.h"
#include "data/DataModule.h"
#include "platform/ErrorGuard.h"
#include "platform/ResourceSource.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace tolvane::forms {

TFormErrores* FormErrores = nullptr;

namespace {

// Message ids: the title of the reason column and the line of counts.
constexpr int kReasonTitle = 65171;
constexpr int kCountsLine = 65172;
// The line of counts of a run that updates or leaves existing rows.
constexpr int kOutcomeCountsLine = 65182;

}  // namespace

TFormErrores::TFormErrores(QWidget* owner) : TForm(owner) {
    setWindowFlag(Qt::Window);
    SetClosesOnEscape(true);
    LoadForm();
    Label1 = Component<QLabel>("Label1");
    DBGrid = Component<forms::DBGrid>("DBGrid");
    DataSourceResultado = Component<TDataSource>("DataSourceResultado");
    LabelCuentas = Component<QLabel>("LabelCuentas");
    DBGrid->SetDataSet(DataSourceResultado->DataSetObject());
    ShowReasonsAndCounts();
    // A list to read, not to fill in: the grid takes the colour of the
    // window's face.
    QPalette palette = DBGrid->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    DBGrid->setPalette(palette);
    FinishCreate();
}

TFormErrores::~TFormErrores() { FireDestroy(); }

void TFormErrores::ShowReasonsAndCounts() {
    const data::TDataModuleMain* dm = data::DataModuleMain;
    if (!dm) return;
    // Refusals holds one reason per row of the result table, in its order.
    DBGrid->GridModel()->SetRowNoteColumn(platform::LoadStr(kReasonTitle), [dm](int row) {
        if (row < 0 || row >= static_cast<int>(dm->Refusals.size())) return QString();
        return QString::fromStdString(dm->Refusals[static_cast<size_t>(row)].message);
    });
    const data::ImportTally& t = dm->LastImport;
    if (dm->ImportExistingRows.mode == data::ExistingRows::Refuse)
        LabelCuentas->setText(platform::FmtLoadStr(
            kCountsLine, {QString::number(t.read), QString::number(t.stored), QString::number(t.refused)}));
    else
        LabelCuentas->setText(platform::FmtLoadStr(
            kOutcomeCountsLine, {QString::number(t.read), QString::number(t.inserted), QString::number(t.updated),
                                 QString::number(t.skipped), QString::number(t.refused)}));
}

void TFormErrores::WidenToShowEveryColumn() {
    const QHeaderView* columns = DBGrid->horizontalHeader();
    const QHeaderView* rows = DBGrid->verticalHeader();
    const int needed = columns->length() + (rows->isHidden() ? 0 : rows->sizeHint().width()) +
                       2 * DBGrid->frameWidth() + DBGrid->verticalScrollBar()->sizeHint().width();
    if (needed <= width()) return;
    const QScreen* where = screen();
    if (!where) return;
    const QRect room = where->availableGeometry();
    const int frame = frameGeometry().width() - width();
    const int wide = std::min(needed, room.width() - frame);
    // Grown to the right; moved left only as far as the screen's edge asks.
    const int left = std::max(room.left(), std::min(x(), room.right() + 1 - wide - frame));
    setGeometry(left + (geometry().x() - x()), geometry().y(), wide, height());
}

void TFormErrores::ShowModal() {
    QEventLoop loop;
    modalLoop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    // Once shown, the window's frame is known, and kept on the screen too.
    WidenToShowEveryColumn();
    raise();
    activateWindow();
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
}

void TFormErrores::hideEvent(QHideEvent* event) {
    TForm::hideEvent(event);
    if (modalLoop_) modalLoop_->quit();
}

}  // namespace tolvane::forms
