/*
 * Tests for TForm1 driven against a FakeMainWindow in a fresh temporary folder. Most tests lay out
 * dictionary folders and sometimes a settings file, call Start, and work the form through its
 * button, menu and key handlers. They then read back what the form wrote into the window's fields
 * (rows, captions, panels, checks, messages, log) and onto disk (settings, history, descriptors).
 * Searches run on a thread, so Pump lets the test act as the main loop until SearchBusy turns
 * false, and every check on results comes after a pump. A second TForm1 on the same folder stands
 * for a restart or a second window; the KeyChord test at the end does not use the fixture.
 */
#include "app/form1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/form1_test_util.h"
#include "app/key_chord.h"
#include "base/file.h"
#include "base/gbk.h"
#include "base/glyph_code.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"
#include "testing/fake_main_window.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"
#include "ui/uitext.h"

namespace mireth::app {
namespace {

using testing::FakeMainWindow;
using testing::TempDir;

using testing::G;
using testing::U;

// Each test gets its own TempDir, so dictionaries, history and settings never leak between tests.
// Members are built in declaration order, so win_ exists before form_ takes its address, and form_
// is destroyed first.
class Form1Test : public ::testing::Test {
 protected:
  // Only "config" is made here; WriteSettings makes "config/Vesk" itself, and the first-start test
  // shows Start writes the file without it.
  Form1Test() { EXPECT_TRUE(MakeDir(dir_ / "config").ok()); }

  // A dictionary folder beside the program, with entries (title, content).
  void AddDict(const std::string& folder, const char* name_utf8, bool selected,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    // The display name goes through G before it is written into the folder's descriptor, the same
    // as the other titles and contents in these tests.
    testutil::AddDictFolder(dir_ / folder, G(name_utf8), selected, entries);
  }
  // n entries: titles "tNNNNN", contents that all hold "x" when with_x.
  void AddBig(const std::string& folder, int n, bool with_x) {
    // Titles are zero-padded to five digits, so entry 7 becomes "t00007" and catalogue order
    // matches numeric order up to 99999; the 16-byte buffer fits "t", five digits and the
    // terminator.
    std::vector<std::pair<std::string, std::string>> e;
    e.reserve(n);
    for (int i = 0; i < n; ++i) {
      char t[16];
      std::snprintf(t, sizeof t, "t%05d", i);
      // Every content is "abc " plus 150 'q', with " x" inserted only when with_x is set, so a
      // full-text search for "x" either hits every entry or none.
      e.emplace_back(t, std::string(with_x ? "abc x " : "abc ") + std::string(150, 'q'));
    }
    // The folder name doubles as the dictionary's display name, and the dictionary is always
    // selected.
    AddDict(folder, folder.c_str(), true, e);
  }
  // The same path is handed to every form started in a test, so a second form reads what the first
  // one saved.
  std::string SettingsPath() const { return dir_ / "config/Vesk/Mireth.reg"; }
  void WriteSettings(const std::string& body) {
    ASSERT_TRUE(MakeDir(dir_ / "config/Vesk").ok());
    // The header lines come first and body is appended unchanged, so each body line must carry its
    // own "\r\n" to match the file's line ends.
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(),
                                "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\r\n" +
                                    body)
                    .ok());
  }
  // exe_path and exe_dir both point at the temp folder, so the dictionaries added beside it are
  // the ones found; no data_folders are given here.
  Status Start() {
    StartOptions o;
    o.exe_path = dir_ / "mireth";
    o.exe_dir = dir_.path();
    o.settings_path = SettingsPath();
    return form_.Start(o);
  }
  // Runs the main loop's share of a search until it has ended.
  void Pump() { ASSERT_TRUE(testutil::RunSearchToEnd(form_, win_)) << "search did not end"; }
  // The term is placed in the window's edit field as Edit1KeyDown would find it, and Pump returns
  // only once the search has ended, so Titles() afterwards sees the full result.
  void Search(const char* term_utf8) {
    win_.term = G(term_utf8);
    form_.Edit1KeyDown(13);
    Pump();
  }
  // Row titles are passed through U so they compare against the UTF-8 literals in the tests.
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& r : win_.rows) t.push_back(U(r.title));
    return t;
  }
  // "<missing>" keeps an absent history file apart from an empty one; after a start with no
  // searches the file exists and is empty.
  std::string HistoryFile() const {
    auto r = ReadWholeFile(dir_ / "history.txt");
    return r.ok() ? *r : "<missing>";
  }
  // rfind(prefix, 0) == 0 is a starts-with test. The first matching log line wins, and npos means
  // none matched; npos is the largest size_t, so a missing early entry fails the ordering checks
  // below instead of passing them.
  size_t LogIndex(const std::string& prefix) const {
    for (size_t i = 0; i < win_.log.size(); ++i)
      if (win_.log[i].rfind(prefix, 0) == 0) return i;
    return std::string::npos;
  }

  TempDir dir_;
  FakeMainWindow win_;
  // Constructed with the window it reports to; nothing reaches the window before Start.
  TForm1 form_{&win_};
};

