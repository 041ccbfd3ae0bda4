/*
 * Connects the options dialog's port to the main window. FormShow copies the window's settings,
 * dictionary selection, history and favourites into the port. Each button handler then reads the
 * port back and writes one page's values into the form. BitBtn3Click applies the query page (mode,
 * dictionary ticks, line breaking), and BitBtn2Click does the same, then closes. BitBtn5Click
 * applies the history page. Favourites are read from file at each FormShow and kept in
 * favourites_, so BitBtn6Click indexes the same list the dialog shows.
 */
#include "app/setup_form.h"

#include <algorithm>

#include "prefs/favourites.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth::prefs {

void TSetupForm::FormShow(int page) {
  struct Text {
    SetupControl control;
    int text;
  };
  // Each control's caption is a UI text chosen by number; BitBtn3 and BitBtn5 share text 94.
  static constexpr Text kTexts[] = {
      {SetupControl::Caption, 87},    {SetupControl::BitBtn1, 80},   {SetupControl::TabSheet1, 88},
      {SetupControl::GroupBox1, 105}, {SetupControl::Rb_Normal, 91}, {SetupControl::Rb_Exact, 92},
      {SetupControl::Rb_Include, 93}, {SetupControl::BitBtn2, 58},   {SetupControl::BitBtn3, 94},
      {SetupControl::TabSheet2, 89},  {SetupControl::Label1, 95},    {SetupControl::Label2, 96},
      {SetupControl::BitBtn8, 97},    {SetupControl::BitBtn4, 98},   {SetupControl::BitBtn9, 99},
      {SetupControl::BitBtn5, 94},    {SetupControl::TabSheet3, 90}, {SetupControl::BitBtn6, 100},
  };
  for (const Text& t : kTexts) port_.SetText(t.control, GetUiText(t.text));
  port_.SetText(SetupControl::CbLineBreak, GetFeatureText(FeatureText::kLineBreakRule));
  port_.SetLineBreakChecked(form_.settings().LineBreakRule);

  // The port has only three mode buttons, so a stored mode above 2 is shown as mode 0.
  port_.SetModeChecked(form_.settings().SearchMode <= 2 ? form_.settings().SearchMode : 0);
  std::vector<SetupDictRow> rows;
  for (const auto& d : form_.catalogue().Dictionaries()) rows.push_back({d->ZdName, d->Selected});
  port_.SetDictRows(rows);

  port_.SetHisSe(form_.settings().HisNum);
  port_.SetHistoryRows(form_.history().Items());

  favourites_ = LoadFavourites(FavouritesPath(form_.ExeDir()));
  port_.SetFavourites(favourites_);
  port_.SetActivePage(page);
}

void TSetupForm::BitBtn3Click() {
  // The first checked button wins; if none is checked, SearchMode keeps its value.
  for (uint8_t mode = 0; mode <= 2; ++mode) {
    if (port_.ModeChecked(mode)) {
      form_.settings().SearchMode = mode;
      break;
    }
  }
  std::vector<bool> checks = port_.DictChecks();
  auto& dicts = form_.catalogue().Dictionaries();
  // Ticks are matched to dictionaries by position; if the counts differ, only the shorter length
  // is applied and the rest keep their selection.
  for (size_t i = 0; i < dicts.size() && i < checks.size(); ++i) dicts[i]->Selected = checks[i];
  form_.SaveSearchOptions();
  form_.RefreshOptionMenu();
  form_.SetLineBreakRule(port_.LineBreakChecked());
}

void TSetupForm::BitBtn2Click() {
  BitBtn3Click();
  port_.Close();
}

void TSetupForm::BitBtn4Click() {
  // The clamped limit caps the rows: with 200 typed and 200 rows, nothing is added.
  if (static_cast<int>(port_.HistoryRows().size()) < HisLimit())
    port_.AppendHistoryRow(kNewHistoryItem);
}

void TSetupForm::BitBtn8Click() {
  int row = port_.SelectedHistoryRow();
  // -1 means no row is selected, and then nothing happens.
  if (row >= 0) port_.EditHistoryRow(row);
}

void TSetupForm::BitBtn9Click() {
  int row = port_.SelectedHistoryRow();
  if (row >= 0) port_.DeleteHistoryRow(row);
}

// For example, a typed 250 gives 200 and -5 gives 0; the field itself keeps what was typed.
int TSetupForm::HisLimit() const { return std::clamp(port_.HisSe(), kHisSeMin, kHisSeMax); }

// Every row is passed along with the clamped limit; rows beyond the limit are kept, as the tests
// check.
void TSetupForm::BitBtn5Click() { form_.ApplyHistory(HisLimit(), port_.HistoryRows()); }

void TSetupForm::BitBtn6Click() {
  int row = port_.SelectedFavourite();
  // No choice, or a row outside the list read at FormShow, does nothing and leaves the dialog
  // open.
  if (row < 0 || row >= static_cast<int>(favourites_.size())) return;
  // Only the term box is filled; no search starts.
  form_.SetTermText(favourites_[static_cast<size_t>(row)]);
  port_.Close();
}

}  // namespace mireth::prefs
