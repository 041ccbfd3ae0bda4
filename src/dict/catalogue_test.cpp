/*
 * Tests for Catalogue and ResolveDataPath, run on files written into a temporary folder. They
 * cover discovery order and numbering, the items and counts sent through the port, which
 * descriptors a save rewrites and how, the refusal of files outside a dictionary's folder, and GBK
 * names. RecordingPort turns each port call into plain data that a test can compare. AddFolder
 * writes a dictionary's data files and its descriptor. Each test builds its Catalogue only after
 * the files are in place, because it sees only what is on disk when LoadCatalogue runs.
 */
#include "dict/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "base/gbk.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"

namespace mireth {
namespace {

using testutil::TempDir;

// Records what the window would show, as data.
struct RecordingPort : CataloguePort {
  // Keyed by the dictionary's number. A later call for the same number overwrites the entry, so
  // the map always holds the latest state of each item.
  void DictionaryChanged(const Fzd& d) override {
    items[d.Index] = gbk::ToUtf8(d.ZdName).value() + (d.Selected ? " [x]" : " [ ]") +
                     (d.Opened() ? "" : " disabled");
  }
  void CountsChanged(int32_t open, int32_t selected) override {
    counts = {open, selected};
    ++counts_calls;
  }
  std::map<int32_t, std::string> items;
  // {-1, -1} tells "never called" apart from counts that are really zero.
  std::pair<int32_t, int32_t> counts{-1, -1};
  // Lets a test check whether an action sent counts at all, not only what they were.
  int counts_calls = 0;
};

class CatalogueTest : public ::testing::Test {
 protected:
  // A dictionary folder; empty entries give an empty (unopenable) title file.
  void AddFolder(const std::string& folder, const std::string& ini_name, const std::string& name,
                 bool selected, bool with_entries, const std::string& extra_keys = "") {
    std::string d = dir_ / folder;
    // Several dictionaries share one folder (a/x and a/y), so an existing folder is reused.
    if (!DirExists(d)) ASSERT_OK(MakeDir(d));
    std::string base = d + "/" + ini_name;
    // With with_entries false the data files are written empty, so the dictionary is listed but
    // cannot be opened.
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(
        base, with_entries ? testutil::MakeFiles({{"t", "c"}}) : testutil::DictFiles{}));
    std::string file = std::string(BaseName(base));
    // The descriptor names its files by base name, relative to its own folder, with CRLF line
    // ends. extra_keys goes after the section, for example a second section.
    ASSERT_OK(WriteFileAtomic(
        base + ".ini", "[Mireth]\r\nNAME=" + name + "\r\nINDEXFILE=" + file +
                           ".idx\r\nTITLEFILE=" + file + ".tit\r\nNRFILE=" + file +
                           ".nr\r\nSELECTED=" + (selected ? "1" : "0") + "\r\n" + extra_keys));
  }
  TempDir dir_;
  RecordingPort port_;
};

TEST_F(CatalogueTest, DiscoversNumbersAndCounts) {
  ASSERT_NO_FATAL_FAILURE(AddFolder("b", "one", "Two", false, true));
  ASSERT_NO_FATAL_FAILURE(AddFolder("a", "x", "One", true, true));
  ASSERT_NO_FATAL_FAILURE(AddFolder("a", "y", "OneB", false, false));
  ASSERT_NO_FATAL_FAILURE(AddFolder("QZ", "q", "Glyphs", true, true));
  // Folder c holds only unusable descriptors: one lacks NRFILE and one is not text. top.ini lies
  // in the data folder itself, which is never searched for descriptors.
  ASSERT_OK(MakeDir(dir_ / "c"));
  ASSERT_OK(
      WriteFileAtomic(dir_ / "c/bad.ini", "[Mireth]\r\nNAME=n\r\nINDEXFILE=i\r\nTITLEFILE=t\r\n"));
  ASSERT_OK(WriteFileAtomic(dir_ / "c/junk.ini", std::string("\0\xff[[", 4)));
  ASSERT_OK(WriteFileAtomic(dir_ / "top.ini", "[Mireth]\r\nNAME=top\r\n"));

  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());  // bad descriptors are no error
  // Three dictionaries, not five. The "QZ" folder is passed over and folder c gives none.
  ASSERT_EQ(cat.Dictionaries().size(), 3u);
  // a's dictionaries come before b's.
  EXPECT_EQ(cat.Dictionaries()[0]->ZdName, "One");
  EXPECT_EQ(cat.Dictionaries()[1]->ZdName, "OneB");
  EXPECT_EQ(cat.Dictionaries()[2]->ZdName, "Two");
  EXPECT_EQ(cat.Dictionaries()[2]->Index, 2);
  // Dir is the descriptor's folder with its trailing "/".
  EXPECT_EQ(cat.Dictionaries()[0]->Dir, dir_ / "a/");
  EXPECT_EQ(port_.items[0], "One [x]");
  EXPECT_EQ(port_.items[1], "OneB [ ] disabled");
  EXPECT_EQ(port_.items[2], "Two [ ]");
  // Two are open (One and Two, since OneB's files are empty) and one is selected.
  EXPECT_EQ(port_.counts, std::make_pair(2, 1));
  EXPECT_FALSE(cat.Dictionaries()[1]->OpenStatus().ok());
}

