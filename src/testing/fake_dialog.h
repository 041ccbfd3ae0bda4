// Dialogs without a screen: a FakeDialog keeps what its logic set and lets a
// test act as the user; a FakeDialogHost makes them and runs a script per
// showing. Every call is logged as a line (texts converted to UTF-8).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_port.h"

namespace mireth::testing {

class FakeDialogHost;

// What a dialog showed; kept by the host when it goes.
struct FakeDialogState {
  std::map<dialogs::Item, std::string> texts;  // GBK
  std::map<dialogs::Item, std::string> paths;
  std::map<dialogs::Item, std::vector<std::string>> lines;  // GBK
  std::map<dialogs::Item, int> selected;
  std::map<dialogs::Item, std::pair<int32_t, int32_t>> ranges;
  std::map<dialogs::Item, int32_t> positions;
  std::optional<dialogs::Item> default_button;
  bool shown = false;
};

class FakeDialog : public dialogs::DialogPort, public FakeDialogState {
 public:
  FakeDialog(dialogs::DialogKind kind, FakeDialogHost* host);
  ~FakeDialog() override;

  // The user's acts.
  void Click(dialogs::Item button);
  void Select(dialogs::Item list, int row);
  void Type(dialogs::Item field, const std::string& gbk_text) { texts[field] = gbk_text; }
  void TypePath(dialogs::Item field, const std::string& path) { paths[field] = path; }
  const std::string& Text(dialogs::Item item) const;

  dialogs::DialogKind kind() const { return kind_; }

  // DialogPort
  void SetHandler(dialogs::DialogHandler* handler) override { handler_ = handler; }
  void SetText(dialogs::Item item, const std::string& text) override;
  std::string Text(dialogs::Item item) override;
  void SetLines(dialogs::Item item, const std::vector<std::string>& lines) override;
  int SelectedRow(dialogs::Item item) override;
  void SetRange(dialogs::Item item, int32_t min, int32_t max) override;
  void SetPosition(dialogs::Item item, int32_t pos) override;
  void SetPath(dialogs::Item item, const std::string& path) override;
  std::string Path(dialogs::Item item) override { return paths[item]; }
  void SetDefaultButton(dialogs::Item button) override { default_button = button; }
  std::string ChooseOpenFile(const std::string& folder,
                             const std::vector<dialogs::FileFilter>& filters,
                             const std::string& default_ext) override;
  bool ShowModal() override;
  void ShowModeless() override;
  void Close(bool ok) override;

 private:
  void Log(const std::string& line);

  dialogs::DialogKind kind_;
  FakeDialogHost* host_;
  dialogs::DialogHandler* handler_ = nullptr;
  std::optional<bool> result_;
  bool modal_ = false;
};

const char* KindName(dialogs::DialogKind kind);

class FakeDialogHost : public dialogs::DialogHost {
 public:
  using Script = std::function<void(FakeDialog&)>;

  // Run, in order, for each modal showing of a dialog of that kind, after
  // its FormShow; a script that closes nothing cancels (as Escape would).
  void Expect(dialogs::DialogKind kind, Script script) {
    scripts_[kind].push_back(std::move(script));
  }
  // Scripts not used up.
  size_t PendingScripts() const;

  // DialogHost
  std::unique_ptr<dialogs::DialogPort> MakeDialog(dialogs::DialogKind kind) override;
  std::string ChooseSaveFile(const std::string& suggested_name, bool* utf8) override;
  bool choose_utf8 = false;  // the form the next save chooser gives
  bool Confirm(const std::string& caption, const std::string& text) override;
  void PumpEvents() override;
  void CloseMainWindow() override;

  // Answers: the save chooser's path ("" cancels), the confirmations.
  std::deque<std::string> save_paths;
  std::deque<bool> confirm_answers;
  // Called on each pump (a test's stand-in for the events that arrive).
  std::function<void()> on_pump;

  std::vector<std::string> log;                                    // UTF-8
  std::vector<std::string> suggested_names;                        // GBK
  std::vector<std::pair<std::string, std::string>> confirmations;  // GBK
  std::map<dialogs::DialogKind, FakeDialogState> last;  // each kind's last dialog, when gone
  std::map<dialogs::DialogKind, int> made;
  int pumps = 0;
  int close_requests = 0;
  std::string open_chooser_answer;  // what ChooseOpenFile returns
  std::vector<std::string> open_chooser_calls;

 private:
  friend class FakeDialog;
  std::map<dialogs::DialogKind, std::deque<Script>> scripts_;
};

}  // namespace mireth::testing
