#include "dict/fzd.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/gbk.h"

namespace mireth {
namespace {

std::atomic<bool> g_nocase_search{true};

inline uint32_t Le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // the files are little-endian, as is every machine we build for
}

inline uint16_t Le16(const char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

void SetCaseInsensitiveSearchAvailable(bool available) { g_nocase_search = available; }
bool CaseInsensitiveSearchAvailable() { return g_nocase_search; }

void ReplaceParagraphEnds(std::string& text) {
  size_t p = 0;
  while ((p = text.find("</P>", p)) != std::string::npos) {
    std::memcpy(&text[p], "\r\n\r\n", 4);
    p += 4;
  }
}

Fzd::Fzd(std::string index_path, std::string title_path, std::string content_path)
    : Index_FileName(std::move(index_path)),
      Title_FileName(std::move(title_path)),
      Nr_FileName(std::move(content_path)) {
  OpenFiles();
}

Fzd::~Fzd() { CloseFiles(); }

void Fzd::OpenFiles() {
  CloseFiles();
  // 1. The index, whole; a trailing piece shorter than a record is ignored
  // and records past the dictionary's limit are not read.
  {
    auto f = File::OpenRead(Index_FileName);
    if (!f.ok()) return;
    auto size = f->Size();
    if (!size.ok()) return;
    uint64_t want = *size - *size % kRecordSize;
    if (want > uint64_t{kMaxEntries} * kRecordSize) want = uint64_t{kMaxEntries} * kRecordSize;
    index_.resize(want);
    auto got = f->ReadAt(0, index_.data(), want);
    if (!got.ok()) {
      index_.clear();
      return;
    }
    index_.resize(*got - *got % kRecordSize);
    count_ = static_cast<int32_t>(index_.size() / kRecordSize);
  }
  // 2. The titles, mapped; created empty when missing, and an empty file
  // cannot be mapped, so such a dictionary stays closed. The records read
  // stay: a closed dictionary still reports how many it holds.
  {
    auto f = File::OpenRead(Title_FileName);
    if (!f.ok() && f.status().code() == Code::kNotFound) {
      auto created = File::OpenReadWrite(Title_FileName, true);
      if (created.ok()) f = File::OpenRead(Title_FileName);
    }
    bool mapped = false;
    if (f.ok()) {
      auto m = MappedFile::Map(*f);
      if (m.ok()) {
        title_map_ = std::move(*m);
        mapped = true;
      }
    }
    if (!mapped) return;
  }
  // 3. The contents; a failure here only makes every content read empty.
  {
    auto f = File::OpenRead(Nr_FileName);
    if (f.ok()) {
      auto m = MappedFile::Map(*f);
      if (m.ok()) content_map_ = std::move(*m);
      content_file_ = std::move(*f);
    }
  }
  opened_ = true;
}

void Fzd::CloseFiles() {
  title_map_.Reset();
  content_map_.Reset();
  content_file_.Close();
  opened_ = false;
  index_.clear();
  index_.shrink_to_fit();
  count_ = 0;
}

IndexRecord Fzd::Record(int32_t i) const {
  IndexRecord r;
  if (i < 0 || i >= count_) return r;
  const char* p = index_.data() + size_t(i) * kRecordSize;
  r.title_offset = Le32(p);
  r.title_length = Le16(p + 4);
  r.content_offset = Le32(p + 6);
  r.content_length = Le16(p + 10);
  return r;
}

std::string_view Fzd::TitleView(int32_t i) const {
  if (!opened_ || i < 0 || i >= count_) return {};
  uint32_t off = Le32(index_.data() + size_t(i) * kRecordSize);
  if (off >= title_map_.size()) return {};
  const char* s = title_map_.data() + off;
  size_t avail = title_map_.size() - off;
  const void* nul = std::memchr(s, 0, avail);
  return {s, nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : avail};
}

std::string Fzd::GetTitle(int32_t i) const { return std::string(TitleView(i)); }

std::string Fzd::GetContent(int32_t i) const {
  if (!opened_ || i < 0 || i >= count_) return {};
  IndexRecord r = Record(i);
  return ReadContent(r.content_offset, r.content_length);
}

std::string Fzd::ReadContent(uint32_t offset, uint32_t length) const {
  std::string buf;
  if (content_map_.valid()) {
    // Same bytes a positioned read would give: what lies inside the file.
    if (offset < content_map_.size()) {
      size_t n = std::min<size_t>(length, content_map_.size() - offset);
      buf.assign(content_map_.data() + offset, n);
    }
  } else if (content_file_.valid()) {
    buf.resize(length);
    auto got = content_file_.ReadAt(offset, buf.data(), length);
    buf.resize(got.ok() ? *got : 0);
  }
  size_t nul = buf.find('\0');
  if (nul != std::string::npos) buf.resize(nul);
  ReplaceParagraphEnds(buf);
  return buf;
}

int32_t Fzd::BeginScan(std::string_view term, uint8_t mode, bool full_text) {
  if (!opened_) return kScanNotOpen;
  term_.assign(term);
  term_len_ = static_cast<int32_t>(term_.size());
  mode_ = full_text ? uint8_t{kModeInclude} : mode;
  full_text_ = full_text;
  // A term made of none of these bytes matches a content the same way
  // before and after paragraph ends are turned into line breaks, so the
  // content can be searched where it lies.
  term_has_markup_bytes_ = term_.find_first_of("</Pp>\r\n") != std::string::npos;
  anchor_at_ = 0;
  anchor_a_ = anchor_b_ = term_.empty() ? 0 : static_cast<unsigned char>(term_[0]);
  for (size_t i = 0; i < term_.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(term_[i]);
    bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (!letter) {
      anchor_at_ = i;
      anchor_a_ = anchor_b_ = c;
      break;
    }
    if (i == 0) {
      anchor_a_ = c | 0x20;
      anchor_b_ = c & ~0x20;
    }
  }
  bulk_valid_ = false;
  cursor_ = 0;
  return Scan();
}

int32_t Fzd::ContinueScan() {
  if (!opened_) return kScanNotOpen;
  ++cursor_;
  return Scan();
}

int32_t Fzd::Scan() {
  const bool notify = static_cast<bool>(OnSearchProgress);
  for (int32_t i = cursor_ < 0 ? 0 : cursor_; i < count_; ++i) {
    if (StopRequest && StopRequest->load(std::memory_order_relaxed)) return kScanNoHit;
    if (notify) OnSearchProgress(*this, Index, i, count_);
    if (MatchEntry(i)) {
      cursor_ = i;
      return i;
    }
  }
  if (notify) OnSearchProgress(*this, -1, 0, 0);
  return kScanNoHit;
}

bool Fzd::TitleStartsWithTerm(uint32_t off) const {
  // Comparing the term's bytes straight from the mapping: a title shorter
  // than the term meets its NUL, which no term byte equals.
  if (term_len_ == 0) return true;
  if (off >= title_map_.size() || title_map_.size() - off < size_t(term_len_)) {
    std::string_view t = off < title_map_.size()
                             ? std::string_view(title_map_.data() + off, title_map_.size() - off)
                             : std::string_view();
    return t.size() >= size_t(term_len_) &&
           gbk::EqualNoCase(t.data(), term_.data(), term_len_);
  }
  return gbk::EqualNoCase(title_map_.data() + off, term_.data(), term_len_);
}

bool Fzd::TitleContainsTerm(uint32_t off) const {
  if (term_len_ == 0 || off >= title_map_.size()) return false;
  const char* s = title_map_.data() + off;
  const char* end = title_map_.data() + title_map_.size();
  const size_t n = static_cast<size_t>(term_len_);
  const char* p = s;
  // A candidate is an anchor byte at p + bit; the match starts anchor_at_
  // bytes before it, inside the title and on a character boundary.
  auto candidate = [&](const char* at) {
    if (at - s < static_cast<ptrdiff_t>(anchor_at_)) return false;
    const char* start = at - anchor_at_;
    if (static_cast<size_t>(end - start) < n) return false;
    // A NUL inside the window never equals a term byte, so a title's end
    // cannot be crossed.
    return gbk::EqualNoCase(start, term_.data(), n) &&
           gbk::IsCharStart(std::string_view(s, start - s), start - s);
  };
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i va = _mm_set1_epi8(static_cast<char>(anchor_a_));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(anchor_b_));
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
    if ((c == anchor_a_ || c == anchor_b_) && candidate(p)) return true;
  }
  return false;
}

