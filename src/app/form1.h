// TForm1: the main window's logic. It owns the settings, the catalogue, the
// history, the search controller (search_controller.h: the search commands
// and thread) and the appearance commands (appearance_commands.h), runs the
// start-up and shutdown sequences, and turns every command of the window
// into calls on its port. The window's handlers keep their names here; the
// ones whose work lives in those two classes hand it over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/appearance_commands.h"
#include "app/main_window_port.h"
#include "app/search_controller.h"
#include "base/status.h"
#include "dict/catalogue.h"
#include "docview/dvstyle.h"
#include "entry/entry_display.h"
#include "entry/qz_table.h"
#include "lookup/history.h"
#include "lookup/passage.h"
#include "lookup/search_thread.h"
#include "lookup/variants.h"
#include "prefs/settings.h"

namespace mireth::app {

struct StartOptions {
  std::string exe_path;        // the running executable
  std::string exe_dir;         // ExeDir: the data folder, with its trailing "/"
  std::string settings_path;   // the typed settings file
  std::string fonts_dir = {};  // where fonts are installed; empty: the user's
  // Installed: every data folder, the user's (written to) first; it then
  // stands for exe_dir. Empty: exe_dir alone.
  std::vector<std::string> data_folders = {};
  // The title caches' folder (dict/title_cache.h); empty: lookups scan.
  std::string title_cache_dir = {};
};

class TForm1 : public CataloguePort, private entry::EntryPort {
 public:
  explicit TForm1(MainWindowPort* port);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The start-up sequence; a failure is what the process entry shows before
  // it ends.
  Status Start(const StartOptions& options);
  // FormShow.
  void FormShow();
  // Once the window is shown and idle: reads in, on a thread of its own,
  // what the first title lookups read. A search cancels it; one that ended
  // it early lets it go on at the search's end.
  void StartWarmUp() { search_.StartWarmUp(); }
  void RestartWarmUp() { search_.RestartWarmUp(); }
  const lookup::WarmUp* warm_up() const { return search_.warm_up(); }
  // FormClose: the shutdown sequence. Safe to call twice.
  void FormClose();

  // Commands of the window.
  void BitBtn1Click() { search_.Search(); }
  // Enter in the term box.
  void Edit1KeyDown(int key);
  void SpeedButton1Click();  // always on top
  void SpeedButton5Click() { appearance_.ToggleSanskritDisplay(); }
  void SpeedButton6Click();  // full text
  void MENU_NormalClick() { search_.SetSearchMode(0); }
  void MENU_ExactClick() { search_.SetSearchMode(1); }
  void MENU_IncludeClick() { search_.SetSearchMode(2); }
  void MENU_PassageClick() { search_.SetPassageMode(); }
  void MENU_VariantsClick() { search_.ToggleVariants(); }
  void MENU_GBClick() { SetLanguage(0); }
  void MENU_BIG5Click() { SetLanguage(1); }
  void PrevItemExecute() { search_.PrevItem(); }
  void NextItemExecute() { search_.NextItem(); }
  void ToggleDictionary(int32_t number);
  void Timer1Timer();
  void Dispatch(int message);
  // The search thread's events, handed over on the main loop.
  void DrainSearchEvents() { search_.DrainSearchEvents(); }

  // The entry view.
  void ListView1SelectItem(int row, uint64_t ref, bool selected);
  void BitBtn2Click() { search_.SearchSelection(); }
  void NrMemoJump(int jump_no) { search_.SearchJump(jump_no); }
  void BitBtn3Click() { appearance_.ChooseContentFont(); }
  void N_FontClick() { BitBtn3Click(); }
  void N_BkColorClick() { appearance_.ChooseContentColour(); }
  void N8Click() { appearance_.ChooseListFont(); }
  void N_LvFontClick() { N8Click(); }
  void N9Click() { appearance_.ChooseListColour(); }
  void N_LvBkColorClick() { N9Click(); }
  void ApplyAppearance();
  void ApplyContentFont() { appearance_.ApplyContentFont(); }
  void SetLineBreakRule(bool on) { appearance_.SetLineBreakRule(on); }
  void InstallSanskritFont() { appearance_.InstallSanskritFont(); }

  // What the two hidden actions' posted messages run (each is optional).
  void SetOnReloadQz(std::function<void()> f) { on_reload_qz_ = std::move(f); }  // message 1025
  void SetOnDictMng(std::function<void()> f) { on_dict_mng_ = std::move(f); }    // message 1026

