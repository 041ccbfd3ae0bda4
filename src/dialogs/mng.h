// TMngForm: the dictionary manager, listing every dictionary of the
// catalogue with the commands that act on one.
#pragma once

#include <vector>

#include "dialogs/dialog_port.h"
#include "dict/catalogue.h"

namespace mireth::dialogs {

// The main window's commands the manager's buttons run.
class MngCommands {
 public:
  virtual ~MngCommands() = default;
  // The new-dictionary command; true when its name dialog was accepted.
  virtual bool NewDictionaryCommand() = 0;
  virtual void ExportCommand(Fzd& dict) = 0;
  virtual void ImportCommand(Fzd& dict) = 0;
};

class TMngForm : public DialogHandler {
 public:
  TMngForm(DialogPort* port, const Catalogue& catalogue, MngCommands& commands);
  ~TMngForm() override;

  void FormShow() override;
  void Clicked(Item button) override;
  void FillList();

  // Set by the browse button; what the main window browses after OK.
  Fzd* SelectedFzd = nullptr;

 private:
  Fzd* SelectedRowDict() const;

  DialogPort* port_;
  const Catalogue& catalogue_;
  MngCommands& commands_;
  std::vector<Fzd*> rows_;  // each row's dictionary
};

}  // namespace mireth::dialogs
