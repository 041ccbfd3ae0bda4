#include "lookup/history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "testing/temp_dir.h"

namespace mireth::lookup {
namespace {

using Items = std::vector<std::string>;

std::string ReadAll(const std::string& path) {
  auto r = ReadWholeFile(path);
  EXPECT_TRUE(r.ok()) << r.status().message();
  return r.ok() ? *r : std::string();
}

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "t" + std::to_string(i) + "\r\n";
  return s;
}

struct LoadCase {
  const char* name;
  std::string file;
  int32_t his_num;
  Items want;
};

TEST(HistoryLoad, Lines) {
  Items first50;
  for (int i = 0; i < 50; ++i) first50.push_back("t" + std::to_string(i));
  // A CR LF split across two read blocks is still one line end.
  std::string long_line(64 * 1024 - 1, 'x');
  std::vector<LoadCase> cases = {
      {"crlf", "A\r\nB\r\n", 50, {"A", "B"}},
      {"lf only", "A\nB\n", 50, {"A", "B"}},
      {"cr only and no last break", "A\rB", 50, {"A", "B"}},
      {"empty line is an empty term", "A\r\n\r\nB\r\n", 50, {"A", "", "B"}},
      {"nul ends the text", std::string("A\r\nB\0C\r\nD\r\n", 11), 50, {"A", "B"}},
      {"60 lines, limit 50", Lines(60), 50, first50},
      {"limit 0", "A\r\n", 0, {}},
      {"gbk bytes kept", "\xB7\xF0\xD1\xC0\r\n", 50, {"\xB7\xF0\xD1\xC0"}},
      {"crlf across blocks", long_line + "\r\nB\r\n", 50, {long_line, "B"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ASSERT_TRUE(WriteFileAtomic(dir / "history.txt", c.file).ok());
    History h(dir / "history.txt");
    ASSERT_TRUE(h.LoadHistory(c.his_num).ok());
    EXPECT_EQ(h.Items(), c.want);
  }
}

TEST(HistoryLoad, HugeFileIsReadOnlyInPart) {
  testing::TempDir dir;
  // One short term, then far more bytes without a line end than any
  // history holds: the cut-off line is no term.
  ASSERT_TRUE(
      WriteFileAtomic(dir / "history.txt", "A\r\n" + std::string(kMaxHistoryRead + 4096, 'z'))
          .ok());
  History h(dir / "history.txt");
  ASSERT_TRUE(h.LoadHistory(50).ok());
  EXPECT_EQ(h.Items(), Items{"A"});
}

TEST(HistoryLoad, MissingFileIsCreatedEmpty) {
  testing::TempDir dir;
  History h(dir / "history.txt");
  ASSERT_TRUE(h.LoadHistory(50).ok());
  EXPECT_TRUE(h.Items().empty());
  EXPECT_TRUE(FileExists(dir / "history.txt"));
  EXPECT_EQ(ReadAll(dir / "history.txt"), "");
}

TEST(HistoryLoad, PathThatCanBeNeitherReadNorCreatedFails) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "plain", "x").ok());
  History h(dir / "plain/history.txt");
  EXPECT_FALSE(h.LoadHistory(50).ok());
  EXPECT_FALSE(h.SaveHistory().ok());
}

struct AddCase {
  const char* name;
  Items start;
  int32_t his_num;
  Items adds;
  Items want;
};