TEST_F(CatalogueTest, UnlistableFolderIsReportedNotFatal) {
  // With only one data folder, a first folder that cannot be listed returns its status at once.
  Catalogue missing(dir_ / "nowhere/", &port_);
  Status s = missing.LoadCatalogue();
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find(dir_ / "nowhere"), std::string::npos) << s.message();
  EXPECT_TRUE(missing.Dictionaries().empty());
}

TEST_F(CatalogueTest, FailedDescriptorWriteIsReportedAndTheOthersAreWritten) {
  ASSERT_NO_FATAL_FAILURE(AddFolder("b", "y", "Two", false, true));
  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());
  // Permission bits do not stop root; a folder where the descriptor should
  // be stops anyone.
  ASSERT_OK(MakeDir(dir_ / "a"));
  // A folder where the descriptor should be makes both loading and saving it fail for any user.
  ASSERT_OK(MakeDir(dir_ / "a/x.ini"));
  // Its data files do not exist, so One is listed as selected but not opened. It is appended as
  // number 1, after Two.
  cat.AddDictionary("One", dir_ / "a/x.idx", dir_ / "a/x.ini", true, dir_ / "a/x.nr",
                    dir_ / "a/x.tit");
  ASSERT_EQ(cat.Dictionaries().size(), 2u);
  // This flips Two. Saving writes Two's descriptor and then fails on One's. SaveDescriptors adds
  // the descriptor's path when the base message lacks it.
  Status s = cat.ToggleDictionary(0);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find(dir_ / "a/x.ini"), std::string::npos) << s.message();
  // Two's flag was set before the writes, and it stays set.
  EXPECT_TRUE(cat.Dictionaries()[0]->Selected);  // the selection lives on for the run
  EXPECT_EQ(IniFile::Load(dir_ / "b/y.ini").value().Get("Mireth", "SELECTED").value(), "1");
  EXPECT_FALSE(cat.SaveCatalogue().ok());
  // SaveCatalogue still sends counts after a failed save: one open (Two) and two selected (Two and
  // One).
  EXPECT_EQ(port_.counts, std::make_pair(1, 2));
}

