// The options dialog on Qt: shows the pages that TSetupForm fills and
// forwards its buttons to it.
#pragma once

#include <QDialog>
#include <map>

#include "app/setup_form.h"
#include "qt/number_field.h"

// Forward declarations are enough here, since the header only holds pointers to these widget
// types.
class QAbstractButton;
class QCheckBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QGroupBox;

namespace mireth::qt {

// Implements SetupFormPort with Qt widgets and owns the TSetupForm whose setters and getters act
// on these widgets.
class SetupDialog : public QDialog, public prefs::SetupFormPort {
  Q_OBJECT

 public:
  // Fills the dialog from the window's state and shows page `page`.
  SetupDialog(app::TForm1& form, int page, QWidget* parent = nullptr);

  QTabWidget* Pages() const { return tabs_; }
  QListWidget* DictList() const { return sel_cd_lv_; }
  QListWidget* HistoryList() const { return history_lv_; }
  QListWidget* FavouritesList() const { return use_lb_; }
  NumberField* HisSeField() const { return his_se_; }
  // mode indexes modes_, so it must be 0, 1 or 2.
  QRadioButton* ModeButton(int mode) const { return modes_[mode]; }
  QCheckBox* LineBreakBox() const { return line_break_; }
  QAbstractButton* Button(prefs::SetupControl c) const;

  // SetupFormPort
  void SetText(prefs::SetupControl c, const std::string& text) override;
  void SetActivePage(int page) override;
  void SetModeChecked(int mode) override;
  bool ModeChecked(int mode) override;
  void SetLineBreakChecked(bool on) override;
  bool LineBreakChecked() override;
  void SetDictRows(const std::vector<prefs::SetupDictRow>& rows) override;
  std::vector<bool> DictChecks() override;
  void SetHisSe(int value) override;
  int HisSe() override;
  void SetHistoryRows(const std::vector<std::string>& rows) override;
  std::vector<std::string> HistoryRows() override;
  int SelectedHistoryRow() override;
  void AppendHistoryRow(const std::string& text) override;
  void DeleteHistoryRow(int row) override;
  void EditHistoryRow(int row) override;
  void SetFavourites(const std::vector<std::string>& items) override;
  int SelectedFavourite() override;
  // reject() ends the dialog with the Rejected result.
  void Close() override { reject(); }

 private:
  // fn is a no-argument member of TSetupForm.
  QAbstractButton* NewButton(prefs::SetupControl c, QWidget* parent,
                             void (prefs::TSetupForm::*fn)());

  // Held by value, so the form lives exactly as long as the dialog.
  prefs::TSetupForm form_;
  QTabWidget* tabs_ = nullptr;
  QListWidget* sel_cd_lv_ = nullptr;
  QGroupBox* group_box1_ = nullptr;
  // Starts as three null pointers.
  QRadioButton* modes_[3] = {};
  QCheckBox* line_break_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  NumberField* his_se_ = nullptr;
  QListWidget* history_lv_ = nullptr;
  QListWidget* use_lb_ = nullptr;
  // Keyed by control, which is how Button(c) looks a button up.
  std::map<prefs::SetupControl, QAbstractButton*> buttons_;
};

}  // namespace mireth::qt
