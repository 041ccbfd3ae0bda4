#include "userdict/create.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "base/ini.h"
#include "userdict/import.h"
#include "userdict/userdict_test_util.h"

namespace mireth {
namespace {

using testutil::G;
using testutil::Slurp;
using testutil::TempDir;

TEST(CreateDictionaryTest, DefaultNameMakesFolderFilesAndDescriptor) {
  TempDir exe;
  Catalogue cat(exe.path());
  const std::string name = G("自定义辞典");
  CreateResult r = CreateDictionary(cat, name);
  ASSERT_OK(r.status);
  EXPECT_TRUE(r.saved.ok()) << r.saved.message();

  const std::string base = exe / "自定义辞典/自定义辞典";
  for (const char* ext : {".idx", ".tit", ".nr"}) {
    EXPECT_TRUE(FileExists(base + ext)) << ext;
    EXPECT_EQ(Slurp(base + ext), "") << ext;
  }
  auto ini = IniFile::Load(base + ".ini");
  ASSERT_TRUE(ini.ok());
  EXPECT_EQ(ini->Get("Mireth", "NAME"), name);
  EXPECT_EQ(ini->Get("Mireth", "INDEXFILE"), name + ".idx");
  EXPECT_EQ(ini->Get("Mireth", "TITLEFILE"), name + ".tit");
  EXPECT_EQ(ini->Get("Mireth", "NRFILE"), name + ".nr");
  EXPECT_EQ(ini->Get("Mireth", "SELECTED"), "0");

  ASSERT_EQ(cat.Dictionaries().size(), 1u);
  Fzd& d = *cat.Dictionaries().back();
  EXPECT_EQ(r.dict, &d);
  EXPECT_EQ(d.ZdName, name);
  EXPECT_EQ(d.Dir, exe / "自定义辞典/");
  EXPECT_FALSE(d.Selected);
  EXPECT_FALSE(d.Opened());  // empty title file

  // Found again at the next start, and opened by its first import.
  Catalogue again(exe.path());
  ASSERT_OK(again.LoadCatalogue());
  ASSERT_EQ(again.Dictionaries().size(), 1u);
  EXPECT_EQ(again.Dictionaries()[0]->ZdName, name);
  ASSERT_OK(WriteFileAtomic(exe / "src.txt", "<#BLOCK>a<#NR>b<#BLOCK>"));
  EXPECT_TRUE(ImportTaggedText(d, exe / "src.txt").status.ok());
  EXPECT_TRUE(d.Opened());
  EXPECT_EQ(d.Count(), 1);
}

TEST(CreateDictionaryTest, RefusedNames) {
  TempDir exe;
  Catalogue cat(exe.path());
  ASSERT_OK(CreateDictionary(cat, "taken").status);
  ASSERT_OK(WriteFileAtomic(exe / "afile", "x"));
  ASSERT_OK(MakeDir(exe / "sub"));
  struct Case {
    std::string name;
    Code code;
  } cases[] = {
      {"taken", Code::kAlreadyExists},
      {"", Code::kAlreadyExists},         // the program's own folder exists
      {"afile", Code::kIOError},          // a file stands in the way
      {"sub/x", Code::kInvalidArgument},  // one folder level only
      {"\x81", Code::kInvalidArgument},   // not a GBK text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateResult r = CreateDictionary(cat, c.name);
    EXPECT_EQ(r.status.code(), c.code) << r.status.message();
    EXPECT_FALSE(r.status.message().empty());
    EXPECT_EQ(r.dict, nullptr);
  }
  EXPECT_EQ(cat.Dictionaries().size(), 1u);

  // Names the catalogue would never list, or that would split the
  // descriptor's lines, are refused before anything is written.
  cat.AddDictionary(G("佛学"), exe / "elsewhere/x.idx", exe / "elsewhere/x.ini", false,
                    exe / "elsewhere/x.nr", exe / "elsewhere/x.tit");
  struct Refused {
    std::string name;
    CreateStep step;
  } refused[] = {
      {".hidden", CreateStep::kName}, {"QZ", CreateStep::kName},
      {"qz", CreateStep::kName},      {"a\nNAME=b", CreateStep::kName},
      {"tab\t", CreateStep::kName},   {" lead", CreateStep::kName},
      {"trail ", CreateStep::kName},  {std::string(252, 'n'), CreateStep::kName},
      {G("佛学"), CreateStep::kDone},  // another dictionary's name: kAlreadyExists
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    CreateResult r = CreateDictionary(cat, c.name);
    EXPECT_FALSE(r.status.ok());
    EXPECT_EQ(r.failed_at, c.step);
    if (c.step == CreateStep::kDone) {
      EXPECT_EQ(r.status.code(), Code::kAlreadyExists);
    }
    EXPECT_EQ(r.dict, nullptr);
  }
  EXPECT_EQ(cat.Dictionaries().size(), 2u);
  auto listed = ListDir(exe.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 3u);  // afile, sub, taken
  EXPECT_FALSE(PathExists(exe / ".hidden"));
  // The longest name that fits is taken.
  ASSERT_OK(CreateDictionary(cat, std::string(251, 'n')).status);
  EXPECT_FALSE(PathExists(exe / "sub/x"));
  EXPECT_EQ(Slurp(exe / "taken/taken.idx"), "");
}

// Installed, the new dictionary goes to the user's folder; a name a shared
// folder holds is taken, since the new one would hide it from the next start.
TEST(CreateDictionaryTest, GoesToTheUsersFolderAndRespectsSharedNames) {
  TempDir user, shared;
  ASSERT_OK(MakeDir(shared / "demo"));
  Catalogue cat({user.path(), shared.path()});
  CreateResult r = CreateDictionary(cat, "demo");
  EXPECT_EQ(r.status.code(), Code::kAlreadyExists) << r.status.message();
  EXPECT_FALSE(PathExists(user / "demo"));

  r = CreateDictionary(cat, "mine");
  ASSERT_OK(r.status);
  EXPECT_TRUE(FileExists(user / "mine/mine.ini"));
  EXPECT_FALSE(PathExists(shared / "mine"));
  ASSERT_NE(r.dict, nullptr);
  EXPECT_EQ(r.dict->Dir, user / "mine/");
}

// A full disk stops the descriptor (the last file written) from being
// saved: the creation fails, and leaves nothing that would block the name.
TEST(CreateDictionaryTest, FailedDescriptorIsAFailedCreateThatLeavesNothing) {
  TempDir exe;
  Catalogue cat(exe.path());
  CreateResult r;
  {
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit none = old;
    none.rlim_cur = 0;  // empty data files can still be made
    setrlimit(RLIMIT_FSIZE, &none);
    r = CreateDictionary(cat, "full");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
  }
  EXPECT_FALSE(r.status.ok());
  EXPECT_EQ(r.failed_at, CreateStep::kWriteFiles);
  EXPECT_EQ(r.failed_path, exe / "full/full.ini");
  EXPECT_EQ(r.dict, nullptr);
  EXPECT_TRUE(cat.Dictionaries().empty());
  EXPECT_FALSE(PathExists(exe / "full"));

  r = CreateDictionary(cat, "full");
  ASSERT_OK(r.status);
  EXPECT_TRUE(FileExists(exe / "full/full.ini"));
}

}  // namespace
}  // namespace mireth