TEST(HistoryAdd, ListAndFile) {
  std::vector<AddCase> cases = {
      {"repeat moves to top", {}, 50, {"A", "B", "A"}, {"A", "B"}},
      {"limit drops the oldest", {"C", "B", "A"}, 3, {"D"}, {"D", "C", "B"}},
      {"case matters", {}, 50, {"ab", "AB"}, {"AB", "ab"}},
      {"duplicate further down removed", {"A", "B", "C"}, 50, {"C"}, {"C", "A", "B"}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    History h(dir / "history.txt");
    h.SetItems(c.start);
    for (const std::string& t : c.adds) {
      Status s = Status::IOError("not set");
      EXPECT_TRUE(h.AddHistory(t, c.his_num, &s));
      EXPECT_TRUE(s.ok()) << s.message();
    }
    EXPECT_EQ(h.Items(), c.want);
    std::string file;
    for (const std::string& t : c.want) file += t + "\r\n";
    EXPECT_EQ(ReadAll(dir / "history.txt"), file);
    History again(dir / "history.txt");
    ASSERT_TRUE(again.LoadHistory(50).ok());
    EXPECT_EQ(again.Items(), c.want);
  }
}

TEST(HistoryAdd, SameTermTwiceLeavesTheFileUntouched) {
  testing::TempDir dir;
  // LF-only lines: any rewrite would turn them into CR LF.
  ASSERT_TRUE(WriteFileAtomic(dir / "history.txt", "A\nB\n").ok());
  History h(dir / "history.txt");
  ASSERT_TRUE(h.LoadHistory(50).ok());
  EXPECT_FALSE(h.AddHistory("A", 50));
  EXPECT_EQ(h.Items(), (Items{"A", "B"}));
  EXPECT_EQ(ReadAll(dir / "history.txt"), "A\nB\n");
}

TEST(HistoryAdd, LineBreakInsideATermCannotSplitOrCutTheFile) {
  testing::TempDir dir;
  History h(dir / "history.txt");
  h.SetItems({"B"});
  ASSERT_TRUE(h.AddHistory(std::string("x\0y\nz", 5), 50));
  History again(dir / "history.txt");
  ASSERT_TRUE(again.LoadHistory(50).ok());
  EXPECT_EQ(again.Items(), (Items{"x y z", "B"}));
}

TEST(HistoryAdd, FailedSaveKeepsTheOldFile) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "history.txt", "A\r\n").ok());
  History h(dir / "history.txt");
  ASSERT_TRUE(h.LoadHistory(50).ok());
  // A full disk, as far as this process can tell: writes past 1 KiB fail.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status s;
  bool changed = h.AddHistory(std::string(4000, 'q'), 50, &s);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_TRUE(changed);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(h.Items(), (Items{std::string(4000, 'q'), "A"})) << "the list keeps the change";
  EXPECT_EQ(ReadAll(dir / "history.txt"), "A\r\n");
}

// Two windows on one data folder, each with its own list: a save used to
// write that list alone, losing the other window's searches.
TEST(HistoryShared, TwoWindowsLoseNoSearch) {
  testing::TempDir dir;
  History one(dir / "history.txt"), two(dir / "history.txt");
  ASSERT_TRUE(one.LoadHistory(50).ok());
  ASSERT_TRUE(two.LoadHistory(50).ok());
  EXPECT_TRUE(one.AddHistory("AAA", 50));
  EXPECT_TRUE(two.AddHistory("BBB", 50));
  EXPECT_TRUE(one.AddHistory("CCC", 50));
  EXPECT_EQ(ReadAll(dir / "history.txt"), "CCC\r\nBBB\r\nAAA\r\n");
  EXPECT_EQ(one.Items(), (Items{"CCC", "BBB", "AAA"}));
  // A term the other window searched again moves up for both.
  EXPECT_TRUE(two.AddHistory("AAA", 50));
  EXPECT_EQ(ReadAll(dir / "history.txt"), "AAA\r\nCCC\r\nBBB\r\n");

  // What the options dialog of one window removes stays removed, and what
  // the other added meanwhile is kept.
  one.SetItems({"CCC"});
  ASSERT_TRUE(one.SaveHistory().ok());
  EXPECT_EQ(ReadAll(dir / "history.txt"), "CCC\r\n");
  EXPECT_TRUE(two.AddHistory("DDD", 50));
  EXPECT_EQ(ReadAll(dir / "history.txt"), "DDD\r\nCCC\r\n");
  EXPECT_TRUE(one.AddHistory("EEE", 2));
  EXPECT_EQ(one.Items(), (Items{"EEE", "DDD"}));
  EXPECT_EQ(ReadAll(dir / "history.txt"), "EEE\r\nDDD\r\n");
}

