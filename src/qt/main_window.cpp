/*
 * Builds the main window and serves as the port through which the app::TForm1 form drives it. Each
 * widget or action the form refers to is registered in actions_, buttons_ or menus_ under its
 * app::Control, so the Set methods reach a button and an action through one control; signals go
 * back to form handlers or to the output and user-dictionary commands. Construction must build
 * menus, then controls, then output, as each step looks up what the earlier ones made, and Start
 * must follow. Posted form messages arrive in event(); an application-wide filter takes Enter in
 * the term box and the key chord.
 */
#include "qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/glyph_code.h"
#include "messages/messages.h"
#include "qt/about_dialog.h"
#include "qt/doc_view_widget.h"
#include "qt/font_dialog.h"
#include "qt/gbk_qt.h"
#include "qt/message_box.h"
#include "qt/qt_canvas.h"
#include "qt/qt_print.h"
#include "qt/result_model.h"
#include "qt/result_table.h"
#include "qt/setup_dialog.h"
#include "qt/user_dict_dialogs.h"
#include "ui/feature_text.h"

namespace mireth::qt {

using app::Control;

namespace {

// Starting widths of the five status panels; panels 0 to 3 take theirs as is, while panel 4's
// stack takes max(50, kProgressMinWidth) = 120. SetPanelText later replaces each with its text's
// width.
constexpr int kPanelWidths[5] = {170, 40, 70, 100, 50};
// The progress bar needs room even while panel 4's text is short.
constexpr int kProgressMinWidth = 120;

}  // namespace

// form_ is made first, with this window as its port. BuildMenus must precede BuildControls, whose
// back, forward and manager tool buttons take PrevItem, NextItem and DictMng as default actions;
// BuildOutput comes last, as it connects to buttons and actions of both and uses nr_memo_'s view.
MainWindow::MainWindow() : form_(std::make_unique<app::TForm1>(this)) {
  setMinimumSize(500, 300);
  BuildMenus();
  BuildControls();
  BuildStatusBar();
  BuildOutput();
  // The chord is watched for every key of the application.
  qApp->installEventFilter(this);
  // Ticks every 500 ms, but only once Start starts it; closeEvent stops it.
  timer1_.setInterval(500);
  connect(&timer1_, &QTimer::timeout, this, [this] { form_->Timer1Timer(); });
  // dialog_host_ is made before user_dicts_, which is given it, and user_dicts_ before the form
  // gets the manager callback that calls into it.
  dialog_host_ = std::make_unique<UserDictHost>(this);
  user_dicts_ = std::make_unique<app::UserDictCommands>(*form_, *this, *dialog_host_);
  form_->SetOnDictMng([this] { user_dicts_->DictMngExecute(); });
}

MainWindow::~MainWindow() {
  // Removed first, so no key event reaches this filter while the window is being torn down.
  qApp->removeEventFilter(this);
  form_->FormClose();
}

// On a failed form start the window is neither sized nor is its timer started. Otherwise it is 734
// by 455, centred on the primary screen's free area: for an area at 0,0 of 1920 by 1040, the
// centre (959, 519) minus (367, 227) puts the top-left at (592, 292).
Status MainWindow::Start(const app::StartOptions& options) {
  Status s = form_->Start(options);
  if (!s.ok()) return s;
  resize(734, 455);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect avail = screen->availableGeometry();
    move(avail.center() - QPoint(734 / 2, 455 / 2));
  }
  timer1_.start();
  return s;
}

// Registers the action under its control for Action() and the Set methods; a control given twice
// keeps only the later action in the map. Without a menu the action shows nowhere until it is
// added to a widget.
QAction* MainWindow::NewAction(Control c, const QString& text, QMenu* menu) {
  auto* a = new QAction(text, this);
  actions_[c] = a;
  if (menu) menu->addAction(a);
  return a;
}

// Null for a control with no action, which lets the Set methods try a button and an action for the
// same control and act on whichever exists.
QAction* MainWindow::Action(Control c) const {
  auto it = actions_.find(c);
  return it == actions_.end() ? nullptr : it->second;
}

QAbstractButton* MainWindow::Button(Control c) const {
  auto it = buttons_.find(c);
  return it == buttons_.end() ? nullptr : it->second;
}

QAction* MainWindow::DictionaryAction(int32_t n) const {
  auto it = dict_actions_.find(n);
  return it == dict_actions_.end() ? nullptr : it->second;
}

