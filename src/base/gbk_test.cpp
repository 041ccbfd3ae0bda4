#include "base/gbk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/search_paths.h"

namespace mireth::gbk {
namespace {

const std::string kPusa = "\xC6\xD0\xC8\xF8";  // 菩萨
const std::string kFullA = "\xA3\xC1";         // Ａ
const std::string kFulla = "\xA3\xE1";         // ａ

TEST(GbkCase, EqualNoCaseFoldsLettersOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"AbC", "aBc", true},
      {kFullA, kFulla, true},
      {"\xA6\xA1", "\xA6\xC1", true},   // Greek alpha
      {"\xA7\xA1", "\xA7\xD1", true},   // Cyrillic A
      {"\xA7\xC1", "\xA7\xF1", true},   // last Cyrillic pair
      {"\xA3\xDB", "\xA3\xFB", false},  // past Z: not a letter pair
      {kPusa, kPusa, true},
      {"[", "{", false},  // 0x5B/0x7B differ by 0x20 but are not letters
      {"\xB0"
       "A",
       "\xB0"
       "a",
       false},  // trail byte A is not the letter A
  };
  for (const auto& c : cases) EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(GbkSearch, FindNoCaseRespectsCharacterStarts) {
  // 0xB0 0x41 is one character whose trail looks like 'A'.
  std::string hay =
      "\xB0"
      "A"
      "xa";
  EXPECT_EQ(FindNoCase(hay, "a"), 3u);
  EXPECT_EQ(FindNoCase("abc", "B"), 1u);
  EXPECT_EQ(FindNoCase("x" + kPusa + "y", "\xC8\xF8"), 3u);
  // The second character's lead must not be matched from a trail byte.
  EXPECT_EQ(FindNoCase("\xC6\xC6\xD0", "\xC6\xD0"), std::string::npos);
  EXPECT_EQ(FindNoCase("", "a"), std::string::npos);
  EXPECT_EQ(FindNoCase("abc", ""), std::string::npos);
  EXPECT_EQ(FindNoCase("ab", "abc"), std::string::npos);
  EXPECT_EQ(FindNoCase("zz" + kFulla + "Q", kFullA + "q"), 2u);
}

TEST(GbkSearch, FindExactIsCaseSensitiveWithSameBoundaryRule) {
  EXPECT_EQ(FindExact("abc", "B"), std::string::npos);
  EXPECT_EQ(FindExact("abc", "b"), 1u);
  EXPECT_EQ(FindExact("\xB0"
                      "A"
                      "A",
                      "A"),
            2u);
  EXPECT_EQ(FindExact("", "a"), std::string::npos);
  EXPECT_EQ(FindExact("a", ""), std::string::npos);
}

// One pass for several forms: a place counts only where one whole form
// stands, never where the bytes mix one form with another, in the wide
// loops and the byte-by-byte tail alike.
TEST(GbkSearch, PatternForSeveralFormsFindsOnlyWholeForms) {
  testutil::ForEachSearchPath([&] {
    const std::string simplified = kPusa, traditional = "\xC6\xD0\xCB\x5F";  // 菩萨, 菩薩
    const std::string mixes[] = {"\xC6\xD0\xCB\xF8", "\xC6\xD0\xC8\x5F"};
    std::vector<BytePattern> members;
    for (const std::string& f : {simplified, traditional}) members.emplace_back(f, true);
    const BytePattern any = BytePattern::AnyOf(members);
    EXPECT_EQ(any.size(), 4u);
    EXPECT_EQ(any.probes(), 2);
    for (const std::string& form : {simplified, traditional}) {
      for (size_t pad = 0; pad < 70; ++pad) {
        const std::string text = std::string(pad, 'x') + mixes[0] + "y" + mixes[1] + form + "zz";
        const size_t want = pad + 9;
        EXPECT_EQ(any.Next(text.data(), 0, text.size()), want) << pad;
        EXPECT_EQ(any.Next(text.data(), 0, want + 3), std::string::npos) << pad;
      }
    }
    // A single form is the form's own pattern.
    const BytePattern one = BytePattern::AnyOf({BytePattern(traditional, true)});
    EXPECT_TRUE(one.members().empty());
    EXPECT_TRUE(one.Matches(traditional.data()));
    EXPECT_FALSE(one.Matches(simplified.data()));
  });
}

// Each loop of Next (scalar, SSE2, AVX2) finds the first start whose bytes
// all match, on texts long enough for the wide loops, from any start to any
// end, and never past the end it is given.
TEST(GbkSearch, NextIsTheFirstPlaceThatMatchesOnEveryPath) {
  testutil::ForEachSearchPath([&] {
    std::mt19937 rng(11);
    const char* pieces[] = {"a",
                            "A",
                            "b",
                            "\xC6\xD0",
                            "\xC8\xF8",
                            "\xB0"
                            "A",
                            "\xA3\xC1",
                            " "};
    auto text = [&](int max) {
      std::string s;
      for (int n = std::uniform_int_distribution<int>(0, max)(rng); n > 0; --n)
        s += pieces[rng() % 8];
      return s;
    };
    for (int round = 0; round < 300; ++round) {
      const std::string hay = text(120);
      std::string term = text(3);
      if (term.empty()) term = "a";
      std::vector<BytePattern> forms{BytePattern(term, round % 2 == 0)};
      if (round % 3 == 0) forms.emplace_back(std::string(term.size(), 'b'), true);
      const BytePattern pat = BytePattern::AnyOf(forms);
      const size_t from = rng() % (hay.size() + 1);
      const size_t end = from + rng() % (hay.size() - from + 1);
      size_t want = std::string::npos;
      for (size_t p = from; p + pat.size() <= end; ++p) {
        if (pat.Matches(hay.data() + p)) {
          want = p;
          break;
        }
      }
      // A copy that ends exactly at end: a read past it is a sanitizer error.
      const std::string cut = hay.substr(0, end);
      ASSERT_EQ(pat.Next(cut.data(), from, end), want)
          << "round " << round << " term " << term << " from " << from << " end " << end;
    }
  });
}

TEST(GbkConvert, RoundTripAndInvalidInput) {
  auto u = ToUtf8(kPusa);
  ASSERT_TRUE(u);
  EXPECT_EQ(*u, "菩萨");
  auto g = FromUtf8("菩萨 ab");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, kPusa + " ab");
  EXPECT_FALSE(ToUtf8("\xFF\xFF\xFF"));
  EXPECT_FALSE(FromUtf8("\xC3"));
  EXPECT_EQ(ToUtf8Lossy("a\xFF"), "a?");
}

