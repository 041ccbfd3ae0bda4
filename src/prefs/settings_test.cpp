/*
 * Tests for the settings store, which keeps the program's options as values in one registry-export
 * text file. ReadSettings fills a Settings from that file, adds any missing defaults and records
 * the program path and version. The Write* functions and SettingsKey change single values while
 * keeping everything else in the file byte for byte. Each test works in its own TempDir, or points
 * XDG_CONFIG_HOME or HOME at it through EnvGuard, so no test touches the user's real settings. The
 * helpers below read, write and inspect the files between the calls being tested.
 */
#include "prefs/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/file.h"
#include "testing/temp_dir.h"

namespace mireth::prefs {
namespace {

using mireth::testing::TempDir;

const char kTop[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\r\n";
const char kSongTi[] = "\xcb\xce\xcc\xe5";  // 宋体 in GBK

// Returns the whole file, or an empty string after recording a non-fatal failure, so the test goes
// on to report what else differs.
std::string Slurp(const std::string& path) {
  auto r = ReadWholeFile(path);
  EXPECT_TRUE(r.ok()) << r.status().message();
  return r.ok() ? *r : std::string();
}

// ASSERT_TRUE in a void helper only returns from the helper, so the calling test keeps running
// after a failed write.
void Spit(const std::string& path, const std::string& text) {
  ASSERT_TRUE(WriteFileAtomic(path, text).ok());
}

// A write through WriteFileAtomic gives the file a new inode, so an equal inode before and after a
// call shows that the call did not rewrite the file.
ino_t Inode(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

// Value lines of the file, in order, without their line ends.
std::vector<std::string> ValueLines(const std::string& text) {
  // Only lines that start with a quote count, so the header, section lines, blank lines and a line
  // starting with '@' are left out; CR is stripped so CRLF and LF files compare alike.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('"')) out.push_back(line);
  }
  return out;
}

// Uses a fixed program path and version 1, so only the file's own values affect the result.
Settings MustRead(const std::string& path) {
  Settings s;
  Status st = ReadSettings(path, "/opt/mireth/mireth", 1, &s);
  EXPECT_TRUE(st.ok()) << st.message();
  return s;
}

// Saves an environment variable when constructed and puts it back, or unsets it, when destroyed,
// so a test that changes it cannot affect the tests after it.
class EnvGuard {
 public:
  // name_ keeps the pointer and does not copy the string, so the name must outlive the guard;
  // every use here passes a string literal.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Passing null unsets the variable, which lets one case table cover both the unset and the empty
  // case.
  void Set(const char* v) {
    if (v) {
      setenv(name_, v, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// XDG_CONFIG_HOME is used only when it is absolute; a trailing slash is not doubled, and an unset,
// empty or relative value falls back to HOME/.config.
TEST(SettingsPath, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  EnvGuard xdg("XDG_CONFIG_HOME"), home("HOME");
  home.Set("/home/ann");
  struct {
    const char* xdg;
    const char* want;
  } cases[] = {
      {"/cfg", "/cfg/Vesk/Mireth.reg"},
      {"/cfg/", "/cfg/Vesk/Mireth.reg"},
      {nullptr, "/home/ann/.config/Vesk/Mireth.reg"},
      {"", "/home/ann/.config/Vesk/Mireth.reg"},
      {"relative/cfg", "/home/ann/.config/Vesk/Mireth.reg"},
  };
  for (const auto& c : cases) {
    xdg.Set(c.xdg);
    EXPECT_EQ(SettingsFilePath(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(ReadSettings, FirstStartWritesEveryDefaultOnceAndThenNothing) {
  TempDir dir;
  EnvGuard xdg("XDG_CONFIG_HOME");
  // Neither folder exists yet, so this case also checks that the first read creates both folders
  // before it writes.
  xdg.Set((dir / "config").c_str());  // neither it nor Vesk exists yet
  const std::string path = SettingsFilePath();

  Settings s;
  // The version number goes into the file in hex: 196608 is 0x30000, written as dword:00030000.
  ASSERT_TRUE(ReadSettings(path, "/opt/\xe4\xb9\x90/mireth", 196608, &s).ok());
  const Settings def;
  EXPECT_EQ(s.FontName, def.FontName);
  // 8421440 is 0x808040, the JumpColor dword in the expected text below; HisNum 50 is 0x32.
  EXPECT_EQ(s.JumpColor, 8421440);
  EXPECT_EQ(s.HisNum, 50);
  EXPECT_FALSE(s.AlwaysOnTop);

  // A new file gets LF line ends and all 21 values, in the order ReadSettings adds them.
  EXPECT_EQ(Slurp(path),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\n"
            "\"Language\"=dword:00000000\n"
            "\"ExeFile\"=\"/opt/\xe4\xb9\x90/mireth\"\n"
            "\"Version\"=dword:00030000\n"
            "\"SearchType\"=dword:00000000\n"
            "\"DispType\"=dword:00000000\n"
            "\"FontName\"=\"MS Sans Serif\"\n"
            "\"FontSize\"=dword:00000009\n"
            "\"FontColor\"=dword:00000000\n"
            "\"FontCharset\"=dword:00000001\n"
            "\"BgColor\"=dword:00ffffff\n"
            "\"LvFontName\"=\"MS Sans Serif\"\n"
            "\"LvFontSize\"=dword:00000009\n"
            "\"LvFontColor\"=dword:00000000\n"
            "\"LvFontCharset\"=dword:00000001\n"
            "\"LvBgColor\"=dword:00ffffff\n"
            "\"KeyColor\"=dword:00000080\n"
            "\"JumpColor\"=dword:00808040\n"
            "\"HisNum\"=dword:00000032\n"
            "\"AlwaysOnTop\"=dword:00000000\n"
            "\"DispFw\"=dword:00000000\n"
            "\"SearchAll\"=dword:00000000\n");

  // A second start with the same program finds everything: no write at all
  // (an atomic replace would give the file a new inode).
  const ino_t before = Inode(path);
  // Same path and version as before, so every value is found and the inode must not change.
  ASSERT_TRUE(ReadSettings(path, "/opt/\xe4\xb9\x90/mireth", 196608, &s).ok());
  EXPECT_EQ(Inode(path), before);
  // Another program path or version is recorded.
  ASSERT_TRUE(ReadSettings(path, "/usr/bin/mireth", 65538, &s).ok());
  const std::string text = Slurp(path);
  EXPECT_NE(text.find("\"ExeFile\"=\"/usr/bin/mireth\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"Version\"=dword:00010002\n"), std::string::npos);
}

TEST(ReadSettings, AnEmptyFileStartsLikeNoFile) {
  TempDir dir;
  Spit(dir / "Mireth.reg", "");
  Settings s = MustRead(dir / "Mireth.reg");
  // 21 is the number of values a first start writes, the same as in the test above.
  EXPECT_EQ(ValueLines(Slurp(dir / "Mireth.reg")).size(), 21u);
}

TEST(ReadSettings, KeepsAStoredValueAndAddsTheRest) {
  TempDir dir;
  const std::string path = dir / "Mireth.reg";
  // The stored line has CRLF ends, which the added lines must copy.
  Spit(path, std::string(kTop) + "\"FontSize\"=dword:0000000c\r\n");
  Settings s = MustRead(path);
  // The stored FontSize 0x0c wins over the default, and LvFontSize, which was not stored, takes
  // its default of 9.
  EXPECT_EQ(s.FontSize, 12);
  EXPECT_EQ(s.LvFontSize, 9);
  const std::string text = Slurp(path);
  std::vector<std::string> lines = ValueLines(text);
  ASSERT_EQ(lines.size(), 21u);
  // The stored value stays first; the added values follow it, starting with Language.
  EXPECT_EQ(lines[0], "\"FontSize\"=dword:0000000c");
  EXPECT_EQ(lines[1], "\"Language\"=dword:00000000");
  // The file's own line ends are used for what is added.
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
  // The last added line is 28 bytes long: 11 for the quoted name, 1 for '=', 6 for "dword:", 8
  // digits and 2 for CRLF, so it must end the file.
  EXPECT_EQ(text.find("\"SearchAll\"=dword:00000000\r\n"), text.size() - 28);
}

// Sizes past any font would overflow the drawing's pixel sums.
TEST(ReadSettings, FontSizesAreReadIntoTheirRange) {
  // Both font sizes are clamped the same way: 0x666 (1638) is kept, 0x667 (1639) becomes
  // kMaxFontSize, and 0, or the negative 0x80000000, becomes kMinFontSize.
  struct {
    const char* stored;
    int32_t read;
  } cases[] = {
      {"7fffffff", kMaxFontSize}, {"80000000", kMinFontSize},
      {"00000000", kMinFontSize}, {"00000001", 1},
      {"00000666", 1638},         {"00000667", kMaxFontSize},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "Mireth.reg";
    Spit(path, std::string(kTop) + "\"FontSize\"=dword:" + c.stored +
                   "\r\n\"LvFontSize\"=dword:" + c.stored + "\r\n");
    Settings s = MustRead(path);
    EXPECT_EQ(s.FontSize, c.read) << c.stored;
    EXPECT_EQ(s.LvFontSize, c.read) << c.stored;
  }
}

// Each case puts a valid FontSize before the bad line, so the test can check that a failed read
// leaves both the Settings and the file untouched.
TEST(ReadSettings, ValuesOfTheWrongTypeStopWithTheirName) {
  struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"\"FontSize\"=\"12\"", "FontSize"},
      {"\"FontName\"=dword:00000001", "FontName"},
      {"\"AlwaysOnTop\"=hex:01,00,00,00", "AlwaysOnTop"},
      {"\"HisNum\"=dword:zz", "HisNum"},
      {"\"HisNum\"=dword:", "HisNum"},
      {"\"HisNum\"=dword:000000032", "HisNum"},  // nine digits
      {"\"HisNum\"=dword:00000032 junk", "HisNum"},
      {"\"FontName\"=\"unterminated", "FontName"},
      {"\"FontName\"=\"a\"b\"", "FontName"},
      {"\"LvFontName\"=\"\xf0\x9f\x98\x80\"", "LvFontName"},  // no GBK form
      {"\"LvFontName\"=\"\xcb\xce\"", "LvFontName"},          // not UTF-8
      {"\"language\"=\"0\"", "Language"},                     // names ignore case
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "Mireth.reg";
    const std::string text =
        std::string(kTop) + "\"FontSize\"=dword:0000000c\r\n" + c.line + "\r\n";
    Spit(path, text);
    Settings s;
    // 77 is not the stored value 12, so if FontSize were filled before the error was found, the
    // check below would fail.
    s.FontSize = 77;
    Status st = ReadSettings(path, "/x", 1, &s);
    ASSERT_FALSE(st.ok()) << c.line;
    // The message names the setting in its usual spelling, even when the file spells it in another
    // case, as in the last case.
    EXPECT_NE(st.message().find("setting \"" + std::string(c.name) + "\" is not"),
              std::string::npos)
        << st.message();
    EXPECT_EQ(s.FontSize, 77) << c.line;
    // A failed read must not write the file at all, not even the defaults that are missing.
    EXPECT_EQ(Slurp(path), text) << c.line;
  }
}

// The file is refused by both reading and writing whenever it is not a registry export of the
// expected form: UTF-16, containing NUL bytes, lacking the header line, or larger than
// kMaxSettingsFileSize.
TEST(ReadSettings, FilesThatAreNoSettingsAreRefusedAndLeftAlone) {
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"UTF-16 export", std::string("\xff\xfeW\0i\0n\0", 8)},
      {"NUL bytes", std::string(kTop) + std::string("\"FontSize\"=dword:0\0\r\n", 21)},
      {"other text", "hello world\n[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\n"},
      {"over the limit", std::string(kTop) + std::string(kMaxSettingsFileSize, ';')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "Mireth.reg";
    Spit(path, c.text);
    Settings s;
    EXPECT_FALSE(ReadSettings(path, "/x", 1, &s).ok()) << c.what;
    EXPECT_FALSE(WriteHisNum(path, 5).ok()) << c.what;
    EXPECT_EQ(Slurp(path), c.text) << c.what;
  }
  TempDir dir;
  // A folder at the file's path cannot be opened as a settings key.
  ASSERT_TRUE(MakeDir(dir / "Mireth.reg").ok());
  EXPECT_FALSE(SettingsKey::Open(dir / "Mireth.reg").ok());
}

// A hand-edited file: everything the store does not own survives a write,
// byte for byte, and values under other keys are not taken for ours.
TEST(SettingsFile, AHandEditedFileLosesNothing) {
  TempDir dir;
  const std::string path = dir / "Mireth.reg";
  // The text has a UTF-8 BOM and a comment before the header, a foreign section holding its own
  // FontSize, a lowercase section line for our section, a value with spaces around '=' and a short
  // hex dword, escaped quotes, a default value, hex data continued over two lines, lines that
  // cannot be parsed, and no line end after the last line.
  const std::string text =
      "\xef\xbb\xbf; my settings\n"
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "\"FontSize\"=dword:00000063\r\n"
      "\r\n"
      "[hkey_current_user\\software\\vesk\\mireth]\n"
      "  \"fontsize\" = dword:c  \r\n"
      "\"Unknown\"=\"keep \\\"me\\\"\"\r\n"
      "@=\"default value\"\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "no equals sign here\r\n"
      "\"Unterminated=dword:1\r\n"
      "; the end\r\n"
      "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth\r\n"
      "\"HisNum\"=dword:00000063";  // under a broken section line: not ours
  Spit(path, text);

  Settings s = MustRead(path);
  // 0xc is read from the lowercase "fontsize", while the foreign FontSize 0x63 is ignored.
  EXPECT_EQ(s.FontSize, 12);
  // The HisNum after the section line with no closing bracket is not in our section, so the
  // default of 50 is used.
  EXPECT_EQ(s.HisNum, 50);
  const std::string after = Slurp(path);
  // Every original line is still there in order; added values follow the
  // last value of our section.
  const size_t added = after.find("\"Language\"");
  ASSERT_NE(added, std::string::npos);
  // head ends just after the last value of our section, the second line of Blob, which is where
  // the missing values must be inserted.
  const std::string head(text, 0, text.find("no equals"));
  EXPECT_EQ(after.substr(0, added), head);
  // After the added values, the rest of the file follows unchanged, and the last line gains the
  // file's CRLF line end.
  EXPECT_NE(after.find("\"SearchAll\"=dword:00000000\r\nno equals sign here\r\n"
                       "\"Unterminated=dword:1\r\n; the end\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth\r\n"
                       "\"HisNum\"=dword:00000063\r\n"),
            std::string::npos)
      << after;

  // Replacing a value keeps the name as the user spelled it and drops the
  // continuation lines of the data it replaces.
  s.FontSize = 14;
  // FontSize 14 is 0x0e; the new line drops the user's indentation and spaces around '=' but keeps
  // the lowercase name.
  ASSERT_TRUE(WriteDisplaySettings(path, s).ok());
  auto key = SettingsKey::Open(path);
  ASSERT_TRUE(key.ok());
  // Overwriting Blob with a dword removes its continuation line "03,04".
  key->WriteInt("Blob", 3);
  // Serialize returns the text the key would write, without writing it.
  const std::string last = key->Serialize();
  EXPECT_NE(last.find("\n\"fontsize\"=dword:0000000e\r\n"), std::string::npos) << last;
  EXPECT_NE(last.find("\"Blob\"=dword:00000003\r\n\"Language\""), std::string::npos) << last;
  EXPECT_NE(last.find("@=\"default value\"\r\n"), std::string::npos);
  EXPECT_NE(last.find("\"Unknown\"=\"keep \\\"me\\\"\"\r\n"), std::string::npos);
  EXPECT_EQ(last.find("03,04"), std::string::npos);
}

// With no header and no section of ours, the header is put first and our section is added at the
// end after a blank line; the line ends are LF because the file uses LF.
TEST(SettingsFile, HeaderAndSectionAreAddedWhenMissing) {
  TempDir dir;
  const std::string path = dir / "Mireth.reg";
  Spit(path, "[HKEY_CURRENT_USER\\Software\\Other]\n\"X\"=dword:1\n");
  ASSERT_TRUE(WriteHisNum(path, 20).ok());
  EXPECT_EQ(Slurp(path),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\n\"X\"=dword:1\n\n"
            "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\n\"HisNum\"=dword:00000014\n");
}

// Language, SearchMode, DispType and HisNum are set to values other than their defaults so that
// writing them would show in the file; only the 15 display values may appear, in this order, which
// differs from the order ReadSettings adds values.
TEST(WriteDisplaySettings, WritesItsValuesInOrderAndNoOthers) {
  TempDir dir;
  const std::string path = dir / "Mireth.reg";
  Settings s;
  s.Language = 1;
  s.SearchMode = 2;
  s.DispType = 5;
  s.HisNum = 99;
  ASSERT_TRUE(WriteDisplaySettings(path, s).ok());
  std::vector<std::string> names;
  for (const std::string& l : ValueLines(Slurp(path))) names.push_back(l.substr(0, l.find('=')));
  EXPECT_EQ(names, (std::vector<std::string>{"\"FontName\"", "\"FontSize\"", "\"FontColor\"",
                                             "\"BgColor\"", "\"FontCharset\"", "\"LvFontName\"",
                                             "\"LvFontSize\"", "\"LvFontColor\"", "\"LvBgColor\"",
                                             "\"KeyColor\"", "\"JumpColor\"", "\"LvFontCharset\"",
                                             "\"AlwaysOnTop\"", "\"DispFw\"", "\"SearchAll\""}));

  // With the values already stored, only the display values change.
  Spit(path, std::string(kTop) +
                 "\"Language\"=dword:00000007\r\n\"SearchType\"=dword:00000007\r\n"
                 "\"DispType\"=dword:00000003\r\n\"HisNum\"=dword:00000014\r\n");
  s.LvFontName = kSongTi;
  s.LvFontSize = 11;
  s.KeyColor = 255;
  ASSERT_TRUE(WriteDisplaySettings(path, s).ok());
  Settings back = MustRead(path);
  EXPECT_EQ(back.Language, 7);
  // SearchMode is stored under the name SearchType; 7 is not changed to a valid mode when it is
  // read.
  EXPECT_EQ(back.SearchMode, 7);  // out of range, kept as read
  EXPECT_EQ(back.DispType, 3);
  EXPECT_EQ(back.HisNum, 20);
  EXPECT_EQ(back.LvFontName, kSongTi);
  EXPECT_EQ(back.LvFontSize, 11);
  EXPECT_EQ(back.KeyColor, 255);
}

TEST(SettingsWrites, SurviveARestart) {
  TempDir dir;
  const std::string path = dir / "Mireth.reg";
  // Reading a path that does not exist yet in an existing folder creates the file with all
  // defaults.
  Settings s = MustRead(path);
  s.AlwaysOnTop = true;
  s.SearchAll = true;
  ASSERT_TRUE(WriteDisplaySettings(path, s).ok());
  ASSERT_TRUE(WriteSearchType(path, 2).ok());
  ASSERT_TRUE(WriteLanguage(path, 1).ok());
  ASSERT_TRUE(WriteHisNum(path, 7).ok());
  Settings back = MustRead(path);
  EXPECT_TRUE(back.AlwaysOnTop);
  EXPECT_TRUE(back.SearchAll);
  EXPECT_FALSE(back.DispFw);
  EXPECT_EQ(back.SearchMode, 2);
  EXPECT_EQ(back.Language, 1);
  EXPECT_EQ(back.HisNum, 7);
  // The file was created with LF line ends, so the later writes use LF too.
  EXPECT_NE(Slurp(path).find("\"AlwaysOnTop\"=dword:00000001\n"), std::string::npos);

  // A write re-reads the file, so a value written elsewhere meanwhile stays.
  auto key = SettingsKey::Open(path);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(WriteHisNum(path, 30).ok());
  key->WriteInt("FontSize", 20);
  // Close writes only what this key changed, FontSize, into the file it reopens.
  ASSERT_TRUE(key->Close().ok());  // this key still holds the old HisNum
  // A write after Close reads the file again, so FontSize 20 written through the key is still
  // there afterwards.
  ASSERT_TRUE(WriteLanguage(path, 0).ok());
  EXPECT_EQ(MustRead(path).FontSize, 20);
}

// For these flags true is the default, and a read leaves them out of the file; only an explicit
// write stores them, as 0 or 1.
TEST(SettingsWrites, FlagsOnUntilTurnedOffAreNeverAddedByReading) {
  struct Case {
    const char* name;
    bool Settings::*field;
    Status (*write)(const std::string&, bool);
  } cases[] = {
      {"SearchVariants", &Settings::SearchVariants, WriteSearchVariants},
      {"LineBreakRule", &Settings::LineBreakRule, WriteLineBreakRule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "Mireth.reg";
    Settings s = MustRead(path);
    EXPECT_TRUE(s.*c.field);
    const std::string first = Slurp(path);
    EXPECT_EQ(first.find(c.name), std::string::npos);
    // Still the 21 values of any first start, with neither flag among them.
    EXPECT_EQ(ValueLines(first).size(), 21u);

    ASSERT_TRUE(c.write(path, false).ok());
    EXPECT_NE(Slurp(path).find("\"" + std::string(c.name) + "\"=dword:00000000\n"),
              std::string::npos);
    EXPECT_FALSE(MustRead(path).*c.field);
    ASSERT_TRUE(c.write(path, true).ok());
    EXPECT_TRUE(MustRead(path).*c.field);

    // A text where a dword is expected is a type error, and the message names the flag.
    Spit(path, std::string(kTop) + "\"" + c.name + "\"=\"1\"\r\n");
    Settings bad;
    Status st = ReadSettings(path, "/x", 1, &bad);
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.message().find(c.name), std::string::npos) << st.message();
  }
}

TEST(SettingsKey, ValuesRoundTrip) {
  // An empty text gives a key with no values, which the writes below fill.
  auto key = SettingsKey::FromText("/nowhere", "");
  ASSERT_TRUE(key.ok());
  // Flags: any non-zero dword is true.
  auto flag = SettingsKey::FromText("/nowhere", std::string(kTop) + "\"F\"=dword:00000002\r\n");
  ASSERT_TRUE(flag.ok());
  // 2 is not 1, yet the flag reads as true.
  EXPECT_TRUE(*flag->ReadFlag("F", false));

  struct {
    int32_t v;
    const char* stored;
  } ints[] = {{-1, "dword:ffffffff"}, {INT32_MIN, "dword:80000000"}, {16777215, "dword:00ffffff"}};
  for (const auto& c : ints) {
    key->WriteInt("N", c.v);
    EXPECT_NE(key->Serialize().find(std::string("\"N\"=") + c.stored + "\n"), std::string::npos);
    auto reread = SettingsKey::FromText("/nowhere", key->Serialize());
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(*reread->ReadInt("N", 0), c.v);
  }

  // Texts are held in GBK in memory and stored in UTF-8; quotes and backslashes are escaped with a
  // backslash, and CR, LF and NUL each become '?', so a stored text can never end its own line.
  struct {
    std::string gbk;
    std::string stored;  // between the quotes, UTF-8
    std::string back;    // as read again
  } texts[] = {
      {kSongTi, "\xe5\xae\x8b\xe4\xbd\x93", kSongTi},
      {"a \"b\" c:\\d\\\\", "a \\\"b\\\" c:\\\\d\\\\\\\\", "a \"b\" c:\\d\\\\"},
      {"", "", ""},
      // A line end in a text would start a new value line in the file.
      {"x\r\n\"HisNum\"=dword:00000001", "x??\\\"HisNum\\\"=dword:00000001",
       "x??\"HisNum\"=dword:00000001"},
      {std::string("a\0b", 3), "a?b", "a?b"},
  };
  for (const auto& c : texts) {
    key->WriteText("T", c.gbk);
    EXPECT_NE(key->Serialize().find("\"T\"=\"" + c.stored + "\"\n"), std::string::npos)
        << key->Serialize();
    auto reread = SettingsKey::FromText("/nowhere", key->Serialize());
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(*reread->ReadText("T", "def"), c.back);
    // Reading alone must not mark the key as changed.
    EXPECT_FALSE(reread->changed());
    // The HisNum inside the text stays part of the text, so the read falls back to its default of
    // 50.
    EXPECT_EQ(*reread->ReadInt("HisNum", 50), 50);
  }
  // Paths go in as UTF-8: invalid bytes and line ends become '?', and the
  // same path again is no change.
  key->WriteUtf8Text("P", "/a\xff\nb/\xe5\xae\x8b");
  // Both the invalid byte 0xff and the LF become '?', and the valid UTF-8 bytes are kept as they
  // are.
  EXPECT_NE(key->Serialize().find("\"P\"=\"/a??b/\xe5\xae\x8b\"\n"), std::string::npos);
  auto paths = SettingsKey::FromText("/nowhere", key->Serialize());
  ASSERT_TRUE(paths.ok());
  paths->WriteUtf8Text("P", "/a\xff\nb/\xe5\xae\x8b");
  // Writing the same path again compares equal after the same '?' replacement, so the key is not
  // marked changed.
  EXPECT_FALSE(paths->changed());

  // Hand-typed backslashes that are no escape are read as typed.
  auto typed = SettingsKey::FromText("/nowhere", std::string(kTop) + "\"P\"=\"C:\\Fonts\"\r\n");
  ASSERT_TRUE(typed.ok());
  // A backslash that escapes neither a quote nor a backslash is kept, so "\F" stays as typed.
  EXPECT_EQ(*typed->ReadText("P", ""), "C:\\Fonts");
}

TEST(SettingsWrites, FailuresAreReportedAndLeaveTheFile) {
  TempDir dir;
  // The settings folder is a regular file.
  Spit(dir / "Vesk", "not a folder");
  Settings s;
  EXPECT_FALSE(ReadSettings(dir / "Vesk/Mireth.reg", "/x", 1, &s).ok());
  EXPECT_FALSE(WriteHisNum(dir / "Vesk/Mireth.reg", 3).ok());
  EXPECT_FALSE(WriteDisplaySettings(dir / "Vesk/Mireth.reg", s).ok());

  // The replacement cannot be written (a file-size limit stops root too,
  // as a full disk would): Close fails and the old file stays.
  const std::string path = dir / "Mireth.reg";
  const std::string text = std::string(kTop) + "\"HisNum\"=dword:00000009\r\n";
  Spit(path, text);
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error and does not kill the test
  // process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // 16 bytes is less than the old file, so writing its replacement must fail.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status st = WriteHisNum(path, 3);
  // The limit and the handler are restored before any check, so a failing check cannot leave them
  // set for later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("settings file"), std::string::npos) << st.message();
  // The failed replacement left the old file in place, unchanged.
  EXPECT_EQ(Slurp(path), text);
}

// number is major times 65536 plus minor, so 3.0 gives 196608 and 65535.65535 gives 0xffffffff;
// release and build appear only in the text, which starts with a space.
TEST(Version, Formatting) {
  struct {
    int major, minor, release, build;
    const char* text;
    uint32_t number;
  } cases[] = {
      {3, 0, 12, 127, " V3.0.12(build:127)", 196608},
      {1, 2, 3, 4, " V1.2.3(build:4)", 65538},
      {0, 1, 0, 0, " V0.1.0(build:0)", 1},
      {65535, 65535, 0, 0, " V65535.65535.0(build:0)", 0xffffffffu},
  };
  for (const auto& c : cases) {
    VersionInfo v = FormatVersion(c.major, c.minor, c.release, c.build);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.number, c.number) << c.text;
  }
}

}  // namespace
}  // namespace mireth::prefs
