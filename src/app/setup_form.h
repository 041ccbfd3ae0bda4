// The options dialog's logic: three pages (dictionaries and search mode,
// history, favourites), each applied only by its own button. The dialog
// edits copies of the main window's state; the Qt dialog shows them and
// forwards its buttons here.
#pragma once

#include <string>
#include <vector>

#include "app/form1.h"

namespace mireth::prefs {

enum class SetupControl {
  Caption,
  BitBtn1,  // close
  TabSheet1,
  GroupBox1,
  Rb_Normal,
  Rb_Exact,
  Rb_Include,
  BitBtn2,  // OK: apply the query page and close
  BitBtn3,  // apply the query page
  TabSheet2,
  Label1,
  Label2,
  BitBtn8,  // modify
  BitBtn4,  // add
  BitBtn9,  // delete
  BitBtn5,  // apply the history page
  TabSheet3,
  BitBtn6,      // choose a favourite
  CbLineBreak,  // query page: Chinese line breaking in the content view
};

enum SetupPage { kQueryPage = 0, kHistoryPage = 1, kFavouritesPage = 2 };

inline constexpr int kHisSeMin = 0;
inline constexpr int kHisSeMax = 200;
inline constexpr const char* kNewHistoryItem = "New Item";

struct SetupDictRow {
  std::string caption;  // GBK
  bool checked = false;
};

// What the dialog shows; texts are GBK.
class SetupFormPort {
 public:
  virtual ~SetupFormPort() = default;
  virtual void SetText(SetupControl c, const std::string& text) = 0;
  virtual void SetActivePage(int page) = 0;
  // The mode buttons: mode 0 normal, 1 exact, 2 include.
  virtual void SetModeChecked(int mode) = 0;
  virtual bool ModeChecked(int mode) = 0;
  virtual void SetLineBreakChecked(bool on) = 0;
  virtual bool LineBreakChecked() = 0;
  virtual void SetDictRows(const std::vector<SetupDictRow>& rows) = 0;
  virtual std::vector<bool> DictChecks() = 0;
  virtual void SetHisSe(int value) = 0;
  virtual int HisSe() = 0;  // as typed, maybe outside kHisSeMin..kHisSeMax
  virtual void SetHistoryRows(const std::vector<std::string>& rows) = 0;
  virtual std::vector<std::string> HistoryRows() = 0;
  virtual int SelectedHistoryRow() = 0;  // -1 for none
  virtual void AppendHistoryRow(const std::string& text) = 0;
  virtual void DeleteHistoryRow(int row) = 0;
  virtual void EditHistoryRow(int row) = 0;  // starts editing in place
  virtual void SetFavourites(const std::vector<std::string>& items) = 0;
  virtual int SelectedFavourite() = 0;  // -1 for none
  virtual void Close() = 0;
};

class TSetupForm {
 public:
  TSetupForm(app::TForm1& form, SetupFormPort& port) : form_(form), port_(port) {}

  // Opening: texts, the main window's values, then the page to show.
  void FormShow(int page);

  void BitBtn1Click() { port_.Close(); }
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn8Click();
  void BitBtn9Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void UseLbDblClick() { BitBtn6Click(); }

 private:
  // The limit field takes any number typed; it is limited to its range
  // where it is used.
  int HisLimit() const;

  app::TForm1& form_;
  SetupFormPort& port_;
  std::vector<std::string> favourites_;
};

}  // namespace mireth::prefs