// Only the descriptor whose selection changed is written: the others stay
// the same files, byte for byte, with no write and sync each at every tick.
TEST_F(CatalogueTest, ToggleWritesOnlyTheChangedDescriptorKeepingOtherKeys) {
  ASSERT_NO_FATAL_FAILURE(AddFolder("a", "x", "One", true, true, "[Other]\r\nKEEP=1\r\n"));
  ASSERT_NO_FATAL_FAILURE(AddFolder("b", "y", "Two", false, true));
  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());
  // Taken after loading, so the later comparison shows only what the toggle sent.
  const int calls = port_.counts_calls;
  // Yields 0 when stat fails.
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t x_before = inode(dir_ / "a/x.ini"), y_before = inode(dir_ / "b/y.ini");
  const std::string x_text = ReadWholeFile(dir_ / "a/x.ini").value();
  ASSERT_OK(cat.ToggleDictionary(1));
  // Same inode and same bytes, because x.ini's serialized form did not change and it was not
  // written.
  EXPECT_EQ(inode(dir_ / "a/x.ini"), x_before);
  EXPECT_EQ(ReadWholeFile(dir_ / "a/x.ini").value(), x_text);
  // The test expects a rewrite to put a new file at the path rather than write into the old one.
  EXPECT_NE(inode(dir_ / "b/y.ini"), y_before);
  EXPECT_EQ(port_.items[1], "Two [x]");
  // ToggleDictionary refreshes the one menu item and sends no counts.
  EXPECT_EQ(port_.counts_calls, calls);  // not refreshed until the next ShowCounts
  auto ini = IniFile::Load(dir_ / "b/y.ini").value();
  EXPECT_EQ(ini.Get("Mireth", "SELECTED").value(), "1");
  auto other = IniFile::Load(dir_ / "a/x.ini").value();
  EXPECT_EQ(other.Get("Mireth", "SELECTED").value(), "1");
  // Keys outside the section survive the rewrite, and the file names stay as they were read.
  EXPECT_EQ(other.Get("Other", "KEEP").value(), "1");
  EXPECT_EQ(other.Get("Mireth", "INDEXFILE").value(), "x.idx");

  // Nothing has changed since the toggle: nothing is written.
  int32_t rewritten = -1;
  ASSERT_OK(cat.SaveDescriptors(&rewritten));
  EXPECT_EQ(rewritten, 0);
  // The flag is changed directly, without the port. The next save sees the difference and writes
  // exactly one descriptor.
  cat.Dictionaries()[0]->Selected = false;
  ASSERT_OK(cat.SaveDescriptors(&rewritten));
  EXPECT_EQ(rewritten, 1);
}

// Writing the selection back must not touch what the descriptor says about
// the files: a subfolder lost from a name closes that dictionary for good.
TEST_F(CatalogueTest, SavingKeepsTheFileNamesAsRead) {
  ASSERT_OK(MakeDir(dir_ / "s"));
  ASSERT_OK(MakeDir(dir_ / "s/data"));
  ASSERT_NO_FATAL_FAILURE(
      testutil::WriteFiles(dir_ / "s/data/d", testutil::MakeFiles({{"t", "c"}})));
  // The keys are spelled in mixed case, with spaces around "=" and a "./" prefix. The dictionary
  // still opens, so the lookups match these spellings, and the save must keep every byte of them.
  const std::string text =
      "[Mireth]\r\nName=Sub\r\nindexfile = data/d.idx\r\nTITLEFILE=data/d.tit\r\n"
      "NRFILE=./data/d.nr\r\nSELECTED=0\r\n";
  ASSERT_OK(WriteFileAtomic(dir_ / "s/s.ini", text));
  ASSERT_NO_FATAL_FAILURE(AddFolder("t", "t", "Plain", false, true));
  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());
  ASSERT_EQ(cat.Dictionaries().size(), 2u);
  ASSERT_TRUE(cat.Dictionaries()[0]->Opened());
  // Toggling Plain first makes a save in which Sub's flag is unchanged. Only then is Sub toggled.
  ASSERT_OK(cat.ToggleDictionary(1));
  ASSERT_OK(cat.ToggleDictionary(0));
  std::string want = text;
  // 10 is the length of "SELECTED=0". Only that value may differ.
  want.replace(want.find("SELECTED=0"), 10, "SELECTED=1");
  EXPECT_EQ(ReadWholeFile(dir_ / "s/s.ini").value(), want);

  // A fresh catalogue reads the rewritten file back.
  Catalogue again(dir_.path(), &port_);
  ASSERT_OK(again.LoadCatalogue());
  EXPECT_TRUE(again.Dictionaries()[0]->Opened());
  EXPECT_TRUE(again.Dictionaries()[0]->Selected);
}

