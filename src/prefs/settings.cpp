/*
 * Keeps the program's settings in a text file laid out as a registry export, changing only the
 * lines it owns and keeping everything else byte for byte. Open reads the file with a size bound.
 * FromText splits it into Line records that point into source_, and Value records whose unescaped
 * names and strings point into value_text_; lines in the kSettingsSection section are marked as
 * ours. Reads find a value with Find, where the last match wins, and hand missing values to Put,
 * which rewrites or inserts lines and sets changed_. Close serializes and writes atomically only
 * when changed_ is set. ReadSettings and each Write helper open, touch values and close in one
 * call, so each is a full read-modify-write of the file.
 */
#include "prefs/settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file.h"
#include "base/gbk.h"

namespace mireth::prefs {
namespace {

// Written in front of the file by Serialize when no header line was read, and quoted in the error
// for a file that starts with something else.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Only ASCII letters are folded; bytes of 0x80 and above, such as UTF-8 sequences, must match
// exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Registry names ignore ASCII case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// A trailing '\r' is stripped as well, but a leading one is kept.
std::string_view Trim(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b != e && (*b == ' ' || *b == '\t')) ++b;
  while (e != b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) --e;
  return {b, static_cast<size_t>(e - b)};
}

// Reads a quoted string starting at s[0] == '"'. Only \" and \\ are escapes;
// any other backslash is kept as typed, since hand-written paths hold them.
// Returns the length consumed including both quotes, or 0 when unterminated.
// Appends to out.
size_t Unquote(std::string_view s, std::string* out) {
  // Runs between escapes are copied whole, found with memchr: the file is
  // read at every start.
  const char* base = s.data();
  // from is the start of text not yet copied; at is where the next search begins. Both start past
  // the opening quote. For `"a\"b"` the first pass finds the quote at 3 and the backslash at 2,
  // appends "a", and sets from=3, at=4. The second pass finds the quote at 5 and no backslash,
  // appends "\"b", and returns 6, giving a"b.
  size_t from = 1, at = 1;
  for (;;) {
    const void* quote = std::memchr(base + at, '"', s.size() - at);
    const size_t q = quote ? static_cast<size_t>(static_cast<const char*>(quote) - base) : s.size();
    // The backslash search stops at the quote, so a backslash after the closing quote is never
    // taken as an escape.
    const void* slash = std::memchr(base + at, '\\', q - at);
    if (!slash) {
      out->append(s.substr(from, q - from));
      // Without a closing quote the rest is still appended; the caller must drop it when 0 comes
      // back.
      return quote ? q + 1 : 0;
    }
    const size_t b = static_cast<size_t>(static_cast<const char*>(slash) - base);
    if (b + 1 < s.size() && (s[b + 1] == '"' || s[b + 1] == '\\')) {
      out->append(s.substr(from, b - from));
      from = b + 1;  // the escaped character starts the next run
      at = b + 2;
    } else {
      // A lone backslash stays inside the current run; the search just moves past it.
      at = b + 1;
    }
  }
}

// Escapes exactly the two characters Unquote understands, so Unquote(Quote(s)) gives s back.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A control character in a value would end the line or, as NUL, make the
// whole file unreadable next time; the form has no escape for them.
std::string NoControls(std::string s) {
  for (char& c : s) {
    // Tab is kept, and DEL is replaced along with the C0 controls.
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) c = '?';
  }
  return s;
}

bool ParseDword(std::string_view data, uint32_t* v) {
  if (!StartsWithNoCase(data, "dword:")) return false;
  std::string_view hex = data.substr(6);
  // At most 8 hex digits, so n * 16 cannot overflow 32 bits; "dword:c" reads as 12.
  if (hex.empty() || hex.size() > 8) return false;
  uint32_t n = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (Lower(c) >= 'a' && Lower(c) <= 'f') {
      d = Lower(c) - 'a' + 10;
    } else {
      return false;
    }
    n = n * 16 + static_cast<uint32_t>(d);
  }
  *v = n;
  return true;
}

