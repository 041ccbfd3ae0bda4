#include "base/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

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
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   bool strict) {
  iconv_t cd = iconv_open(to, from);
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
  iconv_close(cd);
  if (bad) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace

std::optional<std::string> ToUtf8(std::string_view s) { return Convert("UTF-8", "GBK", s, true); }
std::optional<std::string> FromUtf8(std::string_view s) { return Convert("GBK", "UTF-8", s, true); }
std::string ToUtf8Lossy(std::string_view s) {
  return Convert("UTF-8", "GBK", s, false).value_or("");
}
std::string FromUtf8Lossy(std::string_view s) {
  return Convert("GBK", "UTF-8", s, false).value_or("");
}

}  // namespace mireth::gbk
