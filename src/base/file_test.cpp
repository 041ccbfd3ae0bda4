#include "base/file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "testing/temp_dir.h"

namespace mireth {
namespace {

class FileTest : public ::testing::Test {
 protected:
  // Every name in the folder, hidden ones included.
  std::set<std::string> AllNames() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      names.insert(e.path().filename().string());
    return names;
  }
  mode_t Mode(const std::string& p) const {
    struct stat st;
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  testing::TempDir dir_;
};

TEST_F(FileTest, MapReadAtAndAtomicWrite) {
  std::string p = dir_ / "a.bin";
  ASSERT_TRUE(WriteFileAtomic(p, "hello").ok());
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

// Both kinds of replacement are atomic for readers: one holding the old
// file keeps reading it whole, the name gives the new one, and nothing of
// the write is left beside it.
TEST_F(FileTest, SyncedAndUnsyncedReplacementsAreAtomicForReaders) {
  for (Durability d : {Durability::kSynced, Durability::kUnsynced}) {
    const std::string p = dir_ / "r.bin";
    ASSERT_TRUE(WriteFileAtomic(p, "old contents", d).ok());
    auto old = File::OpenRead(p);
    ASSERT_TRUE(old.ok());
    ASSERT_TRUE(WriteFileAtomic(p, "new", d).ok());
    char buf[16];
    EXPECT_EQ(std::string(buf, *old->ReadAt(0, buf, sizeof buf)), "old contents");
    EXPECT_EQ(*ReadWholeFile(p), "new");
    size_t entries = 0;  // hidden ones too: the temporary file would be one
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      entries += !e.is_directory();
    EXPECT_EQ(entries, 1u);
    ASSERT_EQ(::unlink(p.c_str()), 0);
  }
}

// A mapped file cut short by another program: the pages gone read as
// zeros instead of ending the process, on any thread, and the mapping says
// so; a mapping of another file is left alone, and a fault outside every
// mapping still ends the process.
TEST_F(FileTest, MappingOfAFileCutShortReadsZerosAndSaysSo) {
  const std::string p = dir_ / "cut.bin", q = dir_ / "whole.bin";
  ASSERT_TRUE(WriteFileAtomic(p, std::string(5 * 4096, 'x')).ok());
  ASSERT_TRUE(WriteFileAtomic(q, std::string(3 * 4096, 'y')).ok());
  auto m = MappedFile::Open(p), other = MappedFile::Open(q);
  ASSERT_TRUE(m.ok() && other.ok());
  ASSERT_EQ(m->data()[3 * 4096], 'x');
  EXPECT_FALSE(m->Faulted());
  ASSERT_EQ(truncate(p.c_str(), 4096 + 10), 0);
  const volatile char* data = m->data();
  EXPECT_EQ(data[0], 'x');  // still in the file
  EXPECT_EQ(data[4096 + 9], 'x');
  EXPECT_FALSE(m->Faulted());
  char seen = 1;
  std::thread([&] { seen = data[3 * 4096 + 7]; }).join();
  EXPECT_EQ(seen, '\0');
  EXPECT_EQ(data[5 * 4096 - 1], '\0');
  EXPECT_TRUE(m->Faulted());
  EXPECT_FALSE(other->Faulted());
  EXPECT_EQ(other->data()[3 * 4096 - 1], 'y');
  // Mapped again, the file is what it now is.
  auto again = MappedFile::Open(p);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->size(), 4096u + 10);
  EXPECT_FALSE(again->Faulted());
  EXPECT_EXIT(
      {
        ASSERT_TRUE(WriteFileAtomic(dir_ / "z.bin", std::string(3 * 4096, 'z')).ok());
        File f = std::move(File::OpenRead(dir_ / "z.bin").value());
        void* raw = mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, f.fd(), 0);
        ASSERT_NE(raw, MAP_FAILED);
        ASSERT_EQ(ftruncate(File::OpenReadWrite(dir_ / "z.bin", false).value().fd(), 0), 0);
        std::_Exit(static_cast<const volatile char*>(raw)[2 * 4096]);
      },
      // Zeros read in its place would exit with 0.
      [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
}

// Mappings are watched in a fixed table of slots; freed in any order,
// every slot is taken again (a collection opened and closed all day would
// otherwise run out), and the one taken last still reports a cut file.
TEST_F(FileTest, MappingsFreedInAnyOrderGiveTheirSlotsBack) {
  const std::string p = dir_ / "m.bin";
  ASSERT_TRUE(WriteFileAtomic(p, std::string(8192, 'x')).ok());
  std::vector<MappedFile> held;
  for (int i = 0; i < 40000; ++i) {
    auto m = MappedFile::Open(p);
    ASSERT_TRUE(m.ok()) << i << ": " << m.status().message();
    held.push_back(std::move(*m));
    // Three held at a time, freed from the middle, the front or the back.
    if (held.size() > 3) held.erase(held.begin() + i % 4);
  }
  ASSERT_EQ(::truncate(p.c_str(), 0), 0);
  const volatile char* data = held.back().data();
  EXPECT_EQ(data[5000], '\0');
  EXPECT_TRUE(held.back().Faulted());
}

TEST_F(FileTest, EmptyAndMissingFilesCannotBeMapped) {
  ASSERT_TRUE(WriteFileAtomic(dir_ / "e", "").ok());
  EXPECT_FALSE(MappedFile::Open(dir_ / "e").ok());
  auto missing = MappedFile::Open(dir_ / "nope");
  EXPECT_EQ(missing.status().code(), Code::kNotFound);
}

TEST_F(FileTest, ListDirSortsByteOrderAndHidesDotNames) {
  ASSERT_TRUE(MakeDir(dir_ / "b").ok());
  ASSERT_TRUE(MakeDir(dir_ / ".hidden").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.ini", "").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ / "\xE8\x8F\xA9", "").ok());
  ASSERT_EQ(symlink("b", (dir_ / "c").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir_ / "d").c_str()), 0);
  auto l = ListDir(dir_.path());
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l->size(), 5u);
  EXPECT_EQ((*l)[0].name, "a.ini");
  EXPECT_FALSE((*l)[0].is_dir);
  EXPECT_EQ((*l)[1].name, "b");
  EXPECT_TRUE((*l)[1].is_dir);
  EXPECT_EQ((*l)[2].name, "c");
  EXPECT_TRUE((*l)[2].is_dir) << "a link to a folder counts as a folder";
  EXPECT_EQ((*l)[3].name, "d");
  EXPECT_FALSE((*l)[3].is_dir) << "a dangling link is listed, not as a folder";
  EXPECT_EQ((*l)[4].name, "\xE8\x8F\xA9");
}

// More names than one read of the folder returns: none is lost or doubled
// across reads, and ForEachName alone shows the hidden ones.
TEST_F(FileTest, ListingAFolderOfManyNames) {
  std::vector<std::string> want;
  for (int i = 0; i < 700; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d-a-name-long-enough-to-fill-a-read-quickly.idx", i);
    want.push_back(name);
    ASSERT_TRUE(WriteFileAtomic(dir_ / name, "").ok());
  }
  ASSERT_TRUE(WriteFileAtomic(dir_ / ".h.ini", "").ok());
  auto l = ListDir(dir_.path());
  ASSERT_TRUE(l.ok());
  std::vector<std::string> got;
  for (const DirEntry& e : *l) got.push_back(e.name);
  EXPECT_EQ(got, want);

  std::vector<std::string> all;
  ASSERT_TRUE(ForEachName(dir_.path(), [&](int, const char* name, unsigned char) {
                all.push_back(name);
              }).ok());
  std::sort(all.begin(), all.end());
  want.insert(want.begin(), ".h.ini");
  EXPECT_EQ(all, want);
  EXPECT_EQ(ForEachName(dir_ / want[1], [](int, const char*, unsigned char) {}).code(),
            Code::kIOError)
      << "a file is not a folder";
}

TEST_F(FileTest, FolderErrors) {
  EXPECT_EQ(ListDir(dir_ / "nope").status().code(), Code::kNotFound);
  ASSERT_TRUE(MakeDir(dir_ / "d").ok());
  EXPECT_FALSE(MakeDir(dir_ / "d").ok()) << "an existing folder is not created anew";
  ASSERT_TRUE(WriteFileAtomic(dir_ / "f", "x").ok());
  EXPECT_FALSE(MakeDir(dir_ / "f").ok());
  EXPECT_TRUE(FileExists(dir_ / "f"));
  EXPECT_FALSE(FileExists(dir_ / "d"));
  EXPECT_TRUE(DirExists(dir_ / "d"));
  EXPECT_FALSE(PathExists(dir_ / "nope"));
}

TEST(PathParts, BaseAndDirName) {
  EXPECT_EQ(BaseName("/a/b/c.idx"), "c.idx");
  EXPECT_EQ(DirName("/a/b/c.idx"), "/a/b/");
  EXPECT_EQ(BaseName("c"), "c");
  EXPECT_EQ(DirName("c"), "");
}

TEST_F(FileTest, AtomicWriteLeavesNoTemporaryFilesAndClobbersNoNeighbour) {
  // A fixed temporary name would overwrite a file of that name.
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.bin.tmp~", "keep").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.bin", "one").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ / "a.bin", "two").ok());
  // What is not a plain file is not swapped for one.
  ASSERT_TRUE(MakeDir(dir_ / "sub").ok());
  EXPECT_FALSE(WriteFileAtomic(dir_ / "sub", "x").ok());
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(WriteFileAtomic(dir_ / "pipe", "x").ok());
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "pipe"));
  EXPECT_FALSE(WriteFileAtomic(dir_ / "nope/a", "x").ok());
  // A name past the system's limit fails only at the rename, after the
  // temporary file (with a shortened name) was written.
  EXPECT_FALSE(WriteFileAtomic(dir_ / std::string(300, 'n'), "x").ok());
  // A legal name near the limit is not lost to the temporary name's suffix.
  EXPECT_TRUE(WriteFileAtomic(dir_ / std::string(250, 'm'), "x").ok());
  EXPECT_EQ(AllNames(),
            (std::set<std::string>{"a.bin", "a.bin.tmp~", "pipe", "sub", std::string(250, 'm')}));
  EXPECT_EQ(ReadWholeFile(dir_ / "a.bin").value(), "two");
  EXPECT_EQ(ReadWholeFile(dir_ / "a.bin.tmp~").value(), "keep");
}

