// TCreForm: the name dialog of a new dictionary.
#pragma once

#include <string>

#include "dialogs/dialog_port.h"

namespace mireth::dialogs {

class TCreForm : public DialogHandler {
 public:
  // The dialog's events come here until this is destroyed.
  explicit TCreForm(DialogPort* port);
  ~TCreForm() override;

  void FormShow() override;
  void Clicked(Item button) override;
  // The name as typed (GBK), read after OK.
  std::string Name() const;

 private:
  DialogPort* port_;
};

}  // namespace mireth::dialogs