TEST_F(Form1Test, FirstStartWritesEverySettingAndRunsInOrder) {
  AddDict("a", "甲", true, {{"t", "c"}});
  ASSERT_TRUE(Start().ok());

  auto file = ReadWholeFile(SettingsPath());
  ASSERT_TRUE(file.ok());
  // Each name must appear quoted and followed by "=", which is how the settings file stores a
  // value, so a first start with no file still writes all of these.
  for (const char* name :
       {"Language",    "ExeFile",       "Version",     "SearchType", "DispType",   "FontName",
        "FontSize",    "FontColor",     "FontCharset", "BgColor",    "LvFontName", "LvFontSize",
        "LvFontColor", "LvFontCharset", "LvBgColor",   "KeyColor",   "JumpColor",  "HisNum",
        "AlwaysOnTop", "DispFw",        "SearchAll"}) {
    // Only presence is checked; the name is streamed so a failure says which setting was not
    // written.
    EXPECT_NE(file->find(std::string("\"") + name + "\"="), std::string::npos) << name;
  }
  EXPECT_EQ(win_.title, "Mireth " + form_.VersionText());
  // The title is "Mireth " followed by the version text, which itself begins with a space and "V",
  // so the UTF-8 title starts with two spaces before the V.
  EXPECT_EQ(U(win_.title).rfind("Mireth  V", 0), 0u) << U(win_.title);
  EXPECT_EQ(U(win_.captions[Control::MENU_File]), "文件(&File)");
  EXPECT_EQ(U(win_.captions[Control::MENU_Exit]), "退出(E&xit)");
  EXPECT_EQ(U(win_.captions[Control::BitBtn1]), "查找");
  EXPECT_EQ(U(win_.hints[Control::SpeedButton6]), "全文检索");
  EXPECT_EQ(U(win_.columns[0]), "词条");
  EXPECT_EQ(U(win_.columns[1]), "辞典");
  // Dictionary menu items are numbered from 1 with an ampersand, so the first one gets the
  // accelerator "&1.".
  EXPECT_EQ(U(win_.dict_items[0].caption), "&1.甲");
  EXPECT_EQ(U(win_.panels[0]), "1本辞典可用/选择了1本辞典");
  EXPECT_TRUE(win_.checked[Control::MENU_Normal]);
  EXPECT_FALSE(win_.checked[Control::MENU_Exact]);
  EXPECT_TRUE(win_.checked[Control::MENU_GB]);
  EXPECT_EQ(HistoryFile(), "");

  // The glyph table is only asked for after start; settings, captions,
  // history and the catalogue follow in that order.
  size_t post = LogIndex("Post 1025"), title = LogIndex("Title "), history = LogIndex("History "),
         dict = LogIndex("DictItem ");
  ASSERT_NE(dict, std::string::npos);
  EXPECT_LT(post, title);
  EXPECT_LT(title, history);
  EXPECT_LT(history, dict);
  // Exactly one message is posted during start, the glyph-table reload, which is what the "Post
  // 1025" log line records.
  EXPECT_EQ(win_.posted, std::vector<int>{WM_RELOADQZ});
}

TEST_F(Form1Test, StoredTogglesAndModeComeBackAndSurviveARestart) {
  WriteSettings(
      "\"FontSize\"=dword:0000000c\r\n\"AlwaysOnTop\"=dword:00000001\r\n"
      "\"SearchAll\"=dword:00000001\r\n\"SearchType\"=dword:00000002\r\n");
  // The four stored values are a dword font size, two toggles and a dword SearchType of 2; the
  // checks below show that SearchType 2 selects Include mode, not Normal.
  ASSERT_TRUE(Start().ok());
  EXPECT_EQ(form_.settings().FontSize, 12);
  EXPECT_TRUE(win_.stay_on_top);
  EXPECT_TRUE(win_.checked[Control::SpeedButton1]);
  EXPECT_TRUE(win_.checked[Control::MENU_AlwaysOnTop]);
  EXPECT_TRUE(win_.checked[Control::SpeedButton6]);
  EXPECT_TRUE(win_.checked[Control::MENU_SearchAll]);
  EXPECT_TRUE(win_.checked[Control::MENU_Include]);
  EXPECT_FALSE(win_.checked[Control::MENU_Normal]);

  // Both toggles are switched off after start; FormClose then saves them, which the second form
  // below must see.
  form_.SpeedButton1Click();
  form_.SpeedButton6Click();
  EXPECT_FALSE(win_.stay_on_top);
  EXPECT_FALSE(win_.checked[Control::MENU_AlwaysOnTop]);
  form_.FormClose();

  FakeMainWindow again;
  TForm1 next(&again);
  // Aggregate initialisation follows StartOptions' field order: exe_path, exe_dir, settings_path.
  StartOptions o{dir_ / "mireth", dir_.path(), SettingsPath()};
  ASSERT_TRUE(next.Start(o).ok());
  EXPECT_FALSE(again.stay_on_top);
  EXPECT_FALSE(again.checked[Control::SpeedButton6]);
  // A value nobody changed also survives the save at close.
  EXPECT_EQ(next.settings().FontSize, 12);
  next.FormClose();
}

TEST_F(Form1Test, StartStopsOnAWrongTypedSettingOrAnUncreatableHistory) {
  // FontSize is stored as a string where a dword is expected, which Start treats as an error and
  // reports by the setting's name.
  WriteSettings("\"FontSize\"=\"big\"\r\n");
  auto before = ReadWholeFile(SettingsPath());
  ASSERT_TRUE(before.ok());
  Status s = Start();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("FontSize"), std::string::npos) << s.message();
  // Closing after a failed start leaves the user's file as it was.
  form_.FormClose();
  // The closing form must not write its defaults over a file it failed to read.
  EXPECT_EQ(*ReadWholeFile(SettingsPath()), *before);

  FakeMainWindow w2;
  TForm1 f2(&w2);
  TempDir other;
  // history.txt exists but is a folder, so the history can be neither read nor created, and Start
  // must fail rather than run without it.
  ASSERT_TRUE(MakeDir(other / "history.txt").ok());  // a folder: neither read nor created
  StartOptions o{other / "mireth", other.path(), other / "Mireth.reg"};
  EXPECT_FALSE(f2.Start(o).ok());
}

