// How the main window's controller reaches the screen. The Qt window
// implements it; tests use a recording fake. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "dict/hitref.h"
#include "docview/docview.h"
#include "entry/picture.h"

namespace mireth::app {

// The window's controls, menus and actions, named as the controller knows them.
enum class Control {
  Edit1,
  BitBtn1,       // find / stop
  BitBtn2,       // search the selected text
  BitBtn3,       // content font
  BitBtn4,       // help
  BitBtn5,       // print
  BitBtn6,       // save
  SpeedButton1,  // always on top
  SpeedButton2,  // options
  SpeedButton3,  // favourites
  SpeedButton4,  // dictionary manager
  SpeedButton5,  // Sanskrit display
  SpeedButton6,  // full text
  SpeedButton7,  // history back
  SpeedButton8,  // history forward
  MENU_File,
  MENU_SaveAs,
  MENU_Print,
  MENU_Exit,
  N_View,
  N_LvBkColor,
  N_LvFont,
  N_BkColor,
  N_Font,
  MENU_Option,
  MENU_AlwaysOnTop,
  MENU_SearchAll,
  MENU_Variants,  // script-insensitive lookup
  MENU_Normal,
  MENU_Exact,
  MENU_Include,
  MENU_Passage,  // passage lookup
  MENU_Language,
  MENU_GB,
  MENU_BIG5,
  MENU_Help,
  MENU_Content,
  MENU_About,
  PopMenu_Copy,
  PopMenu_SelectAll,
  N33,  // result list: add to favourites
  N8,   // result list: list font
  N9,   // result list: list background
  PrevItem,
  NextItem,
  DictMng,
  ReLoadQz,
  PrintToBmp,
  kCount
};

const char* ControlName(Control c);

// Private messages posted to the main loop; the numbers are kept as the
// identifiers of the posted events.
constexpr int WM_RELOADQZ = 1025;
constexpr int WM_DICTMNG = 1026;

// One row of the result list.
struct ResultRow {
  std::string title;      // GBK
  std::string dict_name;  // GBK
  uint64_t ref = 0;       // EncodeHitRef(number, entry)
};

// A font as the font dialog presets and gives it; colour 0x00BBGGRR.
struct FontChoice {
  std::string name;  // GBK
  int32_t size = 9;  // points
  int32_t color = 0;
  int32_t charset = 1;
};

class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;

  virtual void SetWindowTitle(const std::string& text) = 0;
  virtual void SetCaption(Control c, const std::string& text) = 0;
  virtual void SetHint(Control c, const std::string& text) = 0;
  // Menu check mark, or a toggle button's pressed state.
  virtual void SetChecked(Control c, bool checked) = 0;
  virtual void SetEnabled(Control c, bool enabled) = 0;
  virtual void SetVisible(Control c, bool visible) = 0;
  virtual void SetStayOnTop(bool on) = 0;

  // Status-bar panel 0..4; its width follows the text.
  virtual void SetPanelText(int panel, const std::string& text) = 0;
  // Panel 4 shows a progress bar instead of its text while on.
  virtual void ShowProgress(bool on) = 0;
  virtual void SetProgress(int32_t max, int32_t pos) = 0;

  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // Queued to the main loop; handled by TForm1::Dispatch.
  virtual void PostMessage(int message) = 0;
  // Any thread: asks the main loop to call TForm1::DrainSearchEvents soon.
  virtual void PostDrain() = 0;

  virtual std::string TermText() = 0;
  virtual void SetTermText(const std::string& text) = 0;
  virtual void SetHistoryItems(const std::vector<std::string>& items) = 0;
  virtual void FocusTerm() = 0;

  virtual void SetColumnCaption(int column, const std::string& text) = 0;
  virtual void ClearRows() = 0;
  virtual void AppendRows(std::vector<ResultRow>&& rows) = 0;
  // Off holds the list's redrawing while it is refilled; on draws it once.
  virtual void SetListRedraw(bool on) = 0;

  // A dictionary's check item at the end of the Option menu, created on
  // first mention; number is its place in the catalogue.
  virtual void SetDictionaryItem(int32_t number, const std::string& caption, bool checked,
                                 bool enabled) = 0;
  // The folder that dictionary came from (a file-system path), for a hint on
  // its item: with several data folders the same name may be in more.
  virtual void SetDictionaryFolder(int32_t number, const std::string& folder) {}

  // The content view.
  virtual bool ContentHasSelection() = 0;
  virtual void ClearContent() = 0;
  // Its document, layout and selection are core; the window only hosts it.
  virtual docview::TDocView& ContentView() = 0;
  // The screen canvas fonts are measured on; null when there is none.
  virtual docview::Canvas* ContentCanvas() = 0;
  virtual void RepaintContent() = 0;
  // Loads entry and glyph pictures.
  virtual entry::PictureLoader& PictureLoader() = 0;

  // The result list: a row's image (0 listed, 1 shown), font and background.
  virtual void SetListImage(int row, int image) = 0;
  virtual void SetListFont(const FontChoice& font) = 0;
  virtual void SetListBackground(int32_t color) = 0;

  // Modal dialogs preset with the value; false when cancelled.
  virtual bool ChooseFont(FontChoice& font) = 0;
  virtual bool ChooseColor(int32_t& color) = 0;

  // Installed font families, and adding a font file to them.
  virtual bool IsFontInstalled(const std::string& family) = 0;
  virtual void RegisterFont(const std::string& path) = 0;
};

// A settings file error: its status speaks UTF-8 (paths, system texts), the
// window shows GBK.
void ShowSettingsError(MainWindowPort& port, const Status& s);

}  // namespace mireth::app
