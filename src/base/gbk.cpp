#include "base/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mireth::gbk {
namespace {

inline unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }

// Lower-case trail byte of a double-byte letter (full-width Latin, Greek,
// Cyrillic); any other trail byte is returned as is.
inline unsigned char FoldTrail(unsigned char lead, unsigned char t) {
  switch (lead) {
    case 0xA3:
      return (t >= 0xC1 && t <= 0xDA) ? t + 0x20 : t;
    case 0xA6:
      return (t >= 0xA1 && t <= 0xB8) ? t + 0x20 : t;
    case 0xA7:
      return (t >= 0xA1 && t <= 0xC1) ? t + 0x30 : t;
    default:
      return t;
  }
}

inline bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

bool EqualNoCase(const char* a, const char* b, size_t n) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  size_t i = 0;
  while (i < n) {
    unsigned char c = x[i], d = y[i];
    if (IsLead(c) && i + 1 < n) {
      if (c != d) return false;
      if (x[i + 1] != y[i + 1] && FoldTrail(c, x[i + 1]) != FoldTrail(c, y[i + 1])) return false;
      i += 2;
    } else {
      if (c != d && FoldAscii(c) != FoldAscii(d)) return false;
      ++i;
    }
  }
  return true;
}

bool IsCharStart(std::string_view s, size_t pos) {
  // A byte below 0x80 always ends a character (it is a single byte or a
  // trail), so only the run of high bytes before pos decides, by parity.
  size_t j = pos;
  while (j > 0 && IsLead(static_cast<unsigned char>(s[j - 1]))) --j;
  return ((pos - j) & 1) == 0;
}

size_t FindNoCase(std::string_view hay, std::string_view needle) {
  const size_t n = needle.size();
  if (n == 0 || hay.size() < n) return std::string_view::npos;
  const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
  const auto* nd = reinterpret_cast<const unsigned char*>(needle.data());

  // Anchor on the first byte of the needle that has no other case: a lead
  // byte, or a single byte that is not a letter. memchr then does the work.
  size_t k = n;
  for (size_t i = 0; i < n;) {
    if (IsLead(nd[i])) {
      k = i;
      break;
    }
    if (!IsAsciiLetter(nd[i])) {
      k = i;
      break;
    }
    ++i;
  }
  const size_t last = hay.size() - n;  // last possible start
  if (k < n) {
    const unsigned char a = nd[k];
    size_t p = k;
    while (p <= last + k) {
      const void* q = std::memchr(h + p, a, last + k + 1 - p);
      if (!q) break;
      size_t s = static_cast<const unsigned char*>(q) - h - k;
      if (EqualNoCase(hay.data() + s, needle.data(), n) && IsCharStart(hay, s)) return s;
      p = s + k + 1;
    }
    return std::string_view::npos;
  }
  // All ASCII letters: match the first byte in either case.
  const unsigned char f = FoldAscii(nd[0]);
  for (size_t s = 0; s <= last; ++s) {
    if (FoldAscii(h[s]) == f && EqualNoCase(hay.data() + s, needle.data(), n) &&
        IsCharStart(hay, s))
      return s;
  }
  return std::string_view::npos;
}

size_t FindExact(std::string_view hay, std::string_view needle) {
  const size_t n = needle.size();
  if (n == 0 || hay.size() < n) return std::string_view::npos;
  size_t p = 0;
  while (p + n <= hay.size()) {
    const void* q = memmem(hay.data() + p, hay.size() - p, needle.data(), n);
    if (!q) break;
    size_t s = static_cast<const char*>(q) - hay.data();
    if (IsCharStart(hay, s)) return s;
    p = s + 1;
  }
  return std::string_view::npos;
}

namespace {

// How often a byte turns up in dictionary text (Chinese, pinyin with tone
// numbers, English glosses), in rough relative units: the rarest positions
// of a term make the fewest false candidates.
int ByteFrequency(unsigned char c) {
  static const unsigned char kLetters[26] = {140, 30,  60, 80, 200, 45,  45, 100, 130,
                                             5,   12,  80, 50, 130, 130, 35, 3,   110,
                                             120, 150, 60, 20, 40,  5,   40, 3};
  if (c >= 0x80) return 40;
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return 10;
  if (c >= '0' && c <= '9') return 60;
  switch (c) {
    case ' ':
      return 255;
    case '/':
    case ',':
    case '.':
      return 60;
    case '\0':
      return 100;
    default:
      return 5;
  }
}

}  // namespace

