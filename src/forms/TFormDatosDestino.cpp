#include "forms/TFormDatosDestino.h"

#include "data/DataModule.h"
#include "forms/DBGrid.h"
#include "forms/DataSource.h"
#include "platform/ErrorGuard.h"
#include "settings/IniPropSav.h"

namespace tolvane::forms {

TFormDatosDestino* FormDatosDestino = nullptr;

TFormDatosDestino::TFormDatosDestino(QWidget* owner) : TDataViewerForm(owner) {
    LoadForm();
    DBGrid = Component<forms::DBGrid>("DBGrid");
    DataSourceDestino = Component<TDataSource>("DataSourceDestino");
    INIPropSav = Component<settings::TINIPropSav>("INIPropSav");
    BindGrid(DBGrid, DataSourceDestino);

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
    platform::ConnectGuarded(DataSourceDestino, &TDataSource::StateChange, this, &TFormDatosDestino::DataSourceDestinoStateChange);
    FinishCreate();
}

TFormDatosDestino::~TFormDatosDestino() { FireDestroy(); }

void TFormDatosDestino::FormCreate(QObject*) { FormDatosDestino = this; }

void TFormDatosDestino::FormShow(QObject*) { SetCaption(); }

void TFormDatosDestino::DataSourceDestinoStateChange(QObject*) { SetCaption(); }

void TFormDatosDestino::FormClose(QObject*, TCloseAction& action) { action = TCloseAction::caFree; }

void TFormDatosDestino::FormDestroy(QObject*) {
    if (FormDatosDestino == this) FormDatosDestino = nullptr;
}

void TFormDatosDestino::SetCaption() {
    const data::TDataModuleMain& dm = DataModule();
    setWindowTitle(Caption(dm.IBDatabaseDestino, dm.IBTableDestino));
}

}  // namespace tolvane::forms
