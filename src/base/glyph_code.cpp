#include "base/glyph_code.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/gbk.h"

namespace mireth::glyph {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is no code: codes compare byte for byte
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

bool IsScalar(uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// UTF-8 to GBK, kept open per thread: opening costs more than converting a
// line.
iconv_t ToGbk() {
  struct Cached {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    ~Cached() {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  thread_local Cached c;
  if (c.cd != reinterpret_cast<iconv_t>(-1)) iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  return c.cd;
}

std::atomic<DrawableTest> g_drawable{nullptr};

}  // namespace

void SetDrawableTest(DrawableTest test) { g_drawable.store(test, std::memory_order_release); }
bool Drawable(char32_t cp) {
  const DrawableTest test = g_drawable.load(std::memory_order_acquire);
  return test == nullptr || test(cp);
}

std::optional<char32_t> CodeValue(std::string_view inside) {
  if (inside.size() < 6 || inside.size() > 8 || inside[0] != 'U' || inside[1] != '+')
    return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 2; i < inside.size(); ++i) {
    const int d = HexDigit(inside[i]);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  if (!IsScalar(v)) return std::nullopt;
  return static_cast<char32_t>(v);
}

size_t CodeAt(std::string_view text, size_t pos, char32_t* cp) {
  if (pos + 8 > text.size() || text[pos] != '[' || text[pos + 1] != 'U' || text[pos + 2] != '+')
    return 0;
  const size_t limit = std::min(text.size(), pos + kMaxCodeLen);
  for (size_t e = pos + 7; e < limit; ++e) {
    if (text[e] != ']') continue;
    const auto v = CodeValue(text.substr(pos + 1, e - pos - 1));
    if (!v) return 0;
    *cp = *v;
    return e + 1 - pos;
  }
  return 0;
}

void AppendCode(char32_t cp, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char buf[kMaxCodeLen];
  size_t n = 0;
  buf[n++] = '[';
  buf[n++] = 'U';
  buf[n++] = '+';
  int digits = 4;
  while (digits < 6 && (cp >> (4 * digits)) != 0) ++digits;
  for (int d = digits - 1; d >= 0; --d) buf[n++] = kHex[(cp >> (4 * d)) & 0xF];
  buf[n++] = ']';
  out->append(buf, n);
}

std::string CodeFor(char32_t cp) {
  std::string s;
  AppendCode(cp, &s);
  return s;
}

bool HasCode(std::string_view gbk) {
  for (size_t p = gbk.find("[U+"); p != std::string_view::npos; p = gbk.find("[U+", p + 1)) {
    char32_t cp;
    if (CodeAt(gbk, p, &cp) != 0 && gbk::IsCharStart(gbk, p)) return true;
  }
  return false;
}

namespace {

// What the converter makes of one character: 0 when it refuses it, else
// 0x10000 | the bytes (one byte, or lead << 8 | trail).
uint32_t AskConverter(char32_t cp) {
  std::string u;
  AppendUtf8(cp, &u);
  iconv_t cd = ToGbk();
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char out[8];
  char* src = u.data();
  size_t left = u.size();
  char* dst = out;
  size_t room = sizeof(out);
  if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return 0;
  const size_t n = sizeof(out) - room;
  if (n == 1) return 0x10000 | static_cast<unsigned char>(out[0]);
  if (n == 2)
    return 0x10000 | static_cast<uint32_t>(static_cast<unsigned char>(out[0])) << 8 |
           static_cast<unsigned char>(out[1]);
  return 0;  // not one GBK character: no answer the table can hold
}

// By character of the Basic Multilingual Plane: 0 not asked yet, 1 refused,
// else AskConverter's answer. Answers never change, so racing threads
// store the same value.
std::atomic<uint32_t> g_bmp[0x10000];

}  // namespace

size_t GbkOf(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (!IsScalar(cp)) return 0;
  uint32_t e;
  if (cp < 0x10000) {
    e = g_bmp[cp].load(std::memory_order_relaxed);
    if (e == 0) {
      e = AskConverter(cp);
      if (e == 0) e = 1;
      g_bmp[cp].store(e, std::memory_order_relaxed);
    }
  } else {
    // GBK has no character beyond the plane.
    e = 1;
  }
  if (e == 1) return 0;
  if (e <= 0x100FF) {
    out[0] = static_cast<char>(e & 0xFF);
    return 1;
  }
  out[0] = static_cast<char>((e >> 8) & 0xFF);
  out[1] = static_cast<char>(e & 0xFF);
  return 2;
}

bool GbkCanWrite(char32_t cp) {
  char g[2];
  return GbkOf(cp, g) != 0;
}

size_t DecodeUtf8(const char* p, size_t left, char32_t* cp) {
  if (left == 0) return 0;
  const auto b = static_cast<unsigned char>(p[0]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t n;
  uint32_t v, min;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, v = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, v = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, v = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) return 0;
    v = (v << 6) | (c & 0x3F);
  }
  if (v < min || !IsScalar(v)) return 0;
  *cp = v;
  return n;
}

void AppendUtf8(char32_t cp, std::string* out) {
  const auto v = static_cast<uint32_t>(cp);
  if (v < 0x80) {
    out->push_back(static_cast<char>(v));
  } else if (v < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (v >> 6)));
    out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else if (v < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (v >> 12)));
    out->push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (v >> 18)));
    out->push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
  }
}

