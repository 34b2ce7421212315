/*
 * Runs a window's life-cycle events through one guarded path, so a handler's exception doesn't
 * escape into Qt's event delivery. LoadForm() registers the component classes before the
 * description that names them is read, and FinishCreate() lets components hook the events before
 * OnCreate fires.
 */
#include "forms/Form.h"

#include "data/DataModule.h"
#include "forms/FormsModule.h"
#include "platform/ErrorGuard.h"

#include <QKeyEvent>

#include <stdexcept>

namespace tolvane::forms {

TForm::TForm(QWidget* parent) : TFormBase(parent) {}

void TForm::LoadForm() {
    InitFormsModule();
    CreateFromDescription();
}

void TForm::FinishCreate() {
    NotifyLoaded();
    FireGuarded(OnCreate);
}

data::TDataModuleMain& TForm::DataModule() {
    if (!data::DataModuleMain) throw std::logic_error("The data module does not exist");
    return *data::DataModuleMain;
}

void TForm::FireDestroy() {
    if (destroyFired_) return;
    // Set before the handler runs, so a nested call can't fire OnDestroy twice.
    destroyFired_ = true;
    FireGuarded(OnDestroy);
}

void TForm::showEvent(QShowEvent* event) {
    TFormBase::showEvent(event);
    FireGuarded(OnShow);
}

void TForm::hideEvent(QHideEvent* event) {
    TFormBase::hideEvent(event);
    FireGuarded(OnHide);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Only a plain Escape closes; Shift+Escape goes to the base class. close() still passes
    // through closeEvent().
    if (closesOnEscape_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    TFormBase::keyPressEvent(event);
}

void TForm::FireGuarded(const THandler& handler) {
    if (handler) platform::Guard([&] { Fire(handler, this); });
}

}  // namespace tolvane::forms
