/*
 * Wires the parts that the table viewers have in common: the grid gets its data set, showing the
 * window refreshes the caption, and closing it runs through a close handler that picks the
 * outcome. SetUpViewer() installs FormShow and FormClose as handlers; closeEvent() later calls
 * OnClose and carries out the action it left behind.
 */
#include "forms/DataViewerForm.h"

#include "data/DataModule.h"
#include "forms/DBGrid.h"
#include "forms/DataSource.h"
#include "platform/ErrorGuard.h"
#include "settings/IniPropSav.h"

#include <QCloseEvent>

namespace tolvane::forms {

TDataViewerForm::TDataViewerForm(QWidget* owner) : TForm(owner) {
    // Owned by its owner, but a window beside it rather than a part of it.
    setWindowFlag(Qt::Window);
    SetClosesOnEscape(true);
}

QString TDataViewerForm::Caption(const data::Connection& database, const data::TableCursor& table) {
    return QString::fromStdString(database.DatabaseName()) + QStringLiteral(" - ") +
           QString::fromStdString(table.TableName());
}

void TDataViewerForm::SetUpViewer(TDataSource* source) {
    DBGrid = Component<forms::DBGrid>("DBGrid");
    INIPropSav = Component<settings::TINIPropSav>("INIPropSav");
    // Resolves the source's name, so a bad name throws here, before either handler is set.
    DBGrid->SetDataSet(source->DataSetObject());
    OnShow = [this](QObject* sender) { FormShow(sender); };
    OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

void TDataViewerForm::FormShow(QObject*) { SetCaption(); }

void TDataViewerForm::FormClose(QObject*, TCloseAction& action) { action = TCloseAction::caFree; }

void TDataViewerForm::SetCaption() { setWindowTitle(Caption(Database(), Table())); }

void TDataViewerForm::closeEvent(QCloseEvent* event) {
    // Without a handler the window is merely hidden. The handler gets the action by reference;
    // FormClose changes it to caFree, so a viewer is deleted.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) platform::Guard([&] { OnClose(this, action); });
    switch (action) {
        case TCloseAction::caNone:
            event->ignore();
            return;
        case TCloseAction::caHide:
            event->accept();
            return;
        case TCloseAction::caFree:
            event->accept();
            // Not at once: the close may come from inside one of its own handlers.
            deleteLater();
            return;
        case TCloseAction::caMinimize:
            // Accepting the event would hide the window, so it is refused and the window minimised
            // instead.
            event->ignore();
            showMinimized();
            return;
    }
}

}  // namespace tolvane::forms
