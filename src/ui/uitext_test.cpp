/*
 * These tests check the UI text table. The GBK texts, converted back to UTF-8, must match the
 * source exactly. Numbers outside the table give "". The "%d" and "%s" texts are filled correctly.
 */
#include "ui/uitext.h"

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace mireth {
namespace {

// This converts a table text back to UTF-8 so it can be compared with a literal. value() throws if
// the text is not valid GBK.
std::string U(int n) { return gbk::ToUtf8(GetUiText(n)).value(); }

TEST(UiText, TableTextsAreGbkAndExact) {
  EXPECT_EQ(GetUiText(0), "");
  EXPECT_EQ(U(115), "外观(&View)");
  EXPECT_EQ(U(1), "文件(&File)");
  EXPECT_EQ(U(16), "%d本辞典可用/选择了%d本辞典");
  EXPECT_EQ(U(71), "<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释<#BLOCK><#NR>");
  EXPECT_EQ(U(82), "确实要将%s导入%s中吗？");
  EXPECT_EQ(U(106), "以本辞典名命名的文件已存在,请重新命名.");
  // 116 is one past the last number.
  EXPECT_EQ(GetUiText(116), "");
  EXPECT_EQ(GetUiText(-1), "");
  // No text has a "?" of its own: one here is a character GBK lacks.
  for (int i = 1; i < kUiTextCount; ++i) {
    EXPECT_FALSE(GetUiText(i).empty()) << i;
    EXPECT_EQ(GetUiText(i).find('?'), std::string::npos) << i;
  }
}

TEST(UiText, Formatting) {
  EXPECT_EQ(gbk::ToUtf8(FormatUiText(16, 12, 3)).value(), "12本辞典可用/选择了3本辞典");
  EXPECT_EQ(gbk::ToUtf8(FormatUiText(31, std::string("/tmp/x.txt"))).value(),
            "创建文件:/tmp/x.txt失败");
  EXPECT_EQ(gbk::ToUtf8(FormatUiText(82, "a", "b")).value(), "确实要将a导入b中吗？");
}

}  // namespace
}  // namespace mireth