std::string DwordText(uint32_t v) {
  char buf[16];
  // Always 8 lowercase digits: 12 gives "dword:0000000c" and -1 from WriteInt gives
  // "dword:ffffffff"; 16 bytes hold the 14 characters and the NUL.
  std::snprintf(buf, sizeof buf, "dword:%08x", v);
  return buf;
}

// Invalid sequences become '?', so the file stays UTF-8 text.
std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; a continuation
    // byte or 0xf8 and above gives 0, which is invalid.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    // Starts the code point from the payload bits of the lead byte.
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xc0) == 0x80;
      cp = (cp << 6) | (c & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (ok) {
      // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
      // below 0x80, so it is rejected as overlong.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

// Creates each prefix that ends at a '/' or at the end, so "/a/b" tries "/a" and then "/a/b".
// Starting at 1 skips the empty prefix in front of a leading '/'. A failed MakeDir is an error
// only if the folder still does not exist afterwards.
Status MakeDirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (DirExists(part)) continue;
    Status s = MakeDir(part);
    if (!s.ok() && !DirExists(part)) return s;
  }
  return Status::Ok();
}

}  // namespace

std::string SettingsFilePath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and so is an empty one.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the password entry of the current user.
    if (home == nullptr || home[0] == '\0') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] == '\0') return {};
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  return base + "/Vesk/Mireth.reg";
}

