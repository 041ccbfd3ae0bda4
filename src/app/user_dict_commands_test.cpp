/*
 * Tests drive UserDictCommands against a TForm1 started on a temporary folder, a FakeMainWindow
 * that records rows, messages, errors and menu items, and a FakeDialogHost that answers each
 * dialog kind with the next script queued by Expect. Most tests reach the commands the way the
 * user does, by dispatching WM_DICTMNG to open the manager and clicking its buttons, and then
 * check what the window was told, what changed on disk and the dictionaries' counts. The host's
 * on_pump hook runs each time an import or export pumps events, so a test can act in the middle of
 * a running command. Snapshot turns "nothing changed on disk" into a map comparison.
 */
#include "app/user_dict_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app/form1_test_util.h"
#include "base/file.h"
#include "base/gbk.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"
#include "dict/title_cache.h"
#include "testing/fake_dialog.h"
#include "testing/fake_main_window.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"
#include "ui/uitext.h"
#include "userdict/userdict_test_util.h"

namespace mireth::app {
namespace {

using dialogs::DialogKind;
using dialogs::Item;
using testing::FakeDialog;
using testing::FakeDialogHost;
using testing::FakeMainWindow;
using testing::TempDir;

using testing::G;
using testing::U;

// Every file under dir with its bytes: what "nothing changed on disk" means.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // A folder gets a key ending in "/" and empty bytes, so a folder that appears, even an empty
    // one, still makes two snapshots differ.
    if (e.is_directory()) {
      out[e.path().string() + "/"] = "";
    } else {
      out[e.path().string()] = *ReadWholeFile(e.path().string());
    }
  }
  return out;
}

// Builds tagged-text source of n entries plus the closing empty block; Tagged(2, "n") gives titles
// n00000 and n00001, each with a GBK explanation followed by its index.
std::string Tagged(int n, const std::string& prefix = "t") {
  std::string s;
  for (int i = 0; i < n; ++i) {
    char t[32];
    // Zero-padding to five digits keeps the titles in index order when sorted as bytes, so row
    // positions match entry numbers in the browse tests.
    std::snprintf(t, sizeof t, "%s%05d", prefix.c_str(), i);
    s += std::string("<#BLOCK>") + t + "<#NR>" + G("解释") + std::to_string(i);
  }
  return s + "<#BLOCK><#NR>";
}

class UserDictCommandsTest : public ::testing::Test {
 protected:
  UserDictCommandsTest() {
    EXPECT_TRUE(MakeDir(dir_ / "config").ok());
    // With a zero interval Pacer::Due skips its every-64th filter, and the elapsed time is never
    // below zero, so every block pumps and on_pump runs after each one.
    commands_.pump_interval = std::chrono::milliseconds(0);
    // Makes form_.Dispatch(WM_DICTMNG) open the manager through the commands under test, as the
    // chord does in the window.
    form_.SetOnDictMng([this] { commands_.DictMngExecute(); });
  }
  // Closes the form before the members are destroyed, so no search or warm-up thread outlives the
  // temporary folder.
  ~UserDictCommandsTest() override { form_.FormClose(); }

  void AddDict(const std::string& folder, const char* name_utf8, bool selected,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    testutil::AddDictFolder(dir_ / folder, G(name_utf8), selected, entries);
  }
  // Each entry is titled t plus a five-digit index with content "c x", and the dictionary's name
  // is its folder name, so Dict(folder) finds it.
  void AddNumbered(const std::string& folder, int n, bool selected = false) {
    std::vector<std::pair<std::string, std::string>> e;
    for (int i = 0; i < n; ++i) {
      char t[16];
      std::snprintf(t, sizeof t, "t%05d", i);
      e.emplace_back(t, "c x");
    }
    AddDict(folder, folder.c_str(), selected, e);
  }
  void Start() {
    // The exe folder is the temporary folder itself, so dictionaries created by the tests appear
    // directly under dir_ and Snapshot(dir_.path()) covers them.
    StartOptions o{dir_ / "mireth", dir_.path(), dir_ / "config/Vesk/Mireth.reg"};
    Status s = form_.Start(o);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  Fzd& Dict(const char* name_utf8) {
    Fzd* d = form_.catalogue().FindByName(G(name_utf8));
    EXPECT_NE(d, nullptr) << name_utf8;
    return *d;
  }
  void WaitSearch() { ASSERT_TRUE(testutil::RunSearchToEnd(form_, win_)) << "search did not end"; }
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& r : win_.rows) t.push_back(U(r.title));
    return t;
  }
  // Messages come first and errors after them with an "error: " prefix, so the order between a
  // message and an error is not checked.
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& s : win_.messages) m.push_back(U(s));
    for (const auto& s : win_.errors) m.push_back("error: " + U(s));
    return m;
  }
  // Writes the bytes as given, already GBK when built with G, and returns the full path for the
  // import dialog or the command.
  std::string Source(const std::string& gbk_text, const std::string& name = "src.txt") {
    EXPECT_TRUE(WriteFileAtomic(dir_ / name, gbk_text).ok());
    return dir_ / name;
  }

  TempDir dir_;
  FakeMainWindow win_;
  TForm1 form_{&win_};
  FakeDialogHost host_;
  // Declared after form_ and host_ because it holds references to both, and members are built in
  // declaration order.
  UserDictCommands commands_{form_, win_, host_};
};

