/*
 * Tests how FindDataFolders chooses and orders the data folders, how FindInDataFolders searches
 * them, and how a Catalogue reads and writes across them. Each test builds its folders under a
 * TempDir and passes a hand-made DataEnvironment rather than the process's. That keeps the real
 * home out of reach and lets every case set $HOME and the XDG variables itself. The user's folder
 * always comes first and is the only one written to; the later tests check that the shared folders
 * still load when it cannot be made, and that they are never written.
 */
#include "dict/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/gbk.h"
#include "base/ini.h"
#include "dict/catalogue.h"
#include "dict/dict_test_util.h"

namespace mireth {
namespace {

using testutil::AddDictFolder;
using testutil::TempDir;

class DataFoldersTest : public ::testing::Test {
 protected:
  // xdg_data_home is left empty, so the user's folder falls back to
  // root_/home/.local/share/mireth/ unless a test sets it; dirs plays $XDG_DATA_DIRS.
  DataEnvironment Env(const std::string& dirs) {
    DataEnvironment e;
    e.home = root_ / "home";
    e.xdg_data_dirs = dirs;
    return e;
  }
  // A shared data folder as a package lays it out: share/mireth/.
  std::string Share(const std::string& name) {
    // Returns the prefix without "/mireth", since that is what an $XDG_DATA_DIRS entry names.
    // EXPECT is used because a fatal ASSERT cannot return from a function that has a value.
    std::string share = root_ / name;
    EXPECT_TRUE(MakeDir(share).ok() && MakeDir(share + "/mireth").ok());
    return share;
  }
  TempDir root_;
};

TEST_F(DataFoldersTest, ProgramFolderWithADictionaryIsPortable) {
  ASSERT_OK(MakeDir(root_ / "bin"));
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(root_ / "bin/demo", "Demo", true, {{"t", "c"}}));
  // The listed shared folder is ignored: a portable run reads and writes only the program's
  // folder.
  auto f = FindDataFolders(root_ / "bin", Env(Share("share")));
  ASSERT_TRUE(f.ok()) << f.status().message();
  EXPECT_TRUE(f->portable);
  EXPECT_EQ(f->folders, std::vector<std::string>{root_ / "bin/"});
  EXPECT_FALSE(DirExists(root_ / "home")) << "portable use must not touch the home folder";
}

TEST_F(DataFoldersTest, InstalledUsesTheUsersFolderThenTheSharedOnes) {
  // Neither a glyph folder nor a folder without a descriptor makes the
  // program's folder a data folder.
  ASSERT_OK(MakeDir(root_ / "bin"));
  // qz is the glyph folder, so its [Mireth] descriptor does not count; "other" has a descriptor
  // with no Mireth section, and "empty" has none.
  ASSERT_OK(MakeDir(root_ / "bin/qz"));
  ASSERT_OK(WriteFileAtomic(root_ / "bin/qz/qz.ini", "[Mireth]\r\nNAME=x\r\n"));
  ASSERT_OK(MakeDir(root_ / "bin/empty"));
  ASSERT_OK(MakeDir(root_ / "bin/other"));
  ASSERT_OK(WriteFileAtomic(root_ / "bin/other/x.ini", "[Other]\r\nA=1\r\n"));
  const std::string a = Share("a"), b = Share("b");
  ASSERT_OK(MakeDir(root_ / "nomireth"));
  // Relative, missing and repeated entries drop out.
  auto f = FindDataFolders(
      root_ / "bin", Env("relative/share:" + a + ":" + root_ / "nomireth" + "::" + b + "/:" + a));
  ASSERT_TRUE(f.ok()) << f.status().message();
  EXPECT_FALSE(f->portable);
  EXPECT_EQ(f->folders, (std::vector<std::string>{root_ / "home/.local/share/mireth/",
                                                  a + "/mireth/", b + "/mireth/"}));
  // Made at first start, for the user alone.
  struct stat st;
  ASSERT_EQ(::stat((root_ / "home/.local/share").c_str(), &st), 0);
  // Checks the .local/share parent that was created, not just the mireth folder inside it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(DirExists(f->user()));
}

TEST_F(DataFoldersTest, XdgDataHomeAndItsFallbacks) {
  ASSERT_OK(MakeDir(root_ / "bin"));
  DataEnvironment e = Env("");
  e.xdg_data_home = root_ / "data";
  auto f = FindDataFolders(root_ / "bin", e);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->user(), root_ / "data/mireth/");