  // The main window's state, read by the parts that name it.
  const std::string& ExeDir() const { return exe_dir_; }
  // ExeDir first, then the shared folders read for what ExeDir lacks.
  const std::vector<std::string>& DataFolders() const { return data_folders_; }
  const std::string& ExeFile() const { return exe_file_; }
  const std::string& SettingsPath() const { return settings_path_; }
  const std::string& VersionText() const { return version_text_; }
  uint32_t VersionNumber() const { return version_number_; }
  const std::string& HelpFile() const { return help_file_; }
  const std::string& QzFolder() const { return qz_folder_; }
  const std::string& FontsDir() const { return appearance_.FontsDir(); }
  // The options dialog changes them.
  prefs::Settings& settings() { return settings_; }
  // The title of the entry the content view shows (empty before the first);
  // output file names are formed from it.
  const std::string& shown_title() const { return shown_title_; }
  void SetShownTitle(std::string title) { shown_title_ = std::move(title); }
  docview::TDVStyle& FStyle1() { return appearance_.Style(); }
  int ContentStyle() const { return appearance_.ContentStyle(); }
  entry::FQzClass& QzTable() { return qz_table_; }
  // The dictionary an import or an export is working on: lookups leave it
  // out, and nothing else may read it, until that command ends.
  Fzd* BusyFzd() const { return busy_fzd_; }
  void SetBusyFzd(Fzd* d) { busy_fzd_ = d; }

  // The search's state.
  bool SearchBusy() const { return search_.SearchBusy(); }
  const std::string& LastTerm() const { return search_.LastTerm(); }
  const std::vector<std::string>& LastForms() const { return search_.LastForms(); }
  int32_t HitCount() const { return search_.HitCount(); }
  bool PassageMode() const { return search_.PassageMode(); }
  bool PassageList() const { return search_.PassageList(); }
  lookup::SearchProgressFields& progress() { return search_.progress(); }
  const lookup::CharFold* PassageFold() const { return search_.PassageFold(); }

  SearchController& search() { return search_; }
  Catalogue& catalogue() { return *catalogue_; }
  lookup::History& history() { return *history_; }
  lookup::FSearchTrd* search_thread() { return search_.search_thread(); }
  lookup::PassageIndex* passage_index() { return search_.passage_index(); }
  const lookup::ScriptVariants& variants() const { return search_.variants(); }
  // The shown entry; null before start.
  entry::EntryDisplay* entry_display() { return entry_.get(); }

  // Texts on the main window (also after a language switch).
  void ApplyCaptions();
  void RefreshOptionMenu();
  // SaveSearchOptions: the mode into the settings, the selection into the
  // descriptors.
  void SaveSearchOptions();
  // The options dialog's history page: the new limit and every row of the
  // list, not cut to the limit (the next search does that); then saved.
  void ApplyHistory(int32_t his_num, std::vector<std::string> items);
  void SetTermText(const std::string& text) { port_->SetTermText(text); }
  // Appends title to the favourites file; a failure is not reported.
  void AddFavourite(const std::string& title);
  // The result list's "add to favourites", with the selected hit's title.
  void N33Click(const std::optional<std::string>& selected_title);

 private:
  // CataloguePort: the catalogue's changes reach the menu and panel 0.
  void DictionaryChanged(const Fzd& d) override;
  void CountsChanged(int32_t open, int32_t selected) override;

  void SetLanguage(uint8_t language);
  // Shows newly changed dictionaries closed; tell: with a message each.
  void NoteChangedDictionaries(bool tell);

  // EntryPort
  void ShowMessage(const std::string& text) override { port_->ShowMessage(text); }
  void SetPanelText(int panel, const std::string& text) override {
    port_->SetPanelText(panel, text);
  }
  void SetListImage(int row, int image) override { port_->SetListImage(row, image); }
  void RepaintContent() override { port_->RepaintContent(); }

  MainWindowPort* port_;
  std::string exe_dir_;
  std::vector<std::string> data_folders_;
  std::string exe_file_;
  std::string settings_path_;
  std::string version_text_;
  uint32_t version_number_ = 0;
  std::string help_file_;
  std::string qz_folder_;
  prefs::Settings settings_;
  std::string shown_title_;
  entry::FQzClass qz_table_;
  Fzd* busy_fzd_ = nullptr;
  std::function<void()> on_reload_qz_;
  std::function<void()> on_dict_mng_;
  // Declared before the search controller: the thread is joined before the
  // dictionaries it reads go.
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<lookup::History> history_;
  AppearanceCommands appearance_{port_, settings_};
  SearchController search_{port_, settings_, qz_table_, busy_fzd_};
  bool started_ = false;
  std::unique_ptr<entry::EntryDisplay> entry_;
  bool closed_ = false;
  // Dictionaries found changed under the window and already shown closed.
  std::vector<const Fzd*> changed_told_;
};

}  // namespace mireth::app