TEST_F(Form1Test, SearchListsHitsInCatalogueOrderAndReportsTheCount) {
  // Dictionary "b" is not selected and contributes no hit, yet it still holds catalogue position
  // 1, which the hit refs below reflect.
  AddDict("a", "甲", true, {{"ab", "1"}, {"b", "2"}, {"abc", "3"}});
  AddDict("b", "乙", false, {{"ab", "skipped: not selected"}});
  AddDict("c", "丙", true, {{"abz", "4"}});
  ASSERT_TRUE(Start().ok());

  // Leading spaces and the trailing tab are trimmed, and the trimmed term is written back to the
  // window and to the history.
  Search("  ab\t");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"ab", "abc", "abz"}));
  EXPECT_EQ(U(win_.rows[2].dict_name), "丙");
  // A ref encodes {catalogue index, entry index}: "abz" is entry 0 of the third dictionary, and
  // "abc" is entry 2 of the first.
  EXPECT_EQ(win_.rows[2].ref, EncodeHitRef({2, 0}));
  EXPECT_EQ(win_.rows[1].ref, EncodeHitRef({0, 2}));
  EXPECT_EQ(win_.term, "ab");
  EXPECT_EQ(form_.LastTerm(), "ab");
  EXPECT_EQ(U(win_.panels[4]), "检索完成。共找到3条");
  EXPECT_EQ(U(win_.columns[0]), "词条[3]");
  EXPECT_EQ(U(win_.captions[Control::BitBtn1]), "查找");
  EXPECT_FALSE(win_.progress_shown);
  // History entries are CRLF-terminated, newest first.
  EXPECT_EQ(HistoryFile(), "ab\r\n");

  // The next search starts clean: no row of the last one stays.
  form_.MENU_ExactClick();
  Search("b");
  EXPECT_EQ(Titles(), std::vector<std::string>{"b"});
  EXPECT_EQ(U(win_.panels[4]), "检索完成。共找到1条");
  // The new term goes to the front of the file; "ab" stays below it.
  EXPECT_EQ(HistoryFile(), "b\r\nab\r\n");

  Search("nothing");
  EXPECT_TRUE(win_.rows.empty());
  EXPECT_EQ(U(win_.panels[4]), "检索完成。共找到0条");
}

// A term holding characters GBK lacks is looked for as their glyph codes in
// every mode, titles and full text; a character the glyph table maps is also
// found where an entry writes the table's code.
TEST_F(Form1Test, CharactersGbkLacksAreSearchedAsTheirCodes) {
  AddDict("a", "甲", true,
          {{"[U+2000B]" + G("佛"), "x"},
           {G("[口*栗]经"), "y"},
           {"[U+2000B]", G("有[U+20E95]与[口*栗]")},
           {G("佛"), "[U+2000]"}});
  ASSERT_TRUE(Start().ok());
  // The table maps one character spelled in brackets to a code, which lets a search for that code
  // also find the bracketed spelling in the entries.
  form_.QzTable().LoadFromText(G("口*栗=U+20E95\n"));
  auto search = [&](const std::string& utf8) {
    // The term typed as UTF-8 is converted so characters outside GBK become their bracketed codes,
    // as in the stored titles.
    win_.term = glyph::FromUtf8KeepingCodes(utf8).text;
    form_.Edit1KeyDown(13);
    Pump();
    return Titles();
  };
  const std::string ext_b = "\xF0\xA0\x80\x8B", li = "\xF0\xA0\xBA\x95";
  // Normal mode matches titles that begin with the term, so only the title with the following
  // character is found.
  EXPECT_EQ(search(ext_b + "佛"), std::vector<std::string>{"[U+2000B]佛"});
  // Typing the code itself gives the same term as typing the character; both titles beginning with
  // it match.
  EXPECT_EQ(search("[U+2000B]"), (std::vector<std::string>{"[U+2000B]佛", "[U+2000B]"}));
  form_.MENU_ExactClick();
  EXPECT_EQ(search(ext_b), std::vector<std::string>{"[U+2000B]"});
  form_.MENU_IncludeClick();
  // Include mode finds the title that writes the bracketed spelling, through the loaded table,
  // although the typed character appears in no title as such.
  EXPECT_EQ(search(li), std::vector<std::string>{"[口*栗]经"});
  form_.SpeedButton6Click();  // full text
  // Full text searches contents as well: the third entry's content holds both the code and the
  // mapped spelling. The fourth entry's "[U+2000]" is a different code and does not match.
  EXPECT_EQ(search(li), (std::vector<std::string>{"[口*栗]经", "[U+2000B]"}));
  // Full-text mode still finds a hit that is only in a title.
  EXPECT_EQ(search(ext_b + "佛"), std::vector<std::string>{"[U+2000B]佛"});
}

TEST_F(Form1Test, RefusedSearchesSayWhy) {
  AddDict("a", "甲", false, {{"ab", "1"}});
  ASSERT_TRUE(Start().ok());
  // A term of only whitespace is refused with a message and no search starts.
  win_.term = " \r\n";
  form_.BitBtn1Click();
  ASSERT_EQ(win_.messages.size(), 1u);
  EXPECT_EQ(U(win_.messages[0]), "请输入查询词条!");
  EXPECT_FALSE(form_.SearchBusy());

  win_.term = "ab";
  // With no dictionary selected a valid term is also refused, and neither refusal is written to
  // the history.
  form_.BitBtn1Click();
  ASSERT_EQ(win_.messages.size(), 2u);
  EXPECT_EQ(U(win_.messages[1]), "请选择一本辞典");
  EXPECT_FALSE(form_.SearchBusy());
  EXPECT_EQ(HistoryFile(), "");
}