BytePattern::BytePattern(std::string_view term, bool ignore_case) {
  const auto* t = reinterpret_cast<const unsigned char*>(term.data());
  const size_t n = term.size();
  allowed_.assign(n, {});
  auto allow = [&](size_t i, unsigned char b) { allowed_[i][b >> 6] |= uint64_t{1} << (b & 63); };
  auto allow_all = [&](size_t i, auto same) {
    for (int b = 0; b < 256; ++b)
      if (same(static_cast<unsigned char>(b))) allow(i, static_cast<unsigned char>(b));
  };
  // Only letters fold; any other byte allows itself alone, set at once
  // (terms are prepared for every scan).
  auto letter = [](unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); };
  // The term is read from its start, as EqualNoCase reads both texts: a
  // lead byte stands for itself, its trail for every trail that folds alike.
  for (size_t i = 0; i < n;) {
    if (IsLead(t[i]) && i + 1 < n) {
      const unsigned char lead = t[i], trail = t[i + 1];
      allow(i, lead);
      if (ignore_case && (lead == 0xA3 || lead == 0xA6 || lead == 0xA7)) {
        allow_all(i + 1, [&](unsigned char b) {
          return b == trail || FoldTrail(lead, b) == FoldTrail(lead, trail);
        });
      } else {
        allow(i + 1, trail);
      }
      i += 2;
    } else {
      const unsigned char c = t[i];
      allow(i, c);
      if (ignore_case && letter(c)) allow(i, c ^ 0x20);  // the other case
      ++i;
    }
  }
  ChooseProbes();
}

void BytePattern::Allow(char at, std::string_view also) {
  // Positions are found by the term's own bytes: where only `at` was allowed.
  const unsigned char a = static_cast<unsigned char>(at);
  for (auto& bits : allowed_) {
    std::array<uint64_t, 4> only{};
    only[a >> 6] = uint64_t{1} << (a & 63);
    if (bits != only) continue;
    for (char c : also) {
      const unsigned char b = static_cast<unsigned char>(c);
      bits[b >> 6] |= uint64_t{1} << (b & 63);
    }
  }
  ChooseProbes();
}

BytePattern BytePattern::AnyOf(std::vector<BytePattern> members) {
  if (members.size() == 1) return std::move(members[0]);
  BytePattern any;
  if (members.empty()) return any;
  any.allowed_.assign(members[0].size(), {});
  for (const BytePattern& m : members)
    for (size_t i = 0; i < m.size() && i < any.size(); ++i)
      for (int w = 0; w < 4; ++w) any.allowed_[i][w] |= m.allowed_[i][w];
  any.members_ = std::move(members);
  any.ChooseProbes();
  return any;
}

void BytePattern::ChooseProbes() {
  probes_ = 0;
  int cost[2] = {0, 0};
  for (size_t i = 0; i < allowed_.size(); ++i) {
    // Counted first: positions that allow many bytes are passed over at once.
    int values = 0;
    for (uint64_t w : allowed_[i]) values += std::popcount(w);
    if (values == 0 || values > 3) continue;
    int freq = 0, found = 0;
    unsigned char vals[3] = {};
    for (int w = 0; w < 4; ++w) {
      for (uint64_t bits = allowed_[i][w]; bits; bits &= bits - 1) {
        const auto b = static_cast<unsigned char>(w * 64 + std::countr_zero(bits));
        vals[found++] = b;
        freq += ByteFrequency(b);
      }
    }
    // Keep the two rarest, the rarer first.
    int slot = probes_ < 2 ? probes_ : (freq < cost[1] ? 1 : -1);
    if (slot < 0) continue;
    if (slot == 1 && probes_ >= 1 && freq < cost[0]) {
      probe_at_[1] = probe_at_[0];
      std::memcpy(probe_val_[1], probe_val_[0], 3);
      cost[1] = cost[0];
      slot = 0;
    }
    probe_at_[slot] = i;
    for (int k = 0; k < 3; ++k) probe_val_[slot][k] = vals[k < values ? k : 0];
    cost[slot] = freq;
    if (probes_ < 2) ++probes_;
  }
  // Values repeat to fill the three places: [a, a, a], [a, b, a] or [a, b, c].
  probe_values_ = 1;
  for (int k = 0; k < probes_; ++k) {
    const unsigned char* v = probe_val_[k];
    probe_values_ = std::max(probe_values_, v[2] != v[0] ? 3 : v[1] != v[0] ? 2 : 1);
  }
}

