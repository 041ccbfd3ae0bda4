// The resumable scan of one dictionary: what a scan for one term or for
// several forms has found so far, the bulk searches that run ahead of the
// records, and the matchers. Each dictionary holds one; Fzd's scan calls
// forward to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "dict/format.h"
#include "dict/scan_buffers.h"

namespace mireth {

class Fzd;

class Scanner {
 public:
  explicit Scanner(Fzd& dict) : d_(dict) {}
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  int32_t BeginScan(std::string_view term, uint8_t mode, bool full_text, ScanBuffers* buffers);
  int32_t ContinueScan();
  int32_t BeginScanAny(const std::vector<std::string>& terms, uint8_t mode, bool full_text,
                       ScanBuffers* buffers);
  int32_t ContinueScanAny();
  bool MatchText(std::string_view candidate) const;
  // The dictionary's files were closed: what was learnt of them is stale.
  void FilesClosed() { reach_known_ = false; }

 private:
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
    size_t slot = 0;              // its windows in the buffers: its place among the terms
    gbk::BytePattern title_pattern, content_pattern;
  };
  // Where a bulk search over a file stands: candidates starting in [lo, hi)
  // are known, cand is the first (npos when none), last_nul the last NUL in
  // [lo, cand or hi). Records in file order reuse it; others restart it at
  // their own offset.
  struct BulkSearch {
    bool valid = false;
    size_t lo = 0, hi = 0, cand = 0, last_nul = 0;
    size_t run = 0;  // where the current forward run began: sets how far to search ahead
  };
  // One resumable scan per term of a scan for several: each is swapped in to
  // move on, so every term keeps its own bulk searches.
  struct TermScan {
    ScanState scan;
    BulkSearch title_bulk, content_bulk;
    int32_t next = -1;  // its next hit, not yet returned
  };

  // The records a scan reads from i (0..Count-1) on: records [first, end),
  // record `first` at `at`, in the buffers' record window or in place.
  struct RecordSpan {
    const char* at;
    int32_t first, end;
  };
  RecordSpan ScanRecords(int32_t i);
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
  // Whether the term stands at candidate `at` of the content (up to its
  // NUL) once its paragraph ends read as line breaks.
  bool ContentWindowMatches(std::string_view content, size_t at, std::string_view term) const;
  // The same for whichever of the scan's terms the candidate may be.
  bool ContentMatchesAt(std::string_view content, size_t at) const;
  bool MatchTerm(std::string_view text, std::string_view term) const;
  // Moves the search to start at `at`, keeping what is known when possible.
  static void Restart(BulkSearch& b, size_t at);
  // Searches further from hi, at most to `limit` (a start bound).
  bool Extend(BulkSearch& b, ScanBuffers::WindowKind kind, const gbk::BytePattern& pattern,
              size_t limit, size_t reach) const;
  // Where the file's bytes [lo, hi) lie: in the title mapping, or in the
  // scan's window over the file, read from lo on (at least chunk bytes)
  // when it does not hold them. Valid until the next call.
  const char* Bytes(ScanBuffers::WindowKind kind, size_t lo, size_t hi, size_t chunk) const;
  void SwapScan(TermScan& t);
  int32_t NextOfTerms();

  Fzd& d_;
  ScanBuffers* buffers_ = nullptr;  // the scan's, for as long as it goes on
  bool files_windowed_ = false;     // titles and contents read through buffers_, not mapped
  ScanState scan_;
  mutable BulkSearch title_bulk_, content_bulk_;  // caches, filled while matching
  std::vector<TermScan> term_scans_;              // empty while scanning for one term
  int32_t any_hit_ = -1;
  bool any_scanning_ = false;  // a scan for several terms has not ended yet
  bool any_one_pass_ = false;  // a scan for several terms found one pass for all
  int32_t any_progress_ = -1;  // the farthest entry it has reported
  // Searches in bulk read no byte at or past these: the end of the farthest
  // title and content that a record refers to, found once per opening.
  bool reach_known_ = false;
  size_t title_reach_ = 0, content_reach_ = 0;
  bool titles_mapped_in_ = false;
  mutable bool scan_stopped_ = false;  // a bulk search gave up on the stop request
  mutable std::string window_;         // a term-sized piece of content, compared as read
};

}  // namespace mireth