TEST_F(UserDictCommandsTest, ChordOpensTheManagerWhoseNewDictionaryJoinsMenuAndCounts) {
  AddDict("a", "甲", true, {{"t", "c"}});
  Start();
  // BitBtn1 opens the name dialog; when it returns, the manager's list must already include the
  // new dictionary. BitBtn5 then closes the manager, which counts as Cancel.
  host_.Expect(DialogKind::kMngForm, [&](FakeDialog& d) {
    EXPECT_EQ(d.lines[Item::SelCdLv], std::vector<std::string>{G("甲")});
    d.Click(Item::BitBtn1);
    EXPECT_EQ(d.lines[Item::SelCdLv], (std::vector<std::string>{G("甲"), G("自定义辞典")}));
    d.Click(Item::BitBtn5);
  });
  // Accepting without typing keeps the dialog's suggested name.
  host_.Expect(DialogKind::kCreForm, [](FakeDialog& d) { d.Click(Item::BitBtn1); });
  form_.Dispatch(WM_DICTMNG);
  // Every queued script was consumed, so each expected dialog really appeared.
  EXPECT_EQ(host_.PendingScripts(), 0u);

  const std::string folder = dir_ / "自定义辞典/";
  // A new dictionary starts with its index, title and content files present but empty.
  for (const char* ext : {".idx", ".tit", ".nr"}) {
    auto bytes = ReadWholeFile(folder + "自定义辞典" + ext);
    ASSERT_TRUE(bytes.ok()) << ext;
    EXPECT_EQ(bytes->size(), 0u);
  }
  auto ini = IniFile::Load(folder + "自定义辞典.ini");
  ASSERT_TRUE(ini.ok());
  EXPECT_EQ(ini->Get("Mireth", "NAME").value_or(""), G("自定义辞典"));
  EXPECT_EQ(ini->Get("Mireth", "SELECTED").value_or("?"), "0");
  EXPECT_EQ(U(win_.dict_items[1].caption), "&2.自定义辞典");
  EXPECT_FALSE(win_.dict_items[1].checked);
  EXPECT_FALSE(win_.dict_items[1].enabled);  // empty, so not open
  // The panel still counts one usable dictionary, because the new one is empty and so not open.
  EXPECT_EQ(U(win_.panels[0]), "1本辞典可用/选择了1本辞典");
  EXPECT_TRUE(win_.errors.empty());
  // Closed with Cancel: nothing is browsed.
  EXPECT_EQ(host_.made[DialogKind::kSBrow], 0);
}

TEST_F(UserDictCommandsTest, CreationFailuresAreToldAndCreateNothing) {
  Start();
  // The first creation succeeds, so the first case below meets a name that already exists.
  commands_.CreateDictionary(G("新"));
  ASSERT_TRUE(win_.errors.empty());
  struct Case {
    const char* name;
    const char* message;
  };
  // Each case must report its error and leave the disk and the catalogue exactly as they were; the
  // empty name points at the program's own folder, which already exists.
  const Case cases[] = {
      {"新", "以本辞典名命名的文件已存在,请重新命名."},
      {"", "以本辞典名命名的文件已存在,请重新命名."},  // the program's own folder
      {"a/b", "Create Directory Error!"},
  };
  for (const Case& c : cases) {
    auto before = Snapshot(dir_.path());
    size_t listed = form_.catalogue().Dictionaries().size();
    win_.errors.clear();
    commands_.CreateDictionary(G(c.name));
    EXPECT_EQ(Messages(), std::vector<std::string>{std::string("error: ") + c.message}) << c.name;
    EXPECT_EQ(Snapshot(dir_.path()), before) << c.name;
    EXPECT_EQ(form_.catalogue().Dictionaries().size(), listed);
  }
}