// Captions start empty; the form sets them through SetCaption, which finds the menus through
// menus_.
void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QString());
  menus_[Control::MENU_File] = file;
  NewAction(Control::MENU_SaveAs, QString(), file);
  NewAction(Control::MENU_Print, QString(), file);
  file->addSeparator();
  QAction* exit = NewAction(Control::MENU_Exit, QString(), file);
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* view = bar->addMenu(QString());
  menus_[Control::N_View] = view;
  QAction* lv_bk = NewAction(Control::N_LvBkColor, QString(), view);
  connect(lv_bk, &QAction::triggered, this, [this] { form_->N_LvBkColorClick(); });
  QAction* lv_font = NewAction(Control::N_LvFont, QString(), view);
  connect(lv_font, &QAction::triggered, this, [this] { form_->N_LvFontClick(); });
  view->addSeparator();
  QAction* bk = NewAction(Control::N_BkColor, QString(), view);
  connect(bk, &QAction::triggered, this, [this] { form_->N_BkColorClick(); });
  QAction* font = NewAction(Control::N_Font, QString(), view);
  connect(font, &QAction::triggered, this, [this] { form_->N_FontClick(); });

  option_menu_ = bar->addMenu(QString());
  menus_[Control::MENU_Option] = option_menu_;
  QAction* top = NewAction(Control::MENU_AlwaysOnTop, QString(), option_menu_);
  top->setCheckable(true);
  connect(top, &QAction::triggered, this, [this] { form_->SpeedButton1Click(); });
  QAction* all = NewAction(Control::MENU_SearchAll, QString(), option_menu_);
  all->setCheckable(true);
  connect(all, &QAction::triggered, this, [this] { form_->SpeedButton6Click(); });
  QAction* variants = NewAction(Control::MENU_Variants, QString(), option_menu_);
  variants->setCheckable(true);
  connect(variants, &QAction::triggered, this, [this] { form_->MENU_VariantsClick(); });
  option_menu_->addSeparator();
  QAction* normal = NewAction(Control::MENU_Normal, QString(), option_menu_);
  QAction* exact = NewAction(Control::MENU_Exact, QString(), option_menu_);
  QAction* include = NewAction(Control::MENU_Include, QString(), option_menu_);
  // The three are checkable but in no QActionGroup, so which one is checked follows only from the
  // form's SetChecked calls.
  for (QAction* a : {normal, exact, include}) a->setCheckable(true);
  connect(normal, &QAction::triggered, this, [this] { form_->MENU_NormalClick(); });
  connect(exact, &QAction::triggered, this, [this] { form_->MENU_ExactClick(); });
  connect(include, &QAction::triggered, this, [this] { form_->MENU_IncludeClick(); });
  // Passage lookup: a fourth mode, its caption from the reading aids' texts.
  QAction* passage = NewAction(
      Control::MENU_Passage, GbkToQString(GetFeatureText(FeatureText::kPassageMode)), option_menu_);
  passage->setCheckable(true);
  connect(passage, &QAction::triggered, this, [this] { form_->MENU_PassageClick(); });
  option_menu_->addSeparator();

  // The encoding menu exists but is never shown.
  QMenu* language = bar->addMenu(QStringLiteral("&Encoding"));
  menus_[Control::MENU_Language] = language;
  // Hidden through its menu action, which takes its title off the menu bar; the GB and BIG5
  // actions still exist for the form to check.
  language->menuAction()->setVisible(false);
  QAction* gb = NewAction(Control::MENU_GB, QStringLiteral("&GB"), language);
  QAction* big5 = NewAction(Control::MENU_BIG5, QStringLiteral("&BIG5"), language);
  gb->setCheckable(true);
  big5->setCheckable(true);
  connect(gb, &QAction::triggered, this, [this] { form_->MENU_GBClick(); });
  connect(big5, &QAction::triggered, this, [this] { form_->MENU_BIG5Click(); });

  QMenu* help = bar->addMenu(QString());
  menus_[Control::MENU_Help] = help;
  NewAction(Control::MENU_Content, QString(), help);
  NewAction(Control::MENU_About, QString(), help);

  // Window-wide actions; the hidden ones live on the window only, so their
  // shortcuts work without a menu entry.
  QAction* prev = NewAction(Control::PrevItem, QStringLiteral("PrevItem"));
  prev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  prev->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  connect(prev, &QAction::triggered, this, [this] { form_->PrevItemExecute(); });
  QAction* next = NewAction(Control::NextItem, QStringLiteral("NextItem"));
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  connect(next, &QAction::triggered, this, [this] { form_->NextItemExecute(); });
  // Hidden and left out of the loop below, so it has no shortcut; triggered through its tool
  // button, it dispatches WM_DICTMNG to the form at once, while the key chord posts the same
  // message.
  QAction* mng = NewAction(Control::DictMng, QStringLiteral("DictMng"));
  mng->setVisible(false);
  connect(mng, &QAction::triggered, this, [this] { form_->Dispatch(app::WM_DICTMNG); });
  QAction* qz = NewAction(Control::ReLoadQz, QStringLiteral("ReLoadQz"));
  qz->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Posted rather than dispatched: the reload runs from event() once the shortcut's own handling
  // has returned.
  connect(qz, &QAction::triggered, this, [this] { PostMessage(app::WM_RELOADQZ); });
  // Connected in BuildOutput, to the output commands made there.
  QAction* bmp = NewAction(Control::PrintToBmp, QStringLiteral("PrintToBmp"));
  bmp->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U));
  for (QAction* a : {prev, next, qz, bmp}) {
    // WindowShortcut makes the keys work wherever the focus is inside this window.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
}

