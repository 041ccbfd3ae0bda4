#include "app/form1.h"

#include <algorithm>
#include <utility>

#include "base/file.h"
#include "dict/data_folders.h"
#include "entry/appearance.h"
#include "messages/messages.h"
#include "prefs/favourites.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth::app {
namespace {

constexpr int kEnterKey = 13;

}  // namespace

TForm1::TForm1(MainWindowPort* port) : port_(port) {
  search_.SetOnSearchEnd([this] { NoteChangedDictionaries(true); });
}

TForm1::~TForm1() = default;

Status TForm1::Start(const StartOptions& o) {
  // The include matcher's case-insensitive search is the project's own, so
  // it is always there.
  SetCaseInsensitiveSearchAvailable(true);
  port_->ShowProgress(false);
  exe_dir_ = o.data_folders.empty() ? o.exe_dir : o.data_folders.front();
  data_folders_ = o.data_folders.empty() ? std::vector<std::string>{exe_dir_} : o.data_folders;
  history_ = std::make_unique<lookup::History>(exe_dir_ + "history.txt");
  prefs::VersionInfo version = prefs::GetVersionText();
  version_text_ = version.text;
  version_number_ = version.number;
  exe_file_ = o.exe_path;
  settings_path_ = o.settings_path;
  search_.Attach(history_.get(), settings_path_);
  // No compiled-help viewer on a Linux desktop: the guide is HTML, under
  // the program's name, beside it or in the first data folder that has it.
  help_file_ = FindInDataFolders(data_folders_, std::string(BaseName(exe_file_)) + ".html")
                   .value_or(exe_file_ + ".html");
  qz_folder_ = FindInDataFolders(data_folders_, "qz/").value_or(exe_dir_ + "qz/");
  qz_table_.Dir = qz_folder_;
  appearance_.SetFolders(data_folders_, exe_dir_,
                         o.fonts_dir.empty() ? entry::UserFontsDir() : o.fonts_dir, settings_path_);
  port_->ContentView().SetStyle(&appearance_.Style());
  port_->ContentView().SetOnJump([this](int n) { NrMemoJump(n); });
  entry_ = std::make_unique<entry::EntryDisplay>(&port_->ContentView(),
                                                 static_cast<entry::EntryPort*>(this),
                                                 &port_->PictureLoader(), &qz_table_);
  entry_->keyword = &search_.LastTerm();
  entry_->keywords = &search_.LastForms();
  port_->PostMessage(WM_RELOADQZ);

  MIRETH_RETURN_IF_ERROR(
      prefs::ReadSettings(settings_path_, exe_file_, version_number_, &settings_));
  ApplyCaptions();
  ApplyAppearance();
  port_->SetChecked(Control::MENU_GB, settings_.Language == 0);
  port_->SetChecked(Control::MENU_BIG5, settings_.Language != 0);

  MIRETH_RETURN_IF_ERROR(history_->LoadHistory(settings_.HisNum));
  port_->SetHistoryItems(history_->Items());

  catalogue_ = std::make_unique<Catalogue>(data_folders_, this);
  catalogue_->SetSearchProgress(lookup::MakeSearchProgress(&search_.progress()));
  // Dictionaries that cannot be found or opened are not reported; they show
  // as disabled menu items.
  (void)catalogue_->LoadCatalogue();
  RefreshOptionMenu();

  search_.Start(catalogue_.get(), o.title_cache_dir);
  started_ = true;
  return Status::Ok();
}

void TForm1::ApplyAppearance() {
  entry_->content_style = appearance_.ApplyStyles();
  // Each stored toggle is inverted and then toggled back by its own handler,
  // which also brings the window, button and menu in line.
  settings_.AlwaysOnTop = !settings_.AlwaysOnTop;
  SpeedButton1Click();
  settings_.SearchAll = !settings_.SearchAll;
  SpeedButton6Click();
  settings_.DispFw = !settings_.DispFw;
  SpeedButton5Click();
  appearance_.ApplyLineBreakRule();
}

