#include "app/form1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

#include "base/file.h"
#include "base/gbk.h"
#include "dict/data_folders.h"
#include "entry/appearance.h"
#include "messages/messages.h"
#include "prefs/favourites.h"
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

constexpr int kEnterKey = 13;
// Longest selected text that "search the selection" takes.
constexpr size_t kMaxSelectedTerm = 250;

}  // namespace

TForm1::TForm1(MainWindowPort* port) : port_(port) {}

TForm1::~TForm1() {
  // A window torn down without closing must still join the search thread
  // before the dictionaries it reads are freed.
  if (search_thread_) search_thread_->Terminate();
}

Status TForm1::Start(const StartOptions& o) {
  // The include matcher's case-insensitive search is the project's own, so
  // it is always there.
  SetCaseInsensitiveSearchAvailable(true);
  port_->ShowProgress(false);
  ExeDir = o.data_folders.empty() ? o.exe_dir : o.data_folders.front();
  DataFolders = o.data_folders.empty() ? std::vector<std::string>{ExeDir} : o.data_folders;
  history_ = std::make_unique<lookup::History>(ExeDir + "history.txt");
  SearchBusy = false;
  prefs::VersionInfo version = prefs::GetVersionText();
  VersionText = version.text;
  VersionNumber = version.number;
  ExeFile = o.exe_path;
  SettingsPath = o.settings_path;
  // No compiled-help viewer on a Linux desktop: the guide is HTML, under
  // the program's name, beside it or in the first data folder that has it.
  HelpFile = FindInDataFolders(DataFolders, std::string(BaseName(ExeFile)) + ".html")
                 .value_or(ExeFile + ".html");
  QzFolder = FindInDataFolders(DataFolders, "qz/").value_or(ExeDir + "qz/");
  QzTable.Dir = QzFolder;
  FontsDir = o.fonts_dir.empty() ? entry::UserFontsDir() : o.fonts_dir;
  port_->ContentView().SetStyle(&FStyle1);
  port_->ContentView().OnJump = [this](int n) { NrMemoJump(n); };
  entry_ = std::make_unique<entry::EntryDisplay>(&port_->ContentView(),
                                                 static_cast<entry::EntryPort*>(this),
                                                 &port_->PictureLoader(), &QzTable);
  entry_->keyword = &LastTerm;
  entry_->keywords = &LastForms;
  port_->PostMessage(WM_RELOADQZ);

  MIRETH_RETURN_IF_ERROR(prefs::ReadSettings(SettingsPath, ExeFile, VersionNumber, &settings));
  ApplyCaptions();
  ApplyAppearance();
  port_->SetChecked(Control::MENU_GB, settings.Language == 0);
  port_->SetChecked(Control::MENU_BIG5, settings.Language != 0);

  MIRETH_RETURN_IF_ERROR(history_->LoadHistory(settings.HisNum));
  port_->SetHistoryItems(history_->Items());

  catalogue_ = std::make_unique<Catalogue>(DataFolders, this);
  catalogue_->SetSearchProgress(lookup::MakeSearchProgress(&progress));
  // Dictionaries that cannot be found or opened are not reported; they show
  // as disabled menu items.
  (void)catalogue_->LoadCatalogue();
  RefreshOptionMenu();

  search_thread_ = std::make_unique<lookup::FSearchTrd>([this] { port_->PostDrain(); });
  catalogue_->SetStopRequest(search_thread_->StopRequest());
  title_cache_dir_ = o.title_cache_dir;
  search_thread_->SetTitleCacheDir(title_cache_dir_);
  passage_ = std::make_unique<lookup::PassageIndex>();
  started_ = true;
  return Status::Ok();
}

void TForm1::ApplyAppearance() {
  ContentStyle = entry::CreateContentStyle(FStyle1, settings, port_->ContentCanvas());
  entry_->content_style = ContentStyle;
  FStyle1.Color = static_cast<docview::TColor>(settings.BgColor);
  port_->SetListFont(
      {settings.LvFontName, settings.LvFontSize, settings.LvFontColor, settings.LvFontCharset});
  port_->SetListBackground(settings.LvBgColor);
  // Each stored toggle is inverted and then toggled back by its own handler,
  // which also brings the window, button and menu in line.
  settings.AlwaysOnTop = !settings.AlwaysOnTop;
  SpeedButton1Click();
  settings.SearchAll = !settings.SearchAll;
  SpeedButton6Click();
  settings.DispFw = !settings.DispFw;
  SpeedButton5Click();
  port_->ContentView().LineBreakRule = settings.LineBreakRule;
}