void MainWindow::BuildControls() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(4, 4, 4, 0);
  outer->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setSpacing(2);
  edit1_ = new QComboBox(central);
  edit1_->setEditable(true);
  // Enter never adds the typed text as an item; the drop-down holds only what SetHistoryItems
  // gives it.
  edit1_->setInsertPolicy(QComboBox::NoInsert);
  // What was typed is what is searched: no completing from the history, which
  // the drop-down offers instead.
  edit1_->setCompleter(nullptr);
  edit1_->setFixedWidth(333);
  edit1_->setMaxVisibleItems(20);
  top->addWidget(edit1_);

  auto* find = new QPushButton(central);
  buttons_[Control::BitBtn1] = find;
  connect(find, &QPushButton::clicked, this, [this] { form_->BitBtn1Click(); });
  top->addWidget(find);

  // Each tool button is registered under its control, so SetCaption, SetChecked and the other Set
  // methods reach it.
  auto tool = [&](Control c, QStyle::StandardPixmap icon, bool toggle) {
    auto* b = new QToolButton(central);
    b->setAutoRaise(true);
    b->setIcon(style()->standardIcon(icon));
    b->setCheckable(toggle);
    buttons_[c] = b;
    top->addWidget(b);
    return b;
  };
  auto* back = tool(Control::SpeedButton7, QStyle::SP_ArrowBack, false);
  // As default action the button takes PrevItem's icon, text and enabled state and triggers it on
  // a click.
  back->setDefaultAction(Action(Control::PrevItem));
  auto* fwd = tool(Control::SpeedButton8, QStyle::SP_ArrowForward, false);
  fwd->setDefaultAction(Action(Control::NextItem));
  auto* full = tool(Control::SpeedButton6, QStyle::SP_FileDialogContentsView, true);
  // Shares its form handler with MENU_SearchAll in the Option menu.
  connect(full, &QToolButton::clicked, this, [this] { form_->SpeedButton6Click(); });
  auto* on_top = tool(Control::SpeedButton1, QStyle::SP_TitleBarShadeButton, true);
  connect(on_top, &QToolButton::clicked, this, [this] { form_->SpeedButton1Click(); });
  auto* options = tool(Control::SpeedButton2, QStyle::SP_FileDialogDetailedView, false);
  connect(options, &QToolButton::clicked, this, [this] { OpenSetup(prefs::kQueryPage); });
  auto* mng = tool(Control::SpeedButton4, QStyle::SP_DirIcon, false);
  mng->setDefaultAction(Action(Control::DictMng));
  // Hidden like its action; the manager is still reached by the key chord.
  mng->setVisible(false);
  auto* favourites = tool(Control::SpeedButton3, QStyle::SP_DialogYesButton, false);
  // Hidden; SetVisible can show it, and it opens setup at the favourites page.
  favourites->setVisible(false);
  connect(favourites, &QToolButton::clicked, this, [this] { OpenSetup(prefs::kFavouritesPage); });
  top->addStretch(1);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Horizontal, central);
  list_view_ = new ResultTable(split);
  model_ = new ResultModel(list_view_);
  list_view_->setModel(model_);
  list_view_->horizontalHeader()->setStretchLastSection(false);
  list_view_->horizontalHeader()->resizeSection(0, 100);
  list_view_->horizontalHeader()->resizeSection(1, 100);
  // A right-click on the list shows the actions added to it below: favourites, a separator, font
  // and colour.
  list_view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* fav = NewAction(Control::N33, QString());
  connect(fav, &QAction::triggered, this, [this] {
    QModelIndex i = list_view_->currentIndex();
    bool selected = i.isValid() && list_view_->selectionModel()->isSelected(i);
    // The current row's title is passed only if that row is also selected; with no current row, or
    // one deselected by a ctrl-click, the form gets nullopt.
    form_->N33Click(selected ? std::optional<std::string>(model_->Row(i.row()).title)
                             : std::nullopt);
  });
  auto* sep = new QAction(list_view_);
  sep->setSeparator(true);
  QAction* lv_font = NewAction(Control::N8, QString());
  QAction* lv_color = NewAction(Control::N9, QString());
  list_view_->addActions({fav, sep, lv_font, lv_color});
  connect(lv_font, &QAction::triggered, this, [this] { form_->N8Click(); });
  connect(lv_color, &QAction::triggered, this, [this] { form_->N9Click(); });
  // The list reports the row that loses the selection, then the one that
  // gains it.
  connect(list_view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // Each selected row appears once per column, so taking column 0 reports it once. A
            // deselected row at or past the model's end, as after the model has shrunk, is skipped
            // rather than looked up.
            for (const QModelIndex& i : deselected.indexes())
              if (i.column() == 0 && i.row() < model_->rowCount())
                form_->ListView1SelectItem(i.row(), model_->Row(i.row()).ref, false);
            for (const QModelIndex& i : selected.indexes())
              if (i.column() == 0)
                form_->ListView1SelectItem(i.row(), model_->Row(i.row()).ref, true);
          });

  auto* right = new QWidget(split);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(2);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  // A toggle becomes a checkable text-only tool button, anything else a push button; both go into
  // buttons_ under the control.
  auto push = [&](Control c, bool toggle) {
    QAbstractButton* b;
    if (toggle) {
      auto* t = new QToolButton(right);
      t->setCheckable(true);
      t->setToolButtonStyle(Qt::ToolButtonTextOnly);
      b = t;
    } else {
      b = new QPushButton(right);
    }
    buttons_[c] = b;
    bar->addWidget(b);
    return b;
  };
  auto* search_sel = push(Control::BitBtn2, false);
  // Starts disabled until the form turns it on through SetEnabled.
  search_sel->setEnabled(false);
  connect(search_sel, &QAbstractButton::clicked, this, [this] { form_->BitBtn2Click(); });
  auto* content_font = push(Control::BitBtn3, false);
  connect(content_font, &QAbstractButton::clicked, this, [this] { form_->BitBtn3Click(); });
  auto* sanskrit = push(Control::SpeedButton5, true);
  connect(sanskrit, &QAbstractButton::clicked, this, [this] { form_->SpeedButton5Click(); });
  // Print, save and help get their handlers in BuildOutput.
  push(Control::BitBtn5, false);
  push(Control::BitBtn6, false);
  push(Control::BitBtn4, false);
  bar->addStretch(1);
  right_layout->addLayout(bar);
  nr_memo_ = new DocViewWidget(right);
  // The widget is given a pointer to the form's QzTable, not a copy of it.
  nr_memo_->code_map = &form_->QzTable();
  // BuildOutput replaces this with a custom menu; the actions are still added to the widget below
  // so their WidgetShortcut keys work while it has the focus.
  nr_memo_->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* copy = NewAction(Control::PopMenu_Copy, QString());
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, [this] { nr_memo_->View().CopyText(); });
  QAction* select_all = NewAction(Control::PopMenu_SelectAll, QString());
  select_all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  select_all->setShortcutContext(Qt::WidgetShortcut);
  connect(select_all, &QAction::triggered, this, [this] { nr_memo_->View().SelectAll(); });
  nr_memo_->addActions({copy, select_all});
  right_layout->addWidget(nr_memo_, 1);

  split->addWidget(list_view_);
  split->addWidget(right);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // 185 plus 549 fills the 734-pixel width Start gives the window.
  split->setSizes({185, 734 - 185});
  outer->addWidget(split, 1);
  setCentralWidget(central);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* sb = statusBar();
  sb->setSizeGripEnabled(true);
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(sb);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFixedWidth(kPanelWidths[i]);
    panels_[static_cast<size_t>(i)] = l;
    sb->addWidget(l);
  }
  // Page 0 of this stack is panel 4's label and page 1 the progress bar; ShowProgress switches by
  // those indices, so the order of addWidget below matters.
  panel4_ = new QStackedWidget(sb);
  auto* l4 = new QLabel(panel4_);
  l4->setFrameShape(QFrame::StyledPanel);
  panels_[4] = l4;
  progress_bar_ = new QProgressBar(panel4_);
  progress_bar_->setMinimum(0);
  progress_bar_->setTextVisible(false);
  panel4_->addWidget(l4);
  panel4_->addWidget(progress_bar_);
  panel4_->setFixedWidth(std::max(kPanelWidths[4], kProgressMinWidth));
  sb->addWidget(panel4_, 1);
}

