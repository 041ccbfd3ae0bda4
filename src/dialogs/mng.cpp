/*
 * Logic of the dictionary manager. FillList writes each catalogue dictionary's name into the list
 * and keeps rows_ in the same order, so a selected row maps back to its dictionary. The buttons
 * run MngCommands on that dictionary, relist after an accepted new dictionary, or close; browse
 * stores the selection in SelectedFzd.
 */
#include "dialogs/mng.h"

#include "ui/uitext.h"

namespace mireth::dialogs {

TMngForm::TMngForm(DialogPort* port, const Catalogue& catalogue, MngCommands& commands)
    : port_(port), catalogue_(catalogue), commands_(commands) {
  port_->SetHandler(this);
}

TMngForm::~TMngForm() { port_->SetHandler(nullptr); }

void TMngForm::FormShow() {
  port_->SetText(Item::Form, GetUiText(75));
  port_->SetText(Item::BitBtn1, GetUiText(76));
  port_->SetText(Item::BitBtn3, GetUiText(77));
  port_->SetText(Item::BitBtn4, GetUiText(78));
  port_->SetText(Item::BitBtn6, GetUiText(79));
  port_->SetText(Item::BitBtn5, GetUiText(80));
  port_->SetDefaultButton(Item::BitBtn6);
  FillList();
}

void TMngForm::FillList() {
  // rows_ is rebuilt together with the list so that row indexes stay in step.
  rows_.clear();
  std::vector<std::string> names;
  for (const auto& d : catalogue_.Dictionaries()) {
    rows_.push_back(d.get());
    names.push_back(d->ZdName);
  }
  port_->SetLines(Item::SelCdLv, names);
}

Fzd* TMngForm::SelectedRowDict() const {
  int row = port_->SelectedRow(Item::SelCdLv);
  // A row outside rows_, including -1 for no selection, gives null, so the buttons that need a
  // dictionary do nothing.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
  return rows_[static_cast<size_t>(row)];
}

void TMngForm::Clicked(Item button) {
  switch (button) {
    case Item::BitBtn1:
      if (commands_.NewDictionaryCommand()) FillList();
      break;
    case Item::BitBtn3:
      if (Fzd* d = SelectedRowDict()) commands_.ExportCommand(*d);
      break;
    case Item::BitBtn4:
      if (Fzd* d = SelectedRowDict()) commands_.ImportCommand(*d);
      break;
    case Item::BitBtn6:
      // Browse closes with OK even with no row selected; SelectedFzd then keeps its earlier value.
      if (Fzd* d = SelectedRowDict()) SelectedFzd = d;
      port_->Close(true);
      break;
    case Item::BitBtn5:
      port_->Close(false);
      break;
    default:
      break;
  }
}

}  // namespace mireth::dialogs
