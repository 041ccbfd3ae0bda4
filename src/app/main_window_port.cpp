/*
 * Gives each Control its name as text, and shows a settings Status on the window with its UTF-8
 * message converted to GBK.
 */
#include "app/main_window_port.h"

#include "base/gbk.h"

namespace mireth::app {

const char* ControlName(Control c) {
  // The names follow the enum's declared order, so a control's numeric value is its index here.
  static constexpr const char* kNames[] = {
      "Edit1",
      "BitBtn1",
      "BitBtn2",
      "BitBtn3",
      "BitBtn4",
      "BitBtn5",
      "BitBtn6",
      "SpeedButton1",
      "SpeedButton2",
      "SpeedButton3",
      "SpeedButton4",
      "SpeedButton5",
      "SpeedButton6",
      "SpeedButton7",
      "SpeedButton8",
      "MENU_File",
      "MENU_SaveAs",
      "MENU_Print",
      "MENU_Exit",
      "N_View",
      "N_LvBkColor",
      "N_LvFont",
      "N_BkColor",
      "N_Font",
      "MENU_Option",
      "MENU_AlwaysOnTop",
      "MENU_SearchAll",
      "MENU_Variants",
      "MENU_Normal",
      "MENU_Exact",
      "MENU_Include",
      "MENU_Passage",
      "MENU_Language",
      "MENU_GB",
      "MENU_BIG5",
      "MENU_Help",
      "MENU_Content",
      "MENU_About",
      "PopMenu_Copy",
      "PopMenu_SelectAll",
      "N33",
      "N8",
      "N9",
      "PrevItem",
      "NextItem",
      "DictMng",
      "ReLoadQz",
      "PrintToBmp",
  };
  // Adding a control to the enum without adding its name here fails to compile.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Control::kCount));
  auto i = static_cast<size_t>(c);
  // A value outside the enum, kCount itself included, gives "?" rather than reading past the
  // table.
  return i < static_cast<size_t>(Control::kCount) ? kNames[i] : "?";
}

void ShowSettingsError(MainWindowPort& port, const Status& s) {
  // The lossy converter returns a string in every case, unlike the optional FromUtf8, so an error
  // is always shown.
  port.ShowError(gbk::FromUtf8Lossy(s.message()));
}

}  // namespace mireth::app
