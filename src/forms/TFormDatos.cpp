#include "forms/TFormDatos.h"

#include "data/DataModule.h"
#include "forms/DBGrid.h"
#include "forms/DataSource.h"
#include "platform/ErrorGuard.h"
#include "settings/IniPropSav.h"

namespace tolvane::forms {

TFormDatos* FormDatos = nullptr;

TFormDatos::TFormDatos(QWidget* owner) : TDataViewerForm(owner) {
    LoadForm();
    DBGrid = Component<forms::DBGrid>("DBGrid");
    DataSourceDatosOrigen = Component<TDataSource>("DataSourceDatosOrigen");
    INIPropSav = Component<settings::TINIPropSav>("INIPropSav");
    BindGrid(DBGrid, DataSourceDatosOrigen);

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
    platform::ConnectGuarded(DataSourceDatosOrigen, &TDataSource::StateChange, this, &TFormDatos::DataSourceDatosOrigenStateChange);
    FinishCreate();
}

TFormDatos::~TFormDatos() { FireDestroy(); }

void TFormDatos::FormCreate(QObject*) { FormDatos = this; }

void TFormDatos::FormShow(QObject*) { SetCaption(); }

void TFormDatos::DataSourceDatosOrigenStateChange(QObject*) { SetCaption(); }

void TFormDatos::FormClose(QObject*, TCloseAction& action) { action = TCloseAction::caFree; }

void TFormDatos::FormDestroy(QObject*) {
    if (FormDatos == this) FormDatos = nullptr;
}

void TFormDatos::SetCaption() {
    const data::TDataModuleMain& dm = DataModule();
    setWindowTitle(Caption(dm.IBDatabaseOrigen, dm.IBTableOrigen));
}

}  // namespace tolvane::forms