Result<SettingsKey> SettingsKey::Open(std::string path) {
  // SettingsFilePath returns empty when no home folder is found.
  if (path.empty()) {
    return Status::InvalidArgument(
        "no settings file: neither XDG_CONFIG_HOME nor HOME names a folder");
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file opens as an empty key; nothing is created unless a later change reaches
    // Close.
    if (errno == ENOENT) return FromText(std::move(path), {});
    return Status::IOError("settings file " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return Status::IOError("settings file " + path + " is a folder");
  auto file = File::OpenRead(path);
  if (!file.ok()) return Status::IOError("settings file " + file.status().message());
  const std::string too_big = "settings file " + path + " is larger than " +
                              std::to_string(kMaxSettingsFileSize / (1 << 20)) +
                              " MB; it is not a settings file";
  auto size = file->Size();
  if (!size.ok()) return size.status();
  if (*size > kMaxSettingsFileSize) return Status::Corruption(too_big);
  // The size may grow after the check; the read itself stays bounded.
  std::string text(kMaxSettingsFileSize + 1, '\0');
  size_t got = 0;
  // ReadAt may return less than asked; reading stops on 0, taken as end of file, or when the
  // buffer is full.
  while (got < text.size()) {
    auto n = file->ReadAt(got, text.data() + got, text.size() - got);
    if (!n.ok()) return Status::IOError("settings file " + n.status().message());
    if (*n == 0) break;
    got += *n;
  }
  if (got > kMaxSettingsFileSize) return Status::Corruption(too_big);
  text.resize(got);
  return FromText(std::move(path), text);
}

namespace {
// Reserved slots for the lines and values a session may add.
constexpr size_t kRoomForAdded = 8;
}  // namespace

Result<SettingsKey> SettingsKey::FromText(std::string path, std::string_view text) {
  SettingsKey key;
  key.path_ = std::move(path);
  auto bad = [&](const std::string& why) {
    return Status::Corruption("settings file " + key.path_ + " " + why);
  };
  // Both UTF-16 byte-order marks are refused rather than read as junk.
  if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) {
    return bad("is UTF-16 text; save it as UTF-8");
  }
  // A UTF-8 mark is remembered so Serialize writes it back; offsets are taken after it.
  if (text.starts_with("\xef\xbb\xbf")) {
    key.bom_ = true;
    text.remove_prefix(3);
  }
  if (text.find('\0') != std::string_view::npos) return bad("is not a text file");

  bool in_ours = false;
  size_t crlf = 0, lf = 0;  // lines added follow what most lines use
  bool continues = false;   // the last line ended a non-string value with '\'
  bool seen_content = false;
  // Lines are built in place, with room for the few values a session adds
  // (a section header, a blank line and a handful of values) so that adding
  // them does not move every line: the file is read at every start, and may
  // be junk of many short lines.
  size_t breaks = 0, quoted = text.starts_with('"');  // lines, and those that may be values
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p != end; ++p, ++breaks) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!p) break;
    quoted += p + 1 != end && p[1] == '"';
  }
  key.lines_.reserve(breaks + 1 + kRoomForAdded);
  key.values_.reserve(quoted + kRoomForAdded);
  // text is rebound to the stored copy, so each line's at offset indexes source_.
  key.source_.assign(text);
  text = key.source_;
  // Unescaped texts are never longer than the file.
  key.value_text_.reserve(text.size());
  std::string& pieces = key.value_text_;
  const char* const stop = text.data() + text.size();
  for (const char* p = text.data(); p != stop;) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
    const char* e = nl ? nl : stop;
    Line& line = key.lines_.emplace_back();
    if (nl) {
      line.eol = 1;
      // A "\r\n" line gets eol 2, and its '\r' is left out of the line text.
      if (e != p && e[-1] == '\r') {
        --e;
        line.eol = 2;
      }
      ++(line.eol == 2 ? crlf : lf);
    }
    line.at = static_cast<uint32_t>(p - text.data());
    line.len = static_cast<uint32_t>(e - p);
    const std::string_view t = Trim(std::string_view(p, line.len));
    p = nl ? nl + 1 : stop;
    // Lines after a value that ended with '\' are kept verbatim and never parsed as sections or
    // values; the run lasts while each line ends with '\'.
    if (continues) {
      line.continuation = true;
      continues = t.ends_with('\\');
      continue;
    }
    // Blank lines and ';' comments may come first. The first other line must be a header or a '['
    // section. A file that starts "hello" is refused; one that starts with a section is accepted,
    // and Serialize later adds kHeader.
    if (!t.empty() && t.front() != ';' && !seen_content) {
      // Refuse to read, and later overwrite, a file that is something else.
      seen_content = true;
      if (t.starts_with("Windows Registry Editor Version ") || t == "REGEDIT4") {
        key.has_header_ = true;
      } else if (t.front() != '[') {
        return bad("does not start like a registry export (\"" + std::string(kHeader) + "\")");
      }
    }
    if (t.starts_with('[')) {
      line.kind = Kind::kSection;
      // A malformed header still ends the section above it.
      line.ours = t.ends_with(']') && SameName(t.substr(1, t.size() - 2), kSettingsSection);
      in_ours = line.ours;
    } else if (t.starts_with('"')) {
      const size_t name_at = pieces.size();
      size_t used = Unquote(t, &pieces);
      std::string_view rest = used ? Trim(t.substr(used)) : std::string_view();
      if (!used || !rest.starts_with('=')) {
        // The line stays kOther and is written back unchanged.
        pieces.resize(name_at);  // not a value's name after all
      } else {
        line.kind = Kind::kValue;
        line.ours = in_ours;
        line.value = static_cast<int32_t>(key.values_.size());
        Value& v = key.values_.emplace_back();
        v.name = {static_cast<uint32_t>(name_at), static_cast<uint32_t>(pieces.size() - name_at)};
        const std::string_view data = Trim(rest.substr(1));
        if (data.starts_with('"')) {
          const size_t str_at = pieces.size();
          // The string piece is recorded even when the data is not a clean string.
          size_t n = Unquote(data, &pieces);
          v.str = {static_cast<uint32_t>(str_at), static_cast<uint32_t>(pieces.size() - str_at)};
          // The data is a string only when the closing quote ends it exactly; `"x"junk` stays
          // kOther.
          if (n == data.size()) line.type = Type::kString;
        } else if (ParseDword(data, &line.dword)) {
          line.type = Type::kDword;
        }
        if (line.type == Type::kOther) continues = data.ends_with('\\');
      }
    }
  }
  if (crlf > lf) key.eol_ = "\r\n";
  return key;
}