TEST(GbkConvert, LossyConversionReplacesABadPairWithOneMark) {
  // A lead byte with an impossible trail is one bad character: its trail
  // must not come out as text of its own.
  struct {
    std::string gbk, utf8;
  } cases[] = {
      {"a\x81\x30"
       "b",
       "a?b"},
      {"\x81\x7F"
       "z",
       "?z"},
      {"\x81\x30" + kPusa, "?菩萨"},
      {"a\x81", "a?"},  // a lead byte cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8Lossy(c.gbk), c.utf8) << c.gbk;
}

// The tables must give byte for byte what the system converter gives, for
// every code it accepts and every one it refuses.
TEST(GbkConvert, TablesMatchTheConverterForEveryCode) {
  auto check = [](const std::string& in) {
    EXPECT_EQ(ToUtf8Lossy(in), ToUtf8ByConverter(in, false).value_or(""))
        << testing::PrintToString(in);
    EXPECT_EQ(ToUtf8(in), ToUtf8ByConverter(in, true)) << testing::PrintToString(in);
  };
  for (int b = 0; b < 256; ++b) check(std::string(1, static_cast<char>(b)));
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      check(pair);
      // In context: after text, and before a character the pair must not swallow.
      check("a" + pair + "\xC6\xD0");
    }
  }
}

// Mixed text, cut leads and runs of high bytes convert as the converter
// converts them.
TEST(GbkConvert, TablesMatchTheConverterOnRandomText) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int k = 0; k < 20000; ++k) {
    std::string s(next() % 24, '\0');
    for (char& c : s) {
      const uint32_t r = next();
      // Mostly high bytes, so pairs and odd runs are common.
      c = static_cast<char>(r % 4 == 0 ? r % 128 : 0x80 + (r >> 3) % 128);
    }
    ASSERT_EQ(ToUtf8Lossy(s), ToUtf8ByConverter(s, false).value_or(""))
        << testing::PrintToString(s);
    ASSERT_EQ(ToUtf8(s), ToUtf8ByConverter(s, true)) << testing::PrintToString(s);
    std::string buf(Utf8Room(s.size()), '\0');
    if (const char* end = ToUtf8Lossy(s, buf.data())) {
      ASSERT_EQ(std::string_view(buf.data(), end - buf.data()), ToUtf8Lossy(s));
    }
  }
}

TEST(GbkConvert, LossyConversionFromUtf8MarksEachBadCharacterOnce) {
  struct {
    std::string utf8, gbk;
  } cases[] = {
      {"a\xF0\x9F\x98\x80"
       "b",
       "a?b"},  // outside GBK: four bytes, one mark
      {"a\xE8\x8F"
       "b",
       "a?b"},  // cut three-byte sequence
      {"\xC3"
       "z\x80",
       "?z?"},                       // lone lead, lone continuation
      {"\xE8\x8F\xA9", "\xC6\xD0"},  // valid text passes
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8Lossy(c.utf8), c.gbk) << c.utf8;
}

}  // namespace
}  // namespace mireth::gbk
