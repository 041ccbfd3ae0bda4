/*
 * Shows the user-dictionary forms as Qt dialogs and hosts them. The constructor builds one of five
 * layouts by kind and registers each widget under its Item in widgets_, with the item's name as
 * its object name. Each DialogPort call looks up the widget for an item, picks the action by the
 * widget's actual type through qobject_cast, and converts between GBK bytes and QString. Clicks
 * and list selections go to handler_. ShowModeless sets modeless_, which blocks closing by the
 * user until Close. UserDictHost parents new dialogs to the main window and uses its sink
 * functions instead of system boxes when they are set.
 */
#include "qt/user_dict_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt/gbk_qt.h"
#include "qt/message_box.h"
#include "qt/number_field.h"

namespace mireth::qt {

using dialogs::DialogKind;
using dialogs::Item;

namespace {

QString Q(const std::string& gbk) { return GbkToQString(gbk); }

// File names are handed on as the file system spells them.
QString FromPath(const std::string& path) { return QFile::decodeName(path.c_str()); }
// Inverse of FromPath, so a path shown in a field comes back as the same bytes.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

const char* DialogKindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::kMngForm:
      return "TMngForm";
    case DialogKind::kCreForm:
      return "TCreForm";
    case DialogKind::kImForm:
      return "TImForm";
    case DialogKind::kProcessForm:
      return "TProcessForm";
    case DialogKind::kSBrow:
      return "TSBrow";
  }
  // Reached only for a value that is none of the five kinds.
  return "?";
}

// open_file_sink is kept as a pointer, so a sink assigned after the dialog is made is still used
// by ChooseOpenFile.
UserDictDialog::UserDictDialog(DialogKind kind, QWidget* parent,
                               std::function<QString(const QString&)>* open_file_sink)
    : QDialog(parent), kind_(kind), open_file_sink_(open_file_sink) {
  setObjectName(QString::fromLatin1(DialogKindName(kind)));
  switch (kind) {
    case DialogKind::kMngForm:
      BuildMngForm();
      break;
    case DialogKind::kCreForm:
      BuildCreForm();
      break;
    case DialogKind::kImForm:
      BuildImForm();
      break;
    case DialogKind::kProcessForm:
      BuildProcessForm();
      break;
    case DialogKind::kSBrow:
      BuildSBrow();
      break;
  }
  // Fixed-size dialogs.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Adding the same item twice replaces its map entry, so Widget returns the later widget.
QWidget* UserDictDialog::Add(Item item, QWidget* w) {
  w->setObjectName(QString::fromLatin1(dialogs::ItemName(item)));
  widgets_[item] = w;
  return w;
}

// Null for an item this kind never added; qobject_cast of null is null, so the setters below then
// do nothing.
QWidget* UserDictDialog::Widget(Item item) const {
  auto it = widgets_.find(item);
  return it == widgets_.end() ? nullptr : it->second;
}

// autoDefault is off, so focus alone never makes a button the Enter target; only SetDefaultButton
// does. A click before SetHandler is dropped.
QWidget* UserDictDialog::Button(Item item) {
  auto* b = new QPushButton(this);
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this, item] {
    if (handler_) handler_->Clicked(item);
  });
  return Add(item, b);
}

// One column, no tree branches, at most one selected row and no in-place editing, so SelectedRow
// reports a single index.
static QTreeWidget* NewList(QWidget* parent) {
  auto* l = new QTreeWidget(parent);
  l->setColumnCount(1);
  l->setRootIsDecorated(false);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return l;
}

void UserDictDialog::BuildMngForm() {
  auto* row = new QHBoxLayout(this);
  auto* list = NewList(this);
  list->setHeaderHidden(true);
  list->setMinimumSize(220, 240);
  row->addWidget(Add(Item::SelCdLv, list));
  auto* buttons = new QVBoxLayout;
  for (Item b : {Item::BitBtn1, Item::BitBtn3, Item::BitBtn4, Item::BitBtn6})
    buttons->addWidget(Button(b));
  // The stretch pushes BitBtn5 to the bottom of the column, apart from the other four buttons.
  buttons->addStretch(1);
  buttons->addWidget(Button(Item::BitBtn5));
  row->addLayout(buttons);
}

