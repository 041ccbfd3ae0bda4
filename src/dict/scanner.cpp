// The resumable scan of one dictionary and the matchers behind it. Titles
// are matched where they lie in the mapping; include and full-text scans
// given buffers read titles and contents through their windows instead. Include searches
// run over the file in bulk, ahead of the records: a candidate found there
// is checked against the record it falls in (its end, its NUL, its
// character boundaries), so records out of file order or pointing anywhere
// give the same answers as matching each text alone.
#include "dict/scanner.h"

#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "base/gbk.h"
#include "dict/fzd.h"

namespace mireth {
namespace {

constexpr size_t kNone = std::string_view::npos;
// How far a bulk search looks ahead: little after a jump (the record may be
// alone there), doubling while records follow in file order.
constexpr size_t kMinAhead = 256;
constexpr size_t kMaxAhead = size_t{1} << 20;
// A record this far past the searched part still counts as following on.
constexpr size_t kForwardGap = 4096;
// How far before a file's end the last record's text may end for the end
// of the file to bound the searches (a title counts from its start).
constexpr size_t kNearEnd = 65536;

std::atomic<bool> g_nocase_search{true};

// The last NUL in base[lo, hi), or kNone.
size_t LastNul(const char* base, size_t lo, size_t hi) {
  if (hi <= lo) return kNone;
  const void* q = memrchr(base + lo, 0, hi - lo);
  return q ? static_cast<size_t>(static_cast<const char*>(q) - base) : kNone;
}

}  // namespace

void SetCaseInsensitiveSearchAvailable(bool available) { g_nocase_search = available; }
bool CaseInsensitiveSearchAvailable() { return g_nocase_search; }

int32_t Scanner::BeginScan(std::string_view term, uint8_t mode, bool full_text,
                           ScanBuffers* buffers) {
  if (!d_.Opened()) return kScanNotOpen;
  buffers_ = buffers;
  // Include scans read every title (and full-text ones every content):
  // through windows they leave nothing resident and fault in no pages.
  files_windowed_ = buffers != nullptr && (full_text || mode == kModeInclude);
  d_.NoteScanBegins(buffers != nullptr, files_windowed_);
  term_scans_.clear();
  any_scanning_ = any_one_pass_ = false;
  PrepareScan(scan_, {term}, mode, full_text);
  return StartScan();
}

namespace {

// Such a term is checked against the content as read: it may meet a
// paragraph end turned into CR LF, or match the stored "</P>" itself.
bool HasMarkup(std::string_view term) {
  return term.find_first_of("</Pp>\r\n") != std::string_view::npos;
}

}  // namespace

void Scanner::PrepareScan(ScanState& s, const std::vector<std::string_view>& terms, uint8_t mode,
                          bool full_text) {
  s.term.assign(terms[0]);
  s.term_len = static_cast<int32_t>(s.term.size());
  s.group.clear();
  if (terms.size() > 1) s.group.assign(terms.begin(), terms.end());
  s.mode = full_text ? uint8_t{kModeInclude} : mode;
  s.full_text = full_text;
  s.ignore_case = CaseInsensitiveSearchAvailable();
  s.never = s.term.find('\0') != std::string::npos;  // a group holds no such term
  const bool include = s.mode == kModeInclude;
  std::vector<gbk::BytePattern> titles, contents;
  titles.reserve(terms.size());
  if (full_text) contents.reserve(terms.size());
  s.content_markup = false;
  for (std::string_view term : terms) {
    // Normal and exact always ignore case; include may fall back to exact bytes.
    titles.emplace_back(term, !include || s.ignore_case);
    if (full_text) {
      gbk::BytePattern& c = contents.emplace_back(term, s.ignore_case);
      // Contents are searched as stored, where a paragraph end is still "</P>"
      // and reads as CR LF CR LF: those bytes may stand for the term's CR and LF.
      c.Allow('\r', "<P");
      c.Allow('\n', "/>");
      s.content_markup = s.content_markup || HasMarkup(term);
    }
  }
  s.title_pattern = gbk::BytePattern::AnyOf(std::move(titles));
  if (full_text) s.content_pattern = gbk::BytePattern::AnyOf(std::move(contents));
}

int32_t Scanner::StartScan() {
  if (!reach_known_) {
    // The farthest bytes any record refers to bound every bulk search, so a
    // file far longer than its records is not read to its end. Records do
    // not change while the dictionary is open: found once per opening.
    const size_t tsize = d_.title_map_.size();
    const size_t csize = d_.content_size_;
    // Files written by appending end with the last record's texts; then the
    // file ends bound the searches as well, without a pass over every record
    // (a bound past the farthest text only lets a search read a little more).
    bool near_ends = false;
    if (d_.count_ > 0) {
      // A scan through the window reads the last record so as well: the
      // first touch of a mapped page, with the unmapping it brings, costs
      // tens of microseconds on some guests, per dictionary.
      const uint64_t last_at = uint64_t(d_.count_ - 1) * kRecordSize;
      char bytes[kRecordSize];
      const char* rec = d_.index_.data() + last_at;
      if (d_.scan_windowed_) {
        auto got = d_.index_file_.ReadAt(last_at, bytes, kRecordSize);
        if (got.ok() && *got == kRecordSize) rec = bytes;
      }
      const IndexRecord last = DecodeRecord(rec);
      near_ends = last.title_offset < tsize && tsize - last.title_offset <= kNearEnd &&
                  (csize == 0 || (last.content_offset < csize &&
                                  csize - last.content_offset <= kNearEnd + last.content_length));
    }
    size_t max_title = kNone, content_end = near_ends ? csize : 0;
    for (int32_t i = 0; i < d_.count_ && !near_ends; ++i) {
      IndexRecord r = DecodeRecord(d_.index_.data() + size_t(i) * kRecordSize);
      if (r.title_offset < tsize && (max_title == kNone || r.title_offset > max_title))
        max_title = r.title_offset;
      if (r.content_offset < csize) {
        content_end = std::max<size_t>(
            content_end,
            r.content_offset + std::min<size_t>(r.content_length, csize - r.content_offset));
      }
    }
    title_reach_ = 0;
    if (near_ends) {
      title_reach_ = tsize;
    } else if (max_title != kNone) {
      const char* t = d_.title_map_.data();
      const void* nul = std::memchr(t + max_title, 0, tsize - max_title);
      title_reach_ = nul ? static_cast<size_t>(static_cast<const char*>(nul) - t) : tsize;
    }
    content_reach_ = content_end;
    reach_known_ = true;
    titles_mapped_in_ = false;
  }
  // The pages a scan will read, entered in the page tables at once: far
  // cheaper than a fault for every few pages. A hint; failure changes nothing.
  auto map_in = [](const char* data, size_t len) {
    const uintptr_t page = 4096, at = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    if (len > 0)
      (void)madvise(reinterpret_cast<void*>(at), reinterpret_cast<uintptr_t>(data) + len - at,
                    MADV_POPULATE_READ);
  };
  if (!titles_mapped_in_ && !files_windowed_) {
    map_in(d_.title_map_.data(), std::min(title_reach_ + 1, d_.title_map_.size()));
    titles_mapped_in_ = true;
  }
  // Every scan reads every record; this one in place, or through the window.
  if (d_.index_map_.valid() && !d_.scan_windowed_ && !d_.index_mapped_in_) {
    map_in(d_.index_.data(), d_.index_.size());
    d_.index_mapped_in_ = true;
  }
  title_bulk_.valid = content_bulk_.valid = false;
  scan_.cursor = 0;
  return Scan();
}

int32_t Scanner::ContinueScan() {
  if (!d_.Opened()) return kScanNotOpen;
  ++scan_.cursor;
  return Scan();
}

namespace {

// Whether one pass for the group's union reads no worse than a pass per
// term: its bulk search still tests as many positions many bytes at a time
// (a position that allows more than three bytes cannot be one).
bool UnionPays(const gbk::BytePattern& any) {
  for (const gbk::BytePattern& m : any.members())
    if (m.probes() > any.probes()) return false;
  return true;
}

}  // namespace

int32_t Scanner::BeginScanAny(const std::vector<std::string>& terms, uint8_t mode, bool full_text,
                              ScanBuffers* buffers) {
  if (terms.size() <= 1)
    return BeginScan(terms.empty() ? std::string_view() : terms[0], mode, full_text, buffers);
  if (!d_.Opened()) return kScanNotOpen;
  buffers_ = buffers;
  // Include scans read every title (and full-text ones every content):
  // through windows they leave nothing resident and fault in no pages.
  files_windowed_ = buffers != nullptr && (full_text || mode == kModeInclude);
  d_.NoteScanBegins(buffers != nullptr, files_windowed_);
  // Terms of one length (forms converted character by character) share one
  // pass over the files. An empty term or one holding a NUL is left alone:
  // the single scan already answers those without a search.
  std::vector<ScanState> scans;
  std::vector<bool> taken(terms.size(), false);
  auto shareable = [](std::string_view t) {
    return !t.empty() && t.find('\0') == std::string_view::npos;
  };
  for (size_t k = 0; k < terms.size(); ++k) {
    if (taken[k]) continue;
    std::vector<std::string_view> group{terms[k]};
    for (size_t j = k + 1; j < terms.size() && shareable(terms[k]); ++j) {
      if (!taken[j] && terms[j].size() == terms[k].size() && shareable(terms[j])) {
        group.push_back(terms[j]);
        taken[j] = true;
      }
    }
    ScanState& s = scans.emplace_back();
    PrepareScan(s, group, mode, full_text);
    if (group.size() > 1 &&
        !(UnionPays(s.title_pattern) && (!full_text || UnionPays(s.content_pattern)))) {
      scans.pop_back();
      for (std::string_view t : group) PrepareScan(scans.emplace_back(), {t}, mode, full_text);
    }
  }
  if (scans.size() == 1) {
    term_scans_.clear();
    any_scanning_ = false;
    any_one_pass_ = true;
    scan_ = std::move(scans[0]);
    return any_hit_ = StartScan();
  }
  any_one_pass_ = false;
  term_scans_.assign(scans.size(), TermScan{});
  // The terms' scans report progress as one: only forward, and one final
  // note once the last has ended.
  any_scanning_ = true;
  any_progress_ = -1;
  for (size_t k = 0; k < scans.size(); ++k) {
    TermScan& t = term_scans_[k];
    scan_ = std::move(scans[k]);
    scan_.slot = k;
    t.next = StartScan();
    SwapScan(t);
  }
  return NextOfTerms();
}

int32_t Scanner::ContinueScanAny() {
  if (term_scans_.empty() && !any_one_pass_) return ContinueScan();
  if (!d_.Opened()) return kScanNotOpen;
  // Once ended or stopped, a scan for several terms lists nothing more (and
  // reports nothing more), whether it made one pass or several: the terms'
  // own scans may still hold hits found before a stop, already returned or
  // not.
  if (any_hit_ < 0) return kScanNoHit;
  if (any_one_pass_) return any_hit_ = ContinueScan();
  if (d_.StopRequest && d_.StopRequest->load(std::memory_order_relaxed))
    return any_hit_ = kScanNoHit;
  // Every term that stood at the hit just returned moves past it; the others
  // are already ahead.
  for (TermScan& t : term_scans_) {
    if (t.next < 0 || t.next != any_hit_) continue;
    SwapScan(t);
    t.next = ContinueScan();
    SwapScan(t);
  }
  return NextOfTerms();
}

void Scanner::SwapScan(TermScan& t) {
  std::swap(scan_, t.scan);
  std::swap(title_bulk_, t.title_bulk);
  std::swap(content_bulk_, t.content_bulk);
}

int32_t Scanner::NextOfTerms() {
  int32_t best = kScanNoHit;
  for (const TermScan& t : term_scans_)
    if (t.next >= 0 && (best < 0 || t.next < best)) best = t.next;
  any_hit_ = best;
  if (best < 0 && any_scanning_) {
    any_scanning_ = false;
    const bool stopped = d_.StopRequest && d_.StopRequest->load(std::memory_order_relaxed);
    if (d_.OnSearchProgress && !stopped) d_.OnSearchProgress(d_, -1, 0, 0);
  }
  return best;
}

Scanner::RecordSpan Scanner::ScanRecords(int32_t i) {
  const int32_t count = d_.count_;
  const RecordSpan in_place{d_.index_.data(), 0, count};
  if (!d_.scan_windowed_ || buffers_ == nullptr) return in_place;
  constexpr int32_t kWindow = ScanBuffers::kWindowRecords;
  auto& owned = buffers_->records_;
  if (!owned) owned = std::make_unique<ScanBuffers::RecordWindow>();
  ScanBuffers::RecordWindow& w = *owned;
  if (w.opening == d_.opening_ && i >= w.first && i < w.end)  // a scan going on after a hit
    return {w.bytes, w.first, w.end};
  // Windows start at fixed places: scans for several terms that take turns
  // at different places then read each window once per term, not once per
  // turn. Up to the next such place the records are read in place.
  if (i % kWindow != 0) return {d_.index_.data(), 0, std::min(count, (i / kWindow + 1) * kWindow)};
  const int32_t n = std::min(kWindow, count - i);
  w.opening = 0;
  w.first = w.end = 0;
  auto got = d_.index_file_.ReadAt(uint64_t(i) * kRecordSize, w.bytes, size_t(n) * kRecordSize);
  // A file cut short since it was opened: the rest is read in place.
  if (!got.ok() || *got < kRecordSize) return in_place;
  w.opening = d_.opening_;
  w.first = i;
  w.end = i + static_cast<int32_t>(*got / kRecordSize);
  return {w.bytes, w.first, w.end};
}

int32_t Scanner::Scan() {
  // Progress at every hundredth of the dictionary (every entry in a small
  // one): the window's bar moves as often as it can show, at no cost per entry.
  const int32_t step = std::max<int32_t>(1, d_.count_ / 100);
  int32_t i = std::max<int32_t>(scan_.cursor, 0);
  int32_t next_note = d_.OnSearchProgress ? (i + step - 1) / step * step : INT32_MAX;
  scan_stopped_ = false;
  const bool include = scan_.mode == kModeInclude, full = scan_.full_text;
  const bool prefix = scan_.mode == kModeNormal || scan_.mode == kModeExact;
  const size_t n = static_cast<size_t>(scan_.term_len);
  const size_t csize = d_.content_size_;
  while (i < d_.count_) {
    const RecordSpan span = ScanRecords(i);
    const char* rec = span.at + size_t(i - span.first) * kRecordSize;
    for (; i < span.end; ++i, rec += kRecordSize) {
      if (d_.StopRequest && d_.StopRequest->load(std::memory_order_relaxed)) return kScanNoHit;
      // Files cut short under the scan read as zeros from then on: what
      // follows would be no dictionary's.
      if ((i & 1023) == 0 && d_.Changed()) return kScanNotOpen;
      if (i == next_note) {
        if (!any_scanning_ || i > any_progress_) {
          d_.OnSearchProgress(d_, d_.Index, i, d_.count_);
          any_progress_ = i;
        }
        next_note += step;
      }
      // Most records lie wholly inside what the bulk searches already
      // passed over: settled here, without a call, in a tight run up to the
      // next record the checks above are due at (the searches do not move
      // meanwhile).
      if (prefix || include) {
        const BulkSearch& t = title_bulk_;
        const BulkSearch& c = content_bulk_;
        // Titles starting in [t_lo, t_hi) are settled; with contents, a
        // content starting in [c.lo, csize) must also end before c_min + n.
        size_t t_lo = 1, t_hi = 0;
        if (t.valid && prefix) {
          t_lo = t.lo;
          t_hi = t.cand != kNone ? t.cand : t.hi;
        } else if (t.valid && t.last_nul != kNone) {
          t_lo = t.lo;
          t_hi = t.last_nul + 1;
        }
        const bool contents = include && full;
        const bool c_known = c.valid;
        const size_t c_lo = c.lo, c_min = c.cand != kNone ? c.cand : c.hi;
        auto settled = [&](const char* p) {
          const IndexRecord r = DecodeRecord(p);
          if (r.title_offset < t_lo || r.title_offset >= t_hi) return false;
          if (!contents) return true;
          const size_t start = r.content_offset;
          if (!c_known || start < c_lo || start >= csize) return false;
          const size_t end = start + std::min<size_t>(r.content_length, csize - start);
          return end - start < n || end - n < c_min;
        };
        const auto run_end =
            static_cast<int32_t>(std::min<int64_t>({span.end, next_note, (int64_t{i} | 1023) + 1}));
        int32_t j = i;
        const char* p = rec;
        while (j < run_end && settled(p)) {
          ++j;
          p += kRecordSize;
        }
        if (j > i) {
          i = j - 1;  // the loop steps on to j, where the checks come first
          rec = p - kRecordSize;
          continue;
        }
      }
      if (MatchRecord(i, DecodeRecord(rec))) {
        if (d_.Changed()) return kScanNotOpen;
        scan_.cursor = i;
        return i;
      }
      if (scan_stopped_) return d_.Changed() ? kScanNotOpen : kScanNoHit;
    }
  }
  if (d_.OnSearchProgress && !any_scanning_) d_.OnSearchProgress(d_, -1, 0, 0);
  return d_.Changed() ? kScanNotOpen : kScanNoHit;
}

bool Scanner::MatchRecord(int32_t i, const IndexRecord& r) const {
  switch (scan_.mode) {
    case kModeNormal:
      return TitleHasPrefix(r.title_offset);
    case kModeExact:
      return TitleEquals(r.title_offset);
    case kModeInclude:
      return TitleIncludes(r.title_offset) || (scan_.full_text && ContentIncludes(i, r));
    default:
      return false;
  }
}

bool Scanner::TitleHasPrefix(uint32_t off) const {
  const size_t n = static_cast<size_t>(scan_.term_len);
  if (n == 0) return true;
  // The term holds no NUL, so it fits only inside one title: before the
  // end of the farthest, and within the longest a title can be.
  if (scan_.never || n > kMaxStringLength || off >= title_reach_ || title_reach_ - off < n)
    return false;
  BulkSearch& b = title_bulk_;
  Restart(b, off);
  for (;;) {
    if (b.cand != kNone) return b.cand == off;
    if (b.hi > off) return false;
    if (!Extend(b, ScanBuffers::kTitles, scan_.title_pattern, title_reach_ - n, title_reach_))
      return false;
  }
}

bool Scanner::TitleEquals(uint32_t off) const {
  const size_t n = static_cast<size_t>(scan_.term_len);
  const size_t size = d_.title_map_.size();
  if (off >= size) return n == 0;  // a title outside the file reads as empty
  const char* t = d_.title_map_.data() + off;
  if (n == 0) return t[0] == '\0';
  return TitleHasPrefix(off) && (size - off == n || n == kMaxStringLength || t[n] == '\0');
}

void Scanner::Restart(BulkSearch& b, size_t at) {
  if (b.valid && at >= b.lo) {
    if (b.cand != kNone ? at <= b.cand : at <= b.hi) return;  // inside what is known
    const size_t known = b.cand != kNone ? b.cand + 1 : b.hi;
    if (at - known > kForwardGap) b.run = at;
  } else {
    b.run = at;
  }
  b.valid = true;
  b.lo = b.hi = at;
  b.cand = b.last_nul = kNone;
}

const char* Scanner::Bytes(ScanBuffers::WindowKind kind, size_t lo, size_t hi, size_t chunk) const {
  const bool titles = kind == ScanBuffers::kTitles;
  if (titles && !files_windowed_) return d_.title_map_.data() + lo;
  return buffers_->Window(scan_.slot, kind)
      .Get(titles ? d_.title_file_ : d_.content_file_, d_.opening_, lo, hi,
           titles ? title_reach_ : content_reach_, chunk, d_.read_short_);
}

bool Scanner::Extend(BulkSearch& b, ScanBuffers::WindowKind kind, const gbk::BytePattern& pattern,
                     size_t last_start, size_t reach) const {
  if (b.hi > last_start) return false;
  // Long searches give way to the stop request as entries do, and end on
  // files cut short under them.
  if ((d_.StopRequest && d_.StopRequest->load(std::memory_order_relaxed)) || d_.Changed()) {
    scan_stopped_ = true;
    return false;
  }
  const size_t ahead = std::clamp(b.hi - b.run, kMinAhead, kMaxAhead);
  const size_t n = pattern.size();
  size_t to = std::min(last_start + 1, b.hi + ahead);  // starts in [hi, to)
  if (files_windowed_) {
    // What the window holds is searched first. Past it a window is read
    // only as far as the search looks ahead: little after a jump, so
    // records out of file order do not read a whole window each.
    const size_t held = buffers_->Window(scan_.slot, kind).HeldEnd(d_.opening_, b.hi);
    to = held >= b.hi + n ? std::min(to, held - n + 1)
                          : std::min(to, b.hi + buffers_->window_bytes_);
  }
  const size_t end = std::min(reach, to + n - 1);
  const char* at = Bytes(kind, b.hi, end, end - b.hi);
  size_t p = pattern.Next(at, 0, end - b.hi);
  if (p != kNone) p += b.hi;
  // Only titles end at a NUL; contents have their lengths.
  if (kind == ScanBuffers::kTitles) {
    const size_t edge = p == kNone ? to : p;
    if (size_t q = LastNul(at, 0, edge - b.hi); q != kNone) b.last_nul = b.hi + q;
  }
  if (p != kNone) {
    b.cand = p;
    b.hi = p + 1;
  } else {
    b.hi = to;
  }
  return true;
}

bool Scanner::TitleIncludes(uint32_t off) const {
  const ScanState& s = scan_;
  const size_t n = static_cast<size_t>(s.term_len);
  if (n == 0 || s.never || n > kMaxStringLength || off >= title_reach_ || title_reach_ - off < n)
    return false;
  BulkSearch& b = title_bulk_;
  Restart(b, off);
  for (;;) {
    // A NUL after the title's start ends it before the candidate (or before
    // the end of what was searched).
    if (b.last_nul != kNone && b.last_nul >= off) return false;
    if (b.cand != kNone) {
      if (b.cand - off > kMaxStringLength - n) return false;  // past the longest title
      const size_t k = b.cand - off;
      if (k == 0) return true;
      const char* title = Bytes(ScanBuffers::kTitles, off, b.cand, k);
      if (gbk::IsCharStart(std::string_view(title, k), k)) return true;
      // Inside a character of this title: the next candidate may still do.
      b.lo = b.hi = b.cand + 1;
      b.cand = b.last_nul = kNone;
      continue;
    }
    if (!Extend(b, ScanBuffers::kTitles, s.title_pattern, title_reach_ - n, title_reach_))
      return false;
  }
}

bool Scanner::ContentIncludes(int32_t i, const IndexRecord& r) const {
  const ScanState& s = scan_;
  const size_t n = static_cast<size_t>(s.term_len);
  if (n == 0 || s.never) return false;
  if (!files_windowed_) return d_.content_file_.valid() && MatchText(d_.GetContent(i));
  const size_t size = d_.content_size_;
  if (r.content_offset >= size) return false;
  const size_t start = r.content_offset;
  const size_t end = start + std::min<size_t>(r.content_length, size - start);
  if (end - start < n) return false;
  BulkSearch& b = content_bulk_;
  Restart(b, start);
  size_t nul = kNone;  // where the content ends for reading, found at its first candidate
  for (;;) {
    if (b.cand != kNone) {
      if (b.cand > end - n) return false;
      // The content whole, wherever the window stood: a record that
      // straddles its edge is read again from its start.
      const char* text = Bytes(ScanBuffers::kContents, start, end, end - start);
      if (nul == kNone) {
        const void* q = std::memchr(text, 0, end - start);
        nul = q ? start + static_cast<size_t>(static_cast<const char*>(q) - text) : end;
      }
      if (b.cand + n > nul) return false;
      const size_t at = b.cand - start;
      if (gbk::IsCharStart(std::string_view(text, at), at) &&
          (!s.content_markup || ContentMatchesAt(std::string_view(text, nul - start), at)))
        return true;
      b.lo = b.hi = b.cand + 1;
      b.cand = b.last_nul = kNone;
      continue;
    }
    if (b.hi > end - n) return false;
    if (!Extend(b, ScanBuffers::kContents, s.content_pattern, content_reach_ - n, content_reach_))
      return false;
  }
}

bool Scanner::ContentMatchesAt(std::string_view content, size_t at) const {
  const ScanState& s = scan_;
  if (s.group.empty()) return ContentWindowMatches(content, at, s.term);
  // The candidate matches one term's pattern at least; a term without
  // markup needs nothing more.
  const char* p = content.data() + at;
  const std::vector<gbk::BytePattern>& members = s.content_pattern.members();
  for (size_t k = 0; k < s.group.size(); ++k) {
    if (members[k].Matches(p) &&
        (!HasMarkup(s.group[k]) || ContentWindowMatches(content, at, s.group[k])))
      return true;
  }
  return false;
}

bool Scanner::ContentWindowMatches(std::string_view content, size_t at,
                                   std::string_view term) const {
  const ScanState& s = scan_;
  const size_t n = term.size();
  const char* base = content.data();
  window_.assign(base + at, n);
  // Paragraph ends never overlap one another, so those that touch the
  // window are found from three bytes before it, within the content.
  size_t p = at >= 3 ? at - 3 : 0;
  const size_t to = std::min(content.size(), at + n + 3);
  while (p + 4 <= to) {
    const void* q = memmem(base + p, to - p, kParagraphEnd, 4);
    if (!q) break;
    const size_t k = static_cast<size_t>(static_cast<const char*>(q) - base);
    for (size_t j = 0; j < 4; ++j)
      if (k + j >= at && k + j < at + n) window_[k + j - at] = "\r\n\r\n"[j];
    p = k + 4;
  }
  return s.ignore_case ? gbk::EqualNoCase(window_.data(), term.data(), n)
                       : std::memcmp(window_.data(), term.data(), n) == 0;
}

bool Scanner::MatchText(std::string_view c) const {
  if (scan_.group.empty()) return MatchTerm(c, scan_.term);
  for (const std::string& term : scan_.group)
    if (MatchTerm(c, term)) return true;
  return false;
}

bool Scanner::MatchTerm(std::string_view c, std::string_view term) const {
  switch (scan_.mode) {
    case kModeNormal:
      return c.size() >= term.size() && gbk::EqualNoCase(c.data(), term.data(), term.size());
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
