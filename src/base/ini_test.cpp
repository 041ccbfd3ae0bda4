#include "base/ini.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/file.h"
#include "testing/temp_dir.h"

namespace mireth {
namespace {

TEST(Ini, ReadsNamesWithoutCaseAndTrimsValues) {
  IniFile ini =
      IniFile::Parse("[mireth]\r\n name =  Foo Bar  \r\nSelected=0x10\r\n[Other]\r\nNAME=x\r\n");
  EXPECT_TRUE(ini.HasKeys("Mireth"));
  EXPECT_EQ(ini.Get("MIRETH", "NAME").value(), "Foo Bar");
  EXPECT_EQ(ini.Get("other", "name").value(), "x");
  EXPECT_FALSE(ini.Get("Mireth", "INDEXFILE"));
  EXPECT_FALSE(ini.HasKeys("Missing"));
  EXPECT_FALSE(IniFile::Parse("[Mireth]\n\n").HasKeys("Mireth"));
}

TEST(Ini, IntegersInEveryForm) {
  IniFile ini =
      IniFile::Parse("[S]\na=12\nb=0x1F\nc=$ff\nd=junk\ne=\nf=7abc\ng=-3\nh=1 0\ni=0x\nj=$1g\n");
  struct {
    const char* key;
    long want;
  } cases[] = {{"a", 12}, {"b", 31}, {"c", 255}, {"d", -9}, {"e", -9}, {"f", -9},
               {"g", -3}, {"h", -9}, {"i", -9},  {"j", -9}, {"z", -9}};
  for (auto c : cases) EXPECT_EQ(ini.GetInt("S", c.key, -9), c.want) << c.key;
}

TEST(Ini, IntegersWrapAt32BitsAsProfileIntegers) {
  IniFile ini = IniFile::Parse(
      "[S]\na=4294967297\nb=2147483648\nc=0xFFFFFFFF\nd=$100000002\ne=-4294967295\n"
      "f=99999999999999999999999\n");
  struct {
    const char* key;
    long want;
  } cases[] = {{"a", 1}, {"b", -2147483648L}, {"c", -1}, {"d", 2}, {"e", 1}, {"f", -159383553}};
  for (auto c : cases) EXPECT_EQ(ini.GetInt("S", c.key, -9), c.want) << c.key;
}

TEST(Ini, KeepsTheLineEndsItWasGiven) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"[S]\nk=1\n", "[S]\nk=1\nj=2\n"},
      {"[S]\r\nk=1\r\n", "[S]\r\nk=1\r\nj=2\r\n"},
      {"", "[S]\r\nj=2\r\n"},  // a new file gets CR LF
  };
  for (auto c : cases) {
    IniFile ini = IniFile::Parse(c.text);
    ini.Set("S", "j", "2");
    EXPECT_EQ(ini.Serialize(), c.want) << c.text;
  }
  // LF-only text still reads its values without a trailing CR or blank.
  EXPECT_EQ(IniFile::Parse("[S]\nname = a b \nn=7\n").Get("S", "name").value(), "a b");
  EXPECT_EQ(IniFile::Parse("[S]\nname = a b \nn=7\n").GetInt("S", "n", -1), 7);
}

TEST(Ini, LongValuesAreCut) {
  std::string v(3000, 'q');
  IniFile ini = IniFile::Parse("[S]\nk=" + v + "\n");
  EXPECT_EQ(ini.Get("S", "k")->size(), IniFile::kMaxValue);
}

TEST(Ini, SetRewritesInPlaceAndKeepsTheRest) {
  IniFile ini = IniFile::Parse(
      "[A]\r\nx=1\r\n; note\r\n[Mireth]\r\nname=old\r\nEXTRA=keep\r\n\r\n[B]\r\ny=2\r\n");
  ini.Set("Mireth", "NAME", "new");
  ini.Set("Mireth", "SELECTED", "1");
  ini.Set("C", "z", "3");
  EXPECT_EQ(ini.Serialize(),
            "[A]\r\nx=1\r\n; note\r\n[Mireth]\r\nNAME=new\r\nEXTRA=keep\r\nSELECTED=1\r\n\r\n"
            "[B]\r\ny=2\r\n[C]\r\nz=3\r\n");
}

TEST(Ini, JunkNeverBreaksParsing) {
  std::string junk("\0[\xff=\n[Mireth\n=\n\xfe\xfe", 14);
  IniFile ini = IniFile::Parse(junk);
  EXPECT_FALSE(ini.HasKeys("Mireth"));
  IniFile ini2 = IniFile::Parse("garbage\n[Mireth]\n=\nNAME\n");
  EXPECT_FALSE(ini2.Get("Mireth", "NAME"));
}

// A descriptor is read in bounded memory whatever its size: a sparse file
// of gigabytes once took the catalogue half a minute and its whole memory.
TEST(Ini, HugeFilesAreReadInBoundedMemoryAndNeverRewritten) {
  testing::TempDir dir;
  const std::string head = "[Mireth]\r\nNAME=big\r\nSELECTED=0\r\n";
  auto make = [&](const std::string& name, off_t size, char fill) {
    const std::string path = dir / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
    if (fill) {
      std::string junk(65536, fill);
      for (off_t at = head.size(); at < size; at += junk.size())
        EXPECT_EQ(::write(fd, junk.data(), junk.size()), ssize_t(junk.size()));
    } else {
      EXPECT_EQ(::ftruncate(fd, size), 0);  // a hole: reads as NULs, costs no disk
    }
    ::close(fd);
    return path;
  };
  // Sparse: the text ends at the first NUL; what was read is all there is.
  const std::string sparse = make("sparse.ini", off_t{3} << 30, 0);
  auto ini = IniFile::Load(sparse);
  ASSERT_TRUE(ini.ok()) << ini.status().message();
  EXPECT_EQ(ini->Get("Mireth", "NAME").value(), "big");

  // Text past the bound: the keys before it are read, but the file is not
  // written back from the part that was read.
  const std::string long_text = make("long.ini", 3 * IniFile::kMaxFileBytes, ';');
  ini = IniFile::Load(long_text);
  ASSERT_TRUE(ini.ok()) << ini.status().message();
  EXPECT_EQ(ini->Get("Mireth", "NAME").value(), "big");
  EXPECT_LE(ini->Serialize().size(), IniFile::kMaxFileBytes + 16);
  const std::string before = ReadWholeFile(long_text).value();
  ini->Set("Mireth", "SELECTED", "1");
  EXPECT_FALSE(ini->Save(long_text).ok());
  EXPECT_TRUE(ReadWholeFile(long_text).value() == before);
}

}  // namespace
}  // namespace mireth