bool Fzd::TitleContainsTermBulk(uint32_t off) const {
  const size_t size = title_map_.size();
  if (term_len_ == 0 || off >= size) return false;
  const char* map = title_map_.data();
  // Only a title that follows a NUL shares its character boundaries with the
  // file around it; any other is searched on its own.
  if (off != 0 && map[off - 1] != '\0') return TitleContainsTerm(off);
  if (bulk_valid_ && off < bulk_from_) return TitleContainsTerm(off);
  if (!bulk_valid_ || (off >= bulk_match_ && bulk_match_ < size)) {
    bulk_valid_ = true;
    bulk_from_ = off;
    size_t at = gbk::FindNoCase(std::string_view(map + off, size - off), term_);
    bulk_match_ = at == std::string_view::npos ? size : off + at;
    bulk_nul_ = static_cast<ptrdiff_t>(off) - 1;
    if (bulk_match_ < size) {
      const void* nul = memrchr(map + off, 0, bulk_match_ - off);
      if (nul) bulk_nul_ = static_cast<const char*>(nul) - map;
    }
  }
  if (bulk_match_ >= size) return false;
  // The title reaches the match when no NUL lies between its start and it.
  return static_cast<ptrdiff_t>(off) > bulk_nul_;
}

bool Fzd::MatchEntry(int32_t i) const {
  if (i < 0 || i >= count_) return false;
  const uint32_t title_offset = Le32(index_.data() + size_t(i) * kRecordSize);
  if (mode_ == kModeNormal && !full_text_) return TitleStartsWithTerm(title_offset);
  if (mode_ == kModeInclude && CaseInsensitiveSearchAvailable()) {
    if (TitleContainsTermBulk(title_offset)) return true;
  } else if (MatchText(TitleView(i))) {
    return true;
  }
  return full_text_ && MatchContent(i);
}

