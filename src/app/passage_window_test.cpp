// Passage lookup in the main window: the mode, the result list, the entry
// shown from it, "search the selection" and the title set following the
// catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "app/form1_test_util.h"
#include "base/file.h"
#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "entry/renderer.h"
#include "prefs/settings.h"
#include "testing/fake_main_window.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"
#include "userdict/import.h"

namespace mireth::app {
namespace {

using testing::FakeMainWindow;
using testing::TempDir;

using testing::G;
using testing::U;

class PassageWindowTest : public ::testing::Test {
 protected:
  PassageWindowTest() { EXPECT_TRUE(MakeDir(dir_ / "config").ok()); }

  void AddDict(const std::string& folder, const char* name_utf8, bool selected,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    testutil::AddDictFolder(dir_ / folder, G(name_utf8), selected, entries);
  }
  // Imports a UTF-8 tagged text into the dictionary folder's files.
  void Import(const std::string& folder, const std::string& utf8_text) {
    auto text = gbk::FromUtf8(utf8_text);
    ASSERT_TRUE(text);
    ASSERT_OK(WriteFileAtomic(dir_ / "source.txt", *text));
    Fzd d(dir_ / (folder + "/d.idx"), dir_ / (folder + "/d.tit"), dir_ / (folder + "/d.nr"));
    ImportResult r = ImportTaggedText(d, dir_ / "source.txt");
    ASSERT_TRUE(r.status.ok()) << r.status.message();
  }
  void AddDemo() {
    AddDict("demo", "佛学小辞典", true, {});
    auto text = ReadWholeFile(std::string(MIRETH_DATA_DIR) + "/demo/demo.utf8.txt");
    ASSERT_TRUE(text.ok());
    Import("demo", *text);
  }
  Status Start() {
    StartOptions o;
    o.exe_path = dir_ / "mireth";
    o.exe_dir = dir_.path();
    o.settings_path = dir_ / "config/Vesk/Mireth.reg";
    return form_.Start(o);
  }
  void Pump() { ASSERT_TRUE(testutil::RunSearchToEnd(form_, win_)) << "search did not end"; }
  void Enter(const std::string& gbk_text) {
    win_.term = gbk_text;
    form_.Edit1KeyDown(13);
    Pump();
  }
  // "title|dictionary" per row.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const auto& r : win_.rows) out.push_back(U(r.title) + "|" + U(r.dict_name));
    return out;
  }

  TempDir dir_;
  FakeMainWindow win_;
  TForm1 form_{&win_};
};

TEST_F(PassageWindowTest, DemoPassageListsTermsInOrderAcrossTwoDictionaries) {
  ASSERT_NO_FATAL_FAILURE(AddDemo());
  AddDict("more", "补遗", true,
          {{G("成道"), "c"}, {G("鹿野苑"), "c"}, {G("五比丘"), "c"}, {G("比丘"), "c"}});
  AddDict("off", "未选", false, {{G("佛陀"), "c"}});
  ASSERT_TRUE(Start().ok());
  form_.MENU_PassageClick();
  EXPECT_TRUE(win_.checked[Control::MENU_Passage]);
  EXPECT_FALSE(win_.checked[Control::MENU_Normal]);

  // From the demo's entry 初转法轮, then 比丘 again and the longer 比丘尼.
  Enter(G("佛陀成道后，于鹿野苑为五比丘初次宣说四圣谛，\r\n称为初转法轮。比丘与比丘尼；佛陀"));
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"佛陀|佛学小辞典", "成道|补遗", "鹿野苑|补遗", "五比丘|补遗",
                                      "四圣谛|佛学小辞典", "初转法轮|佛学小辞典", "比丘|佛学小辞典",
                                      "比丘|补遗", "比丘尼|佛学小辞典"}));
  EXPECT_EQ(U(win_.columns[0]), "词条[9]");
  EXPECT_EQ(U(win_.panels[4]), "分词完成。共找到8个词条");
  EXPECT_TRUE(win_.messages.empty());
  // Passages stay out of the history (a file of one term per line).
  EXPECT_TRUE(form_.history().Items().empty());

  // A row shows its entry as usual, its own title set off.
  form_.ListView1SelectItem(5, win_.rows[5].ref, true);
  EXPECT_EQ(U(form_.shown_title()), "初转法轮");
  EXPECT_EQ(U(form_.LastTerm()), "初转法轮");
  EXPECT_EQ(U(win_.panels[2]), "6/9");
}