bool BytePattern::Matches(const char* p) const {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  for (size_t i = 0; i < allowed_.size(); ++i)
    if (!Allowed(i, u[i])) return false;
  if (members_.empty()) return true;
  for (const BytePattern& m : members_)
    if (m.Matches(p)) return true;
  return false;
}

namespace {

SearchPath BestSearchPath() {
#if defined(__x86_64__)
  static const SearchPath best =
      __builtin_cpu_supports("avx2") ? SearchPath::kAvx2 : SearchPath::kSse2;
  return best;
#else
  return SearchPath::kScalar;
#endif
}

std::atomic<SearchPath> g_search_path{SearchPath::kBest};

}  // namespace

std::vector<SearchPath> AvailableSearchPaths() {
  std::vector<SearchPath> out{SearchPath::kScalar};
#if defined(__x86_64__)
  out.push_back(SearchPath::kSse2);
  if (BestSearchPath() == SearchPath::kAvx2) out.push_back(SearchPath::kAvx2);
#endif
  return out;
}

bool ForceSearchPathForTesting(SearchPath path) {
  if (path == SearchPath::kBest) {
    g_search_path.store(path, std::memory_order_relaxed);
    return true;
  }
  for (SearchPath p : AvailableSearchPaths()) {
    if (p == path) {
      g_search_path.store(path, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

#if defined(__x86_64__)
namespace {
// Where v holds x, y or z, the first kValues of them.
template <int kValues>
__attribute__((target("avx2"), always_inline)) inline __m256i HeldAt(__m256i v, __m256i x,
                                                                     __m256i y, __m256i z) {
  __m256i m = _mm256_cmpeq_epi8(v, x);
  if constexpr (kValues > 1) m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, y));
  if constexpr (kValues > 2) m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, z));
  return m;
}
}  // namespace

// The probe loop, 32 starts at a time, on processors that have AVX2, with
// kValues byte values tested at each probe. Moves p past the starts it
// rules out; returns a candidate or npos.
template <int kValues>
__attribute__((target("avx2"))) size_t BytePattern::NextWideOf(const char* base, size_t& p,
                                                               size_t last) const {
  const size_t a0 = probe_at_[0], a1 = probe_at_[probes_ > 1 ? 1 : 0];
#define MIRETH_SET(v) _mm256_set1_epi8(static_cast<char>(v))
  const __m256i x0 = MIRETH_SET(probe_val_[0][0]), y0 = MIRETH_SET(probe_val_[0][1]),
                z0 = MIRETH_SET(probe_val_[0][2]);
  const __m256i x1 = MIRETH_SET(probe_val_[1][0]), y1 = MIRETH_SET(probe_val_[1][1]),
                z1 = MIRETH_SET(probe_val_[1][2]);
#undef MIRETH_SET
  const bool both = probes_ > 1;
  while (p <= last && last - p >= 31) {
    __m256i m = HeldAt<kValues>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + p + a0)),
                                x0, y0, z0);
    if (both) {
      m = _mm256_and_si256(
          m, HeldAt<kValues>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + p + a1)),
                             x1, y1, z1));
    }
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
    while (mask) {
      size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
      if (Matches(base + at)) return at;
      mask &= mask - 1;
    }
    p += 32;
  }
  return std::string_view::npos;
}

size_t BytePattern::NextWide(const char* base, size_t& p, size_t last) const {
  // A Chinese term's probes hold one byte value each, a Latin one's two
  // (its cases): fewer compares for each 32 starts.
  switch (probe_values_) {
    case 1:
      return NextWideOf<1>(base, p, last);
    case 2:
      return NextWideOf<2>(base, p, last);
    default:
      return NextWideOf<3>(base, p, last);
  }
}
#endif