// A limit far above what fits in the bytes read at start: the file is cut
// to what the next start reads, and the list with it.
TEST(HistoryAdd, HugeLimitWritesNoMoreThanIsRead) {
  testing::TempDir dir;
  History h(dir / "history.txt");
  std::vector<std::string> items;
  for (int i = 0; i < 5000; ++i) items.push_back(std::to_string(i) + std::string(1000, 'x'));
  h.SetItems(items);
  ASSERT_TRUE(h.AddHistory("new", 1 << 30));
  EXPECT_LE(ReadAll(dir / "history.txt").size(), kMaxHistoryRead);
  EXPECT_LT(h.Items().size(), items.size());
  History again(dir / "history.txt");
  ASSERT_TRUE(again.LoadHistory(1 << 30).ok());
  EXPECT_EQ(again.Items(), h.Items());
}

TEST(HistoryLoad, DanglingLinkAndMissingFolder) {
  testing::TempDir dir;
  ASSERT_EQ(::symlink((dir / "gone/target").c_str(), (dir / "history.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link2").c_str()), 0);
  History h(dir / "history.txt");
  Status s = h.LoadHistory(50);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("symbolic link"), std::string::npos) << s.message();
  History h2(dir / "link2");
  EXPECT_FALSE(h2.LoadHistory(50).ok());
  Status saved;
  EXPECT_TRUE(h2.AddHistory("A", 50, &saved));
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(PathExists(dir / "target"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2"));

  // A data folder that could not be made: reading needs none.
  History none(dir / "missing/history.txt");
  EXPECT_TRUE(none.LoadHistory(50).ok());
  EXPECT_TRUE(none.Items().empty());
  EXPECT_FALSE(PathExists(dir / "missing"));
}

TEST(HistoryNavigate, BackAndForth) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "history.txt", "A\r\nB\r\nC\r\n").ok());
  History h(dir / "history.txt");
  ASSERT_TRUE(h.LoadHistory(50).ok());
  ASSERT_EQ(h.HistoryPos, 1);

  // From the start position, back reaches position 2 and forward position 0.
  EXPECT_EQ(h.PrevItem(), "C");
  EXPECT_EQ(h.HistoryPos, 2);
  EXPECT_EQ(h.PrevItem(), std::nullopt) << "already the oldest";
  EXPECT_TRUE(h.Navigating);
  // The search that the action starts is not added...
  EXPECT_FALSE(h.AddHistory("C", 50));
  EXPECT_FALSE(h.Navigating);
  EXPECT_EQ(h.Items(), (Items{"A", "B", "C"}));
  // ...and the next one is.
  EXPECT_TRUE(h.AddHistory("D", 50));
  EXPECT_EQ(h.Items(), (Items{"D", "A", "B", "C"}));
  EXPECT_EQ(h.HistoryPos, 2) << "insertions do not move the position";

  History fresh(dir / "history.txt");
  ASSERT_TRUE(fresh.LoadHistory(50).ok());
  EXPECT_EQ(fresh.NextItem(), "D");
  EXPECT_EQ(fresh.HistoryPos, 0);
  EXPECT_EQ(fresh.NextItem(), std::nullopt) << "already the newest";
  EXPECT_EQ(ReadAll(dir / "history.txt"), "D\r\nA\r\nB\r\nC\r\n") << "navigation does not save";
}

TEST(HistoryNavigate, EmptyOrShrunkList) {
  testing::TempDir dir;
  History h(dir / "history.txt");
  EXPECT_EQ(h.PrevItem(), std::nullopt);
  EXPECT_EQ(h.NextItem(), std::nullopt);
  EXPECT_FALSE(h.Navigating);

  // The options dialog may leave the position past the end of the list.
  h.SetItems({"A", "B"});
  h.HistoryPos = 5;
  EXPECT_EQ(h.NextItem(), "B");
  EXPECT_EQ(h.HistoryPos, 1);
}

}  // namespace
}  // namespace mireth::lookup