// An entry shown from a passage's list sets off its own title only, not the
// forms of a lookup made before the passage.
TEST_F(PassageWindowTest, ShownEntrySetsOffOnlyItsOwnTitle) {
  AddDict("a", "甲", true, {{G("佛"), "c"}, {G("说法"), G("佛说法")}});
  ASSERT_TRUE(Start().ok());
  Enter(G("佛"));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"佛|甲"}));
  form_.MENU_PassageClick();
  Enter(G("说法"));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"说法|甲"}));
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  std::vector<std::string> set_off;
  for (const auto& item : win_.content.Items())
    if (item.Info.ItemStyle == entry::kKeywordStyle) set_off.push_back(U(item.Text));
  EXPECT_FALSE(set_off.empty());
  for (const std::string& t : set_off) EXPECT_EQ(t, "说法");
}

TEST_F(PassageWindowTest, ModeIsNotStoredAndTheThreeModesEndIt) {
  AddDict("a", "甲", true, {{G("佛"), "c"}, {G("佛陀"), "c"}});
  ASSERT_TRUE(Start().ok());
  form_.MENU_ExactClick();
  form_.MENU_PassageClick();
  form_.SaveSearchOptions();
  prefs::Settings stored;
  ASSERT_TRUE(
      prefs::ReadSettings(dir_ / "config/Vesk/Mireth.reg", form_.ExeFile(), 0, &stored).ok());
  EXPECT_EQ(stored.SearchMode, 1);
  form_.RefreshOptionMenu();  // as after the options dialog: still passages
  EXPECT_TRUE(win_.checked[Control::MENU_Passage]);
  EXPECT_FALSE(win_.checked[Control::MENU_Exact]);

  form_.MENU_NormalClick();
  EXPECT_FALSE(form_.PassageMode());
  EXPECT_FALSE(win_.checked[Control::MENU_Passage]);
  EXPECT_TRUE(win_.checked[Control::MENU_Normal]);
  Enter(G("佛"));  // an ordinary search again: both titles start with it
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛|甲", "佛陀|甲"}));
}

TEST_F(PassageWindowTest, TraditionalTextFindsSimplifiedTitlesWhileVariantsAreOn) {
  AddDict("a", "甲", true, {{G("菩萨"), "c"}, {G("说法"), "c"}});
  ASSERT_TRUE(Start().ok());
  ASSERT_TRUE(form_.settings().SearchVariants);  // on unless turned off
  form_.MENU_PassageClick();
  Enter(G("菩薩說法。"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"菩萨|甲", "说法|甲"}));

  form_.MENU_VariantsClick();  // off: titles compared as written
  Enter(G("菩薩說法。"));
  EXPECT_TRUE(Rows().empty());
  Enter(G("菩萨说法。"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"菩萨|甲", "说法|甲"}));
}

TEST_F(PassageWindowTest, BadPassages) {
  AddDict("a", "甲", true, {{G("佛"), "c"}});
  ASSERT_TRUE(Start().ok());
  form_.MENU_PassageClick();
  Enter(G("佛"));
  ASSERT_EQ(win_.rows.size(), 1u);

  Enter(" \r\n\t ");
  EXPECT_EQ(U(win_.messages.back()), "请输入查询词条!");
  EXPECT_EQ(win_.rows.size(), 1u);

  Enter(G("，。！？“”……\r\n——,.;"));
  EXPECT_TRUE(win_.rows.empty());
  EXPECT_EQ(U(win_.columns[0]), "词条[0]");
  EXPECT_EQ(U(win_.panels[4]), "分词完成。文中没有所选辞典的词条");

  Enter(G("佛"));
  std::string paste;
  while (paste.size() < (1 << 20)) paste += G("佛说阿弥陀经。\r\n");
  const size_t messages = win_.messages.size();
  Enter(paste);
  ASSERT_EQ(win_.messages.size(), messages + 1);
  EXPECT_EQ(U(win_.messages.back()),
            "文段太长！分词最多5000字节，现有" + std::to_string(paste.size() - 2) + "字节")
      << "counted after trimming the line end";
  EXPECT_EQ(win_.rows.size(), 1u) << "the list stays as it was";

  form_.ToggleDictionary(0);
  Enter(G("佛"));
  EXPECT_EQ(U(win_.messages.back()), "请选择一本辞典");
}

