#pragma once
// TFormErrores: the import-errors window. Lists, read-only, the origin rows
// that the destination refused in the last import (ResultadoTable of the
// data module, the most recently refused first), one column per origin
// field and a last one with the reason each row was refused; below the grid,
// the run's counts (rows read, stored, refused). The import command creates
// it owned by the main window, sets its caption, shows it modally and frees
// it; FormErrores names it meanwhile. Escape closes it.

#include "forms/Form.h"

class QEventLoop;
class QLabel;

namespace tolvane::forms {

class DBGrid;
class TDataSource;

class TFormErrores : public TForm {
    Q_OBJECT

public:
    // Builds the window from its description, owned by owner (a window of
    // its own). The data module must exist. Throws ResourceError when the
    // description can't be read or lacks a component.
    explicit TFormErrores(QWidget* owner);
    ~TFormErrores() override;

    // The components, owned by the window, named as in its description.
    QLabel* Label1;
    forms::DBGrid* DBGrid;
    TDataSource* DataSourceResultado;
    QLabel* LabelCuentas;

    // Shows the window modally: no other window of the program takes input
    // until it is closed. Returns once it is closed.
    void ShowModal();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The reason column of the grid and the counts line, from the data
    // module's last import.
    void ShowReasonsAndCounts();
    // Grows the window sideways, within its screen, until every column of
    // the grid is in view, the reasons included.
    void WidenToShowEveryColumn();

    QEventLoop* modalLoop_ = nullptr;
};

// The import-errors window while the import command shows it; null otherwise.
extern TFormErrores* FormErrores;

}  // namespace tolvane::forms
