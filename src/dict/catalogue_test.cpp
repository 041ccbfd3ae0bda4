#include "dict/catalogue.h"

#include <gtest/gtest.h>

#include <map>

#include "base/gbk.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"

namespace mireth {
namespace {

using testutil::TempDir;

struct RecordingPort : CataloguePort {
  void SetPanelText(int panel, const std::string& text) override {
    panels[panel] = gbk::ToUtf8(text).value();
  }
  void SetDictionaryMenuItem(int32_t i, const std::string& caption, bool checked,
                             bool enabled) override {
    items[i] = caption + (checked ? " [x]" : " [ ]") + (enabled ? "" : " disabled");
  }
  std::map<int, std::string> panels;
  std::map<int32_t, std::string> items;
};

class CatalogueTest : public ::testing::Test {
 protected:
  // A dictionary folder; empty entries give an empty (unopenable) title file.
  void AddFolder(const std::string& folder, const std::string& ini_name, const std::string& name,
                 bool selected, bool with_entries, const std::string& extra_keys = "") {
    std::string d = dir_ / folder;
    MakeDir(d);
    std::string base = d + "/" + ini_name;
    testutil::WriteFiles(base, with_entries ? testutil::MakeFiles({{"t", "c"}})
                                            : testutil::DictFiles{});
    std::string file = std::string(BaseName(base));
    WriteFileAtomic(base + ".ini", "[Mireth]\r\nNAME=" + name + "\r\nINDEXFILE=" + file +
                                       ".idx\r\nTITLEFILE=" + file + ".tit\r\nNRFILE=" + file +
                                       ".nr\r\nSELECTED=" + (selected ? "1" : "0") + "\r\n" +
                                       extra_keys);
  }
  TempDir dir_;
  RecordingPort port_;
};

TEST_F(CatalogueTest, DiscoversNumbersAndCounts) {
  AddFolder("b", "one", "Two", false, true);
  AddFolder("a", "x", "One", true, true);
  AddFolder("a", "y", "OneB", false, false);
  AddFolder("QZ", "q", "Glyphs", true, true);
  MakeDir(dir_ / "c");
  WriteFileAtomic(dir_ / "c/bad.ini", "[Mireth]\r\nNAME=n\r\nINDEXFILE=i\r\nTITLEFILE=t\r\n");
  WriteFileAtomic(dir_ / "c/junk.ini", std::string("\0\xff[[", 4));
  WriteFileAtomic(dir_ / "top.ini", "[Mireth]\r\nNAME=top\r\n");

  Catalogue cat(dir_.path(), &port_);
  cat.LoadCatalogue();
  ASSERT_EQ(cat.Dictionaries().size(), 3u);
  EXPECT_EQ(cat.Dictionaries()[0]->ZdName, "One");
  EXPECT_EQ(cat.Dictionaries()[1]->ZdName, "OneB");
  EXPECT_EQ(cat.Dictionaries()[2]->ZdName, "Two");
  EXPECT_EQ(cat.Dictionaries()[2]->Index, 2);
  EXPECT_EQ(cat.Dictionaries()[0]->Dir, dir_ / "a/");
  EXPECT_EQ(port_.items[0], "&1.One [x]");
  EXPECT_EQ(port_.items[1], "&2.OneB [ ] disabled");
  EXPECT_EQ(port_.items[2], "&3.Two [ ]");
  EXPECT_EQ(port_.panels[0], "2本辞典可用/选择了1本辞典");
}

TEST_F(CatalogueTest, ToggleRewritesEveryDescriptorKeepingOtherKeys) {
  AddFolder("a", "x", "One", true, true, "[Other]\r\nKEEP=1\r\n");
  AddFolder("b", "y", "Two", false, true);
  Catalogue cat(dir_.path(), &port_);
  cat.LoadCatalogue();
  std::string counts = port_.panels[0];
  cat.ToggleDictionary(1);
  EXPECT_EQ(port_.items[1], "&2.Two [x]");
  EXPECT_EQ(port_.panels[0], counts);  // not refreshed until the next ShowCounts
  auto ini = IniFile::Load(dir_ / "b/y.ini").value();
  EXPECT_EQ(ini.Get("Mireth", "SELECTED").value(), "1");
  auto other = IniFile::Load(dir_ / "a/x.ini").value();
  EXPECT_EQ(other.Get("Mireth", "SELECTED").value(), "1");
  EXPECT_EQ(other.Get("Other", "KEEP").value(), "1");
  EXPECT_EQ(other.Get("Mireth", "INDEXFILE").value(), "x.idx");
}

TEST_F(CatalogueTest, GbkNamesAndFileNames) {
  std::string name = gbk::FromUtf8("佛学").value();
  std::string d = dir_ / "佛学";
  MakeDir(d);
  testutil::WriteFiles(d + "/佛学", testutil::MakeFiles({{"t", "c"}}));
  WriteFileAtomic(d + "/佛学.ini", "[Mireth]\r\nNAME=" + name + "\r\nINDEXFILE=" + name +
                                       ".idx\r\nTITLEFILE=" + name + ".tit\r\nNRFILE=" + name +
                                       ".nr\r\nSELECTED=$1\r\n");
  Catalogue cat(dir_.path(), &port_);
  cat.LoadCatalogue();
  ASSERT_EQ(cat.Dictionaries().size(), 1u);
  EXPECT_TRUE(cat.Dictionaries()[0]->Opened());
  EXPECT_TRUE(cat.Dictionaries()[0]->Selected);
  EXPECT_EQ(cat.FindByName(name), cat.Dictionaries()[0].get());
  cat.SaveDescriptors();
  auto ini = IniFile::Load(d + "/佛学.ini").value();
  EXPECT_EQ(ini.Get("Mireth", "TITLEFILE").value(), name + ".tit");  // GBK again
  EXPECT_EQ(ini.Get("Mireth", "SELECTED").value(), "1");
}

}  // namespace
}  // namespace mireth
