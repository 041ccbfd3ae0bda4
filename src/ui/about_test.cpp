/*
 * Checks that each About label is followed directly by its value, that empty values leave the
 * label alone, and that the machine queries on this system give non-empty names and a Linux
 * version.
 */
#include "ui/about.h"

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "testing/gbk_text.h"

namespace mireth {
namespace {

using testing::U;

TEST(AboutTest, LabelsAreFollowedDirectlyByTheirValues) {
  AboutTexts t = MakeAboutTexts(" V3.0.12(build:127)", "host", "me",
                                FormatOsVersion("Linux", "6.1.0", "x86_64"));
  EXPECT_EQ(U(t.caption), "关于Mireth");
  EXPECT_EQ(U(t.ok), "确定(&O)");
  EXPECT_EQ(U(t.version), "版本: V3.0.12(build:127)");
  EXPECT_EQ(U(t.computer), "机算机:host");
  EXPECT_EQ(U(t.user), "用  户:me");
  EXPECT_EQ(t.os, "Linux 6.1.0 (x86_64)");
  EXPECT_EQ(U(t.web), "https://vesk.example.org/mireth");
  EXPECT_EQ(U(t.maker), "Vesk 软件工作室");
  EXPECT_EQ(U(MakeAboutTexts("", "", "", "").version), "版本:");
}

TEST(AboutTest, TheMachineIsDescribed) {
  // Whatever the machine, each text is there; a name never comes back empty.
  EXPECT_FALSE(GetComputerNameText().empty());
  EXPECT_FALSE(GetUserNameText().empty());
  // rfind with start 0 only matches at the front, so this checks the text begins with "Linux ".
  EXPECT_EQ(GetOsVersionText().rfind("Linux ", 0), 0u);
  EXPECT_EQ(FormatOsVersion("Linux", "6.1", ""), "Linux 6.1");
}

}  // namespace
}  // namespace mireth
