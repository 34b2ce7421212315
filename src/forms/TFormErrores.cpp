#include "forms/TFormErrores.h"

#include "forms/DBGrid.h"
#include "forms/DataSource.h"

#include <QEventLoop>
#include <QLabel>
#include <QPalette>

namespace tolvane::forms {

TFormErrores* FormErrores = nullptr;

TFormErrores::TFormErrores(QWidget* owner) : TForm(owner) {
    setWindowFlag(Qt::Window);
    SetClosesOnEscape(true);
    LoadForm();
    Label1 = Component<QLabel>("Label1");
    DBGrid = Component<forms::DBGrid>("DBGrid");
    DataSourceResultado = Component<TDataSource>("DataSourceResultado");
    DBGrid->SetDataSet(DataSourceResultado->DataSetObject());
    // A list to read, not to fill in: the grid takes the colour of the
    // window's face.
    QPalette palette = DBGrid->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    DBGrid->setPalette(palette);
    FinishCreate();
}

TFormErrores::~TFormErrores() { FireDestroy(); }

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