bool Fzd::MatchContent(int32_t i) const {
  IndexRecord r = Record(i);
  if (!term_has_markup_bytes_ && content_map_.valid() && CaseInsensitiveSearchAvailable()) {
    if (r.content_offset >= content_map_.size() || term_len_ == 0) return false;
    size_t n = std::min<size_t>(r.content_length, content_map_.size() - r.content_offset);
    std::string_view raw(content_map_.data() + r.content_offset, n);
    size_t at = gbk::FindNoCase(raw, term_);
    if (at == std::string_view::npos) return false;
    // The content ends at its first NUL; a match past it does not count.
    return std::memchr(raw.data(), 0, at + term_.size()) == nullptr;
  }
  return MatchText(GetContent(i));
}

bool Fzd::MatchText(std::string_view c) const {
  switch (mode_) {
    case kModeNormal:
      return c.size() >= size_t(term_len_) && gbk::EqualNoCase(c.data(), term_.data(), term_len_);
    case kModeExact:
      return gbk::EqualNoCase(c, term_);
    case kModeInclude:
      if (CaseInsensitiveSearchAvailable()) return gbk::FindNoCase(c, term_) != std::string_view::npos;
      return gbk::FindExact(c, term_) != std::string_view::npos;
    default:
      return false;
  }
}

}  // namespace mireth