void TForm1::SetLineBreakRule(bool on) {
  if (on == settings.LineBreakRule) return;
  settings.LineBreakRule = on;
  port_->ContentView().LineBreakRule = on;
  FormatContent();
  Status s = prefs::WriteLineBreakRule(SettingsPath, on);
  if (!s.ok()) ShowSettingsError(s);
}

void TForm1::ApplyContentFont() {
  entry::ApplyContentFont(FStyle1, ContentStyle, settings, port_->ContentCanvas());
}

void TForm1::FormatContent() {
  port_->ContentView().Format();
  port_->RepaintContent();
}

void TForm1::BitBtn3Click() {
  FontChoice f{settings.FontName, settings.FontSize, settings.FontColor, settings.FontCharset};
  if (port_->ChooseFont(f)) {
    settings.FontName = f.name;
    settings.FontSize = f.size;
    settings.FontColor = f.color;
    settings.FontCharset = f.charset;
    ApplyContentFont();
  }
  FormatContent();
}

void TForm1::N_BkColorClick() {
  int32_t c = settings.BgColor;
  if (port_->ChooseColor(c)) {
    settings.BgColor = c;
    FStyle1.Color = static_cast<docview::TColor>(c);
  }
  port_->RepaintContent();
}

void TForm1::N8Click() {
  FontChoice f{settings.LvFontName, settings.LvFontSize, settings.LvFontColor,
               settings.LvFontCharset};
  if (!port_->ChooseFont(f)) return;
  port_->SetListFont(f);
  settings.LvFontName = f.name;
  settings.LvFontSize = f.size;
  settings.LvFontColor = f.color;
  settings.LvFontCharset = f.charset;
}

void TForm1::N9Click() {
  int32_t c = settings.LvBgColor;
  if (!port_->ChooseColor(c)) return;
  port_->SetListBackground(c);
  settings.LvBgColor = c;
}

void TForm1::InstallSanskritFont() {
  entry::InstallSanskritFont(FindInDataFolders(DataFolders, entry::kSanskritFontFile)
                                 .value_or(ExeDir + entry::kSanskritFontFile),
                             FontsDir,
                             [this](const std::string& path) { port_->RegisterFont(path); });
}

void TForm1::ListView1SelectItem(int row, uint64_t ref, bool selected) {
  if (!entry_ || !catalogue_) return;
  // An import or export is working on that dictionary: its entry waits.
  HitRef hit = DecodeHitRef(ref);
  if (BusyFzd && hit.dict >= 0 &&
      static_cast<size_t>(hit.dict) < catalogue_->Dictionaries().size() &&
      catalogue_->Dictionaries()[static_cast<size_t>(hit.dict)].get() == BusyFzd)
    return;
  if (PassageList && selected && hit.dict >= 0 &&
      static_cast<size_t>(hit.dict) < catalogue_->Dictionaries().size())
    LastTerm = catalogue_->Dictionaries()[static_cast<size_t>(hit.dict)]->GetTitle(hit.entry);
  entry_->ListView1SelectItem(catalogue_->Dictionaries(), row, ref, selected, HitCount);
  shown_title = entry_->ShownTitle;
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

void TForm1::BitBtn2Click() {
  if (!port_->ContentHasSelection()) {
    port_->ShowMessage(GetUiText(27));
    return;
  }
  std::string text = port_->ContentView().GetSelText();
  if (PassageMode && !SearchBusy && !closed_) {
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
      if (!SearchBusy) selection_passage_.reset();
      return;
    }
  }
  SearchSelectionAsTerm(text);
}

void TForm1::SearchSelectionAsTerm(const std::string& text) {
  if (text.size() > kMaxSelectedTerm) {
    port_->ShowMessage(GetUiText(28));
    return;
  }
  port_->SetTermText(text);
  single_term_ = true;
  BitBtn1Click();
  single_term_ = false;
}

void TForm1::NrMemoJump(int jump_no) {
  std::string text = port_->ContentView().GetJumpString(jump_no);
  if (text.empty()) return;
  port_->SetTermText(text);
  // A cross-reference names one term: it is searched in the stored mode.
  single_term_ = true;
  BitBtn1Click();
  single_term_ = false;
}

void TForm1::FormShow() { port_->FocusTerm(); }

