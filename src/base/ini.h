// The INI form of descriptors: sections and keys without regard to case,
// trimmed values cut at 2047 bytes, keys rewritten in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "base/text_slots.h"

namespace mireth {

// s without its leading and trailing blanks, tabs and CRs.
std::string_view Trim(std::string_view s);

class IniFile {
 public:
  static constexpr size_t kMaxValue = 2047;
  // Descriptors are a few lines; a file is read up to its first NUL, and at
  // most this much of it, so a huge or sparse one costs no more.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // A missing file loads as empty; an unreadable one is an error.
  static Result<IniFile> Load(const std::string& path);
  static IniFile Parse(std::string_view text);

  // Whether the section exists and holds at least one key.
  bool HasKeys(std::string_view section) const;
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Decimal, or hexadecimal after "0x" or "$"; fallback when missing or not
  // a number.
  long GetInt(std::string_view section, std::string_view key, long fallback) const;
  // Rewrites the key where it stands, or adds it at the end of its section
  // (the section is added at the end when missing).
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Serialize() const;
  // Atomic replacement of the file. A file that Load did not read whole
  // (it was longer than kMaxFileBytes) is refused: writing back the part
  // that was read would lose the rest.
  Status Save(const std::string& path) const;

 private:
  // Lines keep no strings of their own: a file is read for every
  // dictionary at every start, and may be junk of many short lines.
  struct Line {
    // Its text without the line end: bytes [at, at + len) of source_ as
    // read, or owned_[own] once written.
    uint32_t at = 0, len = 0;
    int32_t own = -1;
    // A header's section name or a key line's trimmed key: bytes
    // [name_at, name_at + name_len) of its text; name_len 0 for neither.
    uint32_t name_at = 0, name_len = 0;
    bool header = false;
  };
  std::string_view Text(const Line& l) const {
    return l.own >= 0 ? std::string_view(owned_[static_cast<size_t>(l.own)])
                      : std::string_view(source_).substr(l.at, l.len);
  }
  std::string_view Name(const Line& l) const { return Text(l).substr(l.name_at, l.name_len); }
  std::string_view Key(const Line& l) const { return l.header ? std::string_view() : Name(l); }
  // Gives the line a text of its own, in its slot when it has one.
  void SetText(Line& l, std::string text) { SetSlot(owned_, l.own, std::move(text)); }
  // Index of the header of a section, or -1.
  int FindSection(std::string_view section) const;

  std::vector<Line> lines_;
  std::string source_;              // the text as parsed
  std::vector<std::string> owned_;  // texts written since
  bool cut_ = false;
  std::string eol_ = "\r\n";
};

}  // namespace mireth
