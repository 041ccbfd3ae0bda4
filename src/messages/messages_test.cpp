/*
 * Checks the user-facing texts by passing hand-built results to the message functions. Outputs are
 * GBK, so U turns them back into UTF-8 for comparison with UTF-8 literals, and G turns UTF-8
 * inputs into GBK. The cut-title test compares raw GBK bytes instead.
 */
#include "messages/messages.h"

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace mireth {
namespace {

std::string U(const std::string& gbk_text) { return gbk::ToUtf8(gbk_text).value(); }
std::string G(const std::string& utf8) { return gbk::FromUtf8(utf8).value(); }

TEST(Messages, CaptionAndCounts) {
  Fzd d;
  d.ZdName = G("佛学");
  EXPECT_EQ(U(DictionaryMenuCaption(d)), "&1.佛学");
  // A default Fzd shows 1 and Index 11 shows 12.
  d.Index = 11;
  EXPECT_EQ(U(DictionaryMenuCaption(d)), "&12.佛学");
  // open fills the first number and selected the second.
  EXPECT_EQ(U(CountsText(2, 1)), "2本辞典可用/选择了1本辞典");
}

ImportResult Ended(ImportStep step, Status status) {
  ImportResult r;
  r.failed_at = step;
  r.status = std::move(status);
  return r;
}

// A write failure gets the full text only for kFull; NotFound and IOError get the generic failure,
// and a non-text source gets its own fixed text.
TEST(Messages, ImportEndings) {
  struct {
    ImportResult result;
    const char* text;
    bool completed;
  } cases[] = {
      {Ended(ImportStep::kDone, Status::Ok()), "文件导入完成", true},
      {Ended(ImportStep::kReadSource, Status::NotFound("x")), "打开源文件失败", false},
      {Ended(ImportStep::kWriteDictionary, Status::IOError("x")), "导入失败", false},
      {Ended(ImportStep::kSourceChanged, Status::IOError("x")), "导入失败", false},
      {Ended(ImportStep::kSourceNotText, Status::Corruption("x")),
       "源文件既不是GBK也不是UTF-8或UTF-16文本", false},
      {Ended(ImportStep::kWriteDictionary, Status::NotFound("x")), "导入失败", false},
      {Ended(ImportStep::kWriteDictionary, {Code::kFull, "x"}), "不能再增加了", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // ImportMessages adds no line for added entries, so each case expects its ending message
    // alone.
    c.result.entries_added = 1;
    std::vector<std::string> m = ImportMessages(c.result);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(U(m[0]), c.text);
    EXPECT_EQ(ImportCompleted(c.result), c.completed);
  }
}

TEST(Messages, StarDictImportSaysWhereItWentOnAndWhatItLeftOut) {
  StarDictImportResult r;
  r.entries_added = 60000;
  r.continued_into = {"big-2", "big-3"};
  r.bad_articles = 2;
  r.skipped_fields = 3;
  r.coded = 4;
  // Lines come in the order StarDictImportMessages adds them: the ending, the dictionaries
  // continued into, the bad articles, the fields without text, then the coded entries.
  std::vector<std::string> m = StarDictImportMessages(r);
  std::vector<std::string> u;
  for (const auto& s : m) u.push_back(U(s));
  EXPECT_EQ(u,
            (std::vector<std::string>{"文件导入完成", "辞典已满,其余词条导入了: big-2, big-3",
                                      "2个词条无法读出,未导入", "3项声音、图片等非文字内容未导入",
                                      "4个词条含有GBK没有的字符,以[U+XXXX]代码保存"}));
  EXPECT_TRUE(StarDictImportCompleted(r));

  StarDictImportResult bad;
  bad.failed_at = ImportStep::kReadSource;
  bad.status = Status::Corruption("/x/s.idx: word 3 has no NUL at byte 40");
  m = StarDictImportMessages(bad);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(U(m[0]), "打开源文件失败");
  // The status message follows the fault text after one space and is otherwise changed only by the
  // GBK conversion.
  EXPECT_EQ(U(m[1]), "源文件有误: /x/s.idx: word 3 has no NUL at byte 40");
  EXPECT_FALSE(StarDictImportCompleted(bad));
}

TEST(Messages, NothingImportedAndUnwritableCharactersAreSaid) {
  // An import that adds nothing ends with its done message alone; only the
  // command line adds a note.
  ImportResult r;
  // A default result is a finished import with all counts at zero.
  auto m = ImportMessages(r);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(U(m[0]), "文件导入完成");
  EXPECT_TRUE(ImportCompleted(r));
  EXPECT_EQ(U(NothingImportedNote(r)), "没有导入任何词条");

  r.entries_added = 5;
  r.unwritable = 2;
  r.first_unwritable_title = G("om ma?i");
  m = ImportMessages(r);
  ASSERT_EQ(m.size(), 2u);
  // The first unwritable title follows the colon directly, with no space, unlike the skipped-title
  // line.
  EXPECT_EQ(U(m[1]), "2个词条含有无效的字节序列,已换成?:om ma?i");
  EXPECT_EQ(NothingImportedNote(r), "");

  r.unwritable = 0;
  r.kept = 7;
  m = ImportMessages(r);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(U(m[1]), "7个GBK没有的字符已按[U+…]码保留");
}

// Traced with max 64: 70 'a' are cut to 64; 63 'a' followed by a two-byte character stop at 63,
// since 63 + 2 > 64; with 62 'a' the character fills bytes 63 and 64 exactly, and the final "b" is
// cut.
TEST(Messages, SkippedTitleIsNamedAndCutOnACharacter) {
  const std::string hanzi = G("菩");  // two bytes
  struct {
    std::string title;
    int32_t skipped;
    std::string want;  // after "太长了: "
  } cases[] = {
      {"longc", 3, "longc (3)"},
      {"one", 1, "one"},
      {std::string(70, 'a'), 1, std::string(64, 'a')},
      // The 64th byte would split a character: the character goes whole.
      {std::string(63, 'a') + hanzi, 2, std::string(63, 'a') + " (2)"},
      {std::string(62, 'a') + hanzi + "b", 1, std::string(62, 'a') + hanzi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    ImportResult r;
    r.skipped = c.skipped;
    r.first_skipped_title = c.title;
    std::vector<std::string> m = ImportMessages(r);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(U(m[0]), "文件导入完成");
    // The titles are already GBK and pass through unconverted.
    EXPECT_EQ(m[1], G("太长了: ") + c.want);
  }
}

TEST(Messages, ImportIntoADictionaryAnotherWriterHolds) {
  ImportResult r;
  r.failed_at = ImportStep::kWriteDictionary;
  // Busy at the write step replaces the generic failure that step would otherwise give.
  r.status = Status::Busy("d.idx: in use by another writer");
  auto m = ImportMessages(r);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(U(m[0]), "另一个程序正在向本辞典导入词条,请稍后再试.");
  EXPECT_FALSE(ImportCompleted(r));
}

TEST(Messages, ExportAndCreate) {
  ExportResult e;
  // A default result is finished with nothing unfaithful, so it gives no text.
  EXPECT_EQ(ExportMessage(e, "/tmp/x.txt"), "");
  e.failed_at = ExportStep::kDictionaryNotOpen;
  e.status = Status::NotFound("x");
  EXPECT_EQ(U(ExportMessage(e, "/tmp/x.txt")), "辞典未打开，不能导出");
  e.failed_at = ExportStep::kCreateFile;
  // The UTF-8 path is converted to GBK in the message and reads back unchanged.
  EXPECT_EQ(U(ExportMessage(e, "/tmp/输出.txt")), "创建文件:/tmp/输出.txt失败");
  // A failed write leaves no new file at all: the user must hear of it.
  e.failed_at = ExportStep::kWrite;
  EXPECT_EQ(U(ExportMessage(e, "/tmp/x.txt")), "创建文件:/tmp/x.txt失败");
  e.failed_at = ExportStep::kDone;
  e.unfaithful = 2;
  e.first_unfaithful_title = G("标题<#NR>");
  EXPECT_EQ(U(ExportMessage(e, "/tmp/x.txt")),
            "2个词条含有<#BLOCK>,<#NR>或<#HZ>,导入时不能复原:标题<#NR>");
  e.failed_at = ExportStep::kTargetIsDictionaryFile;
  EXPECT_EQ(U(ExportMessage(e, "/d/d.nr")), "不能导出到辞典自己的文件:/d/d.nr");

  CreateResult c;
  EXPECT_EQ(CreateMessage(c), "");
  c.status = Status::AlreadyExists("x");
  EXPECT_EQ(U(CreateMessage(c)), "以本辞典名命名的文件已存在,请重新命名.");
  c.status = Status::IOError("x");
  // IOError and InvalidArgument at the default step both get the fixed English text.
  EXPECT_EQ(CreateMessage(c), "Create Directory Error!");
  c.status = Status::InvalidArgument("x");
  EXPECT_EQ(CreateMessage(c), "Create Directory Error!");
  c.status = Status::IOError("x");
  c.failed_at = CreateStep::kWriteFiles;
  c.failed_path = "/d/新/新.ini";
  EXPECT_EQ(U(CreateMessage(c)), "创建文件:/d/新/新.ini失败");
  c.status = Status::InvalidArgument("hidden");
  // At the name step, any status other than AlreadyExists gives the refusal; AlreadyExists is
  // checked first.
  c.failed_at = CreateStep::kName;
  EXPECT_EQ(U(CreateMessage(c)), "此名称不能用作辞典名称,请重新命名.");
}

}  // namespace
}  // namespace mireth