void TForm1::StartWarmUp() {
  if (closed_ || !started_ || SearchBusy) return;
  // Running, or done once: nothing to start.
  if (warm_up_ && (!warm_up_->Ended() || warm_up_->Finished())) return;
  warm_up_.reset();
  std::vector<lookup::WarmUpDict> dicts;
  for (const auto& d : catalogue_->Dictionaries())
    if (d->Selected && d->Opened() && d.get() != BusyFzd) {
      const std::string_view titles = d->TitleFile(), records = d->IndexBytes();
      dicts.push_back({d->Index_FileName,
                       d->Title_FileName,
                       {{reinterpret_cast<uintptr_t>(titles.data()), titles.size()},
                        {reinterpret_cast<uintptr_t>(records.data()), records.size()}}});
    }
  // The script converter is loaded by the first lookup that needs it.
  std::function<void()> first;
  if (settings.SearchVariants) first = [this] { (void)variants_.status(); };
  warm_up_ = std::make_unique<lookup::WarmUp>(title_cache_dir_, std::move(dicts), std::move(first));
}

void TForm1::FormClose() {
  if (closed_) return;
  closed_ = true;
  // A start that failed read no settings: writing them would put defaults
  // over what the user has (a value of the wrong type, say).
  if (!started_) return;
  Status s = prefs::WriteDisplaySettings(SettingsPath, settings);
  if (!s.ok()) ShowSettingsError(s);
  if (search_thread_) search_thread_->RequestStop();
  if (warm_up_) warm_up_->Cancel();
  port_->ClearContent();
  if (entry_) entry_->ReleasePictures();
  // The thread is joined before anything it touches goes.
  if (search_thread_) {
    search_thread_->Terminate();
    search_thread_.reset();
  }
  warm_up_.reset();
  port_->ShowProgress(false);
  // The title set refers to the dictionaries: it goes with them.
  passage_.reset();
  catalogue_.reset();
}

// The status speaks UTF-8 (paths, system texts); the window shows GBK.
void TForm1::ShowSettingsError(const Status& s) {
  port_->ShowError(gbk::FromUtf8Lossy(s.message()));
}

void TForm1::ApplyCaptions() {
  port_->SetWindowTitle("Mireth " + VersionText);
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
  port_->SetChecked(Control::MENU_Normal, !PassageMode && settings.SearchMode == 0);
  port_->SetChecked(Control::MENU_Exact, !PassageMode && settings.SearchMode == 1);
  port_->SetChecked(Control::MENU_Include, !PassageMode && settings.SearchMode == 2);
  if (PassageMode) port_->SetChecked(Control::MENU_Passage, true);
  port_->SetChecked(Control::MENU_Variants, settings.SearchVariants);
  if (!catalogue_) return;
  for (const auto& d : catalogue_->Dictionaries()) catalogue_->RefreshMenuItem(*d);
}

void TForm1::DictionaryChanged(const Fzd& d) {
  // A toggle, an import or a new dictionary: the titles are indexed anew
  // at the next passage lookup.
  if (passage_) passage_->Invalidate();
  port_->SetDictionaryItem(d.Index, DictionaryMenuCaption(d), d.Selected, d.Opened());
  port_->SetDictionaryFolder(d.Index, d.Dir);
}

void TForm1::CountsChanged(int32_t open, int32_t selected) {
  port_->SetPanelText(0, CountsText(open, selected));
}

void TForm1::SaveSearchOptions() {
  Status s = prefs::WriteSearchType(SettingsPath, settings.SearchMode);
  if (!s.ok()) {
    ShowSettingsError(s);
    return;
  }
  // A descriptor that cannot be written keeps the selection for this run
  // only; that is not reported.
  if (catalogue_) (void)catalogue_->SaveDescriptors();
}

void TForm1::ApplyHistory(int32_t his_num, std::vector<std::string> items) {
  settings.HisNum = std::max<int32_t>(his_num, 0);
  history_->SetItems(std::move(items));
  history_->SetLimit(settings.HisNum);
  Status s = history_->SaveHistory();
  // The save merges in what another window added meanwhile.
  port_->SetHistoryItems(history_->Items());
  if (s.ok()) s = prefs::WriteHisNum(SettingsPath, settings.HisNum);
  if (!s.ok()) ShowSettingsError(s);
}