TEST_F(FileTest, AtomicWritePermissions) {
  std::string kept = dir_ / "k.ini";
  ASSERT_TRUE(WriteFileAtomic(kept, "one").ok());
  ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
  ASSERT_TRUE(WriteFileAtomic(kept, "two").ok());
  EXPECT_EQ(Mode(kept), 0604u);
  EXPECT_EQ(ReadWholeFile(kept).value(), "two");

  // A new file gets the usual mode under the process's umask, not the
  // private mode of a temporary file.
  mode_t old_mask = umask(027);
  Status s = WriteFileAtomic(dir_ / "new.ini", "x");
  umask(old_mask);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(Mode(dir_ / "new.ini"), 0640u);
}

TEST_F(FileTest, AtomicWriteThroughALinkReplacesItsTarget) {
  ASSERT_TRUE(WriteFileAtomic(dir_ / "real.ini", "one").ok());
  ASSERT_EQ(symlink("real.ini", (dir_ / "link.ini").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(dir_ / "link.ini", "two").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.ini"));
  EXPECT_EQ(ReadWholeFile(dir_ / "real.ini").value(), "two");
}

// Runs fn in a child process as an ordinary user and returns its exit code.
// Root passes every permission check, and CI runs the tests as root, so
// there the child drops to nobody (65534); owned lists paths it gets first.
int RunUnprivileged(const std::vector<std::string>& owned, const std::function<int()>& fn) {
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root)
    for (const auto& p : owned)
      if (chown(p.c_str(), kNobody, kNobody) != 0) return 100;
  pid_t pid = fork();
  if (pid < 0) return 101;
  if (pid == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
                 setuid(0) == 0))
      _exit(102);
    _exit(fn());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 103;
  return WEXITSTATUS(status);
}