TEST_F(Form1Test, StopKeepsTheRowsFoundSoFar) {
  // 50000 entries are enough that the search is still running when the next click arrives.
  AddBig("big", 50000, true);
  ASSERT_TRUE(Start().ok());
  form_.SpeedButton6Click();  // full text: every entry holds "x"
  win_.term = "x";
  // The click starts the search and returns at once; the button's caption becomes the stop text
  // while it runs.
  form_.BitBtn1Click();
  ASSERT_TRUE(form_.SearchBusy());
  EXPECT_EQ(U(win_.captions[Control::BitBtn1]), "停止");
  EXPECT_TRUE(win_.progress_shown);
  // A click while busy stops the search rather than starting another one.
  form_.BitBtn1Click();  // the button now stops
  Pump();
  EXPECT_EQ(U(win_.panels[4]), "检索完成。共找到" + std::to_string(win_.rows.size()) + "条");
  EXPECT_EQ(form_.HitCount(), static_cast<int32_t>(win_.rows.size()));
  for (size_t i = 0; i < win_.rows.size(); ++i)
    ASSERT_EQ(win_.rows[i].ref, EncodeHitRef({0, static_cast<int32_t>(i)}));
  EXPECT_EQ(U(win_.captions[Control::BitBtn1]), "查找");

  // And a search run to its end lists every entry, in order, in batches.
  Search("x");
  EXPECT_EQ(win_.rows.size(), 50000u);
  EXPECT_EQ(win_.rows.back().ref, EncodeHitRef({0, 49999}));
}

TEST_F(Form1Test, ClosingDuringALongSearchEndsTheThreadWithoutAHang) {
  AddBig("big", 50000, false);
  // Repeated 20 times to give a close racing the search thread many chances to hang.
  for (int i = 0; i < 20; ++i) {
    FakeMainWindow w;
    auto f = std::make_unique<TForm1>(&w);
    StartOptions o{dir_ / "mireth", dir_.path(), SettingsPath()};
    ASSERT_TRUE(f->Start(o).ok());
    // The choice is saved at each close and read back by the next form, so an unconditional click
    // would alternate between title and full-text mode across iterations.
    if (!f->settings().SearchAll) f->SpeedButton6Click();
    // A term found in no entry keeps the search busy over all 50000 entries until it is closed.
    w.term = "never there";
    f->BitBtn1Click();
    ASSERT_TRUE(f->SearchBusy());
    f->FormClose();
    // FormClose leaves no search thread behind, so it has waited for the thread to finish before
    // returning.
    EXPECT_EQ(f->search_thread(), nullptr);
    // A drain that was already posted finds nothing left to touch.
    f->DrainSearchEvents();
    f.reset();
  }
}

// Two windows on one data folder: AAA in one, BBB in the other, CCC in the
// first. The file used to end "CCC AAA", BBB lost.
TEST_F(Form1Test, TwoWindowsShareOneHistory) {
  // Both forms share one data folder and so one history.txt.
  AddDict("a", "甲", true, {{"AAA", "1"}, {"BBB", "2"}, {"CCC", "3"}});
  ASSERT_TRUE(Start().ok());
  FakeMainWindow w2;
  TForm1 f2(&w2);
  StartOptions o;
  o.exe_path = dir_ / "mireth";
  o.exe_dir = dir_.path();
  o.settings_path = SettingsPath();
  ASSERT_TRUE(f2.Start(o).ok());
  Search("AAA");
  w2.term = "BBB";
  f2.Edit1KeyDown(13);
  // The second window's search must be pumped through its own form and window.
  ASSERT_TRUE(testutil::RunSearchToEnd(f2, w2));
  Search("CCC");
  // Each window's write keeps what the other wrote, and the first window's list also shows BBB.
  EXPECT_EQ(HistoryFile(), "CCC\r\nBBB\r\nAAA\r\n");
  EXPECT_EQ(win_.history, (std::vector<std::string>{"CCC", "BBB", "AAA"}));
  f2.FormClose();
}

