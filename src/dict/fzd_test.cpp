#include "dict/fzd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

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

// A record reaching past the content file's end reads what the file held
// at opening, as scans do: bytes appended since are not shown for it.
TEST_F(FzdTest, AContentPastTheEndReadsWhatWasThereAtOpening) {
  testutil::DictFiles f;
  f.tit = std::string("t\0", 2);
  f.nr = "abc";
  f.idx = Record(0, 1, 0, 60000);
  auto d = Open(f);
  ASSERT_EQ(d->Count(), 1);
  std::FILE* nr = std::fopen((dir_ / "d" + kNrExt).c_str(), "ab");
  ASSERT_NE(nr, nullptr);
  ASSERT_GE(std::fputs("def", nr), 0);  // in place, as a writer appends
  ASSERT_EQ(std::fclose(nr), 0);
  EXPECT_EQ(d->GetContent(0), "abc");
  EXPECT_EQ(d->BeginScan("cd", kModeInclude, true), kScanNoHit);
  ScanBuffers buffers;
  EXPECT_EQ(d->BeginScan("cd", kModeInclude, true, &buffers), kScanNoHit);
  EXPECT_EQ(d->BeginScan("bc", kModeInclude, true, &buffers), 0);
  EXPECT_FALSE(d->Changed());
}

// A file without NULs: a title stops at the longest a record can describe
// (16-bit length), or at the file's end when that comes first.
TEST_F(FzdTest, TitlesWithoutNulStopAtTheLongestTitle) {
  testutil::DictFiles f;
  f.tit = std::string(100000, 'a');
  f.tit[70000] = 'b';
  f.nr = std::string(1, '\0');
  f.idx = Record(0, 0, 0, 0) + Record(66000, 0, 0, 0) + Record(99990, 0, 0, 0);
  auto d = Open(f);
  ASSERT_TRUE(d->Opened());
  EXPECT_EQ(d->GetTitle(0).size(), kMaxStringLength);
  EXPECT_EQ(d->GetTitle(1).size(), 100000u - 66000);
  EXPECT_EQ(d->GetTitle(2), "aaaaaaaaaa");
  // The b lies past the first title's end, inside the second's.
  for (bool full : {false, true}) {
    EXPECT_EQ(d->BeginScan("B", kModeInclude, full), 1);
    EXPECT_EQ(d->ContinueScan(), kScanNoHit);
  }
  EXPECT_EQ(d->BeginScan(std::string(kMaxStringLength, 'a'), kModeExact, false), 0);
  EXPECT_EQ(d->ContinueScan(), kScanNoHit);
  EXPECT_EQ(d->BeginScan(std::string(kMaxStringLength + 1, 'a'), kModeNormal, false), kScanNoHit);
}

// Another program cuts a data file short (a newer, shorter copy written
// over it) while the dictionary is open: reading it must neither crash nor
// return what is no longer there. The dictionary then reads as closed with
// a read error, until it is opened again.
class FzdChangedTest : public FzdTest {
 protected:
  static constexpr int32_t kEntries = 3000;
  // Titles and contents long enough that a scan is far from having read
  // ahead to the end when the file is cut in its middle.
  void SetUp() override {
    std::vector<std::pair<std::string, std::string>> e;
    for (int32_t i = 0; i < kEntries; ++i)
      e.push_back({"title " + std::to_string(i) + std::string(1000, 't'),
                   "content " + std::to_string(i) + std::string(2000, 'c') + " zzq"});
    files_ = MakeFiles(e);
    d_ = Open(files_);
    ASSERT_TRUE(d_->Opened());
  }
  void Cut(const std::string& ext) { ASSERT_EQ(truncate((dir_ / ("d" + ext)).c_str(), 0), 0); }
  // Reads the dictionary the way the window and the command line do after
  // the cut: nothing read, closed, and why.
  void ExpectReadError() {
    EXPECT_TRUE(d_->Changed());
    EXPECT_FALSE(d_->Opened());
    EXPECT_EQ(d_->OpenStatus().code(), Code::kIOError);
    EXPECT_NE(d_->OpenStatus().message().find("read error"), std::string::npos);
    EXPECT_EQ(d_->GetTitle(kEntries - 1), "");
    EXPECT_EQ(d_->GetContent(kEntries - 1), "");
    EXPECT_EQ(d_->BeginScan("title", kModeNormal, false), kScanNotOpen);
    // Opened again on whole files, it reads as before.
    ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", files_));
    ASSERT_OK(d_->OpenFiles());
    EXPECT_FALSE(d_->Changed());
    EXPECT_EQ(d_->GetTitle(kEntries - 1).substr(0, 10), "title 2999");
  }
  testutil::DictFiles files_;
  std::unique_ptr<Fzd> d_;
};

TEST_F(FzdChangedTest, AnEntryShownAfterItsFileWasCut) {
  for (const char* ext : {kTitleExt, kNrExt, kIndexExt}) {
    SCOPED_TRACE(ext);
    ASSERT_EQ(d_->GetTitle(5).substr(0, 7), "title 5");
    ASSERT_NO_FATAL_FAILURE(Cut(ext));
    // The entry display reads the title, then the content.
    (void)d_->GetTitle(kEntries - 1);
    (void)d_->GetContent(kEntries - 1);
    ExpectReadError();
  }
}

// The index is read whole ahead of a scan's records, so only the files a
// scan reads as it goes are cut under it: mapped, or read at their place
// into the scan's buffers.
TEST_F(FzdChangedTest, AFullTextScanDuringWhichAFileIsCut) {
  for (const char* ext : {kTitleExt, kNrExt}) {
    for (int how = 0; how < 3; ++how) {
      const bool other_thread = how == 1, buffered = how == 2;
      SCOPED_TRACE(std::string(ext) + (other_thread ? " on another thread" : "") +
                   (buffered ? " through buffers" : ""));
      d_->CloseFiles();  // every scan as the first after opening
      ASSERT_OK(d_->OpenFiles());
      bool cut = false;
      d_->OnSearchProgress = [&](Fzd&, int32_t, int32_t pos, int32_t) {
        if (pos >= kEntries / 2 && !cut) {
          cut = true;
          Cut(ext);
        }
      };
      std::vector<int32_t> hits;
      auto scan = [&] {
        ScanBuffers buffers;
        for (int32_t r = d_->BeginScan("ZZQ", kModeNormal, true, buffered ? &buffers : nullptr);
             r >= 0; r = d_->ContinueScan())
          hits.push_back(r);
      };
      if (other_thread) {
        std::thread t(scan);
        t.join();
      } else {
        scan();
      }
      d_->OnSearchProgress = nullptr;
      EXPECT_TRUE(cut);
      // The hits before the cut, and none read from what is gone.
      EXPECT_GE(hits.size(), size_t{kEntries / 2 - 1});
      EXPECT_LT(hits.size(), size_t{kEntries});
      for (size_t k = 0; k < hits.size(); ++k) EXPECT_EQ(hits[k], int32_t(k));
      ExpectReadError();
    }
  }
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