void UserDictDialog::BuildCreForm() {
  auto* col = new QVBoxLayout(this);
  col->addWidget(Add(Item::Label1, new QLabel(this)));
  auto* edit = new QLineEdit(this);
  edit->setMinimumWidth(260);
  col->addWidget(Add(Item::Edit1, edit));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button(Item::BitBtn1));
  buttons->addWidget(Button(Item::BitBtn2));
  col->addLayout(buttons);
}

void UserDictDialog::BuildImForm() {
  auto* col = new QVBoxLayout(this);
  auto* memo = new QPlainTextEdit(this);
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setMinimumSize(480, 170);
  col->addWidget(Add(Item::Memo1, memo));
  auto* path = new QHBoxLayout;
  path->addWidget(Add(Item::Label1, new QLabel(this)));
  auto* path_field = new QLineEdit(this);
  path->addWidget(Add(Item::Edit1, path_field), 1);
  path->addWidget(Button(Item::BitBtn3));
  col->addLayout(path);
  // A path typed at once goes into the field, not the read-only help.
  path_field->setFocus();
  auto* encoding = new QHBoxLayout;
  encoding->addWidget(Add(Item::Label2, new QLabel(this)));
  encoding->addWidget(Add(Item::ComboBox1, new QComboBox(this)));
  encoding->addStretch(1);
  col->addLayout(encoding);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button(Item::BitBtn1));
  buttons->addWidget(Button(Item::BitBtn2));
  col->addLayout(buttons);
}

// This kind has no buttons, so only Close can end it.
void UserDictDialog::BuildProcessForm() {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // Without a window frame, a raised panel shows where the window ends.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  outer->addWidget(panel);
  auto* col = new QVBoxLayout(panel);
  col->addWidget(Add(Item::Label1, new QLabel(panel)));
  auto* bar = new QProgressBar(panel);
  // The maximum comes later through SetRange.
  bar->setMinimum(0);
  bar->setMinimumWidth(320);
  col->addWidget(Add(Item::ProgressBar1, bar));
}

void UserDictDialog::BuildSBrow() {
  auto* col = new QVBoxLayout(this);
  auto* list = NewList(this);
  list->setMinimumSize(300, 180);
  // Reports the top-level index of the newly selected row; a selection that became empty is not
  // reported.
  connect(list, &QTreeWidget::itemSelectionChanged, this, [this, list] {
    QList<QTreeWidgetItem*> sel = list->selectedItems();
    if (handler_ && !sel.isEmpty())
      handler_->RowSelected(Item::ListView1, list->indexOfTopLevelItem(sel.front()));
  });
  col->addWidget(Add(Item::ListView1, list));
  auto* fields = new QHBoxLayout;
  fields->addWidget(Add(Item::Label1, new QLabel(this)));
  for (Item f : {Item::CSpinEdit1, Item::CSpinEdit2}) {
    auto* spin = new NumberField(this);
    spin->setMinimumWidth(90);
    fields->addWidget(Add(f, spin));
    // Gives the order Label1, CSpinEdit1, Label2, CSpinEdit2, Label3.
    fields->addWidget(Add(f == Item::CSpinEdit1 ? Item::Label2 : Item::Label3, new QLabel(this)));
  }
  col->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button(Item::BitBtn1));
  buttons->addWidget(Button(Item::BitBtn2));
  col->addLayout(buttons);
}

// Item::Form sets the window title. A spin box takes the text as a number, e.g. "5001" becomes
// 5001, and text that is not a number gives 0. A list takes it as its header. Other widget types
// ignore it.
void UserDictDialog::SetText(Item item, const std::string& text) {
  const QString t = Q(text);
  if (item == Item::Form) return setWindowTitle(t);
  QWidget* w = Widget(item);
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    b->setText(t);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(t.toInt());
  } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
    list->setHeaderLabels({t});
  }
}