TEST_F(UserDictCommandsTest, ImportFromTheManagerFillsANewDictionaryFoundAtOnce) {
  AddDict("a", "甲", true, {{G("词条零"), "c"}});
  Start();
  commands_.CreateDictionary(G("新"));
  const std::string src = Source(G("<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释<#BLOCK><#NR>"));
  host_.Expect(DialogKind::kMngForm, [](FakeDialog& d) {
    // Row 1 is the dictionary created just above, and BitBtn4 is the manager's import button.
    d.Select(Item::SelCdLv, 1);
    d.Click(Item::BitBtn4);
    d.Click(Item::BitBtn5);
  });
  host_.Expect(DialogKind::kImForm, [&](FakeDialog& d) {
    d.TypePath(Item::Edit1, src);
    d.Click(Item::BitBtn1);
  });
  host_.confirm_answers = {true};
  form_.Dispatch(WM_DICTMNG);

  ASSERT_EQ(host_.confirmations.size(), 1u);
  EXPECT_EQ(host_.confirmations[0].first, "Alert");
  // The confirmation names the source path and the target dictionary.
  EXPECT_EQ(U(host_.confirmations[0].second), "确实要将" + src + "导入新中吗？");
  const testing::FakeDialogState& pro = host_.last[DialogKind::kProcessForm];
  EXPECT_TRUE(pro.shown);
  EXPECT_EQ(U(pro.texts.at(Item::Form)), "导入进度");
  EXPECT_EQ(U(pro.texts.at(Item::Label1)), "导入进度");
  auto size = static_cast<int32_t>(ReadWholeFile(src)->size());
  // The progress range is the source file's size in bytes, the max that the first progress call
  // reports.
  EXPECT_EQ(pro.ranges.at(Item::ProgressBar1), std::make_pair(0, size));
  EXPECT_GT(pro.positions.at(Item::ProgressBar1), 0);
  // The progress window was closed before the done message was shown.
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(), "TProcessForm hidden"), host_.log.end());
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件导入完成"});

  Fzd& d = Dict("新");
  EXPECT_TRUE(d.Opened());
  EXPECT_EQ(d.Count(), 2);
  EXPECT_TRUE(win_.dict_items[1].enabled);  // can be chosen for lookups now
  EXPECT_EQ(U(win_.panels[0]), "2本辞典可用/选择了1本辞典");
  // The new dictionary is switched on for lookups, then Enter (key 13) searches both dictionaries.
  form_.ToggleDictionary(1);
  win_.term = G("词条");
  form_.Edit1KeyDown(13);
  WaitSearch();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"词条零", "词条一", "词条二"}));
}

// The encoding chosen in the import dialog is the one the import uses: the
// GBK bytes of 僧伽 are well-formed UTF-8 too, and only the choice makes
// them UTF-8 (two characters GBK lacks, each kept as its glyph code).
TEST_F(UserDictCommandsTest, ImportUsesTheChosenEncoding) {
  Start();
  // Combo row 0 is automatic detection and row 2 is UTF-8; each run uses its own new dictionary
  // and the same source bytes.
  for (int row : {0, 2}) {
    SCOPED_TRACE(row);
    const std::string name = row == 0 ? "auto" : "utf8";
    commands_.CreateDictionary(name);
    const std::string src = Source(G("<#BLOCK>僧伽<#NR>sangha<#BLOCK><#NR>"));
    // The manager is assumed to list dictionaries in Index order, so Index is the row to select.
    const int index = Dict(name.c_str()).Index;
    host_.Expect(DialogKind::kMngForm, [&](FakeDialog& d) {
      d.Select(Item::SelCdLv, index);
      d.Click(Item::BitBtn4);
      d.Click(Item::BitBtn5);
    });
    host_.Expect(DialogKind::kImForm, [&](FakeDialog& d) {
      d.TypePath(Item::Edit1, src);
      d.Select(Item::ComboBox1, row);
      d.Click(Item::BitBtn1);
    });
    host_.confirm_answers = {true};
    form_.Dispatch(WM_DICTMNG);
    Fzd& d = Dict(name.c_str());
    ASSERT_EQ(d.Count(), 1);
    EXPECT_EQ(d.GetTitle(0), row == 0 ? G("僧伽") : "[U+026E][U+0664]");
  }
}

