// Interface texts, written here in UTF-8 and converted to GBK once.
#include "ui/uitext.h"

#include <array>
#include <cstdio>

#include "base/gbk.h"

namespace mireth {
namespace {

// Each text's position in this array is its number for GetUiText, so the order must not change.
// Text 0 is the empty text.
constexpr const char* kTexts[kUiTextCount] = {
    /*   0 */ "",
    /*   1 */ "文件(&File)",
    /*   2 */ "另存为(Save &As)",
    /*   3 */ "打印(&Print)",
    /*   4 */ "字体(&Font)",
    /*   5 */ "退出(E&xit)",
    /*   6 */ "总在前面(Al&ways On Top)",
    /*   7 */ "全文检索(Search &All)",
    /*   8 */ "正常(&Normal)",
    /*   9 */ "精确(Exa&ct)",
    /*  10 */ "包含(&Include)",
    /*  11 */ "帮助(&Help)",
    /*  12 */ "目录(&Content)",
    /*  13 */ "关于(&About)",
    /*  14 */ "选项(&Option)",
    /*  15 */ "Mireth",
    /*  16 */ "%d本辞典可用/选择了%d本辞典",
    /*  17 */ "请输入查询词条!",
    /*  18 */ "请选择一本辞典",
    /*  19 */ "停止",
    /*  20 */ "检索完成。共找到%d条",
    /*  21 */ "查找",
    /*  22 */ "词条[%d]",
    /*  23 */ "【",
    /*  24 */ "】",
    /*  25 */ "长度:%d bytes",
    /*  26 */ "Mireth",
    /*  27 */ "请选择词条",
    /*  28 */ "太长了",
    /*  29 */ "一",
    /*  30 */ "Mireth->打印",
    /*  31 */ "创建文件:%s失败",
    /*  32 */ "增加失败",
    /*  33 */ "打开源文件失败",
    /*  34 */ "导入失败",
    /*  35 */ "文件导入完成",
    /*  36 */ "梵文字体未安装，要安装吗？",
    /*  37 */ "安装字体失败",
    /*  38 */ "辞典未打开，不能导出",
    /*  39 */ "导出进度",
    /*  40 */ "词条",
    /*  41 */ "辞典",
    /*  42 */ "查选",
    /*  43 */ "字体",
    /*  44 */ "梵文",
    /*  45 */ "打印",
    /*  46 */ "另存",
    /*  47 */ "帮助",
    /*  48 */ "全文检索",
    /*  49 */ "总在前面",
    /*  50 */ "选项",
    /*  51 */ "辞典管理",
    /*  52 */ "常用词条",
    /*  53 */ "版本:",
    /*  54 */ "机算机:",
    /*  55 */ "用  户:",
    /*  56 */ "未知",
    /*  57 */ "Vesk 软件工作室",
    /*  58 */ "确定(&O)",
    /*  59 */ "关于Mireth",
    /*  60 */ "新建辞典",
    /*  61 */ "请输入辞典名称",
    /*  62 */ "自定义辞典",
    /*  63 */ "取消(&C)",
    /*  64 */ "导入词条",
    /*  65 */ "源文件",
    /*  66 */ "选择源文件",
    /*  67 */ "导入",
    /*  68 */ "导入词条:",
    /*  69 */ "    是从文本文件中导入词条,文本文件必须事先按一定的格式编辑好.",
    /*  70 */ "格式:",
    /*  71 */ "<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释<#BLOCK><#NR>",
    /*  72 */ "注意:<#BLOCK>,<#NR>必须为大写,在最后必须有一空的词条,即:<#BLOCK><#NR>",
    /*  73 */ "如果是英汉对照,按此格式:",
    /*  74 */ "<#BLOCK>item<#HZ>词条<#NR><#BLOCK><#NR>",
    /*  75 */ "辞典管理",
    /*  76 */ "新增辞典",
    /*  77 */ "导出文件",
    /*  78 */ "导入词条",
    /*  79 */ "浏览辞典",
    /*  80 */ "关闭(&C)",
    /*  81 */ "不能再增加了",
    /*  82 */ "确实要将%s导入%s中吗？",
    /*  83 */ "词条范围",
    /*  84 */ "从第",
    /*  85 */ "到第",
    /*  86 */ "条",
    /*  87 */ "选项设置",
    /*  88 */ "查询选项",
    /*  89 */ "历史记录",
    /*  90 */ "常用词条",
    /*  91 */ "正常",
    /*  92 */ "精确",
    /*  93 */ "包含",
    /*  94 */ "应用",
    /*  95 */ "保存最近的",
    /*  96 */ "条查询词条",
    /*  97 */ "修改",
    /*  98 */ "增加",
    /*  99 */ "删除",
    /* 100 */ "选择",
    /* 101 */ "加入常用词条(&A)",
    /* 102 */ "修改本词条",
    /* 103 */ "背景色",
    /* 104 */ "列表背景色",
    /* 105 */ "查找方式",
    /* 106 */ "以本辞典名命名的文件已存在,请重新命名.",
    /* 107 */ "参见:",
    /* 108 */ "复制",
    /* 109 */ "全选",
    /* 110 */ "导入进度",
    /* 111 */ "https://vesk.example.org/mireth",
    /* 112 */ "上一个",
    /* 113 */ "下一个",
    /* 114 */ "列表字体",
    /* 115 */ "外观(&View)",
};

// The table is converted from UTF-8 to GBK on the first call only. A function-local static is
// initialized once, even under concurrent first calls. The conversion is lossy: the tests treat a
// "?" in a converted text as a character GBK lacks.
const std::array<std::string, kUiTextCount>& Table() {
  static const std::array<std::string, kUiTextCount> table = [] {
    std::array<std::string, kUiTextCount> t;
    for (int i = 0; i < kUiTextCount; ++i) t[i] = gbk::FromUtf8Lossy(kTexts[i]);
    return t;
  }();
  return table;
}

// snprintf runs twice. The first run, with a null buffer, only counts the bytes the filled text
// needs, not counting the terminating NUL. For example, text 16 filled with 12 and 3 gives 26 GBK
// bytes. The buffer is then 27 bytes so snprintf has room for its NUL, and the string is cut back
// to 26.
template <typename... Args>
std::string Format(int n, Args... args) {
  const std::string& f = GetUiText(n);
  int len = std::snprintf(nullptr, 0, f.c_str(), args...);
  // A negative count means snprintf failed. That case, and an empty result, give back the text
  // unfilled.
  if (len <= 0) return f;
  std::string out(static_cast<size_t>(len) + 1, '\0');
  std::snprintf(out.data(), out.size(), f.c_str(), args...);
  out.resize(static_cast<size_t>(len));
  return out;
}

}  // namespace

// A number outside 0..kUiTextCount-1 returns a reference to a static empty string. The caller
// always gets a reference that lives for the whole run.
const std::string& GetUiText(int n) {
  static const std::string empty;
  if (n < 0 || n >= kUiTextCount) return empty;
  return Table()[n];
}

// The table's "%d" reads an int, so each long is cast to int before it reaches snprintf.
std::string FormatUiText(int n, long a) { return Format(n, static_cast<int>(a)); }
std::string FormatUiText(int n, long a, long b) {
  return Format(n, static_cast<int>(a), static_cast<int>(b));
}
// The "%s" arguments are the strings' C texts. They stay valid until Format returns, because it
// copies the result into its own string.
std::string FormatUiText(int n, const std::string& s) { return Format(n, s.c_str()); }
std::string FormatUiText(int n, const std::string& s1, const std::string& s2) {
  return Format(n, s1.c_str(), s2.c_str());
}

}  // namespace mireth
