#include "lookup/history.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/file.h"

namespace mireth::lookup {
namespace {

// Splits text into lines as it arrives in pieces, so reading can stop as
// soon as enough lines are known.
class LineSplitter {
 public:
  explicit LineSplitter(size_t max_lines) : max_(max_lines) {}

  // Returns whether more input is wanted.
  bool Feed(std::string_view chunk) {
    for (char c : chunk) {
      if (Done()) break;
      if (after_cr_) {
        after_cr_ = false;
        if (c == '\n') continue;  // the LF of a CR LF
      }
      if (c == '\0') {
        ended_ = true;
        break;
      }
      if (c == '\r' || c == '\n') {
        lines_.push_back(std::move(cur_));
        cur_.clear();
        after_cr_ = c == '\r';
        continue;
      }
      cur_ += c;
    }
    return !Done();
  }

  // complete: the text ended (end of file or NUL) rather than being cut off,
  // so an unterminated last line is a whole term.
  std::vector<std::string> Finish(bool complete) {
    if ((complete || ended_) && !cur_.empty() && lines_.size() < max_) lines_.push_back(cur_);
    return std::move(lines_);
  }

 private:
  bool Done() const { return ended_ || lines_.size() >= max_; }

  size_t max_;
  std::vector<std::string> lines_;
  std::string cur_;
  bool after_cr_ = false;
  bool ended_ = false;
};

}  // namespace

History::History(std::string path) : path_(std::move(path)) {}

Status History::LoadHistory(int32_t his_num) {
  items_.clear();
  auto f = File::OpenRead(path_);
  if (!f.ok()) {
    if (f.status().code() != Code::kNotFound) return f.status();
    auto created = File::Create(path_);
    if (!created.ok()) return created.status();
    return created->Close();
  }
  LineSplitter lines(static_cast<size_t>(std::max(his_num, 0)));
  std::string buf(64 * 1024, '\0');
  uint64_t off = 0;
  bool complete = false;
  bool want = his_num > 0;
  while (want && off < kMaxHistoryRead) {
    size_t len = static_cast<size_t>(std::min<uint64_t>(buf.size(), kMaxHistoryRead - off));
    auto got = f->ReadAt(off, buf.data(), len);
    if (!got.ok()) return got.status();
    if (*got == 0) {
      complete = true;
      break;
    }
    off += *got;
    want = lines.Feed(std::string_view(buf.data(), *got));
  }
  if (want && !complete) {
    // Stopped at the cap: the text was cut only if something follows.
    char probe;
    auto got = f->ReadAt(off, &probe, 1);
    if (!got.ok()) return got.status();
    complete = *got == 0;
  }
  items_ = lines.Finish(complete);
  return Status::Ok();
}

Status History::SaveHistory() const {
  std::string text;
  for (const std::string& item : items_) {
    size_t at = text.size();
    text += item;
    // A line break or NUL inside a term would split it or cut off every
    // later term when the file is read back.
    for (size_t i = at; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') text[i] = ' ';
    }
    text += "\r\n";
  }
  return WriteFileAtomic(path_, text);
}

bool History::AddHistory(const std::string& term, int32_t his_num, Status* save_status) {
  if (Navigating) {
    Navigating = false;
    return false;
  }
  if (!items_.empty() && items_[0] == term) return false;
  items_.insert(items_.begin(), term);
  items_.erase(std::remove(items_.begin() + 1, items_.end(), term), items_.end());
  size_t limit = static_cast<size_t>(std::max(his_num, 0));
  if (items_.size() > limit) items_.resize(limit);
  Status s = SaveHistory();
  if (save_status) *save_status = std::move(s);
  return true;
}

std::optional<std::string> History::GoTo(int64_t pos) {
  if (items_.empty()) return std::nullopt;
  // The list may have shrunk under HistoryPos (the options dialog).
  pos = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(items_.size()) - 1);
  if (pos == HistoryPos) return std::nullopt;
  HistoryPos = static_cast<int32_t>(pos);
  Navigating = true;
  return items_[static_cast<size_t>(pos)];
}

std::optional<std::string> History::PrevItem() { return GoTo(int64_t{HistoryPos} + 1); }

std::optional<std::string> History::NextItem() { return GoTo(int64_t{HistoryPos} - 1); }

}  // namespace mireth::lookup
