#include "lookup/passage.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "base/gbk.h"

namespace mireth::lookup {

template <typename T>
PopulatedArray<T>::PopulatedArray(size_t n) : size_(n) {
  if (n == 0) return;
  void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<T*>(p);
}

template <typename T>
PopulatedArray<T>::~PopulatedArray() {
  if (data_) munmap(data_, size_ * sizeof(T));
}
namespace {

// Bytes past a hashed text that may be read (and masked off) in one load.
constexpr size_t kPad = 8;

inline uint64_t Mix(uint64_t h) {
  h *= 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 32);
}

inline uint64_t Final(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

// Hash of s[0, len); bytes up to end may be read, none past it.
uint32_t HashBytes(const char* s, size_t len, const char* end) {
  uint64_t h = 0x243F6A8885A308D3ULL ^ (len * 0x13198A2E03707344ULL);
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    h = Mix(h ^ w);
  }
  if (size_t rest = len - i; rest != 0) {
    uint64_t w = 0;
    if (end - (s + i) >= 8) {
      std::memcpy(&w, s + i, 8);
      // Only the text's own bytes count, whatever follows them.
      if constexpr (std::endian::native == std::endian::little) {
        w &= ~uint64_t{0} >> (64 - 8 * rest);
      } else {
        w &= ~uint64_t{0} << (64 - 8 * rest);
      }
    } else {
      std::memcpy(&w, s + i, rest);
    }
    h = Mix(h ^ w);
  }
  return static_cast<uint32_t>(Final(h));
}

inline uint16_t FoldCode(const CharFold& fold, uint16_t code) {
  uint16_t f = fold.Fold(code);
  // A fold must keep the character two bytes long, or offsets would move.
  return (f >> 8) >= 0x80 ? f : code;
}

// Writes the folded s[0, len) to out (len bytes), character by character.
void FoldInto(const CharFold& fold, const char* s, size_t len, char* out) {
  for (size_t j = 0; j < len;) {
    auto b = static_cast<unsigned char>(s[j]);
    if (gbk::IsLead(b) && j + 1 < len) {
      uint16_t f =
          FoldCode(fold, static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(s[j + 1])));
      out[j] = static_cast<char>(f >> 8);
      out[j + 1] = static_cast<char>(f & 0xFF);
      j += 2;
    } else {
      out[j] = s[j];
      ++j;
    }
  }
}

// The code of the character at s[0] of a text of len bytes: the byte, or
// lead << 8 | trail.
inline uint16_t FirstCode(const char* s, size_t len) {
  auto b = static_cast<unsigned char>(s[0]);
  if (gbk::IsLead(b) && len >= 2)
    return static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(s[1]));
  return b;
}

}  // namespace

