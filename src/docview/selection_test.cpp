/*
 * Exercises selection on the fixed-width fake canvas, where a text width of 100 pixels wraps
 * "hello world foo" into "hello" and "world foo" starting at left 5. Drags go through the mouse
 * down, move and up calls. Results are checked as SelPos values, as GetSelText and as
 * SaveTextToString output, including after Resized lays the pieces out again. Whole documents
 * built from text, breaks, glyphs, pictures and centred lines are checked case by case. SaveText
 * is checked against real files, including paths that cannot be created or written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/file.h"
#include "docview/test_util.h"
#include "testing/temp_dir.h"

namespace mireth::docview::test {
namespace {

// One press, one move and one release with the left button: the press point becomes the anchor and
// the release point the focus.
void Drag(TDocView& v, int x1, int y1, int x2, int y2) {
  v.MouseDown(MouseButton::kLeft, x1, y1);
  v.MouseMove(x2, y2);
  v.MouseUp(MouseButton::kLeft, x2, y2);
}

TEST(Selection, SelectAllOfThreeLetters) {
  Env e;
  int selects = 0;
  e.view.SetOnSelect([&] { ++selects; });
  e.view.Add("abc", 0);
  e.view.Format();
  e.view.SelectAll();
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(e.view.State().selection.anchor, (SelPos{0, 0}));
  // Focus 4 is one past the three bytes. The saved text starts with CR LF because the item begins
  // a line.
  EXPECT_EQ(e.view.State().selection.focus, (SelPos{0, 4}));
  EXPECT_EQ(e.view.GetSelText(), "abc");
  EXPECT_EQ(e.view.SaveTextToString(100), "\r\nabc");
}

TEST(Selection, DragSelectsBytesAndSurvivesResize) {
  Env e;
  e.view.AddFromNewLine("hello world foo", 0);  // "hello" / "world foo" at width 100
  e.view.Format();
  // From before byte 3 on the first line to before byte 4 of "world foo",
  // dragged backwards: the anchor is the later end.
  Drag(e.view, 38, 20, 27, 5);
  EXPECT_EQ(e.view.State().selection.anchor, (SelPos{1, 4}));
  EXPECT_EQ(e.view.State().selection.focus, (SelPos{0, 3}));
  EXPECT_EQ(e.view.GetSelText(), "llo wor");

  e.host.width = 210;  // one line now
  e.view.Resized();
  ASSERT_EQ(e.view.Pieces().size(), 1u);
  // On one line, "llo wor" is bytes 3 to 9 of the single piece, and the ends come back in reading
  // order.
  EXPECT_EQ(e.view.State().selection.anchor, (SelPos{0, 3}));  // the anchor is now the start
  EXPECT_EQ(e.view.State().selection.focus, (SelPos{0, 10}));
  EXPECT_EQ(e.view.GetSelText(), "llo wor");

  e.host.width = 110;
  e.view.Resized();
  EXPECT_EQ(e.view.State().selection.anchor, (SelPos{0, 3}));
  EXPECT_EQ(e.view.State().selection.focus, (SelPos{1, 4}));
  EXPECT_EQ(e.view.GetSelText(), "llo wor");
}

TEST(Selection, EndOnTheSpaceConsumedAtAWrapSurvivesResize) {
  Env e(210);
  e.view.AddFromNewLine("hello world foo", 0);
  e.view.Format();
  // x 57 is 52 pixels into the line, which fits 5 letters, so the anchor is offset 6, the space.
  Drag(e.view, 57, 5, 300, 5);  // from the space to past the end
  EXPECT_EQ(e.view.GetSelText(), " world foo");
  e.host.width = 110;
  e.view.Resized();
  // Offset 6 lies past the five bytes of "hello", yet the selected text keeps its leading space.
  EXPECT_EQ(e.view.State().selection.anchor, (SelPos{0, 6}));  // just after "hello"
  EXPECT_EQ(e.view.GetSelText(), " world foo");
  e.host.width = 210;
  e.view.Resized();
  EXPECT_EQ(e.view.GetSelText(), " world foo");
}

// Each two-byte character is 20 pixels wide from left 5. At x 45 two characters fit, but the end
// is held at the last one's start. x 46 lies past the row's right edge at 45 and takes everything.
// x 14 fits nothing, and x 26 fits one character.
TEST(Selection, HitTestEnds) {
  struct Case {
    const char* name;
    std::string text;
    int x1, y1, x2, y2;
    std::string selected;
  } cases[] = {
      // Inside the last character of a line: all but that character.
      {"inside last char", "hello world foo", 0, 5, 52, 5, "hell"},
      // Past the end of the line: up to the next line, with the wrap space.
      {"past line end", "hello world foo", 0, 5, 80, 5, "hello "},
      {"past document end", "hello world foo", 0, 5, 300, 90, "hello world foo"},
      {"same point", "hello world foo", 27, 5, 27, 5, ""},
      // A two-byte character is never cut by a selection end.
      {"right edge of last two-byte char", kZhong + kWen, 0, 5, 45, 5, kZhong},
      {"past two-byte text", kZhong + kWen, 0, 5, 46, 5, kZhong + kWen},
      {"middle of a two-byte char", kZhong + kWen, 0, 5, 14, 5, ""},
      {"second char", kZhong + kWen, 0, 5, 26, 5, kZhong},
  };
  for (const auto& c : cases) {
    Env e;
    e.view.AddFromNewLine(c.text, 0);
    e.view.Format();
    Drag(e.view, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(e.view.GetSelText(), c.selected) << c.name;
    EXPECT_EQ(e.view.SelectionExists(), !c.selected.empty()) << c.name;
  }
}

TEST(Selection, HitTestWithoutPiecesFindsNothing) {
  Env e;
  e.view.Format();
  // With no pieces the hit test gives an empty position, and neither dragging nor SelectAll makes
  // a selection.
  EXPECT_EQ(e.view.FindItemForSel(10, 10), SelPos{});
  Drag(e.view, 5, 5, 50, 50);
  EXPECT_FALSE(e.view.SelectionExists());
  EXPECT_FALSE(e.view.State().selection.selecting);
  e.view.SelectAll();
  EXPECT_FALSE(e.view.SelectionExists());
  EXPECT_EQ(e.view.GetSelText(), "");
}

// One whole document: how it is built, and the texts it must select and save.
struct DocCase {
  const char* name;
  std::function<void(TDocView&, const Picture*)> build;
  std::string sel_all;  // GetSelText after SelectAll
  std::string saved;    // SaveText with line width 100
};

TEST(Selection, SelectedAndSavedTextOfWholeDocuments) {
  const std::string dashes(100, '-');
  const DocCase cases[] = {
      {"blank line between paragraphs",
       [](TDocView& v, const Picture*) { v.AddText("abc\r\n\r\ndef", 0); }, "abc\r\n\r\ndef",
       "\r\nabc\r\n\r\ndef"},
      {"break",
       [](TDocView& v, const Picture*) {
         v.Add("ab", 0);
         v.AddBreak();
         v.Add("cd", 0);
       },
       "ab\r\n\r\ncd", "\r\nab\r\n" + dashes + "\r\ncd"},
      {"glyph gives its text",
       [](TDocView& v, const Picture* p) {
         // The glyph joins the line: its text sits between "ab" and "cd" with no break in either
         // output.
         v.Add("ab", 0);
         v.AddQz("XY", p);
         v.Add("cd", 0);
       },
       "abXYcd", "\r\nabXYcd"},
      {"glyph first: no leading break",
       [](TDocView& v, const Picture* p) {
         // Only text items write a leading CR LF when saved, so a document that starts with a
         // glyph has none.
         v.AddQz("XY", p);
         v.Add("ab", 0);
       },
       "XYab", "XYab"},
      {"picture",
       [](TDocView& v, const Picture* p) {
         // The picture gives no text. In the selection, it and "cd" each add a CR; when saved,
         // each adds CR LF.
         v.Add("ab", 0);
         v.AddPicture(p);
         v.Add("cd", 0);
       },
       "ab\r\n\r\ncd", "\r\nab\r\n\r\ncd"},
      {"wrapped item is one line", [](TDocView& v, const Picture*) { v.Add("hello world foo", 0); },
       "hello world foo", "\r\nhello world foo"},
      {"centred line indented",
       [](TDocView& v, const Picture*) {
         // Centred at width 100, "title" gets (100 − 5) / 2 = 47 spaces.
         v.AddCenterLine("title", 2);
         v.Add("x", 0);
       },
       "titlex", "\r\n" + std::string(47, ' ') + "titlex"},
      {"breaks inside an item become CR LF",
       [](TDocView& v, const Picture*) { v.Add("a\nb\rc", 0); }, "a\r\nb\r\nc", "\r\na\nb\rc"},
  };
  testing::FakePicture pic(30, 20);
  // The selected text turns breaks inside an item into CR LF, while the saved text keeps them as
  // they are.
  for (const auto& c : cases) {
    Env e;
    c.build(e.view, &pic);
    e.view.Format();
    e.view.SelectAll();
    EXPECT_EQ(e.view.GetSelText(), c.sel_all) << c.name;
    EXPECT_EQ(e.view.SaveTextToString(100), c.saved) << c.name;
  }
}

TEST(Selection, SaveTextLineWidths) {
  TDocView v;
  v.AddCenterLine("title", 2);
  v.AddBreak();
  // At width 3, "title" is longer and gets no padding, only three dashes. Widths 0 and −4 give no
  // dashes, and width 8 gives (8 − 5) / 2 = 1 space.
  EXPECT_EQ(v.SaveTextToString(3), "\r\ntitle\r\n---");
  EXPECT_EQ(v.SaveTextToString(0), "\r\ntitle\r\n");
  EXPECT_EQ(v.SaveTextToString(-4), "\r\ntitle\r\n");
  EXPECT_EQ(v.SaveTextToString(8), "\r\n title\r\n--------");
  TDocView empty;
  // An empty document saves as an empty string.
  EXPECT_EQ(empty.SaveTextToString(100), "");
}

TEST(Selection, GlyphAtTheEndsOfASelection) {
  Env e;
  // A 16-pixel glyph after nine 10-pixel letters needs 106 of the 100 pixels, so it starts the
  // second line.
  e.style.Width = e.style.Height = 16;
  testing::FakePicture glyph(8, 8);
  e.view.Add("abcdefghi", 0);
  e.view.AddQz("XY", &glyph);  // does not fit: begins the second line
  e.view.Format();
  ASSERT_TRUE(e.view.Pieces().at(1).StartsLine);
  // Ending just before the glyph (past the end of the first line).
  Drag(e.view, 0, 5, 200, 5);
  // Past the end of a row that is not the last gives offset 0 of the next piece. Because the glyph
  // follows the first item, its text is still taken whole.
  EXPECT_EQ(e.view.State().selection.focus, (SelPos{1, 0}));
  EXPECT_EQ(e.view.GetSelText(), "abcdefghiXY");
  // The glyph alone.
  Drag(e.view, 0, 20, 200, 20);
  // Both drag ends lie on the second row, so only the glyph's item is covered, over a non-empty
  // range.
  EXPECT_EQ(e.view.GetSelText(), "XY");
}

TEST(Selection, CopyGoesToTheClipboardOnlyWithASelection) {
  Env e;
  e.view.Add("abc", 0);
  e.view.Format();
  e.view.CopyText();
  // With no selection, the key is not handled and nothing is copied. kC with false is not handled
  // even with a selection, while kInsert with true copies and reports that it was handled.
  EXPECT_FALSE(e.view.KeyDown(Key::kC, true));
  EXPECT_EQ(e.host.clipboard_sets, 0);
  e.view.SelectAll();
  EXPECT_FALSE(e.view.KeyDown(Key::kC, false));
  EXPECT_EQ(e.host.clipboard_sets, 0);
  EXPECT_TRUE(e.view.KeyDown(Key::kInsert, true));
  EXPECT_EQ(e.host.clipboard, "abc");
  e.view.Deselect();
  // After Deselect, CopyText leaves the clipboard count at one.
  e.view.CopyText();
  EXPECT_EQ(e.host.clipboard_sets, 1);
}

TEST(Selection, SaveTextWritesTheFileAndReportsFailure) {
  Env e;
  e.view.Add("ab", 0);
  e.view.AddBreak();
  mireth::testing::TempDir dir;
  const std::string path = dir / "out.txt";
  // The older, longer content must be replaced entirely, not partly overwritten.
  ASSERT_TRUE(WriteFileAtomic(path, "old longer content").ok());
  Status saved = e.view.SaveText(path, 4);
  EXPECT_TRUE(saved.ok()) << saved.message();
  auto got = ReadWholeFile(path);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "\r\nab\r\n----");
  // The reason reaches the caller, naming the file: it cannot be created
  // (no folder; a folder), or writing to it fails (a full device).
  for (const std::string& bad : {dir / "missing/out.txt", dir.path(), std::string("/dev/full")}) {
    Status s = e.view.SaveText(bad, 4);
    EXPECT_FALSE(s.ok()) << bad;
    // The message contains the path whether the failure came from creating the file or from
    // writing it.
    EXPECT_NE(s.message().find(bad), std::string::npos) << s.message();
  }
}

}  // namespace
}  // namespace mireth::docview::test
