#include "userdict/import.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/file.h"
#include "dict/writer.h"
#include "userdict/tagged_text.h"

namespace mireth {
namespace {

constexpr size_t kChunk = 1 << 20;

// The source, read in pieces at explicit positions: another program may
// rewrite or cut it meanwhile, which a mapping would turn into a crash. Such
// a change is noticed (size or time of change differ from the start, or the
// file ends early) and ends the import.
class SourceReader {
 public:
  static Result<SourceReader> Open(const std::string& path) {
    SourceReader r;
    auto f = File::OpenRead(path);
    MIRETH_RETURN_IF_ERROR(f);
    if (::fstat(f->fd(), &r.start_) != 0) return Status::IOError(path + ": cannot stat");
    if (!S_ISREG(r.start_.st_mode)) return Status::InvalidArgument(path + ": not a regular file");
    r.file_ = std::move(*f);
    r.path_ = path;
    return r;
  }
  int64_t size() const { return start_.st_size; }
  int64_t consumed() const { return static_cast<int64_t>(offset_); }

  // Appends the next piece to out; false at the end of the file.
  Result<bool> Read(std::string* out) {
    if (offset_ >= static_cast<uint64_t>(start_.st_size)) return false;
    struct stat now;
    if (::fstat(file_.fd(), &now) != 0 || now.st_size != start_.st_size ||
        now.st_mtim.tv_sec != start_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != start_.st_mtim.tv_nsec)
      return Changed();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, start_.st_size - offset_));
    const size_t had = out->size();
    out->resize(had + want);
    auto got = file_.ReadAt(offset_, out->data() + had, want);
    if (!got.ok()) return Status(got.status().code(), path_ + ": " + got.status().message());
    out->resize(had + *got);
    if (*got < want) return Changed();
    offset_ += *got;
    return true;
  }

 private:
  Status Changed() const {
    return Status::IOError(path_ + ": changed by another program while it was read");
  }
  File file_;
  std::string path_;
  struct stat start_ {};
  uint64_t offset_ = 0;
};

// Walks the source block by block, holding one block (and at most a piece
// more) in memory. Same reading as TaggedTextReader: the text ends at its
// first NUL, and each block ends at the next "<#BLOCK>".
class BlockStream {
 public:
  explicit BlockStream(SourceReader& source) : source_(source) {}

  // The next entry, trimmed; false at the end of the import, with status
  // set when the source could not be read.
  bool Next(TaggedEntry* entry, Status* status) {
    if (done_) return false;
    if (!started_) {
      started_ = true;
      size_t from = 0;
      size_t first;
      while ((first = buf_.find(kTagBlock, from)) == std::string::npos) {
        if (eof_) return Finish();
        // Text before the first tag is never read: keep only what could be
        // the start of a tag cut by the end of the piece.
        const size_t keep = std::min(buf_.size(), kTagBlock.size() - 1);
        base_ += buf_.size() - keep;
        buf_.erase(0, buf_.size() - keep);
        from = 0;
        if (!Fill(status)) return Finish();
      }
      cur_ = first;
    }
    size_t from = cur_ + kTagBlock.size(), end;
    while ((end = buf_.find(kTagBlock, from)) == std::string::npos) {
      if (eof_) return Finish();
      Compact();
      // A tag may straddle the old end of the buffer.
      from =
          std::max(cur_ + kTagBlock.size(),
                   buf_.size() < kTagBlock.size() ? size_t{0} : buf_.size() - kTagBlock.size() + 1);
      if (!Fill(status)) return Finish();
    }
    const size_t body = cur_ + kTagBlock.size();
    std::string_view text = std::string_view(buf_).substr(body, end - body);
    cur_ = end;
    if (text.empty()) return Finish();
    TaggedEntry raw = ParseBlockBody(text);
    entry->title = TrimTrailingBreaks(raw.title);
    entry->term = TrimTrailingBreaks(raw.term);
    entry->content = TrimTrailingBreaks(raw.content);
    return true;
  }
  // Source offset of the "<#BLOCK>" the walk stands on.
  int64_t position() const { return static_cast<int64_t>(base_ + cur_); }

