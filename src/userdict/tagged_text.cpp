#include "userdict/tagged_text.h"

#include <cstring>

namespace mireth {
namespace {

constexpr size_t npos = std::string_view::npos;

// Every tag starts with "<", a byte that is rare in the text and never the
// second byte of a GBK character: memchr finds candidates at memory speed.
size_t Find(std::string_view hay, std::string_view needle, size_t from) {
  if (from > hay.size() || hay.size() - from < needle.size()) return npos;
  const char* p = hay.data() + from;
  const char* last = hay.data() + hay.size() - needle.size();  // last possible start
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, needle[0], last - p + 1));
    if (!p) return npos;
    if (std::memcmp(p + 1, needle.data() + 1, needle.size() - 1) == 0)
      return static_cast<size_t>(p - hay.data());
    ++p;
  }
  return npos;
}

}  // namespace

TaggedEntry ParseBlockBody(std::string_view body) {
  // The tags end in ">" and "<#BLOCK>" starts with "<", so no tag can run
  // from the body into the closing "<#BLOCK>": searching the body alone is
  // the same as searching body + "<#BLOCK>".
  TaggedEntry e;
  size_t hz = Find(body, kTagHz, 0);
  if (hz != npos && hz > 0) {
    e.title = body.substr(0, hz);
    size_t q = hz + kTagHz.size();
    size_t nr = Find(body, kTagNr, q);
    if (nr != npos && nr > q) {
      e.term = body.substr(q, nr - q);
      e.content = body.substr(nr + kTagNr.size());
    } else {
      e.term = body.substr(q);
    }
    return e;
  }
  size_t nr = Find(body, kTagNr, 0);
  if (nr != npos && nr > 0) {
    e.title = body.substr(0, nr);
    e.content = body.substr(nr + kTagNr.size());
  } else {
    e.title = body;
  }
  return e;
}

std::string_view TrimTrailingBreaks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
  return s.substr(0, n);
}

TaggedTextReader::TaggedTextReader(std::string_view source) : text_(source) {
  if (const void* nul = std::memchr(source.data(), 0, source.size())) {
    text_ = source.substr(0, static_cast<const char*>(nul) - source.data());
  }
  // The first "<#BLOCK>" is found here; every later one is found as the
  // end of the block before it.
  size_t first = Find(text_, kTagBlock, 0);
  if (first == npos) {
    done_ = true;
  } else {
    cursor_ = first;
  }
}

bool TaggedTextReader::Next(TaggedEntry* entry) {
  if (done_) return false;
  size_t body_start = cursor_ + kTagBlock.size();
  size_t end = Find(text_, kTagBlock, body_start);
  if (end == npos) {
    done_ = true;
    return false;
  }
  std::string_view body = text_.substr(body_start, end - body_start);
  cursor_ = end;
  if (body.empty()) {
    done_ = true;
    empty_body_ = true;
    return false;
  }
  TaggedEntry raw = ParseBlockBody(body);
  entry->title = TrimTrailingBreaks(raw.title);
  entry->term = TrimTrailingBreaks(raw.term);
  entry->content = TrimTrailingBreaks(raw.content);
  return true;
}

}  // namespace mireth
