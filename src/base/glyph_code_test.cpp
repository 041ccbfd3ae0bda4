#include "base/glyph_code.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mireth::glyph {
namespace {

// 𠺕 (Extension B), 㐀 (Extension A), U+F900 (a compatibility ideograph
// GBK lacks), ☃ (a symbol), 佛 in GBK.
const std::string kExtB = "\xF0\xA0\xBA\x95";
const std::string kExtA = "\xE3\x90\x80";
const std::string kCompat = "\xEF\xA4\x80";
const std::string kSnowman = "\xE2\x98\x83";
const std::string kFoGbk = "\xB7\xF0";
const std::string kFoUtf8 = "\xE4\xBD\x9B";

TEST(GlyphCode, RecognisesOnlyTheStrictForm) {
  struct Case {
    std::string text;
    size_t len;
    char32_t cp;
  } cases[] = {
      {"[U+20E95]", 9, 0x20E95},
      {"[U+4E00]x", 8, 0x4E00},
      {"[U+10FFFF]", 10, 0x10FFFF},
      {"[U+0041]", 8, 0x41},
      {"[U+020E95]", 10, 0x20E95},
      {"[U+110000]", 0, 0},  // above the last character
      {"[U+D800]", 0, 0},    // surrogate
      {"[U+DFFF]", 0, 0},
      {"[u+4e00]", 0, 0},
      {"[U+4e00]", 0, 0},
      {"[U+4E0]", 0, 0},
      {"[U+1234567]", 0, 0},
      {"[U+4E00", 0, 0},
      {"[U+ 4E00]", 0, 0},
      {"[U+-4E0]", 0, 0},
      {"U+4E00]", 0, 0},
      {"[U+4E00]]", 8, 0x4E00},  // a code ends at its first "]"
  };
  for (const auto& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(CodeAt(c.text, 0, &cp), c.len) << c.text;
    if (c.len != 0) {
      EXPECT_EQ(cp, c.cp) << c.text;
    }
  }
  EXPECT_EQ(CodeFor(0x20E95), "[U+20E95]");
  EXPECT_EQ(CodeFor(0x3400), "[U+3400]");
  EXPECT_EQ(CodeFor(0xA9), "[U+00A9]");
  EXPECT_EQ(CodeFor(0x10FFFF), "[U+10FFFF]");
}

TEST(GlyphCode, Utf8ToGbkWritesCodesForWhatGbkLacks) {
  GbkText r = FromUtf8KeepingCodes("a" + kExtB + kFoUtf8 + kExtA + kCompat + kSnowman + "]");
  EXPECT_EQ(r.text, "a[U+20E95]" + kFoGbk + "[U+3400][U+F900][U+2603]]");
  EXPECT_EQ(r.kept, 4u);
  EXPECT_EQ(r.broken, 0u);

  // Broken sequences are no characters: one "?" each, counted apart.
  r = FromUtf8KeepingCodes("x\xC0\xAF" + kFoUtf8 + "\xED\xA0\x80" + "\xF0\xA0");
  EXPECT_EQ(r.broken, 3u);  // overlong, surrogate, cut
  EXPECT_EQ(r.kept, 0u);
  EXPECT_EQ(r.text.substr(0, 1), "x");
  EXPECT_NE(r.text.find(kFoGbk), std::string::npos);
  EXPECT_EQ(r.text.find("[U+"), std::string::npos);

  EXPECT_EQ(FromUtf8KeepingCodes("plain").text, "plain");
  EXPECT_EQ(FromUtf8KeepingCodes("").text, "");
}

TEST(GlyphCode, GbkToUtf8GivesCharactersBack) {
  const std::string gbk = "a[U+20E95]" + kFoGbk + "[U+3400][U+F900][U+2603]]";
  EXPECT_EQ(ToUtf8WithCodes(gbk), "a" + kExtB + kFoUtf8 + kExtA + kCompat + kSnowman + "]");
  // Not codes: shown as written.
  for (std::string bad : {"[U+110000]", "[U+D800]", "[u+4e00]", "[U+1234567]", "[U+4E0", "[]"})
    EXPECT_EQ(ToUtf8WithCodes(bad), bad);
  // A "[" that is the trail byte of a double-byte character starts nothing.
  EXPECT_EQ(ToUtf8WithCodes("\xB0[U+4E00]"), ToUtf8WithCodes("\xB0[") + "U+4E00]");
  EXPECT_EQ(ToUtf8WithCodes("[U+4E00]"), "\xE4\xB8\x80");
  // Control characters would reach a terminal: written out.
  EXPECT_EQ(ToUtf8WithCodes("[U+001B][U+0085][U+00A0]"), "[U+001B][U+0085]\xC2\xA0");
}

TEST(GlyphCode, ReversibleUseKeepsWhatImportWouldNotWriteBack) {
  // A code of a GBK character or with leading zeros would come back as
  // other bytes: it stays written out.
  EXPECT_EQ(ToUtf8WithCodes("[U+4E00][U+020E95][U+20E95]", CodeUse::kReversible),
            "[U+4E00][U+020E95]" + kExtB);
  for (const std::string& gbk : {std::string("[U+4E00]"), "x[U+020E95]" + kFoGbk,
                                 "[U+20E95][U+3400]]" + kFoGbk, std::string("[U+0041]")}) {
    const std::string utf8 = ToUtf8WithCodes(gbk, CodeUse::kReversible);
    EXPECT_EQ(FromUtf8KeepingCodes(utf8).text, gbk) << gbk;
  }
  EXPECT_TRUE(GbkCanWrite(0x4E00));
  EXPECT_TRUE(GbkCanWrite('A'));
  EXPECT_FALSE(GbkCanWrite(0x20E95));
  EXPECT_FALSE(GbkCanWrite(0xD800));
}

class TestMap : public CodeMap {
 public:
  std::map<std::string, char32_t> m;
  std::optional<char32_t> CharFor(std::string_view code) const override {
    auto it = m.find(std::string(code));
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
  bool Empty() const override { return m.empty(); }
};

TEST(GlyphCode, MappedTableCodesBecomeCharacters) {
  TestMap map;
  const std::string kouLi = "\xBF\xDA*\xC0\xF5";  // 口*栗
  map.m[kouLi] = 0x20E95;
  map.m["a]"] = 0x2603;
  map.m["U+4E00"] = 0x4E01;  // a code names its own character, whatever the table says
  EXPECT_EQ(ToUtf8WithCodes("[" + kouLi + "]x[a]][b]", CodeUse::kAll, &map),
            kExtB + "x" + kSnowman + "[b]");
  EXPECT_EQ(ToUtf8WithCodes("[" + kouLi + "]", CodeUse::kReversible, &map), kExtB);
  EXPECT_EQ(ToUtf8WithCodes("[U+4E00]", CodeUse::kReversible, &map), "[U+4E00]");
  EXPECT_EQ(ToUtf8WithCodes("[U+4E00]", CodeUse::kAll, &map), "\xE4\xB8\x80");
  // Unclosed or nested brackets are no codes.
  EXPECT_EQ(ToUtf8WithCodes("[[" + kouLi, CodeUse::kAll, &map), ToUtf8WithCodes("[[" + kouLi));

  std::string code;
  EXPECT_EQ(BracketAt("[ab]]c", 0, &code), 5u);
  EXPECT_EQ(code, "ab]");
  EXPECT_EQ(BracketAt("[a[b]", 0, &code), 0u);
  EXPECT_EQ(BracketAt("[\xB0]]", 0, &code), 4u);  // the trail "]" is part of a character
  EXPECT_EQ(code, "\xB0]");
}

TEST(GlyphCode, DecodeUtf8RefusesWhatIsNoCharacter) {
  char32_t cp;
  EXPECT_EQ(DecodeUtf8(kExtB.data(), kExtB.size(), &cp), 4u);
  EXPECT_EQ(cp, 0x20E95u);
  for (std::string bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xBD", "\x80"})
    EXPECT_EQ(DecodeUtf8(bad.data(), bad.size(), &cp), 0u) << bad.size();
  std::string out;
  for (char32_t c : {0x41u, 0xA9u, 0x4F5Bu, 0x20E95u}) AppendUtf8(c, &out);
  EXPECT_EQ(out, "A\xC2\xA9" + kFoUtf8 + kExtB);
  EXPECT_TRUE(HasCode("x[U+3400]"));
  EXPECT_FALSE(HasCode("\xB0[U+3400]"));
  EXPECT_FALSE(HasCode("[U+D800]"));
}

}  // namespace
}  // namespace mireth::glyph