int SettingsKey::Find(std::string_view name) const {
  // Scanning from the end makes the last duplicate win. Only values in our section count, and
  // names match ignoring ASCII case.
  for (int i = static_cast<int>(lines_.size()) - 1; i >= 0; --i) {
    const Line& l = lines_[i];
    if (l.kind == Kind::kValue && l.ours && SameName(Get(values_[size_t(l.value)].name), name))
      return i;
  }
  return -1;
}

Status SettingsKey::TypeError(std::string_view name, std::string_view expected) const {
  return Status::Corruption("setting \"" + std::string(name) + "\" is not " +
                            std::string(expected) + " in " + path_);
}

void SettingsKey::Put(std::string_view name, Type type, uint32_t dword, std::string_view utf8) {
  const std::string data = type == Type::kDword ? DwordText(dword) : Quote(utf8);
  int i = Find(name);
  if (i >= 0) {
    Line& l = lines_[i];
    // Comparing what would be read back, not the text, so a hand-written
    // "dword:c" is not rewritten as the same 12.
    Value& v = values_[size_t(l.value)];
    // An unchanged value leaves changed_ alone, so reading settings that are all present rewrites
    // nothing.
    if (l.type == type && (type == Type::kDword ? l.dword == dword : Get(v.str) == utf8)) return;
    // The name is re-quoted from its text as read, so its spelling and case in the file are kept.
    SetText(l, Quote(Get(v.name)) + "=" + data);
    l.type = type;
    l.dword = dword;
    Set(v.str, utf8);
    // The new data fits on one line, so the continuation lines of the old value are removed.
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].continuation) ++end;
    lines_.erase(lines_.begin() + i + 1, lines_.begin() + end);
    changed_ = true;
    return;
  }

  Line line;
  line.kind = Kind::kValue;
  line.ours = true;
  line.value = static_cast<int32_t>(values_.size());
  Value& v = values_.emplace_back();
  Set(v.name, name);
  Set(v.str, utf8);
  line.type = type;
  line.dword = dword;
  SetText(line, Quote(name) + "=" + data);

  int section = -1;
  // New values go under the last header naming our section, matching Find's last-wins rule.
  for (int k = static_cast<int>(lines_.size()) - 1; k >= 0; --k) {
    if (lines_[k].kind == Kind::kSection && lines_[k].ours) {
      section = k;
      break;
    }
  }
  size_t at;
  if (section < 0) {
    // A blank line is put before a new section unless the file is empty or already ends blank.
    if (!lines_.empty() && !Trim(Text(lines_.back())).empty()) lines_.push_back(Line{});
    Line header;
    header.kind = Kind::kSection;
    header.ours = true;
    SetText(header, "[" + std::string(kSettingsSection) + "]");
    lines_.push_back(std::move(header));
    at = lines_.size();
  } else {
    // After the section's last value, so comments and blank lines that lead
    // into the next section stay with it.
    at = section + 1;
    // Stops at the next section header, even a malformed one.
    for (size_t k = at; k < lines_.size() && lines_[k].kind != Kind::kSection; ++k) {
      if (lines_[k].kind == Kind::kValue || lines_[k].continuation) at = k + 1;
    }
  }
  lines_.insert(lines_.begin() + at, std::move(line));
  changed_ = true;
}

Result<int32_t> SettingsKey::ReadInt(std::string_view name, int32_t def) {
  int i = Find(name);
  if (i < 0) {
    // A missing value is written with the default, which sets changed_ for Close.
    WriteInt(name, def);
    return def;
  }
  if (lines_[i].type != Type::kDword) return TypeError(name, "a number (dword)");
  // Dwords above 0x7fffffff come back negative: ffffffff reads as -1.
  return static_cast<int32_t>(lines_[i].dword);
}

