// One dictionary: its three data files, the index held in memory, the title
// file mapped, and the resumable scan that matches entries against a term.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/file.h"

namespace mireth {

class Fzd;

// Search modes, one byte as stored in the settings.
enum SearchModeValue : uint8_t { kModeNormal = 0, kModeExact = 1, kModeInclude = 2 };

// Scan result codes besides an entry index.
constexpr int32_t kScanNoHit = -1;
constexpr int32_t kScanNotOpen = -2;

// A dictionary holds at most this many entries; an index file with more
// records is read up to here.
constexpr int32_t kMaxEntries = 50000;
constexpr size_t kRecordSize = 12;

struct IndexRecord {
  uint32_t title_offset = 0;
  uint16_t title_length = 0;
  uint32_t content_offset = 0;
  uint16_t content_length = 0;
};

// Called once per entry scanned, and with (-1, 0, 0) at the end of a scan.
using SearchProgressFn = std::function<void(Fzd& sender, int32_t zd_index, int32_t pos, int32_t max)>;

// Whether include mode uses the case-insensitive search (the usual case) or
// the case-sensitive fallback. Process-wide, set once at start.
void SetCaseInsensitiveSearchAvailable(bool available);
bool CaseInsensitiveSearchAvailable();

class Fzd {
 public:
  Fzd() = default;  // no files, not open
  Fzd(std::string index_path, std::string title_path, std::string content_path);
  ~Fzd();
  Fzd(const Fzd&) = delete;
  Fzd& operator=(const Fzd&) = delete;

  // Paths are file-system paths; names are GBK texts.
  std::string Index_FileName, Title_FileName, Nr_FileName, IniFileName, Dir;
  std::string ZdName;
  int32_t Index = 0;
  bool Selected = false;
  SearchProgressFn OnSearchProgress;
  // The search thread's stop request; read before every entry of a scan.
  const std::atomic<bool>* StopRequest = nullptr;

  void OpenFiles();
  void CloseFiles();
  bool Opened() const { return opened_; }
  int32_t Count() const { return count_; }

  IndexRecord Record(int32_t i) const;
  // Empty for an index outside 0..Count-1.
  std::string GetTitle(int32_t i) const;
  std::string_view TitleView(int32_t i) const;
  std::string GetContent(int32_t i) const;
  std::string ReadContent(uint32_t offset, uint32_t length) const;

  int32_t BeginScan(std::string_view term, uint8_t mode, bool full_text);
  int32_t ContinueScan();
  bool MatchEntry(int32_t i) const;
  bool MatchText(std::string_view candidate) const;

  // Size in bytes of the content file as mapped (0 when not mapped).
  size_t ContentFileSize() const { return content_map_.size(); }

 private:
  int32_t Scan();
  bool MatchContent(int32_t i) const;
  // Whether the normal-mode prefix of the title at offset matches.
  bool TitleStartsWithTerm(uint32_t offset) const;
  // Include mode on the title at offset, ignoring case, in one pass that
  // finds the title's end and the term's anchor byte together.
  bool TitleContainsTerm(uint32_t offset) const;
  // The same answer, found by searching the title file in bulk: titles laid
  // one after another are decided by where the next match in the file lies.
  bool TitleContainsTermBulk(uint32_t offset) const;

  bool opened_ = false;
  int32_t count_ = 0;
  std::string index_;  // the records as read, kRecordSize bytes each
  MappedFile title_map_;
  File content_file_;
  MappedFile content_map_;  // lets full-text scans skip a read per entry

  // Scan state.
  std::string term_;
  int32_t term_len_ = 0;
  uint8_t mode_ = 0;
  bool full_text_ = false;
  int32_t cursor_ = 0;
  bool term_has_markup_bytes_ = false;
  // The term's first byte that has no other case (or its first letter in
  // both cases), where a title match is looked for.
  size_t anchor_at_ = 0;
  unsigned char anchor_a_ = 0, anchor_b_ = 0;
  // Bulk title search: no match in [bulk_from_, bulk_match_); bulk_nul_ is
  // the last NUL before bulk_match_ (bulk_from_ - 1 when there is none).
  mutable bool bulk_valid_ = false;
  mutable size_t bulk_from_ = 0, bulk_match_ = 0;
  mutable ptrdiff_t bulk_nul_ = -1;
};

// Replaces every "</P>" with CR LF CR LF in place (same length).
void ReplaceParagraphEnds(std::string& text);

}  // namespace mireth