void MainWindow::BuildOutput() {
  // Each object takes the one made before it: the printer, its port, the print engine over the
  // port, then the output that reports errors by ShowError and text in panel 4. The commands also
  // need nr_memo_'s view, so this runs after BuildControls.
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_port_ = std::make_unique<QtPrinter>(printer_.get());
  dv_print1_ = std::make_unique<docview::TDVPrint>(printer_port_.get());
  output_ = std::make_unique<QtOutput>(
      this, printer_.get(), [this](const std::string& text) { ShowError(text); },
      [this](const std::string& text) { SetPanelText(4, text); });
  output_commands_ = std::make_unique<OutputCommands>(nr_memo_->View(), *dv_print1_, *output_,
                                                      [this] { return form_->shown_title(); });
  // Connects fn to the action and to the button registered under c, whichever exist: the Print
  // button and the Print menu entry both end in BitBtn5Click, while PrintToBmp, having no button,
  // runs only through its Ctrl+Alt+U action.
  auto on = [this](Control c, auto fn) {
    if (QAction* a = Action(c)) connect(a, &QAction::triggered, this, fn);
    if (QAbstractButton* b = Button(c)) connect(b, &QAbstractButton::clicked, this, fn);
  };
  on(Control::BitBtn5, [this] { output_commands_->BitBtn5Click(); });
  on(Control::MENU_Print, [this] { output_commands_->BitBtn5Click(); });
  on(Control::BitBtn6, [this] { output_commands_->BitBtn6Click(); });
  on(Control::MENU_SaveAs, [this] { output_commands_->BitBtn6Click(); });
  on(Control::PrintToBmp, [this] { output_commands_->PrintToBmpExecute(); });
  on(Control::BitBtn4, [this] { OpenHelp(); });
  on(Control::MENU_Content, [this] { OpenHelp(); });
  on(Control::MENU_About, [this] { OpenAbout(); });

  // The content view's own menu, so copy can follow the selection as it opens.
  popup_menu1_ = new QMenu(nr_memo_);
  popup_menu1_->addAction(Action(Control::PopMenu_Copy));
  popup_menu1_->addSeparator();
  popup_menu1_->addAction(Action(Control::PopMenu_SelectAll));
  connect(popup_menu1_, &QMenu::aboutToShow, this, [this] {
    Action(Control::PopMenu_Copy)->setEnabled(output_commands_->PopupMenu1Popup());
  });
  // Replaces the action list set in BuildControls, so only this menu appears, at the requested
  // point mapped to the screen through nr_memo_.
  nr_memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(nr_memo_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popup_menu1_->popup(nr_memo_->mapToGlobal(p)); });
}