Result<bool> SettingsKey::ReadFlag(std::string_view name, bool def) {
  int i = Find(name);
  if (i < 0) {
    WriteFlag(name, def);
    return def;
  }
  if (lines_[i].type != Type::kDword) return TypeError(name, "a flag (dword)");
  return lines_[i].dword != 0;
}

Result<bool> SettingsKey::PeekFlag(std::string_view name, bool def) const {
  int i = Find(name);
  if (i < 0) return def;
  if (lines_[i].type != Type::kDword) return TypeError(name, "a flag (dword)");
  return lines_[i].dword != 0;
}

Result<std::string> SettingsKey::ReadText(std::string_view name, std::string_view def) {
  int i = Find(name);
  if (i < 0) {
    WriteText(name, def);
    return std::string(def);
  }
  if (lines_[i].type != Type::kString) return TypeError(name, "a text (string)");
  // The stored UTF-8 is converted to GBK; text GBK cannot hold is an error, not a lossy result.
  std::optional<std::string> g = gbk::FromUtf8(Get(values_[size_t(lines_[i].value)].str));
  if (!g) return TypeError(name, "UTF-8 text that GBK can hold");
  return *std::move(g);
}

void SettingsKey::WriteInt(std::string_view name, int32_t v) {
  Put(name, Type::kDword, static_cast<uint32_t>(v), {});
}

void SettingsKey::WriteFlag(std::string_view name, bool v) {
  Put(name, Type::kDword, v ? 1 : 0, {});
}

void SettingsKey::WriteText(std::string_view name, std::string_view gbk) {
  // GBK is converted lossily to UTF-8, then control characters become '?'.
  Put(name, Type::kString, 0, NoControls(gbk::ToUtf8Lossy(gbk)));
}

void SettingsKey::WriteUtf8Text(std::string_view name, std::string_view utf8) {
  Put(name, Type::kString, 0, NoControls(ValidUtf8(utf8)));
}

std::string SettingsKey::Serialize() const {
  // Upper bound: 3 bytes of mark, the header and two line ends, then each line's text plus the
  // longer of its own end and eol_.
  size_t size = 3 + kHeader.size() + 2 * eol_.size();
  for (const Line& l : lines_) size += Text(l).size() + std::max<size_t>(l.eol, eol_.size());
  // Written in place, sized once: the file may be many lines.
  std::string out(size, '\0');
  char* w = out.data();
  auto put = [&w](std::string_view piece) {
    // An empty piece is skipped so memcpy never gets its pointer.
    if (!piece.empty()) std::memcpy(w, piece.data(), piece.size());
    w += piece.size();
  };
  if (bom_) put("\xef\xbb\xbf");
  if (!has_header_) {
    put(kHeader);
    put(eol_);
    put(eol_);
  }
  // Indexed by Line::eol, so an added line, or a last line read without an end, gets eol_.
  // "a\r\nb" has one CRLF line and no LF lines, so it becomes "a\r\nb\r\n".
  const std::string_view ends[] = {eol_, "\n", "\r\n"};
  for (const Line& l : lines_) {
    put(Text(l));
    put(ends[l.eol]);
  }
  // Trims the bound down to what was written.
  out.resize(static_cast<size_t>(w - out.data()));
  return out;
}

Status SettingsKey::Close() {
  if (!changed_) return Status::Ok();
  const std::string dir(DirName(path_));
  // The folder is created only when it is missing.
  if (!dir.empty() && !DirExists(dir)) {
    Status s = MakeDirs(dir);
    if (!s.ok()) return Status::IOError("cannot create the settings folder: " + s.message());
  }
  Status s = WriteFileAtomic(path_, Serialize());
  if (!s.ok()) return Status::IOError("cannot write the settings file: " + s.message());
  // Cleared only after a successful write, so a failed Close can be retried with the same changes.
  changed_ = false;
  return Status::Ok();
}

