// The search side of the main window: the search commands, the search
// thread and its events, the passage index and the script variants. It
// fills the result list and the status bar through the window's port.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window_port.h"
#include "dict/catalogue.h"
#include "entry/qz_table.h"
#include "lookup/history.h"
#include "lookup/passage.h"
#include "lookup/search_thread.h"
#include "lookup/variants.h"
#include "lookup/warm_up.h"
#include "prefs/settings.h"

namespace mireth::app {

// Search events are taken in batches of kDrainBatch for at most kDrainSlice
// per turn of the main loop, so a flood of hits never holds the window long.
constexpr size_t kDrainBatch = 2000;
constexpr std::chrono::milliseconds kDrainSlice{15};
// A search that listed at least this many rows hands freed memory back to
// the system when it ends.
constexpr int32_t kTrimAfterRows = 10000;

class SearchController {
 public:
  // settings and qz are the window's; busy: the dictionary an import or an
  // export is working on (null: none), which lookups leave out.
  SearchController(MainWindowPort* port, prefs::Settings& settings, entry::FQzClass& qz,
                   Fzd* const& busy)
      : port_(port), settings_(settings), qz_(qz), busy_(busy) {}
  // Joins the thread: it must end before the dictionaries it reads go.
  ~SearchController();
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  // Early in start-up: the history the searches add to, and the settings
  // file the variants switch is stored in.
  void Attach(lookup::History* history, std::string settings_path);
  // At the end of start-up: the thread and the passage index are made.
  // title_cache_dir: the title caches' folder (dict/title_cache.h); empty:
  // lookups scan.
  void Start(Catalogue* catalogue, std::string title_cache_dir);
  // Once the window is shown and idle: reads in, on a thread of its own,
  // what the first title lookups read. A search cancels it; one that ended
  // it early lets it go on at the search's end.
  void StartWarmUp();
  // The dictionaries' files changed (an import): the caches the warm-up
  // built no longer match them. One that ran is run again; one never
  // started waits for the window to be shown.
  void RestartWarmUp();
  const lookup::WarmUp* warm_up() const { return warm_up_.get(); }
  // The window is closing: no command starts anything from here on.
  void SetClosing() { closed_ = true; }
  void RequestStop() {
    if (search_thread_) search_thread_->RequestStop();
  }
  // Joins the thread, then drops the passage index (its titles refer to the
  // dictionaries).
  void Close();

  // ---- Commands ----
  void Search();                 // BitBtn1Click
  void SearchSelection();        // BitBtn2Click
  void SearchJump(int jump_no);  // NrMemoJump
  void PrevItem();               // PrevItemExecute
  void NextItem();               // NextItemExecute
  void SetSearchMode(uint8_t mode);
  // Passage lookup ("分词"): a fourth mode beside the three, not stored.
  void SetPassageMode();
  void ToggleVariants();  // script-insensitive lookup on or off
  void DrainSearchEvents();
  // The periodic timer: the progress bar follows the running search.
  void ShowProgress();
  // A dictionary changed: the titles are indexed anew at the next passage
  // lookup.
  void InvalidatePassageIndex() {
    if (passage_) passage_->Invalidate();
  }
  // Another command (a browse) filled the list with rows of its own.
  void ListReplaced(int32_t rows) {
    passage_list_ = false;
    hit_count_ = rows;
  }
  // A passage list's entry is shown: it sets off its own title.
  void SetLastTerm(std::string term) { last_term_ = std::move(term); }

  // ---- State ----
  bool SearchBusy() const { return search_busy_; }
  const std::string& LastTerm() const { return last_term_; }
  // Every form the last lookup searched, LastTerm first.
  const std::vector<std::string>& LastForms() const { return last_forms_; }
  int32_t HitCount() const { return hit_count_; }
  // Passage lookup is on: the term box holds a passage to cut. Kept out of
  // the stored SearchMode, so older readers of the settings never see it.
  bool PassageMode() const { return passage_mode_; }
  // The result list holds a passage lookup's rows: a shown entry sets off
  // its own title rather than the passage.
  bool PassageList() const { return passage_list_; }
  lookup::SearchProgressFields& progress() { return progress_; }
  lookup::FSearchTrd* search_thread() { return search_thread_.get(); }
  // The titles passage lookup cuts by; null before start and after close.
  lookup::PassageIndex* passage_index() { return passage_.get(); }
  // Simplified and traditional forms, and the simplified fold.
  const lookup::ScriptVariants& variants() const { return variants_; }
  // Compares passages and titles by another character (null: exact): the
  // simplified fold while script-insensitive lookup is on.
  const lookup::CharFold* PassageFold() const {
    return settings_.SearchVariants ? &variants_.SimplifiedFold() : nullptr;
  }

  // Called at the end of every search (the window notes the dictionaries
  // found changed).
  void SetOnSearchEnd(std::function<void()> f) { on_search_end_ = std::move(f); }

 private:
  void StartSearch();
  void EndSearch();
  void ClearHits();
  // Starts a passage lookup on the search thread; its list comes at the end.
  void PassageLookup(const std::string& passage);
  // The end of a passage lookup: its list, or the selection's own search.
  void EndPassageLookup();
  // "查选" of text as one term, in the stored mode.
  void SearchSelectionAsTerm(const std::string& text);
  void AddToHistory(const std::string& term);

  MainWindowPort* port_;
  prefs::Settings& settings_;
  entry::FQzClass& qz_;
  Fzd* const& busy_;
  Catalogue* catalogue_ = nullptr;
  lookup::History* history_ = nullptr;
  std::string settings_path_;
  std::unique_ptr<lookup::FSearchTrd> search_thread_;
  std::unique_ptr<lookup::PassageIndex> passage_;
  lookup::ScriptVariants variants_;
  lookup::SearchProgressFields progress_;
  std::vector<lookup::SearchEvent> events_;
  std::function<void()> on_search_end_;
  std::string title_cache_dir_;
  std::unique_ptr<lookup::WarmUp> warm_up_;  // after variants_, which it may load

  bool search_busy_ = false;
  std::string last_term_;
  std::vector<std::string> last_forms_;
  int32_t hit_count_ = 0;
  bool passage_mode_ = false;
  bool passage_list_ = false;
  bool closed_ = false;
  bool single_term_ = false;     // Search() searches the term even in passage mode
  bool passage_search_ = false;  // the running search is a passage lookup
  // A selection being cut: searched as one term if it holds fewer than two.
  std::optional<std::string> selection_passage_;
  bool variants_missing_told_ = false;
};

}  // namespace mireth::app
