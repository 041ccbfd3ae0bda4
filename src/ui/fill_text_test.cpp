#include "ui/fill_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/gbk.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth {
namespace {

TEST(FillText, FillsNumbersAndTextsInOrder) {
  EXPECT_EQ(FillText("%d of %d", {12, 3}), "12 of 3");
  EXPECT_EQ(FillText("%s in %s", {"a.bmp", std::string("/tmp")}), "a.bmp in /tmp");
  EXPECT_EQ(FillText("%d%%", {int64_t{-9000000000}}), "-9000000000%");
  EXPECT_EQ(FillText("plain", {}), "plain");
  // An argument is never read as a pattern.
  EXPECT_EQ(FillText("[%s]", {"%d%s%"}), "[%d%s%]");
  // GBK around and inside: trail bytes are never taken for '%'.
  const std::string gbk = gbk::FromUtf8Lossy("共找到%d条");
  EXPECT_EQ(gbk::ToUtf8(FillText(gbk, {7})).value(), "共找到7条");
}

TEST(FillText, ChecksCountAndKind) {
  std::string kinds;
  EXPECT_TRUE(PatternConversions("%d/%s %% x", &kinds));
  EXPECT_EQ(kinds, "ds");
  for (const char* bad : {"%x", "50%", "%ld", "%5d", "% d"})
    EXPECT_FALSE(PatternConversions(bad, &kinds)) << bad;

  EXPECT_TRUE(TextFits("%d %s", {1, "a"}));
  EXPECT_FALSE(TextFits("%d %s", {"a", 1}));  // kinds swapped
  EXPECT_FALSE(TextFits("%d %d", {1}));       // too few
  EXPECT_FALSE(TextFits("%d", {1, 2}));       // too many
  EXPECT_FALSE(TextFits("%x", {1}));          // not a known conversion
}

#ifdef NDEBUG
TEST(FillText, MismatchStillGivesASafeText) {
  EXPECT_EQ(FillText("%d and %d", {5}), "5 and %d");
  EXPECT_EQ(FillText("%d", {"five"}), "five");
  EXPECT_EQ(FillText("%d", {1, 2}), "1");
  EXPECT_EQ(FillText("%d then %q%d", {1, 2}), "1 then %q%d");
}
#else
TEST(FillTextDeathTest, MismatchStopsADebugBuild) {
  EXPECT_DEATH(FillText("%d and %d", {5}), "disagree");
  EXPECT_DEATH(FillText("%s", {5}), "disagree");
}
#endif

// Fills a text with made-up arguments of the kinds its conversions ask for
// and checks every one landed, in order.
void ExpectFillable(const std::string& text, const std::string& name) {
  SCOPED_TRACE(name);
  std::string kinds;
  ASSERT_TRUE(PatternConversions(text, &kinds));
  std::vector<std::string> texts;
  std::vector<TextArg> args;
  for (size_t i = 0; i < kinds.size(); ++i) texts.push_back("<arg" + std::to_string(i) + ">");
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 'd')
      args.emplace_back(static_cast<int64_t>(9000000 + i));
    else
      args.emplace_back(texts[i]);
  }
  ASSERT_TRUE(TextFits(text, args));
  const std::string filled = FillText(text, args);
  // Nothing left to fill ("%%" would leave one '%', and no text has one).
  EXPECT_EQ(filled.find('%'), std::string::npos) << filled;
  size_t at = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const std::string want = kinds[i] == 'd' ? std::to_string(9000000 + i) : texts[i];
    const size_t found = filled.find(want, at);
    ASSERT_NE(found, std::string::npos) << want;
    at = found + want.size();
  }
}

TEST(FillText, EveryInterfaceTextFills) {
  int with_conversions = 0;
  for (int n = 0; n < kUiTextCount; ++n) {
    ExpectFillable(GetUiText(n), "ui text " + std::to_string(n));
    with_conversions += GetUiText(n).find('%') != std::string::npos;
  }
  for (int t = 0; t < static_cast<int>(FeatureText::kCount); ++t) {
    const std::string& text = GetFeatureText(static_cast<FeatureText>(t));
    ExpectFillable(text, "feature text " + std::to_string(t));
    with_conversions += text.find('%') != std::string::npos;
  }
  // The tables do hold texts to fill (the loop above saw them).
  EXPECT_GE(with_conversions, 10);
}

}  // namespace
}  // namespace mireth
