/*
 * Gives each dialog control its form name as a C string.
 */
#include "dialogs/dialog_port.h"

namespace mireth::dialogs {

const char* ItemName(Item item) {
  switch (item) {
    case Item::Form:
      return "Form";
    case Item::Label1:
      return "Label1";
    case Item::Label2:
      return "Label2";
    case Item::Label3:
      return "Label3";
    case Item::Edit1:
      return "Edit1";
    case Item::Memo1:
      return "Memo1";
    case Item::ListView1:
      return "ListView1";
    case Item::SelCdLv:
      return "SelCdLv";
    case Item::CSpinEdit1:
      return "CSpinEdit1";
    case Item::CSpinEdit2:
      return "CSpinEdit2";
    case Item::ProgressBar1:
      return "ProgressBar1";
    case Item::BitBtn1:
      return "BitBtn1";
    case Item::BitBtn2:
      return "BitBtn2";
    case Item::BitBtn3:
      return "BitBtn3";
    case Item::BitBtn4:
      return "BitBtn4";
    case Item::BitBtn5:
      return "BitBtn5";
    case Item::BitBtn6:
      return "BitBtn6";
    case Item::ComboBox1:
      return "ComboBox1";
  }
  // Every enumerator has a case, so only a value outside them reaches this.
  return "?";
}

}  // namespace mireth::dialogs
