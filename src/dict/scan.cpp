// The resumable scan of one dictionary and the matchers behind it. Titles
// are matched where they lie in the mapping; contents only in a full-text
// scan and only when the title did not match.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/gbk.h"
#include "dict/fzd.h"

namespace mireth {
namespace {

std::atomic<bool> g_nocase_search{true};

}  // namespace

void SetCaseInsensitiveSearchAvailable(bool available) { g_nocase_search = available; }
bool CaseInsensitiveSearchAvailable() { return g_nocase_search; }

int32_t Fzd::BeginScan(std::string_view term, uint8_t mode, bool full_text) {
  if (!Opened()) return kScanNotOpen;
  ScanState& s = scan_;
  s.term.assign(term);
  s.term_len = static_cast<int32_t>(s.term.size());
  s.mode = full_text ? uint8_t{kModeInclude} : mode;
  s.full_text = full_text;
  // A term made of none of these bytes matches a content the same way
  // before and after paragraph ends are turned into line breaks, so the
  // content can be searched where it lies.
  s.term_has_markup_bytes = s.term.find_first_of("</Pp>\r\n") != std::string::npos;
  s.anchor_at = 0;
  s.anchor_a = s.anchor_b = s.term.empty() ? 0 : static_cast<unsigned char>(s.term[0]);
  for (size_t i = 0; i < s.term.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s.term[i]);
    bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (!letter) {
      s.anchor_at = i;
      s.anchor_a = s.anchor_b = c;
      break;
    }
    if (i == 0) {
      s.anchor_a = c | 0x20;
      s.anchor_b = c & ~0x20;
    }
  }
  bulk_.valid = false;
  s.cursor = 0;
  return Scan();
}

int32_t Fzd::ContinueScan() {
  if (!Opened()) return kScanNotOpen;
  ++scan_.cursor;
  return Scan();
}

int32_t Fzd::Scan() {
  const bool notify = static_cast<bool>(OnSearchProgress);
  for (int32_t i = scan_.cursor < 0 ? 0 : scan_.cursor; i < count_; ++i) {
    if (StopRequest && StopRequest->load(std::memory_order_relaxed)) return kScanNoHit;
    if (notify) OnSearchProgress(*this, Index, i, count_);
    if (MatchEntry(i)) {
      scan_.cursor = i;
      return i;
    }
  }
  if (notify) OnSearchProgress(*this, -1, 0, 0);
  return kScanNoHit;
}

bool Fzd::TitleStartsWithTerm(uint32_t off) const {
  const std::string& term = scan_.term;
  const int32_t term_len = scan_.term_len;
  // Comparing the term's bytes straight from the mapping: a title shorter
  // than the term meets its NUL, which no term byte equals.
  if (term_len == 0) return true;
  if (off >= title_map_.size() || title_map_.size() - off < size_t(term_len)) {
    std::string_view t = off < title_map_.size()
                             ? std::string_view(title_map_.data() + off, title_map_.size() - off)
                             : std::string_view();
    return t.size() >= size_t(term_len) && gbk::EqualNoCase(t.data(), term.data(), term_len);
  }
  return gbk::EqualNoCase(title_map_.data() + off, term.data(), term_len);
}

