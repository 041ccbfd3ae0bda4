// A dictionary's titles sorted, with their record numbers, kept in the
// user's cache folder: exact and starts-with lookups become a search in a
// sorted table instead of a pass over every record. The cache is never
// required: one that is missing, unreadable, damaged, foreign or stale is
// passed over and the lookup scans as it always did, with the same hits.
//
// A cache file holds a header (the two data files' stamps, counts, sizes, a
// checksum of itself and one of the block table), a table of blocks (for
// each, the first 16 bytes of its first title's fold, where it lies, how
// many titles it holds and its checksum) and the blocks: titles sorted by
// their fold for case (bytewise), each with its record number. A lookup reads the header
// and the table, then only the blocks that can hold the term; each block's
// checksum is checked when it is read. Titles are kept as written, so a
// hit comes with its title; a caller that shows titles may have each
// checked against the dictionary's own, and a cache that names one wrong
// record is then thrown out whole.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/status.h"
#include "dict/fzd.h"

namespace mireth {

// What says a file is still the one a cache was built from.
struct FileStamp {
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
Result<FileStamp> StampFile(const std::string& path);

// $XDG_CACHE_HOME/mireth/, else $HOME/.cache/mireth/ (ending in "/");
// empty when neither variable is set.
std::string DefaultTitleCacheDir();
// The cache file, inside dir, of the dictionary with these data files.
std::string TitleCachePath(const std::string& dir, const std::string& index_path,
                           const std::string& title_path);

// A title as the cache holds it: letters folded as gbk::EqualNoCase folds
// them, read from the title's start. A text starts with (equals) a term,
// ignoring case, exactly when its fold starts with (equals) the term's fold.
std::string FoldTitle(std::string_view text);

// The checksum the cache's header, block table and blocks carry.
uint64_t TitleCacheChecksum(std::string_view bytes);

// The cache's bytes for an index and a title file holding these bytes.
std::string BuildTitleCache(std::string_view idx, std::string_view tit, const FileStamp& index,
                            const FileStamp& title);

// Files changed less than this before a build are left uncached for now: a
// write within the same tick of the file clock, keeping the size, would
// otherwise leave the stamps unchanged.
constexpr std::chrono::milliseconds kCacheSettle{50};

// Reads the two files, builds their cache and writes it atomically into
// dir (made when missing). kUnavailable when the files changed while read
// or too recently; any error leaves the lookups scanning. stop ends it early.
Status WriteTitleCache(const std::string& dir, const std::string& index_path,
                       const std::string& title_path,
                       std::chrono::nanoseconds settle = kCacheSettle,
                       const std::atomic<bool>* stop = nullptr);

// Whether dir holds a cache matching the dictionary with these data files
// as they now are.
bool TitleCacheMatches(const std::string& dir, const std::string& index_path,
                       const std::string& title_path);

// One hit: the record and its title, as the cache holds it (the bytes
// every lookup reads as the title).
struct TitleHit {
  int32_t record = 0;
  std::string title;
  bool operator==(const TitleHit&) const = default;
};

// An open cache file whose header and block table were found whole and
// matching what the caller expects of the dictionary.
class TitleCache {
 public:
  struct Expect {
    FileStamp index, title;
    int32_t count = 0;        // the records the dictionary reads
    uint64_t title_size = 0;  // the title file as the dictionary mapped it
  };
  static std::optional<TitleCache> Open(const std::string& path, const Expect& expect);

  // Appends the records whose folded title equals folded_term (or, with
  // prefix, starts with it), in table order. False when a block read is
  // damaged or names a record outside the dictionary.
  bool Find(std::string_view folded_term, bool prefix, std::vector<TitleHit>* out) const;

  struct Block {
    char first[16];  // the fold of the block's first title, cut or padded with NULs
    uint64_t offset = 0;
    uint32_t length = 0, entries = 0;
    uint64_t checksum = 0;
  };

 private:
  TitleCache() = default;
  bool ReadBlock(const Block& b, std::string* buf) const;
  File file_;
  int32_t count_ = 0;
  std::vector<Block> blocks_;
  // The file's start as read at opening: the blocks it holds are not read again.
  std::string head_;
};

// Whether a title lookup in this mode (and full-text flag) can be answered
// from a cache.
inline bool TitleCacheServes(uint8_t mode, bool full_text) {
  return !full_text && (mode == kModeNormal || mode == kModeExact);
}

// The hits of an exact or starts-with lookup for any of forms, in record
// order, each once, from the dictionary's cache in dir; nullopt when there
// is no valid cache for the dictionary as it is open (the caller scans).
// With check, each hit's title is also read from the dictionary and must be
// the cache's, or the cache is not used: for callers that read those titles
// anyway (the window shows them). Without, the lookup touches none of the
// dictionary's data (a process that looks up once would pay more to enter
// the pages of its mappings than the whole lookup costs).
std::optional<std::vector<TitleHit>> CachedTitleHits(const Fzd& d, const std::string& dir,
                                                     const std::vector<std::string>& forms,
                                                     uint8_t mode, bool check);

}  // namespace mireth
