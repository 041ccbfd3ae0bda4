// One dictionary: its three data files, the index held in memory, the title
// file mapped, and the resumable scan that matches entries against a term.
// fzd.cpp opens the files and reads records; scan.cpp holds the matchers.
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
  // of a mapping gone, or a content shorter than the file held then. What
  // was read since is not the dictionary's; any thread may ask.
  bool Changed() const {
    return content_short_.load(std::memory_order_relaxed) || title_map_.Faulted() ||
           content_map_.Faulted() || index_map_.Faulted();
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
  // The whole mapped title file; empty for a closed dictionary.
  std::string_view TitleFile() const {
    return Opened() ? std::string_view(title_map_.data(), title_map_.size()) : std::string_view();
  }
  std::string GetContent(int32_t i) const;
  // Where the records are read from (the index's mapping, or its copy): for
  // the window's warm-up, which only asks the system to map those pages in
  // and never reads through it.
  std::string_view IndexBytes() const { return index_; }

  int32_t BeginScan(std::string_view term, uint8_t mode, bool full_text);
  int32_t ContinueScan();
  bool MatchText(std::string_view candidate) const;

  // A scan for any of several terms (the forms of one term): each entry that
  // matches one of them is a hit once, in index order. With one term it is
  // BeginScan itself. Terms of one length are searched in one pass where
  // that pays; MatchText answers for such a pass as a whole.
  int32_t BeginScanAny(const std::vector<std::string>& terms, uint8_t mode, bool full_text);
  int32_t ContinueScanAny();

 private:
  std::string ReadContent(uint32_t offset, uint32_t length) const;
  uint32_t TitleOffset(int32_t i) const { return DecodeRecord(RecordBytes(i)).title_offset; }
  // Record i (0..Count-1): from the calling thread's window when it holds
  // it, else from the index itself.
  const char* RecordBytes(int32_t i) const;
  // The records a scan reads from i (0..Count-1) on: records [first, end),
  // record `first` at `at`, in the calling thread's window or in place.
  struct RecordSpan {
    const char* at;
    int32_t first, end;
  };
  RecordSpan ScanRecords(int32_t i) const;

  // Scan and matchers, in scan.cpp.
  struct ScanState;
  // Sets s up for a scan of one term, or of several of one length at once.
  static void PrepareScan(ScanState& s, const std::vector<std::string_view>& terms, uint8_t mode,
                          bool full_text);
  // Starts the scan set up in scan_.
  int32_t StartScan();
  int32_t Scan();
  bool MatchRecord(int32_t i, const IndexRecord& r) const;  // r: record i
  bool TitleHasPrefix(uint32_t offset) const;
  bool TitleEquals(uint32_t offset) const;
  bool TitleIncludes(uint32_t offset) const;
  bool ContentIncludes(int32_t i, const IndexRecord& r) const;
  // Whether the term stands at candidate `at` of the content [start, end)
  // once its paragraph ends read as line breaks.
  bool ContentWindowMatches(size_t start, size_t end, size_t at, std::string_view term) const;
  // The same for whichever of the scan's terms the candidate may be.
  bool ContentMatchesAt(size_t start, size_t end, size_t at) const;
  bool MatchTerm(std::string_view text, std::string_view term) const;

  Status open_status_;
  Status refusal_;
  int32_t count_ = 0;
  // The records, kRecordSize bytes each: in the index's mapping, or in a
  // copy where the file cannot be mapped.
  std::string_view index_;
  MappedFile index_map_;
  std::string index_copy_;
  // The first scan of an opening reads a mapped index through positioned
  // reads into a small window of the thread's, reused for every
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
  void NoteScanBegins() {
    scan_windowed_ = index_file_.valid() && !scanned_;
    scanned_ = true;
  }
  MappedFile title_map_;
  // Contents shown are read at their place, which cannot fault; only
  // full-text scans read the mapping.
  File content_file_;
  uint64_t content_size_ = 0;  // at opening
  mutable std::atomic<bool> content_short_{false};
  MappedFile content_map_;  // lets full-text scans skip a read per entry

  struct ScanState {
    std::string term;                // the first of a group
    std::vector<std::string> group;  // the terms searched at once, one length; empty for one term
    int32_t term_len = 0;
    uint8_t mode = 0;  // in force: a full-text scan always includes
    bool full_text = false;
    int32_t cursor = 0;           // the last hit
    bool ignore_case = true;      // include mode's search, as it was when the scan began
    bool never = false;           // the term holds a NUL, which no title or content does
    bool content_markup = false;  // the term may meet a paragraph end turned into CR LF
    gbk::BytePattern title_pattern, content_pattern;
  };
  // Where a bulk search over a mapped file stands: candidates starting in
  // [lo, hi) are known, cand is the first (npos when none), last_nul the
  // last NUL in [lo, cand or hi). Records in file order reuse it; others
  // restart it at their own offset.
  struct BulkSearch {
    bool valid = false;
    size_t lo = 0, hi = 0, cand = 0, last_nul = 0;
    size_t run = 0;  // where the current forward run began: sets how far to search ahead
  };
  // Moves the search to start at `at`, keeping what is known when possible.
  static void Restart(BulkSearch& b, size_t at);
  // Searches further from hi, at most to `limit` (a start bound).
  bool Extend(BulkSearch& b, const char* base, const gbk::BytePattern& pattern, size_t limit,
              size_t reach) const;

  ScanState scan_;
  mutable BulkSearch title_bulk_, content_bulk_;  // caches, filled while matching
  // One resumable scan per term of a scan for several: each is swapped in to
  // move on, so every term keeps its own bulk searches.
  struct TermScan {
    ScanState scan;
    BulkSearch title_bulk, content_bulk;
    int32_t next = kScanNoHit;  // its next hit, not yet returned
  };
  void SwapScan(TermScan& t);
  int32_t NextOfTerms();
  std::vector<TermScan> term_scans_;  // empty while scanning for one term
  int32_t any_hit_ = kScanNoHit;
  bool any_scanning_ = false;  // a scan for several terms has not ended yet
  bool any_one_pass_ = false;  // a scan for several terms found one pass for all
  int32_t any_progress_ = -1;  // the farthest entry it has reported
  // Searches in bulk read no byte at or past these: the end of the farthest
  // title and content that a record refers to, found once per opening.
  bool reach_known_ = false;
  size_t title_reach_ = 0, content_reach_ = 0;
  bool titles_mapped_in_ = false, contents_mapped_in_ = false;
  mutable bool scan_stopped_ = false;  // a bulk search gave up on the stop request
  mutable std::string window_;         // a term-sized piece of content, compared as read
};

}  // namespace mireth
