#pragma once
// TDataViewerForm: what the two table viewers (TFormDatos, TFormDatosDestino)
// share. A viewer is a window of its own, owned by the main window; it shows
// one browse table of the data module in its grid and lets the user edit it.
// Its close handler says what closing does (a viewer frees itself), and its
// caption names the database and the table it shows.

#include "forms/Form.h"

#include <QString>

#include <functional>

namespace tolvane::data {
class Connection;
class TableCursor;
class TDataModuleMain;
}  // namespace tolvane::data

namespace tolvane::forms {

class DBGrid;
class TDataSource;

// What a window does once its close handler has run: stay open (caNone),
// hide (caHide, the default), free itself (caFree, later, once the event
// that closed it is over), or minimise (caMinimize).
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TDataViewerForm : public TForm {
    Q_OBJECT

public:
    // "<database name> - <table name>"; " - " when neither is set.
    static QString Caption(const data::Connection& database, const data::TableCursor& table);

    using TCloseHandler = std::function<void(QObject* sender, TCloseAction& action)>;
    // Runs when the window is asked to close, before it closes.
    TCloseHandler OnClose;

protected:
    // A window of its own, owned by owner (freed with it).
    explicit TDataViewerForm(QWidget* owner);

    // The data module, which must exist while a viewer does; throws
    // std::logic_error otherwise.
    static data::TDataModuleMain& DataModule();
    // Shows in grid the data set that source names. Failures of the grid
    // (a refused post or delete) go to the program's error box. Throws what
    // the data source throws for a name it can't resolve.
    static void BindGrid(DBGrid* grid, TDataSource* source);

    void closeEvent(QCloseEvent* event) override;
};

}  // namespace tolvane::forms
