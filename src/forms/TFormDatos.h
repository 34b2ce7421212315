#pragma once
// TFormDatos: the origin viewer. Shows the origin browse table (IBTableOrigen of the
// data module) in a grid where the user edits it: a row is posted when the
// user leaves it, and every post and delete is committed at once by the data
// module. Non-modal, at most one at a time, reached through FormDatos; it
// frees itself when closed. Its caption names the database and the table,
// and follows the table picked in the main window.

#include "forms/DataViewerForm.h"

namespace tolvane::forms {

class TFormDatos : public TDataViewerForm {
    Q_OBJECT

public:
    // Builds the window from its description, owned by owner, and runs its
    // creation handler (which sets FormDatos) and then its form-state
    // saver's load. The data module must exist. Throws ResourceError when the
    // description can't be read or lacks a component, or names a data set
    // the data module doesn't have.
    explicit TFormDatos(QWidget* owner);
    // Runs the saver's save and the destruction handler (which clears
    // FormDatos) while every component exists.
    ~TFormDatos() override;

    // Its own component; DBGrid and INIPropSav are the viewers' common ones.
    TDataSource* DataSourceDatosOrigen;

    void FormCreate(QObject* sender);
    void DataSourceDatosOrigenStateChange(QObject* sender);
    void FormDestroy(QObject* sender);

protected:
    const data::Connection& Database() const override;
    const data::TableCursor& Table() const override;
};

// The origin viewer while it exists; null otherwise.
extern TFormDatos* FormDatos;

}  // namespace tolvane::forms