VersionInfo FormatVersion(int major, int minor, int release, int build) {
  VersionInfo v;
  v.text = " V" + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(release) + "(build:" + std::to_string(build) + ")";
  // Major and minor are kept to 16 bits each, and release and build appear only in the text. 3, 0,
  // 12, 127 gives " V3.0.12(build:127)" and 196608.
  v.number =
      (static_cast<uint32_t>(major) & 0xffff) << 16 | (static_cast<uint32_t>(minor) & 0xffff);
  return v;
}

VersionInfo GetVersionText() {
#if defined(MIRETH_VERSION_MAJOR) && defined(MIRETH_VERSION_MINOR)
  // "+ 0" keeps a version part that CMake left empty compiling, as 0.
  return FormatVersion(MIRETH_VERSION_MAJOR + 0, MIRETH_VERSION_MINOR + 0, MIRETH_VERSION_PATCH + 0,
                       MIRETH_VERSION_TWEAK + 0);
#else
  return {"()", 0};
#endif
}

namespace {

// The field's current value is the default, so callers fill it before the call.
Status Get(SettingsKey& key, std::string_view name, int32_t* field) {
  auto r = key.ReadInt(name, *field);
  MIRETH_RETURN_IF_ERROR(r);
  *field = *r;
  return Status::Ok();
}

// A byte field keeps the low byte of what is stored, as any byte is allowed.
Status Get(SettingsKey& key, std::string_view name, uint8_t* field) {
  auto r = key.ReadInt(name, *field);
  MIRETH_RETURN_IF_ERROR(r);
  *field = static_cast<uint8_t>(*r);
  return Status::Ok();
}

Status Get(SettingsKey& key, std::string_view name, bool* field) {
  auto r = key.ReadFlag(name, *field);
  MIRETH_RETURN_IF_ERROR(r);
  *field = *r;
  return Status::Ok();
}

Status Get(SettingsKey& key, std::string_view name, std::string* field) {
  auto r = key.ReadText(name, *field);
  MIRETH_RETURN_IF_ERROR(r);
  *field = *std::move(r);
  return Status::Ok();
}

}  // namespace

Status ReadSettings(const std::string& path, const std::string& exe_file, uint32_t version_number,
                    Settings* out) {
  auto key = SettingsKey::Open(path);
  MIRETH_RETURN_IF_ERROR(key);
  Settings s;
  // Values missing from the file are appended in this order, so the reads set the order of a new
  // file.
  MIRETH_RETURN_IF_ERROR(Get(*key, "Language", &s.Language));
  // ExeFile and Version are written at each start, but Put leaves the file alone when they are
  // unchanged.
  key->WriteUtf8Text("ExeFile", exe_file);
  key->WriteInt("Version", static_cast<int32_t>(version_number));
  MIRETH_RETURN_IF_ERROR(Get(*key, "SearchType", &s.SearchMode));
  MIRETH_RETURN_IF_ERROR(Get(*key, "DispType", &s.DispType));
  MIRETH_RETURN_IF_ERROR(Get(*key, "FontName", &s.FontName));
  MIRETH_RETURN_IF_ERROR(Get(*key, "FontSize", &s.FontSize));
  MIRETH_RETURN_IF_ERROR(Get(*key, "FontColor", &s.FontColor));
  MIRETH_RETURN_IF_ERROR(Get(*key, "FontCharset", &s.FontCharset));
  MIRETH_RETURN_IF_ERROR(Get(*key, "BgColor", &s.BgColor));
  MIRETH_RETURN_IF_ERROR(Get(*key, "LvFontName", &s.LvFontName));
  MIRETH_RETURN_IF_ERROR(Get(*key, "LvFontSize", &s.LvFontSize));
  MIRETH_RETURN_IF_ERROR(Get(*key, "LvFontColor", &s.LvFontColor));
  MIRETH_RETURN_IF_ERROR(Get(*key, "LvFontCharset", &s.LvFontCharset));
  MIRETH_RETURN_IF_ERROR(Get(*key, "LvBgColor", &s.LvBgColor));
  MIRETH_RETURN_IF_ERROR(Get(*key, "KeyColor", &s.KeyColor));
  MIRETH_RETURN_IF_ERROR(Get(*key, "JumpColor", &s.JumpColor));
  MIRETH_RETURN_IF_ERROR(Get(*key, "HisNum", &s.HisNum));
  MIRETH_RETURN_IF_ERROR(Get(*key, "AlwaysOnTop", &s.AlwaysOnTop));
  MIRETH_RETURN_IF_ERROR(Get(*key, "DispFw", &s.DispFw));
  MIRETH_RETURN_IF_ERROR(Get(*key, "SearchAll", &s.SearchAll));
  // A peek, so an absent value stays absent in the file.
  auto variants = key->PeekFlag("SearchVariants", s.SearchVariants);
  MIRETH_RETURN_IF_ERROR(variants);
  s.SearchVariants = *variants;
  auto line_break = key->PeekFlag("LineBreakRule", s.LineBreakRule);
  MIRETH_RETURN_IF_ERROR(line_break);
  s.LineBreakRule = *line_break;
  // Any error above returns before Close, leaving both the file and out untouched. Close comes
  // before the clamping, so the stored sizes are kept as they are.
  MIRETH_RETURN_IF_ERROR(key->Close());
  // Font sizes are clamped only in memory: 0 becomes 1 and 5000 becomes 1638.
  s.FontSize = std::clamp(s.FontSize, kMinFontSize, kMaxFontSize);
  s.LvFontSize = std::clamp(s.LvFontSize, kMinFontSize, kMaxFontSize);
  *out = std::move(s);
  return Status::Ok();
}