size_t BytePattern::Next(const char* base, size_t from, size_t end) const {
  const size_t n = allowed_.size();
  if (n == 0 || end < from || end - from < n) return std::string_view::npos;
  const size_t last = end - n;  // the last start whose bytes lie inside
  size_t p = from;
#if defined(__x86_64__)
  SearchPath path = g_search_path.load(std::memory_order_relaxed);
  if (path == SearchPath::kBest) path = BestSearchPath();
  if (probes_ > 0 && path != SearchPath::kScalar) {
    if (path == SearchPath::kAvx2 && last - p >= 31) {
      if (size_t at = NextWide(base, p, last); at != std::string_view::npos) return at;
    }
    const size_t a0 = probe_at_[0], a1 = probe_at_[probes_ > 1 ? 1 : 0];
    auto set = [](unsigned char v) { return _mm_set1_epi8(static_cast<char>(v)); };
    const __m128i x0 = set(probe_val_[0][0]), y0 = set(probe_val_[0][1]),
                  z0 = set(probe_val_[0][2]);
    const __m128i x1 = set(probe_val_[1][0]), y1 = set(probe_val_[1][1]),
                  z1 = set(probe_val_[1][2]);
    const int both = probes_ > 1;
    // Sixteen starts at a time (what is left after the wide loop); the loads
    // reach at most base[last + n - 1].
    while (p <= last && last - p >= 15) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + a0));
      __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, x0), _mm_cmpeq_epi8(v, y0)),
                               _mm_cmpeq_epi8(v, z0));
      if (both) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + a1));
        m = _mm_and_si128(m,
                          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, x1), _mm_cmpeq_epi8(w, y1)),
                                       _mm_cmpeq_epi8(w, z1)));
      }
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
      while (mask) {
        size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
        if (Matches(base + at)) return at;
        mask &= mask - 1;
      }
      p += 16;
    }
  }
#endif
  for (; p <= last; ++p)
    if (Matches(base + p)) return p;
  return std::string_view::npos;
}

