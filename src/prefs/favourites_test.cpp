/*
 * Exercises the favourites file through FavouritesPath, which finds it, AddFavourite, which
 * appends a title, and LoadFavourites, which reads the lines back. Each test uses its own TempDir
 * and writes fixture files directly when it needs a particular layout on disk.
 */
#include "prefs/favourites.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/gbk.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"

namespace mireth::prefs {
namespace {

using testing::TempDir;

using testing::G;
using Lines = std::vector<std::string>;

TEST(FavouritesTest, AddingAppendsLinesAndKeepsDuplicates) {
  TempDir dir;
  std::string path = FavouritesPath(dir.path());
  // With no file present the exact name comes back, and nothing is created yet.
  EXPECT_EQ(path, dir / "ReUse.txt");
  EXPECT_FALSE(FileExists(path));
  AddFavourite(path, G("阿弥陀佛"));
  EXPECT_EQ(ReadWholeFile(path).value(), G("阿弥陀佛") + "\r\n");
  AddFavourite(path, G("阿弥陀佛"));
  // Titles are only appended, so the same title is kept twice.
  EXPECT_EQ(LoadFavourites(path), (Lines{G("阿弥陀佛"), G("阿弥陀佛")}));
}

TEST(FavouritesTest, AHandEditedLastLineWithoutItsEndIsNotJoined) {
  TempDir dir;
  std::string path = dir / "ReUse.txt";
  ASSERT_TRUE(WriteFileAtomic(path, "one\ntwo").ok());
  AddFavourite(path, "three");
  // The last byte is not a line end, so AddFavourite writes CR LF before "three".
  EXPECT_EQ(LoadFavourites(path), (Lines{"one", "two", "three"}));
}

TEST(FavouritesTest, AFileThatCannotBeOpenedIsLeftSilently) {
  TempDir dir;
  // The missing folder makes the open fail; no folder is created.
  AddFavourite(dir / "missing/ReUse.txt", "x");
  EXPECT_FALSE(PathExists(dir / "missing"));
  EXPECT_TRUE(LoadFavourites(dir / "missing/ReUse.txt").empty());
}

TEST(FavouritesTest, LinesEndAtAnyLineBreakAndTheTextAtNul) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  // In "lf cr", the LF ends "a" and the CR ends an empty line. In the NUL case, "b" is the last
  // line without an end and "c" is never seen.
  const Case cases[] = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lf", "a\nb\n", {"a", "b"}},
      {"lone cr", "a\rb", {"a", "b"}},
      {"empty line kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"no final end", "a\r\nb", {"a", "b"}},
      {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
      {"nul ends the text", std::string("a\r\nb\0c\r\n", 9), {"a", "b"}},
      {"empty file", "", {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(dir / "ReUse.txt", c.text).ok());
    EXPECT_EQ(LoadFavourites(dir / "ReUse.txt"), c.lines) << c.name;
  }
}

// A title may hold line breaks (an import keeps them); it used to become
// two favourites.
TEST(FavouritesTest, ATitleWithLineBreaksStaysOneFavourite) {
  TempDir dir;
  const std::string path = dir / "ReUse.txt";
  AddFavourite(path, std::string("first\r\nsecond\tX\0Y", 17));
  AddFavourite(path, "next");
  // CR, LF and NUL each become one blank, so CR LF gives two blanks; the tab is kept.
  EXPECT_EQ(LoadFavourites(path), (Lines{"first  second\tX Y", "next"}));
}

// A huge file is read only in part: the options dialog neither freezes nor
// runs out of memory.
TEST(FavouritesTest, AHugeFileIsReadOnlyInPart) {
  TempDir dir;
  const std::string path = dir / "ReUse.txt";
  {
    auto f = File::Create(path);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(
        f->WriteAll("first\r\n" + std::string(kMaxFavouritesRead, 'x') + "\r\nlast\r\n").ok());
  }
  // Reading stops at kMaxFavouritesRead bytes, inside the line of x's; that line has no end there
  // and is dropped, and "last" is never reached.
  EXPECT_EQ(LoadFavourites(path), (Lines{"first"}));  // the cut line is no title
  std::string many;
  for (size_t i = 0; i < kMaxFavourites + 10; ++i) many += "t\n";
  ASSERT_TRUE(WriteFileAtomic(path, many).ok());
  // The loop stops at kMaxFavourites lines, and the last ten are not read.
  EXPECT_EQ(LoadFavourites(path).size(), kMaxFavourites);
}

TEST(FavouritesTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "REUSE.TXT", "x\r\n").ok());
  // Only the upper-case spelling exists, so the case-blind match finds it.
  EXPECT_EQ(FavouritesPath(dir.path()), dir / "REUSE.TXT");
  AddFavourite(FavouritesPath(dir.path()), "y");
  EXPECT_EQ(LoadFavourites(dir / "REUSE.TXT"), (Lines{"x", "y"}));
  // The exact spelling wins over another one.
  ASSERT_TRUE(WriteFileAtomic(dir / "ReUse.txt", "z\r\n").ok());
  EXPECT_EQ(FavouritesPath(dir.path()), dir / "ReUse.txt");
}

}  // namespace
}  // namespace mireth::prefs