// The displayed text of a line edit or spin box, converted back to GBK; any other widget gives an
// empty string.
std::string UserDictDialog::Text(Item item) {
  QWidget* w = Widget(item);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return QStringToGbk(e->text());
  if (auto* s = qobject_cast<QSpinBox*>(w)) return QStringToGbk(s->text());
  return {};
}

// Fills a read-only memo as one text with a newline between lines, and fills a combo box or list
// as one row per line, replacing what was there.
void UserDictDialog::SetLines(Item item, const std::vector<std::string>& lines) {
  QWidget* w = Widget(item);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    QStringList l;
    for (const auto& s : lines) l << Q(s);
    memo->setPlainText(l.join(QLatin1Char('\n')));
  } else if (auto* box = qobject_cast<QComboBox*>(w)) {
    box->clear();
    for (const auto& s : lines) box->addItem(Q(s));
  } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
    // Blocks the list's signals so that refilling it sends no selection change to the handler.
    QSignalBlocker block(list);
    list->clear();
    QList<QTreeWidgetItem*> rows;
    for (const auto& s : lines) rows << new QTreeWidgetItem(QStringList{Q(s)});
    list->addTopLevelItems(rows);
  }
}

// For a combo box, its current index (-1 when empty). For a list, the selected row or -1. Any
// other item gives -1.
int UserDictDialog::SelectedRow(Item item) {
  if (auto* box = qobject_cast<QComboBox*>(Widget(item))) return box->currentIndex();
  auto* list = qobject_cast<QTreeWidget*>(Widget(item));
  if (!list) return -1;
  QList<QTreeWidgetItem*> sel = list->selectedItems();
  return sel.isEmpty() ? -1 : list->indexOfTopLevelItem(sel.front());
}

void UserDictDialog::SetRange(Item item, int32_t min, int32_t max) {
  QWidget* w = Widget(item);
  if (auto* s = qobject_cast<NumberField*>(w)) {
    // The arrows keep within the limits; a typed number is limited when the
    // range is read.
    s->SetLimits(min, max);
  } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
    bar->setRange(min, max);
  }
}

// Only a progress bar takes a position; other items ignore it.
void UserDictDialog::SetPosition(Item item, int32_t pos) {
  if (auto* bar = qobject_cast<QProgressBar*>(Widget(item))) bar->setValue(pos);
}

// Uses the file-system name encoding rather than GBK, so the path round-trips through Path.
void UserDictDialog::SetPath(Item item, const std::string& path) {
  if (auto* e = qobject_cast<QLineEdit*>(Widget(item))) e->setText(FromPath(path));
}

std::string UserDictDialog::Path(Item item) {
  auto* e = qobject_cast<QLineEdit*>(Widget(item));
  return e ? ToPath(e->text()) : std::string();
}

// Visits every push button, so at most one ends up default; naming an item that is not a button
// leaves none default.
void UserDictDialog::SetDefaultButton(Item button) {
  for (auto& [item, w] : widgets_) {
    if (auto* b = qobject_cast<QPushButton*>(w)) b->setDefault(item == button);
  }
}

// A set sink replaces the system chooser. Otherwise each filter becomes "label (pattern)", e.g.
// "Text (*.txt)", and ".txt" becomes the suffix "txt".
std::string UserDictDialog::ChooseOpenFile(const std::string& folder,
                                           const std::vector<dialogs::FileFilter>& filters,
                                           const std::string& default_ext) {
  if (open_file_sink_ && *open_file_sink_) return ToPath((*open_file_sink_)(FromPath(folder)));
  QStringList names;
  for (const auto& f : filters)
    names << Q(f.label) + QStringLiteral(" (") + Q(f.pattern) + QStringLiteral(")");
  QFileDialog chooser(this, QString(), FromPath(folder));
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setNameFilters(names);
  QString ext = Q(default_ext);
  if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  chooser.setDefaultSuffix(ext);
  // A cancel or empty selection gives an empty path.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
  return ToPath(chooser.selectedFiles().front());
}

