// Passage lookup: a pasted text is cut, left to right, into the longest
// titles of the chosen dictionaries; a position where no title starts moves
// on by one character. The titles are indexed once in a TitleSet that holds
// hashes and entry numbers only: every comparison reads the title in its
// dictionary's mapped title file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "dict/fzd.h"
#include "lookup/char_fold.h"

namespace mireth::lookup {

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
  // outlive the set. Titles are compared byte for byte otherwise.
  TitleSet(std::vector<Fzd*> dicts, const CharFold* fold);
  TitleSet(const TitleSet&) = delete;
  TitleSet& operator=(const TitleSet&) = delete;

  // The terms of passage, in passage order. More than kMaxPassageBytes is
  // refused (kTooLong) and nothing is cut.
  Result<std::vector<PassageTerm>> Cut(std::string_view passage) const;
  // The entries whose title text is, whole; empty when none.
  std::vector<TitleEntry> Find(std::string_view text) const;

  // Whether the set was built from these dictionaries, as they are now,
  // and this fold.
  bool Fits(const std::vector<Fzd*>& dicts, const CharFold* fold) const;
  size_t titles() const { return hash_.size(); }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  // Title lengths up to this many bytes have a bit of their own in the
  // per-character length masks; longer ones share the top bit.
  static constexpr size_t kMaskLengths = 63;

  void Add(uint32_t id, const char* title, size_t len, uint64_t hash);
  // The entry id's title bytes; empty when it cannot be read.
  std::string_view TitleOf(uint32_t id) const;
  TitleEntry EntryOf(uint32_t id) const;
  // Appends to out every entry whose title, folded, equals s[0, len) (the
  // folded text, whose hash is given).
  void Probe(const char* s, size_t len, uint64_t hash, std::vector<TitleEntry>* out) const;
  bool TitleEquals(std::string_view title, const char* folded, size_t len) const;

  std::vector<Fzd*> dicts_;
  std::vector<int32_t> counts_;  // each dictionary's Count when indexed; -1 closed
  std::vector<uint32_t> first_;  // id of each dictionary's entry 0; one past the end last
  const CharFold* fold_;
  // Chained hash table over entry ids: heads_ by the hash's low bits,
  // next_ and hash_ (its high half) by id. Chains run in id order.
  std::vector<uint32_t> heads_;
  uint64_t mask_ = 0;
  std::vector<uint32_t> next_;
  std::vector<uint32_t> hash_;
  // By the code of a title's first character (a byte, or lead << 8 | trail
  // for two bytes): bit L-1 when a title of L bytes starts with it, the top
  // bit for titles longer than kMaskLengths.
  std::vector<uint64_t> first_char_lengths_;
  std::vector<size_t> long_lengths_;  // the lengths over kMaskLengths, longest first
  std::vector<bool> long_seen_;       // while building: which of those occur
};

// The title set of the window and the terminal program: built on first use
// and again whenever the dictionaries it covers, their entries or the fold
// differ from what it was built from, or after Invalidate.
class PassageIndex {
 public:
  void Invalidate() { set_.reset(); }
  const TitleSet& Get(const std::vector<Fzd*>& dicts, const CharFold* fold);
  bool built() const { return set_ != nullptr; }
  // How long the last build took.
  std::chrono::nanoseconds last_build() const { return last_build_; }

 private:
  std::unique_ptr<TitleSet> set_;
  std::chrono::nanoseconds last_build_{0};
};

// The dictionaries a passage lookup covers: the selected open ones, in
// catalogue order, leaving out skip (a dictionary an import is filling).
std::vector<Fzd*> PassageDictionaries(const std::vector<std::unique_ptr<Fzd>>& catalogue,
                                      const Fzd* skip = nullptr);

}  // namespace mireth::lookup