void TForm1::AddFavourite(const std::string& title) {
  prefs::AddFavourite(prefs::FavouritesPath(ExeDir), title);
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
  settings.AlwaysOnTop = !settings.AlwaysOnTop;
  port_->SetStayOnTop(settings.AlwaysOnTop);
  port_->SetChecked(Control::SpeedButton1, settings.AlwaysOnTop);
  port_->SetChecked(Control::MENU_AlwaysOnTop, settings.AlwaysOnTop);
}

void TForm1::SpeedButton5Click() {
  if (settings.DispFw) {
    settings.DispFw = false;
  } else {
    if (!port_->IsFontInstalled(entry::kSanskritFontName)) InstallSanskritFont();
    settings.DispFw = true;
  }
  entry::ApplySanskritDisplay(FStyle1, ContentStyle, settings, settings.DispFw);
  port_->SetChecked(Control::SpeedButton5, settings.DispFw);
  FormatContent();
}

void TForm1::SpeedButton6Click() {
  settings.SearchAll = !settings.SearchAll;
  port_->SetChecked(Control::SpeedButton6, settings.SearchAll);
  port_->SetChecked(Control::MENU_SearchAll, settings.SearchAll);
}

void TForm1::MENU_VariantsClick() {
  settings.SearchVariants = !settings.SearchVariants;
  port_->SetChecked(Control::MENU_Variants, settings.SearchVariants);
  Status s = prefs::WriteSearchVariants(SettingsPath, settings.SearchVariants);
  if (!s.ok()) ShowSettingsError(s);
}

void TForm1::SetSearchMode(uint8_t mode) {
  if (PassageMode) {
    PassageMode = false;
    port_->SetChecked(Control::MENU_Passage, false);
  }
  settings.SearchMode = mode;
  port_->SetChecked(Control::MENU_Normal, mode == 0);
  port_->SetChecked(Control::MENU_Exact, mode == 1);
  port_->SetChecked(Control::MENU_Include, mode == 2);
}

void TForm1::SetLanguage(uint8_t language) {
  port_->SetChecked(Control::MENU_GB, language == 0);
  port_->SetChecked(Control::MENU_BIG5, language != 0);
  settings.Language = language;
  Status s = prefs::WriteLanguage(SettingsPath, language);
  if (!s.ok()) {
    ShowSettingsError(s);
    return;
  }
  ApplyCaptions();
  if (catalogue_) catalogue_->ShowCounts();
}

void TForm1::Edit1KeyDown(int key) {
  if (key == kEnterKey) BitBtn1Click();
}

void TForm1::BitBtn1Click() {
  if (closed_ || !search_thread_) return;
  if (SearchBusy) {
    search_thread_->RequestStop();
    return;
  }
  std::string term = TrimControls(port_->TermText());
  port_->SetTermText(term);
  if (term.empty()) {
    port_->ShowMessage(GetUiText(17));
    return;
  }
  if (PassageMode && !single_term_) {
    PassageLookup(term);
    return;
  }
  ClearHits();
  search_thread_->ResetSearch();
  int handed = 0;
  for (const auto& d : catalogue_->Dictionaries()) {
    if (!d->Selected || d.get() == BusyFzd) continue;
    search_thread_->AddToSearch(d.get());
    ++handed;
  }
  if (handed == 0) {
    port_->ShowMessage(GetUiText(18));
    return;
  }
  LastTerm = term;
  LastForms.assign(1, term);
  if (settings.SearchVariants) {
    LastForms = variants_.Forms(term);
    if (!variants_.status().ok() && !variants_missing_told_) {
      variants_missing_told_ = true;
      port_->ShowMessage(GetFeatureText(FeatureText::kVariantsMissing));
    }
  }
  // A character the glyph table maps is also looked for as the table's code.
  QzTable.AddMappedForms(&LastForms);
  if (LastForms.size() > 1)
    search_thread_->SetQuery(settings.SearchMode, settings.SearchAll, LastForms);
  else
    search_thread_->SetQuery(settings.SearchMode, settings.SearchAll, term);
  AddToHistory(term);
  StartSearch();
}

void TForm1::AddToHistory(const std::string& term) {
  if (!history_->AddHistory(term, settings.HisNum)) return;
  port_->SetHistoryItems(history_->Items());
  port_->SetTermText(term);
}

void TForm1::ClearHits() {
  port_->ClearRows();
  HitCount = 0;
  PassageList = false;
}

