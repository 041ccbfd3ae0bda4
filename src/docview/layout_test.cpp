#include <gtest/gtest.h>

#include <algorithm>

#include "base/gbk.h"
#include "docview/line_break.h"
#include "docview/test_util.h"
#include "testing/gbk_text.h"

namespace mireth::docview::test {
namespace {

using V = std::vector<std::string>;

TEST(Layout, LatinWordsWrapAtSpaces) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> items;  // text, from a new line
    V pieces;
  } cases[] = {
      // The space at the break belongs to no piece (byte 6 here).
      {"word break",
       {{"hello world foo", true}},
       {"5,1 50x12 i0 o1 S hello", "5,14 90x12 i0 o7 S world foo"}},
      // A word that would not fit after "ab" moves whole to the next line.
      {"word moves whole",
       {{"ab", true}, {"cdefghijkl", false}},
       {"5,1 20x12 i0 o1 S ab", "5,14 100x12 i1 o1 S cdefghijkl"}},
      // Longer than the width at the start of a line: broken where it stops fitting.
      {"long word broken",
       {{"abcdefghijklmn", true}},
       {"5,1 100x12 i0 o1 S abcdefghij", "5,14 40x12 i0 o11 S klmn"}},
      // A word that ends exactly at the width: the space after it is the break.
      {"exact fit",
       {{"abcdefghij klm", true}},
       {"5,1 100x12 i0 o1 S abcdefghij", "5,14 30x12 i0 o12 S klm"}},
      // A space at the first byte is not a break point.
      {"leading space",
       {{" abcdefghijk", true}},
       {"5,1 100x12 i0 o1 S  abcdefghi", "5,14 20x12 i0 o11 S jk"}},
      // A control byte allows a character break: the rest of a begun line
      // is filled rather than the word moved whole.
      {"control byte",
       {{"ab", true}, {"c\tdefghijklm", false}},
       {"5,1 20x12 i0 o1 S ab", "25,1 80x12 i1 o1 - c\tdefghi", "5,14 40x12 i1 o9 S jklm"}},
  };
  for (const auto& c : cases) {
    Env e;
    for (const auto& [text, nl] : c.items)
      nl ? e.view.AddFromNewLine(text, 0) : e.view.Add(text, 0);
    e.view.Format();
    EXPECT_EQ(Dump(e.view), c.pieces) << c.name;
  }
}

