// Passage lookup: a pasted text is cut, left to right, into the longest
// titles of the chosen dictionaries; a position where no title starts moves
// on by one character. The titles are indexed once in a TitleSet that holds
// hashes and entry numbers only: every comparison reads the title in its
// dictionary's mapped title file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "dict/fzd.h"
#include "lookup/char_fold.h"

namespace mireth::lookup {

// A large array whose pages the system fills in at once when it is made,
// rather than one fault per page on first touch (dear on a virtual machine).
// Below this size an array comes from the heap.
constexpr size_t kSmallArrayBytes = size_t{256} << 10;

template <typename T>
class PopulatedArray {
 public:
  PopulatedArray() = default;
  // n zero values.
  explicit PopulatedArray(size_t n);
  ~PopulatedArray();
  PopulatedArray(PopulatedArray&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  PopulatedArray& operator=(PopulatedArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

// Longest passage taken, in bytes; a longer one is refused whole.
constexpr size_t kMaxPassageBytes = 5000;

struct TitleEntry {
  Fzd* dict = nullptr;
  int32_t entry = 0;
  bool operator==(const TitleEntry&) const = default;
};

// One term found: where it stands in the passage and every entry whose
// title it is, dictionaries in the order they were given, then entry order.
struct PassageTerm {
  size_t offset = 0;  // bytes from the start of the passage
  size_t length = 0;  // bytes
  std::vector<TitleEntry> entries;
};

class TitleSet {
 public:
  // Indexes every title of dicts (in that order; closed ones add nothing).
  // fold, when given, is applied to titles and passages alike and must
  // outlive the set. Titles are compared byte for byte otherwise. A stop
  // raised while it builds leaves the set incomplete (see complete()).
  TitleSet(std::vector<Fzd*> dicts, const CharFold* fold, const std::atomic<bool>* stop = nullptr);
  TitleSet(const TitleSet&) = delete;
  TitleSet& operator=(const TitleSet&) = delete;

  // The terms of passage, in passage order. More than kMaxPassageBytes is
  // refused (kTooLong) and nothing is cut.
  Result<std::vector<PassageTerm>> Cut(std::string_view passage) const;

  // Whether the set was built from these dictionaries, as they are now,
  // and this fold.
  bool Fits(const std::vector<Fzd*>& dicts, const CharFold* fold) const;
  // Titles indexed (empty ones and ones longer than a passage are not).
  size_t titles() const { return titles_; }
  // False when a stop cut the build short: such a set finds nothing.
  bool complete() const { return complete_; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  // Title lengths up to this many bytes have a bit of their own in the
  // per-character length masks; longer ones share the top bit.
  static constexpr size_t kMaskLengths = 63;

  // Records a title's first character and length.
  void NoteLength(const char* title, size_t len);
  size_t DictOf(uint32_t id) const;
  TitleEntry EntryOf(uint32_t id) const;
  // Appends to out every entry whose title, folded, equals s[0, len) (the
  // folded text, whose hash is given).
  void Probe(const char* s, size_t len, uint32_t hash, std::vector<TitleEntry>* out) const;
  // Whether entry id's title, read in its mapped file, folded, is s[0, len).
  bool TitleEquals(uint32_t id, const char* s, size_t len) const;

  std::vector<Fzd*> dicts_;
  std::vector<int32_t> counts_;  // each dictionary's Count when indexed; -1 closed
  std::vector<uint32_t> first_;  // id of each dictionary's entry 0; one past the end last
  const CharFold* fold_;
  // Titles sorted into buckets by the top bucket_bits_ bits of their hash,
  // entry ids ascending within each bucket (so equal titles come in the
  // order their entries are listed). Equal titles are compared once, when
  // the set is built: a lookup then reads only the first of them.
  struct Item {
    uint32_t hash;
    uint32_t id;  // entry id, kSame added when its title equals the first one of its hash in its
                  // bucket
  };
  static constexpr uint32_t kSame = 0x80000000u;
  uint32_t Bucket(uint32_t hash) const {
    return bucket_bits_ == 0 ? 0 : hash >> (32 - bucket_bits_);
  }
  // Marks each item whose title equals the first of its hash in its bucket;
  // at and len give every indexed title by entry id.
  void MarkSameTitles(const PopulatedArray<const char*>& at, const PopulatedArray<uint16_t>& len,
                      const std::atomic<bool>* stop);

  int bucket_bits_ = 0;
  PopulatedArray<Item> items_;
  PopulatedArray<uint32_t> bucket_start_;  // 2^bucket_bits_ + 1 bounds in items_
  PopulatedArray<uint32_t> title_off_;  // by id; kNone for a title not indexed: the title's offset
                                        // in its file; kNone: not indexed
  size_t titles_ = 0;
  bool complete_ = false;
  // By the code of a title's first character (a byte, or lead << 8 | trail
  // for two bytes): bit L-1 when a title of L bytes starts with it, the top
  // bit for titles longer than kMaskLengths.
  // Kept in a block of 256 codes per lead byte (block 0 for single
  // bytes), made when a title first starts there: a small set costs a few
  // blocks, not half a megabyte.
  std::unique_ptr<uint64_t[]> first_char_lengths_[256];
  uint64_t FirstCharLengths(uint16_t code) const {
    const uint64_t* block = first_char_lengths_[code >> 8].get();
    return block ? block[code & 0xFF] : 0;
  }
  std::vector<size_t> long_lengths_;  // the lengths over kMaskLengths, longest first
  std::vector<bool> long_seen_;       // while building: which of those occur
};

// The title set of the window: built on first use and again whenever the
// dictionaries it covers, their entries or the fold differ from what it was
// built from, or after Invalidate. Get runs on the search thread, so the
// window never waits for a build; Invalidate and built() may be called from
// any thread.
class PassageIndex {
 public:
  void Invalidate() { stale_.store(true); }
  // The set for dicts and fold, built if needed; null when stop was raised
  // before a needed build finished (nothing is kept then).
  const TitleSet* Get(const std::vector<Fzd*>& dicts, const CharFold* fold,
                      const std::atomic<bool>* stop = nullptr);
  // Whether a set is kept and not invalidated.
  bool built() const;
  // How long the last finished build took.
  std::chrono::nanoseconds last_build() const;

 private:
  mutable std::mutex mu_;  // guards set_ and last_build_ against readers on other threads
  std::unique_ptr<TitleSet> set_;
  std::atomic<bool> stale_{false};
  std::chrono::nanoseconds last_build_{0};
};

// The dictionaries a passage lookup covers: the selected open ones, in
// catalogue order, leaving out skip (a dictionary an import is filling).
std::vector<Fzd*> PassageDictionaries(const std::vector<std::unique_ptr<Fzd>>& catalogue,
                                      const Fzd* skip = nullptr);

}  // namespace mireth::lookup
