// Random documents, widths and pointer actions: the layout keeps its
// invariants and nothing reads outside the items or pieces.
#include <gtest/gtest.h>

#include <random>

#include "base/gbk.h"
#include "docview/test_util.h"

namespace mireth::docview::test {
namespace {

// Joins 0 to 12 parts drawn from a fixed mix of ASCII words, spaces, tabs, each kind of line
// ending, multi-byte sequences and a single stray byte, to stress line breaking and character
// boundaries.
std::string RandomText(std::mt19937& rng) {
  static const std::string parts[] = {"a",
                                      "bc",
                                      " ",
                                      "  ",
                                      "word",
                                      kZhong,
                                      kWen,
                                      "\r\n",
                                      "\n",
                                      "\r",
                                      "\t",
                                      "\xA3\x41",
                                      "xyzzyplughxyzzy",
                                      "\xA3\xAC",          // ，
                                      "\xA1\xA3\xA1\xB9",  // 。」
                                      "\xA3\xA8",          // （
                                      "\x81"};
  std::uniform_int_distribution<int> n(0, 12), pick(0, std::size(parts) - 1);
  std::string s;
  for (int i = n(rng); i > 0; --i) s += parts[pick(rng)];
  return s;
}

// Checks that pieces point at valid items in non-decreasing item order, that line tops never go
// up, that text pieces copy their item's text between character boundaries, and that jumps and
// selection ends point at existing pieces.
void CheckLayout(const TDocView& v, const std::string& ctx) {
  const auto& items = v.Items();
  const auto& pieces = v.Pieces();
  int last_line_top = -1;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const TDrawLineInfo& d = pieces[p];
    ASSERT_GE(d.ItemNo, 0) << ctx;
    ASSERT_LT(d.ItemNo, static_cast<int>(items.size())) << ctx;
    if (p > 0) {
      ASSERT_GE(d.ItemNo, pieces[p - 1].ItemNo) << ctx;
    }
    if (d.StartsLine) {
      EXPECT_GE(d.Top, last_line_top) << ctx << " piece " << p;
      last_line_top = d.Top;
    }
    const std::string& t = items[d.ItemNo].Text;
    // Items with a negative ItemStyle hold no text to check.
    if (items[d.ItemNo].Info.ItemStyle < 0) continue;
    // Offset counts from 1, so start is its 0-based position.
    ASSERT_GE(d.Offset, 1) << ctx;
    size_t start = d.Offset - 1;
    ASSERT_FALSE(d.Text.empty()) << ctx;
    ASSERT_LE(start + d.Text.size(), t.size()) << ctx;
    EXPECT_EQ(t.substr(start, d.Text.size()), d.Text) << ctx;
    EXPECT_TRUE(gbk::IsCharStart(t, start)) << ctx << " piece " << p;
    EXPECT_TRUE(start + d.Text.size() == t.size() || gbk::IsCharStart(t, start + d.Text.size()))
        << ctx << " piece " << p << " " << ::testing::PrintToString(t) << " @" << start << "+"
        << d.Text.size();
    // A single character may be wider than the text area and still gets a piece, so only longer
    // pieces must fit.
    bool one_char = gbk::CharLen(d.Text, 0) == d.Text.size();
    if (!one_char) {
      EXPECT_LE(d.Left - v.LeftMargin() + d.Width, v.TextWidth()) << ctx << " piece " << p;
    }
    // The next piece of the same item follows at once or after one space.
    if (p + 1 < pieces.size() && pieces[p + 1].ItemNo == d.ItemNo) {
      size_t next = pieces[p + 1].Offset - 1;
      size_t end = start + d.Text.size();
      // At a wrap, at most one space between pieces of the same item is dropped.
      EXPECT_TRUE(next == end || (next == end + 1 && t[end] == ' ')) << ctx << " piece " << p;
    }
  }
  for (size_t j = 0; j < v.Jumps().size(); ++j) {
    const TJumpInfo& ji = v.Jumps()[j];
    EXPECT_EQ(ji.JumpIndex, static_cast<int>(j)) << ctx;
    ASSERT_LT(ji.PieceNo, static_cast<int>(pieces.size())) << ctx;
    EXPECT_EQ(ji.Text, items[pieces[ji.PieceNo].ItemNo].Text) << ctx;
  }
  for (SelPos s : {v.State().selection.anchor, v.State().selection.focus}) {
    EXPECT_GE(s.piece, -1) << ctx;
    EXPECT_LT(s.piece, static_cast<int>(pieces.size())) << ctx;
  }
}

TEST(Robustness, RandomDocumentsWidthsAndPointerActions) {
  std::mt19937 rng(20260412);
  // Coordinates reach beyond the view on both sides, to test clamping.
  std::uniform_int_distribution<int> kind(0, 9), width(1, 400), coord(-50, 500), style(0, 7),
      box(0, 30);
  testing::FakePicture pic(50, 20), glyph(8, 8);
  for (int round = 0; round < 300; ++round) {
    Env e(width(rng), 120);
    e.view.SetLineBreakRule(round % 2 == 1);
    e.style.Width = box(rng);
    e.style.Height = box(rng);
    e.style.AddTextStyle();  // style 6 is valid, 7 is not
    // The sum of two draws gives 0 to 18 items; kinds 5 to 9 all add plain text, so it is the most
    // common item.
    for (int i = kind(rng) + kind(rng); i > 0; --i) {
      switch (kind(rng)) {
        case 0:
          e.view.AddBreak();
          break;
        case 1:
          e.view.AddPicture(&pic);
          break;
        case 2:
          e.view.AddQz(RandomText(rng), &glyph);
          break;
        case 3:
          e.view.AddCenterLine(RandomText(rng), style(rng));
          break;
        case 4:
          e.view.AddTextFromNewLine(RandomText(rng), style(rng));
          break;
        default:
          e.view.AddText(RandomText(rng), style(rng));
          break;
      }
    }
    std::string ctx = "round " + std::to_string(round);
    e.view.Format();
    CheckLayout(e.view, ctx);
    testing::FakeCanvas c;
    c.record = false;
    for (int a = 0; a < 6; ++a) {
      e.view.MouseDown(MouseButton::kLeft, coord(rng), coord(rng));
      e.view.MouseMove(coord(rng), coord(rng));
      e.view.TimerTick();
      e.view.MouseUp(MouseButton::kLeft, coord(rng), coord(rng));
      e.view.GetSelText();
      // Selection ends never fall inside a two-byte character.
      ItemPos ends[2];
      e.view.StoreSelBounds(ends[0], ends[1]);
      for (const ItemPos& ip : ends) {
        if (ip.item < 0 || e.view.Items()[ip.item].Info.ItemStyle < 0) continue;
        const std::string& t = e.view.Items()[ip.item].Text;
        // Offsets count from 1; an offset of 0 is treated as the item's start.
        size_t at = ip.offset < 1 ? 0 : ip.offset - 1;
        EXPECT_TRUE(at >= t.size() || gbk::IsCharStart(t, at)) << ctx << " offset " << ip.offset;
      }
      // Each pass resizes the host and lays out again, so layout is checked at many widths against
      // one document.
      e.host.width = width(rng);
      e.view.Resized();
      CheckLayout(e.view, ctx + " resized");
      e.view.Paint(c, Rect{0, 0, e.host.width, 120});
      e.view.GetJumpString(a);
    }
    e.view.SelectAll();
    e.view.SaveTextToString(100);
    // After Clear, a new layout must leave no pieces behind.
    e.view.Clear();
    e.view.Format();
    EXPECT_TRUE(e.view.Pieces().empty());
  }
}

}  // namespace
}  // namespace mireth::docview::test
