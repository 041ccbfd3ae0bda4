/*
 * Drives TSetupForm through a screenless port against a real TForm1 started on a temporary folder.
 * The tests check what the dialog shows, what each button applies to the window, and what reaches
 * the settings file, the dictionary descriptors and the history file. Each test builds
 * dictionaries with AddDict and calls Start to write the settings and start the form. It then
 * opens the dialog with FormShow before editing the fake port's fields and pressing buttons.
 * FakeSetupPort keeps every value the dialog sets and hands it back unchanged, so a test plays the
 * user by writing those public fields.
 */
#include "app/setup_form.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/gbk.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"
#include "prefs/favourites.h"
#include "testing/fake_main_window.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"

namespace mireth::prefs {
namespace {

using app::Control;
using testing::FakeMainWindow;
using testing::TempDir;

using testing::G;

// The dialog without a screen: keeps what a dialog would show.
class FakeSetupPort : public SetupFormPort {
 public:
  void SetText(SetupControl c, const std::string& t) override { texts[c] = t; }
  void SetActivePage(int p) override { page = p; }
  void SetModeChecked(int m) override { mode = m; }
  // One int stands for the three buttons, so at most one mode reads as checked, like radio
  // buttons.
  bool ModeChecked(int m) override { return mode == m; }
  void SetLineBreakChecked(bool on) override { line_break = on; }
  bool LineBreakChecked() override { return line_break; }
  void SetDictRows(const std::vector<SetupDictRow>& r) override { dicts = r; }
  // The ticks come back in the order SetDictRows gave the rows, which BitBtn3Click matches to
  // catalogue positions.
  std::vector<bool> DictChecks() override {
    std::vector<bool> v;
    for (const auto& r : dicts) v.push_back(r.checked);
    return v;
  }
  void SetHisSe(int v) override { his_se = v; }
  int HisSe() override { return his_se; }
  void SetHistoryRows(const std::vector<std::string>& r) override { history = r; }
  std::vector<std::string> HistoryRows() override { return history; }
  int SelectedHistoryRow() override { return history_sel; }
  void AppendHistoryRow(const std::string& t) override { history.push_back(t); }
  // The row is not checked here; TSetupForm only calls this with a selected row, never -1.
  void DeleteHistoryRow(int r) override { history.erase(history.begin() + r); }
  void EditHistoryRow(int r) override { editing = r; }
  void SetFavourites(const std::vector<std::string>& f) override { favourites = f; }
  int SelectedFavourite() override { return fav_sel; }
  void Close() override { closed = true; }

  std::map<SetupControl, std::string> texts;
  // -1 means nothing has been set or selected; history_sel and fav_sel stay -1 until a test picks
  // a row.
  int page = -1, mode = -1, his_se = -1, history_sel = -1, fav_sel = -1, editing = -1;
  std::vector<SetupDictRow> dicts;
  std::vector<std::string> history, favourites;
  bool closed = false;
  bool line_break = false;
};

class SetupFormTest : public ::testing::Test {
 protected:
  // Writes a folder with data files named d and a descriptor whose NAME is the GBK form of
  // name_utf8 and whose SELECTED records the flag. With with_files false, only the descriptor is
  // written.
  void AddDict(const std::string& folder, const char* name_utf8, bool selected,
               bool with_files = true) {
    std::string d = dir_ / folder;
    ASSERT_TRUE(MakeDir(d).ok());
    if (with_files) testutil::WriteFiles(d + "/d", testutil::MakeFiles({{"t", "c"}}));
    ASSERT_TRUE(WriteFileAtomic(d + "/d.ini", "[Mireth]\r\nNAME=" + G(name_utf8) +
                                                  "\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                                                  "NRFILE=d.nr\r\nSELECTED=" +
                                                  (selected ? "1" : "0") + "\r\n")
                    .ok());
  }
  // Writes the settings file as .reg text with settings_body appended under the program's key,
  // then starts the form on this folder. A failed start stops the test with the form's message.
  void Start(const std::string& settings_body = "") {
    ASSERT_TRUE(MakeDir(dir_ / "config").ok());
    ASSERT_TRUE(MakeDir(dir_ / "config/Vesk").ok());
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(),
                                "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\r\n" +
                                    settings_body)
                    .ok());
    app::StartOptions o{dir_ / "mireth", dir_.path(), SettingsPath()};
    Status s = form_.Start(o);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  std::string SettingsPath() const { return dir_ / "config/Vesk/Mireth.reg"; }
  // Reads SELECTED back from the descriptor on disk, so the tests see what was stored rather than
  // what is held in memory. An unreadable file gives a marker no stored value equals.
  std::string Selected(const std::string& folder) {
    auto ini = IniFile::Load(dir_ / (folder + "/d.ini"));
    return ini.ok() ? ini->Get("Mireth", "SELECTED").value_or("") : "<unreadable>";
  }
  // A missing file gives a marker no real file content equals, so comparisons fail rather than
  // match an empty string.
  std::string File(const std::string& name) {
    auto r = ReadWholeFile(dir_ / name);
    return r.ok() ? *r : "<missing>";
  }