bool Fzd::TitleContainsTerm(uint32_t off) const {
  const ScanState& st = scan_;
  if (st.term_len == 0 || off >= title_map_.size()) return false;
  const char* s = title_map_.data() + off;
  const char* end = title_map_.data() + title_map_.size();
  const size_t n = static_cast<size_t>(st.term_len);
  const char* p = s;
  // A candidate is an anchor byte at p + bit; the match starts anchor_at
  // bytes before it, inside the title and on a character boundary.
  auto candidate = [&](const char* at) {
    if (at - s < static_cast<ptrdiff_t>(st.anchor_at)) return false;
    const char* start = at - st.anchor_at;
    if (static_cast<size_t>(end - start) < n) return false;
    // A NUL inside the window never equals a term byte, so a title's end
    // cannot be crossed.
    return gbk::EqualNoCase(start, st.term.data(), n) &&
           gbk::IsCharStart(std::string_view(s, start - s), start - s);
  };
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i va = _mm_set1_epi8(static_cast<char>(st.anchor_a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(st.anchor_b));
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned zm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    unsigned am = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    if (zm) am &= (zm & -zm) - 1;  // anchors before the title's NUL
    while (am) {
      if (candidate(p + __builtin_ctz(am))) return true;
      am &= am - 1;
    }
    if (zm) return false;
    p += 16;
  }
#endif
  for (; p < end && *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c == st.anchor_a || c == st.anchor_b) && candidate(p)) return true;
  }
  return false;
}

bool Fzd::TitleContainsTermBulk(uint32_t off) const {
  const size_t size = title_map_.size();
  if (scan_.term_len == 0 || off >= size) return false;
  const char* map = title_map_.data();
  // Only a title that follows a NUL shares its character boundaries with the
  // file around it; any other is searched on its own.
  if (off != 0 && map[off - 1] != '\0') return TitleContainsTerm(off);
  BulkTitleSearch& b = bulk_;
  if (b.valid && off < b.from) return TitleContainsTerm(off);
  if (!b.valid || (off >= b.match && b.match < size)) {
    b.valid = true;
    b.from = off;
    size_t at = gbk::FindNoCase(std::string_view(map + off, size - off), scan_.term);
    b.match = at == std::string_view::npos ? size : off + at;
    b.nul = static_cast<ptrdiff_t>(off) - 1;
    if (b.match < size) {
      const void* nul = memrchr(map + off, 0, b.match - off);
      if (nul) b.nul = static_cast<const char*>(nul) - map;
    }
  }
  if (b.match >= size) return false;
  // The title reaches the match when no NUL lies between its start and it.
  return static_cast<ptrdiff_t>(off) > b.nul;
}

bool Fzd::MatchEntry(int32_t i) const {
  if (i < 0 || i >= count_) return false;
  const uint32_t title_offset = TitleOffset(i);
  if (scan_.mode == kModeNormal && !scan_.full_text) return TitleStartsWithTerm(title_offset);
  if (scan_.mode == kModeInclude && CaseInsensitiveSearchAvailable()) {
    if (TitleContainsTermBulk(title_offset)) return true;
  } else if (MatchText(TitleView(i))) {
    return true;
  }
  return scan_.full_text && MatchContent(i);
}

bool Fzd::MatchContent(int32_t i) const {
  const std::string& term = scan_.term;
  IndexRecord r = Record(i);
  if (!scan_.term_has_markup_bytes && content_map_.valid() && CaseInsensitiveSearchAvailable()) {
    if (r.content_offset >= content_map_.size() || scan_.term_len == 0) return false;
    size_t n = std::min<size_t>(r.content_length, content_map_.size() - r.content_offset);
    std::string_view raw(content_map_.data() + r.content_offset, n);
    size_t at = gbk::FindNoCase(raw, term);
    if (at == std::string_view::npos) return false;
    // The content ends at its first NUL; a match past it does not count.
    return std::memchr(raw.data(), 0, at + term.size()) == nullptr;
  }
  return MatchText(GetContent(i));
}

bool Fzd::MatchText(std::string_view c) const {
  const std::string& term = scan_.term;
  switch (scan_.mode) {
    case kModeNormal:
      return c.size() >= size_t(scan_.term_len) &&
             gbk::EqualNoCase(c.data(), term.data(), scan_.term_len);
    case kModeExact:
      return gbk::EqualNoCase(c, term);
    case kModeInclude:
      if (CaseInsensitiveSearchAvailable())
        return gbk::FindNoCase(c, term) != std::string_view::npos;
      return gbk::FindExact(c, term) != std::string_view::npos;
    default:
      return false;
  }
}

}  // namespace mireth
