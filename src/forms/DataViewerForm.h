#pragma once
// TDataViewerForm: what the two table viewers (TFormDatos, TFormDatosDestino)
// share. A viewer is a window of its own, owned by the main window; it shows
// one browse table of the data module in its grid, where the user edits it.
// Its caption names the database and the table it shows; closing it frees
// it. Escape closes it once the grid has no edit left to cancel.
//
// A viewer's constructor calls, in this order: LoadForm(), SetUpViewer()
// with its data source, its own handlers, then FinishCreate().

#include "forms/Form.h"

#include <QString>

#include <functional>

namespace tolvane::data {
class Connection;
class TableCursor;
class TDataModuleMain;
}  // namespace tolvane::data

namespace tolvane::settings {
class TINIPropSav;
}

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

    // The components both viewers have, owned by the window.
    forms::DBGrid* DBGrid = nullptr;
    settings::TINIPropSav* INIPropSav = nullptr;

    using TCloseHandler = std::function<void(QObject* sender, TCloseAction& action)>;
    // Runs when the window is asked to close, before it closes.
    TCloseHandler OnClose;

    // Sets the caption.
    void FormShow(QObject* sender);
    // Frees the window once it is closed.
    void FormClose(QObject* sender, TCloseAction& action);

protected:
    // A window of its own, owned by owner (freed with it).
    explicit TDataViewerForm(QWidget* owner);

    // The side's connection and browse table, which the caption names.
    virtual const data::Connection& Database() const = 0;
    virtual const data::TableCursor& Table() const = 0;

    // Finds DBGrid and INIPropSav, shows in the grid the data set that
    // source names and binds FormShow and FormClose. Failures of the grid (a
    // refused post or delete) go to the program's error box. Throws
    // ResourceError when a component is missing or source names a data set
    // the data module doesn't have.
    void SetUpViewer(TDataSource* source);
    void SetCaption();

    void closeEvent(QCloseEvent* event) override;
};

}  // namespace tolvane::forms