  e.xdg_data_home = "not/absolute";  // invalid by the XDG rules: the default
  f = FindDataFolders(root_ / "bin", e);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->user(), root_ / "home/.local/share/mireth/");

  e.xdg_data_home.clear();
  e.home.clear();
  // With neither a data home nor a home folder, the user's folder cannot be named; this is the one
  // case where FindDataFolders fails.
  f = FindDataFolders(root_ / "bin", e);
  EXPECT_EQ(f.status().code(), Code::kNotFound);
}

// A locked-down home: the user's folder cannot be made. Reading the shared
// dictionaries needs none; writing says why it cannot.
TEST_F(DataFoldersTest, AUserFolderThatCannotBeMadeStopsOnlyWriting) {
  ASSERT_OK(MakeDir(root_ / "bin"));
  const std::string share = Share("share");
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(share + "/mireth/demo", "Demo", true, {{"t", "c"}}));
  ASSERT_OK(WriteFileAtomic(root_ / "file", "x"));
  DataEnvironment e = Env(share);
  // A regular file stands where the data home should be, so file/mireth/ cannot be created. It is
  // still listed first.
  e.xdg_data_home = root_ / "file";
  auto f = FindDataFolders(root_ / "bin", e);
  ASSERT_TRUE(f.ok()) << f.status().message();
  EXPECT_EQ(f->folders, (std::vector<std::string>{root_ / "file/mireth/", share + "/mireth/"}));
  EXPECT_FALSE(f->user_status.ok());
  // The catalogue still loads the shared dictionary even though its first folder does not exist.
  Catalogue cat(f->folders);
  EXPECT_TRUE(cat.LoadCatalogue().ok());
  ASSERT_EQ(cat.Dictionaries().size(), 1u);
  EXPECT_EQ(cat.Dictionaries()[0]->ZdName, "Demo");
  Status made = EnsureUserFolder(*f);
  EXPECT_FALSE(made.ok());
  // The error names the folder that could not be made.
  EXPECT_NE(made.message().find(root_ / "file/mireth/"), std::string::npos) << made.message();
  // Once it can be made, it is.
  e.xdg_data_home = root_ / "later";
  f = FindDataFolders(root_ / "bin", e);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(f->user_status.ok());
  EXPECT_TRUE(DirExists(root_ / "later/mireth"));
}

// Installed under a prefix the desktop does not list: the data beside the
// program's folder, share/mireth, is found after the listed ones.
TEST_F(DataFoldersTest, TheProgramsOwnPrefixIsLookedInLast) {
  ASSERT_OK(MakeDir(root_ / "opt"));
  ASSERT_OK(MakeDir(root_ / "opt/bin"));
  const std::string own = Share("opt/share"), listed = Share("listed");
  // The trailing "/" on the program folder must still lead to opt/share/mireth, which comes after
  // the listed folder.
  auto f = FindDataFolders(root_ / "opt/bin/", Env(listed));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->folders, (std::vector<std::string>{root_ / "home/.local/share/mireth/",
                                                  listed + "/mireth/", own + "/mireth/"}));
  // Listed already: not twice.
  f = FindDataFolders(root_ / "opt/bin", Env(own));
  ASSERT_TRUE(f.ok());
  // The user's folder plus the program's own prefix, whose mireth folder is already listed.
  EXPECT_EQ(f->folders.size(), 2u);
}

TEST_F(DataFoldersTest, FirstFolderThatHasItWins) {
  const std::string u = root_ / "u/", s1 = root_ / "s1/", s2 = root_ / "s2/";
  for (const std::string& d : {u, s1, s2}) ASSERT_OK(MakeDir(d));
  ASSERT_OK(MakeDir(s1 + "qz"));
  ASSERT_OK(MakeDir(s2 + "qz"));
  ASSERT_OK(WriteFileAtomic(s2 + "mireth.html", "help"));
  ASSERT_OK(WriteFileAtomic(s1 + "Dia.ttf", "font"));  // a file named like the folder asked for
  ASSERT_OK(MakeDir(s2 + "Dia.ttf/"));
  std::vector<std::string> folders{u, s1, s2};
  // Both s1 and s2 have qz; s1 comes first in the list, so it wins.
  EXPECT_EQ(FindInDataFolders(folders, "qz/"), s1 + "qz/");
  EXPECT_EQ(FindInDataFolders(folders, "mireth.html"), s2 + "mireth.html");
  // Without a trailing "/" the name matches a file, so s1's Dia.ttf is found; with "/" only a
  // folder matches, so s1's file is skipped for s2's folder.
  EXPECT_EQ(FindInDataFolders(folders, "Dia.ttf"), s1 + "Dia.ttf");
  EXPECT_EQ(FindInDataFolders(folders, "Dia.ttf/"), s2 + "Dia.ttf/");
  EXPECT_EQ(FindInDataFolders(folders, "missing"), std::nullopt);
}

class LayeredCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& d : {user_, shared_}) ASSERT_OK(MakeDir(d));
  }
  std::vector<std::string> Names(const Catalogue& cat) {
    std::vector<std::string> out;
    // Each entry is tagged name@folder, so the order and the folder it came from are checked
    // together.
    for (const auto& d : cat.Dictionaries()) out.push_back(d->ZdName + "@" + d->Dir);
    return out;
  }
  TempDir root_;
  const std::string user_ = root_ / "user/", shared_ = root_ / "shared/";
};

TEST_F(LayeredCatalogueTest, EveryFolderInOrderAndTheUsersNameHidesTheShared) {
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(user_ + "zz", "Mine", true, {{"t", "c"}}));
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(user_ + "demo", "MyDemo", true, {{"t", "c"}}));
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(shared_ + "demo", "Demo", true, {{"t", "c"}}));
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(shared_ + "alpha", "Alpha", false, {{"t", "c"}}));
  // A folder without a descriptor in the user's folder hides nothing.
  ASSERT_OK(MakeDir(user_ + "empty"));
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(shared_ + "empty", "Empty", false, {{"t", "c"}}));
  // The gone/ folder does not exist.
  Catalogue cat({user_, shared_, root_ / "gone/"});
  // A shared folder that went away is named, the rest still listed.
  EXPECT_FALSE(cat.LoadCatalogue().ok());
  // The user's dictionaries come first, in folder order (demo before zz), then the shared ones.
  // The shared demo is hidden by the user's folder of the same name. The shared empty still shows,
  // because the user's empty folder has no descriptor.
  EXPECT_EQ(Names(cat), (std::vector<std::string>{
                            "MyDemo@" + user_ + "demo/", "Mine@" + user_ + "zz/",
                            "Alpha@" + shared_ + "alpha/", "Empty@" + shared_ + "empty/"}));
  // ExeDir is the first folder, the user's.
  EXPECT_EQ(cat.ExeDir(), user_);
  for (size_t i = 0; i < cat.Dictionaries().size(); ++i)
    EXPECT_EQ(cat.Dictionaries()[i]->Index, static_cast<int32_t>(i));
}

TEST_F(LayeredCatalogueTest, SelectionIsWrittenOnlyIntoTheUsersDescriptors) {
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(user_ + "mine", "Mine", false, {{"t", "c"}}));
  ASSERT_NO_FATAL_FAILURE(AddDictFolder(shared_ + "demo", "Demo", true, {{"t", "c"}}));
  const std::string shared_ini = shared_ + "demo/d.ini";
  auto before = ReadWholeFile(shared_ini);
  ASSERT_TRUE(before.ok());
  Catalogue cat({user_, shared_});
  ASSERT_OK(cat.LoadCatalogue());
  ASSERT_EQ(cat.Dictionaries().size(), 2u);
  // Index 0 is the user's Mine, whose selection is written to its descriptor. Index 1 is the
  // shared Demo, whose selection changes only in memory.
  ASSERT_OK(cat.ToggleDictionary(0));
  ASSERT_OK(cat.ToggleDictionary(1));
  EXPECT_FALSE(cat.Dictionaries()[1]->Selected) << "the run keeps the choice";
  EXPECT_EQ(IniFile::Load(user_ + "mine/d.ini")->Get("Mireth", "SELECTED"), "1");
  // The shared descriptor's bytes are unchanged after the toggle.
  EXPECT_EQ(ReadWholeFile(shared_ini).value(), *before);
}

}  // namespace
}  // namespace mireth
