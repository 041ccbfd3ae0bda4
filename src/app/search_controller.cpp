#include "app/search_controller.h"

#include <chrono>
#include <set>
#include <utility>

#include "base/heap.h"
#include "messages/messages.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth::app {
namespace {

// Leading and trailing bytes 0..32 (blanks and control characters) go.
std::string TrimControls(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Longest selected text that "search the selection" takes.
constexpr size_t kMaxSelectedTerm = 250;

}  // namespace

SearchController::~SearchController() {
  // A window torn down without closing must still join the search thread
  // before the dictionaries it reads are freed.
  if (search_thread_) search_thread_->Terminate();
}

void SearchController::Attach(lookup::History* history, std::string settings_path) {
  history_ = history;
  settings_path_ = std::move(settings_path);
}

void SearchController::Start(Catalogue* catalogue, std::string title_cache_dir) {
  catalogue_ = catalogue;
  search_thread_ = std::make_unique<lookup::FSearchTrd>([this] { port_->PostDrain(); });
  catalogue_->SetStopRequest(search_thread_->StopRequest());
  title_cache_dir_ = std::move(title_cache_dir);
  search_thread_->SetTitleCacheDir(title_cache_dir_);
  passage_ = std::make_unique<lookup::PassageIndex>();
}

void SearchController::Close() {
  if (warm_up_) warm_up_->Cancel();
  // The thread is joined before anything it touches goes.
  if (search_thread_) {
    search_thread_->Terminate();
    search_thread_.reset();
  }
  warm_up_.reset();
  // The title set refers to the dictionaries: it goes with them.
  passage_.reset();
}

void SearchController::SearchSelection() {
  if (!port_->ContentHasSelection()) {
    port_->ShowMessage(GetUiText(27));
    return;
  }
  std::string text = port_->ContentView().GetSelText();
  if (passage_mode_ && !search_busy_ && !closed_) {
    // The selection is cut like a pasted passage; if it holds fewer than
    // two terms it is searched as one term in the stored mode instead. The
    // list and the term box change only once that is known.
    const std::string passage = TrimControls(text);
    if (passage.size() > lookup::kMaxPassageBytes) {
      PassageLookup(text);  // says why
      return;
    }
    if (!passage.empty()) {
      selection_passage_ = text;
      PassageLookup(passage);
      if (!search_busy_) selection_passage_.reset();
      return;
    }
  }
  SearchSelectionAsTerm(text);
}

void SearchController::SearchSelectionAsTerm(const std::string& text) {
  if (text.size() > kMaxSelectedTerm) {
    port_->ShowMessage(GetUiText(28));
    return;
  }
  port_->SetTermText(text);
  single_term_ = true;
  Search();
  single_term_ = false;
}

void SearchController::SearchJump(int jump_no) {
  std::string text = port_->ContentView().GetJumpString(jump_no);
  if (text.empty()) return;
  port_->SetTermText(text);
  // A cross-reference names one term: it is searched in the stored mode.
  single_term_ = true;
  Search();
  single_term_ = false;
}

void SearchController::ToggleVariants() {
  settings_.SearchVariants = !settings_.SearchVariants;
  port_->SetChecked(Control::MENU_Variants, settings_.SearchVariants);
  Status s = prefs::WriteSearchVariants(settings_path_, settings_.SearchVariants);
  if (!s.ok()) ShowSettingsError(*port_, s);
}

void SearchController::SetSearchMode(uint8_t mode) {
  if (passage_mode_) {
    passage_mode_ = false;
    port_->SetChecked(Control::MENU_Passage, false);
  }
  settings_.SearchMode = mode;
  port_->SetChecked(Control::MENU_Normal, mode == 0);
  port_->SetChecked(Control::MENU_Exact, mode == 1);
  port_->SetChecked(Control::MENU_Include, mode == 2);
}

void SearchController::Search() {
  if (closed_ || !search_thread_) return;
  if (search_busy_) {
    search_thread_->RequestStop();
    return;
  }
  std::string term = TrimControls(port_->TermText());
  port_->SetTermText(term);
  if (term.empty()) {
    port_->ShowMessage(GetUiText(17));
    return;
  }
  if (passage_mode_ && !single_term_) {
    PassageLookup(term);
    return;
  }
  ClearHits();
  search_thread_->ResetSearch();
  int handed = 0;
  for (const auto& d : catalogue_->Dictionaries()) {
    if (!d->Selected || d.get() == busy_) continue;
    search_thread_->AddToSearch(d.get());
    ++handed;
  }
  if (handed == 0) {
    port_->ShowMessage(GetUiText(18));
    return;
  }
  last_term_ = term;
  last_forms_.assign(1, term);
  if (settings_.SearchVariants) {
    last_forms_ = variants_.Forms(term);
    if (!variants_.status().ok() && !variants_missing_told_) {
      variants_missing_told_ = true;
      port_->ShowMessage(GetFeatureText(FeatureText::kVariantsMissing));
    }
  }
  // A character the glyph table maps is also looked for as the table's code.
  qz_.AddMappedForms(&last_forms_);
  if (last_forms_.size() > 1)
    search_thread_->SetQuery(settings_.SearchMode, settings_.SearchAll, last_forms_);
  else
    search_thread_->SetQuery(settings_.SearchMode, settings_.SearchAll, term);
  AddToHistory(term);
  StartSearch();
}

void SearchController::AddToHistory(const std::string& term) {
  if (!history_->AddHistory(term, settings_.HisNum)) return;
  port_->SetHistoryItems(history_->Items());
  port_->SetTermText(term);
}

void SearchController::ClearHits() {
  port_->ClearRows();
  hit_count_ = 0;
  passage_list_ = false;
}

void SearchController::SetPassageMode() {
  passage_mode_ = true;
  port_->SetChecked(Control::MENU_Normal, false);
  port_->SetChecked(Control::MENU_Exact, false);
  port_->SetChecked(Control::MENU_Include, false);
  port_->SetChecked(Control::MENU_Passage, true);
}

void SearchController::PassageLookup(const std::string& passage) {
  if (!passage_ || !catalogue_) return;
  if (passage.size() > lookup::kMaxPassageBytes) {
    port_->ShowMessage(
        FormatFeatureText(FeatureText::kPassageTooLong, lookup::kMaxPassageBytes, passage.size()));
    return;
  }
  if (!selection_passage_) ClearHits();
  const std::vector<Fzd*> dicts = lookup::PassageDictionaries(catalogue_->Dictionaries(), busy_);
  bool any = false;
  for (const auto& d : catalogue_->Dictionaries()) any = any || (d->Selected && d.get() != busy_);
  if (!any) {
    port_->ShowMessage(GetUiText(18));
    return;
  }
  search_thread_->ResetSearch();
  for (Fzd* d : dicts) search_thread_->AddToSearch(d);
  search_thread_->SetPassageQuery(passage, passage_.get(), PassageFold());
  if (!selection_passage_) {
    last_term_.clear();
    // A shown entry sets off its own title: no form of an earlier lookup.
    last_forms_.clear();
  }
  passage_search_ = true;
  StartSearch();
}

void SearchController::EndPassageLookup() {
  passage_search_ = false;
  std::optional<std::string> selection = std::exchange(selection_passage_, std::nullopt);
  std::optional<std::vector<lookup::PassageTerm>> terms = search_thread_->TakePassageTerms();
  if (!terms) {  // stopped before its cut
    EndSearch();
    return;
  }
  if (selection && terms->size() < 2) {
    // One term or none: the selection is searched as a term after all.
    EndSearch();
    SearchSelectionAsTerm(*selection);
    return;
  }
  if (selection) {
    port_->SetTermText(TrimControls(*selection));
    ClearHits();
    last_term_.clear();
    last_forms_.clear();
  }
  // Each term once, where it first stands; every entry of it, dictionaries
  // in catalogue order.
  std::vector<ResultRow> rows;
  std::set<std::pair<const Fzd*, int32_t>> listed;
  int32_t shown = 0;
  for (const lookup::PassageTerm& t : *terms) {
    if (!listed.emplace(t.entries.front().dict, t.entries.front().entry).second) continue;
    ++shown;
    for (const lookup::TitleEntry& e : t.entries)
      rows.push_back(
          {e.dict->GetTitle(e.entry), e.dict->ZdName, EncodeHitRef({e.dict->Index, e.entry})});
  }
  hit_count_ = static_cast<int32_t>(rows.size());
  passage_list_ = true;
  if (!rows.empty()) port_->AppendRows(std::move(rows));
  port_->SetColumnCaption(0, FormatUiText(22, hit_count_));
  EndSearch();
  port_->SetPanelText(4, shown > 0 ? FormatFeatureText(FeatureText::kPassageDone, shown)
                                   : GetFeatureText(FeatureText::kPassageNone));
}

void SearchController::StartSearch() {
  search_busy_ = true;
  progress_.ProgressPos = 0;
  progress_.ProgressMax = 0;
  port_->SetProgress(0, 0);
  port_->ShowProgress(true);
  port_->SetCaption(Control::BitBtn1, GetUiText(19));
  // The search reads the files now: the warm-up gives way at once.
  if (warm_up_) warm_up_->Cancel();
  search_thread_->Wake();
}

void SearchController::StartWarmUp() {
  if (closed_ || !search_thread_ || search_busy_) return;
  // Running, or done once: nothing to start.
  if (warm_up_ && (!warm_up_->Ended() || warm_up_->Finished())) return;
  warm_up_.reset();
  std::vector<lookup::WarmUpDict> dicts;
  for (const auto& d : catalogue_->Dictionaries())
    if (d->Selected && d->Opened() && d.get() != busy_) {
      const std::string_view titles = d->TitleFile(), records = d->IndexBytes();
      dicts.push_back({d->Index_FileName,
                       d->Title_FileName,
                       {{reinterpret_cast<uintptr_t>(titles.data()), titles.size()},
                        {reinterpret_cast<uintptr_t>(records.data()), records.size()}}});
    }
  // The script converter is loaded by the first lookup that needs it.
  std::function<void()> first;
  if (settings_.SearchVariants) first = [this] { (void)variants_.status(); };
  warm_up_ = std::make_unique<lookup::WarmUp>(title_cache_dir_, std::move(dicts), std::move(first));
}

void SearchController::RestartWarmUp() {
  if (!warm_up_ || closed_) return;
  warm_up_.reset();  // waits for at most one read or one cache build
  StartWarmUp();
}

void SearchController::EndSearch() {
  search_busy_ = false;
  // What a long list's batches of hits took between its rows; a short
  // one (a lookup per typed term) leaves little and need not pay the walk.
  if (hit_count_ >= kTrimAfterRows) ReturnFreedMemory();
  port_->ShowProgress(false);
  port_->SetPanelText(4, FormatUiText(20, hit_count_));
  port_->SetCaption(Control::BitBtn1, GetUiText(21));
  if (on_search_end_) on_search_end_();
  // A warm-up the search cut short goes on (never one still ending).
  if (warm_up_ && warm_up_->Ended() && !warm_up_->Finished()) StartWarmUp();
}

void SearchController::DrainSearchEvents() {
  if (closed_ || !search_thread_) return;
  // Hits are taken in batches until the slice's time is used up, so the
  // list grows in few large steps while the window keeps answering.
  const auto deadline = std::chrono::steady_clock::now() + kDrainSlice;
  std::vector<ResultRow> rows;
  bool more = false;
  auto flush = [&] {
    if (rows.empty()) return;
    hit_count_ += static_cast<int32_t>(rows.size());
    port_->AppendRows(std::move(rows));
    rows.clear();
    port_->SetColumnCaption(0, FormatUiText(22, hit_count_));
  };
  // The batch is taken out of the member while it is handled: the end of a
  // passage lookup may show a message box, whose event loop can drain again.
  std::vector<lookup::SearchEvent> events;
  events.swap(events_);
  for (;;) {
    events.clear();
    if (closed_ || !search_thread_) return;  // closed from such a box
    size_t n = search_thread_->Drain(&events, kDrainBatch);
    for (const lookup::SearchEvent& e : events) {
      if (e.kind == lookup::SearchEvent::kHit) {
        rows.push_back(
            {e.dict->GetTitle(e.entry), e.dict->ZdName, EncodeHitRef({e.dict->Index, e.entry})});
      } else if (passage_search_) {
        flush();
        EndPassageLookup();
      } else {
        flush();
        EndSearch();
      }
    }
    more = n == kDrainBatch;
    if (!more || std::chrono::steady_clock::now() >= deadline) break;
  }
  if (events.capacity() > events_.capacity()) events_.swap(events);  // kept for the next drain
  flush();
  // Events may be left behind: the thread only signals when its queue was
  // empty, so come back for them.
  if (more) port_->PostDrain();
}

void SearchController::ShowProgress() {
  if (search_busy_) port_->SetProgress(progress_.ProgressMax.load(), progress_.ProgressPos.load());
}

void SearchController::PrevItem() {
  if (auto term = history_->PrevItem()) {
    port_->SetTermText(*term);
    Search();
  }
}

void SearchController::NextItem() {
  if (auto term = history_->NextItem()) {
    port_->SetTermText(*term);
    Search();
  }
}

}  // namespace mireth::app
