#include "forms/Form.h"

#include "forms/FormsModule.h"
#include "platform/ErrorGuard.h"

namespace tolvane::forms {

TForm::TForm(QWidget* parent) : TFormBase(parent) {}

void TForm::LoadForm() {
    InitFormsModule();
    CreateFromDescription();
}

void TForm::FinishCreate() {
    NotifyLoaded();
    Fire(OnCreate);
}

void TForm::FireDestroy() {
    if (destroyFired_) return;
    destroyFired_ = true;
    Fire(OnDestroy);
}

void TForm::showEvent(QShowEvent* event) {
    TFormBase::showEvent(event);
    Fire(OnShow);
}

void TForm::hideEvent(QHideEvent* event) {
    TFormBase::hideEvent(event);
    Fire(OnHide);
}

void TForm::Fire(const THandler& handler) {
    if (handler) platform::Guard([&] { handler(this); });
}

}  // namespace tolvane::forms