// A read-only home: the user's folder cannot be made. The window starts and
// reads the shared dictionaries; creating one says why it cannot.
TEST_F(UserDictCommandsTest, NoUserFolderStopsOnlyWriting) {
  ASSERT_TRUE(MakeDir(dir_ / "shared").ok());
  AddDict("shared/a", "甲", true, {{"t", "c"}});
  // The user folder is placed under a regular file, so create_directories fails and DirExists
  // stays false.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "file", "x").ok());
  const std::string user = dir_ / "file/mireth/";
  StartOptions o{dir_ / "mireth", user, dir_ / "config/Vesk/Mireth.reg"};
  o.data_folders = {user, dir_ / "shared/"};
  Status s = form_.Start(o);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(form_.catalogue().Dictionaries().size(), 1u);
  commands_.CreateDictionary(G("新"));
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"error: 无法建立用户数据文件夹" + user + ",新辞典无处保存。"});
}

TEST_F(UserDictCommandsTest, EveryCancelLeavesTheDiskAsItWas) {
  // 5001 entries is one more than the browse tests list without asking, so browsing here opens the
  // range dialog.
  AddNumbered("big", 5001);
  Start();
  Fzd& d = Dict("big");
  const std::string src = Source(Tagged(3));
  // A row put there beforehand; it must survive, since a cancelled browse returns before it stops
  // the search or clears the list.
  win_.AppendRows({{"kept", "x", 0}});
  auto before = Snapshot(dir_.path());

  host_.Expect(DialogKind::kMngForm, [&](FakeDialog& m) {
    // Each manager click opens one dialog, whose script below is taken in order: the name dialog,
    // two import dialogs, then the confirmation answered false.
    m.Click(Item::BitBtn1);  // name dialog cancelled
    m.Select(Item::SelCdLv, 0);
    m.Click(Item::BitBtn4);  // import dialog cancelled
    m.Click(Item::BitBtn4);  // confirmation cancelled
    // save_paths is empty, so the save chooser returns an empty path and the export does not
    // begin.
    m.Click(Item::BitBtn3);  // save chooser cancelled
    m.Click(Item::BitBtn5);
  });
  host_.Expect(DialogKind::kCreForm, [](FakeDialog& c) { c.Click(Item::BitBtn2); });
  host_.Expect(DialogKind::kImForm, [&](FakeDialog& i) {
    i.TypePath(Item::Edit1, src);
    i.Click(Item::BitBtn2);
  });
  host_.Expect(DialogKind::kImForm, [&](FakeDialog& i) {
    i.TypePath(Item::Edit1, src);
    i.Click(Item::BitBtn1);
  });
  host_.confirm_answers = {false};
  form_.Dispatch(WM_DICTMNG);
  // The range dialog cancelled, and accepted with nothing chosen.
  host_.Expect(DialogKind::kSBrow, [](FakeDialog& s) { s.Click(Item::BitBtn2); });
  // Accepting with no row picked or range typed yields no range, so nothing is listed.
  host_.Expect(DialogKind::kSBrow, [](FakeDialog& s) { s.Click(Item::BitBtn1); });
  commands_.BrowseDictionary(d);
  commands_.BrowseDictionary(d);

  EXPECT_EQ(host_.PendingScripts(), 0u);
  EXPECT_EQ(host_.confirmations.size(), 1u);
  // The progress window is only made once an import or export has started reading, so none appears
  // here.
  EXPECT_EQ(host_.made[DialogKind::kProcessForm], 0);
  EXPECT_EQ(Snapshot(dir_.path()), before);
  EXPECT_EQ(Titles(), std::vector<std::string>{"kept"});
  EXPECT_EQ(d.Count(), 5001);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(UserDictCommandsTest, ImportFailuresAreToldAtTheirPlace) {
  std::vector<std::pair<std::string, std::string>> full;
  // 49999 entries leaves room for exactly one more, so the three-entry import stops after adding
  // one.
  for (int i = 0; i < 49999; ++i) full.emplace_back("f" + std::to_string(i), "c");
  AddDict("full", "满", false, full);
  AddDict("a", "甲", false, {{"t", "c"}});
  Start();
  ASSERT_TRUE(MakeDir(dir_ / "folder").ok());
  struct Case {
    const char* what;
    const char* dict;
    std::string path;
    std::vector<std::string> messages;
    int32_t count_after;
    bool progress_shown;
  };
  // progress_shown shows whether the source could be opened: a missing, unreadable or empty source
  // fails before any progress window is made.
  const Case cases[] = {
      {"missing", "甲", dir_ / "none.txt", {"error: 打开源文件失败"}, 1, false},
      {"unreadable", "甲", dir_ / "folder", {"error: 打开源文件失败"}, 1, false},
      {"empty", "甲", Source("", "empty.txt"), {"error: 打开源文件失败"}, 1, false},
      // An import that adds nothing says so once, with the done message.
      {"no blocks", "甲", Source("just text", "plain.txt"), {"文件导入完成"}, 1, true},
      {"unclosed block",
       "甲",
       Source("<#BLOCK>only one block", "open.txt"),
       {"文件导入完成"},
       1,
       true},
      {"full", "满", Source(Tagged(3), "three.txt"), {"error: 不能再增加了"}, 50000, true},
  };
  for (const Case& c : cases) {
    win_.messages.clear();
    win_.errors.clear();
    // Cleared for each case, so the progress check sees only this import's windows.
    host_.last.clear();
    commands_.ImportTaggedText(Dict(c.dict), c.path);
    EXPECT_EQ(Messages(), c.messages) << c.what;
    EXPECT_EQ(Dict(c.dict).Count(), c.count_after) << c.what;
    EXPECT_TRUE(Dict(c.dict).Opened()) << c.what;
    EXPECT_EQ(host_.last.count(DialogKind::kProcessForm) == 1, c.progress_shown) << c.what;
    // Records must still lie inside the dictionary's files after every case, failed ones included.
    EXPECT_TRUE(testutil::RecordsInsideFiles(Dict(c.dict).Dir + "d")) << c.what;
  }
}

// A dictionary of a shared data folder belongs to every user: the import
// is refused before its dialog, even where the folder could be written.
TEST_F(UserDictCommandsTest, NoImportIntoASharedDictionary) {
  const std::string user = dir_ / "user/", shared = dir_ / "shared/";
  ASSERT_TRUE(MakeDir(user).ok());
  ASSERT_TRUE(MakeDir(shared).ok());
  testutil::AddDictFolder(user + "mine", G("我的"), true, {{"t", "c"}});
  testutil::AddDictFolder(shared + "demo", G("共享"), true, {{"t", "c"}});
  ASSERT_TRUE(MakeDir(dir_ / "bin").ok());
  StartOptions o;
  o.exe_path = dir_ / "bin/mireth";
  // The exe folder is not a data folder here, so the user's folder is the first of data_folders.
  o.exe_dir = dir_ / "bin/";
  o.data_folders = {user, shared};
  o.settings_path = dir_ / "config/Vesk/Mireth.reg";
  ASSERT_TRUE(form_.Start(o).ok());

  commands_.ImportCommand(Dict("共享"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"error: 这本辞典在所有用户共享的数据文件夹里,"
                                                 "不能向其中导入词条。请先把辞典文件夹复制到" +
                                                 user + "。"});
  // The refusal comes before any dialog is made.
  EXPECT_TRUE(host_.last.empty());
  EXPECT_EQ(Dict("共享").Count(), 1);
  EXPECT_FALSE(form_.catalogue().IsShared(Dict("我的")));
}

TEST_F(UserDictCommandsTest, CommandsOnTheDictionaryBeingImportedAreHeldOff) {
  AddDict("a", "甲", true, {{"t-a", "c"}});
  AddNumbered("big", 6000, true);
  Start();
  Fzd& big = Dict("big");
  Fzd& a = Dict("甲");
  const std::string src = Source(Tagged(2000, "n"));
  // A full-text search over the dictionary is running as the import starts.
  form_.SpeedButton6Click();
  win_.term = "no such text";
  form_.Edit1KeyDown(13);
  ASSERT_TRUE(form_.SearchBusy());

  bool tried = false;
  host_.on_pump = [&] {
    // StopSearch runs before BusyFzd is set, so on every pump the search has already ended.
    EXPECT_FALSE(form_.SearchBusy());  // stopped before the dictionary closed
    EXPECT_EQ(form_.BusyFzd(), &big);
    // Only the first pump tries the other commands; later pumps keep checking the two rules above.
    if (tried) return;
    tried = true;
    form_.Dispatch(WM_DICTMNG);
    commands_.ExportCommand(big);
    // Another import is refused because BusyFzd is set, whichever dictionary it targets.
    commands_.ImportCommand(a);  // one import at a time
    commands_.BrowseDictionary(big);
    // A lookup leaves the dictionary out and finds the others.
    if (form_.settings().SearchAll) form_.SpeedButton6Click();
    win_.term = "t";
    form_.Edit1KeyDown(13);
    WaitSearch();
    EXPECT_EQ(Titles(), std::vector<std::string>{"t-a"});
    // Closing the window waits for the import.
    commands_.RequestClose();
    EXPECT_EQ(host_.close_requests, 0);
  };
  commands_.ImportTaggedText(big, src);

  EXPECT_TRUE(tried);
  EXPECT_EQ(host_.made[DialogKind::kMngForm], 0);
  EXPECT_EQ(host_.made[DialogKind::kImForm], 0);
  EXPECT_EQ(host_.made[DialogKind::kSBrow], 0);
  EXPECT_TRUE(host_.suggested_names.empty());
  EXPECT_EQ(form_.BusyFzd(), nullptr);
  EXPECT_EQ(host_.close_requests, 1);
  // 6000 existing entries plus the 2000 imported.
  EXPECT_EQ(big.Count(), 8000);
  EXPECT_TRUE(testutil::RecordsInsideFiles(big.Dir + "d"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件导入完成"});
}

// An import changes the dictionary's files, so the title cache the warm-up
// built no longer matches: the warm-up runs again and builds it anew.
TEST_F(UserDictCommandsTest, AnImportRunsTheWarmUpAgain) {
  AddNumbered("a", 10, true);
  // Waits past kCacheSettle so the dictionary files are old enough to be cached at the first
  // warm-up.
  std::this_thread::sleep_for(kCacheSettle + std::chrono::milliseconds(20));
  StartOptions o{dir_ / "mireth", dir_.path(), dir_ / "config/Vesk/Mireth.reg"};
  o.title_cache_dir = dir_ / "cache/";
  ASSERT_TRUE(form_.Start(o).ok());
  Fzd& a = Dict("a");
  // Polls until the warm-up ends, with a 30-second limit, then requires it to have finished rather
  // than stopped.
  auto wait = [&] {
    ASSERT_NE(form_.warm_up(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!form_.warm_up()->Ended() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(form_.warm_up()->Finished());
  };
  form_.FormShow();
  form_.StartWarmUp();
  ASSERT_NO_FATAL_FAILURE(wait());
  ASSERT_TRUE(TitleCacheMatches(o.title_cache_dir, a.Index_FileName, a.Title_FileName));

  commands_.ImportTaggedText(a, Source(Tagged(3)));
  ASSERT_EQ(a.Count(), 13);
  ASSERT_NO_FATAL_FAILURE(wait());
  // Only the imported dictionary's cache had to be rebuilt.
  EXPECT_EQ(form_.warm_up()->counts().caches_built, 1);
  EXPECT_TRUE(TitleCacheMatches(o.title_cache_dir, a.Index_FileName, a.Title_FileName));
}

TEST_F(UserDictCommandsTest, ClosingTheWindowWhileTheManagerImportsClosesBothAfterwards) {
  AddNumbered("big", 10);
  Start();
  const std::string src = Source(Tagged(500));
  // The script does not close the manager; the close request held during the import does.
  host_.Expect(DialogKind::kMngForm, [](FakeDialog& m) {
    m.Select(Item::SelCdLv, 0);
    m.Click(Item::BitBtn4);
    // Still open here; the import closed it when the close came.
    EXPECT_TRUE(m.shown);
  });
  host_.Expect(DialogKind::kImForm, [&](FakeDialog& i) {
    i.TypePath(Item::Edit1, src);
    i.Click(Item::BitBtn1);
  });
  host_.confirm_answers = {true};
  // Each pump asks for the close; while BusyFzd is set, RequestClose leaves the manager open.
  host_.on_pump = [&] { commands_.RequestClose(); };
  form_.Dispatch(WM_DICTMNG);
  // After the import, EndCommand closed the manager with Close(false); DictMngExecute then saw the
  // pending close and closed the main window once.
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(), "TMngForm closed Cancel"),
            host_.log.end());
  EXPECT_EQ(host_.close_requests, 1);
  // 10 entries plus the 500 imported.
  EXPECT_EQ(Dict("big").Count(), 510);
  EXPECT_TRUE(testutil::RecordsInsideFiles(Dict("big").Dir + "d"));
}

TEST_F(UserDictCommandsTest, ExportSuggestsTheNameAndTellsItsFailures) {
  AddDict("a", "甲", false, {{G("甲"), G("解释一")}, {G("乙"), G("解释二")}});
  Start();
  commands_.CreateDictionary(G("空"));
  host_.Expect(DialogKind::kMngForm, [](FakeDialog& m) {
    m.Select(Item::SelCdLv, 0);
    m.Click(Item::BitBtn3);
    m.Select(Item::SelCdLv, 1);
    // The second export is of the new empty dictionary, which is not open, so it fails before
    // writing.
    m.Click(Item::BitBtn3);  // the empty one is not open
    m.Click(Item::BitBtn5);
  });
  const std::string out = dir_ / "out.txt";
  // An existing file is overwritten without asking.
  ASSERT_TRUE(WriteFileAtomic(out, "old bytes, replaced without a question").ok());
  host_.save_paths = {out, dir_ / "never.txt"};
  form_.Dispatch(WM_DICTMNG);
  ASSERT_EQ(host_.suggested_names.size(), 2u);
  // The suggested name is the dictionary's name with .txt added.
  EXPECT_EQ(U(host_.suggested_names[0]), "甲.txt");
  EXPECT_EQ(U(host_.suggested_names[1]), "空.txt");
  EXPECT_EQ(*ReadWholeFile(out),
            G("<#BLOCK>甲\r\n<#NR>解释一\r\n\r\n<#BLOCK>乙\r\n<#NR>解释二\r\n\r\n"
              "<#BLOCK><#NR>"));
  EXPECT_FALSE(FileExists(dir_ / "never.txt"));
  const testing::FakeDialogState& pro = host_.last[DialogKind::kProcessForm];
  EXPECT_EQ(U(pro.texts.at(Item::Form)), "导出进度");
  // The export's progress range counts entries, not bytes.
  EXPECT_EQ(pro.ranges.at(Item::ProgressBar1), std::make_pair(0, 2));
  EXPECT_EQ(Messages(), std::vector<std::string>{"error: 辞典未打开，不能导出"});

  // The UTF-8 file type of the chooser writes UTF-8 text.
  host_.choose_utf8 = true;
  host_.save_paths = {dir_ / "utf8.txt"};
  commands_.ExportCommand(Dict("甲"));
  EXPECT_EQ(*ReadWholeFile(dir_ / "utf8.txt"),
            "\xEF\xBB\xBF<#BLOCK>甲\r\n<#NR>解释一\r\n\r\n<#BLOCK>乙\r\n<#NR>解释二\r\n\r\n"
            "<#BLOCK><#NR>");

  win_.errors.clear();
  // A folder that does not exist makes creating the output fail, reported with the path.
  commands_.ExportTaggedText(Dict("甲"), dir_ / "no/such/folder/x.txt");
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "error: 创建文件:" + (dir_ / "no/such/folder/x.txt") + "失败"});
}

TEST_F(UserDictCommandsTest, StarDictOutAndInThroughTheManager) {
  AddDict("a", "甲", false, {{G("乙"), G("解释二")}, {G("甲"), G("解释一")}});
  Start();
  commands_.CreateDictionary(G("新"));
  const std::string ifo = dir_ / "sd.ifo";
  host_.save_paths = {ifo};
  host_.Expect(DialogKind::kMngForm, [](FakeDialog& m) {
    m.Select(Item::SelCdLv, 0);
    // A path ending in .ifo selects the StarDict writer, which also writes a compressed .dict.dz.
    m.Click(Item::BitBtn3);  // export, to a name ending in .ifo
    m.Select(Item::SelCdLv, 1);
    m.Click(Item::BitBtn4);  // import it back
    m.Click(Item::BitBtn5);
  });
  host_.Expect(DialogKind::kImForm, [&](FakeDialog& d) {
    d.TypePath(Item::Edit1, ifo);
    d.Click(Item::BitBtn1);
  });
  host_.confirm_answers = {true};
  form_.Dispatch(WM_DICTMNG);
  EXPECT_TRUE(FileExists(dir_ / "sd.dict.dz"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件导入完成"});
  EXPECT_EQ(U(host_.last[DialogKind::kProcessForm].texts.at(Item::Form)), "导入进度");
  Fzd& d = Dict("新");
  ASSERT_TRUE(d.Opened());
  ASSERT_EQ(d.Count(), 2);
  // StarDict's order: by the UTF-8 bytes of the titles.
  EXPECT_EQ(U(d.GetTitle(0)), "乙");
  EXPECT_EQ(U(d.GetContent(0)), "解释二");
  EXPECT_EQ(U(d.GetTitle(1)), "甲");

  // A broken one is told with the file and the fault.
  win_.messages.clear();
  // Truncating the .idx breaks the StarDict source for a second import.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "sd.idx", "cut").ok());
  commands_.ImportTaggedText(d, ifo);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0], "error: 打开源文件失败");
  // The second message names the broken file and the check that failed.
  EXPECT_NE(Messages()[1].find("sd.idx"), std::string::npos) << Messages()[1];
  EXPECT_NE(Messages()[1].find("idxfilesize"), std::string::npos) << Messages()[1];
  // The failed import leaves the two entries.
  EXPECT_EQ(d.Count(), 2);
}

TEST_F(UserDictCommandsTest, BrowseListsWholeDictionariesOrTheChosenRange) {
  AddNumbered("small", 3);
  AddNumbered("five", 5000);
  AddNumbered("big", 5001);
  Start();
  commands_.CreateDictionary(G("空"));
  using Script = FakeDialogHost::Script;
  auto pick_row = [](int row) -> Script {
    return [row](FakeDialog& s) {
      s.Select(Item::ListView1, row);
      s.Click(Item::BitBtn1);
    };
  };
  auto type = [](const char* first, const char* last) -> Script {
    return [=](FakeDialog& s) {
      s.Type(Item::CSpinEdit1, first);
      s.Type(Item::CSpinEdit2, last);
      s.Click(Item::BitBtn1);
    };
  };
  struct Case {
    const char* dict;
    Script script;  // null: no range dialog
    int rows;
    const char* first_title;
  };
  // The range dialog appears only for big (5001 entries); typed numbers are 1-based and inclusive,
  // and an end past the count is clamped.
  const Case cases[] = {
      {"空", nullptr, 0, nullptr},
      {"small", nullptr, 3, "t00000"},
      {"five", nullptr, 5000, "t00000"},
      {"big", pick_row(1), 1, "t05000"},
      {"big", pick_row(0), 5000, "t00000"},
      {"big", type("1", "3"), 3, "t00000"},
      {"big", type("4999", "99999"), 3, "t04998"},
      {"big", type("5", "3"), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dict) + " " + std::to_string(c.rows));
    int dialogs_before = host_.made[DialogKind::kSBrow];
    if (c.script) host_.Expect(DialogKind::kSBrow, c.script);
    win_.log.clear();
    // A stale row that every browse must clear.
    win_.AppendRows({{"stale", "x", 0}});
    commands_.BrowseDictionary(Dict(c.dict));
    EXPECT_EQ(host_.made[DialogKind::kSBrow] - dialogs_before, c.script ? 1 : 0);
    ASSERT_EQ(win_.rows.size(), static_cast<size_t>(c.rows));
    if (c.first_title) {
      EXPECT_EQ(U(win_.rows[0].title), c.first_title);
    }
    EXPECT_EQ(U(win_.columns[0]), "词条[" + std::to_string(c.rows) + "]");
    EXPECT_EQ(form_.HitCount(), c.rows);
    // The list is redrawn once, after it was refilled.
    EXPECT_EQ(win_.log, (std::vector<std::string>{"ListRedraw 0", "ClearRows", "ListRedraw 1"}));
  }
  // Rows carry their dictionary and entry, as a lookup's do.
  commands_.BrowseDictionary(Dict("small"));
  // The reference encodes the dictionary's Index and the entry number, the same form lookup hits
  // use.
  EXPECT_EQ(win_.rows[2].ref, EncodeHitRef({Dict("small").Index, 2}));
  EXPECT_EQ(U(win_.rows[2].dict_name), "small");
}

TEST_F(UserDictCommandsTest, BrowsingAClosedDictionaryListsNothing) {
  AddNumbered("broken", 4);
  // With an empty title file the dictionary stays closed, but it keeps its entry count of 4.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "broken/d.tit", "").ok());  // titles gone: stays closed
  Start();
  Fzd& d = Dict("broken");
  ASSERT_FALSE(d.Opened());
  ASSERT_EQ(d.Count(), 4);
  win_.AppendRows({{"stale", "x", 0}});
  // A closed dictionary is browsed as empty, so the stale row is cleared and the column shows
  // zero.
  commands_.BrowseDictionary(d);
  EXPECT_TRUE(win_.rows.empty());
  EXPECT_EQ(U(win_.columns[0]), "词条[0]");
}

}  // namespace
}  // namespace mireth::app
