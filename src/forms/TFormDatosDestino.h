#pragma once
// TFormDatosDestino: the destination viewer. Shows the destination browse table (IBTableDestino of the
// data module) in a grid where the user edits it: a row is posted when the
// user leaves it, and every post and delete is committed at once by the data
// module. Non-modal, at most one at a time, reached through FormDatosDestino; it
// frees itself when closed. Its caption names the database and the table,
// and follows the table picked in the main window.

#include "forms/DataViewerForm.h"

namespace tolvane::forms {

class TFormDatosDestino : public TDataViewerForm {
    Q_OBJECT

public:
    // Builds the window from its description, owned by owner, and runs its
    // creation handler (which sets FormDatosDestino) and then its form-state
    // saver's load. The data module must exist. Throws ResourceError when the
    // description can't be read or lacks a component, or names a data set
    // the data module doesn't have.
    explicit TFormDatosDestino(QWidget* owner);
    // Runs the saver's save and the destruction handler (which clears
    // FormDatosDestino) while every component exists.
    ~TFormDatosDestino() override;

    // Its own component; DBGrid and INIPropSav are the viewers' common ones.
    TDataSource* DataSourceDestino;

    void FormCreate(QObject* sender);
    void DataSourceDestinoStateChange(QObject* sender);
    void FormDestroy(QObject* sender);

protected:
    const data::Connection& Database() const override;
    const data::TableCursor& Table() const override;
};

// The destination viewer while it exists; null otherwise.
extern TFormDatosDestino* FormDatosDestino;

}  // namespace tolvane::forms