// A pipe as a descriptor would hang every command at start.
TEST_F(CatalogueTest, PipeDescriptorIsPassedOver) {
  ASSERT_NO_FATAL_FAILURE(AddFolder("a", "x", "One", true, true));
  ASSERT_EQ(mkfifo((dir_ / "a/p.ini").c_str(), 0644), 0);
  Catalogue cat(dir_.path(), &port_);
  // If opening the pipe blocks, SIGALRM's default action ends the test process after 20 seconds
  // instead of hanging it. alarm(0) cancels the timer.
  alarm(20);
  ASSERT_OK(cat.LoadCatalogue());
  alarm(0);
  ASSERT_EQ(cat.Dictionaries().size(), 1u);
  EXPECT_TRUE(cat.Dictionaries()[0]->Opened());
}

// A descriptor naming files outside its folder must not make even a
// read-only listing create or open files elsewhere; the dictionary stays
// closed for good.
TEST_F(CatalogueTest, FilesOutsideTheFolderAreNeverTouched) {
  TempDir outside;
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(outside / "o", testutil::MakeFiles({{"t", "c"}})));
  // outside.path() ends in "/", which is stripped so that BaseName gives the folder's own name.
  // From top/a/, "../../" climbs out of top and comes back down by that name.
  const std::string up =
      "../../" + std::string(BaseName(outside.path().substr(0, outside.path().size() - 1))) + "/";
  struct Case {
    const char* what;
    std::string idx, tit, nr;
  } cases[] = {
      {"missing title outside", "x.idx", "../../created.tit", "x.nr"},
      {"whole dictionary outside", up + "o.idx", up + "o.tit", up + "o.nr"},
      {"climbing back in", "sub/../x.idx", "x.tit", "x.nr"},
  };
  // Each case gets a fresh top folder, so one case's files cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    ASSERT_OK(MakeDir(top / "a"));
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(top / "a/x", testutil::MakeFiles({{"t", "c"}})));
    ASSERT_OK(WriteFileAtomic(top / "a/x.ini", "[Mireth]\r\nNAME=n\r\nINDEXFILE=" + c.idx +
                                                   "\r\nTITLEFILE=" + c.tit + "\r\nNRFILE=" + c.nr +
                                                   "\r\n"));
    Catalogue cat(top.path(), &port_);
    ASSERT_OK(cat.LoadCatalogue());
    // A refused dictionary is still listed, as one entry that stays closed.
    ASSERT_EQ(cat.Dictionaries().size(), 1u);
    Fzd& d = *cat.Dictionaries()[0];
    EXPECT_FALSE(d.Opened());
    // Asking to open it again fails too, because the refusal sticks.
    EXPECT_FALSE(d.OpenFiles().ok());
    // These are both places where "../../created.tit" could land, resolved from top/a/ or from
    // top.
    EXPECT_FALSE(PathExists(top / "../created.tit"));
    EXPECT_FALSE(PathExists(top / "../../created.tit"));
  }
}

// A title file that is a dangling link is not created where it points.
TEST_F(CatalogueTest, DanglingTitleLinkIsNotFollowed) {
  TempDir elsewhere;
  ASSERT_NO_FATAL_FAILURE(AddFolder("a", "x", "One", true, true));
  // The title file is replaced by a link to a file that does not exist.
  std::remove((dir_ / "a/x.tit").c_str());
  ASSERT_EQ(symlink((elsewhere / "made.tit").c_str(), (dir_ / "a/x.tit").c_str()), 0);
  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());
  EXPECT_FALSE(cat.Dictionaries()[0]->Opened());
  EXPECT_FALSE(PathExists(elsewhere / "made.tit"));
}