TEST_F(Form1Test, HistoryFollowsSearchesAndBackAndForwardDoNotReorder) {
  AddDict("a", "甲", true, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
  ASSERT_TRUE(Start().ok());
  Search("A");
  Search("B");
  // Searching a term already in the history moves it to the front without duplicating it.
  Search("A");
  EXPECT_EQ(HistoryFile(), "A\r\nB\r\n");
  Search("C");
  EXPECT_EQ(HistoryFile(), "C\r\nA\r\nB\r\n");
  EXPECT_EQ(win_.history, (std::vector<std::string>{"C", "A", "B"}));

  // Going back and forth re-runs the history entry's search, which is why a pump follows each
  // move.
  form_.PrevItemExecute();  // from position 1 to 2
  Pump();
  EXPECT_EQ(win_.term, "B");
  EXPECT_EQ(Titles(), std::vector<std::string>{"B"});
  form_.NextItemExecute();  // back to 1
  Pump();
  EXPECT_EQ(win_.term, "A");
  EXPECT_EQ(Titles(), std::vector<std::string>{"A"});
  // Moving through the history leaves the file in its last search order.
  EXPECT_EQ(HistoryFile(), "C\r\nA\r\nB\r\n");
}

// Installed: what is written goes to the user's folder; what is only read
// comes from the first folder that has it.
TEST_F(Form1Test, InstalledWritesToTheUsersFolderAndReadsSharedData) {
  // The user folder comes first in data_folders and takes every write; s1 and s2 only supply
  // things to read.
  const std::string user = dir_ / "user/", s1 = dir_ / "s1/", s2 = dir_ / "s2/";
  for (const std::string& d : {user, s1, s2}) ASSERT_TRUE(MakeDir(d).ok());
  testutil::AddDictFolder(s2 + "demo", G("示例"), true, {{"A", "1"}});
  // Both s1 and s2 have a glyph folder, so the first one in order, s1, wins.
  ASSERT_TRUE(MakeDir(s1 + "qz").ok());
  ASSERT_TRUE(MakeDir(s2 + "qz").ok());
  ASSERT_TRUE(WriteFileAtomic(s2 + "mireth.html", "<html>").ok());
  ASSERT_TRUE(MakeDir(dir_ / "bin").ok());
  StartOptions o;
  o.exe_path = dir_ / "bin/mireth";
  // exe_dir is only the program's own folder here; the checks below show the form reports the user
  // folder as ExeDir when data folders are given.
  o.exe_dir = dir_ / "bin/";
  o.data_folders = {user, s1, s2};
  o.settings_path = SettingsPath();
  ASSERT_TRUE(form_.Start(o).ok());

  EXPECT_EQ(form_.ExeDir(), user);
  EXPECT_EQ(form_.QzFolder(), s1 + "qz/");
  EXPECT_EQ(form_.QzTable().Dir, s1 + "qz/");
  // s2 alone has the help file, so it is found there although s1 comes first.
  EXPECT_EQ(form_.HelpFile(), s2 + "mireth.html");
  ASSERT_EQ(form_.catalogue().Dictionaries().size(), 1u);
  Search("A");
  EXPECT_EQ(Titles(), std::vector<std::string>{"A"});
  auto history = ReadWholeFile(user + "history.txt");
  ASSERT_TRUE(history.ok()) << history.status().message();
  EXPECT_EQ(*history, "A\r\n");
  form_.AddFavourite("A");
  EXPECT_TRUE(FileExists(user + "ReUse.txt"));
  for (const std::string& d : {s1, s2}) {
    EXPECT_FALSE(PathExists(d + "history.txt")) << d;
    EXPECT_FALSE(PathExists(d + "ReUse.txt")) << d;
  }
  // Nothing is written beside the program either.
  EXPECT_FALSE(PathExists(dir_ / "bin/history.txt"));
}

TEST_F(Form1Test, DictionaryItemsToggleSelectionAndWriteDescriptorsAndMode) {
  AddDict("a", "甲", true, {{"t", "c"}});
  AddDict("b", "乙", false, {{"t", "c"}});
  ASSERT_TRUE(Start().ok());
  // The mode change is saved along with the toggle below, so the saved file shows SearchType 1.
  form_.MENU_ExactClick();
  // Selection is kept in the dictionary's own d.ini under the Mireth section, written at once as
  // "1" or "0".
  form_.ToggleDictionary(1);
  EXPECT_TRUE(win_.dict_items[1].checked);
  auto ini = IniFile::Load(dir_ / "b/d.ini");
  ASSERT_TRUE(ini.ok());
  EXPECT_EQ(ini->Get("Mireth", "SELECTED").value_or(""), "1");
  auto settings = ReadWholeFile(SettingsPath());
  ASSERT_TRUE(settings.ok());
  EXPECT_NE(settings->find("\"SearchType\"=dword:00000001"), std::string::npos);
  // The counts text waits for the next refresh.
  EXPECT_EQ(U(win_.panels[0]), "2本辞典可用/选择了1本辞典");

  form_.ToggleDictionary(0);
  EXPECT_FALSE(win_.dict_items[0].checked);
  ini = IniFile::Load(dir_ / "a/d.ini");
  ASSERT_TRUE(ini.ok());
  EXPECT_EQ(ini->Get("Mireth", "SELECTED").value_or(""), "0");
}

TEST_F(Form1Test, LanguageSwitchStoresTheSettingAndKeepsTheTexts) {
  AddDict("a", "甲", true, {{"t", "c"}});
  ASSERT_TRUE(Start().ok());
  auto before = win_.captions;
  // Switching the language changes the checks and stores Language 1, but the captions stay as they
  // were.
  form_.MENU_BIG5Click();
  EXPECT_TRUE(win_.checked[Control::MENU_BIG5]);
  EXPECT_FALSE(win_.checked[Control::MENU_GB]);
  EXPECT_EQ(win_.captions, before);
  auto settings = ReadWholeFile(SettingsPath());
  ASSERT_TRUE(settings.ok());
  EXPECT_NE(settings->find("\"Language\"=dword:00000001"), std::string::npos);
}

TEST_F(Form1Test, ASettingsFileThatCannotBeWrittenIsReportedReadably) {
  AddDict("a", "甲", true, {{"t", "c"}});
  // A folder name outside ASCII shows whether the path reaches the box as GBK.
  const std::string settings = dir_ / "设置/Mireth.reg";
  StartOptions o{dir_ / "mireth", dir_.path(), settings};
  ASSERT_TRUE(form_.Start(o).ok());
  ASSERT_TRUE(FileExists(settings));
  // A folder in its place cannot be written even by root.
  ASSERT_EQ(::unlink(settings.c_str()), 0);
  ASSERT_TRUE(MakeDir(settings).ok());
  win_.errors.clear();
  // Any setting change saves the file; flipping LineBreakRule is just one change that triggers a
  // save.
  form_.SetLineBreakRule(!form_.settings().LineBreakRule);
  ASSERT_EQ(win_.errors.size(), 1u);
  // Exactly one error is raised, giving the path and the reason.
  EXPECT_EQ(U(win_.errors[0]), "settings file " + settings + " is a folder");
}

TEST_F(Form1Test, TimerAndPrivateMessages) {
  ASSERT_TRUE(Start().ok());
  win_.has_selection = true;
  // The timer enables BitBtn2 only while the content view reports a selection.
  form_.Timer1Timer();
  EXPECT_TRUE(win_.enabled[Control::BitBtn2]);
  win_.has_selection = false;
  form_.Timer1Timer();
  EXPECT_FALSE(win_.enabled[Control::BitBtn2]);

  int reloads = 0, managers = 0;
  form_.SetOnReloadQz([&] { ++reloads; });
  form_.SetOnDictMng([&] { ++managers; });
  form_.Dispatch(WM_RELOADQZ);
  form_.Dispatch(WM_DICTMNG);
  // A number with no handler is ignored and calls neither callback.
  form_.Dispatch(1027);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(managers, 1);
}

// "style text" per item of the content view, UTF-8.
std::vector<std::string> ContentItems(const docview::TDocView& v) {
  std::vector<std::string> out;
  // Each item becomes its style number, a space, and its text converted to UTF-8.
  for (const auto& i : v.Items()) out.push_back(std::to_string(i.Info.ItemStyle) + " " + U(i.Text));
  return out;
}

TEST_F(Form1Test, LookupsFindBothScriptsUntilTurnedOff) {
  AddDict("a", "甲", true, {{G("菩萨"), G("菩薩与菩萨")}, {G("心经"), G("心")}});
  AddDict("b", "乙", true, {{G("菩薩"), G("古")}, {G("菩薩戒"), G("戒")}});
  ASSERT_TRUE(Start().ok());
  // Variants lookup is on by default, so the first search below finds both script forms.
  EXPECT_TRUE(form_.settings().SearchVariants);
  EXPECT_TRUE(win_.checked[Control::MENU_Variants]);
  EXPECT_EQ(U(win_.captions[Control::MENU_Variants]), "繁简通查(&Variants)");

  form_.MENU_ExactClick();
  Search("菩薩");
  // Both titles appear, in catalogue order.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"菩萨", "菩薩"}));
  EXPECT_EQ(form_.LastTerm(), G("菩薩"));
  // LastForms lists the typed form first, then the other script's form.
  EXPECT_EQ(form_.LastForms(), (std::vector<std::string>{G("菩薩"), G("菩萨")}));
  EXPECT_EQ(HistoryFile(), G("菩薩") + "\r\n");  // the term as typed
  // Every form is set off in the entry.
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  // In the entry body both the typed form and the variant are set off as keyword text (style 3),
  // while the connecting character is plain (style 6).
  EXPECT_EQ(ContentItems(win_.content),
            (std::vector<std::string>{"6 【", "3 菩萨", "6 】", "-1 ", "3 菩薩", "6 与", "3 菩萨",
                                      "-1 ", "2 FROM:【甲】"}));

  // Off: today's lookup, and the choice is kept for the next start.
  form_.MENU_VariantsClick();
  EXPECT_FALSE(win_.checked[Control::MENU_Variants]);
  Search("菩薩");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"菩薩"}));
  EXPECT_EQ(form_.LastForms(), (std::vector<std::string>{G("菩薩")}));
  auto file = ReadWholeFile(SettingsPath());
  ASSERT_TRUE(file.ok());
  EXPECT_NE(file->find("\"SearchVariants\"=dword:00000000"), std::string::npos);
}