void TForm1::MENU_PassageClick() {
  PassageMode = true;
  port_->SetChecked(Control::MENU_Normal, false);
  port_->SetChecked(Control::MENU_Exact, false);
  port_->SetChecked(Control::MENU_Include, false);
  port_->SetChecked(Control::MENU_Passage, true);
}

void TForm1::PassageLookup(const std::string& passage) {
  if (!passage_ || !catalogue_) return;
  if (passage.size() > lookup::kMaxPassageBytes) {
    port_->ShowMessage(
        FormatFeatureText(FeatureText::kPassageTooLong, lookup::kMaxPassageBytes, passage.size()));
    return;
  }
  if (!selection_passage_) ClearHits();
  const std::vector<Fzd*> dicts = lookup::PassageDictionaries(catalogue_->Dictionaries(), BusyFzd);
  bool any = false;
  for (const auto& d : catalogue_->Dictionaries()) any = any || (d->Selected && d.get() != BusyFzd);
  if (!any) {
    port_->ShowMessage(GetUiText(18));
    return;
  }
  search_thread_->ResetSearch();
  for (Fzd* d : dicts) search_thread_->AddToSearch(d);
  search_thread_->SetPassageQuery(passage, passage_.get(), PassageFold());
  if (!selection_passage_) {
    LastTerm.clear();
    // A shown entry sets off its own title: no form of an earlier lookup.
    LastForms.clear();
  }
  passage_search_ = true;
  StartSearch();
}

void TForm1::EndPassageLookup() {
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
    LastTerm.clear();
    LastForms.clear();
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
  HitCount = static_cast<int32_t>(rows.size());
  PassageList = true;
  if (!rows.empty()) port_->AppendRows(std::move(rows));
  port_->SetColumnCaption(0, FormatUiText(22, HitCount));
  EndSearch();
  port_->SetPanelText(4, shown > 0 ? FormatFeatureText(FeatureText::kPassageDone, shown)
                                   : GetFeatureText(FeatureText::kPassageNone));
}

void TForm1::StartSearch() {
  SearchBusy = true;
  progress.ProgressPos = 0;
  progress.ProgressMax = 0;
  port_->SetProgress(0, 0);
  port_->ShowProgress(true);
  port_->SetCaption(Control::BitBtn1, GetUiText(19));
  // The search reads the files now: the warm-up gives way at once.
  if (warm_up_) warm_up_->Cancel();
  search_thread_->Wake();
}

void TForm1::EndSearch() {
  SearchBusy = false;
  port_->ShowProgress(false);
  port_->SetPanelText(4, FormatUiText(20, HitCount));
  port_->SetCaption(Control::BitBtn1, GetUiText(21));
  NoteChangedDictionaries(true);
  // A warm-up the search cut short goes on (never one still ending).
  if (warm_up_ && warm_up_->Ended() && !warm_up_->Finished()) StartWarmUp();
}

void TForm1::DrainSearchEvents() {
  if (closed_ || !search_thread_) return;
  // Hits are taken in batches until the slice's time is used up, so the
  // list grows in few large steps while the window keeps answering.
  const auto deadline = std::chrono::steady_clock::now() + kDrainSlice;
  std::vector<ResultRow> rows;
  bool more = false;
  auto flush = [&] {
    if (rows.empty()) return;
    HitCount += static_cast<int32_t>(rows.size());
    port_->AppendRows(std::move(rows));
    rows.clear();
    port_->SetColumnCaption(0, FormatUiText(22, HitCount));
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

void TForm1::Timer1Timer() {
  port_->SetEnabled(Control::BitBtn2, port_->ContentHasSelection());
  if (SearchBusy) port_->SetProgress(progress.ProgressMax.load(), progress.ProgressPos.load());
}

void TForm1::Dispatch(int message) {
  if (message == WM_RELOADQZ) {
    // The shown entry is not rendered again: the table counts from the
    // next one.
    (void)QzTable.LoadTable();
    if (on_reload_qz) on_reload_qz();
  } else if (message == WM_DICTMNG) {
    if (on_dict_mng) on_dict_mng();
  }
}

void TForm1::PrevItemExecute() {
  if (auto term = history_->PrevItem()) {
    port_->SetTermText(*term);
    BitBtn1Click();
  }
}

void TForm1::NextItemExecute() {
  if (auto term = history_->NextItem()) {
    port_->SetTermText(*term);
    BitBtn1Click();
  }
}

}  // namespace mireth::app