  TempDir dir_;
  FakeMainWindow win_;
  // The form works on the fake main window and the dialog on the form and the fake port, so these
  // members must stay declared in this order.
  app::TForm1 form_{&win_};
  FakeSetupPort port_;
  TSetupForm dlg_{form_, port_};
};

TEST_F(SetupFormTest, OpeningShowsTheWindowsValuesAndTexts) {
  AddDict("a", "甲", true);
  AddDict("b", "乙", false);
  // The stored mode 1 and limit 7 are what FormShow must copy into the port.
  Start("\"SearchType\"=dword:00000001\r\n\"HisNum\"=dword:00000007\r\n");
  ASSERT_TRUE(WriteFileAtomic(dir_ / "reuse.txt", G("般若\r\n")).ok());
  form_.history().SetItems({"x", "y"});

  dlg_.FormShow(kFavouritesPage);
  EXPECT_EQ(port_.mode, 1);
  ASSERT_EQ(port_.dicts.size(), 2u);
  EXPECT_EQ(port_.dicts[0].caption, G("甲"));
  EXPECT_TRUE(port_.dicts[0].checked);
  EXPECT_FALSE(port_.dicts[1].checked);
  EXPECT_EQ(port_.his_se, 7);
  EXPECT_EQ(port_.history, (std::vector<std::string>{"x", "y"}));
  // The file's name differs in case from the one the adding side uses.
  EXPECT_EQ(port_.favourites, std::vector<std::string>{G("般若")});
  EXPECT_EQ(port_.page, kFavouritesPage);
  EXPECT_EQ(port_.texts[SetupControl::Caption], G("选项设置"));
  EXPECT_EQ(port_.texts[SetupControl::BitBtn2], G("确定(&O)"));
  EXPECT_EQ(port_.texts[SetupControl::Label2], G("条查询词条"));
}

TEST_F(SetupFormTest, QueryPageAppliesOnlyThroughItsButtons) {
  AddDict("a", "甲", true);
  AddDict("b", "乙", true);
  Start();
  dlg_.FormShow(kQueryPage);

  // Closing without applying changes nothing.
  port_.mode = 2;
  // Edits made on the port alone; the form keeps its values until a button applies them.
  port_.dicts[0].checked = false;
  dlg_.BitBtn1Click();
  EXPECT_TRUE(port_.closed);
  EXPECT_EQ(form_.settings().SearchMode, 0);
  EXPECT_TRUE(form_.catalogue().Dictionaries()[0]->Selected);
  EXPECT_EQ(Selected("a"), "1");

  // Apply: mode, selection, SearchType, every descriptor, the Option menu;
  // the dialog stays.
  port_.closed = false;
  dlg_.BitBtn3Click();
  EXPECT_FALSE(port_.closed);
  EXPECT_EQ(form_.settings().SearchMode, 2);
  EXPECT_EQ(Selected("a"), "0");
  EXPECT_EQ(Selected("b"), "1");
  // The apply writes SearchType to the settings file, not only to memory.
  EXPECT_NE(File("config/Vesk/Mireth.reg").find("\"SearchType\"=dword:00000002"),
            std::string::npos);
  EXPECT_TRUE(win_.checked[Control::MENU_Include]);
  EXPECT_FALSE(win_.checked[Control::MENU_Normal]);
  EXPECT_FALSE(win_.dict_items[0].checked);
  EXPECT_TRUE(win_.dict_items[1].checked);
  // An apply does not search.
  EXPECT_FALSE(form_.SearchBusy());

  port_.mode = 1;
  dlg_.BitBtn2Click();
  EXPECT_TRUE(port_.closed);
  EXPECT_EQ(form_.settings().SearchMode, 1);
  EXPECT_TRUE(win_.checked[Control::MENU_Exact]);
}

TEST_F(SetupFormTest, LineBreakRuleIsShownAppliedStoredAndLaysTheEntryOutAgain) {
  Start("\"LineBreakRule\"=dword:00000000\r\n");
  docview::TDocView& view = win_.content;
  EXPECT_FALSE(view.LineBreakRule());
  // Forty runs of four characters and a comma give lines long enough that, with the rule off, some
  // line begins with the comma.
  for (int i = 0; i < 40; ++i) view.AddText(G("中中中中，"), 0);
  view.Format();
  auto comma_starts = [&] {
    int n = 0;
    // Counts the laid-out pieces that start a line and whose text begins with the comma.
    for (const auto& p : view.Pieces()) n += p.StartsLine && p.Text.rfind(G("，"), 0) == 0;
    return n;
  };
  ASSERT_GT(comma_starts(), 0);

  dlg_.FormShow(kQueryPage);
  EXPECT_FALSE(port_.line_break);
  EXPECT_EQ(port_.texts[SetupControl::CbLineBreak].find(G("标点避头尾")), 0u);
  port_.line_break = true;
  dlg_.BitBtn1Click();  // closing applies nothing
  EXPECT_FALSE(form_.settings().LineBreakRule);
  EXPECT_GT(comma_starts(), 0);

  dlg_.BitBtn3Click();
  EXPECT_TRUE(form_.settings().LineBreakRule);
  EXPECT_TRUE(view.LineBreakRule());
  // Applying the rule lays the entry out again at once: no line begins with the comma now.
  EXPECT_EQ(comma_starts(), 0);
  EXPECT_NE(File("config/Vesk/Mireth.reg").find("\"LineBreakRule\"=dword:00000001"),
            std::string::npos);
}

// Dictionary n has no data files, so it cannot be opened. Ticking it still stores SELECTED=1,
// while its menu item is ticked but disabled.
TEST_F(SetupFormTest, ADictionaryThatIsNotOpenCanBeTickedAndStaysDisabled) {
  AddDict("a", "甲", true);
  AddDict("n", "新", false, /*with_files=*/false);
  Start();
  dlg_.FormShow(kQueryPage);
  port_.dicts[1].checked = true;
  dlg_.BitBtn3Click();
  EXPECT_EQ(Selected("n"), "1");
  EXPECT_TRUE(win_.dict_items[1].checked);
  EXPECT_FALSE(win_.dict_items[1].enabled);
}

TEST_F(SetupFormTest, HistoryRowsAreAddedUpToTheLimitEditedAndDeleted) {
  Start();
  form_.history().SetItems({"a", "b", "c"});
  dlg_.FormShow(kHistoryPage);
  // With three rows and a limit of 3, the add is refused.
  port_.his_se = 3;
  dlg_.BitBtn4Click();
  EXPECT_EQ(port_.history.size(), 3u);
  port_.his_se = 4;
  dlg_.BitBtn4Click();
  EXPECT_EQ(port_.history, (std::vector<std::string>{"a", "b", "c", "New Item"}));

  // Modify and delete need a selected row.
  dlg_.BitBtn8Click();
  dlg_.BitBtn9Click();
  EXPECT_EQ(port_.editing, -1);
  EXPECT_EQ(port_.history.size(), 4u);
  port_.history_sel = 1;
  dlg_.BitBtn8Click();
  EXPECT_EQ(port_.editing, 1);
  dlg_.BitBtn9Click();
  EXPECT_EQ(port_.history, (std::vector<std::string>{"a", "c", "New Item"}));
}

TEST_F(SetupFormTest, HistoryApplyWritesEveryRowWhateverTheLimit) {
  Start();
  dlg_.FormShow(kHistoryPage);
  port_.history = {"a", "b", "c", "d"};
  port_.his_se = 3;
  dlg_.BitBtn5Click();
  EXPECT_EQ(form_.settings().HisNum, 3);
  EXPECT_EQ(form_.history().Items(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(win_.history, (std::vector<std::string>{"a", "b", "c", "d"}));
  // Each row is written to history.txt on its own CRLF-ended line, even past the limit of 3.
  EXPECT_EQ(File("history.txt"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_NE(File("config/Vesk/Mireth.reg").find("\"HisNum\"=dword:00000003"), std::string::npos);
  EXPECT_TRUE(win_.errors.empty());

  // A limit of 0 keeps every row too.
  port_.his_se = 0;
  dlg_.BitBtn5Click();
  EXPECT_EQ(form_.settings().HisNum, 0);
  EXPECT_EQ(File("history.txt"), "a\r\nb\r\nc\r\nd\r\n");
}

TEST_F(SetupFormTest, AHistoryLimitOutsideItsRangeIsLimitedWhereUsed) {
  Start();
  dlg_.FormShow(kHistoryPage);
  port_.history = {"a"};
  struct {
    int typed, stored;
  } cases[] = {{250, kHisSeMax}, {-5, kHisSeMin}, {200, 200}, {7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    port_.his_se = c.typed;
    dlg_.BitBtn5Click();
    EXPECT_EQ(form_.settings().HisNum, c.stored);
  }
  // Add counts against the limited value: 250 lets rows be added up to 200.
  port_.history.assign(199, "x");
  port_.his_se = 250;
  dlg_.BitBtn4Click();
  dlg_.BitBtn4Click();
  EXPECT_EQ(port_.history.size(), 200u);
}

TEST_F(SetupFormTest, OkAppliesOnlyTheQueryPage) {
  Start();
  form_.history().SetItems({"a"});
  ASSERT_TRUE(form_.history().SaveHistory().ok());
  dlg_.FormShow(kQueryPage);
  port_.history = {"edited"};
  port_.his_se = 9;
  dlg_.BitBtn2Click();
  // History edits on the port are neither applied nor saved, and the typed limit is not stored.
  EXPECT_EQ(form_.history().Items(), std::vector<std::string>{"a"});
  EXPECT_EQ(File("history.txt"), "a\r\n");
  EXPECT_NE(form_.settings().HisNum, 9);
}

TEST_F(SetupFormTest, ChoosingAFavouriteFillsTheTermBoxWithoutSearching) {
  AddDict("a", "甲", true);
  Start();
  AddFavourite(dir_ / "ReUse.txt", G("阿弥陀佛"));
  AddFavourite(dir_ / "ReUse.txt", "abc");
  dlg_.FormShow(kFavouritesPage);

  // fav_sel is still -1, so nothing is chosen.
  dlg_.BitBtn6Click();  // nothing chosen
  EXPECT_FALSE(port_.closed);
  EXPECT_EQ(win_.term, "");

  port_.fav_sel = 0;
  // A double click goes through BitBtn6Click, so it fills the term box and closes the same way.
  dlg_.UseLbDblClick();
  EXPECT_TRUE(port_.closed);
  EXPECT_EQ(win_.term, G("阿弥陀佛"));
  EXPECT_FALSE(form_.SearchBusy());
  EXPECT_TRUE(win_.rows.empty());
}

TEST_F(SetupFormTest, TheResultListAddsTheSelectedHitsTitleOnly) {
  Start();
  // With no title, nothing is written and the file is not even made. Each title given is appended,
  // repeats included.
  form_.N33Click(std::nullopt);
  EXPECT_FALSE(FileExists(dir_ / "ReUse.txt"));
  form_.N33Click(G("般若"));
  form_.N33Click(G("般若"));
  EXPECT_EQ(File("ReUse.txt"), G("般若") + "\r\n" + G("般若") + "\r\n");
}

}  // namespace
}  // namespace mireth::prefs
