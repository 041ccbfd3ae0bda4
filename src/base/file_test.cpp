#include "base/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mireth {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mireth-file-XXXXXX";
    dir_ = std::string(mkdtemp(tmpl)) + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(FileTest, MapReadAtAndAtomicWrite) {
  std::string p = dir_ + "a.bin";
  ASSERT_TRUE(WriteFileAtomic(p, "hello").ok());
  EXPECT_FALSE(FileExists(p + ".tmp~"));
  auto m = MappedFile::Open(p);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->view(), "hello");
  auto f = File::OpenRead(p);
  ASSERT_TRUE(f.ok());
  char buf[8];
  auto n = f->ReadAt(3, buf, 8);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(buf, *n), "lo");
  EXPECT_EQ(*f->ReadAt(99, buf, 8), 0u);
}

TEST_F(FileTest, EmptyAndMissingFilesCannotBeMapped) {
  ASSERT_TRUE(WriteFileAtomic(dir_ + "e", "").ok());
  EXPECT_FALSE(MappedFile::Open(dir_ + "e").ok());
  auto missing = MappedFile::Open(dir_ + "nope");
  EXPECT_EQ(missing.status().code(), Code::kNotFound);
}

TEST_F(FileTest, ListDirSortsByteOrderAndHidesDotNames) {
  ASSERT_TRUE(MakeDir(dir_ + "b").ok());
  ASSERT_TRUE(MakeDir(dir_ + ".hidden").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ + "a.ini", "").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ + "\xE8\x8F\xA9", "").ok());
  auto l = ListDir(dir_);
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l->size(), 3u);
  EXPECT_EQ((*l)[0].name, "a.ini");
  EXPECT_EQ((*l)[1].name, "b");
  EXPECT_TRUE((*l)[1].is_dir);
  EXPECT_EQ((*l)[2].name, "\xE8\x8F\xA9");
}

TEST(PathParts, BaseAndDirName) {
  EXPECT_EQ(BaseName("/a/b/c.idx"), "c.idx");
  EXPECT_EQ(DirName("/a/b/c.idx"), "/a/b/");
  EXPECT_EQ(BaseName("c"), "c");
  EXPECT_EQ(DirName("c"), "");
}

}  // namespace
}  // namespace mireth

namespace mireth {
namespace {

TEST_F(FileTest, AtomicWriteKeepsPermissions) {
  std::string p = dir_ + "k.ini";
  ASSERT_TRUE(WriteFileAtomic(p, "one").ok());
  ASSERT_EQ(chmod(p.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomic(p, "two").ok());
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadWholeFile(p).value(), "two");
}

TEST_F(FileTest, AtomicWriteLeavesReadOnlyFiles) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  std::string p = dir_ + "r.ini";
  ASSERT_TRUE(WriteFileAtomic(p, "one").ok());
  ASSERT_EQ(chmod(p.c_str(), 0400), 0);
  EXPECT_FALSE(WriteFileAtomic(p, "two").ok());
  EXPECT_EQ(ReadWholeFile(p).value(), "one");
}

}  // namespace
}  // namespace mireth