// An address the About dialog cannot open is reported as an error naming it.
void MainWindow::OpenAbout() {
  AboutDialog dialog(form_->VersionText(), this);
  dialog.on_open_failed = [this](const QString& address) {
    ShowError(DesktopOpenFailedMessage(address.toStdString()));
  };
  RunDialog(dialog);
}

void MainWindow::OpenHelp() {
  // Without a browser the desktop opens nothing and says nothing: the user
  // learns where the guide is and what it needs.
  if (!DesktopOpen(QUrl::fromLocalFile(QString::fromStdString(form_->HelpFile()))))
    ShowError(DesktopOpenFailedMessage(form_->HelpFile()));
}

// A set dialog_hook runs the dialog in place of exec(); the caller then reads whatever result()
// the hook left, as ChooseFont does.
void MainWindow::RunDialog(QDialog& dialog) {
  if (dialog_hook) {
    dialog_hook(&dialog);
  } else {
    dialog.exec();
  }
}

void MainWindow::OpenSetup(int page) {
  SetupDialog dialog(*form_, page, this);
  RunDialog(dialog);
}

// ---- MainWindowPort ----

void MainWindow::SetWindowTitle(const std::string& text) { setWindowTitle(DrawnText(text)); }

// Tries a menu title first, then a button, then an action, and sets only the first found; a
// control with both a button and an action gets its text on the button only.
void MainWindow::SetCaption(Control c, const std::string& text) {
  QString t = GbkToQString(text);
  if (auto m = menus_.find(c); m != menus_.end()) {
    m->second->setTitle(t);
  } else if (QAbstractButton* b = Button(c); b && !qobject_cast<QToolButton*>(b)) {
    b->setText(t);
  } else if (b) {
    static_cast<QToolButton*>(b)->setText(t);
  } else if (QAction* a = Action(c)) {
    a->setText(t);
  }
}

