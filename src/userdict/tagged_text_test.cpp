/*
 * Checks the tagged-text parser through its public surface: ParseAll drains a TaggedTextReader
 * into owned strings, and a table of cases compares the entries and the empty-body flag with what
 * is expected. Separate tests check the reader's position after each block, that returned parts
 * are views into the caller's buffer, and that ParseBlockBody leaves trimming to
 * TrimTrailingBreaks.
 */
#include "userdict/tagged_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gbk.h"

namespace mireth {
namespace {

// Sources are written in UTF-8 here and read as GBK, as the files would be.
std::string G(std::string_view utf8) { return *gbk::FromUtf8(utf8); }

// Owned copy of an entry, so expected values can be built from temporary strings such as the
// results of G.
struct Parsed {
  std::string title, term, content;
  bool operator==(const Parsed&) const = default;
};

// gtest finds this overload by argument lookup and uses it to print both sides when a comparison
// of Parsed values fails.
void PrintTo(const Parsed& p, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(p.title) << ", " << ::testing::PrintToString(p.term)
      << ", " << ::testing::PrintToString(p.content) << "}";
}

// Reads until Next returns false, and reads the flag only after that, since the call that ends the
// walk is the one that sets it; passing null skips the flag.
std::vector<Parsed> ParseAll(std::string_view source, bool* empty_body = nullptr) {
  TaggedTextReader reader(source);
  std::vector<Parsed> out;
  TaggedEntry e;
  while (reader.Next(&e))
    out.push_back({std::string(e.title), std::string(e.term), std::string(e.content)});
  if (empty_body) *empty_body = reader.stopped_at_empty_body();
  return out;
}

// empty_body defaults to false, so only cases that expect the walk to stop at an empty body set
// it.
struct Case {
  const char* name;
  std::string source;
  std::vector<Parsed> want;
  bool empty_body = false;
};

TEST(TaggedTextReaderTest, BlockRules) {
  const std::string nul(1, '\0');
  // In "empty body ends the walk", the adjacent tags after "a" give an empty body, so "b" and "c"
  // are never read. In "tags overlapping a block tag", the partial "<#BLOCK" shares its first byte
  // with the real tag, so Find rejects it and resumes one byte later.
  const Case cases[] = {
      {"help text example",
       G("<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释<#BLOCK><#NR>"),
       {{G("词条一"), "", G("解释")}, {G("词条二"), "", G("解释")}}},
      {"no closing block: the last entry is never read",
       G("<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释"),
       {{G("词条一"), "", G("解释")}}},
      {"bilingual example",
       G("<#BLOCK>item<#HZ>词条<#NR><#BLOCK><#NR>"),
       {{"item", G("词条"), ""}}},
      {"bilingual without content part",
       G("<#BLOCK>item<#HZ>词条<#BLOCK>"),
       {{"item", G("词条"), ""}}},
      {"term of blanks makes a plain entry",
       "<#BLOCK>item<#HZ> \r\n<#NR>c<#BLOCK>",
       {{"item", "", "c"}}},
      {"<#NR> right after <#HZ> belongs to the term",
       "<#BLOCK>item<#HZ><#NR>x<#BLOCK>",
       {{"item", "<#NR>x", ""}}},
      {"no <#NR>: all title", G("<#BLOCK>只有标题<#BLOCK>"), {{G("只有标题"), "", ""}}},
      {"body starting with <#NR> is all title", "<#BLOCK><#NR>abc<#BLOCK>", {{"<#NR>abc", "", ""}}},
      {"body starting with <#HZ> is plain", "<#BLOCK><#HZ>a<#NR>b<#BLOCK>", {{"<#HZ>a", "", "b"}}},
      {"<#HZ> inside the content makes it bilingual",
       "<#BLOCK>t<#NR>c<#HZ>z<#BLOCK>",
       {{"t<#NR>c", "z", ""}}},
      {"empty body ends the walk",
       "<#BLOCK>a<#BLOCK><#BLOCK>b<#BLOCK>c<#BLOCK>",
       {{"a", "", ""}},
       true},
      {"a lone line break is an entry with empty title",
       "<#BLOCK>\r\n<#BLOCK>x<#BLOCK>",
       {{"", "", ""}, {"x", "", ""}}},
      {"lower-case tags are text",
       "<#block>a<#nr>b<#block><#BLOCK>a<#nr>b<#hz>c<#BLOCK>",
       {{"a<#nr>b<#hz>c", "", ""}}},
      {"only trailing blanks are cut",
       "<#BLOCK>  a \r\n<#NR>\r\n b \t\r\n\r\n<#BLOCK>",
       {{"  a", "", "\r\n b \t"}}},
      {"text before the first block is ignored",
       "x<#NR>y<#HZ>z<#BLOCK>a<#NR>b<#BLOCK>",
       {{"a", "", "b"}}},
      {"text ends at the first NUL",
       "<#BLOCK>a<#BLOCK>b" + nul + "<#BLOCK>c<#BLOCK>",
       {{"a", "", ""}}},
      {"NUL before any block", nul + "<#BLOCK>a<#BLOCK>", {}},
      {"cut tag at the end", "<#BLOCK>a<#BLOC", {}},
      {"one tag only", "<#BLOCK><#NR>", {}},
      {"empty source", "", {}},
      {"tags overlapping a block tag", "<#BLOCK<#BLOCK>a<#NR<#NR>b<#BLOCK>", {{"a<#NR", "", "b"}}},
      {"exported form",
       G("<#BLOCK>甲\r\n<#NR>解释一\r\n\r\n<#BLOCK>乙\r\n<#NR>解释二\r\n\r\n<#BLOCK><#NR>"),
       {{G("甲"), "", G("解释一")}, {G("乙"), "", G("解释二")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool empty_body = false;
    EXPECT_EQ(ParseAll(c.source, &empty_body), c.want);
    EXPECT_EQ(empty_body, c.empty_body);
  }
}

TEST(TaggedTextReaderTest, PositionIsTheClosingTag) {
  const std::string s = "junk<#BLOCK>a<#NR>b<#BLOCK>cc<#BLOCK>";
  TaggedTextReader reader(s);
  TaggedEntry e;
  ASSERT_TRUE(reader.Next(&e));
  // "junk" puts the first tag at offset 4, so searching from 5 finds the tag that closed the first
  // block, at 19.
  EXPECT_EQ(reader.position(), s.find("<#BLOCK>", 5));
  ASSERT_TRUE(reader.Next(&e));
  // The body "cc" is closed by the last tag, at 29; the next call finds no further tag after it.
  EXPECT_EQ(reader.position(), s.rfind("<#BLOCK>"));
  EXPECT_FALSE(reader.Next(&e));
  // done_ is already set, so repeated calls return false without searching again.
  EXPECT_FALSE(reader.Next(&e));  // stays at the end
}

TEST(TaggedTextReaderTest, PartsPointIntoTheSource) {
  // The import copies nothing but the block it writes.
  const std::string s = "<#BLOCK>item<#HZ>term<#NR>content<#BLOCK>";
  TaggedTextReader reader(s);
  TaggedEntry e;
  ASSERT_TRUE(reader.Next(&e));
  // The views point into s itself, so s must outlive the entry.
  EXPECT_EQ(e.title.data(), s.data() + s.find("item"));
  EXPECT_EQ(e.term.data(), s.data() + s.find("term"));
  EXPECT_EQ(e.content.data(), s.data() + s.find("content"));
}

TEST(ParseBlockBodyTest, PartsAreUntrimmed) {
  // The "<#HZ>" at offset 4 makes "a \r\n" the title; the term runs from 9 up to the "<#NR>" at
  // 12.
  TaggedEntry e = ParseBlockBody("a \r\n<#HZ>b \n<#NR>c  ");
  EXPECT_EQ(e.title, "a \r\n");
  EXPECT_EQ(e.term, "b \n");
  EXPECT_EQ(e.content, "c  ");
  // A string of only blanks trims to empty, because the loop stops only at n == 0.
  EXPECT_EQ(TrimTrailingBreaks(" \r\n \n"), "");
}

}  // namespace
}  // namespace mireth