GbkText FromUtf8KeepingCodes(std::string_view utf8) {
  GbkText r;
  std::string& out = r.text;
  // Written in place, not appended a character at a time: a character
  // takes no more GBK bytes than it had UTF-8 ones, and only a kept code
  // (longer than its character) needs more room.
  out.resize(utf8.size());
  size_t w = 0;
  const char* p = utf8.data();
  size_t left = utf8.size();
  while (left > 0) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      size_t k = 1;
      while (k < left && static_cast<unsigned char>(p[k]) < 0x80) ++k;
      std::memcpy(out.data() + w, p, k);
      w += k;
      p += k;
      left -= k;
      continue;
    }
    char32_t cp;
    size_t n = DecodeUtf8(p, left, &cp);
    if (n == 0) {
      // A broken sequence: one "?" for the bytes up to the next character.
      n = 1;
      while (n < left && n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
      out[w++] = '?';
      ++r.broken;
    } else if (const size_t k = GbkOf(cp, out.data() + w); k != 0) {
      w += k;
    } else {
      std::string code;  // short enough to need no allocation
      AppendCode(cp, &code);
      ++r.kept;
      // The room grows by half at least: grown by each code's few bytes, a
      // text of many kept characters would be zeroed again for each.
      if (const size_t need = w + code.size() + (left - n); need > out.size())
        out.resize(std::max(need, out.size() + out.size() / 2));
      std::memcpy(out.data() + w, code.data(), code.size());
      w += code.size();
    }
    p += n;
    left -= n;
  }
  out.resize(w);
  return r;
}

size_t BracketAt(std::string_view text, size_t pos, std::string* code) {
  code->clear();
  if (pos >= text.size() || text[pos] != '[') return 0;
  // The code is taken whole once its end is known: a ']' that is a trail
  // byte ends nothing, so the end is found a character at a time.
  size_t i = pos + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[') return 0;
    if (c == ']') {
      code->assign(text.substr(pos + 1, i - pos - 1));
      if (i + 1 < text.size() && text[i + 1] == ']') {
        code->push_back(']');
        return i + 2 - pos;
      }
      return i + 1 - pos;
    }
    i += gbk::CharLen(text, i);
  }
  return 0;
}

std::string ToUtf8WithCodes(std::string_view text, CodeUse use, const CodeMap* map) {
  const bool mapped = map != nullptr && !map->Empty();
  const char* search = mapped ? "[" : "[U+";
  size_t at = text.find(search);
  if (at == std::string_view::npos) return gbk::ToUtf8Lossy(text);
  std::string out;
  out.reserve(gbk::Utf8Room(text.size()));
  // Each run between codes is converted straight into out.
  auto put_gbk = [&out](std::string_view run) {
    const size_t at = out.size();
    out.resize(at + gbk::Utf8Room(run.size()));
    if (char* end = gbk::ToUtf8Lossy(run, out.data() + at)) {
      out.resize(static_cast<size_t>(end - out.data()));
    } else {
      out.resize(at);
      out += gbk::ToUtf8Lossy(run);
    }
  };
  size_t done = 0;  // text[0, done) is converted
  size_t from = 0;  // a known character start at or before at
  std::string code;
  while (at != std::string_view::npos) {
    if (!gbk::IsCharStart(text.substr(from), at - from)) {
      from = at + 1;  // a trail byte: a character starts after it
      at = text.find(search, from);
      continue;
    }
    char32_t cp = 0;
    size_t len = CodeAt(text, at, &cp);
    // A control character stays written out: a terminal would obey it.
    bool give = len != 0 && !IsControl(cp);
    if (give && use == CodeUse::kReversible) {
      // Import writes back only the shortest form, and only for a character
      // GBK cannot write.
      give = !GbkCanWrite(cp) && text.substr(at, len) == CodeFor(cp);
    }
    if (len == 0 && mapped) {
      len = BracketAt(text, at, &code);
      if (len != 0) {
        const auto c = map->CharFor(code);
        give = c.has_value() && !IsControl(*c);
        if (give) cp = *c;
      }
    }
    if (give) {
      put_gbk(text.substr(done, at - done));
      AppendUtf8(cp, &out);
      done = at + len;
      from = done;
    } else {
      from = at + 1;
    }
    at = text.find(search, from);
  }
  put_gbk(text.substr(done));
  return out;
}

}  // namespace mireth::glyph
