#include "userdict/export.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "userdict/tagged_text.h"

namespace mireth {
namespace {

// Gathers blocks and writes them in large pieces; one write per block
// would cost a system call per entry.
class BufferedOut {
 public:
  explicit BufferedOut(FileReplacer file) : file_(std::move(file)) { buf_.reserve(kChunk + 4096); }

  void Write(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kChunk) Drain();
  }
  // Puts the file in place when every write succeeded; returns the first
  // error met, if any.
  Status Finish() {
    Drain();
    if (status_.ok()) status_ = file_.Commit();
    return status_;
  }

 private:
  static constexpr size_t kChunk = 1 << 20;

  void Drain() {
    // After a failure nothing more is written: a hole in the middle of the
    // file would be worse than a short file.
    if (!buf_.empty() && status_.ok()) status_ = file_.Write(buf_);
    buf_.clear();
  }

  FileReplacer file_;
  std::string buf_;
  Status status_;
};

// Whether the import would read the block back with other parts: a tag in
// the title splits it or makes it bilingual, and in the content "<#BLOCK>"
// ends the entry and "<#HZ>" makes it bilingual ("<#NR>" there is harmless:
// only the first one parts title and content).
bool Unfaithful(std::string_view title, std::string_view content) {
  for (std::string_view tag : {kTagBlock, kTagNr, kTagHz})
    if (title.find(tag) != std::string_view::npos) return true;
  return content.find(kTagBlock) != std::string_view::npos ||
         content.find(kTagHz) != std::string_view::npos;
}

// The text as written: GBK as stored, or UTF-8 with the characters the
// codes stand for.
struct Form {
  bool utf8 = false;
  const glyph::CodeMap* codes = nullptr;
};

void WriteBlock(BufferedOut& out, Fzd& dict, int32_t i, const Form& form, ExportResult& result) {
  const std::string_view title = dict.TitleView(i);
  const std::string content = dict.GetContent(i);
  if (Unfaithful(title, content) && result.unfaithful++ == 0)
    result.first_unfaithful_title.assign(title);
  out.Write(kTagBlock);
  if (form.utf8) {
    out.Write(glyph::ToUtf8WithCodes(title, glyph::CodeUse::kReversible, form.codes));
  } else {
    out.Write(title);
  }
  out.Write("\r\n");
  out.Write(kTagNr);
  if (form.utf8) {
    out.Write(glyph::ToUtf8WithCodes(content, glyph::CodeUse::kReversible, form.codes));
  } else {
    out.Write(content);
  }
  out.Write("\r\n\r\n");
}

}  // namespace

bool IsFileOf(const Fzd& d, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path want = fs::weakly_canonical(path, ec);
  for (const std::string* p :
       {&d.Index_FileName, &d.Title_FileName, &d.Nr_FileName, &d.IniFileName}) {
    if (p->empty()) continue;
    if (SameFile(*p, path)) return true;
    std::error_code ec2;
    if (!ec && fs::weakly_canonical(*p, ec2) == want && !ec2) return true;
  }
  return false;
}

ExportResult ExportTaggedText(Fzd& dict, const std::string& out_path,
                              const ExportProgressFn& progress, const Catalogue* catalogue,
                              bool utf8, const glyph::CodeMap* codes) {
  const Form form{utf8, codes};
  ExportResult result;
  if (!dict.Opened()) {
    result.failed_at = ExportStep::kDictionaryNotOpen;
    result.status = {dict.OpenStatus().code(),
                     "dictionary not open: " + dict.OpenStatus().message()};
    return result;
  }
  bool ours = IsFileOf(dict, out_path);
  if (catalogue) {
    for (const auto& other : catalogue->Dictionaries()) ours = ours || IsFileOf(*other, out_path);
  }
  if (ours) {
    result.failed_at = ExportStep::kTargetIsDictionaryFile;
    result.status = Status::InvalidArgument("a dictionary's own file: " + out_path);
    return result;
  }
  Result<FileReplacer> file = FileReplacer::Begin(out_path);
  if (!file.ok()) {
    result.failed_at = ExportStep::kCreateFile;
    result.status = file.status();
    return result;
  }
  BufferedOut out(std::move(file.value()));
  // The mark says UTF-8 to the import whatever the text looks like.
  if (utf8) out.Write("\xEF\xBB\xBF");

  int32_t i = dict.BeginScan("", kModeNormal, false);
  if (i >= 0) {
    const int64_t max = dict.Count();
    if (progress) progress(0, max);
    for (; i >= 0; i = dict.ContinueScan()) {
      if (progress && result.entries_written > 0) progress(i, max);
      WriteBlock(out, dict, i, form, result);
      ++result.entries_written;
    }
  }
  // Files cut short under the export: what was written is not the
  // dictionary, and the old export (if any) stays.
  if (dict.Changed()) {
    result.failed_at = ExportStep::kDictionaryNotOpen;
    result.status = dict.OpenStatus();
    return result;
  }
  out.Write(kTagBlock);
  out.Write(kTagNr);
  result.status = out.Finish();
  if (!result.status.ok()) result.failed_at = ExportStep::kWrite;
  return result;
}

}  // namespace mireth
