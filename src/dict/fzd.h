// One dictionary: its three data files, the index held in memory, the title
// file mapped, and the resumable scan that matches entries against a term
// (a Scanner, in scanner.h, that the scan calls here forward to).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "base/status.h"
#include "dict/format.h"
#include "dict/scan_buffers.h"
#include "dict/scanner.h"

namespace mireth {

class Fzd;

// Search modes, one byte as stored in the settings.
enum SearchModeValue : uint8_t { kModeNormal = 0, kModeExact = 1, kModeInclude = 2 };

// Scan result codes besides an entry index.
constexpr int32_t kScanNoHit = -1;
constexpr int32_t kScanNotOpen = -2;

// Called once per entry scanned, and with (-1, 0, 0) at the end of a scan.
using SearchProgressFn =
    std::function<void(Fzd& sender, int32_t zd_index, int32_t pos, int32_t max)>;

// Whether include mode uses the case-insensitive search (the usual case) or
// the case-sensitive fallback. Process-wide, set once at start.
void SetCaseInsensitiveSearchAvailable(bool available);
bool CaseInsensitiveSearchAvailable();

// Fzd: one dictionary (its index, title and content files).
class Fzd {
 public:
  Fzd();  // no files, not open
  Fzd(std::string index_path, std::string title_path, std::string content_path);
  ~Fzd();
  Fzd(const Fzd&) = delete;
  Fzd& operator=(const Fzd&) = delete;

  // Paths are file-system paths; names are GBK texts. Nr_FileName is the
  // content file; Dir the descriptor's folder with its trailing "/".
  std::string Index_FileName, Title_FileName, Nr_FileName, IniFileName, Dir;
  std::string ZdName;  // ZdName: the display name (zidian name)
  int32_t Index = 0;   // position in the catalogue
  bool Selected = false;
  SearchProgressFn OnSearchProgress;
  // The search thread's stop request; read before every entry of a scan.
  const std::atomic<bool>* StopRequest = nullptr;

  // Closes, then opens again; the dictionary is open exactly when this
  // returns Ok. The records of a readable index stay even when the title
  // file then fails: a closed dictionary still reports how many it holds.
  Status OpenFiles();
  void CloseFiles();
  // A dictionary whose files changed under it (cut short by another
  // program) reads as closed from then on, until it is opened again.
  bool Opened() const { return open_status_.ok() && !Changed(); }
  // Why the dictionary is closed (Ok while open).
  Status OpenStatus() const;
  // Whether a read found the files other than they were at opening: a page
  // of a mapping gone, or a title or content shorter than the file held
  // then. What was read since is not the dictionary's; any thread may ask.
  bool Changed() const {
    return read_short_.load(std::memory_order_relaxed) || title_map_.Faulted() ||
           index_map_.Faulted();
  }
  int32_t Count() const { return count_; }
  // Keeps the dictionary closed for good, with why (its descriptor names a
  // file outside its folder): OpenFiles then neither opens nor creates
  // anything, and writers leave its files alone.
  void Refuse(Status why);
  const Status& Refusal() const { return refusal_; }

  // A zero record for an index outside 0..Count-1.
  IndexRecord Record(int32_t i) const;
  // Empty for an index outside 0..Count-1 or a closed dictionary. A title
  // runs to its NUL, but never past the file's end nor past the longest
  // title the index can describe (kMaxStringLength bytes).
  std::string GetTitle(int32_t i) const;
  std::string_view TitleView(int32_t i) const;
  // The same read through the buffers of the scan that found i, as the scan
  // read it: a hit's title without the mappings. Valid until the buffers
  // are next used.
  std::string_view TitleView(int32_t i, ScanBuffers* buffers) const;
  // The index and title files as opened (for fstat): invalid while closed,
  // and the index's when it was read into memory rather than mapped.
  const File& OpenIndexFile() const { return index_file_; }
  const File& OpenTitleFile() const { return title_file_; }
  // The whole mapped title file; empty for a closed dictionary.
  std::string_view TitleFile() const {
    return Opened() ? std::string_view(title_map_.data(), title_map_.size()) : std::string_view();
  }
  std::string GetContent(int32_t i) const;
  // Where the records are read from (the index's mapping, or its copy): for
  // the window's warm-up, which only asks the system to map those pages in
  // and never reads through it.
  std::string_view IndexBytes() const { return index_; }

  // A scan reads through `buffers` (kept alive and on this thread until the
  // scan ends or another begins) or, given none, in place.
  int32_t BeginScan(std::string_view term, uint8_t mode, bool full_text,
                    ScanBuffers* buffers = nullptr) {
    return scanner_.BeginScan(term, mode, full_text, buffers);
  }
  int32_t ContinueScan() { return scanner_.ContinueScan(); }
  bool MatchText(std::string_view candidate) const { return scanner_.MatchText(candidate); }

  // A scan for any of several terms (the forms of one term): each entry that
  // matches one of them is a hit once, in index order. With one term it is
  // BeginScan itself. Terms of one length are searched in one pass where
  // that pays; MatchText answers for such a pass as a whole.
  int32_t BeginScanAny(const std::vector<std::string>& terms, uint8_t mode, bool full_text,
                       ScanBuffers* buffers = nullptr) {
    return scanner_.BeginScanAny(terms, mode, full_text, buffers);
  }
  int32_t ContinueScanAny() { return scanner_.ContinueScanAny(); }

 private:
  std::string ReadContent(uint32_t offset, uint32_t length) const;
  // Record i (0..Count-1): from the buffers when they hold it, else from
  // the index itself.
  const char* RecordBytes(int32_t i, const ScanBuffers* buffers = nullptr) const {
    if (buffers)
      if (const char* held = buffers->HeldRecord(opening_, i)) return held;
    return index_.data() + size_t(i) * kRecordSize;
  }

  friend class Scanner;  // reads the files and records as a scan goes

  Status open_status_;
  Status refusal_;
  int32_t count_ = 0;
  // The records, kRecordSize bytes each: in the index's mapping, or in a
  // copy where the file cannot be mapped.
  std::string_view index_;
  MappedFile index_map_;
  std::string index_copy_;
  // The first scan of an opening given buffers reads a mapped index
  // through positioned reads into their record window, reused for every
  // dictionary: a process that looks up once (the command line) would pay
  // more to enter each page of the mapping in its page tables than to copy
  // it, most of all on guests whose page tables the host shadows. Later
  // scans read the mapping, whose pages then stay. The window knows the
  // records by the opening's number, never reused.
  File index_file_;
  uint64_t opening_ = 0;
  bool scanned_ = false;        // since opening
  bool scan_windowed_ = false;  // the scan going on reads through the window
  bool index_mapped_in_ = false;
  // Scans that read their files through windows read the index so too,
  // leaving nothing of any of them in the process.
  void NoteScanBegins(bool buffered, bool files_windowed) {
    scan_windowed_ = buffered && index_file_.valid() && (!scanned_ || files_windowed);
    scanned_ = true;
  }
  MappedFile title_map_;  // for titles shown, lookups by title and passages
  File title_file_;       // for scans through windows and the titles of their hits
  // Contents are read at their place, shown or scanned: a read cannot fault,
  // and nothing of them stays in the process.
  File content_file_;
  uint64_t content_size_ = 0;  // at opening
  mutable std::atomic<bool> read_short_{false};

  Scanner scanner_{*this};
};

}  // namespace mireth
