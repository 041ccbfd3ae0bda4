#include <gtest/gtest.h>

#include <algorithm>

#include "docview/test_util.h"

namespace mireth::docview::test {
namespace {

using V = std::vector<std::string>;

// "ab" then a jump item wrapped over two lines: jump 0 is "cdef" at
// [25..65] x [1..13], jump 1 is "ghijklm" at [5..75] x [14..26].
void BuildJumps(TDocView& v) {
  // Jumps are reported offset by this, so jump 0 fires as 10 and jump 1 as 11.
  v.SetFirstJumpNo(10);
  v.Add("ab", 0);
  // Style 4 is a jump style; the item wraps, so its two words become two jumps, one per line
  // piece.
  v.Add("cdef ghijklm", 4);
  v.Format();
}

void Lines(TDocView& v, int n) {
  // Each "a" starts its own line, 13 pixels apart.
  for (int i = 0; i < n; ++i) v.AddFromNewLine("a", 0);
  v.Format();
}

TEST(Pointer, JumpFiresOnlyOnPressAndReleaseOverTheSameJump) {
  struct Case {
    const char* name;
    int px, py, mx, my, rx, ry;
    MouseButton button;
    std::vector<int> fired;
  } cases[] = {
      {"click", 30, 5, 30, 5, 30, 5, MouseButton::kLeft, {10}},
      {"edges count as inside", 25, 1, 65, 13, 65, 13, MouseButton::kLeft, {10}},
      {"just outside", 30, 5, 66, 5, 66, 5, MouseButton::kLeft, {}},
      {"other jump of the same item", 30, 5, 10, 20, 10, 20, MouseButton::kLeft, {}},
      {"second line", 10, 20, 75, 26, 75, 26, MouseButton::kLeft, {11}},
      {"press outside", 5, 50, 30, 5, 30, 5, MouseButton::kLeft, {}},
      // The press is hit-tested on its own, edges included.
      {"press on the far edges", 65, 13, 30, 5, 30, 5, MouseButton::kLeft, {10}},
      {"press just left", 24, 5, 30, 5, 30, 5, MouseButton::kLeft, {}},
      {"press just right", 66, 5, 30, 5, 30, 5, MouseButton::kLeft, {}},
      {"press just above", 30, 0, 30, 5, 30, 5, MouseButton::kLeft, {}},
      {"press just below", 10, 27, 10, 20, 10, 20, MouseButton::kLeft, {}},
      {"drag away and back", 30, 5, 90, 60, 40, 5, MouseButton::kLeft, {10}},
      {"right button", 30, 5, 30, 5, 30, 5, MouseButton::kRight, {}},
  };
  for (const auto& c : cases) {
    Env e;
    BuildJumps(e.view);
    std::vector<int> fired;
    e.view.SetOnJump([&](int n) { fired.push_back(n); });
    // Every case takes the same order: press, one move, then release, each hit-tested where it
    // lands.
    e.view.MouseDown(c.button, c.px, c.py);
    e.view.MouseMove(c.mx, c.my);
    e.view.MouseUp(c.button, c.rx, c.ry);
    EXPECT_EQ(fired, c.fired) << c.name;
    // Pressed state is cleared on release whether or not a jump fired.
    EXPECT_EQ(e.view.State().pointer.pressed_jump, -1) << c.name;
  }
}

TEST(Pointer, DragThatStartsOnAJumpSelectsAndStillFires) {
  Env e;
  BuildJumps(e.view);
  int fired = 0;
  e.view.SetOnJump([&](int) { ++fired; });
  e.view.MouseDown(MouseButton::kLeft, 30, 5);
  // From x 30 in "c" to x 45 just before "e", the drag selects "cd"; press and release are both on
  // jump 0, so it fires too.
  e.view.MouseMove(50, 20);
  e.view.MouseUp(MouseButton::kLeft, 45, 5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(e.view.GetSelText(), "cd");
}

TEST(Pointer, JumpHandlerMayRebuildTheViewAndAReleaseAfterClearFiresNothing) {
  Env e;
  BuildJumps(e.view);
  int fired = 0;
  e.view.SetOnJump([&](int n) {
    ++fired;
    // Clearing inside the handler empties the layout, so GetJumpString(n) returns an empty string.
    e.view.Clear();
    e.view.AddText(e.view.GetJumpString(n), 0);  // empty: the jumps are gone
    e.view.Format();
  });
  e.view.MouseDown(MouseButton::kLeft, 30, 5);
  e.view.MouseUp(MouseButton::kLeft, 30, 5);
  EXPECT_EQ(fired, 1);
  BuildJumps(e.view);
  e.view.MouseDown(MouseButton::kLeft, 30, 5);
  // Clear between press and release forgets the pressed jump and stops the timer the press
  // started.
  e.view.Clear();
  e.view.MouseUp(MouseButton::kLeft, 30, 5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(e.host.timer_ms, 0);
}

TEST(Pointer, HoverCursorColourAndMoveEvents) {
  for (TColor hover : {clNone, clBlue}) {
    Env e;
    e.style.HoverColor = hover;
    BuildJumps(e.view);
    std::vector<int> moves;
    e.view.SetOnDVMouseMove([&](int n) { moves.push_back(n); });

    e.view.MouseMove(10, 20);  // over the item's last piece (jump 1)
    EXPECT_EQ(e.host.cursor, CursorShape::kJump);
    EXPECT_EQ(e.view.State().pointer.hover_jump, 1);
    // Hover is only active when a hover colour is set.
    EXPECT_EQ(e.view.State().pointer.hover_active, hover != clNone);
    testing::FakeCanvas c;
    e.view.Paint(c, Rect{0, 0, 110, 100});
    // Both pieces of the wrapped jump item take the hover colour together.
    const std::string col = hover == clNone ? "c=8000" : "c=FF0000";
    EXPECT_EQ(c.log.at(2), "text 25,1 \"cdef\" " + col) << hover;
    EXPECT_EQ(c.log.at(3), "text 5,14 \"ghijklm\" " + col) << hover;
    if (hover != clNone) {
      // Repainted: both pieces' rectangles, 5 pixels larger on each side.
      EXPECT_EQ(e.host.invalidated, (std::vector<Rect>{{20, -4, 70, 18}, {0, 9, 80, 31}}));
      EXPECT_GT(e.host.updates, 0);
    }

    e.view.MouseMove(100, 80);
    EXPECT_EQ(e.host.cursor, CursorShape::kIBeam);
    EXPECT_FALSE(e.view.State().pointer.hover_active);
    // Entering jump 1 reports 11; moving off any jump reports -1.
    EXPECT_EQ(moves, (std::vector<int>{11, -1}));
    e.view.MouseMove(30, 5);
    e.view.MouseLeave();
    // Entering jump 0 reports 10, and MouseLeave ends the hover with -1.
    EXPECT_EQ(moves, (std::vector<int>{11, -1, 10, -1}));
    EXPECT_FALSE(e.view.State().pointer.hover_active);
  }
}

TEST(Pointer, FullRedrawRepaintsTheWholeViewOnHover) {
  Env e;
  e.style.HoverColor = clBlue;
  e.style.FullRedraw = true;
  BuildJumps(e.view);
  e.view.MouseMove(30, 5);
  EXPECT_TRUE(e.view.State().pointer.hover_active);
  // FullRedraw swaps the per-piece rectangles for one whole-view invalidation.
  EXPECT_EQ(e.host.invalidated_all, 1);
  EXPECT_TRUE(e.host.invalidated.empty());
}

TEST(Pointer, AutoScrollStepsOutsideTheClientArea) {
  // The client is 100 high. Within 20 pixels outside it the step is 1 a tick, and further out it
  // is 10: y 101 to 120 gives 1, y 121 gives 10, y -1 to -20 gives -1, and y -21 gives -10.
  const std::pair<int, int> cases[] = {{50, 0},   {100, 0}, {101, 1},  {120, 1},
                                       {121, 10}, {-1, -1}, {-20, -1}, {-21, -10}};
  for (auto [y, step] : cases) {
    Env e;
    Lines(e.view, 100);
    e.view.MouseDown(MouseButton::kLeft, 10, 5);
    // A left press starts a 100 ms timer for auto-scroll.
    EXPECT_EQ(e.host.timer_ms, 100);
    e.view.MouseMove(10, y);
    EXPECT_EQ(e.view.State().pointer.auto_scroll_step, step) << y;
    e.view.TimerTick();
    // VPos cannot go below 0, so an upward step leaves it at 0.
    EXPECT_EQ(e.view.VPos(), std::max(0, step)) << y;
  }
}

TEST(Pointer, AutoScrollExtendsTheSelection) {
  Env e;
  Lines(e.view, 100);
  e.view.MouseDown(MouseButton::kLeft, 0, 5);
  e.view.MouseMove(0, 130);  // below the client area: 10 steps a tick
  for (int i = 0; i < 3; ++i) e.view.TimerTick();
  // Three ticks of 10 steps each.
  EXPECT_EQ(e.view.VPos(), 30);
  // The focus follows the bottom of the client area at 300 + 100 pixels:
  // line 30 (top 391) starts there.
  EXPECT_EQ(e.view.State().selection.focus, (SelPos{30, 1}));
  e.view.MouseUp(MouseButton::kLeft, 0, 130);
  EXPECT_EQ(e.host.timer_ms, 0);
  EXPECT_FALSE(e.view.State().selection.selecting);
  // The selection holds the 30 lines above the focus, each copied with CR LF.
  EXPECT_EQ(e.view.GetSelText(), Repeat("a\r\n", 30));
}

TEST(Scroller, RangePageAndPositionLimits) {
  Env e;
  Lines(e.view, 100);  // 13 pixels a line: height 1301, 130 steps
  EXPECT_EQ(e.view.TextHeight(), 1301);
  // Range 0 to 130 steps, and the page is 10 steps (client 100 / step 10).
  EXPECT_EQ(e.host.vbar, (ScrollBarState{0, 130, 10, 0, true, true}));
  // 130 - 10 + 1 = 121, so the last page ends at the last step.
  EXPECT_EQ(e.view.GetVScrollMax(), 121);
  e.view.SetVPos(1000);
  EXPECT_EQ(e.view.VPos(), 121);
  // 121 steps of 10 pixels move the contents 1210 pixels up.
  EXPECT_EQ(e.host.scrolls.back().dy, -1210);
  e.view.SetVPos(-5);
  EXPECT_EQ(e.view.VPos(), 0);

  struct Step {
    Key key;
    int vpos;
  } keys[] = {{Key::kPageDown, 10}, {Key::kDown, 11},    {Key::kUp, 10},
              {Key::kEnd, 121},     {Key::kPageUp, 111}, {Key::kHome, 0}};
  for (const auto& k : keys) {
    EXPECT_FALSE(e.view.KeyDown(k.key, false));
    EXPECT_EQ(e.view.VPos(), k.vpos);
  }
  e.view.SetTracking(false);
  e.view.VScroll(ScrollCommand::kThumbTrack, 50);
  // With tracking off the thumb drag does not scroll; only the final thumb position does.
  EXPECT_EQ(e.view.VPos(), 0);
  e.view.VScroll(ScrollCommand::kThumbPosition, 50);
  EXPECT_EQ(e.view.VPos(), 50);
}

TEST(Scroller, ShortDocumentCannotScrollAndItsBarIsDisabledNotHidden) {
  Env e;
  e.view.Add("a", 0);
  e.view.Format();
  // One line fits the client, so the bar is disabled; it stays visible until
  // SetVScrollVisible(false) and a new Format.
  EXPECT_FALSE(e.host.vbar.enabled);
  EXPECT_TRUE(e.host.vbar.visible);
  e.view.SetVPos(3);
  EXPECT_EQ(e.view.VPos(), 0);
  EXPECT_TRUE(e.host.scrolls.empty());
  e.view.SetVScrollVisible(false);
  e.view.Format();
  EXPECT_FALSE(e.host.vbar.visible);
}

TEST(Scroller, HorizontalScrollInPixels) {
  Env e;
  testing::FakePicture wide(300, 10);
  e.view.AddPicture(&wide);
  e.view.Format();  // scroll width 310 in a client of 110
  // 300 + 5 + 5 margins = 310 pixels, so the range ends at 309 and a page is the 110-pixel client
  // width.
  EXPECT_EQ(e.host.hbar, (ScrollBarState{0, 309, 110, 0, true, true}));
  e.view.KeyDown(Key::kRight, false);
  EXPECT_EQ(e.view.HPos(), 10);
  e.view.HScroll(ScrollCommand::kPageDown);
  EXPECT_EQ(e.view.HPos(), 110);
  e.view.HScroll(ScrollCommand::kBottom);
  // Bottom is 310 - 110 = 200; arrow keys move 10 pixels and a page moves 110.
  EXPECT_EQ(e.view.HPos(), 200);
  e.view.KeyDown(Key::kLeft, false);
  EXPECT_EQ(e.view.HPos(), 190);
}

TEST(Scroller, ResizeKeepsThePositionAndFormatGoesToTheTop) {
  Env e;
  int resized = 0;
  e.view.SetOnResized([&] { ++resized; });
  Lines(e.view, 100);
  e.view.SetVPos(40);
  e.host.width = 150;
  e.view.Resized();
  // Resized keeps the remembered pixel offset, while Format goes back to the top.
  EXPECT_EQ(e.view.VPos(), 40);
  EXPECT_EQ(resized, 1);
  e.view.Format();
  EXPECT_EQ(e.view.VPos(), 0);
}

TEST(Paint, SelectedBytesOnSelectionColours) {
  Env e;
  e.view.AddFromNewLine("hello world foo", 0);
  e.view.Format();
  e.view.MouseDown(MouseButton::kLeft, 27, 5);
  // Each point snaps to the nearest character boundary: x 27 goes to 25, before "llo", and x 38
  // goes to 35, before "ld".
  e.view.MouseUp(MouseButton::kLeft, 38, 20);
  testing::FakeCanvas c;
  e.view.Paint(c, Rect{0, 0, 110, 100});
  EXPECT_EQ(c.log,
            (V{"fill 0,0,111,101 c=80000005", "text 5,1 \"he\" c=80000008",
               "text 25,1 \"llo\" c=8000000E bg=8000000D",
               "text 5,14 \"wor\" c=8000000E bg=8000000D", "text 35,14 \"ld foo\" c=80000008"}));
}

TEST(Paint, GlyphsPicturesAndBreaks) {
  Env e;
  // The glyph picture is stretched to the glyph box, not drawn at its own 8 by 8.
  e.style.Width = e.style.Height = 16;
  testing::FakePicture glyph(8, 8, "g"), pic(40, 30, "p");
  e.view.Add("ab", 3);
  e.view.AddQz("X", &glyph);
  e.view.AddBreak();
  e.view.AddPicture(&pic);
  e.view.Format();
  e.view.SelectAll();  // glyphs and pictures look the same when selected
  testing::FakeCanvas c;
  e.view.Paint(c, Rect{0, 0, 110, 100});
  EXPECT_EQ(c.log, (V{"fill 0,0,111,101 c=80000005", "text 5,7 \"ab\" c=8000000E bg=8000000D",
                      "stretch g 26,1,17,17", "line 10,24-100,24 c=80000008", "pic p 35,36"}));
}

TEST(Paint, DamagedAreaOfAScrolledDocument) {
  Env e;
  Lines(e.view, 1000);  // line k: top 1 + 13k
  e.view.SetVPos(500);  // document y 5000 at the top of the client area
  testing::FakeCanvas c;
  e.view.Paint(c, Rect{20, 40, 60, 70});  // document y 5040..5070
  // From two lines above the area (k = 385, top 5006) to the first line
  // below it (k = 390, top 5071), shifted into the bitmap.
  ASSERT_EQ(c.log.size(), 7u);
  // The bitmap is one pixel larger than the 40 by 30 area.
  EXPECT_EQ(c.log[0], "fill 0,0,41,31 c=80000005");
  EXPECT_EQ(c.log[1], "text -15,-34 \"a\" c=80000008");
  EXPECT_EQ(c.log[6], "text -15,31 \"a\" c=80000008");
}

TEST(Paint, NoticeWithoutStyleTable) {
  testing::FakeHost host(110, 100);
  TDocView v(&host);
  v.Add("abc", 0);
  v.Format();
  v.SelectAll();
  testing::FakeCanvas c;
  v.Paint(c, Rect{0, 0, 110, 100});
  // Without a style the view paints a notice in a border instead of the document.
  EXPECT_EQ(c.log, (V{"fill 0,0,111,101 c=80000005",
                      "text 1,1 \"Error: style is not assigned\" c=80000008",
                      "line 0,0-109,0 c=80000008", "line 109,0-109,99 c=80000008",
                      "line 109,99-0,99 c=80000008", "line 0,99-0,0 c=80000008"}));
  EXPECT_EQ(c.font_name, "MS Sans Serif");
  EXPECT_EQ(c.font_size, 8);
  // With no style nothing lays out, so SelectAll leaves no text to copy.
  EXPECT_EQ(v.GetSelText(), "");
}

TEST(Paint, EmptyDocumentPaintsBackgroundOnly) {
  Env e;
  e.view.Format();
  testing::FakeCanvas c;
  e.view.Paint(c, Rect{0, 0, 110, 100});
  // With no items, only the background fill is drawn.
  EXPECT_EQ(c.log, (V{"fill 0,0,111,101 c=80000005"}));
}

TEST(Pointer, WordEvents) {
  // A wider client keeps "hello world,foo" on one line.
  Env e(210);
  e.view.Add("hello world,foo", 0);
  e.view.Format();
  std::vector<std::string> words;
  e.view.SetOnDVDblClick(
      [&](const std::string& w, int style) { words.push_back(w + "/" + std::to_string(style)); });
  e.view.MouseDown(MouseButton::kLeft, 67, 5);  // in "world"
  e.view.DblClick();
  // The space is a delimiter, so no word is found and no event fires.
  e.view.MouseDown(MouseButton::kLeft, 57, 5);  // on the space
  e.view.DblClick();
  e.view.SetSingleClick(true);
  // In single-click mode the word event fires on the press. The comma is a delimiter, so the word
  // is "foo", and the DblClick that follows adds no second entry.
  e.view.MouseDown(MouseButton::kLeft, 150, 5);  // in "foo", on press alone
  e.view.DblClick();
  EXPECT_EQ(words, (V{"world/0", "foo/0"}));
}

}  // namespace
}  // namespace mireth::docview::test
