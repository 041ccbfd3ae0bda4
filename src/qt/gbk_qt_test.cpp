#include "qt/gbk_qt.h"

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace mireth::qt {
namespace {

TEST(GbkQt, DecodesLikeTheProjectConverterAndSplitsLikeTheCore) {
  struct Case {
    std::string gbk;
    QString expected;
  } cases[] = {
      {"\xC6\xD0\xC8\xF8 ab", QString::fromUtf8("菩萨 ab")},
      {"\xA3\xC1\xA3\xE1", QString::fromUtf8("Ａａ")},
      // A lead byte at the end stands alone; a pair that is no character is
      // still one character wide.
      {"ab\xC6", "ab?"},
      {"\xFF\xFFx", "?x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    QString got = GbkToQString(c.gbk);
    EXPECT_EQ(got, c.expected) << c.gbk;
    auto ref = gbk::ToUtf8(c.gbk);
    if (ref) {
      EXPECT_EQ(got, QString::fromUtf8(*ref)) << c.gbk;
    }
  }
  // 0xB0 0x41 is a real character, not 0xB0 followed by 'A'.
  auto ref = gbk::ToUtf8(
      "\xB0"
      "A");
  ASSERT_TRUE(ref);
  EXPECT_EQ(GbkToQString("\xB0"
                         "A"),
            QString::fromUtf8(*ref));
  EXPECT_EQ(GbkToQString("\xB0"
                         "A")
                .size(),
            1);
}

TEST(GbkQt, RoundTripsThroughUnicode) {
  std::string s = "\xC6\xD0\xC8\xF8 Bodhisattva \xA1\xB0\xA1\xB1";
  EXPECT_EQ(QStringToGbk(GbkToQString(s)), s);
  EXPECT_EQ(QStringToGbk(QString::fromUtf8("菩萨")), "\xC6\xD0\xC8\xF8");
}

}  // namespace
}  // namespace mireth::qt
