/*
 * Tests of the document model. They cover how AddText and its variants split text into items and
 * set each item's style, continuation and centring flags, and which item kinds start a new line.
 * They also cover what Clear resets, a view laying out items borrowed from another view, the style
 * table's standard entries and edits, a view outliving its style table, and jump-string lookup by
 * number. Items flattens each item to one string, so a whole document compares as a single vector.
 */
#include <gtest/gtest.h>

#include <climits>

#include "docview/test_util.h"

namespace mireth::docview::test {
namespace {

// "text/style/continues/centred" per item.
std::vector<std::string> Items(const TDocView& v) {
  std::vector<std::string> out;
  // 'c' means the item continues the previous line and 'n' means it starts one; 'C' is added only
  // for centred items, so "a/0/n" is a plain left-aligned line in style 0.
  for (const auto& it : v.Items())
    out.push_back(it.Text + "/" + std::to_string(it.Info.ItemStyle) + "/" +
                  (it.Info.ContinuesLine ? "c" : "n") + (it.Info.Centered ? "C" : ""));
  return out;
}

// Each case starts from a fresh view. The table shows that CR, LF, CRLF and LF CR each count as
// one break, that a break at the very end adds no item, and that empty text adds nothing.
TEST(DocModel, AddTextSplitsLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"empty", "", {}},
      {"one letter", "a", {"a/0/n"}},
      {"trailing break adds nothing", "a\r\n", {"a/0/n"}},
      {"blank line", "a\r\n\r\nb", {"a/0/n", "/0/n", "b/0/n"}},
      {"leading break", "\r\nb", {"/0/n", "b/0/n"}},
      {"lone LF", "a\nb", {"a/0/n", "b/0/n"}},
      {"lone CR", "a\rb", {"a/0/n", "b/0/n"}},
      {"LF CR is one break", "a\n\rb", {"a/0/n", "b/0/n"}},
      {"two trailing breaks", "a\r\n\r\n", {"a/0/n", "/0/n"}},
  };
  for (const auto& c : cases) {
    TDocView v;
    v.AddText(c.text, 0);
    EXPECT_EQ(Items(v), c.items) << c.name;
  }
}

// AddText's first line continues the preceding "x" item ("a/3/c") and its later lines start new
// ones. AddTextFromNewLine starts a line even for empty text, which gives the "/2/n" item.
TEST(DocModel, AddTextContinuesAfterTextAndFromNewLineAlwaysBreaks) {
  TDocView v;
  v.Add("x", 1);
  v.AddText("a\r\nb", 3);
  v.AddTextFromNewLine("", 2);
  v.AddTextFromNewLine("c\nd", 2);
  EXPECT_EQ(Items(v),
            (std::vector<std::string>{"x/1/n", "a/3/c", "b/3/n", "/2/n", "c/2/n", "d/2/n"}));
}

// Glyph items (style -7) continue after text or another glyph, but start a line on an empty list
// or after a break or a picture. Breaks are style -1 and pictures style -3, and both pictures here
// come out centred. AddBreak and AddPicture return the new item's index: 4 after Q, R, a and S,
// and 6 after the break and "b".
TEST(DocModel, LineRulesAfterBandsAndGlyphs) {
  testing::FakePicture pic(10, 10);
  TDocView v;
  v.AddQz("Q", &pic);  // empty list: new line
  v.AddQz("R", &pic);  // after a glyph: continues
  v.Add("a", 0);       // after a glyph: continues
  v.AddQz("S", &pic);  // after text: continues
  EXPECT_EQ(v.AddBreak(), 4);
  v.Add("b", 0);  // after a break: new line
  EXPECT_EQ(v.AddPicture(&pic), 6);
  v.AddQz("T", &pic);  // after a picture: new line
  v.AddPicture(&pic);
  v.Add("c", 0);  // after a picture: new line
  v.AddCenterLine("t", 2);
  v.AddFromNewLine("f", 0);
  EXPECT_EQ(Items(v),
            (std::vector<std::string>{"Q/-7/n", "R/-7/c", "a/0/c", "S/-7/c", "/-1/n", "b/0/n",
                                      "/-3/nC", "T/-7/n", "/-3/nC", "c/0/n", "t/2/nC", "f/0/n"}));
  // The picture item keeps the pointer it was given, and GetLineCount counts all twelve items.
  EXPECT_EQ(v.Items()[6].Info.Graphic, &pic);
  EXPECT_EQ(v.GetLineCount(), 12);
}

