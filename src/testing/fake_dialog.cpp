/*
 * Implements screenless dialogs whose acts are logged in the host's log, prefixed with the dialog
 * kind's name. A test drives each modal showing through scripts queued on the host per kind.
 * ShowModal calls the handler's FormShow, runs the next script, and the first Close inside it
 * decides the result. On destruction the dialog's FakeDialogState part is copied into the host's
 * last map, so the host must outlive every dialog it makes.
 */
#include "testing/fake_dialog.h"

#include "base/gbk.h"
#include "testing/gbk_text.h"

namespace mireth::testing {

using dialogs::DialogKind;
using dialogs::Item;

// Kinds outside the switch fall through to "?".
const char* KindName(DialogKind kind) {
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
  return "?";
}

FakeDialog::FakeDialog(DialogKind kind, FakeDialogHost* host) : kind_(kind), host_(host) {
  Log("made");
}

FakeDialog::~FakeDialog() {
  Log("destroyed");
  // Only the state base is copied, so a test can inspect a dialog after its logic has dropped it.
  // A later dialog of the same kind overwrites the entry.
  host_->last[kind_] = static_cast<const FakeDialogState&>(*this);
}

void FakeDialog::Log(const std::string& line) {
  host_->log.push_back(std::string(KindName(kind_)) + " " + line);
}

void FakeDialog::Click(Item button) {
  Log(std::string("click ") + dialogs::ItemName(button));
  // Clicks are logged and Select is not; both reach the handler only if one was set.
  if (handler_) handler_->Clicked(button);
}

void FakeDialog::Select(Item list, int row) {
  selected[list] = row;
  if (handler_) handler_->RowSelected(list, row);
}

const std::string& FakeDialog::Text(Item item) const {
  // The static gives the const overload a stable reference to return for items never set, without
  // inserting into texts.
  static const std::string kEmpty;
  auto it = texts.find(item);
  return it == texts.end() ? kEmpty : it->second;
}

void FakeDialog::SetText(Item item, const std::string& text) {
  texts[item] = text;
  Log(std::string(dialogs::ItemName(item)) + " = " + U(text));
}

// Unlike the const overload, this one, reached through DialogPort, inserts an empty entry for an
// unknown item.
std::string FakeDialog::Text(Item item) { return texts[item]; }

void FakeDialog::SetLines(Item item, const std::vector<std::string>& l) {
  lines[item] = l;
  // New lines drop any selection, so SelectedRow returns -1 until Select is called again.
  selected.erase(item);
  Log(std::string(dialogs::ItemName(item)) + " lines " + std::to_string(l.size()));
}

int FakeDialog::SelectedRow(Item item) {
  auto it = selected.find(item);
  return it == selected.end() ? -1 : it->second;
}

void FakeDialog::SetRange(Item item, int32_t min, int32_t max) {
  ranges[item] = {min, max};
  Log(std::string(dialogs::ItemName(item)) + " range " + std::to_string(min) + ".." +
      std::to_string(max));
}

void FakeDialog::SetPosition(Item item, int32_t pos) { positions[item] = pos; }

void FakeDialog::SetPath(Item item, const std::string& path) { paths[item] = path; }

std::string FakeDialog::ChooseOpenFile(const std::string& folder,
                                       const std::vector<dialogs::FileFilter>& filters,
                                       const std::string& default_ext) {
  std::string call = folder + " |";
  for (const auto& f : filters) call += " " + f.label + " " + f.pattern;
  call += " | " + default_ext;
  host_->open_chooser_calls.push_back(call);
  // Every chooser call returns the same preset answer. The call log joins the folder, the filters
  // and the default extension with "|".
  return host_->open_chooser_answer;
}

bool FakeDialog::ShowModal() {
  Log("shown");
  shown = true;
  modal_ = true;
  // Resetting the result keeps a Close from an earlier showing from deciding this one.
  result_.reset();
  if (handler_) handler_->FormShow();
  auto& queue = host_->scripts_[kind_];
  if (!queue.empty()) {
    // The script is moved off the queue before it runs, so a nested showing of the same kind takes
    // the next script.
    FakeDialogHost::Script script = std::move(queue.front());
    queue.pop_front();
    script(*this);
  }
  modal_ = false;
  // A script that never calls Close leaves result_ empty, which counts as Cancel.
  bool ok = result_.value_or(false);
  Log(ok ? "closed OK" : "closed Cancel");
  return ok;
}

void FakeDialog::ShowModeless() {
  Log("shown");
  shown = true;
}

void FakeDialog::Close(bool ok) {
  if (modal_) {
    // The first close ends the showing, as it does on a screen.
    if (!result_) result_ = ok;
  } else {
    // Outside a modal showing, Close only logs and leaves the result untouched.
    Log("hidden");
  }
}

size_t FakeDialogHost::PendingScripts() const {
  size_t n = 0;
  for (const auto& [kind, q] : scripts_) n += q.size();
  return n;
}

std::unique_ptr<dialogs::DialogPort> FakeDialogHost::MakeDialog(DialogKind kind) {
  ++made[kind];
  return std::make_unique<FakeDialog>(kind, this);
}

std::string FakeDialogHost::ChooseSaveFile(const std::string& suggested_name, bool* utf8) {
  suggested_names.push_back(suggested_name);
  if (utf8) *utf8 = choose_utf8;
  log.push_back("save chooser " + U(suggested_name));
  // An empty queue answers like a cancelled chooser, with an empty path.
  if (save_paths.empty()) return {};
  std::string p = save_paths.front();
  save_paths.pop_front();
  return p;
}

bool FakeDialogHost::Confirm(const std::string& caption, const std::string& text) {
  confirmations.emplace_back(caption, text);
  log.push_back("confirm " + U(caption) + ": " + U(text));
  // With no answers queued, every confirmation is refused.
  if (confirm_answers.empty()) return false;
  bool a = confirm_answers.front();
  confirm_answers.pop_front();
  return a;
}

void FakeDialogHost::PumpEvents() {
  ++pumps;
  // on_pump may be empty; the pump is counted either way.
  if (on_pump) on_pump();
}

void FakeDialogHost::CloseMainWindow() {
  ++close_requests;
  log.push_back("close main window");
}

}  // namespace mireth::testing
