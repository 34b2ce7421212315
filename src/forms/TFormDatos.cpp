/*
 * Ties the shared data viewer to the origin table: the constructor loads the form, finds its data
 * source and hooks up the handlers, and two overrides supply the origin's connection and cursor.
 */
#include "forms/TFormDatos.h"

#include "data/DataModule.h"
#include "forms/DataSource.h"
#include "platform/ErrorGuard.h"

namespace tolvane::forms {

TFormDatos* FormDatos = nullptr;

TFormDatos::TFormDatos(QWidget* owner) : TDataViewerForm(owner) {
    LoadForm();
    DataSourceDatosOrigen = Component<TDataSource>("DataSourceDatosOrigen");
    SetUpViewer(DataSourceDatosOrigen);
    // Both handlers must be set before FinishCreate, which runs the creation one.
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
    platform::ConnectGuarded(DataSourceDatosOrigen, &TDataSource::StateChange, this, &TFormDatos::DataSourceDatosOrigenStateChange);
    FinishCreate();
}

TFormDatos::~TFormDatos() { FireDestroy(); }

void TFormDatos::FormCreate(QObject*) { FormDatos = this; }

void TFormDatos::DataSourceDatosOrigenStateChange(QObject*) { SetCaption(); }

void TFormDatos::FormDestroy(QObject*) {
    // Clears the pointer only if it still names this viewer, so a newer one stays reachable.
    if (FormDatos == this) FormDatos = nullptr;
}

const data::Connection& TFormDatos::Database() const { return DataModule().IBDatabaseOrigen; }

const data::TableCursor& TFormDatos::Table() const { return DataModule().IBTableOrigen; }

}  // namespace tolvane::forms
