/*
 * Ties the shared data viewer to the destination table, in the same order as the origin viewer:
 * load the form, find the data source, set the handlers, finish.
 */
#include "forms/TFormDatosDestino.h"

#include "data/DataModule.h"
#include "forms/DataSource.h"
#include "platform/ErrorGuard.h"

namespace tolvane::forms {

TFormDatosDestino* FormDatosDestino = nullptr;

TFormDatosDestino::TFormDatosDestino(QWidget* owner) : TDataViewerForm(owner) {
    LoadForm();
    DataSourceDestino = Component<TDataSource>("DataSourceDestino");
    SetUpViewer(DataSourceDestino);
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
    platform::ConnectGuarded(DataSourceDestino, &TDataSource::StateChange, this, &TFormDatosDestino::DataSourceDestinoStateChange);
    FinishCreate();
}

// Fired here rather than left to the base class, because the handler calls a method of this class,
// whose part of the object is gone once this destructor ends.
TFormDatosDestino::~TFormDatosDestino() { FireDestroy(); }

void TFormDatosDestino::FormCreate(QObject*) { FormDatosDestino = this; }

// Each state change of the data source sets the caption afresh.
void TFormDatosDestino::DataSourceDestinoStateChange(QObject*) { SetCaption(); }

void TFormDatosDestino::FormDestroy(QObject*) {
    if (FormDatosDestino == this) FormDatosDestino = nullptr;
}

const data::Connection& TFormDatosDestino::Database() const { return DataModule().IBDatabaseDestino; }

const data::TableCursor& TFormDatosDestino::Table() const { return DataModule().IBTableDestino; }

}  // namespace tolvane::forms