TitleSet::TitleSet(std::vector<Fzd*> dicts, const CharFold* fold, const std::atomic<bool>* stop)
    : dicts_(std::move(dicts)), fold_(fold && !fold->Empty() ? fold : nullptr) {
  uint32_t total = 0;
  for (Fzd* d : dicts_) {
    const int32_t n = d->Opened() ? d->Count() : 0;
    counts_.push_back(d->Opened() ? n : -1);
    first_.push_back(total);
    total += static_cast<uint32_t>(n);
  }
  first_.push_back(total);
  title_off_ = PopulatedArray<uint32_t>(total);
  first_char_lengths_.assign(size_t{1} << 16, 0);
  constexpr size_t kParts = size_t{1} << kPartBits;

  // One pass in file order: each title's end, hash and first character.
  PopulatedArray<uint32_t> hashes(total);
  std::vector<uint32_t> in_part(kParts, 0);
  std::vector<char> folded(fold_ ? kMaxPassageBytes + kPad : 0);
  for (size_t k = 0; k < dicts_.size(); ++k) {
    const Fzd& d = *dicts_[k];
    const std::string_view file = d.TitleFile();
    const char* const end = file.data() + file.size();
    for (uint32_t id = first_[k]; id < first_[k + 1]; ++id) {
      // A stop is seen within a few thousand titles, well inside 10 ms.
      if ((id & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) {
        titles_ = 0;
        return;
      }
      const uint32_t off = d.Record(static_cast<int32_t>(id - first_[k])).title_offset;
      title_off_[id] = kNone;  // until it is indexed
      if (off >= file.size() || off == kNone) continue;
      const char* t = file.data() + off;
      // A title longer than any passage can never be found: its end is not
      // looked for further than that.
      const size_t limit = std::min<size_t>(file.size() - off, kMaxPassageBytes + 1);
      const void* nul = std::memchr(t, 0, limit);
      size_t len;
      if (nul) {
        len = static_cast<size_t>(static_cast<const char*>(nul) - t);
      } else if (file.size() - off <= kMaxPassageBytes) {
        len = file.size() - off;  // cut off by the file's end: read to it, as lookups read it
      } else {
        continue;
      }
      if (len == 0) continue;
      uint32_t h;
      if (fold_) {
        FoldInto(*fold_, t, len, folded.data());
        std::memset(folded.data() + len, 0, kPad);
        h = HashBytes(folded.data(), len, folded.data() + len + kPad);
        NoteLength(folded.data(), len);
      } else {
        h = HashBytes(t, len, end);
        NoteLength(t, len);
      }
      hashes[id] = h;
      title_off_[id] = off;
      ++in_part[Part(h)];
      ++titles_;
    }
  }
  for (size_t len = long_seen_.size(); len-- > kMaskLengths + 1;)
    if (long_seen_[len]) long_lengths_.push_back(len);
  long_seen_ = {};

  // Regions of a power of two, at most two thirds full, so a probe always
  // meets an empty slot.
  part_start_.assign(kParts + 1, 0);
  std::vector<uint32_t> cursor(kParts, 0);
  uint32_t slots = 0, placed = 0;
  for (size_t p = 0; p < kParts; ++p) {
    part_start_[p] = slots;
    cursor[p] = placed;
    placed += in_part[p];
    if (in_part[p] != 0) slots += std::bit_ceil(in_part[p] + in_part[p] / 2 + 1);
  }
  part_start_[kParts] = slots;
  slots_ = PopulatedArray<Slot>(slots);

  // Gathered region by region (ids ascending within each), then each
  // region filled while it sits in the cache.
  PopulatedArray<Slot> order(titles_);
  for (uint32_t id = 0; id < total; ++id)
    if (title_off_[id] != kNone) order[cursor[Part(hashes[id])]++] = {hashes[id], id + 1};
  hashes = PopulatedArray<uint32_t>();
  // Where the first free slot at or after each slot is, with the paths
  // halved as they are walked: a title found in thousands of entries would
  // otherwise make every later copy walk past all the earlier ones.
  std::vector<uint32_t> free_at;
  size_t next = 0;
  for (size_t p = 0; p < kParts; ++p) {
    const uint32_t size = part_start_[p + 1] - part_start_[p];
    if (size == 0) continue;
    Slot* region = slots_.data() + part_start_[p];
    const uint32_t mask = size - 1;
    free_at.resize(size);
    for (uint32_t j = 0; j < size; ++j) free_at[j] = j;
    for (size_t end = next + in_part[p]; next < end; ++next) {
      const Slot& e = order[next];
      uint32_t i = e.check & mask;
      while (free_at[i] != i) {
        free_at[i] = free_at[free_at[i]];
        i = free_at[i];
      }
      region[i] = e;
      free_at[i] = (i + 1) & mask;
    }
  }
  complete_ = true;
}

void TitleSet::NoteLength(const char* title, size_t len) {
  uint64_t& lengths = first_char_lengths_[FirstCode(title, len)];
  if (len <= kMaskLengths) {
    lengths |= uint64_t{1} << (len - 1);
  } else {
    if (long_seen_.empty()) long_seen_.assign(kMaxPassageBytes + 1, false);
    long_seen_[len] = true;
    lengths |= uint64_t{1} << 63;
  }
}

size_t TitleSet::DictOf(uint32_t id) const {
  return static_cast<size_t>(std::upper_bound(first_.begin(), first_.end(), id) - first_.begin()) -
         1;
}

TitleEntry TitleSet::EntryOf(uint32_t id) const {
  const size_t k = DictOf(id);
  return {dicts_[k], static_cast<int32_t>(id - first_[k])};
}

bool TitleSet::TitleEquals(uint32_t id, const char* s, size_t len) const {
  const std::string_view file = dicts_[DictOf(id)]->TitleFile();
  const size_t off = title_off_[id];
  // The title must lie in the file as it is mapped now, ended by a NUL or
  // by the file's end.
  if (off >= file.size() || file.size() - off < len) return false;
  if (file.size() - off > len && file[off + len] != '\0') return false;
  const char* title = file.data() + off;
  if (!fold_) return std::memcmp(title, s, len) == 0;
  for (size_t j = 0; j < len;) {
    auto b = static_cast<unsigned char>(title[j]);
    if (gbk::IsLead(b) && j + 1 < len) {
      uint16_t f = FoldCode(
          *fold_, static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(title[j + 1])));
      if (static_cast<char>(f >> 8) != s[j] || static_cast<char>(f & 0xFF) != s[j + 1])
        return false;
      j += 2;
    } else {
      if (title[j] != s[j]) return false;
      ++j;
    }
  }
  return true;
}

