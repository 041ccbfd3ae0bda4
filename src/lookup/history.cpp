#include "lookup/history.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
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

// The file's first max_lines lines, within kMaxHistoryRead bytes; nothing
// when there is no file.
Result<std::optional<std::vector<std::string>>> ReadHistoryFile(const std::string& path,
                                                                size_t max_lines) {
  auto f = File::OpenRead(path);
  if (!f.ok()) {
    if (f.status().code() == Code::kNotFound) return std::optional<std::vector<std::string>>();
    return f.status();
  }
  LineSplitter lines(max_lines);
  std::string buf(64 * 1024, '\0');
  uint64_t off = 0;
  bool complete = false;
  bool want = max_lines > 0;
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
  return std::optional<std::vector<std::string>>(lines.Finish(complete));
}

// A line break or NUL inside a term would split it or cut off every later
// term when the file is read back.
std::string AsLine(std::string term) {
  for (char& c : term)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return term;
}

}  // namespace

History::History(std::string path) : path_(std::move(path)) {}

Status History::LoadHistory(int32_t his_num) {
  items_.clear();
  synced_.clear();
  SetLimit(his_num);
  // The folder itself missing (not a file in its place): nothing to read,
  // and nothing is made.
  std::string dir(DirName(path_));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!PathExists(dir.empty() ? "." : dir)) return Status::Ok();
  auto lines = ReadHistoryFile(path_, static_cast<size_t>(limit_));
  MIRETH_RETURN_IF_ERROR(lines);
  if (*lines) {
    items_ = std::move(**lines);
    synced_ = items_;
    return Status::Ok();
  }
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return Status::IOError(path_ + ": a symbolic link to nothing");
  auto created = File::CreateNew(path_);
  if (!created.ok()) return created.status();
  return created->Close();
}

Status History::SaveHistory() { return Save(nullptr); }

Status History::Save(const std::string* newest) {
  // Without a lock (a folder that cannot be written) the save goes on and
  // fails, or not, on its own.
  auto lock = LockBeside(path_, 2000);
  std::vector<std::string> merged;
  std::unordered_set<std::string> taken;
  auto take = [&](std::string term) {
    term = AsLine(std::move(term));
    if (taken.insert(term).second) merged.push_back(std::move(term));
  };
  if (newest) take(*newest);
  auto in_file = ReadHistoryFile(path_, std::numeric_limits<size_t>::max());
  if (in_file.ok() && *in_file) {
    const std::vector<std::string>& file = **in_file;
    std::unordered_set<std::string> before, ours, now(file.begin(), file.end());
    for (const std::string& t : synced_) before.insert(AsLine(t));
    for (const std::string& t : items_) ours.insert(AsLine(t));
    for (const std::string& t : file)
      if (!before.count(t) && !ours.count(t)) take(t);
    for (const std::string& t : items_) {
      std::string line = AsLine(t);
      if (now.count(line) || !before.count(line)) take(std::move(line));
    }
  } else {
    for (const std::string& t : items_) take(t);
  }
  // A search keeps the list within the limit; the options dialog's list is
  // written whole, whatever its length.
  if (newest && merged.size() > static_cast<size_t>(limit_))
    merged.resize(static_cast<size_t>(limit_));
  std::string text;
  size_t kept = 0;
  for (; kept < merged.size(); ++kept) {
    if (text.size() + merged[kept].size() + 2 > kMaxHistoryRead) break;
    text += merged[kept];
    text += "\r\n";
  }
  merged.resize(kept);
  items_ = std::move(merged);
  Status s = WriteFileAtomic(path_, text);
  if (s.ok()) synced_ = items_;
  return s;
}

bool History::AddHistory(const std::string& term, int32_t his_num, Status* save_status) {
  if (Navigating) {
    Navigating = false;
    return false;
  }
  if (!items_.empty() && items_[0] == term) return false;
  items_.insert(items_.begin(), term);
  items_.erase(std::remove(items_.begin() + 1, items_.end(), term), items_.end());
  SetLimit(his_num);
  if (items_.size() > static_cast<size_t>(limit_)) items_.resize(static_cast<size_t>(limit_));
  Status s = Save(&term);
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