 private:
  bool Finish() {
    done_ = true;
    return false;
  }
  // Drops what lies before the current block.
  void Compact() {
    buf_.erase(0, cur_);
    base_ += cur_;
    cur_ = 0;
  }
  bool Fill(Status* status) {
    const size_t had = buf_.size();
    auto more = source_.Read(&buf_);
    if (!more.ok()) {
      *status = more.status();
      return false;
    }
    if (!*more) eof_ = true;
    const size_t nul = buf_.find('\0', had);
    if (nul != std::string::npos) {
      buf_.resize(nul);
      eof_ = true;
    }
    return true;
  }

  SourceReader& source_;
  std::string buf_;
  uint64_t base_ = 0;  // source offset of buf_[0]
  size_t cur_ = 0;     // the current "<#BLOCK>" in buf_
  bool started_ = false, eof_ = false, done_ = false;
};

void AppendEntries(DictWriter& writer, BlockStream& blocks, const ImportProgressFn& progress,
                   const PumpFn& pump, int64_t max, ImportResult& result) {
  TaggedEntry entry;
  std::string content;  // reused: a bilingual content needs its header line
  while (true) {
    if (pump) pump();
    Status read;
    if (!blocks.Next(&entry, &read)) {
      if (!read.ok()) {
        result.failed_at = ImportStep::kSourceChanged;
        result.status = read;
      }
      return;
    }
    if (progress) progress(blocks.position(), max);

    Status st;
    int records = 1;
    if (!entry.term.empty()) {
      content.assign(entry.title);
      content += " == ";
      content += entry.term;
      content += "\r\n";
      content += entry.content;
      st = writer.AppendPair(entry.title, entry.term, content);
      records = 2;
    } else {
      st = writer.AppendEntry(entry.title, entry.content);
    }
    if (st.ok()) {
      ++result.entries_added;
      result.records_added += records;
      continue;
    }
    if (st.code() == Code::kTooLong) {
      // A 16-bit length cannot describe it; leave this one out, keep going.
      if (result.skipped++ == 0) result.first_skipped_title.assign(entry.title);
      continue;
    }
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = st;
    return;
  }
}

}  // namespace

ImportResult ImportTaggedText(Fzd& dict, const std::string& source_path,
                              const ImportProgressFn& progress, const PumpFn& pump) {
  ImportResult result;
  Result<SourceReader> source = SourceReader::Open(source_path);
  if (!source.ok() || source->size() == 0) {
    result.failed_at = ImportStep::kReadSource;
    result.status = source.ok() ? Status::InvalidArgument("source is empty: " + source_path)
                                : Status(source.status().code(),
                                         "cannot read the source " + source.status().message());
    return result;
  }
  const int64_t max = static_cast<int64_t>(source->size());
  if (progress) progress(0, max);

  if (!dict.Refusal().ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = dict.Refusal();
    return result;
  }
  dict.CloseFiles();
  Result<DictWriter> writer =
      DictWriter::Open(dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName);
  if (!writer.ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = {writer.status().code(),
                     "cannot append to the dictionary: " + writer.status().message()};
    // Nothing was written: the dictionary opens as it was, and its
    // OpenStatus says why if it does not.
    (void)dict.OpenFiles();
    return result;
  }

  {
    DictWriter w = std::move(writer.value());
    BlockStream blocks(*source);
    AppendEntries(w, blocks, progress, pump, max, result);
    Status flushed = w.Flush();
    if (!flushed.ok()) {
      result.failed_at = ImportStep::kWriteDictionary;
      result.status = flushed;
    }
  }                        // the three files are closed before the dictionary reads them again
  (void)dict.OpenFiles();  // kept in OpenStatus
  return result;
}

}  // namespace mireth