// A dictionary file cut short by another program (a newer copy written
// over it) while the window shows its entries: the next entry is not shown
// but reported, the dictionary shows closed, and searches pass over it;
// the other dictionaries go on.
TEST_F(Form1Test, ADictionaryCutShortUnderTheWindowReadsAsClosed) {
  // Each of the dictionary's two data files is cut short in turn, with a fresh folder for each.
  for (const char* ext : {".nr", ".tit"}) {
    SCOPED_TRACE(ext);
    TempDir root;
    ASSERT_TRUE(MakeDir(root / "config").ok());
    std::vector<std::pair<std::string, std::string>> big;
    // 400 large entries give files long enough that entry 399 is read from far past where the
    // truncated file now ends.
    for (int i = 0; i < 400; ++i)
      big.push_back({"zz" + std::to_string(1000 + i) + std::string(500, 't'),
                     "content " + std::string(3000, 'c')});
    testutil::AddDictFolder(root / "a", G("甲"), true, big);
    testutil::AddDictFolder(root / "b", G("乙"), true, {{"zz0", "other"}});
    FakeMainWindow win;
    TForm1 form(&win);
    StartOptions o;
    o.exe_path = root / "mireth";
    o.exe_dir = root.path();
    o.settings_path = root / "config/Vesk/Mireth.reg";
    ASSERT_TRUE(form.Start(o).ok());
    win.term = "zz";
    form.Edit1KeyDown(13);
    ASSERT_TRUE(testutil::RunSearchToEnd(form, win));
    // 400 hits from "a" plus the single hit from "b".
    ASSERT_EQ(win.rows.size(), 401u);
    form.ListView1SelectItem(0, win.rows[0].ref, true);
    ASSERT_EQ(form.shown_title().substr(0, 6), "zz1000");
    ASSERT_TRUE(win.dict_items[0].enabled);

    // Cutting the file to zero under the open form stands in for another program replacing it.
    ASSERT_EQ(truncate((root / ("a/d" + std::string(ext))).c_str(), 0), 0);
    win.messages.clear();
    // Showing entry 399 fails; the form keeps the last entry shown, reports once, and disables
    // that dictionary's menu item.
    form.ListView1SelectItem(399, win.rows[399].ref, true);
    EXPECT_EQ(form.shown_title().substr(0, 6), "zz1000");  // the entry shown before stays
    ASSERT_EQ(win.messages.size(), 1u);
    // The message names the dictionary in quotation marks.
    EXPECT_NE(U(win.messages[0]).find("“甲”"), std::string::npos) << U(win.messages[0]);
    EXPECT_FALSE(win.dict_items[0].enabled);
    EXPECT_TRUE(win.dict_items[1].enabled);
    // The search runs again with the same term; the closed dictionary is skipped and only "b"'s
    // hit remains.
    form.Edit1KeyDown(13);
    ASSERT_TRUE(testutil::RunSearchToEnd(form, win));
    ASSERT_EQ(win.rows.size(), 1u);
    EXPECT_EQ(win.rows[0].title, "zz0");
    // Skipping a dictionary already reported does not report it again.
    EXPECT_EQ(win.messages.size(), 1u);  // told once
    form.FormClose();
  }
}

