/*
 * Logic of the new-dictionary name dialog. It is the port's handler from construction to
 * destruction. On show it fills the captions and the default name, the two buttons close with OK
 * or Cancel, and Name reads the field back.
 */
#include "dialogs/cre.h"

#include "ui/uitext.h"

namespace mireth::dialogs {

TCreForm::TCreForm(DialogPort* port) : port_(port) { port_->SetHandler(this); }

TCreForm::~TCreForm() { port_->SetHandler(nullptr); }

void TCreForm::FormShow() {
  port_->SetText(Item::Form, GetUiText(60));
  port_->SetText(Item::Label1, GetUiText(61));
  port_->SetText(Item::Edit1, GetUiText(62));  // the default name
  port_->SetText(Item::BitBtn1, GetUiText(58));
  port_->SetText(Item::BitBtn2, GetUiText(63));
  port_->SetDefaultButton(Item::BitBtn1);
}

void TCreForm::Clicked(Item button) {
  if (button == Item::BitBtn1) port_->Close(true);
  if (button == Item::BitBtn2) port_->Close(false);
}

std::string TCreForm::Name() const { return port_->Text(Item::Edit1); }

}  // namespace mireth::dialogs