void TForm1::ListView1SelectItem(int row, uint64_t ref, bool selected) {
  if (!entry_ || !catalogue_) return;
  // An import or export is working on that dictionary: its entry waits.
  HitRef hit = DecodeHitRef(ref);
  if (busy_fzd_ && hit.dict >= 0 &&
      static_cast<size_t>(hit.dict) < catalogue_->Dictionaries().size() &&
      catalogue_->Dictionaries()[static_cast<size_t>(hit.dict)].get() == busy_fzd_)
    return;
  if (search_.PassageList() && selected && hit.dict >= 0 &&
      static_cast<size_t>(hit.dict) < catalogue_->Dictionaries().size())
    search_.SetLastTerm(
        catalogue_->Dictionaries()[static_cast<size_t>(hit.dict)]->GetTitle(hit.entry));
  entry_->ListView1SelectItem(catalogue_->Dictionaries(), row, ref, selected, search_.HitCount());
  shown_title_ = entry_->ShownTitle;
  NoteChangedDictionaries(false);  // the entry display has said why
}

void TForm1::NoteChangedDictionaries(bool tell) {
  if (!catalogue_) return;
  bool any = false;
  for (const auto& d : catalogue_->Dictionaries()) {
    auto it = std::find(changed_told_.begin(), changed_told_.end(), d.get());
    if (!d->Changed()) {
      if (it != changed_told_.end()) changed_told_.erase(it);  // opened again
      continue;
    }
    if (it != changed_told_.end()) continue;
    changed_told_.push_back(d.get());
    any = true;
    catalogue_->RefreshMenuItem(*d);
    if (tell) port_->ShowMessage(DictionaryChangedMessage(*d));
  }
  if (any) catalogue_->ShowCounts();
}

void TForm1::FormShow() {
  port_->FocusTerm();
  // Work that can wait until the window is on the screen starts here.
}

void TForm1::FormClose() {
  if (closed_) return;
  closed_ = true;
  search_.SetClosing();
  // A start that failed read no settings: writing them would put defaults
  // over what the user has (a value of the wrong type, say).
  if (!started_) return;
  Status s = prefs::WriteDisplaySettings(settings_path_, settings_);
  if (!s.ok()) ShowSettingsError(*port_, s);
  search_.RequestStop();
  port_->ClearContent();
  if (entry_) entry_->ReleasePictures();
  search_.Close();
  port_->ShowProgress(false);
  catalogue_.reset();
}

void TForm1::ApplyCaptions() {
  port_->SetWindowTitle("Mireth " + version_text_);
  struct Caption {
    Control control;
    int text;
  };
  static constexpr Caption kCaptions[] = {
      {Control::N33, 101},
      {Control::N8, 43},
      {Control::N9, 103},
      {Control::MENU_File, 1},
      {Control::MENU_SaveAs, 2},
      {Control::MENU_Print, 3},
      {Control::MENU_Exit, 5},
      {Control::MENU_Option, 14},
      {Control::MENU_AlwaysOnTop, 6},
      {Control::MENU_SearchAll, 7},
      {Control::MENU_Normal, 8},
      {Control::MENU_Exact, 9},
      {Control::MENU_Include, 10},
      {Control::MENU_Help, 11},
      {Control::MENU_Content, 12},
      {Control::MENU_About, 13},
      {Control::PopMenu_Copy, 108},
      {Control::PopMenu_SelectAll, 109},
      {Control::BitBtn1, 21},
      {Control::BitBtn2, 42},
      {Control::BitBtn3, 43},
      {Control::SpeedButton5, 44},
      {Control::BitBtn5, 45},
      {Control::BitBtn6, 46},
      {Control::BitBtn4, 47},
      {Control::N_LvBkColor, 104},
      {Control::N_LvFont, 114},
      {Control::N_BkColor, 103},
      {Control::N_Font, 43},
      {Control::N_View, 115},
  };
  static constexpr Caption kHints[] = {
      {Control::SpeedButton6, 48}, {Control::SpeedButton1, 49}, {Control::SpeedButton2, 50},
      {Control::SpeedButton4, 51}, {Control::SpeedButton3, 52}, {Control::PrevItem, 112},
      {Control::NextItem, 113},
  };
  for (const Caption& c : kCaptions) port_->SetCaption(c.control, GetUiText(c.text));
  port_->SetCaption(Control::MENU_Variants, GetFeatureText(FeatureText::kVariantsMenu));
  port_->SetColumnCaption(0, GetUiText(40));
  port_->SetColumnCaption(1, GetUiText(41));
  for (const Caption& c : kHints) port_->SetHint(c.control, GetUiText(c.text));
}