namespace {

// Bytes of the UTF-8 sequence at p that the target cannot take: its lead
// and the continuation bytes that follow, so a character outside GBK (or a
// cut one) becomes one '?' and not one per byte.
size_t Utf8BadLen(const char* p, size_t left) {
  const unsigned char b = static_cast<unsigned char>(*p);
  const size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < want && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// One conversion; strict stops at the first invalid sequence.
// Opening a conversion costs far more than converting a title: each thread
// keeps the two it uses, reset to their initial state before each use.
iconv_t Converter(const char* to, const char* from) {
  struct Cached {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Cached() {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  thread_local Cached from_gbk, to_gbk;
  Cached& c = std::strcmp(from, "GBK") == 0 ? from_gbk : to_gbk;
  if (c.cd == reinterpret_cast<iconv_t>(-1))
    c.cd = iconv_open(to, from);
  else
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  return c.cd;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   bool strict) {
  // ASCII reads the same in GBK and UTF-8.
  if (IsAscii(in)) return std::string(in);
  iconv_t cd = Converter(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t used = 0;
  bool bad = false;
  while (src_left > 0) {
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (strict) {
      bad = true;
      break;
    } else {
      // Skip one character of the source and stand a '?' in its place.
      size_t skip = 1;
      if (std::strcmp(from, "GBK") == 0) {
        if (src_left >= 2 && IsLead(static_cast<unsigned char>(*src))) skip = 2;
      } else {
        skip = Utf8BadLen(src, src_left);
      }
      src += skip;
      src_left -= skip;
      if (used + 1 > out.size()) out.resize(out.size() * 2);
      out[used++] = '?';
    }
  }
  if (bad) return std::nullopt;
  out.resize(used);
  return out;
}

// What the converter makes of each two-byte code, one row of 256 per lead
// byte, built from the converter itself the first time a text holds that
// lead: a title then costs a table look-up per character instead of a
// converter call. An entry holds up to three bytes of UTF-8 and their count
// in its top byte; 0 where the converter refuses the code.
struct Utf8Row {
  bool as_converter = false;  // the lead does not pair the usual way: convert such text whole
  uint32_t code[256] = {};
};

std::atomic<const Utf8Row*> g_utf8_rows[128];
std::mutex g_utf8_rows_mutex;

// Decodes the UTF-8 character at p (the converter's own output, so well
// formed); its length, or 0 when it does not fit an entry.
size_t Utf8CharLen(const unsigned char* p, size_t left) {
  const size_t n = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
  return n <= 3 && n <= left ? n : 0;
}

// Called with g_utf8_rows_mutex held: the converter stays open for the
// rows that follow.
std::unique_ptr<Utf8Row> BuildUtf8Row(unsigned char lead) {
  auto row = std::make_unique<Utf8Row>();
  static iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    row->as_converter = true;
    return row;
  }
  // Every pair of the row in one input; the converter is stateless for GBK,
  // so each pair converts as it would alone. Refused pairs are stepped over
  // one at a time, and anything that does not come out one character per
  // pair leaves the whole row to the converter.
  char in[512];
  for (int t = 0; t < 256; ++t) {
    in[2 * t] = static_cast<char>(lead);
    in[2 * t + 1] = static_cast<char>(t);
  }
  char out[256 * 4 + 16];
  size_t pair = 0;
  while (pair < 256 && !row->as_converter) {
    char* src = in + 2 * pair;
    size_t src_left = sizeof(in) - 2 * pair;
    char* dst = out;
    size_t dst_left = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    const int err = errno;
    const size_t consumed = static_cast<size_t>(src - in) - 2 * pair;
    if (consumed % 2 != 0) {
      row->as_converter = true;
      break;
    }
    // One character of output per pair consumed.
    const auto* o = reinterpret_cast<const unsigned char*>(out);
    const size_t made = static_cast<size_t>(dst - out);
    size_t at = 0;
    for (size_t k = 0; k < consumed / 2; ++k) {
      const size_t len = at < made ? Utf8CharLen(o + at, made - at) : 0;
      if (len == 0) {
        row->as_converter = true;
        break;
      }
      uint32_t e = static_cast<uint32_t>(len) << 24;
      for (size_t j = 0; j < len; ++j) e |= uint32_t{o[at + j]} << (8 * j);
      row->code[pair + k] = e;
      at += len;
    }
    if (row->as_converter) break;
    if (at != made) {
      row->as_converter = true;
      break;
    }
    pair += consumed / 2;
    if (r != static_cast<size_t>(-1)) break;  // all converted
    if (err != EILSEQ) {
      row->as_converter = true;
      break;
    }
    row->code[pair++] = 0;  // refused
  }
  return row;
}

const Utf8Row& RowFor(unsigned char lead) {
  std::atomic<const Utf8Row*>& slot = g_utf8_rows[lead - 0x80];
  if (const Utf8Row* row = slot.load(std::memory_order_acquire)) return *row;
  std::lock_guard<std::mutex> lock(g_utf8_rows_mutex);
  if (const Utf8Row* row = slot.load(std::memory_order_relaxed)) return *row;
  // Kept for the life of the process, like any table.
  const Utf8Row* row = BuildUtf8Row(lead).release();
  slot.store(row, std::memory_order_release);
  return *row;
}

enum class TableResult { kDone, kRefused, kAsConverter };

// The table's conversion of in, written at d (room for Utf8Room(in.size())
// bytes); moves d to the end of what it wrote. Stops at a refused code
// (strict) or a lead that only the converter handles.
TableResult ConvertByTable(std::string_view in, bool strict, char*& d) {
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *d++ = static_cast<char>(c);
      ++i;
      continue;
    }
    const Utf8Row& row = RowFor(c);
    if (row.as_converter) return TableResult::kAsConverter;
    // A lead at the very end is cut: the converter's "incomplete" case.
    const uint32_t e = i + 1 < n ? row.code[s[i + 1]] : 0;
    if (e == 0) {
      if (strict) return TableResult::kRefused;
      *d++ = '?';
    } else {
      // Three bytes at most for each two: within the room.
      d[0] = static_cast<char>(e);
      d[1] = static_cast<char>(e >> 8);
      d[2] = static_cast<char>(e >> 16);
      d += e >> 24;
    }
    i += 2;
  }
  return TableResult::kDone;
}

}  // namespace

std::optional<std::string> ToUtf8ByConverter(std::string_view s, bool strict) {
  return Convert("UTF-8", "GBK", s, strict);
}

char* ToUtf8Lossy(std::string_view s, char* out) {
  return ConvertByTable(s, false, out) == TableResult::kDone ? out : nullptr;
}

std::optional<std::string> ToUtf8(std::string_view s) {
  std::string out(Utf8Room(s.size()), '\0');
  char* end = out.data();
  switch (ConvertByTable(s, true, end)) {
    case TableResult::kDone:
      out.resize(static_cast<size_t>(end - out.data()));
      return out;
    case TableResult::kRefused:
      return std::nullopt;
    case TableResult::kAsConverter:
      break;
  }
  return Convert("UTF-8", "GBK", s, true);
}
std::optional<std::string> FromUtf8(std::string_view s) { return Convert("GBK", "UTF-8", s, true); }
std::string ToUtf8Lossy(std::string_view s) {
  std::string out(Utf8Room(s.size()), '\0');
  if (char* end = ToUtf8Lossy(s, out.data())) {
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
  }
  return Convert("UTF-8", "GBK", s, false).value_or("");
}
std::string FromUtf8Lossy(std::string_view s) {
  return Convert("GBK", "UTF-8", s, false).value_or("");
}

}  // namespace mireth::gbk
