// One dictionary: its three data files, the index held in memory, the title
// file mapped, and the resumable scan that matches entries against a term.
// fzd.cpp opens the files and reads records; scan.cpp holds the matchers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/file.h"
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
  bool Opened() const { return open_status_.ok(); }
  // Why the dictionary is closed (Ok while open).
  const Status& OpenStatus() const { return open_status_; }
  int32_t Count() const { return count_; }
  // Keeps the dictionary closed for good, with why (its descriptor names a
  // file outside its folder): OpenFiles then neither opens nor creates
  // anything, and writers leave its files alone.
  void Refuse(Status why);
  const Status& Refusal() const { return refusal_; }

  // A zero record for an index outside 0..Count-1.
  IndexRecord Record(int32_t i) const;
  // Empty for an index outside 0..Count-1 or a closed dictionary.
  std::string GetTitle(int32_t i) const;
  std::string_view TitleView(int32_t i) const;
  std::string GetContent(int32_t i) const;

  int32_t BeginScan(std::string_view term, uint8_t mode, bool full_text);
  int32_t ContinueScan();
  bool MatchEntry(int32_t i) const;
  bool MatchText(std::string_view candidate) const;

 private:
  std::string ReadContent(uint32_t offset, uint32_t length) const;
  uint32_t TitleOffset(int32_t i) const {
    return DecodeRecord(index_.data() + size_t(i) * kRecordSize).title_offset;
  }

  // Scan and matchers, in scan.cpp.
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

  Status open_status_;
  Status refusal_;
  int32_t count_ = 0;
  std::string index_;  // the records as read, kRecordSize bytes each
  MappedFile title_map_;
  File content_file_;
  MappedFile content_map_;  // lets full-text scans skip a read per entry

  struct ScanState {
    std::string term;
    int32_t term_len = 0;
    uint8_t mode = 0;  // in force: a full-text scan always includes
    bool full_text = false;
    int32_t cursor = 0;  // the last hit
    bool term_has_markup_bytes = false;
    // The term's first byte that has no other case (or its first letter in
    // both cases), where a title match is looked for.
    size_t anchor_at = 0;
    unsigned char anchor_a = 0, anchor_b = 0;
  };
  // Bulk title search: no match in [from, match); nul is the last NUL
  // before match (from - 1 when there is none).
  struct BulkTitleSearch {
    bool valid = false;
    size_t from = 0, match = 0;
    ptrdiff_t nul = -1;
  };
  ScanState scan_;
  mutable BulkTitleSearch bulk_;  // a cache, filled while matching
};

}  // namespace mireth
