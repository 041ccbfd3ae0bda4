#include "lookup/passage.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "base/gbk.h"
#include "base/glyph_code.h"

namespace mireth::lookup {

template <typename T>
PopulatedArray<T>::PopulatedArray(size_t n) : size_(n) {
  if (n == 0) return;
  const size_t bytes = n * sizeof(T);
  // A small array is taken from the heap, whose pages are in use already:
  // a mapping of its own would cost more to make and unmap than to fill.
  if (bytes < kSmallArrayBytes) {
    data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!data_) throw std::bad_alloc();
    return;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<T*>(p);
  // Large pages where the system offers them: the first writes to small
  // fresh pages cost several times the work done in them. Hints only.
  if (bytes >= (size_t{2} << 20)) (void)madvise(p, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  if (madvise(p, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
  (void)madvise(p, bytes, MADV_WILLNEED);
}

template <typename T>
PopulatedArray<T>::~PopulatedArray() {
  if (!data_) return;
  if (size_ * sizeof(T) < kSmallArrayBytes) {
    std::free(data_);
  } else {
    munmap(data_, size_ * sizeof(T));
  }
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
    // Entry ids leave their top bit free; titles past that many entries
    // (some 25 GB of records) are not indexed.
    if (uint64_t{total} + static_cast<uint64_t>(n) < kSame) total += static_cast<uint32_t>(n);
  }
  first_.push_back(total);
  title_off_ = PopulatedArray<uint32_t>(total);
  // About one title per bucket; the buckets are filled in two steps of half
  // the bits each, so every step writes to few places at a time.
  bucket_bits_ = std::min(22, static_cast<int>(std::bit_width(total)));
  const int hi_bits = bucket_bits_ / 2, lo_bits = bucket_bits_ - hi_bits;
  auto part_of = [hi_bits](uint32_t h) { return hi_bits == 0 ? 0u : h >> (32 - hi_bits); };
  std::vector<uint32_t> part_start((size_t{1} << hi_bits) + 1, 0);

  // One pass in file order: each title's end, hash and first character.
  PopulatedArray<Item> found(total);
  // Where each title stands and its length, for comparing equal ones below.
  PopulatedArray<const char*> title_at(total);
  PopulatedArray<uint16_t> title_len(total);
  static_assert(kMaxPassageBytes <= UINT16_MAX);
  size_t n = 0;
  // Each title is written before it is read: the room needs no zeroing.
  const auto folded =
      fold_ ? std::make_unique_for_overwrite<char[]>(kMaxPassageBytes + kPad) : nullptr;
  for (size_t k = 0; k < dicts_.size(); ++k) {
    const Fzd& d = *dicts_[k];
    const std::string_view file = d.TitleFile();
    const char* const end = file.data() + file.size();
    for (uint32_t id = first_[k]; id < first_[k + 1]; ++id) {
      // A stop is seen within a few thousand titles, well inside 10 ms.
      if ((id & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) return;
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
        FoldInto(*fold_, t, len, folded.get());
        std::memset(folded.get() + len, 0, kPad);
        h = HashBytes(folded.get(), len, folded.get() + len + kPad);
        NoteLength(folded.get(), len);
      } else {
        h = HashBytes(t, len, end);
        NoteLength(t, len);
      }
      found[n++] = {h, id};
      title_off_[id] = off;
      title_at[id] = t;
      title_len[id] = static_cast<uint16_t>(len);
      ++part_start[part_of(h) + 1];
    }
  }
  titles_ = n;
  for (size_t len = long_seen_.size(); len-- > kMaskLengths + 1;)
    if (long_seen_[len]) long_lengths_.push_back(len);
  long_seen_ = {};

  // By the hash's top bits, ids still ascending (a stable scatter) ...
  for (size_t p = 1; p < part_start.size(); ++p) part_start[p] += part_start[p - 1];
  PopulatedArray<Item> parted(n);
  {
    std::vector<uint32_t> cursor(part_start.begin(), part_start.end() - 1);
    for (size_t i = 0; i < n; ++i) parted[cursor[part_of(found[i].hash)]++] = found[i];
  }
  found = PopulatedArray<Item>();
  // ... then each part by the next bits into its buckets, again stably.
  items_ = PopulatedArray<Item>(n);
  bucket_start_ = PopulatedArray<uint32_t>((size_t{1} << bucket_bits_) + 1);
  const uint32_t lo_mask = (uint32_t{1} << lo_bits) - 1;
  std::vector<uint32_t> cursor(size_t{1} << lo_bits);
  for (size_t p = 0; p + 1 < part_start.size(); ++p) {
    const uint32_t from = part_start[p], to = part_start[p + 1];
    std::fill(cursor.begin(), cursor.end(), 0);
    for (uint32_t i = from; i < to; ++i) ++cursor[Bucket(parted[i].hash) & lo_mask];
    uint32_t at = from;
    for (uint32_t b = 0; b <= lo_mask; ++b) {
      bucket_start_[(p << lo_bits) | b] = at;
      at += std::exchange(cursor[b], at);
    }
    for (uint32_t i = from; i < to; ++i)
      items_[cursor[Bucket(parted[i].hash) & lo_mask]++] = parted[i];
  }
  bucket_start_[size_t{1} << bucket_bits_] = static_cast<uint32_t>(n);
  parted = PopulatedArray<Item>();
  MarkSameTitles(title_at, title_len, stop);
  complete_ = !(stop && stop->load(std::memory_order_relaxed));
}

void TitleSet::MarkSameTitles(const PopulatedArray<const char*>& at,
                              const PopulatedArray<uint16_t>& len, const std::atomic<bool>* stop) {
  // Within a bucket the first item of each hash leads; a later one with an
  // equal title is marked, one with another title (a hash collision) is not.
  std::vector<char> lead_buf(fold_ ? kMaxPassageBytes : 0), item_buf(lead_buf.size());
  auto same = [&](uint32_t a, uint32_t b) {
    const size_t n = len[a];
    if (len[b] != n) return false;
    if (!fold_) return std::memcmp(at[a], at[b], n) == 0;
    FoldInto(*fold_, at[a], n, lead_buf.data());
    FoldInto(*fold_, at[b], n, item_buf.data());
    return std::memcmp(lead_buf.data(), item_buf.data(), n) == 0;
  };
  // The titles are read far apart in their files: each is asked for a
  // little ahead of its turn.
  constexpr uint32_t kAhead = 16;
  const uint32_t n = static_cast<uint32_t>(titles_);
  for (uint32_t i = 0; i < std::min(n, 2 * kAhead); ++i) __builtin_prefetch(&at[items_[i].id]);
  for (uint32_t i = 0; i < std::min(n, kAhead); ++i) __builtin_prefetch(at[items_[i].id]);
  std::vector<uint32_t> leads;  // item positions of this bucket's leaders
  const size_t buckets = size_t{1} << bucket_bits_;
  for (size_t b = 0; b < buckets; ++b) {
    const uint32_t from = bucket_start_[b], to = bucket_start_[b + 1];
    if ((b & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) return;
    leads.clear();
    for (uint32_t i = from; i < to; ++i) {
      // Two steps: where the title is, then the title.
      if (i + 2 * kAhead < n) {
        const uint32_t ahead = items_[i + 2 * kAhead].id & ~kSame;
        __builtin_prefetch(&at[ahead]);
        __builtin_prefetch(&len[ahead]);
      }
      if (i + kAhead < n) __builtin_prefetch(at[items_[i + kAhead].id]);
      Item& item = items_[i];
      const auto lead = std::find_if(leads.begin(), leads.end(),
                                     [&](uint32_t j) { return items_[j].hash == item.hash; });
      if (lead == leads.end()) {
        leads.push_back(i);
      } else if (same(items_[*lead].id & ~kSame, item.id)) {
        item.id |= kSame;
      }
    }
  }
}

void TitleSet::NoteLength(const char* title, size_t len) {
  const uint16_t code = FirstCode(title, len);
  auto& block = first_char_lengths_[code >> 8];
  if (!block) block = std::make_unique<uint64_t[]>(256);
  uint64_t& lengths = block[code & 0xFF];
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
  const uint32_t b = Bucket(hash);
  const uint32_t to = bucket_start_[b + 1];
  // Whether the first title of this hash here is s; -1: not met yet.
  int lead_equal = -1;
  for (uint32_t i = bucket_start_[b]; i < to; ++i) {
    const Item item = items_[i];
    if (item.hash != hash) continue;
    const uint32_t id = item.id & ~kSame;
    bool equal;
    if (lead_equal < 0) {
      equal = TitleEquals(id, s, len);
      lead_equal = equal;
    } else {
      equal = (item.id & kSame) ? lead_equal == 1 : TitleEquals(id, s, len);
    }
    if (equal) out->push_back(EntryOf(id));
  }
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
  // A glyph code is one character: no term starts or ends inside it.
  auto step = [&](size_t i) {
    char32_t cp;
    const size_t code = passage[i] == '[' ? glyph::CodeAt(passage, i, &cp) : 0;
    return code != 0 ? code : gbk::CharLen(passage, i);
  };
  for (size_t i = 0; i < n; i += step(i)) starts[i] = true;
  starts[n] = true;

  std::vector<PassageTerm> terms;
  std::vector<TitleEntry> found;
  for (size_t p = 0; p < n;) {
    const size_t left = n - p;
    uint64_t lengths = FirstCharLengths(FirstCode(text + p, left));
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
      p += step(p);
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

// The arrays a TitleSet keeps, made here for every file that destroys one.
template class PopulatedArray<uint32_t>;
template class PopulatedArray<TitleSet::Item>;

}  // namespace mireth::lookup
