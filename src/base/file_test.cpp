#include "base/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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
