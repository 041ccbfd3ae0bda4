#include "userdict/export.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

#include "userdict/import.h"
#include "userdict/userdict_test_util.h"

namespace mireth {
namespace {

using testutil::EmptyDict;
using testutil::G;
using testutil::MakeFiles;
using testutil::Slurp;
using testutil::TempDir;

class ExportTest : public ::testing::Test {
 protected:
  std::unique_ptr<Fzd> Dict(const testutil::DictFiles& f) { return testutil::OpenDict(dir_, f); }
  TempDir dir_;
};

TEST_F(ExportTest, TwoEntriesByteExact) {
  auto d = Dict(MakeFiles({{G("甲"), G("解释一")}, {G("乙"), G("解释二")}}));
  std::vector<std::pair<int64_t, int64_t>> progress;
  ExportResult r = ExportTaggedText(
      *d, dir_ / "out.txt", [&](int64_t pos, int64_t max) { progress.emplace_back(pos, max); });
  ASSERT_OK(r.status);
  EXPECT_EQ(r.failed_at, ExportStep::kDone);
  EXPECT_EQ(r.entries_written, 2);
  EXPECT_EQ(Slurp(dir_ / "out.txt"),
            G("<#BLOCK>甲\r\n<#NR>解释一\r\n\r\n<#BLOCK>乙\r\n<#NR>解释二\r\n\r\n"
              "<#BLOCK><#NR>"));
  // The bar counts entries, not bytes.
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{0, 2}, {1, 2}}));
}

TEST_F(ExportTest, ParagraphEndsAndReplacedFile) {
  auto d = Dict(MakeFiles({{"t", "a</P>b</p>"}}));
  ASSERT_OK(WriteFileAtomic(dir_ / "out.txt", std::string(1000, 'z')));
  ASSERT_OK(ExportTaggedText(*d, dir_ / "out.txt").status);
  EXPECT_EQ(Slurp(dir_ / "out.txt"), "<#BLOCK>t\r\n<#NR>a\r\n\r\nb</p>\r\n\r\n<#BLOCK><#NR>");
}

TEST_F(ExportTest, OpenDictionaryWithoutEntriesWritesOnlyTheClosing) {
  // An empty index beside a non-empty title file opens with no entries.
  auto d = Dict({"", std::string("x\0", 2), ""});
  ASSERT_TRUE(d->Opened());
  int calls = 0;
  ExportResult r = ExportTaggedText(*d, dir_ / "out.txt", [&](int64_t, int64_t) { ++calls; });
  ASSERT_OK(r.status);
  EXPECT_EQ(Slurp(dir_ / "out.txt"), "<#BLOCK><#NR>");
  EXPECT_EQ(calls, 0);  // no progress window
}

TEST_F(ExportTest, FailuresWriteNoFile) {
  auto closed = EmptyDict(dir_, "new");
  ExportResult r = ExportTaggedText(*closed, dir_ / "out.txt");
  EXPECT_EQ(r.failed_at, ExportStep::kDictionaryNotOpen);
  EXPECT_FALSE(r.status.ok());
  EXPECT_FALSE(PathExists(dir_ / "out.txt"));

  auto d = Dict(MakeFiles({{"t", "c"}}));
  const std::string path = dir_ / "no such folder/out.txt";
  r = ExportTaggedText(*d, path);
  EXPECT_EQ(r.failed_at, ExportStep::kCreateFile);
  EXPECT_NE(r.status.message().find(path), std::string::npos) << r.status.message();
}

TEST_F(ExportTest, StoppedScanAndWriteErrors) {
  auto d = Dict(MakeFiles({{"t", "c"}, {"u", "d"}}));
  // A pending stop request ends the scan at once: only the closing is written.
  std::atomic<bool> stop{true};
  d->StopRequest = &stop;
  ExportResult r = ExportTaggedText(*d, dir_ / "out.txt");
  ASSERT_OK(r.status);
  EXPECT_EQ(Slurp(dir_ / "out.txt"), "<#BLOCK><#NR>");
  d->StopRequest = nullptr;

  // Errors after the file was made are not hidden from the caller.
  if (PathExists("/dev/full")) {
    r = ExportTaggedText(*d, "/dev/full");
    EXPECT_EQ(r.failed_at, ExportStep::kWrite);
    EXPECT_FALSE(r.status.ok());
  }
}

TEST_F(ExportTest, RoundTripKeepsTitlesAndOrder) {
  auto a = EmptyDict(dir_, "a");
  const std::string source =
      G("<#BLOCK>佛陀<#NR>觉者。</P>梵语 Buddha。  \r\n"
        "<#BLOCK>dharma<#HZ>法<#NR>教法。\r\n"
        "<#BLOCK>  前导空格<#NR>  内容\r\n"
        "<#BLOCK>无解释\r\n"
        "<#BLOCK><#NR>");
  ASSERT_OK(WriteFileAtomic(dir_ / "src.txt", source));
  ASSERT_EQ(ImportTaggedText(*a, dir_ / "src.txt").records_added, 5);
  ASSERT_EQ(ExportTaggedText(*a, dir_ / "out.txt").entries_written, 5);

  auto b = EmptyDict(dir_, "b");
  ImportResult r = ImportTaggedText(*b, dir_ / "out.txt");
  ASSERT_OK(r.status);
  ASSERT_EQ(b->Count(), 5);
  const std::vector<std::pair<std::string, std::string>> want = {
      {G("佛陀"), G("觉者。\r\n\r\n梵语 Buddha。")},
      {"dharma", G("dharma == 法\r\n教法。")},
      {G("法"), G("dharma == 法\r\n教法。")},  // the shared content, now stored twice
      {G("  前导空格"), G("  内容")},
      {G("无解释"), ""},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b->GetTitle(i), want[i].first) << i;
    EXPECT_EQ(b->GetContent(i), want[i].second) << i;
  }
  EXPECT_EQ(a->Record(1).content_offset, a->Record(2).content_offset);
  EXPECT_NE(b->Record(1).content_offset, b->Record(2).content_offset);
}

}  // namespace
}  // namespace mireth
