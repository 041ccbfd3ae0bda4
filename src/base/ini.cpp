/*
 * Parses INI text into per-line records that point into one copy of the source, so a file costs
 * one string plus fixed-size records. Load reads a file in bounded chunks, up to its first NUL or
 * kMaxFileBytes, and passes the text to Parse. Get, HasKeys and GetInt find a header by
 * case-insensitive name and scan the lines that follow until the next header. Set gives a single
 * line owned text through SetText while the other lines keep pointing into source_. Serialize
 * joins every line's text with the line end chosen at parse time.
 */
#include "base/ini.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/file.h"

namespace mireth {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // The default "\r\n" is kept for empty text or text with any CR LF; only text with LF but no CR
  // LF switches to "\n".
  if (text.find('\n') != std::string_view::npos && text.find("\r\n") == std::string_view::npos)
    ini.eol_ = "\n";
  // Text stops at its first NUL, as Load does, so Parse and Load read the same keys.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  // Callers keep files to kMaxFileBytes; the offsets hold anything 32 bits can.
  if (text.size() > UINT32_MAX) text = text.substr(0, UINT32_MAX);
  // Lines hold offsets, not views, so they must point into ini.source_ rather than the caller's
  // buffer; the vector of lines can then move freely.
  ini.source_.assign(text);
  text = ini.source_;
  size_t lines = 1;
  // Counts the LFs plus one so that lines_ is allocated once, even for junk made of many short
  // lines.
  for (const char *p = text.data(), *end = p + text.size();; ++p, ++lines) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!p) break;
  }
  ini.lines_.reserve(lines + 2);  // and room for a header and a key added
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t e = text.find('\n', pos);
    std::string_view raw = text.substr(pos, e == std::string_view::npos ? e : e - pos);
    pos = e == std::string_view::npos ? text.size() : e + 1;
    // Removing the CR keeps values in CR LF files free of a trailing CR.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line& line = ini.lines_.emplace_back();
    line.at = static_cast<uint32_t>(raw.data() - text.data());
    line.len = static_cast<uint32_t>(raw.size());
    auto name = [&](std::string_view n) {
      line.name_at = static_cast<uint32_t>(n.data() - raw.data());
      line.name_len = static_cast<uint32_t>(n.size());
    };
    std::string_view t = Trim(raw);
    // "[Mireth" without a "]" is neither a header nor a key: its name_len stays 0.
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      if (close != std::string_view::npos) {
        line.header = true;
        name(Trim(t.substr(1, close - 1)));
      }
    } else if (!t.empty() && t.front() != ';') {
      size_t eq = t.find('=');
      // A line with no "=" has no name, and "=x" gets an empty one; either way it counts as no key
      // for HasKeys.
      if (eq != std::string_view::npos) name(Trim(t.substr(0, eq)));
    }
  }
  return ini;
}

Result<IniFile> IniFile::Load(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f.ok()) {
    if (f.status().code() == Code::kNotFound) return IniFile();
    return f.status();
  }
  std::string text;
  bool cut = false;
  char buf[65536];
  // A read one byte longer than the file was at opening that comes back
  // short has met its end: a small descriptor takes two reads, not three.
  const size_t first = std::min<uint64_t>(sizeof buf, f->SizeAtOpen() + 1);
  for (uint64_t off = 0;;) {
    const size_t want = off == 0 ? first : sizeof buf;
    auto r = f->ReadAt(off, buf, want);
    if (!r.ok()) return Status(r.status().code(), path + ": " + r.status().message());
    if (*r == 0) break;
    std::string_view piece(buf, *r);
    const size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) piece = piece.substr(0, nul);
    // Keeps text up to the bound and marks it cut, so Save refuses to write back a partial file.
    if (text.size() + piece.size() > kMaxFileBytes) {
      text.append(piece.substr(0, kMaxFileBytes - text.size()));
      cut = true;
      break;
    }
    text.append(piece);
    // A NUL or a short read marks the end of the text.
    if (nul != std::string_view::npos || *r < want) break;
    off += *r;
  }
  IniFile ini = Parse(text);
  ini.cut_ = cut;
  return ini;
}

int IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].header && SameName(Name(lines_[i]), section)) return static_cast<int>(i);
  return -1;
}

bool IniFile::HasKeys(std::string_view section) const {
  int h = FindSection(section);
  if (h < 0) return false;
  for (size_t i = h + 1; i < lines_.size() && !lines_[i].header; ++i)
    if (lines_[i].name_len != 0) return true;
  return false;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  int h = FindSection(section);
  if (h < 0) return std::nullopt;
  for (size_t i = h + 1; i < lines_.size() && !lines_[i].header; ++i) {
    if (!SameName(Key(lines_[i]), key)) continue;
    std::string_view t = Text(lines_[i]);
    std::string_view v = Trim(t.substr(t.find('=') + 1));
    if (v.size() > kMaxValue) v = v.substr(0, kMaxValue);
    return std::string(v);
  }
  return std::nullopt;
}

long IniFile::GetInt(std::string_view section, std::string_view key, long fallback) const {
  auto v = Get(section, key);
  if (!v || v->empty()) return fallback;
  std::string_view s = *v;
  bool neg = false;
  if (s.front() == '-' || s.front() == '+') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The size > 2 test sends a bare "0x" down the decimal path, where the 'x' makes the result fall
  // back.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  unsigned long value = 0;
  size_t digits = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = (c | 0x20) - 'a' + 10;
    else
      return fallback;  // "7abc" is no number, not 7
    value = value * base + d;
    // Wraps the value as a 32-bit count: "4294967297" gives 1.
    value &= 0xFFFFFFFFul;  // a 32-bit reading, as profile integers are
    ++digits;
  }
  if (digits == 0) return fallback;
  // The value is read as signed 32 bits before any sign is applied: "2147483648" gives
  // -2147483648, and "-4294967295" gives -(-1) = 1.
  long r = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  return neg ? -r : r;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(key) + "=" + std::string(value);
  int h = FindSection(section);
  if (h < 0) {
    Line header;
    header.header = true;
    // The name begins after the "[".
    header.name_at = 1;
    header.name_len = static_cast<uint32_t>(section.size());
    SetText(header, "[" + std::string(section) + "]");
    lines_.push_back(header);
    h = static_cast<int>(lines_.size()) - 1;
  }
  size_t end = h + 1;
  for (; end < lines_.size() && !lines_[end].header; ++end) {
    Line& l = lines_[end];
    if (SameName(Key(l), key)) {
      // The new text begins with the key as the caller spells it, so a rewrite also takes on the
      // caller's case.
      l.name_at = 0;
      l.name_len = static_cast<uint32_t>(key.size());
      SetText(l, std::move(text));
      return;
    }
  }
  // Insert after the section's last non-blank line, keeping blank separators.
  size_t at = end;
  while (at > static_cast<size_t>(h) + 1 && Trim(Text(lines_[at - 1])).empty()) --at;
  Line line;
  line.name_len = static_cast<uint32_t>(key.size());
  SetText(line, std::move(text));
  lines_.insert(lines_.begin() + at, line);
}

std::string IniFile::Serialize() const {
  size_t size = 0;
  for (const Line& l : lines_) size += Text(l).size() + eol_.size();
  std::string out;
  out.reserve(size);
  for (const Line& l : lines_) {
    out += Text(l);
    out += eol_;
  }
  return out;
}

Status IniFile::Save(const std::string& path) const {
  // A cut file is refused before anything is written, so the file on disk stays as it was.
  if (cut_) return Status(Code::kTooLong, path + ": too large to rewrite");
  return WriteFileAtomic(path, Serialize());
}

}  // namespace mireth