TEST_F(Form1Test, SelectedHitIsShownAndItsJumpSearches) {
  AddDict("a", "甲", true,
          {{G("佛陀"), G("觉者<SEEALSO>菩提</SEEALSO>[口*栗]")}, {G("菩提"), G("觉")}});
  ASSERT_TRUE(MakeDir(dir_ / "qz").ok());
  // The glyph folder maps the bracketed spelling to a picture, and the fake loader gives that
  // picture a size.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "qz/qz.ini", G("口*栗=li.gif\n")).ok());
  win_.picture_loader.sizes = {{"li.gif", 12}};
  ASSERT_TRUE(Start().ok());
  // The table is reloaded explicitly, as the posted message at start would do in the real main
  // loop.
  form_.Dispatch(WM_RELOADQZ);
  Search("佛");
  ASSERT_EQ(win_.rows.size(), 1u);
  // While an import works on the dictionary its entries wait.
  form_.SetBusyFzd(form_.catalogue().Dictionaries()[0].get());
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  EXPECT_TRUE(form_.shown_title().empty());
  EXPECT_TRUE(ContentItems(win_.content).empty());
  form_.SetBusyFzd(nullptr);
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  EXPECT_EQ(form_.shown_title(), G("佛陀"));
  // The SEEALSO markup becomes a jump (style 4) wrapped in "(参见:" and ")", and the mapped spelling
  // becomes a picture item (style -7).
  EXPECT_EQ(ContentItems(win_.content),
            (std::vector<std::string>{"6 【", "3 佛", "6 陀】", "-1 ", "6 觉者", "6 (参见:",
                                      "4 菩提", "6 )", "-7 [口*栗]", "-1 ", "2 FROM:【甲】"}));
  EXPECT_EQ(U(win_.panels[2]), "1/1");
  // The length counts the entry's stored content with its markup included, not the displayed text.
  EXPECT_EQ(U(win_.panels[3]), "长度:34 bytes");
  EXPECT_EQ(win_.list_images[0], 1);
  // The picture is loaded from the glyph folder once.
  EXPECT_EQ(win_.picture_loader.loads, std::vector<std::string>{dir_ / "qz/li.gif"});

  // A click on the jump searches its text; the shown entry stays.
  ASSERT_EQ(win_.content.Jumps().size(), 1u);
  const auto& j = win_.content.Jumps()[0];
  // Pressing and releasing inside the jump's rectangle, 2 pixels in from its corner, counts as a
  // click on it.
  win_.content.MouseDown(docview::MouseButton::kLeft, j.Left + 2, j.Top + 2);
  win_.content.MouseUp(docview::MouseButton::kLeft, j.Left + 2, j.Top + 2);
  Pump();
  EXPECT_EQ(form_.LastTerm(), G("菩提"));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"菩提"}));
  // The jump's search changes the list but not the entry displayed.
  EXPECT_EQ(form_.entry_display()->ShownTitle, G("佛陀"));

  // The glyph table is read again on request: a removed table stays loaded,
  // an edited one takes effect with the next entry shown.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "qz/qz.ini", G("X=li.gif\n")).ok());
  // Reloading replaces the table with the edited one: one mapping, whose spelling is "X".
  form_.Dispatch(WM_RELOADQZ);
  ASSERT_EQ(form_.QzTable().Items().size(), 1u);
  EXPECT_EQ(form_.QzTable().Items()[0]->Zz, "X");
}

TEST_F(Form1Test, SearchTheSelectedText) {
  AddDict("a", "甲", true, {{"abc", std::string(300, 'q')}});
  ASSERT_TRUE(Start().ok());
  // With no selection BitBtn2 only reports a message.
  form_.BitBtn2Click();
  EXPECT_EQ(U(win_.messages.back()), "请选择词条");
  Search("ab");
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  win_.has_selection = true;
  win_.content.SelectAll();
  // A selection too long to be a term is refused, and the previous term stays.
  form_.BitBtn2Click();  // the whole entry: too long
  EXPECT_EQ(U(win_.messages.back()), "太长了");
  EXPECT_EQ(form_.LastTerm(), "ab");
  // Drag over the heading "【abc】": three pieces, the keyword apart.
  win_.content.Deselect();
  const auto& a = win_.content.Pieces()[0];
  const auto& b = win_.content.Pieces()[2];
  // The drag runs from the left edge of the first heading piece to the right edge of the third.
  win_.content.MouseDown(docview::MouseButton::kLeft, a.Left, a.Top + 2);
  win_.content.MouseMove(b.Left + b.Width, b.Top + 2);
  win_.content.MouseUp(docview::MouseButton::kLeft, b.Left + b.Width, b.Top + 2);
  ASSERT_TRUE(win_.content.SelectionExists());
  form_.BitBtn2Click();
  Pump();
  // The selected heading text becomes the next search term.
  EXPECT_EQ(U(form_.LastTerm()), "【abc");
}