TEST_F(PassageWindowTest, TitleSetFollowsTogglesAndImports) {
  AddDict("a", "甲", true, {{G("佛"), "c"}});
  AddDict("b", "乙", true, {{G("法"), "c"}});
  ASSERT_TRUE(Start().ok());
  form_.MENU_PassageClick();
  win_.term = G("佛法僧");
  form_.Edit1KeyDown(13);
  EXPECT_TRUE(form_.SearchBusy()) << "indexed and cut on the search thread";
  EXPECT_TRUE(win_.rows.empty());
  Pump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛|甲", "法|乙"}));
  ASSERT_TRUE(form_.passage_index()->built());

  form_.ToggleDictionary(1);
  EXPECT_FALSE(form_.passage_index()->built()) << "dropped at the toggle";
  Enter(G("佛法僧"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛|甲"}));
  form_.ToggleDictionary(1);

  // An import the way the manager runs it: close, append, open, refresh.
  Fzd& a = *form_.catalogue().Dictionaries()[0];
  ASSERT_OK(WriteFileAtomic(dir_ / "more.txt",
                            G("<#BLOCK>僧<#NR>c\r\n<#BLOCK>佛法<#NR>c\r\n<#BLOCK><#NR>")));
  ImportResult r = ImportTaggedText(a, dir_ / "more.txt");
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  form_.catalogue().RefreshMenuItem(a);
  EXPECT_FALSE(form_.passage_index()->built());
  Enter(G("佛法僧"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛法|甲", "僧|甲"}));

  form_.FormClose();
  EXPECT_EQ(form_.passage_index(), nullptr) << "freed with the catalogue";
}

TEST_F(PassageWindowTest, SearchingTheSelection) {
  AddDict("a", "甲", true,
          {{G("佛陀"), G("佛陀初转法轮，说四圣谛。<SEEALSO>佛陀</SEEALSO>")},
           {G("初转法轮"), "c"},
           {G("四圣谛"), "c"},
           {G("佛陀成道"), "c"}});
  ASSERT_TRUE(Start().ok());
  form_.MENU_PassageClick();
  Enter(G("佛陀"));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"佛陀|甲"}));
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);

  // The whole entry holds several terms: it is cut.
  win_.has_selection = true;
  win_.content.SelectAll();
  form_.BitBtn2Click();
  Pump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛陀|甲", "初转法轮|甲", "四圣谛|甲"}));

  // One term (the heading's title, set off in its own piece) is searched
  // in the stored mode: normal, so titles starting with it come too.
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  win_.content.Deselect();
  const auto& piece = win_.content.Pieces()[1];
  ASSERT_EQ(U(piece.Text), "佛陀");
  win_.content.MouseDown(docview::MouseButton::kLeft, piece.Left, piece.Top + 2);
  win_.content.MouseMove(piece.Left + piece.Width, piece.Top + 2);
  win_.content.MouseUp(docview::MouseButton::kLeft, piece.Left + piece.Width, piece.Top + 2);
  ASSERT_EQ(U(win_.content.GetSelText()), "佛陀");
  form_.BitBtn2Click();
  Pump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛陀|甲", "佛陀成道|甲"}));
  EXPECT_TRUE(form_.PassageMode());

  // So is a cross-reference.
  form_.MENU_PassageClick();
  Enter(G("四圣谛"));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"四圣谛|甲"}));
  form_.NrMemoJump(0);
  Pump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛陀|甲", "佛陀成道|甲"}));
}

// A selection over the one-term limit that holds a single term is refused
// as in the other modes: the list and the term box stay as they were.
TEST_F(PassageWindowTest, LongSelectionOfOneTermIsRefused) {
  std::string filler;
  while (filler.size() <= 300) filler += G("。");
  AddDict("a", "甲", true, {{G("佛陀"), filler}, {G("法"), "c"}});
  ASSERT_TRUE(Start().ok());
  Enter(G("佛陀"));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"佛陀|甲"}));
  form_.ListView1SelectItem(0, win_.rows[0].ref, true);
  form_.MENU_PassageClick();
  win_.has_selection = true;
  win_.content.SelectAll();
  ASSERT_GT(win_.content.GetSelText().size(), 250u);
  form_.BitBtn2Click();
  Pump();
  ASSERT_FALSE(win_.messages.empty());
  EXPECT_EQ(win_.messages.back(), GetUiText(28));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"佛陀|甲"}));
  EXPECT_EQ(U(win_.term), "佛陀");
  EXPECT_EQ(U(form_.LastTerm()), "佛陀") << "still set off in the entries of the list";
}

}  // namespace
}  // namespace mireth::app
