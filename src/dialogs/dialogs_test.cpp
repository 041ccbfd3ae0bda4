/*
 * Tests the dialog logic against FakeDialog and FakeDialogHost. The browse dialog's free helpers
 * are checked case by case. Each form is then driven through showings, where Expect queues a
 * script for a dialog kind that the next showing of that kind runs; a showing with no script is
 * cancelled. Expected texts are written through G.
 */
#include <gtest/gtest.h>

#include "base/gbk.h"
#include "dialogs/cre.h"
#include "dialogs/im.h"
#include "dialogs/mng.h"
#include "dialogs/pro.h"
#include "dialogs/selbrow.h"
#include "testing/fake_dialog.h"
#include "testing/gbk_text.h"
#include "ui/uitext.h"

namespace mireth::dialogs {
namespace {

using testing::FakeDialog;
using testing::FakeDialogHost;

using testing::G;

// MakeDialog hands back the port interface. The static cast assumes the fake host builds
// FakeDialogs, so the test can reach their recorded texts, lines, ranges and positions.
std::unique_ptr<FakeDialog> Make(FakeDialogHost& host, DialogKind kind) {
  return std::unique_ptr<FakeDialog>(static_cast<FakeDialog*>(host.MakeDialog(kind).release()));
}

TEST(BrowseRangeTest, SlicesOfFiveThousand) {
  struct Case {
    int32_t count;
    std::vector<std::string> rows;
  };
  // Each slice covers 5000 entries. For example, 12345 gives two full slices and then 10001 to
  // 12345, and 0 gives no row at all.
  const Case cases[] = {
      {0, {}},
      {1, {"1-->1"}},
      {5000, {"1-->5000"}},
      {5001, {"1-->5000", "5001-->5001"}},
      {10000, {"1-->5000", "5001-->10000"}},
      {12345, {"1-->5000", "5001-->10000", "10001-->12345"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SliceCaptions(c.count), c.rows) << c.count;
}

TEST(BrowseRangeTest, NumberFieldsReadAsWholeNumbersElseTheirMinimum) {
  struct Case {
    const char* text;
    int32_t want;
  };
  // Only a whole base-10 int32 counts, after trimming spaces and one '+'. "1 2", "3.5", "1a" and a
  // value past 2147483647 all yield the minimum passed, here 1.
  const Case cases[] = {{"0", 0},   {"12", 12}, {" 3 ", 3},         {"+7", 7},
                        {"-4", -4}, {"", 1},    {"abc", 1},         {"1a", 1},
                        {"1 2", 1}, {"3.5", 1}, {"99999999999", 1}, {"2147483647", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(ReadNumberField(c.text, 1), c.want) << c.text;
}

TEST(BrowseRangeTest, RangesAreLimitedToTheEntries) {
  struct Case {
    int32_t first, last, count;
    std::optional<std::pair<int32_t, int32_t>> want;  // [begin, end)
  };
  // The fields are 1-based and inclusive; the result is 0-based and half-open. For example, 20 to
  // 30 of 10 entries clamps to 10 to 10, which is [9, 10).
  const Case cases[] = {
      {0, 5, 10, std::nullopt},  // nothing chosen
      {1, 3, 10, {{0, 3}}},     {1, 99, 10, {{0, 10}}}, {-2, 3, 10, {{0, 3}}},
      {20, 30, 10, {{9, 10}}},  {5, 3, 10, {{0, 0}}},   {5001, 10000, 5001, {{5000, 5001}}},
      {3, -1, 10, {{0, 0}}},
  };
  for (const Case& c : cases) {
    auto r = RangeFromFields(c.first, c.last, c.count);
    ASSERT_EQ(r.has_value(), c.want.has_value()) << c.first << " " << c.last;
    if (!r) continue;
    // An empty range is empty whatever its place.
    if (c.want->first == c.want->second) {
      // An empty range's begin and end are not fixed, so only begin >= end is checked.
      EXPECT_GE(r->begin, r->end);
    } else {
      EXPECT_EQ(std::make_pair(r->begin, r->end), *c.want) << c.first << " " << c.last;
    }
  }
}

TEST(TSBrowTest, FillShowAndRowSelection) {
  FakeDialogHost host;
  auto d = Make(host, DialogKind::kSBrow);
  TSBrow form(d.get());
  // Fill sets both fields to "0" with limits 1 to 5001; 5001 entries make two slices.
  form.Fill(5001);
  EXPECT_EQ(d->Text(Item::CSpinEdit1), "0");
  EXPECT_EQ(d->Text(Item::CSpinEdit2), "0");
  EXPECT_EQ(d->ranges[Item::CSpinEdit1], std::make_pair(1, 5001));
  EXPECT_EQ(d->lines[Item::ListView1], (std::vector<std::string>{"1-->5000", "5001-->5001"}));

  // The showing runs FormShow, which sets the captions checked below; Fill alone sets none of
  // them.
  d->ShowModal();  // no script: cancelled
  EXPECT_EQ(d->Text(Item::Form), G("浏览辞典"));
  EXPECT_EQ(d->Text(Item::ListView1), G("词条范围"));
  EXPECT_EQ(d->Text(Item::Label1), G("从第"));
  EXPECT_EQ(d->Text(Item::Label2), G("条到第"));
  EXPECT_EQ(d->Text(Item::Label3), G("条"));
  EXPECT_EQ(d->Text(Item::BitBtn1), G("确定(&O)"));
  EXPECT_EQ(d->Text(Item::BitBtn2), G("取消(&C)"));

  // Read before any choice: the starting "0" means nothing was chosen.
  EXPECT_EQ(form.FirstNumber(), 0);
  // Row 1 starts at 5001 and would end at 10000, but the clamp to the 5001 entries writes 5001 in
  // both fields.
  d->Select(Item::ListView1, 1);
  EXPECT_EQ(d->Text(Item::CSpinEdit1), "5001");
  EXPECT_EQ(d->Text(Item::CSpinEdit2), "5001");  // limited to the count
  d->Select(Item::ListView1, 0);
  EXPECT_EQ(form.FirstNumber(), 1);
  EXPECT_EQ(form.LastNumber(), 5000);
  d->Type(Item::CSpinEdit1, "x");
  EXPECT_EQ(form.FirstNumber(), 1);  // not a number: the minimum
}

TEST(TSBrowTest, OkAndCancelButtons) {
  FakeDialogHost host;
  // Two scripts for two showings: the first presses OK and the second presses Cancel.
  host.Expect(DialogKind::kSBrow, [](FakeDialog& d) { d.Click(Item::BitBtn1); });
  host.Expect(DialogKind::kSBrow, [](FakeDialog& d) { d.Click(Item::BitBtn2); });
  auto d = Make(host, DialogKind::kSBrow);
  TSBrow form(d.get());
  form.Fill(6000);
  EXPECT_TRUE(d->ShowModal());
  EXPECT_FALSE(d->ShowModal());
}

TEST(TCreFormTest, TextsDefaultNameAndButtons) {
  FakeDialogHost host;
  host.Expect(DialogKind::kCreForm, [](FakeDialog& d) {
    // The script sees the default name that FormShow wrote, then types over it.
    EXPECT_EQ(d.Text(Item::Edit1), G("自定义辞典"));
    d.Type(Item::Edit1, G("我的辞典"));
    d.Click(Item::BitBtn1);
  });
  host.Expect(DialogKind::kCreForm, [](FakeDialog& d) { d.Click(Item::BitBtn2); });
  auto d = Make(host, DialogKind::kCreForm);
  TCreForm form(d.get());
  EXPECT_TRUE(d->ShowModal());
  EXPECT_EQ(form.Name(), G("我的辞典"));
  EXPECT_EQ(d->Text(Item::Form), G("新建辞典"));
  EXPECT_EQ(d->Text(Item::Label1), G("请输入辞典名称"));
  EXPECT_EQ(d->Text(Item::BitBtn1), G("确定(&O)"));
  EXPECT_EQ(d->Text(Item::BitBtn2), G("取消(&C)"));
  EXPECT_EQ(d->default_button, Item::BitBtn1);
  // Each showing starts again from the default name.
  EXPECT_FALSE(d->ShowModal());
  // Name reads the field live, and the second FormShow reset it.
  EXPECT_EQ(form.Name(), G("自定义辞典"));
}

TEST(TImFormTest, HelpLinesChooserAndPath) {
  FakeDialogHost host;
  host.open_chooser_answer = "/data/源.txt";
  host.Expect(DialogKind::kImForm, [&](FakeDialog& d) {
    EXPECT_EQ(d.Path(Item::Edit1), "");
    // The chooser's answer is read at each click. Clearing it below makes the second choice come
    // back empty, which leaves the path as it was.
    d.Click(Item::BitBtn3);
    EXPECT_EQ(d.Path(Item::Edit1), "/data/源.txt");
    host.open_chooser_answer.clear();  // the chooser cancelled keeps the path
    d.Click(Item::BitBtn3);
    EXPECT_EQ(d.Path(Item::Edit1), "/data/源.txt");
    d.Click(Item::BitBtn1);
  });
  auto d = Make(host, DialogKind::kImForm);
  // Text left in the field from before is cleared by FormShow, so the script first sees an empty
  // path.
  d->TypePath(Item::Edit1, "left from before");
  TImForm form(d.get(), "/prog/");
  EXPECT_TRUE(d->ShowModal());
  EXPECT_EQ(form.SourcePath(), "/data/源.txt");
  std::vector<std::string> help;
  for (int n = 68; n <= 74; ++n) help.push_back(GetUiText(n));
  EXPECT_EQ(d->lines[Item::Memo1], help);
  EXPECT_EQ(d->Text(Item::Form), G("导入词条"));
  EXPECT_EQ(d->Text(Item::Label1), G("源文件"));
  EXPECT_EQ(d->Text(Item::BitBtn3), G("选择源文件"));
  EXPECT_EQ(d->Text(Item::BitBtn1), G("导入"));
  EXPECT_EQ(d->Text(Item::BitBtn2), G("取消(&C)"));
  ASSERT_EQ(host.open_chooser_calls.size(), 2u);
  // The first call starts in the exe_dir given to the form and offers three filters, with .TXT as
  // the default extension.
  EXPECT_EQ(host.open_chooser_calls[0],
            "/prog/ | Text Files(*.TXT) *.txt StarDict(*.IFO) *.ifo All Files *.* | .TXT");
}

// A short GBK file can pass for UTF-8: the user can say which it is.
TEST(TImFormTest, EncodingChoice) {
  FakeDialogHost host;
  auto d = Make(host, DialogKind::kImForm);
  TImForm form(d.get(), "/prog/");
  // FormShow is called directly, with no showing, just to fill the combo box.
  form.FormShow();
  EXPECT_EQ(d->Text(Item::Label2), G("编码"));
  EXPECT_EQ(d->lines[Item::ComboBox1],
            (std::vector<std::string>{G("自动判断"), "GBK", "UTF-8", "UTF-16"}));
  // Before any selection the encoding reads as automatic, the default branch of Encoding.
  EXPECT_EQ(form.Encoding(), ImportEncoding::kAuto);
  const ImportEncoding want[] = {ImportEncoding::kAuto, ImportEncoding::kGbk, ImportEncoding::kUtf8,
                                 ImportEncoding::kUtf16};
  for (int row = 0; row < 4; ++row) {
    d->Select(Item::ComboBox1, row);
    EXPECT_EQ(form.Encoding(), want[row]) << row;
  }
}

TEST(TProcessFormTest, TextBarAndOnlyChangedPositions) {
  FakeDialogHost host;
  auto d = Make(host, DialogKind::kProcessForm);
  TProcessForm form(d.get());
  form.SetProgressText(G("导入进度"));
  EXPECT_EQ(d->Text(Item::Form), G("导入进度"));
  EXPECT_EQ(d->Text(Item::Label1), G("导入进度"));
  form.SetMax(1000);
  EXPECT_EQ(d->ranges[Item::ProgressBar1], std::make_pair(0, 1000));
  form.SetPosition(10);
  // Clearing the record shows that the repeated 10 below sends nothing to the window.
  d->positions.clear();
  form.SetPosition(10);
  EXPECT_TRUE(d->positions.empty());
  form.SetPosition(11);
  EXPECT_EQ(d->positions[Item::ProgressBar1], 11);
  // A source over 2 GiB still fills the bar to its end, never past it.
  form.SetMax(int64_t{6} << 30);
  // Worked numbers: 6 GiB is 6442450944, and 6442450944 / 2147483647 + 1 = 4. The bar's maximum is
  // therefore 1610612736, and 3 GiB scales to exactly half of it.
  auto [lo, hi] = d->ranges[Item::ProgressBar1];
  EXPECT_EQ(lo, 0);
  form.SetPosition(int64_t{6} << 30);
  EXPECT_EQ(d->positions[Item::ProgressBar1], hi);
  form.SetPosition(int64_t{3} << 30);
  EXPECT_NEAR(d->positions[Item::ProgressBar1], hi / 2, 2);
}

// Records each command run, with the dictionary name for export and import. accept_new decides
// whether the name dialog counts as accepted.
class Commands : public MngCommands {
 public:
  bool NewDictionaryCommand() override {
    log.push_back("new");
    return accept_new;
  }
  void ExportCommand(Fzd& d) override { log.push_back("export " + d.ZdName); }
  void ImportCommand(Fzd& d) override { log.push_back("import " + d.ZdName); }
  bool accept_new = true;
  std::vector<std::string> log;
};

TEST(TMngFormTest, ListsEveryDictionaryAndRunsTheButtons) {
  Catalogue cat("/nowhere/");
  cat.AddDictionary("A", "/nowhere/a.idx", "/nowhere/a.ini", true, "/nowhere/a.nr",
                    "/nowhere/a.tit");
  cat.AddDictionary(G("乙"), "/nowhere/b.idx", "/nowhere/b.ini", false, "/nowhere/b.nr",
                    "/nowhere/b.tit");
  Commands commands;
  FakeDialogHost host;
  host.Expect(DialogKind::kMngForm, [&](FakeDialog& d) {
    // The catalogue lists its dictionaries in the order they were added.
    EXPECT_EQ(d.lines[Item::SelCdLv], (std::vector<std::string>{"A", G("乙")}));
    // Nothing selected: export and import do nothing.
    d.Click(Item::BitBtn3);
    d.Click(Item::BitBtn4);
    EXPECT_TRUE(commands.log.empty());
    // Row 1 is the second dictionary, so export and import run on it.
    d.Select(Item::SelCdLv, 1);
    d.Click(Item::BitBtn3);
    d.Click(Item::BitBtn4);
    // An accepted name dialog lists the catalogue again (the new one at the
    // end); a cancelled one does not.
    cat.AddDictionary("C", "/nowhere/c.idx", "/nowhere/c.ini", false, "/nowhere/c.nr",
                      "/nowhere/c.tit");
    commands.accept_new = false;
    d.Click(Item::BitBtn1);
    EXPECT_EQ(d.lines[Item::SelCdLv].size(), 2u);
    commands.accept_new = true;
    d.Click(Item::BitBtn1);
    EXPECT_EQ(d.lines[Item::SelCdLv].back(), "C");
    d.Select(Item::SelCdLv, 0);
    // Browse with row 0 selected stores that dictionary and closes with OK.
    d.Click(Item::BitBtn6);
  });
  // The second showing browses with nothing selected, which still closes with OK. The third
  // presses Close, which cancels.
  host.Expect(DialogKind::kMngForm, [](FakeDialog& d) { d.Click(Item::BitBtn6); });
  host.Expect(DialogKind::kMngForm, [](FakeDialog& d) { d.Click(Item::BitBtn5); });

  auto d = Make(host, DialogKind::kMngForm);
  {
    // The inner scope makes the destructor detach this form before a second form takes the same
    // port.
    TMngForm form(d.get(), cat, commands);
    EXPECT_TRUE(d->ShowModal());
    EXPECT_EQ(form.SelectedFzd, cat.Dictionaries()[0].get());
  }
  EXPECT_EQ(commands.log,
            (std::vector<std::string>{"export " + G("乙"), "import " + G("乙"), "new", "new"}));
  EXPECT_EQ(d->Text(Item::Form), G("辞典管理"));
  EXPECT_EQ(d->Text(Item::BitBtn1), G("新增辞典"));
  EXPECT_EQ(d->Text(Item::BitBtn3), G("导出文件"));
  EXPECT_EQ(d->Text(Item::BitBtn4), G("导入词条"));
  EXPECT_EQ(d->Text(Item::BitBtn6), G("浏览辞典"));
  EXPECT_EQ(d->Text(Item::BitBtn5), G("关闭(&C)"));
  EXPECT_EQ(d->default_button, Item::BitBtn6);

  // Browse with no row selected only closes (with OK, nothing chosen).
  TMngForm second(d.get(), cat, commands);
  EXPECT_TRUE(d->ShowModal());
  EXPECT_EQ(second.SelectedFzd, nullptr);
  EXPECT_FALSE(d->ShowModal());
}

}  // namespace
}  // namespace mireth::dialogs
