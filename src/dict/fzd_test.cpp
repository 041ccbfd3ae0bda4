#include "dict/fzd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "dict/dict_test_util.h"

namespace mireth {
namespace {

using testutil::MakeFiles;
using testutil::Record;
using testutil::TempDir;
using testutil::WriteFiles;

class FzdTest : public ::testing::Test {
 protected:
  std::unique_ptr<Fzd> Open(const testutil::DictFiles& f) { return testutil::OpenDict(dir_, f); }
  TempDir dir_;
};

TEST_F(FzdTest, ReadsTitlesAndContentsWithParagraphEnds) {
  auto d = Open(MakeFiles({{"AB", "a</P>b"}, {"\xC6\xD0\xC8\xF8", "a</p>b"}, {"e", ""}}));
  ASSERT_TRUE(d->Opened());
  EXPECT_EQ(d->Count(), 3);
  EXPECT_EQ(d->GetTitle(0), "AB");
  EXPECT_EQ(d->GetTitle(1), "\xC6\xD0\xC8\xF8");
  EXPECT_EQ(d->GetContent(0), "a\r\n\r\nb");
  EXPECT_EQ(d->GetContent(1), "a</p>b");
  EXPECT_EQ(d->GetContent(2), "");
  EXPECT_EQ(d->GetTitle(3), "");
  EXPECT_EQ(d->GetContent(-1), "");
}

TEST_F(FzdTest, SharedContentAndPartialIndexRecord) {
  auto f = MakeFiles({{"item", "shared"}});
  f.tit += std::string("term\0", 5);
  f.idx += Record(5, 4, 0, 6);
  f.idx += "x";  // 25 bytes: two records and a piece
  auto d = Open(f);
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetContent(0), d->GetContent(1));
  EXPECT_EQ(d->GetTitle(1), "term");
}

TEST_F(FzdTest, MissingOrEmptyFilesLeaveItClosed) {
  {
    auto d = Open({"", "", ""});
    EXPECT_FALSE(d->Opened());
    EXPECT_EQ(d->Count(), 0);
    // The reason names the file at fault, for whoever shows it.
    EXPECT_NE(d->OpenStatus().message().find(dir_ / "d.tit"), std::string::npos)
        << d->OpenStatus().message();
    EXPECT_NE(d->OpenStatus().message().find("empty"), std::string::npos);
  }
  auto f = MakeFiles({{"t", "c"}});
  ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "m", f));
  std::remove((dir_ / "m.tit").c_str());
  Fzd no_titles(dir_ / "m.idx", dir_ / "m.tit", dir_ / "m.nr");
  EXPECT_FALSE(no_titles.Opened());
  EXPECT_FALSE(no_titles.OpenStatus().ok());
  EXPECT_TRUE(FileExists(dir_ / "m.tit"));  // created empty
  // Closed, but the records read from the index remain; nothing is read
  // through them.
  EXPECT_EQ(no_titles.Count(), 1);
  EXPECT_EQ(no_titles.GetTitle(0), "");
  EXPECT_EQ(no_titles.GetContent(0), "");
  EXPECT_EQ(no_titles.BeginScan("", kModeNormal, false), kScanNotOpen);
  std::remove((dir_ / "m.idx").c_str());
  ASSERT_OK(WriteFileAtomic(dir_ / "m.tit", f.tit));
  Fzd no_index(dir_ / "m.idx", dir_ / "m.tit", dir_ / "m.nr");
  EXPECT_FALSE(no_index.Opened());
  EXPECT_EQ(no_index.OpenStatus().code(), Code::kNotFound);
  EXPECT_NE(no_index.OpenStatus().message().find(dir_ / "m.idx"), std::string::npos)
      << no_index.OpenStatus().message();
  std::remove((dir_ / "m.nr").c_str());
  ASSERT_OK(WriteFileAtomic(dir_ / "m.idx", f.idx));
  Fzd no_contents(dir_ / "m.idx", dir_ / "m.tit", dir_ / "m.nr");
  EXPECT_TRUE(no_contents.Opened());
  EXPECT_TRUE(no_contents.OpenStatus().ok());
  EXPECT_EQ(no_contents.GetContent(0), "");
}

TEST_F(FzdTest, RecordsPointingOutsideTheirFilesStayInside) {
  testutil::DictFiles f;
  f.tit = std::string("ok\0nonul", 8);
  f.nr = std::string("abc\0", 4);
  f.idx = Record(0, 2, 0, 3) + Record(3, 5, 2, 60000) + Record(900, 1, 900, 10) +
          Record(0xFFFFFFFF, 0xFFFF, 0x7FFFFFFF, 0xFFFF);
  auto d = Open(f);
  ASSERT_EQ(d->Count(), 4);
  EXPECT_EQ(d->GetTitle(1), "nonul");  // runs to the end of the file
  EXPECT_EQ(d->GetContent(1), "c");    // stops at the content file's end
  EXPECT_EQ(d->GetTitle(2), "");
  EXPECT_EQ(d->GetContent(3), "");
  EXPECT_EQ(d->BeginScan("x", kModeInclude, true), kScanNoHit);
  EXPECT_EQ(d->BeginScan("nonulx", kModeNormal, false), kScanNoHit);
}

TEST_F(FzdTest, CloseAndReopenSeesAppendedEntries) {
  auto f = MakeFiles({{"a", "1"}});
  auto d = Open(f);
  d->CloseFiles();
  EXPECT_FALSE(d->Opened());
  EXPECT_FALSE(d->OpenStatus().ok());
  EXPECT_EQ(d->Count(), 0);
  ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", MakeFiles({{"a", "1"}, {"b", "2"}})));
  ASSERT_OK(d->OpenFiles());
  EXPECT_TRUE(d->Opened());
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetTitle(1), "b");
}

TEST_F(FzdTest, DefaultMadeHasNoFiles) {
  Fzd d;
  EXPECT_FALSE(d.Opened());
  EXPECT_FALSE(d.OpenStatus().ok());
  EXPECT_EQ(d.BeginScan("", kModeNormal, false), kScanNotOpen);
}

TEST_F(FzdTest, IndexBeyondTheLimitIsReadUpToIt) {
  std::vector<std::pair<std::string, std::string>> e(kMaxEntries + 3, {"t", ""});
  auto d = Open(MakeFiles(e));
  EXPECT_EQ(d->Count(), kMaxEntries);
}

// Opening a pipe waits for a writer that never comes: every command would
// hang while the catalogue opens the dictionaries. Only regular files are
// taken; the content file is optional, as for one that cannot be opened.
TEST(FzdFileKindTest, PipesAndFoldersAreRefusedWithoutWaiting) {
  struct Case {
    const char* ext;
    bool folder;
    bool opens;
  } cases[] = {
      {".idx", false, false}, {".tit", false, false}, {".nr", false, true},
      {".idx", true, false},  {".tit", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + (c.folder ? " folder" : " pipe"));
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteFiles(dir / "d", MakeFiles({{"t", "c"}})));
    const std::string path = dir / ("d" + std::string(c.ext));
    std::remove(path.c_str());
    ASSERT_EQ(c.folder ? mkdir(path.c_str(), 0755) : mkfifo(path.c_str(), 0644), 0);
    alarm(20);  // a hang fails the run instead of stalling it
    Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
    alarm(0);
    EXPECT_EQ(d.Opened(), c.opens) << d.OpenStatus().message();
    if (c.opens) {
      EXPECT_EQ(d.GetContent(0), "");
    }
  }
}

}  // namespace
}  // namespace mireth
