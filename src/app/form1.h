// TForm1: the main window's logic. It owns the settings, the catalogue, the
// history and the search thread, runs the start-up and shutdown sequences,
// and turns every command of the window into calls on its port.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window_port.h"
#include "base/status.h"
#include "dict/catalogue.h"
#include "docview/dvstyle.h"
#include "entry/entry_display.h"
#include "entry/qz_table.h"
#include "lookup/history.h"
#include "lookup/passage.h"
#include "lookup/search_thread.h"
#include "lookup/variants.h"
#include "lookup/warm_up.h"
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

// Search events are taken in batches of kDrainBatch for at most kDrainSlice
// per turn of the main loop, so a flood of hits never holds the window long.
constexpr size_t kDrainBatch = 2000;
constexpr std::chrono::milliseconds kDrainSlice{15};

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
  void StartWarmUp();
  const lookup::WarmUp* warm_up() const { return warm_up_.get(); }
  // FormClose: the shutdown sequence. Safe to call twice.
  void FormClose();

  // Commands of the window.
  void BitBtn1Click();
  // Enter in the term box.
  void Edit1KeyDown(int key);
  void SpeedButton1Click();  // always on top
  void SpeedButton5Click();  // Sanskrit display
  void SpeedButton6Click();  // full text
  void MENU_NormalClick() { SetSearchMode(0); }
  void MENU_ExactClick() { SetSearchMode(1); }
  void MENU_IncludeClick() { SetSearchMode(2); }
  // Passage lookup ("分词"): a fourth mode beside the three, not stored.
  void MENU_PassageClick();
  void MENU_VariantsClick();  // script-insensitive lookup on or off
  void MENU_GBClick() { SetLanguage(0); }
  void MENU_BIG5Click() { SetLanguage(1); }
  void PrevItemExecute();
  void NextItemExecute();
  void ToggleDictionary(int32_t number);
  void Timer1Timer();
  void Dispatch(int message);
  // The search thread's events, handed over on the main loop.
  void DrainSearchEvents();

  // The entry view.
  void ListView1SelectItem(int row, uint64_t ref, bool selected);
  void BitBtn2Click();  // search the selected text
  void NrMemoJump(int jump_no);
  void BitBtn3Click();  // content font
  void N_FontClick() { BitBtn3Click(); }
  void N_BkColorClick();
  void N8Click();  // list font
  void N_LvFontClick() { N8Click(); }
  void N9Click();  // list background
  void N_LvBkColorClick() { N9Click(); }
  void ApplyAppearance();
  void ApplyContentFont();
  // The options dialog's line-break check box: stored, then the shown entry
  // laid out again.
  void SetLineBreakRule(bool on);
  void InstallSanskritFont();

  // What the two hidden actions' posted messages run (each is optional).
  std::function<void()> on_reload_qz;  // message 1025
  std::function<void()> on_dict_mng;   // message 1026

  // The main window's state, read and written by the parts that name it.
  std::string ExeDir;
  // ExeDir first, then the shared folders read for what ExeDir lacks.
  std::vector<std::string> DataFolders;
  std::string ExeFile;
  std::string SettingsPath;
  std::string VersionText;
  uint32_t VersionNumber = 0;
  std::string HelpFile;
  std::string QzFolder;
  prefs::Settings settings;
  bool SearchBusy = false;
  std::string LastTerm;
  // Every form the last lookup searched, LastTerm first.
  std::vector<std::string> LastForms;
  // The title of the entry the content view shows (empty before the first);
  // output file names are formed from it.
  std::string shown_title;
  int32_t HitCount = 0;
  lookup::SearchProgressFields progress;
  docview::TDVStyle FStyle1;
  int ContentStyle = docview::kStandardStyleCount;
  entry::FQzClass QzTable;
  std::string FontsDir;
  // The dictionary an import or an export is working on: lookups leave it
  // out, and nothing else may read it, until that command ends.
  Fzd* BusyFzd = nullptr;
  // Passage lookup is on: the term box holds a passage to cut. Kept out of
  // the stored SearchMode, so older readers of the settings never see it.
  bool PassageMode = false;
  // The result list holds a passage lookup's rows: a shown entry sets off
  // its own title rather than the passage.
  bool PassageList = false;
  // Compares passages and titles by another character (null: exact): the
  // simplified fold while script-insensitive lookup is on.
  const lookup::CharFold* PassageFold() const {
    return settings.SearchVariants ? &variants_.SimplifiedFold() : nullptr;
  }

  Catalogue& catalogue() { return *catalogue_; }
  lookup::History& history() { return *history_; }
  lookup::FSearchTrd* search_thread() { return search_thread_.get(); }
  // The titles passage lookup cuts by; null before start and after close.
  lookup::PassageIndex* passage_index() { return passage_.get(); }
  // Simplified and traditional forms, and the simplified fold.
  const lookup::ScriptVariants& variants() const { return variants_; }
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

  void StartSearch();
  void EndSearch();
  void ClearHits();
  void SetSearchMode(uint8_t mode);
  // Starts a passage lookup on the search thread; its list comes at the end.
  void PassageLookup(const std::string& passage);
  // The end of a passage lookup: its list, or the selection's own search.
  void EndPassageLookup();
  // "查选" of text as one term, in the stored mode.
  void SearchSelectionAsTerm(const std::string& text);
  void SetLanguage(uint8_t language);
  void AddToHistory(const std::string& term);
  void ShowSettingsError(const Status& s);
  void FormatContent();

  // EntryPort
  void ShowMessage(const std::string& text) override { port_->ShowMessage(text); }
  void SetPanelText(int panel, const std::string& text) override {
    port_->SetPanelText(panel, text);
  }
  void SetListImage(int row, int image) override { port_->SetListImage(row, image); }
  void RepaintContent() override { port_->RepaintContent(); }

  MainWindowPort* port_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<lookup::History> history_;
  std::unique_ptr<lookup::FSearchTrd> search_thread_;
  std::unique_ptr<lookup::PassageIndex> passage_;
  bool single_term_ = false;     // BitBtn1Click searches the term even in passage mode
  bool passage_search_ = false;  // the running search is a passage lookup
  // A selection being cut: searched as one term if it holds fewer than two.
  std::optional<std::string> selection_passage_;
  lookup::ScriptVariants variants_;
  bool variants_missing_told_ = false;
  std::vector<lookup::SearchEvent> events_;
  std::string title_cache_dir_;
  std::unique_ptr<lookup::WarmUp> warm_up_;  // after variants_, which it may load
  bool started_ = false;
  std::unique_ptr<entry::EntryDisplay> entry_;
  bool closed_ = false;
  // Dictionaries found changed under the window and already shown closed.
  std::vector<const Fzd*> changed_told_;
  // Shows newly changed dictionaries closed; tell: with a message each.
  void NoteChangedDictionaries(bool tell);
};

}  // namespace mireth::app