TEST_F(CatalogueTest, GbkNamesAndFileNames) {
  // NAME holds GBK bytes, while the files on disk carry UTF-8 names. ResolveDataPath bridges the
  // two.
  std::string name = gbk::FromUtf8("佛学").value();
  std::string d = dir_ / "佛学";
  ASSERT_OK(MakeDir(d));
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(d + "/佛学", testutil::MakeFiles({{"t", "c"}})));
  ASSERT_OK(WriteFileAtomic(d + "/佛学.ini", "[Mireth]\r\nNAME=" + name + "\r\nINDEXFILE=" + name +
                                                 ".idx\r\nTITLEFILE=" + name + ".tit\r\nNRFILE=" +
                                                 name + ".nr\r\nSELECTED=$1\r\n"));
  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());
  ASSERT_EQ(cat.Dictionaries().size(), 1u);
  EXPECT_TRUE(cat.Dictionaries()[0]->Opened());
  EXPECT_TRUE(cat.Dictionaries()[0]->Selected);
  EXPECT_EQ(cat.FindByName(name), cat.Dictionaries()[0].get());
  // SELECTED is rewritten as "1" because it differs from "$1". The file names are already present,
  // so they stay in GBK.
  ASSERT_OK(cat.SaveDescriptors());
  auto ini = IniFile::Load(d + "/佛学.ini").value();
  EXPECT_EQ(ini.Get("Mireth", "TITLEFILE").value(), name + ".tit");  // GBK again
  EXPECT_EQ(ini.Get("Mireth", "SELECTED").value(), "1");
}

// Dictionaries copied from elsewhere may carry their file names as raw GBK
// bytes on disk; the UTF-8 form wins when both or neither exist.
TEST_F(CatalogueTest, DataPathsFallBackToRawGbkNames) {
  const std::string gbk_name = gbk::FromUtf8("佛学.tit").value();
  const std::string utf8_name = "佛学.tit";
  struct Case {
    const char* what;
    bool utf8_file, raw_file;
    std::string want;
  } cases[] = {
      {"only raw", false, true, gbk_name},
      {"only utf-8", true, false, utf8_name},
      {"both", true, true, utf8_name},
      {"neither", false, false, utf8_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.utf8_file) ASSERT_OK(WriteFileAtomic(dir / utf8_name, "x"));
    if (c.raw_file) ASSERT_OK(WriteFileAtomic(dir / gbk_name, "x"));
    EXPECT_EQ(ResolveDataPath(dir.path(), gbk_name), dir / c.want);
  }
  // Not convertible: the bytes as they are.
  EXPECT_EQ(ResolveDataPath("/f/", "\x81"), "/f/\x81");

  // And the catalogue opens such a dictionary.
  ASSERT_OK(MakeDir(dir_ / "raw"));
  // Here the data files are named by the raw GBK bytes, and the descriptor points at them.
  const std::string base = dir_ / ("raw/" + gbk::FromUtf8("佛学").value());
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(base, testutil::MakeFiles({{"t", "c"}})));
  const std::string n = gbk::FromUtf8("佛学").value();
  ASSERT_OK(WriteFileAtomic(dir_ / "raw/d.ini", "[Mireth]\r\nNAME=n\r\nINDEXFILE=" + n +
                                                    ".idx\r\nTITLEFILE=" + n +
                                                    ".tit\r\nNRFILE=" + n + ".nr\r\n"));
  Catalogue cat(dir_.path(), &port_);
  ASSERT_OK(cat.LoadCatalogue());
  ASSERT_EQ(cat.Dictionaries().size(), 1u);
  EXPECT_TRUE(cat.Dictionaries()[0]->Opened()) << cat.Dictionaries()[0]->OpenStatus().message();
  // "c" is the content that MakeFiles wrote for entry 0.
  EXPECT_EQ(cat.Dictionaries()[0]->GetContent(0), "c");
}

}  // namespace
}  // namespace mireth