TEST_F(Form1Test, AppearanceAtStartAndFromTheDialogs) {
  WriteSettings(
      "\"FontName\"=\"Song\"\r\n\"FontSize\"=dword:0000000c\r\n\"KeyColor\"=dword:00000000\r\n"
      "\"LvFontName\"=\"Kai\"\r\n\"LvFontCharset\"=dword:00000086\r\n"
      "\"LvBgColor\"=dword:00c0c0c0\r\n\"BgColor\"=dword:00eeeeee\r\n\"DispFw\"=dword:"
      "00000001\r\n");
  ASSERT_TRUE(
      WriteFileAtomic(dir_ / "Dia.ttf", std::string("\0\1\0\0", 4) + "a TrueType font").ok());
  // The fourth field gives the folder where a missing font is installed.
  StartOptions o{dir_ / "mireth", dir_.path(), SettingsPath(), dir_ / "fonts"};
  ASSERT_TRUE(form_.Start(o).ok());
  const docview::TDVStyle& st = form_.FStyle1();
  EXPECT_EQ(form_.ContentStyle(), 6);
  EXPECT_EQ(st.Color, 0xEEEEEEu);
  EXPECT_EQ(st.TextStyles[3].Color, 1u);  // the keyword would vanish in the text's colour
  EXPECT_EQ(st.TextStyles[3].FontName, "Song");
  EXPECT_EQ(U(win_.list_font.name), "Kai");
  EXPECT_EQ(win_.list_font.charset, 134);
  EXPECT_EQ(win_.list_background, 0xC0C0C0);
  // Stored Sanskrit display: pressed, the content in the Sanskrit font,
  // which was missing and so was installed.
  EXPECT_TRUE(win_.checked[Control::SpeedButton5]);
  EXPECT_EQ(st.TextStyles[6].FontName, "Diacritic");
  EXPECT_EQ(win_.registered_fonts, std::vector<std::string>{dir_ / "fonts/Dia.ttf"});
  EXPECT_TRUE(FileExists(dir_ / "fonts/Dia.ttf"));
  // Turning the display off puts the content font back into style 6; turning it on again with the
  // font already installed copies and registers nothing.
  form_.SpeedButton5Click();
  EXPECT_EQ(st.TextStyles[6].FontName, "Song");
  win_.installed_fonts = {"Diacritic"};
  form_.SpeedButton5Click();
  EXPECT_EQ(win_.registered_fonts.size(), 1u);  // installed: nothing to do
  EXPECT_TRUE(form_.settings().DispFw);

  // Content font: cancelled changes nothing; confirmed reaches every style.
  form_.BitBtn3Click();
  EXPECT_EQ(form_.settings().FontName, "Song");
  // Queued answers are taken one per dialog: name, size, colour, charset.
  win_.font_answers = {{"Hei", 14, 0x0000FF, 134}};
  form_.BitBtn3Click();
  EXPECT_EQ(form_.settings().FontName, "Hei");
  EXPECT_EQ(st.TextStyles[6].FontName, "Hei");
  EXPECT_EQ(st.TextStyles[6].Color, 0x0000FFu);
  EXPECT_EQ(st.TextStyles[4].Size, 14);
  // Colours: content background and list background.
  win_.color_answers = {0x102030, 0x405060};
  form_.N_BkColorClick();
  form_.N9Click();
  EXPECT_EQ(st.Color, 0x102030u);
  EXPECT_EQ(win_.list_background, 0x405060);
  form_.N9Click();  // cancelled
  EXPECT_EQ(form_.settings().LvBgColor, 0x405060);
  win_.font_answers = {{"Ming", 11, 5, 136}};
  form_.N8Click();
  EXPECT_EQ(U(win_.list_font.name), "Ming");
  form_.FormClose();

  // What was chosen comes back at the next start.
  FakeMainWindow again;
  TForm1 next(&again);
  // The same options, fonts folder included, reach a new form on the saved file.
  ASSERT_TRUE(next.Start(o).ok());
  EXPECT_EQ(U(again.list_font.name), "Ming");
  EXPECT_EQ(again.list_font.charset, 136);
  EXPECT_EQ(next.FStyle1().Color, 0x102030u);
  EXPECT_EQ(next.FStyle1().TextStyles[6].FontName, "Diacritic");
  next.FormClose();
}

TEST(KeyChord, BothKeysHeldInEitherOrder) {
  using K = KeyChord::Key;
  struct Case {
    // Each step is a press (true) or a release (false) of one key.
    std::vector<std::pair<bool, K>> steps;  // down?, key
    bool last_completes;
  } cases[] = {
      {{{true, K::kF3}, {true, K::kM}}, true},
      {{{true, K::kM}, {true, K::kF3}}, true},
      {{{true, K::kM}}, false},
      {{{true, K::kF3}, {false, K::kF3}, {true, K::kM}}, false},
      {{{true, K::kF3}, {true, K::kOther}}, false},
  };
  for (const auto& c : cases) {
    KeyChord chord;
    bool last = false;
    for (auto [down, key] : c.steps) {
      if (down) {
        last = chord.KeyDown(key);
      } else {
        chord.KeyUp(key);
        // A release never completes the chord, so it resets the result.
        last = false;
      }
    }
    EXPECT_EQ(last, c.last_completes);
  }
}

}  // namespace
}  // namespace mireth::app
