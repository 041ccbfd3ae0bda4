// TImForm: the import dialog, with the format's help lines and the source
// file's path.
#pragma once

#include <string>

#include "dialogs/dialog_port.h"
#include "userdict/import.h"

namespace mireth::dialogs {

class TImForm : public DialogHandler {
 public:
  // exe_dir: where the file chooser starts (a file-system path).
  TImForm(DialogPort* port, std::string exe_dir);
  ~TImForm() override;

  void FormShow() override;
  void Clicked(Item button) override;
  // The source path as it stands in the field (file-system form); it is
  // not checked here: the import reports a path that cannot be read.
  std::string SourcePath() const;
  // The source's encoding as the user chose it; automatic unless he did.
  ImportEncoding Encoding() const;

 private:
  DialogPort* port_;
  std::string exe_dir_;
};

}  // namespace mireth::dialogs