// exec runs a nested event loop until done or reject, so this returns only when the dialog ends.
bool UserDictDialog::ShowModal() {
  modeless_ = false;
  return exec() == QDialog::Accepted;
}

// Unlike ShowModal, this returns at once after show.
void UserDictDialog::ShowModeless() {
  // The progress window takes all input while it is up: the other windows
  // keep painting but wait, so nothing can touch the dictionary it works on.
  modeless_ = true;
  setWindowModality(Qt::ApplicationModal);
  show();
}

// The flag is cleared before hiding, so a later close or Escape is no longer blocked; a modal
// dialog instead ends its exec with the result.
void UserDictDialog::Close(bool ok) {
  if (modeless_) {
    modeless_ = false;
    hide();
  } else {
    done(ok ? QDialog::Accepted : QDialog::Rejected);
  }
}

// Centres the dialog on the primary screen's free area on every show.
void UserDictDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect avail = screen->availableGeometry();
    move(avail.center() - QPoint(width() / 2, height() / 2));
  }
  // The handler's FormShow runs only on the first show; adjustSize then fits the window to what
  // the handler set.
  if (!shown_once_) {
    shown_once_ = true;
    if (handler_) handler_->FormShow();
    adjustSize();
  }
}

// Ignoring the event keeps the window open when the user tries to close it.
void UserDictDialog::closeEvent(QCloseEvent* e) {
  // The progress window goes only when its work ends.
  if (modeless_) return e->ignore();
  QDialog::closeEvent(e);
}

void UserDictDialog::reject() {
  if (modeless_) return;  // Escape on the progress window
  QDialog::reject();
}

// The dialog gets the address of this host's sink, so the host must outlive it; main_ is null once
// the main window is gone, which leaves the dialog without a parent.
std::unique_ptr<dialogs::DialogPort> UserDictHost::MakeDialog(DialogKind kind) {
  return std::make_unique<UserDictDialog>(kind, main_.data(), &open_file_sink);
}

// utf8 starts false, so the sink and the plain chooser both report a non-UTF-8 file. With null
// utf8, no file types are offered. DontConfirmOverwrite means no overwrite prompt. An empty path
// means cancel.
std::string UserDictHost::ChooseSaveFile(const std::string& suggested_name, bool* utf8) {
  const QString name = GbkToQString(suggested_name);
  if (utf8) *utf8 = false;
  if (save_file_sink) return ToPath(save_file_sink(name));
  if (!utf8)
    return ToPath(QFileDialog::getSaveFileName(main_.data(), QString(), name, QString(), nullptr,
                                               QFileDialog::DontConfirmOverwrite));
  // The form of the text is the file type chosen; a name ending in .ifo
  // writes a StarDict dictionary whichever is chosen.
  const QString gbk_text = QString::fromUtf8("GBK 文本 (*.txt)");
  const QString utf8_text = QString::fromUtf8("UTF-8 文本, 字符不缺 (*.txt)");
  // Presetting chosen makes the GBK type the one first selected.
  QString chosen = gbk_text;
  const QString path = QFileDialog::getSaveFileName(
      main_.data(), QString(), name, gbk_text + ";;" + utf8_text + ";;StarDict (*.ifo)", &chosen,
      QFileDialog::DontConfirmOverwrite);
  *utf8 = chosen == utf8_text;
  return ToPath(path);
}

bool UserDictHost::Confirm(const std::string& caption, const std::string& text) {
  const QString c = GbkToQString(caption), t = GbkToQString(text);
  // The sink answers in place of the message box.
  if (confirm_sink) return confirm_sink(c, t);
  // Enter confirms: the first button is the default, as a plain box has it.
  return ShowMessageBox(main_.data(), QMessageBox::Question, c, t,
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

// Handles all pending events, paints and input included, then returns without waiting for more.
void UserDictHost::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void UserDictHost::CloseMainWindow() {
  // Queued, so the close runs on a later turn of the event loop, after the current call returns; a
  // main window that is gone is skipped.
  if (main_) QMetaObject::invokeMethod(main_.data(), &QWidget::close, Qt::QueuedConnection);
}

}  // namespace mireth::qt
