#include "ui/feature_text.h"

#include <array>

#include "base/gbk.h"

namespace mireth {
namespace {

// UTF-8 here, converted once; in enum order.
constexpr const char* kTexts[] = {
    // Script-insensitive lookup.
    "繁简通查(&Variants)", "找不到繁简转换数据(OpenCC)，繁简通查暂不可用，只查原词。",

    // Passage lookup.
    "分词(&Passage)", "分词完成。共找到%d个词条", "分词完成。文中没有所选辞典的词条",
    "文段太长！分词最多%d字节，现有%d字节",

    // Installed layout.
    "这本辞典在所有用户共享的数据文件夹里,不能向其中导入词条。请先把辞典文件夹复制到%s。",

    // Desktop.
    "无法打开%s\n要显示它需要网页浏览器(xdg-open),请安装后再试。",
    // Chinese line breaking.
    "标点避头尾：逗号、句号等不放在行首，左括号不放在行尾(&L)",

    // Page bitmaps.
    "已写入页面位图：%s（在%s）",
    // A dictionary whose files changed while it was open.
    "辞典“%s”的文件在打开后被改动，读取出错。请重新启动本程序再查这本辞典。",
    // Import.
    "编码", "自动判断", "无法建立用户数据文件夹%s,新辞典无处保存。",

    "",  // kCount
};
static_assert(std::size(kTexts) == static_cast<size_t>(FeatureText::kCount) + 1);

}  // namespace

const std::string& GetFeatureText(FeatureText t) {
  static const auto table = [] {
    std::array<std::string, std::size(kTexts)> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = gbk::FromUtf8Lossy(kTexts[i]);
    return out;
  }();
  const auto i = static_cast<size_t>(t);
  return i < table.size() ? table[i] : table.back();
}

}  // namespace mireth
