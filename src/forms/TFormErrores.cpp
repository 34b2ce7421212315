#include "forms/TFormErrores.h"

#include "forms/DBGrid.h"
#include "forms/DataSource.h"
#include "data/DataModule.h"
#include "platform/ErrorGuard.h"
#include "platform/ResourceSource.h"

#include <QEventLoop>
#include <QLabel>
#include <QPalette>

namespace tolvane::forms {

TFormErrores* FormErrores = nullptr;

namespace {

// Message ids: the title of the reason column and the line of counts.
constexpr int kReasonTitle = 65171;
constexpr int kCountsLine = 65172;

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
    LabelCuentas->setText(platform::FmtLoadStr(
        kCountsLine, {QString::number(t.read), QString::number(t.stored), QString::number(t.refused)}));
}

void TFormErrores::ShowModal() {
    QEventLoop loop;
    modalLoop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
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