void TitleSet::Probe(const char* s, size_t len, uint32_t hash, std::vector<TitleEntry>* out) const {
  const size_t p = Part(hash);
  const Slot* region = slots_.data() + part_start_[p];
  const uint32_t size = part_start_[p + 1] - part_start_[p];
  if (size == 0) return;
  const uint32_t check = hash;
  // The candidates first, then their titles fetched together: a common
  // title stands in many dictionaries, and each read is a cache miss.
  uint32_t found[64];
  size_t n = 0;
  auto verify = [&] {
    for (size_t j = 0; j < n; ++j) {
      const std::string_view file = dicts_[DictOf(found[j])]->TitleFile();
      if (title_off_[found[j]] < file.size())
        __builtin_prefetch(file.data() + title_off_[found[j]]);
    }
    for (size_t j = 0; j < n; ++j)
      if (TitleEquals(found[j], s, len)) out->push_back(EntryOf(found[j]));
    n = 0;
  };
  for (uint32_t i = hash & (size - 1); region[i].id != 0; i = (i + 1) & (size - 1)) {
    if (region[i].check != check) continue;
    found[n++] = region[i].id - 1;
    __builtin_prefetch(&title_off_[region[i].id - 1]);
    if (n == std::size(found)) verify();
  }
  verify();
}

Result<std::vector<PassageTerm>> TitleSet::Cut(std::string_view passage) const {
  if (!complete_) return Status(Code::kInvalidArgument, "the title set was not finished");
  if (passage.size() > kMaxPassageBytes) {
    return Status(Code::kTooLong, "a passage of " + std::to_string(passage.size()) +
                                      " bytes; passage lookup takes at most " +
                                      std::to_string(kMaxPassageBytes));
  }
  const size_t n = passage.size();
  // The text as compared (folded), with room for whole-word loads past its end.
  std::string buf(n + kPad, '\0');
  if (fold_) {
    FoldInto(*fold_, passage.data(), n, buf.data());
  } else {
    std::memcpy(buf.data(), passage.data(), n);
  }
  const char* const text = buf.data();
  const char* const end = text + buf.size();
  // A term must end where a character of the passage ends.
  std::vector<bool> starts(n + 1, false);
  for (size_t i = 0; i < n; i += gbk::CharLen(passage, i)) starts[i] = true;
  starts[n] = true;

  std::vector<PassageTerm> terms;
  std::vector<TitleEntry> found;
  for (size_t p = 0; p < n;) {
    const size_t left = n - p;
    uint64_t lengths = first_char_lengths_[FirstCode(text + p, left)];
    size_t taken = 0;
    auto attempt = [&](size_t len) {
      if (len > left || !starts[p + len]) return false;
      Probe(text + p, len, HashBytes(text + p, len, end), &found);
      if (found.empty()) return false;
      taken = len;
      return true;
    };
    if (lengths >> 63) {
      for (size_t len : long_lengths_)
        if (attempt(len)) break;
    }
    for (uint64_t m = lengths & ~(uint64_t{1} << 63); taken == 0 && m != 0;) {
      const int bit = 63 - std::countl_zero(m);
      m &= ~(uint64_t{1} << bit);
      attempt(static_cast<size_t>(bit) + 1);
    }
    if (taken != 0) {
      terms.push_back({p, taken, std::move(found)});
      found.clear();
      p += taken;
    } else {
      p += gbk::CharLen(passage, p);
    }
  }
  return terms;
}

bool TitleSet::Fits(const std::vector<Fzd*>& dicts, const CharFold* fold) const {
  if (fold && fold->Empty()) fold = nullptr;
  if (dicts != dicts_ || fold != fold_) return false;
  for (size_t k = 0; k < dicts_.size(); ++k)
    if ((dicts_[k]->Opened() ? dicts_[k]->Count() : -1) != counts_[k]) return false;
  return true;
}

const TitleSet* PassageIndex::Get(const std::vector<Fzd*>& dicts, const CharFold* fold,
                                  const std::atomic<bool>* stop) {
  const bool stale = stale_.exchange(false);
  if (set_ && !stale && set_->Fits(dicts, fold)) return set_.get();
  {
    std::lock_guard lk(mu_);
    set_.reset();  // the old one's memory goes before the new one is made
  }
  const auto t0 = std::chrono::steady_clock::now();
  auto set = std::make_unique<TitleSet>(dicts, fold, stop);
  if (!set->complete()) return nullptr;
  std::lock_guard lk(mu_);
  last_build_ = std::chrono::steady_clock::now() - t0;
  set_ = std::move(set);
  return set_.get();
}

bool PassageIndex::built() const {
  std::lock_guard lk(mu_);
  return set_ != nullptr && !stale_.load();
}

std::chrono::nanoseconds PassageIndex::last_build() const {
  std::lock_guard lk(mu_);
  return last_build_;
}

std::vector<Fzd*> PassageDictionaries(const std::vector<std::unique_ptr<Fzd>>& catalogue,
                                      const Fzd* skip) {
  std::vector<Fzd*> out;
  for (const auto& d : catalogue)
    if (d->Selected && d->Opened() && d.get() != skip) out.push_back(d.get());
  return out;
}

}  // namespace mireth::lookup
