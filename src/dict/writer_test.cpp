#include "dict/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dict/dict_test_util.h"

namespace mireth {
namespace {

using testutil::Record;
using testutil::TempDir;

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { testutil::WriteFiles(dir_ / "d", {"", "", ""}); }
  Result<DictWriter> OpenWriter() {
    return DictWriter::Open(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  }
  std::string Read(const std::string& ext) { return ReadWholeFile(dir_ / ("d" + ext)).value(); }
  TempDir dir_;
};

TEST_F(WriterTest, AppendsExactlyAsTheFilesDefine) {
  {
    auto w = OpenWriter();
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w->AppendEntry("ab", "xyz").ok());
    ASSERT_TRUE(w->AppendPair("item", "T", "c").ok());
    ASSERT_TRUE(w->Flush().ok());
    EXPECT_EQ(w->count(), 3);
  }
  EXPECT_EQ(Read(".nr"), std::string("xyz\0c\0", 6));
  EXPECT_EQ(Read(".tit"), std::string("ab\0item\0T\0", 10));
  EXPECT_EQ(Read(".idx"), Record(0, 2, 0, 3) + Record(3, 4, 4, 1) + Record(8, 1, 4, 1));
  // A second writer goes on from the file ends.
  {
    auto w = OpenWriter();
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w->count(), 3);
    ASSERT_TRUE(w->AppendEntry("", "").ok());
  }  // flushed on destruction
  EXPECT_EQ(Read(".idx").substr(36), Record(10, 0, 6, 0));
}

TEST_F(WriterTest, TooLongAndFullWriteNothing) {
  auto w = OpenWriter();
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->AppendEntry(std::string(65536, 'a'), "").code(), Code::kTooLong);
  EXPECT_EQ(w->AppendPair("a", std::string(65536, 'b'), "").code(), Code::kTooLong);
  EXPECT_TRUE(w->AppendEntry(std::string(65535, 'a'), std::string(65535, 'c')).ok());
  ASSERT_TRUE(w->Flush().ok());
  EXPECT_EQ(Read(".idx"), Record(0, 65535, 0, 65535));
  EXPECT_EQ(Read(".tit").size(), 65536u);
}

TEST_F(WriterTest, StopsAtTheEntryLimitAndKeepsPairsWhole) {
  std::string idx;
  for (int i = 0; i < kMaxEntries - 1; ++i) idx += Record(0, 0, 0, 0);
  ASSERT_OK(WriteFileAtomic(dir_ / "d.idx", idx + "junk"));  // a piece of a record trails
  auto w = OpenWriter();
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->count(), kMaxEntries - 1);
  EXPECT_EQ(w->AppendPair("a", "b", "c").code(), Code::kFull);
  EXPECT_TRUE(w->AppendEntry("a", "c").ok());
  EXPECT_EQ(w->AppendEntry("b", "c").code(), Code::kFull);
  ASSERT_TRUE(w->Flush().ok());
  EXPECT_EQ(Read(".idx").size(), size_t(kMaxEntries) * 12);
  EXPECT_EQ(Read(".tit"), std::string("a\0", 2));
}

// Two writers interleaving their appends would pair one entry's title with
// another's content; the second is refused, in this process or another.
TEST_F(WriterTest, OneWriterAtATimeAcrossProcesses) {
  {
    auto first = OpenWriter();
    ASSERT_TRUE(first.ok());
    ASSERT_OK(first->AppendEntry("a", "b"));
    auto second = OpenWriter();
    EXPECT_EQ(second.status().code(), Code::kBusy) << second.status().message();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(OpenWriter().status().code() == Code::kBusy ? 0 : 1);
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "child got the lock";
  }
  // Released with the writer; the next one sees the first one's records.
  auto again = OpenWriter();
  ASSERT_TRUE(again.ok()) << again.status().message();
  EXPECT_EQ(again->count(), 1);
}

// A stopped import leaves bytes no record names; the next writer writes
// over them instead of letting them pile up towards the 4 GiB limit, but
// never shortens a file (a reader elsewhere may map all of it).
TEST_F(WriterTest, WritesOverBytesNoRecordNames) {
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    testutil::DictFiles files;
    uint32_t title_at, content_at;
  } cases[] = {
      {"tails of a stopped import",
       {Record(0, 1, 0, 1), "a" + nul + "dead" + nul + "dead2" + nul, "b" + nul + "deadbody" + nul},
       2,
       2},
      {"no records at all", {"", "junk" + nul, "junk" + nul}, 0, 0},
      {"a title runs to its NUL, not its length",
       {Record(0, 1, 0, 1), "abc" + nul + "dead", "bc" + nul},
       4,
       2},
      {"a bilingual pair shares the last content",
       {Record(0, 1, 0, 3) + Record(2, 1, 0, 3), "a" + nul + "b" + nul + "x", "abc" + nul + "yy"},
       4,
       4},
      {"records past the ends keep every byte",
       {Record(50, 1, 60, 1), "t" + nul + "dead", "c" + nul + "dead"},
       6,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "d", c.files));
    {
      auto w = OpenWriter();
      ASSERT_TRUE(w.ok());
      ASSERT_OK(w->AppendEntry("N", "M"));
      ASSERT_OK(w->Flush());
    }
    const std::string idx = Read(".idx"), tit = Read(".tit"), nr = Read(".nr");
    EXPECT_EQ(idx.substr(c.files.idx.size()), Record(c.title_at, 1, c.content_at, 1));
    EXPECT_EQ(tit.substr(c.title_at, 2), "N" + nul);
    EXPECT_EQ(nr.substr(c.content_at, 2), "M" + nul);
    EXPECT_GE(tit.size(), c.files.tit.size());
    EXPECT_GE(nr.size(), c.files.nr.size());
    // What the old records name is untouched.
    EXPECT_EQ(tit.substr(0, c.title_at), c.files.tit.substr(0, c.title_at));
    EXPECT_EQ(nr.substr(0, c.content_at), c.files.nr.substr(0, c.content_at));
  }
}

TEST_F(WriterTest, MissingIndexTouchesNothing) {
  std::remove((dir_ / "d.idx").c_str());
  std::remove((dir_ / "d.tit").c_str());
  EXPECT_FALSE(OpenWriter().ok());
  EXPECT_FALSE(FileExists(dir_ / "d.tit"));
}

TEST_F(WriterTest, FailedDataWriteLeavesNoRecord) {
  {
    auto w = OpenWriter();
    ASSERT_TRUE(w.ok());
    ASSERT_OK(w->AppendEntry("a", "content"));  // buffered: the disk is not touched yet
    testutil::FileSizeLimit full(3);
    EXPECT_FALSE(w->Flush().ok());
    EXPECT_FALSE(w->AppendEntry("b", "x").ok());
  }
  EXPECT_EQ(Read(".idx"), "");
}

// A pipe, device or folder in place of a data file would make the writer
// wait for a reader that never comes.
TEST_F(WriterTest, RefusesWhatIsNotARegularFile) {
  for (const char* ext : {".idx", ".tit", ".nr"}) {
    SCOPED_TRACE(ext);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", {"", "", ""}));
    std::remove((dir / "d" + std::string(ext)).c_str());
    ASSERT_EQ(mkfifo((dir / "d" + std::string(ext)).c_str(), 0644), 0);
    alarm(20);  // a hang fails the run instead of stalling it
    auto w = DictWriter::Open(dir / "d.idx", dir / "d.tit", dir / "d.nr");
    alarm(0);
    EXPECT_EQ(w.status().code(), Code::kInvalidArgument) << w.status().message();
  }
}

}  // namespace
}  // namespace mireth
