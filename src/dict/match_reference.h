// Matching one entry at a time, straight from the definitions and from the
// file bytes alone: what every faster scan must agree with. For tests and
// fuzz targets only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "dict/format.h"
#include "dict/fzd.h"

namespace mireth::reference {

struct Files {
  std::string_view idx, tit, nr;
};

inline int32_t Count(const Files& f) {
  return static_cast<int32_t>(std::min<size_t>(f.idx.size() / kRecordSize, kMaxEntries));
}

inline IndexRecord RecordAt(const Files& f, int32_t i) {
  return DecodeRecord(f.idx.data() + size_t(i) * kRecordSize);
}

// From the offset to the next NUL or the end of the file, at most the
// longest title a record can describe.
inline std::string Title(const Files& f, int32_t i) {
  uint32_t off = RecordAt(f, i).title_offset;
  if (off >= f.tit.size()) return {};
  std::string_view t = f.tit.substr(off, kMaxStringLength);
  return std::string(t.substr(0, t.find('\0')));
}

// The bytes inside the file, up to the first NUL, paragraph ends as CR LF CR LF.
inline std::string Content(const Files& f, int32_t i) {
  IndexRecord r = RecordAt(f, i);
  if (r.content_offset >= f.nr.size()) return {};
  std::string c(f.nr.substr(r.content_offset, r.content_length));
  c.resize(std::min(c.size(), c.find('\0')));
  for (size_t p = 0; (p = c.find(kParagraphEnd, p)) != std::string::npos; p += 4)
    c.replace(p, 4, "\r\n\r\n");
  return c;
}

inline bool MatchText(std::string_view text, std::string_view term, uint8_t mode,
                      bool ignore_case) {
  switch (mode) {
    case kModeNormal:
      return text.size() >= term.size() && gbk::EqualNoCase(text.data(), term.data(), term.size());
    case kModeExact:
      return gbk::EqualNoCase(text, term);
    case kModeInclude:
      return (ignore_case ? gbk::FindNoCase(text, term) : gbk::FindExact(text, term)) !=
             std::string_view::npos;
    default:
      return false;
  }
}

// Every entry that matches, in index order.
inline std::vector<int32_t> Hits(const Files& f, std::string_view term, uint8_t mode, bool full,
                                 bool ignore_case) {
  if (full) mode = kModeInclude;
  std::vector<int32_t> hits;
  for (int32_t i = 0; i < Count(f); ++i) {
    if (MatchText(Title(f, i), term, mode, ignore_case) ||
        (full && MatchText(Content(f, i), term, mode, ignore_case)))
      hits.push_back(i);
  }
  return hits;
}

}  // namespace mireth::reference