TEST(LineBreak, LastBreakPointInTheFittingBytes) {
  using B = std::optional<LineBreak>;
  struct Case {
    const char* name;
    std::string rest;
    size_t fit;
    B expected;
  } cases[] = {
      {"all fits", "abc", 3, LineBreak{3, 3}},
      {"space right after: used, not drawn", "ab cd", 2, LineBreak{2, 3}},
      {"two-byte character right after", "ab" + kZhong, 2, LineBreak{2, 2}},
      {"last space wins", "a b cdef", 6, LineBreak{3, 4}},
      {"space at the first byte is no break", " abcdef", 4, std::nullopt},
      {"after a two-byte character", kZhong + "abcdef", 5, LineBreak{2, 2}},
      {"a later space beats an earlier two-byte character", kZhong + "a bcdef", 6, LineBreak{3, 4}},
      {"a later two-byte character beats an earlier space", "a b" + kWen + "cdef", 7,
       LineBreak{5, 5}},
      // 0x81 0x20 is one (malformed) character: its second byte is no space.
      {"trail byte is no space", "\x81 abcdef", 5, LineBreak{2, 2}},
      {"control byte fills the line", "a\tbcdef", 5, LineBreak{5, 5}},
      {"control at the first byte is no break", "\tabcdef", 5, std::nullopt},
      {"one long word", "abcdefgh", 5, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindLineBreak(c.rest, c.fit), c.expected) << c.name;
}

using testing::G;

TEST(LineBreak, PunctuationMovesTheBreakBackOneCharacter) {
  struct Case {
    const char* name;
    std::string rest;
    LineBreak brk;
    bool closing_after;
    LineBreak expected;
  } cases[] = {
      {"closing mark would begin the next line", G("一二三，四"), {6, 6}, false, {4, 4}},
      {"full stop", G("一二三。"), {6, 6}, false, {4, 4}},
      {"two closing marks in a row", G("一二三。」四"), {8, 8}, false, {4, 4}},
      {"opening bracket would end the line", G("一二（三四"), {6, 6}, false, {4, 4}},
      {"bracket and closing mark together", G("一（二）"), {6, 6}, false, {2, 2}},
      {"full-width forms", G("一二三！"), {6, 6}, false, {4, 4}},
      {"after a word break", "ab " + G("，"), {2, 3}, false, {1, 1}},
      {"the next item begins with a closing mark", G("一二三"), {6, 6}, true, {4, 4}},
      {"an ordinary character follows", G("一二三四"), {6, 6}, false, {6, 6}},
      {"an opening bracket may begin a line", G("一二三（"), {6, 6}, false, {6, 6}},
      {"a closing mark may end a line", G("一二，三"), {6, 6}, false, {6, 6}},
      {"nothing is left before the break", G("（，"), {2, 2}, false, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeepPunctuation(c.rest, c.brk, c.closing_after), c.expected) << c.name;
}

// Text of each drawn line; a glyph counts as one ordinary character.
std::vector<std::string> LineTexts(const TDocView& v) {
  std::vector<std::string> lines;
  for (const auto& p : v.Pieces()) {
    if (p.StartsLine || lines.empty()) lines.emplace_back();
    lines.back() += p.Text.empty() ? std::string(kZhong) : p.Text;
  }
  return lines;
}

// A line breaks the rule when it begins with closing punctuation or ends
// with an opening bracket and holds more than that one mark.
std::string RuleBroken(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    const bool one = gbk::CharLen(l, 0) == l.size();
    if (!one && (IsClosingPunctuation(l, 0) || EndsWithOpeningBracket(l)))
      return gbk::ToUtf8Lossy(l);
  }
  return {};
}

TEST(Layout, ChineseRuleKeepsPunctuationOffLineStartsAndBracketsOffLineEnds) {
  // An entry as the renderer builds it: content split by highlighted
  // keywords, a glyph and a jump, laid out at every width from one
  // character to a long line.
  testing::FakePicture glyph(18, 12);
  auto build = [&](TDocView& v) {
    v.AddTextFromNewLine(G("般若，梵语音译，意为智慧。“般若”（又作波若）指"), 0);
    v.AddText(G("般若"), 3);
    v.AddText(G("，即如实了知一切事物的智慧。《大品般若经》、《"), 0);
    v.AddText(G("般若"), 3);
    v.AddText(G("心经》等皆说此义：空、无相、无愿；咒中"), 0);
    v.AddQz("[x]", &glyph);
    v.AddText(G("，读音近li。又见（"), 0);
    v.AddText(G("智慧"), 4);
    v.AddText(G("）。"), 0);
  };
  int broken_without = 0;
  for (int client = 30; client <= 400; ++client) {
    Env off(client), on(client);
    build(off.view);
    build(on.view);
    on.view.SetLineBreakRule(true);
    off.view.Format();
    on.view.Format();
    if (!RuleBroken(LineTexts(off.view)).empty()) ++broken_without;
    EXPECT_EQ(RuleBroken(LineTexts(on.view)), "") << "client width " << client;
    // Only where lines break: the text and its order stay.
    std::string all_on, all_off;
    for (const auto& l : LineTexts(on.view)) all_on += l;
    for (const auto& l : LineTexts(off.view)) all_off += l;
    EXPECT_EQ(all_on, all_off) << client;
  }
  EXPECT_GT(broken_without, 50);  // the text does put marks at line starts
}

TEST(Layout, ChineseRuleCarriesOneCharacterAcrossItems) {
  // 100 px: five characters. The keyword ends the first line exactly; the
  // comma of the next item would begin the second.
  Env e;
  e.view.SetLineBreakRule(true);
  e.view.AddTextFromNewLine(G("一二三"), 0);
  e.view.AddText(G("般若"), 3);
  e.view.AddText(G("，四"), 0);
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{"5,1 60x12 i0 o1 S " + G("一二三"), "65,1 20x12 i1 o1 - " + G("般"),
                             "5,14 20x12 i1 o3 S " + G("若"), "25,14 40x12 i2 o1 - " + G("，四")}));
}

TEST(Layout, ChineseBreaksBetweenAnyTwoCharacters) {
  const std::string zh = Repeat(kZhong + kWen, 4);  // 8 characters, 160 px
  struct Case {
    int client_width;
    std::string text;
    V pieces;
  } cases[] = {
      {110, zh, {"5,1 100x12 i0 o1 S " + zh.substr(0, 10), "5,14 60x12 i0 o11 S " + zh.substr(10)}},
      // 95 px hold four characters and a half: the half never splits.
      {105, zh, {"5,1 80x12 i0 o1 S " + zh.substr(0, 8), "5,14 80x12 i0 o9 S " + zh.substr(8)}},
      // Narrower than one character: one whole character per line.
      {25, kZhong + kWen, {"5,1 20x12 i0 o1 S " + kZhong, "5,14 20x12 i0 o3 S " + kWen}},
      // A Latin word after Chinese text moves whole; the line breaks after
      // the last Chinese character.
      {110,
       kZhong + kWen + kZhong + "abcdef",
       {"5,1 60x12 i0 o1 S " + kZhong + kWen + kZhong, "5,14 60x12 i0 o7 S abcdef"}},
  };
  for (const auto& c : cases) {
    Env e(c.client_width);
    e.view.Add(c.text, 0);
    e.view.Format();
    EXPECT_EQ(Dump(e.view), c.pieces) << c.client_width;
  }
}

