// The user's settings: one key of a typed settings file in the text form of
// a registry export, read once at start-up and written value by value.
//
// File text is UTF-8 (people edit it by hand); texts crossing this API are
// GBK like every other text of the core. Everything the store does not know
// (other sections, other values, comments) is kept when the file is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "base/text_slots.h"

namespace mireth::prefs {

// The key every value of this program lives under.
inline constexpr std::string_view kSettingsSection = "HKEY_CURRENT_USER\\Software\\Vesk\\Mireth";
// Larger files are refused: a settings file is a few hundred bytes.
inline constexpr uint64_t kMaxSettingsFileSize = 1 << 20;

// $XDG_CONFIG_HOME/Vesk/Mireth.reg, with $HOME/.config when XDG_CONFIG_HOME
// is unset, empty or relative. Empty when no home folder can be found.
std::string SettingsFilePath();

// An open key: the parsed file held in memory. Nothing reaches the disk
// before Close.
class SettingsKey {
 public:
  // Reads the file, or starts an empty one when it does not exist.
  static Result<SettingsKey> Open(std::string path);
  // The same from text already in memory (path is only used by Close and in
  // messages).
  static Result<SettingsKey> FromText(std::string path, std::string_view text);

  // Existing value, or the default, which is then recorded as written.
  // A value of another type is an error naming it.
  Result<int32_t> ReadInt(std::string_view name, int32_t def);
  Result<std::string> ReadText(std::string_view name, std::string_view def);  // GBK
  Result<bool> ReadFlag(std::string_view name, bool def);  // any non-0 dword is true
  // As ReadFlag, but a missing value is not written back.
  Result<bool> PeekFlag(std::string_view name, bool def) const;

  void WriteInt(std::string_view name, int32_t v);  // dword, two's complement
  // GBK; bytes that are not GBK are written as '?'.
  void WriteText(std::string_view name, std::string_view gbk);
  // Text that is already UTF-8, such as a file-system path; invalid bytes
  // are written as '?'.
  void WriteUtf8Text(std::string_view name, std::string_view utf8);
  void WriteFlag(std::string_view name, bool v);

  // Writes the file atomically, creating its folder, when anything changed.
  Status Close();

  bool changed() const { return changed_; }
  const std::string& path() const { return path_; }
  // The file text as Close would write it.
  std::string Serialize() const;

 private:
  enum class Kind : uint8_t { kOther, kSection, kValue };
  enum class Type : uint8_t { kString, kDword, kOther };
  // Lines keep no strings of their own: the file may be junk of many short
  // lines, and it is read at every start.
  struct Line {
    // Its text without the line end: bytes [at, at + len) of source_ as
    // read, or owned_[own] once written.
    uint32_t at = 0, len = 0;
    int32_t own = -1;
    int32_t value = -1;  // a value line's name and data: values_[value]
    // Its line end as read: 0 for an added line or a last line without
    // one, else 1 ("\n") or 2 ("\r\n").
    uint8_t eol = 0;
    Kind kind = Kind::kOther;
    bool ours = false;          // a section line naming our key, or a value under it
    bool continuation = false;  // carries on the value line above it
    Type type = Type::kOther;
    uint32_t dword = 0;
  };
  // Unescaped text of a value: bytes [at, at + len) of value_text_ as read,
  // or owned_[own] once written. A file of many values then makes no
  // string per value.
  struct Piece {
    uint32_t at = 0, len = 0;
    int32_t own = -1;
  };
  struct Value {
    Piece name;
    Piece str;  // string data, UTF-8 as read
  };
  std::string_view Get(const Piece& p) const {
    return p.own >= 0 ? std::string_view(owned_[static_cast<size_t>(p.own)])
                      : std::string_view(value_text_.data() + p.at, p.len);
  }
  // Gives the piece a text of its own, in its slot when it has one.
  void Set(Piece& p, std::string_view text) { SetSlot(owned_, p.own, std::string(text)); }
  std::string_view Text(const Line& l) const {
    return l.own >= 0 ? std::string_view(owned_[static_cast<size_t>(l.own)])
                      : std::string_view(source_.data() + l.at, l.len);
  }
  // Gives the line a text of its own.
  void SetText(Line& l, std::string text) { SetSlot(owned_, l.own, std::move(text)); }

  // Index of the line holding the value (the last one wins, as on import), or -1.
  int Find(std::string_view name) const;
  // Sets the value line to the given data, adding it when missing.
  void Put(std::string_view name, Type type, uint32_t dword, std::string_view utf8);
  Status TypeError(std::string_view name, std::string_view expected) const;

  std::string path_;
  std::vector<Line> lines_;
  std::string source_;              // the file as read, after any byte-order mark
  std::vector<std::string> owned_;  // texts written since
  std::string value_text_;          // values' names and data as read, unescaped
  std::vector<Value> values_;
  std::string eol_ = "\n";
  bool bom_ = false;
  bool has_header_ = false;
  bool changed_ = false;
};

// Font sizes in points are read into this range: a stored size outside it
// (a hand-edited or damaged file) would overflow the drawing's pixel sums.
// The top is the largest size a font dialog offers to type.
inline constexpr int32_t kMinFontSize = 1;
inline constexpr int32_t kMaxFontSize = 1638;

// The main window's settings fields, with their defaults.
struct Settings {
  uint8_t Language = 0;
  uint8_t SearchMode = 0;  // stored as "SearchType"
  int32_t DispType = 0;
  std::string FontName = "MS Sans Serif";
  int32_t FontSize = 9;
  int32_t FontColor = 0;
  int32_t FontCharset = 1;
  int32_t BgColor = 16777215;
  std::string LvFontName = "MS Sans Serif";
  int32_t LvFontSize = 9;
  int32_t LvFontColor = 0;
  int32_t LvFontCharset = 1;
  int32_t LvBgColor = 16777215;
  int32_t KeyColor = 128;
  int32_t JumpColor = 8421440;
  int32_t HisNum = 50;
  bool AlwaysOnTop = false;
  bool DispFw = false;
  bool SearchAll = false;
  // Lookups find the term in both scripts. Absent means on, and is not
  // written back, so a file that never had it stays as it was.
  bool SearchVariants = true;
  // Chinese punctuation kept off line starts (and opening brackets off line
  // ends) in the content view and its printouts; absent means on, as above.
  bool LineBreakRule = true;
};

struct VersionInfo {
  std::string text;     // " V3.0.12(build:127)", or "()" without a version
  uint32_t number = 0;  // major * 65536 + minor
};
// The program's own version, from the build.
VersionInfo GetVersionText();
VersionInfo FormatVersion(int major, int minor, int release, int build);

// Reads every setting in start-up order, writing missing defaults and the
// running program's path (a file-system path, UTF-8) and version; one write
// at the end, and only when something changed. On error out is untouched
// and so is the file.
Status ReadSettings(const std::string& path, const std::string& exe_file, uint32_t version_number,
                    Settings* out);
// The values written when the window closes; not Language, SearchType,
// DispType or HisNum.
Status WriteDisplaySettings(const std::string& path, const Settings& s);
Status WriteHisNum(const std::string& path, int32_t his_num);
Status WriteLanguage(const std::string& path, uint8_t language);
Status WriteSearchType(const std::string& path, uint8_t search_mode);
Status WriteSearchVariants(const std::string& path, bool on);
Status WriteLineBreakRule(const std::string& path, bool on);

}  // namespace mireth::prefs
