#include "userdict/export.h"

#include <string_view>

#include "base/file.h"
#include "userdict/tagged_text.h"

namespace mireth {
namespace {

// Gathers blocks and writes them in large pieces; one write per block
// would cost a system call per entry.
class BufferedOut {
 public:
  explicit BufferedOut(File file) : file_(std::move(file)) { buf_.reserve(kChunk + 4096); }

  void Write(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kChunk) Drain();
  }
  // Returns the first error met, if any.
  Status Finish() {
    Drain();
    Status closed = file_.Close();
    if (status_.ok()) status_ = closed;
    return status_;
  }

 private:
  static constexpr size_t kChunk = 1 << 20;

  void Drain() {
    // After a failure nothing more is written: a hole in the middle of the
    // file would be worse than a short file.
    if (!buf_.empty() && status_.ok()) status_ = file_.WriteAll(buf_);
    buf_.clear();
  }

  File file_;
  std::string buf_;
  Status status_;
};

void WriteBlock(BufferedOut& out, Fzd& dict, int32_t i) {
  out.Write(kTagBlock);
  out.Write(dict.TitleView(i));
  out.Write("\r\n");
  out.Write(kTagNr);
  out.Write(dict.GetContent(i));
  out.Write("\r\n\r\n");
}

}  // namespace

ExportResult ExportTaggedText(Fzd& dict, const std::string& out_path,
                              const ExportProgressFn& progress) {
  ExportResult result;
  if (!dict.Opened()) {
    result.failed_at = ExportStep::kDictionaryNotOpen;
    result.status = {dict.OpenStatus().code(),
                     "dictionary not open: " + dict.OpenStatus().message()};
    return result;
  }
  Result<File> file = File::Create(out_path);
  if (!file.ok()) {
    result.failed_at = ExportStep::kCreateFile;
    result.status = file.status();
    return result;
  }
  BufferedOut out(std::move(file.value()));

  int32_t i = dict.BeginScan("", kModeNormal, false);
  if (i >= 0) {
    const int64_t max = dict.Count();
    if (progress) progress(0, max);
    for (; i >= 0; i = dict.ContinueScan()) {
      if (progress && result.entries_written > 0) progress(i, max);
      WriteBlock(out, dict, i);
      ++result.entries_written;
    }
  }
  out.Write(kTagBlock);
  out.Write(kTagNr);
  result.status = out.Finish();
  if (!result.status.ok()) result.failed_at = ExportStep::kWrite;
  return result;
}

}  // namespace mireth
