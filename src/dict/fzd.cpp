#include "dict/fzd.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace mireth {
namespace {

// Same length as the paragraph end, so nothing moves.
void ReplaceParagraphEnds(std::string& text) {
  size_t p = 0;
  while ((p = text.find(kParagraphEnd, p)) != std::string::npos) {
    std::memcpy(&text[p], "\r\n\r\n", 4);
    p += 4;
  }
}

// Names the file a failure is about; a missing file says so plainly.
Status About(const char* what, const std::string& path, const Status& s) {
  if (s.code() == Code::kNotFound) return {s.code(), std::string(what) + " missing: " + path};
  return {s.code(), std::string(what) + " " + path + ": " + s.message()};
}

Status NeverOpened() { return Status::InvalidArgument("not opened"); }

std::atomic<uint64_t> g_openings{0};

}  // namespace

Fzd::Fzd() : open_status_(NeverOpened()) {}

Fzd::Fzd(std::string index_path, std::string title_path, std::string content_path)
    : Index_FileName(std::move(index_path)),
      Title_FileName(std::move(title_path)),
      Nr_FileName(std::move(content_path)) {
  // The outcome is kept in OpenStatus for whoever shows it.
  (void)OpenFiles();
}

Fzd::~Fzd() { CloseFiles(); }

void Fzd::Refuse(Status why) {
  CloseFiles();
  refusal_ = std::move(why);
  open_status_ = refusal_;
}

Status Fzd::OpenFiles() {
  CloseFiles();
  if (!refusal_.ok()) return open_status_ = refusal_;
  open_status_ = [this]() -> Status {
    // 1. The index, whole; a trailing piece shorter than a record is ignored
    // and records past the dictionary's limit are not read.
    {
      auto f = File::OpenRead(Index_FileName);
      if (!f.ok()) return About("index file", Index_FileName, f.status());
      const uint64_t size = f->SizeAtOpen();
      uint64_t want = size - size % kRecordSize;
      want = std::min<uint64_t>(want, uint64_t{kMaxEntries} * kRecordSize);
      // Mapped, the records cost nothing until a scan reads them; opening
      // many dictionaries only to list them stays as cheap as listing them.
      if (want > 0) {
        if (auto m = MappedFile::Map(*f, size); m.ok()) {
          index_map_ = std::move(*m);
          index_ = std::string_view(index_map_.data(), want);
          index_file_ = std::move(*f);
        } else {
          index_copy_.resize(want);
          auto got = f->ReadAt(0, index_copy_.data(), want);
          if (!got.ok()) {
            index_copy_.clear();
            return About("index file", Index_FileName, got.status());
          }
          index_copy_.resize(*got - *got % kRecordSize);
          index_ = index_copy_;
        }
      }
      count_ = static_cast<int32_t>(index_.size() / kRecordSize);
      opening_ = ++g_openings;
    }
    // 2. The titles, mapped; created empty when missing, and an empty file
    // cannot be mapped, so such a dictionary stays closed. The records read
    // stay: a closed dictionary still reports how many it holds.
    {
      auto f = File::OpenRead(Title_FileName);
      if (!f.ok() && f.status().code() == Code::kNotFound) {
        // Only a file that is really missing: a dangling link would have
        // the file made wherever it points.
        auto created = File::CreateNew(Title_FileName);
        if (created.ok()) f = File::OpenRead(Title_FileName);
      }
      if (!f.ok()) return About("title file", Title_FileName, f.status());
      if (f->SizeAtOpen() == 0) {
        return Status::NotFound("title file empty (nothing imported yet): " + Title_FileName);
      }
      auto m = MappedFile::Map(*f, f->SizeAtOpen());
      if (!m.ok()) return About("title file", Title_FileName, m.status());
      title_map_ = std::move(*m);
      title_file_ = std::move(*f);
    }
    // 3. The contents; a failure here only makes every content read empty.
    {
      auto f = File::OpenRead(Nr_FileName);
      if (f.ok()) {
        content_size_ = f->SizeAtOpen();
        content_file_ = std::move(*f);
      }
    }
    return Status::Ok();
  }();
  return open_status_;
}