// A button and an action under the same control both get the hint; the action's also shows in the
// status bar.
void MainWindow::SetHint(Control c, const std::string& text) {
  QString t = GbkToQString(text);
  if (QAbstractButton* b = Button(c)) b->setToolTip(t);
  if (QAction* a = Action(c)) {
    a->setToolTip(t);
    a->setStatusTip(t);
  }
}

void MainWindow::SetChecked(Control c, bool checked) {
  if (QAbstractButton* b = Button(c)) b->setChecked(checked);
  if (QAction* a = Action(c)) a->setChecked(checked);
}

// Edit1 is neither button nor action, so it is handled by name.
void MainWindow::SetEnabled(Control c, bool enabled) {
  if (QAbstractButton* b = Button(c)) b->setEnabled(enabled);
  if (QAction* a = Action(c)) a->setEnabled(enabled);
  if (c == Control::Edit1) edit1_->setEnabled(enabled);
}

void MainWindow::SetVisible(Control c, bool visible) {
  if (QAbstractButton* b = Button(c)) b->setVisible(visible);
  if (QAction* a = Action(c)) a->setVisible(visible);
  if (auto m = menus_.find(c); m != menus_.end()) m->second->menuAction()->setVisible(visible);
}

// Returns at once when the flag already matches. Otherwise the geometry and visibility are saved
// first, since the flag change re-creates and hides the native window; the geometry is put back
// and the window shown again only if it was showing.
void MainWindow::SetStayOnTop(bool on) {
  if (((windowFlags() & Qt::WindowStaysOnTopHint) != 0) == on) return;
  bool was_visible = isVisible();
  QRect g = geometry();
  // Changing a window flag re-creates the native window, which hides it.
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  setGeometry(g);
  if (was_visible) show();
}

// Panels outside 0 to 4 are ignored. Each panel is sized to its text: advance plus 10 plus both
// frame edges, so 60-pixel text with a 1-pixel frame gives 72. Panel 4 sizes its stack instead and
// keeps at least 120, so that 72 becomes 120 while 200-pixel text gives 212.
void MainWindow::SetPanelText(int panel, const std::string& text) {
  if (panel < 0 || panel > 4) return;
  QLabel* l = panels_[static_cast<size_t>(panel)];
  QString t = GbkToQString(text);
  l->setText(t);
  int w = l->fontMetrics().horizontalAdvance(t) + 10 + 2 * l->frameWidth();
  if (panel == 4) {
    panel4_->setFixedWidth(std::max(w, kProgressMinWidth));
  } else {
    l->setFixedWidth(w);
  }
}

void MainWindow::ShowProgress(bool on) { panel4_->setCurrentIndex(on ? 1 : 0); }

// A negative max is taken as 0 and pos is clamped into the range: max 100 with pos 150 shows 100,
// max -5 with pos 3 shows 0.
void MainWindow::SetProgress(int32_t max, int32_t pos) {
  progress_bar_->setMaximum(std::max(max, 0));
  progress_bar_->setValue(std::clamp(pos, 0, std::max(max, 0)));
}

void MainWindow::ShowMessage(const std::string& text) {
  // A set message_sink takes the text instead of a box; its second argument says whether it is an
  // error.
  if (message_sink) return message_sink(GbkToQString(text), false);
  ShowMessageBox(this, QMessageBox::Information, QStringLiteral("Mireth"), GbkToQString(text));
}

void MainWindow::ShowError(const std::string& text) {
  if (message_sink) return message_sink(GbkToQString(text), true);
  ShowMessageBox(this, QMessageBox::Critical, QStringLiteral("Mireth"), GbkToQString(text));
}

// The message number is used as the event type; Qt takes ownership of the posted event, and
// event() handles it in a later turn of the loop, after the caller has returned.
void MainWindow::PostMessage(int message) {
  QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(message)));
}

void MainWindow::PostDrain() {
  // Called from the search thread: a queued call is carried to the main loop.
  QMetaObject::invokeMethod(
      this, [this] { form_->DrainSearchEvents(); }, Qt::QueuedConnection);
}