// The select callback is counted across SelectAll and Clear. After Clear, reformatting an empty
// document yields no pieces and no jumps, and the jump numbering restarts at 0.
TEST(DocModel, ClearEmptiesDocumentLayoutAndSelection) {
  Env e;
  int selects = 0;
  e.view.SetOnSelect([&] { ++selects; });
  e.view.Add("abc", 4);
  e.view.Format();
  e.view.SelectAll();
  ASSERT_TRUE(e.view.SelectionExists());
  e.view.Clear();
  EXPECT_EQ(selects, 2);
  EXPECT_FALSE(e.view.SelectionExists());
  EXPECT_EQ(e.view.GetLineCount(), 0);
  EXPECT_TRUE(e.view.Pieces().empty());
  EXPECT_TRUE(e.view.Jumps().empty());
  EXPECT_EQ(e.view.Layout().NextJumpIndex(), 0);
  e.view.Format();
  EXPECT_TRUE(e.view.Pieces().empty());
  // An empty document still reports a text height of 1, and jump 0 no longer exists, so its string
  // is empty.
  EXPECT_EQ(e.view.TextHeight(), 1);
  EXPECT_EQ(e.view.GetJumpString(0), "");
}

// ShareItemsOf makes the printer view lay out the owner's items at its own width. Add on the
// sharing view leaves the owner with one item, the 60-wide view wraps "hello world" into two
// pieces, and Clear on the sharing view leaves the owner's item in place.
TEST(DocModel, SharedViewLaysOutTheOwnersItemsWithoutChangingThem) {
  Env owner(210);
  owner.view.Add("hello world", 4);
  owner.view.Format();
  Env printer(60);
  printer.view.ShareItemsOf(owner.view);
  printer.view.Add("ignored", 0);
  EXPECT_EQ(owner.view.GetLineCount(), 1);
  printer.view.Format();
  // Both pieces come from item 0; "world" starts a row lower than "hello".
  EXPECT_EQ(Dump(printer.view),
            (std::vector<std::string>{"5,1 50x12 i0 o1 S hello", "5,14 50x12 i0 o7 S world"}));
  printer.view.Clear();
  EXPECT_EQ(owner.view.GetLineCount(), 1);
  // The owner's one-line layout numbered the item's only jump 0; the
  // printing layout made two jumps but does not renumber the item.
  EXPECT_EQ(owner.view.Items()[0].Info.JumpIndex, 0);
}

// A fresh table holds six Arial 10 styles whose colours and bold/underline bits are checked one by
// one, and AddTextStyle returns the new index. DeleteTextStyle leaves the count at 8 for 0 and 5
// and for the out-of-range 8 and -1. Deleting 6 then moves entry 7 down to 6.
TEST(DvStyle, StandardStylesAndTableEdits) {
  TDVStyle s;
  ASSERT_EQ(s.TextStyles.Count(), 6);
  const TColor colors[] = {clWindowText, clBlue, clNavy, clMaroon, clGreen, clGreen};
  const uint8_t styles[] = {0, kFontBold, kFontBold, 0, kFontUnderline, kFontUnderline};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.TextStyles[i].FontName, "Arial");
    EXPECT_EQ(s.TextStyles[i].Size, 10);
    EXPECT_EQ(s.TextStyles[i].Color, colors[i]) << i;
    EXPECT_EQ(s.TextStyles[i].Style, styles[i]) << i;
    EXPECT_EQ(s.TextStyles[i].CharSet, kDefaultCharset);
  }
  EXPECT_EQ(clBlue, 0xFF0000u);  // 0x00BBGGRR
  EXPECT_EQ(s.AddTextStyle(), 6);
  EXPECT_EQ(s.AddTextStyle(), 7);
  for (int n : {0, 5, 8, -1}) s.DeleteTextStyle(n);
  EXPECT_EQ(s.TextStyles.Count(), 8);
  s.TextStyles[7].FontName = "Last";
  s.DeleteTextStyle(6);
  ASSERT_EQ(s.TextStyles.Count(), 7);
  EXPECT_EQ(s.TextStyles[6].FontName, "Last");
}

// The style table lives only in the inner block. Once it is destroyed the view's style reads null,
// Format still runs, and Paint draws the error notice instead of the text.
TEST(DvStyle, DestroyedTableLeavesViewsWithoutStyle) {
  testing::FakeHost host(110, 100);
  TDocView v(&host);
  {
    TDVStyle s;
    v.SetStyle(&s);
    v.Add("abc", 0);
    v.Format();
    EXPECT_EQ(v.Pieces().size(), 1u);
  }
  EXPECT_EQ(v.Style(), nullptr);
  v.Format();  // must not touch the freed table
  testing::FakeCanvas c;
  v.Paint(c, Rect{0, 0, 110, 100});
  EXPECT_EQ(c.log.at(1), "text 1,1 \"Error: style is not assigned\" c=80000008");
}

// SetFirstJumpNo shifts the numbers GetJumpString accepts. The only jump is number 10; its
// neighbours 9 and 11, 0, -1 and both int extremes all give an empty string.
TEST(DocModel, JumpStringsOutOfRangeAreEmpty) {
  Env e;
  e.view.SetFirstJumpNo(10);
  e.view.Add("see", 4);
  e.view.Format();
  EXPECT_EQ(e.view.GetJumpString(10), "see");
  for (int n : {9, 11, 0, -1, INT_MIN, INT_MAX}) EXPECT_EQ(e.view.GetJumpString(n), "") << n;
}

}  // namespace
}  // namespace mireth::docview::test
