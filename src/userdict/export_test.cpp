#include "userdict/export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <utility>
#include <vector>

#include "dict/catalogue.h"
#include "userdict/import.h"
#include "userdict/userdict_test_util.h"

namespace mireth {
namespace {

using testutil::EmptyDict;
using testutil::FileSizeLimit;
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
}

TEST_F(ExportTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 300; ++i)
    entries.emplace_back("t" + std::to_string(i), std::string(9000, 'c'));
  auto d = Dict(MakeFiles(entries));
  ASSERT_OK(WriteFileAtomic(dir_ / "out.txt", "previous export"));
  ExportResult r;
  {
    FileSizeLimit limit(1'500'000);
    r = ExportTaggedText(*d, dir_ / "out.txt");
  }
  EXPECT_EQ(r.failed_at, ExportStep::kWrite);
  EXPECT_FALSE(r.status.ok());
  const std::string after = Slurp(dir_ / "out.txt");
  EXPECT_TRUE(after == "previous export") << after.size() << " bytes";
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(e.path().filename().string().rfind(".out.txt", 0), 0u) << e.path();
}

// The dictionary's files cut short by another program while it is being
// exported: no crash, a read error, and the previous export stays.
TEST_F(ExportTest, FilesCutShortDuringTheExportFailItAndKeepTheOldFile) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 300; ++i)
    entries.emplace_back("t" + std::to_string(i) + std::string(2000, 't'), std::string(3000, 'c'));
  for (const char* ext : {".nr", ".tit"}) {
    SCOPED_TRACE(ext);
    auto d = Dict(MakeFiles(entries));
    ASSERT_OK(WriteFileAtomic(dir_ / "out.txt", "previous export"));
    ExportResult r = ExportTaggedText(*d, dir_ / "out.txt", [&](int64_t i, int64_t) {
      if (i == 150) {
        ASSERT_EQ(truncate((dir_ / ("d" + std::string(ext))).c_str(), 0), 0);
      }
    });
    EXPECT_EQ(r.failed_at, ExportStep::kDictionaryNotOpen);
    EXPECT_EQ(r.status.code(), Code::kIOError) << r.status.message();
    EXPECT_EQ(Slurp(dir_ / "out.txt"), "previous export");
    EXPECT_TRUE(d->Changed());
  }
}

// An export aimed at a file a dictionary reads would destroy it (or crash
// the reader that maps it); it is refused before anything is written.
TEST_F(ExportTest, NeverLandsOnADictionaryFile) {
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "d", MakeFiles({{"t", "c"}})));
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "o", MakeFiles({{"u", "e"}})));
  ASSERT_OK(WriteFileAtomic(dir_ / "d.ini", "[Mireth]\r\nNAME=d\r\n"));
  ASSERT_EQ(symlink((dir_ / "d.nr").c_str(), (dir_ / "link").c_str()), 0);
  ASSERT_EQ(link((dir_ / "d.tit").c_str(), (dir_ / "hard").c_str()), 0);
  Catalogue cat(dir_.path());
  Fzd& d =
      cat.AddDictionary("d", dir_ / "d.idx", dir_ / "d.ini", true, dir_ / "d.nr", dir_ / "d.tit");
  cat.AddDictionary("o", dir_ / "o.idx", dir_ / "o.ini", true, dir_ / "o.nr", dir_ / "o.tit");
  ASSERT_TRUE(d.Opened());
  auto files = [&] {
    return Slurp(dir_ / "d.idx") + Slurp(dir_ / "d.tit") + Slurp(dir_ / "d.nr") +
           Slurp(dir_ / "d.ini") + Slurp(dir_ / "o.idx") + Slurp(dir_ / "o.nr");
  };
  const std::string before = files();
  for (const std::string& target :
       {dir_ / "d.nr", dir_ / "d.tit", dir_ / "d.idx", dir_ / "d.ini", dir_ / "link", dir_ / "hard",
        dir_ / "./d.nr", dir_ / "o.idx", dir_ / "o.nr"}) {
    SCOPED_TRACE(target);
    ExportResult r = ExportTaggedText(d, target, nullptr, &cat);
    EXPECT_EQ(r.failed_at, ExportStep::kTargetIsDictionaryFile);
    EXPECT_EQ(d.GetContent(0), "c");
  }
  EXPECT_EQ(files(), before);
  // The dictionary's own files are known to it even without a catalogue;
  // a file no dictionary uses is written as usual.
  EXPECT_EQ(ExportTaggedText(d, dir_ / "d.nr").failed_at, ExportStep::kTargetIsDictionaryFile);
  EXPECT_EQ(ExportTaggedText(d, dir_ / "o.txt", nullptr, &cat).failed_at, ExportStep::kDone);
}

