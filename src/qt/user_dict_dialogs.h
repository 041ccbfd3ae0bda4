// The user-dictionary dialogs on screen: one QDialog per form, laid out by
// kind, that shows what its logic sets and forwards clicks and selections
// to it; and the host that makes them, asks for files and confirmations,
// and lets the event loop run during long commands.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>

#include "dialogs/dialog_port.h"

class QProgressBar;

namespace mireth::qt {

// Widgets carry their item's name as object name (e.g. "BitBtn1"), the
// dialog its form's (e.g. "TMngForm"), so tests can find them.
class UserDictDialog : public QDialog, public dialogs::DialogPort {
  Q_OBJECT

 public:
  UserDictDialog(dialogs::DialogKind kind, QWidget* parent,
                 std::function<QString(const QString& folder)>* open_file_sink);

  void SetHandler(dialogs::DialogHandler* handler) override { handler_ = handler; }
  void SetText(dialogs::Item item, const std::string& text) override;
  std::string Text(dialogs::Item item) override;
  void SetLines(dialogs::Item item, const std::vector<std::string>& lines) override;
  int SelectedRow(dialogs::Item item) override;
  void SetRange(dialogs::Item item, int32_t min, int32_t max) override;
  void SetPosition(dialogs::Item item, int32_t pos) override;
  void SetPath(dialogs::Item item, const std::string& path) override;
  std::string Path(dialogs::Item item) override;
  void SetDefaultButton(dialogs::Item button) override;
  std::string ChooseOpenFile(const std::string& folder,
                             const std::vector<dialogs::FileFilter>& filters,
                             const std::string& default_ext) override;
  bool ShowModal() override;
  void ShowModeless() override;
  void Close(bool ok) override;

  QWidget* Widget(dialogs::Item item) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  QWidget* Add(dialogs::Item item, QWidget* w);
  QWidget* Button(dialogs::Item item);
  void BuildMngForm();
  void BuildCreForm();
  void BuildImForm();
  void BuildProcessForm();
  void BuildSBrow();

  dialogs::DialogKind kind_;
  dialogs::DialogHandler* handler_ = nullptr;
  std::function<QString(const QString&)>* open_file_sink_;
  std::map<dialogs::Item, QWidget*> widgets_;
  bool shown_once_ = false;
  bool modeless_ = false;
};

class UserDictHost : public dialogs::DialogHost {
 public:
  explicit UserDictHost(QWidget* main_window) : main_(main_window) {}

  std::unique_ptr<dialogs::DialogPort> MakeDialog(dialogs::DialogKind kind) override;
  std::string ChooseSaveFile(const std::string& suggested_name, bool* utf8) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  void PumpEvents() override;
  void CloseMainWindow() override;

  // Stand-ins for the system's file choosers and the confirmation box
  // (tests, scripted runs); an empty path is a cancel.
  std::function<QString(const QString& folder)> open_file_sink;
  std::function<QString(const QString& suggested)> save_file_sink;
  std::function<bool(const QString& caption, const QString& text)> confirm_sink;

 private:
  QPointer<QWidget> main_;
};

const char* DialogKindName(dialogs::DialogKind kind);

}  // namespace mireth::qt