// A canvas whose fit count may end inside a character.
class SplittingCanvas : public testing::FakeCanvas {
 public:
  size_t FitBytes(std::string_view t, int w) override {
    return std::min(t.size(), FakeCanvas::FitBytes(t, w) + 1);
  }
};

TEST(Layout, TwoByteCharacterNeverSplitEvenByAnOddFitCount) {
  Env e;
  SplittingCanvas odd;
  e.host.layout_canvas = &odd;
  const std::string zh = Repeat(kZhong + kWen, 4);
  e.view.Add(zh, 0);
  e.view.Format();
  for (const auto& p : e.view.Pieces()) EXPECT_EQ(p.Text.size() % 2, 0u) << p.Offset;
  EXPECT_EQ(e.view.Pieces().at(0).Text, zh.substr(0, 10));
}

TEST(Layout, LineHeightsRaisingAndCentring) {
  Env e;
  TFontInfo& big =
      e.style.TextStyles.AddFont("Arial", 20, clBlack, 0);  // ascent 20, descent 5, leading 2
  (void)big;
  e.view.Add("ab", 0);
  e.view.Add("C", 6);                       // taller: the whole line moves down to one baseline
  e.view.AddCenterLine("abcdefgh ijk", 0);  // each wrapped line centred on its own
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{"5,12 20x12 i0 o1 S ab", "25,2 20x25 i1 o1 - C",
                             "15,28 80x12 i2 o1 S abcdefgh", "40,41 30x12 i2 o10 S ijk"}));
  EXPECT_EQ(e.view.TextHeight(), 54);
}

TEST(Layout, GlyphsPicturesBreaksAndEmptyLines) {
  Env e;
  e.style.Width = 16;
  e.style.Height = 16;
  testing::FakePicture glyph(8, 8, "g"), pic(40, 30, "p");
  e.view.Add("ab", 0);
  e.view.AddQz("X", &glyph);  // joins and raises the line by 6
  e.view.AddFromNewLine("abcdefghi", 0);
  e.view.AddQz("Y", &glyph);  // 90 + 18 > 100: a new line
  e.view.AddPicture(&pic);
  e.view.AddBreak();
  e.view.AddText("cd\r\n\r\nef", 0);  // an empty line of Height + 1
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{
                              "5,7 20x12 i0 o1 S ab",
                              "26,1 17x17 i1 o0 - ",
                              "5,20 90x12 i2 o1 S abcdefghi",
                              "6,33 17x17 i3 o0 S ",
                              "35,51 40x31 i4 o0 - ",
                              "5,82 100x11 i5 o0 - ",
                              "5,99 20x12 i6 o1 S cd",
                              "5,130 20x12 i8 o1 S ef",
                          }));
  EXPECT_EQ(e.view.TextHeight(), 143);
}

TEST(Layout, ZeroGlyphBoxStillTakesOnePixel) {
  Env e;
  testing::FakePicture glyph(8, 8);
  e.view.AddQz("X", &glyph);
  e.view.AddQz("Y", &glyph);
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{"6,1 1x1 i0 o0 S ", "8,1 1x1 i1 o0 - "}));
}

TEST(Layout, WrappedJumpGivesOneNumberPerLine) {
  Env e;
  e.view.SetFirstJumpNo(10);
  e.view.Add("ab", 0);
  e.view.Add("cdef ghijklm", 4);
  e.view.Add("x", 5);
  e.view.Format();
  ASSERT_EQ(e.view.Jumps().size(), 3u);
  const int pieces[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const TJumpInfo& j = e.view.Jumps()[i];
    EXPECT_EQ(j.JumpIndex, i);
    EXPECT_EQ(j.PieceNo, pieces[i]);
    const TDrawLineInfo& p = e.view.Pieces()[j.PieceNo];
    EXPECT_EQ((std::vector<int>{j.Left, j.Top, j.Width, j.Height}),
              (std::vector<int>{p.Left, p.Top, p.Width, p.Height}));
  }
  EXPECT_EQ(e.view.GetJumpString(10), "cdef ghijklm");
  EXPECT_EQ(e.view.GetJumpString(11), "cdef ghijklm");
  EXPECT_EQ(e.view.GetJumpString(12), "x");
  EXPECT_EQ(e.view.Items()[1].Info.JumpIndex, 1);  // its last piece's index
  EXPECT_EQ(e.view.Items()[2].Info.JumpIndex, 2);
  EXPECT_EQ(e.view.Layout().NextJumpIndex(), 3);
}

