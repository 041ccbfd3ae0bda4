// The bundled demo must import whole, and every reference in it must lead
// somewhere: a see-also to a title, a picture to a file, a code to a glyph.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/file.h"
#include "userdict/import.h"
#include "userdict/userdict_test_util.h"

namespace mireth {
namespace {

using testutil::EmptyDict;
using testutil::TempDir;

// The path of the bundled data folder comes from a preprocessor macro.
const std::string kData = MIRETH_DATA_DIR;

// The texts between each open and close tag, in a UTF-8 text.
std::set<std::string> Between(const std::string& text, const std::string& open,
                              const std::string& close) {
  std::set<std::string> out;
  // Each search resumes one byte after the previous open tag. An open tag with no close after it
  // ends the scan. For example, "[a] [b" gives only {"a"}, and a repeated text is kept once in the
  // set.
  for (size_t p = text.find(open); p != std::string::npos; p = text.find(open, p + 1)) {
    size_t b = p + open.size(), e = text.find(close, b);
    if (e == std::string::npos) break;
    out.insert(text.substr(b, e - b));
  }
  return out;
}

TEST(DemoDataTest, ImportsWholeAndEveryReferenceResolves) {
  auto utf8 = ReadWholeFile(kData + "/demo/demo.utf8.txt");
  ASSERT_TRUE(utf8.ok());
  // The strict conversion fails on any character GBK lacks. The lossy one used for the titles
  // below would hide such a character.
  auto source = gbk::FromUtf8(*utf8);
  ASSERT_TRUE(source) << "the demo holds a character GBK lacks";

  TempDir dir;
  auto d = EmptyDict(dir);
  ASSERT_OK(WriteFileAtomic(dir / "demo.txt", *source));
  ImportResult r = ImportTaggedText(*d, dir / "demo.txt");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_GE(r.entries_added, 30);

  std::set<std::string> titles;
  // Titles are turned back into UTF-8 because the see-also targets are read from the UTF-8 source.
  for (int i = 0; i < d->Count(); ++i) titles.insert(gbk::ToUtf8Lossy(d->GetTitle(i)));
  for (const std::string& target : Between(*utf8, "<SEEALSO>", "</SEEALSO>"))
    EXPECT_TRUE(titles.count(target)) << "see-also to a missing title: " << target;

  const auto pictures = Between(*utf8, "<PIC>", "</PIC>");
  EXPECT_FALSE(pictures.empty());
  for (const std::string& pic : pictures)
    EXPECT_TRUE(FileExists(kData + "/demo/images/" + pic)) << pic;

  auto qz = ReadWholeFile(kData + "/qz/qz.utf8.ini");
  ASSERT_TRUE(qz.ok());
  std::set<std::string> codes;
  // The glyph list is read one line at a time, with a trailing CR removed. The text before the
  // first "=" is a code, and the rest names its picture file. Lines without "=", such as section
  // headers, are skipped.
  for (size_t b = 0; b < qz->size();) {
    size_t e = qz->find('\n', b);
    std::string line = qz->substr(b, e == std::string::npos ? std::string::npos : e - b);
    b = e == std::string::npos ? qz->size() : e + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    codes.insert(line.substr(0, eq));
    EXPECT_TRUE(FileExists(kData + "/qz/" + line.substr(eq + 1))) << line;
  }
  // Every bracketed text in the demo counts as a glyph code, so each one must have an entry in the
  // glyph list.
  const auto used = Between(*utf8, "[", "]");
  EXPECT_FALSE(used.empty());
  for (const std::string& code : used) EXPECT_TRUE(codes.count(code)) << "code not in qz: " << code;
  // The glyph list must also convert to GBK, not only the demo.
  ASSERT_TRUE(gbk::FromUtf8(*qz)) << "qz.ini holds a character GBK lacks";
}

}  // namespace
}  // namespace mireth
