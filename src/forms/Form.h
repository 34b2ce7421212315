#pragma once
// TForm: the base of the program's windows. A window built from its
// description (platform::TFormBase) that offers its creation, show, hide and
// destruction events to the components on it (settings::TFormHooks): a
// component that takes one over, as the form-state saver does, keeps the
// handler that was there and calls it itself. Every handler runs through the
// error guard, so a failure is shown and the window goes on being created,
// shown, hidden or destroyed.
//
// A window's constructor calls, in this order: LoadForm(), then finds its
// components and sets its own handlers, then FinishCreate(). Its destructor
// calls FireDestroy() first, while every component still exists.

#include "platform/FormBase.h"
#include "settings/FormHooks.h"

namespace tolvane::data {
class TDataModuleMain;
}

namespace tolvane::forms {

class TForm : public platform::TFormBase, public settings::TFormHooks {
    Q_OBJECT

protected:
    explicit TForm(QWidget* parent = nullptr);

    // Builds the window from its description (see TFormBase).
    void LoadForm();
    // The end of creation: the components' Loaded() (the saver takes over
    // its events there), then OnCreate.
    void FinishCreate();
    // OnDestroy, once.
    void FireDestroy();
    // Makes Escape close the window, as it closes a dialog: an Escape that
    // nothing inside took for itself (a grid cancelling an edit takes it).
    void SetClosesOnEscape(bool closes) { closesOnEscape_ = closes; }

    // The one data module (data::DataModuleMain), which every window works
    // on and which must exist while a window does; throws std::logic_error
    // otherwise.
    static data::TDataModuleMain& DataModule();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FireGuarded(const THandler& handler);
    bool destroyFired_ = false;
    bool closesOnEscape_ = false;
};

}  // namespace tolvane::forms