TEST(Layout, JumpRectanglesFollowARaisedLine) {
  Env e;
  e.style.Width = e.style.Height = 16;
  testing::FakePicture glyph(8, 8);
  e.view.Add("see", 4);
  e.view.AddQz("X", &glyph);
  e.view.Format();
  EXPECT_EQ(e.view.Jumps().at(0).Top, 7);
  EXPECT_EQ(e.view.Pieces().at(0).Top, 7);
}

TEST(Layout, TextWidthFromClientPicturesAndLimits) {
  struct Case {
    const char* name;
    int client, pic, min_w, max_w;
    int text_width, scroll_width;
  } cases[] = {
      {"client", 536, 0, 0, 0, 526, 536},
      {"wide picture", 536, 700, 0, 0, 700, 710},
      {"min width", 110, 0, 300, 0, 300, 310},
      {"max width caps text only", 536, 0, 0, 200, 200, 536},
  };
  for (const auto& c : cases) {
    Env e(c.client);
    testing::FakePicture pic(c.pic, 10);
    if (c.pic) e.view.AddPicture(&pic);
    e.view.SetMinTextWidth(c.min_w);
    e.view.SetMaxTextWidth(c.max_w);
    e.view.Format();
    EXPECT_EQ(e.view.TextWidth(), c.text_width) << c.name;
    EXPECT_EQ(e.view.State().scroll.width, c.scroll_width) << c.name;
    EXPECT_EQ(e.host.hbar.max, c.scroll_width - 1) << c.name;
  }
}

TEST(Layout, DeviceResolutionScalesGlyphBoxAndMargin) {
  Env e;
  e.host.canvas.device_ppi = 192;  // twice the screen's
  e.style.Width = e.style.Height = 10;
  testing::FakePicture glyph(8, 8);
  e.view.SetLeftMargin(5);
  e.view.AddQz("X", &glyph);
  e.view.AddBreak();
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{"11,1 21x21 i0 o0 S ", "10,22 100x21 i1 o0 - "}));
}

TEST(Layout, ScrollStepKeepsRangeNear30000AndReturnsForShortDocuments) {
  Env e;
  testing::FakePicture tall(10, 400000);
  e.view.AddPicture(&tall);
  e.view.Format();
  EXPECT_EQ(e.view.TextHeight(), 400003);
  EXPECT_EQ(e.view.VSmallStep(), 13);
  EXPECT_EQ(e.view.ScrollHeight(), 30769);
  e.view.Clear();
  e.view.Add("a", 0);
  e.view.Format();
  EXPECT_EQ(e.view.VSmallStep(), 10);
  EXPECT_EQ(e.view.ScrollHeight(), 1);
}

TEST(Layout, NestedRelayoutWhenAScrollBarTakesClientSpace) {
  Env e;
  e.host.hbar_space = 20;  // the horizontal bar appears for the wide picture
  testing::FakePicture wide(300, 10);
  e.view.AddPicture(&wide);
  e.view.Format();
  EXPECT_TRUE(e.host.hbar.enabled);
  EXPECT_EQ(e.host.vbar.page, 8);  // 80 pixels left of the client height
}

TEST(Layout, PicturesNeedImagesInDisplayOptions) {
  Env e;
  testing::FakePicture pic(40, 30);
  e.view.Add("ab", 0);
  e.view.AddPicture(&pic);
  e.view.Add("cd", 0);
  e.view.SetDisplayOptions(0);
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{"5,1 20x12 i0 o1 S ab", "5,14 20x12 i2 o1 S cd"}));
}

TEST(Layout, NothingWithoutHostOrStyle) {
  TDocView no_host;
  TDVStyle s;
  no_host.SetStyle(&s);
  no_host.Add("abc", 0);
  no_host.Format();
  EXPECT_TRUE(no_host.Pieces().empty());

  testing::FakeHost host(110, 100);
  TDocView no_style(&host);
  no_style.Add("abc", 0);
  no_style.Format();
  EXPECT_TRUE(no_style.Pieces().empty());
}

TEST(Layout, OutOfTableStyleNumberUsesDefaultFont) {
  Env e;
  e.view.Add("abc", 42);
  e.view.Format();
  EXPECT_EQ(Dump(e.view), (V{"5,1 30x12 i0 o1 S abc"}));
  testing::FakeCanvas c;
  e.view.Paint(c, Rect{0, 0, 110, 100});
  EXPECT_EQ(c.log.at(1), "text 5,1 \"abc\" c=80000008");
}

}  // namespace
}  // namespace mireth::docview::test