Status WriteDisplaySettings(const std::string& path, const Settings& s) {
  auto key = SettingsKey::Open(path);
  MIRETH_RETURN_IF_ERROR(key);
  // One Open and Close for all the values; only values that differ from the file set changed_.
  key->WriteText("FontName", s.FontName);
  key->WriteInt("FontSize", s.FontSize);
  key->WriteInt("FontColor", s.FontColor);
  key->WriteInt("BgColor", s.BgColor);
  key->WriteInt("FontCharset", s.FontCharset);
  key->WriteText("LvFontName", s.LvFontName);
  key->WriteInt("LvFontSize", s.LvFontSize);
  key->WriteInt("LvFontColor", s.LvFontColor);
  key->WriteInt("LvBgColor", s.LvBgColor);
  key->WriteInt("KeyColor", s.KeyColor);
  key->WriteInt("JumpColor", s.JumpColor);
  key->WriteInt("LvFontCharset", s.LvFontCharset);
  key->WriteFlag("AlwaysOnTop", s.AlwaysOnTop);
  key->WriteFlag("DispFw", s.DispFw);
  key->WriteFlag("SearchAll", s.SearchAll);
  return key->Close();
}

namespace {

Status WriteOne(const std::string& path, std::string_view name, int32_t v) {
  auto key = SettingsKey::Open(path);
  MIRETH_RETURN_IF_ERROR(key);
  key->WriteInt(name, v);
  return key->Close();
}

}  // namespace

Status WriteHisNum(const std::string& path, int32_t his_num) {
  return WriteOne(path, "HisNum", his_num);
}
Status WriteLanguage(const std::string& path, uint8_t language) {
  // The byte widens to int32, so it is stored as a dword from 0 to 255.
  return WriteOne(path, "Language", language);
}
Status WriteSearchType(const std::string& path, uint8_t search_mode) {
  return WriteOne(path, "SearchType", search_mode);
}
namespace {

Status WriteOneFlag(const std::string& path, std::string_view name, bool on) {
  auto key = SettingsKey::Open(path);
  MIRETH_RETURN_IF_ERROR(key);
  key->WriteFlag(name, on);
  return key->Close();
}

}  // namespace

Status WriteSearchVariants(const std::string& path, bool on) {
  return WriteOneFlag(path, "SearchVariants", on);
}
Status WriteLineBreakRule(const std::string& path, bool on) {
  return WriteOneFlag(path, "LineBreakRule", on);
}

}  // namespace mireth::prefs