TEST_F(FileTest, OpenForWritingCreatesMissingFilesButNeverThroughADanglingLink) {
  auto made = File::OpenReadWrite(dir_ / "new.tit", true);
  ASSERT_TRUE(made.ok()) << made.status().message();
  EXPECT_TRUE(FileExists(dir_ / "new.tit"));
  EXPECT_FALSE(File::OpenReadWrite(dir_ / "absent.tit", false).ok());
  EXPECT_FALSE(FileExists(dir_ / "absent.tit"));

  ASSERT_TRUE(MakeDir(dir_ / "elsewhere").ok());
  ASSERT_EQ(::symlink((dir_ / "elsewhere/victim").c_str(), (dir_ / "link.tit").c_str()), 0);
  EXPECT_FALSE(File::OpenReadWrite(dir_ / "link.tit", true).ok());
  EXPECT_FALSE(FileExists(dir_ / "elsewhere/victim"));
}

TEST_F(FileTest, AtomicWriteLeavesReadOnlyFiles) {
  // The user's own folder, writable, holding one read-only file: a rename
  // would replace it, so only the guard keeps it.
  std::string home = dir_ / "home";
  std::string ro = home + "/r.ini";
  std::string rw = home + "/w.ini";
  ASSERT_TRUE(MakeDir(home).ok());
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(home.c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileAtomic(ro, "one").ok());
  ASSERT_EQ(chmod(ro.c_str(), 0400), 0);

  int code = RunUnprivileged({home, ro}, [&] {
    if (!WriteFileAtomic(rw, "ok").ok()) return 3;  // the folder itself is out of reach
    return WriteFileAtomic(ro, "two").ok() ? 1 : 0;
  });
  ASSERT_NE(code, 3) << "the unprivileged user cannot write in " << home;
  ASSERT_LT(code, 100) << "could not run unprivileged: " << code;
  EXPECT_EQ(code, 0) << "a read-only file was replaced";
  EXPECT_EQ(ReadWholeFile(ro).value(), "one");
  EXPECT_EQ(ReadWholeFile(rw).value(), "ok");
}

}  // namespace
}  // namespace mireth