// A character GBK lacks is looked for as its glyph code; the box shows such
// a code as the character, and only where typing it gives the code back.
std::string MainWindow::TermText() {
  return glyph::FromUtf8KeepingCodes(edit1_->currentText().toStdString()).text;
}

static QString TermToQString(std::string_view gbk) {
  return QString::fromStdString(glyph::ToUtf8WithCodes(gbk, glyph::CodeUse::kReversible));
}

void MainWindow::SetTermText(const std::string& text) {
  QString t = TermToQString(text);
  if (edit1_->currentText() != t) edit1_->setEditText(t);
}

// The typed text is saved and put back, since clearing and refilling the box replace it. Signals
// are blocked meanwhile so no handler sees the clearing and filling, and index -1 leaves no item
// chosen.
void MainWindow::SetHistoryItems(const std::vector<std::string>& items) {
  QString text = edit1_->currentText();
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const auto& s : items) list << TermToQString(s);
  QSignalBlocker block(edit1_);
  edit1_->clear();
  edit1_->addItems(list);
  edit1_->setCurrentIndex(-1);
  edit1_->setEditText(text);
}

void MainWindow::FocusTerm() { edit1_->setFocus(); }

void MainWindow::SetColumnCaption(int column, const std::string& text) {
  model_->SetCaption(column, GbkToQString(text));
}

void MainWindow::ClearRows() {
  model_->Clear();
  // A new list starts at its first row, wherever the last one was scrolled.
  list_view_->scrollToTop();
}

void MainWindow::AppendRows(std::vector<app::ResultRow>&& rows) { model_->Append(std::move(rows)); }

// While off, the list's viewport paints nothing; turning it back on lets it repaint.
void MainWindow::SetListRedraw(bool on) { list_view_->viewport()->setUpdatesEnabled(on); }

// The first call for a number appends a checkable action at the end of the Option menu, after its
// last separator, connected to toggle that number; later calls only update text, check and enabled
// state.
void MainWindow::SetDictionaryItem(int32_t number, const std::string& caption, bool checked,
                                   bool enabled) {
  QAction* a = DictionaryAction(number);
  if (!a) {
    a = new QAction(this);
    a->setCheckable(true);
    option_menu_->addAction(a);
    dict_actions_[number] = a;
    connect(a, &QAction::triggered, this, [this, number] { form_->ToggleDictionary(number); });
  }
  a->setText(GbkToQString(caption));
  a->setChecked(checked);
  a->setEnabled(enabled);
}

void MainWindow::SetDictionaryFolder(int32_t number, const std::string& folder) {
  QAction* a = DictionaryAction(number);
  if (!a) return;
  // QMenu shows no tool tips unless asked, so they are turned on once a dictionary has a folder. A
  // number with no action yet is ignored.
  option_menu_->setToolTipsVisible(true);
  a->setToolTip(QString::fromStdString(folder));
}

bool MainWindow::ContentHasSelection() { return nr_memo_->View().SelectionExists(); }

void MainWindow::ClearContent() { nr_memo_->View().Clear(); }

docview::TDocView& MainWindow::ContentView() { return nr_memo_->View(); }

docview::Canvas* MainWindow::ContentCanvas() { return &nr_memo_->Canvas(); }

void MainWindow::RepaintContent() { nr_memo_->viewport()->update(); }

// Image 1 marks the row as the one shown; any other image clears the mark, but only if this row
// holds it, so a late call for an older row leaves the new mark alone.
void MainWindow::SetListImage(int row, int image) {
  // Only rows in sight (found by position, at once) are told to repaint;
  // one out of sight draws its picture when it is scrolled in.
  auto in_sight = [this](int r) {
    // Rows between those at the viewport's top and bottom edges are in sight; an empty list counts
    // every row as in sight, and a list shorter than the viewport counts every row from the top
    // on.
    QModelIndex top = list_view_->indexAt(QPoint(0, 0));
    QModelIndex bottom = list_view_->indexAt(QPoint(0, list_view_->viewport()->height() - 1));
    if (!top.isValid()) return true;
    return r >= top.row() && (!bottom.isValid() || r <= bottom.row());
  };
  if (image == 1) {
    model_->SetShownRow(row, in_sight);
  } else if (model_->ShownRow() == row) {
    model_->SetShownRow(-1, in_sight);
  }
}

