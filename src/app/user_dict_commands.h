// The main window's commands on user dictionaries: the manager (F3+M),
// creating, importing, exporting and browsing. They reach the screen
// through the main window's port and a dialog host.
//
// An import runs on the UI thread and lets the window handle its events
// between blocks (at most every pump_interval), so the window keeps
// painting. While it runs, the dictionary it fills is BusyFzd of the main
// window: lookups leave it out, and the manager, another import, an export
// or a browse of it do nothing. A close of the window is held until the
// command ends.
#pragma once

#include <chrono>
#include <string>

#include "app/form1.h"
#include "app/main_window_port.h"
#include "dialogs/dialog_port.h"
#include "dialogs/mng.h"
#include "userdict/import.h"

namespace mireth::app {

class UserDictCommands : public dialogs::MngCommands {
 public:
  UserDictCommands(TForm1& form, MainWindowPort& window, dialogs::DialogHost& host);

  // DictMngExecute: the manager, modally; the dictionary chosen in it is
  // then browsed.
  void DictMngExecute();
  // name_gbk as typed.
  void CreateDictionary(const std::string& name_gbk);
  // Paths are file-system paths.
  void ImportTaggedText(Fzd& dict, const std::string& source_path,
                        ImportEncoding encoding = ImportEncoding::kAuto);
  // utf8: UTF-8 text with the characters glyph codes stand for.
  void ExportTaggedText(Fzd& dict, const std::string& out_path, bool utf8 = false);
  void BrowseDictionary(Fzd& dict);

  // The manager's buttons.
  bool NewDictionaryCommand() override;
  void ExportCommand(Fzd& dict) override;
  void ImportCommand(Fzd& dict) override;

  // The manager is open or an import or export runs; the window must not
  // go away under it.
  bool Busy() const { return manager_ != nullptr || form_.BusyFzd() != nullptr; }
  // The window was asked to close while Busy: the manager is closed and the
  // window asked again once the running command has ended.
  void RequestClose();

  // How often a long import or export lets the window handle its events.
  std::chrono::milliseconds pump_interval{15};

 private:
  // A running search may scan the dictionary about to change; it is
  // stopped and its end taken before anything else happens.
  void StopSearch();
  bool Closed() { return form_.search_thread() == nullptr; }
  void EndCommand();

  TForm1& form_;
  MainWindowPort& window_;
  dialogs::DialogHost& host_;
  dialogs::DialogPort* manager_ = nullptr;  // while the manager is open
  bool close_requested_ = false;
};

}  // namespace mireth::app
