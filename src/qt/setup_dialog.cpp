/*
 * Builds the settings dialog with three tabs and a bottom button: a dictionary checklist, three
 * search-mode radio buttons and a line-break box on the query tab; a history limit, an editable
 * history list and four buttons on the history tab; and a favourites list with one button. The
 * behaviour lives in form_, a prefs::TSetupForm given the app form and this dialog: every button
 * and the favourites double-click call its handlers, and it drives the dialog back through the
 * setters and getters below. Texts arrive in GBK and are converted for display; list contents are
 * converted back to GBK when read.
 */
#include "qt/setup_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "qt/gbk_qt.h"
#include "qt/number_field.h"

namespace mireth::qt {

using prefs::SetupControl;
using prefs::TSetupForm;

SetupDialog::SetupDialog(app::TForm1& form, int page, QWidget* parent)
    : QDialog(parent), form_(form, *this) {
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_);

  // Query page.
  auto* tab1 = new QWidget;
  auto* v1 = new QVBoxLayout(tab1);
  auto* l1 = new QHBoxLayout;
  v1->addLayout(l1, 1);
  sel_cd_lv_ = new QListWidget(tab1);
  l1->addWidget(sel_cd_lv_, 1);
  auto* side1 = new QVBoxLayout;
  group_box1_ = new QGroupBox(tab1);
  auto* gl = new QVBoxLayout(group_box1_);
  // Index 0, 1 and 2 here are what SetText maps Rb_Normal, Rb_Exact and Rb_Include to, and what
  // SetModeChecked and ModeChecked take.
  for (int m = 0; m < 3; ++m) {
    modes_[m] = new QRadioButton(group_box1_);
    gl->addWidget(modes_[m]);
  }
  side1->addWidget(group_box1_);
  side1->addStretch(1);
  side1->addWidget(NewButton(SetupControl::BitBtn2, tab1, &TSetupForm::BitBtn2Click));
  side1->addWidget(NewButton(SetupControl::BitBtn3, tab1, &TSetupForm::BitBtn3Click));
  l1->addLayout(side1);
  line_break_ = new QCheckBox(tab1);
  v1->addWidget(line_break_);
  // Tab texts start empty and are filled later through SetText with TabSheet1 to TabSheet3, in the
  // order the tabs are added.
  tabs_->addTab(tab1, QString());

  // History page.
  auto* tab2 = new QWidget;
  auto* l2 = new QVBoxLayout(tab2);
  auto* limit = new QHBoxLayout;
  label1_ = new QLabel(tab2);
  his_se_ = new NumberField(tab2);
  // The number field keeps the history limit within these bounds.
  his_se_->SetLimits(prefs::kHisSeMin, prefs::kHisSeMax);
  label2_ = new QLabel(tab2);
  limit->addWidget(label1_);
  limit->addWidget(his_se_);
  limit->addWidget(label2_);
  limit->addStretch(1);
  l2->addLayout(limit);
  auto* rows2 = new QHBoxLayout;
  history_lv_ = new QListWidget(tab2);
  rows2->addWidget(history_lv_, 1);
  auto* side2 = new QVBoxLayout;
  side2->addWidget(NewButton(SetupControl::BitBtn8, tab2, &TSetupForm::BitBtn8Click));
  side2->addWidget(NewButton(SetupControl::BitBtn4, tab2, &TSetupForm::BitBtn4Click));
  side2->addWidget(NewButton(SetupControl::BitBtn9, tab2, &TSetupForm::BitBtn9Click));
  side2->addStretch(1);
  side2->addWidget(NewButton(SetupControl::BitBtn5, tab2, &TSetupForm::BitBtn5Click));
  rows2->addLayout(side2);
  l2->addLayout(rows2);
  tabs_->addTab(tab2, QString());

  // Favourites page.
  auto* tab3 = new QWidget;
  auto* l3 = new QHBoxLayout(tab3);
  use_lb_ = new QListWidget(tab3);
  l3->addWidget(use_lb_, 1);
  auto* side3 = new QVBoxLayout;
  side3->addWidget(NewButton(SetupControl::BitBtn6, tab3, &TSetupForm::BitBtn6Click));
  side3->addStretch(1);
  l3->addLayout(side3);
  // A double-clicked favourite goes to the form's handler.
  connect(use_lb_, &QListWidget::itemDoubleClicked, this, [this] { form_.UseLbDblClick(); });
  tabs_->addTab(tab3, QString());

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(NewButton(SetupControl::BitBtn1, this, &TSetupForm::BitBtn1Click));
  outer->addLayout(bottom);

  resize(460, 340);
  // Called last, after every widget exists, with the page to open on.
  form_.FormShow(page);
}