void Fzd::CloseFiles() {
  title_map_.Reset();
  (void)title_file_.Close();    // read-only: nothing can be lost
  (void)content_file_.Close();  // read-only
  content_size_ = 0;
  read_short_.store(false, std::memory_order_relaxed);
  open_status_ = Status::InvalidArgument("closed");
  index_ = {};
  index_map_.Reset();
  (void)index_file_.Close();  // read-only
  opening_ = 0;
  scanned_ = scan_windowed_ = index_mapped_in_ = false;
  index_copy_.clear();
  index_copy_.shrink_to_fit();
  count_ = 0;
  scanner_.FilesClosed();
}

Status Fzd::OpenStatus() const {
  if (!open_status_.ok() || !Changed()) return open_status_;
  return Status::IOError("read error: the dictionary's files changed since it was opened (" +
                         Title_FileName + ", " + Nr_FileName + ")");
}

IndexRecord Fzd::Record(int32_t i) const {
  if (i < 0 || i >= count_) return {};
  return DecodeRecord(RecordBytes(i));
}

std::string_view Fzd::TitleView(int32_t i) const {
  if (!Opened() || i < 0 || i >= count_) return {};
  const uint32_t off = DecodeRecord(RecordBytes(i)).title_offset;
  if (off >= title_map_.size()) return {};
  const char* s = title_map_.data() + off;
  size_t avail = std::min(title_map_.size() - off, kMaxStringLength);
  const void* nul = std::memchr(s, 0, avail);
  return {s, nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : avail};
}

std::string_view Fzd::TitleView(int32_t i, ScanBuffers* buffers) const {
  if (buffers == nullptr) return TitleView(i);
  if (!Opened() || i < 0 || i >= count_) return {};
  const uint32_t off = DecodeRecord(RecordBytes(i, buffers)).title_offset;
  const size_t size = title_map_.size();
  if (off >= size) return {};
  const size_t avail = std::min(size - off, kMaxStringLength);
  // The scan that found the hit has just read its title, most often whole:
  // then the title file is not read a second time.
  for (size_t k = ScanBuffers::kTitles; k < buffers->windows_.size(); k += ScanBuffers::kKinds) {
    const ScanBuffers::FileWindow* w = buffers->windows_[k].get();
    const char* s = w ? w->HeldAt(opening_, off) : nullptr;
    if (!s) continue;
    const size_t held = std::min(w->HeldEnd(opening_, off) - off, avail);
    if (const void* nul = std::memchr(s, 0, held))
      return {s, static_cast<size_t>(static_cast<const char*>(nul) - s)};
    if (held == avail) return {s, avail};
  }
  // Titles are short: a first look seldom needs more.
  constexpr size_t kLook = 256, kChunk = 65536;
  for (size_t len : {std::min(avail, kLook), avail}) {
    const char* s =
        buffers->hit_titles_.Get(title_file_, opening_, off, off + len, size, kChunk, read_short_);
    if (const void* nul = std::memchr(s, 0, len))
      return {s, static_cast<size_t>(static_cast<const char*>(nul) - s)};
    if (len == avail) return {s, avail};
  }
  return {};
}

std::string Fzd::GetTitle(int32_t i) const { return std::string(TitleView(i)); }

std::string Fzd::GetContent(int32_t i) const {
  if (!Opened() || i < 0 || i >= count_) return {};
  IndexRecord r = Record(i);
  return ReadContent(r.content_offset, r.content_length);
}

std::string Fzd::ReadContent(uint32_t offset, uint32_t length) const {
  std::string buf;
  if (content_file_.valid()) {
    // What the file held at opening, as scans read it: a record reaching
    // past the end gets no room for bytes that are not there.
    const uint64_t held =
        offset < content_size_ ? std::min<uint64_t>(length, content_size_ - offset) : 0;
    buf.resize(held);
    auto got = content_file_.ReadAt(offset, buf.data(), buf.size());
    buf.resize(got.ok() ? *got : 0);
    // Less than that: the file was cut short meanwhile.
    if (buf.size() < held) read_short_.store(true, std::memory_order_relaxed);
  }
  size_t nul = buf.find('\0');
  if (nul != std::string::npos) buf.resize(nul);
  ReplaceParagraphEnds(buf);
  return buf;
}

}  // namespace mireth