// Tags inside a title or content cannot be written so that the import
// reads them back; the export counts such entries and names the first.
TEST_F(ExportTest, EntriesTheFormatCannotHoldAreReported) {
  struct Case {
    std::string title, content;
    bool faithful;
  } cases[] = {
      {"plain", "text", true}, {"nr in content", "a<#NR>b", true},
      {"<#NR>abc", "", false}, {"x<#BLOCK>y", "c", false},
      {"t<#HZ>u", "c", false}, {"t", "c<#BLOCK>d", false},
      {"t", "c<#HZ>d", false}, {"lower <#nr> is text", "<#block>", true},
  };
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Case& c : cases) entries.emplace_back(c.title, c.content);
  auto d = Dict(MakeFiles(entries));
  ExportResult r = ExportTaggedText(*d, dir_ / "out.txt");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.unfaithful, 5);
  EXPECT_EQ(r.first_unfaithful_title, "<#NR>abc");

  // What is reported is exactly what does not come back.
  auto back = EmptyDict(dir_, "back");
  ASSERT_OK(ImportTaggedText(*back, dir_ / "out.txt").status);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " / " + c.content);
    bool found = false;
    for (int k = 0; k < back->Count(); ++k)
      found = found || (back->GetTitle(k) == c.title && back->GetContent(k) == c.content);
    EXPECT_EQ(found, c.faithful);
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

// Characters GBK lacks come back out of a UTF-8 export as they went in,
// and importing that export writes the same dictionary files again. A code
// written out in the source (of a GBK character, or with leading zeros)
// stays written out.
TEST_F(ExportTest, Utf8RoundTripGivesCharactersBack) {
  const std::string source =
      "\xEF\xBB\xBF"
      "<#BLOCK>㐀㐁 Ext A\r\n<#NR>𠀋佛 Ext B, 𪜀]]\r\n\r\n"
      "<#BLOCK>\uF900\uFA6A compat\r\n<#NR>☃ ✓ ṃ Ω ⅻ 😀 and [U+4E00] [U+020E95] [u+4e00]\r\n\r\n"
      "<#BLOCK>佛陀\r\n<#NR>觉者\r\n\r\n"
      "<#BLOCK><#NR>";
  ASSERT_OK(WriteFileAtomic(dir_ / "src.txt", source));
  auto a = EmptyDict(dir_, "a");
  ImportResult in = ImportTaggedText(*a, dir_ / "src.txt");
  ASSERT_OK(in.status);
  EXPECT_EQ(in.kept, 11);
  EXPECT_EQ(in.unwritable, 0);
  EXPECT_EQ(a->GetTitle(0), "[U+3400][U+3401] Ext A");
  EXPECT_EQ(a->GetContent(0), "[U+2000B]" + G("佛") + " Ext B, [U+2A700]]]");

  ExportResult out = ExportTaggedText(*a, dir_ / "out.txt", nullptr, nullptr, true);
  ASSERT_OK(out.status);
  EXPECT_EQ(Slurp(dir_ / "out.txt"), source);

  auto c = EmptyDict(dir_, "c");
  ASSERT_OK(ImportTaggedText(*c, dir_ / "out.txt").status);
  for (const char* ext : {".idx", ".tit", ".nr"})
    EXPECT_EQ(Slurp(dir_ / (std::string("c") + ext)), Slurp(dir_ / (std::string("a") + ext)))
        << ext;

  // The GBK export keeps the codes as stored.
  ASSERT_OK(ExportTaggedText(*a, dir_ / "gbk.txt").status);
  EXPECT_NE(Slurp(dir_ / "gbk.txt").find("<#NR>[U+2000B]" + G("佛")), std::string::npos);
}

}  // namespace
}  // namespace mireth