void MainWindow::SetListFont(const app::FontChoice& f) {
  QFont font(GbkToQString(f.name));
  // A size of 0 or less keeps the default point size; FitRows runs after the font change so row
  // heights follow it.
  if (f.size > 0) font.setPointSize(f.size);
  list_view_->setFont(font);
  list_view_->FitRows();
  QPalette p = list_view_->palette();
  p.setColor(QPalette::Text, ToQColor(static_cast<docview::TColor>(f.color), p));
  list_view_->setPalette(p);
}

void MainWindow::SetListBackground(int32_t color) {
  QPalette p = list_view_->palette();
  p.setColor(QPalette::Base, ToQColor(static_cast<docview::TColor>(color), p));
  list_view_->setPalette(p);
}

bool MainWindow::ChooseFont(app::FontChoice& f) {
  if (font_chooser) return font_chooser(f);
  FontColorDialog dialog(f, this);
  RunDialog(dialog);
  if (dialog.result() != QDialog::Accepted) return false;
  f = dialog.Choice();
  return true;
}

bool MainWindow::ChooseColor(int32_t& color) {
  if (color_chooser) return color_chooser(color);
  QColor initial = ToQColor(static_cast<docview::TColor>(color), palette());
  QColor c = QColorDialog::getColor(initial, this);
  if (!c.isValid()) return false;
  // Packed with red in the low byte: red 0x20, green 0x40, blue 0x80 give 0x804020.
  color = c.red() | (c.green() << 8) | (c.blue() << 16);
  return true;
}

bool MainWindow::IsFontInstalled(const std::string& family) {
  return QFontDatabase::families().contains(GbkToQString(family), Qt::CaseSensitive);
}

void MainWindow::RegisterFont(const std::string& path) {
  // addApplicationFont gives -1 on failure; only a font that did load clears the canvas's font
  // cache, so fonts picked before it was there are not kept.
  if (QFontDatabase::addApplicationFont(QFile::decodeName(QByteArray::fromStdString(path))) >= 0)
    nr_memo_->Canvas().ClearFontCache();
}

// ---- events ----

bool MainWindow::event(QEvent* e) {
  int type = static_cast<int>(e->type());
  // Only the two messages the window posts itself are taken; every other event goes on to
  // QMainWindow.
  if (type == app::WM_RELOADQZ || type == app::WM_DICTMNG) {
    form_->Dispatch(type);
    return true;
  }
  return QMainWindow::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  // Only F3 and M matter to the chord; every other key is kOther.
  auto key_of = [](QKeyEvent* k) {
    switch (k->key()) {
      case Qt::Key_F3:
        return app::KeyChord::Key::kF3;
      case Qt::Key_M:
        return app::KeyChord::Key::kM;
      default:
        return app::KeyChord::Key::kOther;
    }
  };
  switch (e->type()) {
    case QEvent::KeyPress:
      // Enter is taken here: the line edit passes it on to the combo box,
      // which would hand it back and search twice (the second press stops).
      // On a desktop the combo box has the focus and hands keys straight to
      // its line edit, past this filter; offscreen the line edit gets them.
      if (watched == edit1_ || watched == edit1_->lineEdit()) {
        int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
          form_->Edit1KeyDown(13);
          return true;
        }
      }
      // A press KeyDown accepts is swallowed even when it repeats, but only a first press posts
      // WM_DICTMNG, so holding the chord posts it once.
      if (chord_.KeyDown(key_of(static_cast<QKeyEvent*>(e)))) {
        // Swallowed here, so it never reaches a parent and is seen once.
        if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) PostMessage(app::WM_DICTMNG);
        return true;
      }
      break;
    case QEvent::KeyRelease:
      // A held key also sends repeated releases; those are ignored so the key still counts as
      // down.
      if (!static_cast<QKeyEvent*>(e)->isAutoRepeat())
        chord_.KeyUp(key_of(static_cast<QKeyEvent*>(e)));
      break;
    case QEvent::ApplicationDeactivate:
      // The release of a key held while leaving the application never arrives here, so the chord
      // starts over.
      chord_.Reset();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // The manager or an import is still running on the stack below: the
  // close comes back once it has ended.
  if (user_dicts_->Busy()) {
    e->ignore();
    user_dicts_->RequestClose();
    return;
  }
  // The timer stops first so no tick reaches the form after FormClose.
  timer1_.stop();
  form_->FormClose();
  e->accept();
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Only the first show starts the form; later ones, such as the re-show in SetStayOnTop, do not
  // repeat it.
  if (!shown_once_) {
    shown_once_ = true;
    form_->FormShow();
    // Behind the shown window, once its loop is idle.
    QTimer::singleShot(0, this, [this] { form_->StartWarmUp(); });
  }
}

}  // namespace mireth::qt
