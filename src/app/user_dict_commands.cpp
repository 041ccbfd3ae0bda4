#include "app/user_dict_commands.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "dialogs/cre.h"
#include "dialogs/im.h"
#include "dialogs/pro.h"
#include "dialogs/selbrow.h"
#include "messages/messages.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"
#include "userdict/create.h"
#include "userdict/export.h"
#include "userdict/import.h"
#include "userdict/stardict_export.h"
#include "userdict/stardict_import.h"

namespace mireth::app {

using dialogs::DialogKind;
using Clock = std::chrono::steady_clock;

namespace {

// Lets the window handle its events at most once per interval; a call per
// block would cost more than the block.
class Pacer {
 public:
  explicit Pacer(std::chrono::milliseconds interval) : interval_(interval) {}
  bool Due() {
    // Reading the clock for every block of many short ones would cost more
    // than the blocks; every 64th is often enough for any interval.
    if (interval_.count() > 0 && ++calls_ % 64 != 0) return false;
    auto now = Clock::now();
    if (now - last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  std::chrono::milliseconds interval_;
  Clock::time_point last_ = Clock::now();
  uint32_t calls_ = 0;
};

// The progress window of one import or export, made when the work begins:
// a source that cannot be read shows none.
class ProgressWindow {
 public:
  ProgressWindow(dialogs::DialogHost& host, std::string text)
      : host_(host), text_(std::move(text)) {}

  bool shown() const { return port_ != nullptr; }
  void Show(int64_t max) {
    port_ = host_.MakeDialog(DialogKind::kProcessForm);
    form_.emplace(port_.get());
    form_->SetProgressText(text_);
    form_->SetMax(max);
    form_->SetPosition(0);
    port_->ShowModeless();
    host_.PumpEvents();  // so it is drawn before the work starts
  }
  void SetPosition(int64_t pos) {
    if (form_) form_->SetPosition(pos);
  }
  void Close() {
    if (port_) port_->Close(true);
    form_.reset();
    port_.reset();
  }

 private:
  dialogs::DialogHost& host_;
  std::string text_;
  std::unique_ptr<dialogs::DialogPort> port_;
  std::optional<dialogs::TProcessForm> form_;
};

// The import's ending message, then the rest of what the user must hear.
void ShowImportEnd(MainWindowPort& window, const std::vector<std::string>& msgs, bool completed,
                   ProgressWindow& progress) {
  if (completed) {
    progress.Close();
    window.ShowMessage(msgs[0]);
  } else {
    // A failed write is told while the progress window is still up.
    window.ShowError(msgs[0]);
    progress.Close();
  }
  for (size_t k = 1; k < msgs.size(); ++k) window.ShowError(msgs[k]);
}

}  // namespace

UserDictCommands::UserDictCommands(TForm1& form, MainWindowPort& window, dialogs::DialogHost& host)
    : form_(form), window_(window), host_(host) {}

void UserDictCommands::StopSearch() {
  lookup::FSearchTrd* t = form_.search_thread();
  if (!t || !form_.SearchBusy()) return;
  // The stop is honoured within one entry; the end event then arrives. A
  // search that follows from the end of the last (a selection found to be
  // one term) is stopped too.
  while (form_.SearchBusy()) {
    t->RequestStop();
    form_.DrainSearchEvents();
    if (form_.SearchBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A stop that landed after the search had ended would otherwise stand and
  // cut the export's scan short.
  t->ResetSearch();
}

void UserDictCommands::RequestClose() {
  close_requested_ = true;
  if (form_.BusyFzd() == nullptr && manager_ != nullptr) manager_->Close(false);
}

void UserDictCommands::EndCommand() {
  if (!close_requested_) return;
  if (manager_ != nullptr) {
    manager_->Close(false);  // DictMngExecute asks for the close as it returns
  } else {
    close_requested_ = false;
    host_.CloseMainWindow();
  }
}

void UserDictCommands::DictMngExecute() {
  // One manager at a time, and none while an import runs (the chord can
  // still arrive then).
  if (Busy() || Closed()) return;
  Fzd* chosen = nullptr;
  bool ok = false;
  {
    std::unique_ptr<dialogs::DialogPort> port = host_.MakeDialog(DialogKind::kMngForm);
    dialogs::TMngForm mng(port.get(), form_.catalogue(), *this);
    manager_ = port.get();
    ok = port->ShowModal();
    manager_ = nullptr;
    chosen = mng.SelectedFzd;
  }
  if (close_requested_) {
    EndCommand();
    return;
  }
  if (ok && chosen) BrowseDictionary(*chosen);
}

bool UserDictCommands::NewDictionaryCommand() {
  std::string name;
  {
    std::unique_ptr<dialogs::DialogPort> port = host_.MakeDialog(DialogKind::kCreForm);
    dialogs::TCreForm cre(port.get());
    if (!port->ShowModal()) return false;
    name = cre.Name();
  }
  CreateDictionary(name);
  return true;
}

void UserDictCommands::CreateDictionary(const std::string& name_gbk) {
  if (Closed()) return;
  // Reading needs no user folder, so the window may run without one (a
  // read-only home); writing does, and says so when it cannot be made.
  std::error_code ec;
  std::filesystem::create_directories(form_.ExeDir(), ec);
  if (!DirExists(form_.ExeDir())) {
    const std::string folder = gbk::FromUtf8Lossy(form_.ExeDir());
    window_.ShowError(FormatFeatureText(FeatureText::kUserFolderUnmade, folder));
    return;
  }
  // The catalogue tells the window of the new dictionary (its menu item)
  // and of the new counts.
  CreateResult r = mireth::CreateDictionary(form_.catalogue(), name_gbk);
  std::string msg = CreateMessage(r);
  if (!msg.empty()) window_.ShowError(msg);
}

void UserDictCommands::ImportCommand(Fzd& dict) {
  if (form_.BusyFzd() != nullptr) return;
  if (form_.catalogue().IsShared(dict)) {
    window_.ShowError(SharedImportMessage(form_.ExeDir()));
    return;
  }
  std::string path;
  ImportEncoding encoding = ImportEncoding::kAuto;
  {
    std::unique_ptr<dialogs::DialogPort> port = host_.MakeDialog(DialogKind::kImForm);
    dialogs::TImForm im(port.get(), form_.ExeDir());
    if (!port->ShowModal()) return;
    path = im.SourcePath();
    encoding = im.Encoding();
  }
  if (!host_.Confirm("Alert", FormatUiText(82, gbk::FromUtf8Lossy(path), dict.ZdName))) return;
  ImportTaggedText(dict, path, encoding);
}

void UserDictCommands::ImportTaggedText(Fzd& dict, const std::string& source_path,
                                        ImportEncoding encoding) {
  if (form_.BusyFzd() != nullptr || Closed()) return;
  StopSearch();
  ProgressWindow progress(host_, GetUiText(110));
  int64_t pos = 0;
  Pacer pacer(pump_interval);
  form_.SetBusyFzd(&dict);
  const auto on_progress = [&](int64_t p, int64_t max) {
    pos = p;
    if (!progress.shown()) progress.Show(max);
  };
  const auto pump = [&] {
    if (!pacer.Due()) return;
    progress.SetPosition(pos);
    host_.PumpEvents();
  };
  if (IsStarDictPath(source_path)) {
    // The import may go on into new dictionaries: the catalogue tells the
    // window of each.
    StarDictImportResult r =
        mireth::ImportStarDict(&form_.catalogue(), dict, source_path, on_progress, pump);
    form_.SetBusyFzd(nullptr);
    form_.catalogue().RefreshMenuItem(dict);
    for (const std::string& name : r.continued_into)
      if (Fzd* more = form_.catalogue().FindByName(name)) form_.catalogue().RefreshMenuItem(*more);
    form_.catalogue().ShowCounts();
    ShowImportEnd(window_, StarDictImportMessages(r), StarDictImportCompleted(r), progress);
    form_.RestartWarmUp();
    EndCommand();
    return;
  }
  ImportResult r = mireth::ImportTaggedText(dict, source_path, on_progress, pump, encoding);
  form_.SetBusyFzd(nullptr);
  // A dictionary that was closed (a new, empty one) is open now: its menu
  // item and the counts must say so, or it could not be chosen for lookups.
  form_.catalogue().RefreshMenuItem(dict);
  form_.catalogue().ShowCounts();

  ShowImportEnd(window_, ImportMessages(r), ImportCompleted(r), progress);
  // After the message: by then the files have settled enough to be cached.
  form_.RestartWarmUp();
  EndCommand();
}

void UserDictCommands::ExportCommand(Fzd& dict) {
  if (form_.BusyFzd() != nullptr) return;
  bool utf8 = false;
  std::string path = host_.ChooseSaveFile(dict.ZdName + ".txt", &utf8);
  if (path.empty()) return;
  ExportTaggedText(dict, path, utf8);
}

void UserDictCommands::ExportTaggedText(Fzd& dict, const std::string& out_path, bool utf8) {
  if (form_.BusyFzd() != nullptr || Closed()) return;
  // The export walks the dictionary with the scan the search thread uses.
  StopSearch();
  ProgressWindow progress(host_, GetUiText(39));
  Pacer pacer(pump_interval);
  form_.SetBusyFzd(&dict);
  auto step = [&](int64_t p, int64_t max) {
    if (!progress.shown()) {
      progress.Show(max);
    } else if (pacer.Due()) {
      progress.SetPosition(p);
      host_.PumpEvents();
    }
  };
  std::string msg;
  if (IsStarDictPath(out_path)) {
    StarDictExportResult r = mireth::ExportStarDict(dict, out_path, step, &form_.catalogue());
    msg = StarDictExportMessage(r, out_path);
  } else {
    ExportResult r =
        mireth::ExportTaggedText(dict, out_path, step, nullptr, utf8, &form_.QzTable());
    msg = ExportMessage(r, out_path);
  }
  form_.SetBusyFzd(nullptr);
  progress.Close();
  if (!msg.empty()) window_.ShowError(msg);
  EndCommand();
}

void UserDictCommands::BrowseDictionary(Fzd& dict) {
  if (&dict == form_.BusyFzd() || Closed()) return;
  // A closed dictionary's titles cannot be read: it lists as empty.
  const int32_t count = dict.Opened() ? dict.Count() : 0;
  dialogs::BrowseRange range{0, count};
  if (count > dialogs::kBrowseSlice) {
    std::unique_ptr<dialogs::DialogPort> port = host_.MakeDialog(DialogKind::kSBrow);
    dialogs::TSBrow sbrow(port.get());
    sbrow.Fill(count);
    if (!port->ShowModal()) return;
    std::optional<dialogs::BrowseRange> chosen =
        dialogs::RangeFromFields(sbrow.FirstNumber(), sbrow.LastNumber(), count);
    if (!chosen) return;
    range = *chosen;
  }
  // The search's hits must not land among the browsed rows.
  StopSearch();
  std::vector<ResultRow> rows;
  if (range.end > range.begin) rows.reserve(static_cast<size_t>(range.end - range.begin));
  for (int32_t i = range.begin; i < range.end; ++i)
    rows.push_back({dict.GetTitle(i), dict.ZdName, EncodeHitRef({dict.Index, i})});
  window_.SetListRedraw(false);
  window_.ClearRows();
  form_.search().ListReplaced(static_cast<int32_t>(rows.size()));
  if (!rows.empty()) window_.AppendRows(std::move(rows));
  window_.SetColumnCaption(0, FormatUiText(22, form_.HitCount()));
  window_.SetListRedraw(true);
}

}  // namespace mireth::app
