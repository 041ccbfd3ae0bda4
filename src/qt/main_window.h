// The main window: builds the controls, menus, actions and status bar, shows
// what the controller asks and forwards every command to it.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "app/form1.h"
#include "app/key_chord.h"
#include "app/main_window_port.h"
#include "app/output.h"
#include "app/user_dict_commands.h"
#include "docview/print.h"
#include "qt/picture_loader.h"
#include "qt/result_table.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QAbstractButton;
class QDialog;
class QPrinter;

namespace mireth::qt {

class DocViewWidget;
class QtOutput;
class QtPrinter;
class ResultModel;
class UserDictHost;

class MainWindow : public QMainWindow, public app::MainWindowPort {
  Q_OBJECT

 public:
  MainWindow();
  ~MainWindow() override;

  // Runs the controller's start-up; a failure is returned for the process
  // entry to show.
  Status Start(const app::StartOptions& options);

  app::TForm1& Form() { return *form_; }
  QComboBox* TermBox() const { return edit1_; }
  QTableView* ResultList() const { return list_view_; }
  ResultModel* ResultRows() const { return model_; }
  DocViewWidget* ContentWidget() const { return nr_memo_; }
  QAction* Action(app::Control c) const;
  QAbstractButton* Button(app::Control c) const;
  QLabel* Panel(int i) const { return panels_[static_cast<size_t>(i)]; }
  QProgressBar* ProgressBar() const { return progress_bar_; }
  QMenu* OptionMenu() const { return option_menu_; }
  // The Option menu's item for dictionary number n, or null.
  QAction* DictionaryAction(int32_t n) const;
  // The dictionary manager's commands and the host of their dialogs.
  app::UserDictCommands& UserDicts() { return *user_dicts_; }
  UserDictHost& DialogHost() { return *dialog_host_; }

  // The options dialog on page 0 (query), 1 (history) or 2 (favourites).
  void OpenSetup(int page);
  void OpenAbout();
  // The user guide beside the program, in the desktop's browser.
  void OpenHelp();
  // Printing and the output commands (DVPrint1 prints NrMemo).
  QPrinter* Printer() const { return printer_.get(); }
  QtOutput* Output() const { return output_.get(); }
  OutputCommands& PrintAndSave() { return *output_commands_; }
  docview::TDVPrint& DvPrint1() { return *dv_print1_; }
  QMenu* ContentMenu() const { return popup_menu1_; }

  // ---- Test seams: unset in the program, which runs the modal boxes and
  // dialogs; a test sets them to answer without a user. ----
  // Takes each message instead of a box.
  std::function<void(const QString& text, bool error)> message_sink;
  // Takes each dialog instead of running it; the dialog goes when it returns.
  std::function<void(QDialog* dialog)> dialog_hook;
  // Answer the font and colour dialogs.
  std::function<bool(app::FontChoice& font)> font_chooser;
  std::function<bool(int32_t& color)> color_chooser;

  // MainWindowPort
  void SetWindowTitle(const std::string& text) override;
  void SetCaption(app::Control c, const std::string& text) override;
  void SetHint(app::Control c, const std::string& text) override;
  void SetChecked(app::Control c, bool checked) override;
  void SetEnabled(app::Control c, bool enabled) override;
  void SetVisible(app::Control c, bool visible) override;
  void SetStayOnTop(bool on) override;
  void SetPanelText(int panel, const std::string& text) override;
  void ShowProgress(bool on) override;
  void SetProgress(int32_t max, int32_t pos) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void PostMessage(int message) override;
  void PostDrain() override;
  std::string TermText() override;
  void SetTermText(const std::string& text) override;
  void SetHistoryItems(const std::vector<std::string>& items) override;
  void FocusTerm() override;
  void SetColumnCaption(int column, const std::string& text) override;
  void ClearRows() override;
  void AppendRows(std::vector<app::ResultRow>&& rows) override;
  void SetListRedraw(bool on) override;
  void SetDictionaryItem(int32_t number, const std::string& caption, bool checked,
                         bool enabled) override;
  void SetDictionaryFolder(int32_t number, const std::string& folder) override;
  bool ContentHasSelection() override;
  void ClearContent() override;
  docview::TDocView& ContentView() override;
  docview::Canvas* ContentCanvas() override;
  void RepaintContent() override;
  entry::PictureLoader& PictureLoader() override { return picture_loader_; }
  void SetListImage(int row, int image) override;
  void SetListFont(const app::FontChoice& font) override;
  void SetListBackground(int32_t color) override;
  bool ChooseFont(app::FontChoice& font) override;
  bool ChooseColor(int32_t& color) override;
  bool IsFontInstalled(const std::string& family) override;
  void RegisterFont(const std::string& path) override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildMenus();
  void BuildControls();
  void BuildStatusBar();
  void BuildOutput();
  QAction* NewAction(app::Control c, const QString& text, QMenu* menu = nullptr);
  void RunDialog(QDialog& dialog);

  std::unique_ptr<app::TForm1> form_;
  std::unique_ptr<UserDictHost> dialog_host_;
  std::unique_ptr<app::UserDictCommands> user_dicts_;
  app::KeyChord chord_;
  std::map<app::Control, QAction*> actions_;
  std::map<app::Control, QAbstractButton*> buttons_;
  std::map<app::Control, QMenu*> menus_;
  std::map<int32_t, QAction*> dict_actions_;
  QMenu* option_menu_ = nullptr;
  QComboBox* edit1_ = nullptr;
  ResultTable* list_view_ = nullptr;
  ResultModel* model_ = nullptr;
  DocViewWidget* nr_memo_ = nullptr;
  std::array<QLabel*, 5> panels_{};
  QStackedWidget* panel4_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QTimer timer1_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QtPrinter> printer_port_;
  std::unique_ptr<docview::TDVPrint> dv_print1_;
  std::unique_ptr<QtOutput> output_;
  std::unique_ptr<OutputCommands> output_commands_;
  QMenu* popup_menu1_ = nullptr;
  QtPictureLoader picture_loader_;
  bool shown_once_ = false;
};

}  // namespace mireth::qt