QAbstractButton* SetupDialog::NewButton(SetupControl c, QWidget* parent, void (TSetupForm::*fn)()) {
  auto* b = new QPushButton(parent);
  // No button is the dialog's default: Enter while editing a history row
  // must end the edit, not apply a page.
  b->setAutoDefault(false);
  // The map lets SetText and Button find each button by its control id; a second button with the
  // same id would replace the first entry.
  buttons_[c] = b;
  // fn is a member of TSetupForm, called on form_ when the button is clicked.
  connect(b, &QPushButton::clicked, this, [this, fn] { (form_.*fn)(); });
  return b;
}

QAbstractButton* SetupDialog::Button(SetupControl c) const {
  auto it = buttons_.find(c);
  // Null for ids that name no button.
  return it == buttons_.end() ? nullptr : it->second;
}

void SetupDialog::SetText(SetupControl c, const std::string& text) {
  QString t = GbkToQString(text);
  switch (c) {
    case SetupControl::Caption:
      setWindowTitle(t);
      return;
    case SetupControl::TabSheet1:
      tabs_->setTabText(0, t);
      return;
    case SetupControl::TabSheet2:
      tabs_->setTabText(1, t);
      return;
    case SetupControl::TabSheet3:
      tabs_->setTabText(2, t);
      return;
    case SetupControl::GroupBox1:
      group_box1_->setTitle(t);
      return;
    case SetupControl::Rb_Normal:
      modes_[0]->setText(t);
      return;
    case SetupControl::Rb_Exact:
      modes_[1]->setText(t);
      return;
    case SetupControl::Rb_Include:
      modes_[2]->setText(t);
      return;
    case SetupControl::Label1:
      label1_->setText(t);
      return;
    case SetupControl::Label2:
      label2_->setText(t);
      return;
    case SetupControl::CbLineBreak:
      line_break_->setText(t);
      return;
    default:
      // Every other id is treated as a button; ids with no button are ignored.
      if (QAbstractButton* b = Button(c)) b->setText(t);
      return;
  }
}

void SetupDialog::SetActivePage(int page) { tabs_->setCurrentIndex(page); }

void SetupDialog::SetModeChecked(int mode) {
  // Out-of-range modes are ignored; the three buttons share a parent, so checking one unchecks the
  // others.
  if (mode >= 0 && mode < 3) modes_[mode]->setChecked(true);
}

bool SetupDialog::ModeChecked(int mode) {
  return mode >= 0 && mode < 3 && modes_[mode]->isChecked();
}

void SetupDialog::SetLineBreakChecked(bool on) { line_break_->setChecked(on); }

bool SetupDialog::LineBreakChecked() { return line_break_->isChecked(); }

void SetupDialog::SetDictRows(const std::vector<prefs::SetupDictRow>& rows) {
  sel_cd_lv_->clear();
  for (const auto& r : rows) {
    auto* item = new QListWidgetItem(GbkToQString(r.caption), sel_cd_lv_);
    // These flags replace the defaults, so the rows can be checked but not edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
  }
}

std::vector<bool> SetupDialog::DictChecks() {
  std::vector<bool> v;
  for (int i = 0; i < sel_cd_lv_->count(); ++i)
    v.push_back(sel_cd_lv_->item(i)->checkState() == Qt::Checked);
  return v;
}

void SetupDialog::SetHisSe(int value) { his_se_->setValue(value); }

int SetupDialog::HisSe() { return his_se_->value(); }

void SetupDialog::SetHistoryRows(const std::vector<std::string>& rows) {
  history_lv_->clear();
  for (const auto& r : rows) AppendHistoryRow(r);
}

std::vector<std::string> SetupDialog::HistoryRows() {
  std::vector<std::string> v;
  for (int i = 0; i < history_lv_->count(); ++i)
    v.push_back(QStringToGbk(history_lv_->item(i)->text()));
  return v;
}

int SetupDialog::SelectedHistoryRow() {
  QListWidgetItem* item = history_lv_->currentItem();
  // The current item may not be selected; then, as with no item at all, the answer is -1.
  return item && item->isSelected() ? history_lv_->row(item) : -1;
}

void SetupDialog::AppendHistoryRow(const std::string& text) {
  auto* item = new QListWidgetItem(GbkToQString(text), history_lv_);
  // Editable, so EditHistoryRow can open an editor on it and HistoryRows reads back the edited
  // text.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// takeItem only removes the item, so it is deleted here; an out-of-range row gives null, and
// deleting null does nothing.
void SetupDialog::DeleteHistoryRow(int row) { delete history_lv_->takeItem(row); }

void SetupDialog::EditHistoryRow(int row) { history_lv_->editItem(history_lv_->item(row)); }

void SetupDialog::SetFavourites(const std::vector<std::string>& items) {
  use_lb_->clear();
  // Favourites are added with default flags, so unlike history rows they cannot be edited.
  for (const auto& s : items) use_lb_->addItem(GbkToQString(s));
}

int SetupDialog::SelectedFavourite() {
  QListWidgetItem* item = use_lb_->currentItem();
  return item && item->isSelected() ? use_lb_->row(item) : -1;
}

}  // namespace mireth::qt
