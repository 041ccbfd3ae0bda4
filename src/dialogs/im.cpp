/*
 * Logic of the import dialog. On show it fills the caption, the format's help lines, an empty
 * source path and the encoding choice. The choose button opens a file chooser at exe_dir_ and
 * writes any chosen path into the field, and OK and Cancel end the modal showing. The caller then
 * reads SourcePath and Encoding, both straight from the controls.
 */
#include "dialogs/im.h"

#include <utility>

#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth::dialogs {

TImForm::TImForm(DialogPort* port, std::string exe_dir)
    : port_(port), exe_dir_(std::move(exe_dir)) {
  port_->SetHandler(this);
}

TImForm::~TImForm() { port_->SetHandler(nullptr); }

void TImForm::FormShow() {
  port_->SetText(Item::Form, GetUiText(64));
  std::vector<std::string> help;
  for (int n = 68; n <= 74; ++n) help.push_back(GetUiText(n));
  port_->SetLines(Item::Memo1, help);
  port_->SetText(Item::Label1, GetUiText(65));
  // Clearing the path drops whatever an earlier showing left in the field.
  port_->SetPath(Item::Edit1, "");
  // A short GBK file can pass for UTF-8 and the other way round; the user
  // who knows says which.
  port_->SetText(Item::Label2, GetFeatureText(FeatureText::kImportEncoding));
  port_->SetLines(Item::ComboBox1,
                  {GetFeatureText(FeatureText::kImportEncodingAuto), "GBK", "UTF-8", "UTF-16"});
  port_->SetText(Item::BitBtn3, GetUiText(66));
  port_->SetText(Item::BitBtn1, GetUiText(67));
  port_->SetText(Item::BitBtn2, GetUiText(63));
  port_->SetDefaultButton(Item::BitBtn1);
}

void TImForm::Clicked(Item button) {
  switch (button) {
    case Item::BitBtn3: {
      std::string chosen = port_->ChooseOpenFile(
          exe_dir_,
          {{"Text Files(*.TXT)", "*.txt"}, {"StarDict(*.IFO)", "*.ifo"}, {"All Files", "*.*"}},
          ".TXT");
      // An empty answer means the chooser was cancelled, so the field keeps its path.
      if (!chosen.empty()) port_->SetPath(Item::Edit1, chosen);
      break;
    }
    case Item::BitBtn1:
      port_->Close(true);
      break;
    case Item::BitBtn2:
      port_->Close(false);
      break;
    default:
      break;
  }
}

std::string TImForm::SourcePath() const { return port_->Path(Item::Edit1); }

// The rows follow the list set in FormShow. Row 0 and any other value, such as -1 for no
// selection, give automatic.
ImportEncoding TImForm::Encoding() const {
  switch (port_->SelectedRow(Item::ComboBox1)) {
    case 1:
      return ImportEncoding::kGbk;
    case 2:
      return ImportEncoding::kUtf8;
    case 3:
      return ImportEncoding::kUtf16;
    default:
      return ImportEncoding::kAuto;
  }
}

}  // namespace mireth::dialogs