void TForm1::RefreshOptionMenu() {
  const bool passage = search_.PassageMode();
  port_->SetChecked(Control::MENU_Normal, !passage && settings_.SearchMode == 0);
  port_->SetChecked(Control::MENU_Exact, !passage && settings_.SearchMode == 1);
  port_->SetChecked(Control::MENU_Include, !passage && settings_.SearchMode == 2);
  if (passage) port_->SetChecked(Control::MENU_Passage, true);
  port_->SetChecked(Control::MENU_Variants, settings_.SearchVariants);
  if (!catalogue_) return;
  for (const auto& d : catalogue_->Dictionaries()) catalogue_->RefreshMenuItem(*d);
}

void TForm1::DictionaryChanged(const Fzd& d) {
  // A toggle, an import or a new dictionary: the titles are indexed anew
  // at the next passage lookup.
  search_.InvalidatePassageIndex();
  port_->SetDictionaryItem(d.Index, DictionaryMenuCaption(d), d.Selected, d.Opened());
  port_->SetDictionaryFolder(d.Index, d.Dir);
}

void TForm1::CountsChanged(int32_t open, int32_t selected) {
  port_->SetPanelText(0, CountsText(open, selected));
}

void TForm1::SaveSearchOptions() {
  Status s = prefs::WriteSearchType(settings_path_, settings_.SearchMode);
  if (!s.ok()) {
    ShowSettingsError(*port_, s);
    return;
  }
  // A descriptor that cannot be written keeps the selection for this run
  // only; that is not reported.
  if (catalogue_) (void)catalogue_->SaveDescriptors();
}

void TForm1::ApplyHistory(int32_t his_num, std::vector<std::string> items) {
  settings_.HisNum = std::max<int32_t>(his_num, 0);
  history_->SetItems(std::move(items));
  history_->SetLimit(settings_.HisNum);
  Status s = history_->SaveHistory();
  // The save merges in what another window added meanwhile.
  port_->SetHistoryItems(history_->Items());
  if (s.ok()) s = prefs::WriteHisNum(settings_path_, settings_.HisNum);
  if (!s.ok()) ShowSettingsError(*port_, s);
}

void TForm1::AddFavourite(const std::string& title) {
  prefs::AddFavourite(prefs::FavouritesPath(exe_dir_), title);
}

void TForm1::N33Click(const std::optional<std::string>& selected_title) {
  if (selected_title) AddFavourite(*selected_title);
}

void TForm1::ToggleDictionary(int32_t number) {
  if (!catalogue_ || number < 0 || static_cast<size_t>(number) >= catalogue_->Dictionaries().size())
    return;
  Fzd& d = *catalogue_->Dictionaries()[number];
  d.Selected = !d.Selected;
  catalogue_->RefreshMenuItem(d);
  SaveSearchOptions();
}

void TForm1::SpeedButton1Click() {
  settings_.AlwaysOnTop = !settings_.AlwaysOnTop;
  port_->SetStayOnTop(settings_.AlwaysOnTop);
  port_->SetChecked(Control::SpeedButton1, settings_.AlwaysOnTop);
  port_->SetChecked(Control::MENU_AlwaysOnTop, settings_.AlwaysOnTop);
}

void TForm1::SpeedButton6Click() {
  settings_.SearchAll = !settings_.SearchAll;
  port_->SetChecked(Control::SpeedButton6, settings_.SearchAll);
  port_->SetChecked(Control::MENU_SearchAll, settings_.SearchAll);
}

void TForm1::SetLanguage(uint8_t language) {
  port_->SetChecked(Control::MENU_GB, language == 0);
  port_->SetChecked(Control::MENU_BIG5, language != 0);
  settings_.Language = language;
  Status s = prefs::WriteLanguage(settings_path_, language);
  if (!s.ok()) {
    ShowSettingsError(*port_, s);
    return;
  }
  ApplyCaptions();
  if (catalogue_) catalogue_->ShowCounts();
}

void TForm1::Edit1KeyDown(int key) {
  if (key == kEnterKey) BitBtn1Click();
}

void TForm1::Timer1Timer() {
  port_->SetEnabled(Control::BitBtn2, port_->ContentHasSelection());
  search_.ShowProgress();
}

void TForm1::Dispatch(int message) {
  if (message == WM_RELOADQZ) {
    // The shown entry is not rendered again: the table counts from the
    // next one.
    (void)qz_table_.LoadTable();
    if (on_reload_qz_) on_reload_qz_();
  } else if (message == WM_DICTMNG) {
    if (on_dict_mng_) on_dict_mng_();
  }
}

}  // namespace mireth::app
