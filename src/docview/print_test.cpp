#include "docview/print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_canvas.h"
#include "testing/fake_printer.h"

namespace mireth::docview {
namespace {

using testing::FakeBitmap;
using testing::FakeCanvas;
using testing::FakePicture;
using testing::FakePrinter;

class PrintTest : public ::testing::Test {
 protected:
  PrintTest() : host_(600, 400), view_(&host_) {
    view_.SetStyle(&style_);
    style_.Width = 16;
    style_.Height = 16;
  }
  int Format(uint8_t options = 0) {
    print_.Clear();
    print_.AssignSource(view_);
    return print_.FormatPages(options);
  }
  const std::vector<TDrawLineInfo>& Pieces() { return print_.printable().Pieces(); }
  const std::vector<TDVPageInfo>& Pages() { return print_.printable().Pages(); }
  // The first logged call of canvas that starts with prefix.
  static std::string First(const FakeCanvas& c, const std::string& prefix) {
    for (const auto& l : c.log)
      if (l.rfind(prefix, 0) == 0) return l;
    return "<none>";
  }
  static int Count(const FakeCanvas& c, const std::string& prefix) {
    int n = 0;
    for (const auto& l : c.log) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Every page holds whole lines that fit, or one piece too tall for any
  // page; pages begin at the top of their first line.
  void CheckPages() {
    const auto& ps = Pieces();
    const auto& pages = Pages();
    const int height = print_.printable().Height();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages[0], (TDVPageInfo{0, 0}));
    for (size_t k = 0; k < pages.size(); ++k) {
      int first = pages[k].StartPieceNo;
      int end = k + 1 < pages.size() ? pages[k + 1].StartPieceNo : static_cast<int>(ps.size());
      ASSERT_LT(first, end) << "page " << k + 1 << " is empty";
      for (int p = first; p < end; ++p) {
        if (p == first && ps[p].Height > height) continue;
        EXPECT_LE(ps[p].Top + ps[p].Height, pages[k].StartY + height)
            << "piece " << p << " crosses the bottom of page " << k + 1;
        EXPECT_GE(ps[p].Top, pages[k].StartY) << "piece " << p << " above page " << k + 1;
      }
      if (k > 0 && ps[first].Height <= height) {
        // The previous piece ends before this line starts: no line is split.
        EXPECT_LE(ps[first - 1].Top + ps[first - 1].Height, ps[first].Top + ps[first].Height);
        EXPECT_TRUE(ps[first].StartsLine || ps[first].Text.empty()) << "page " << k + 1;
      }
    }
  }

  testing::FakeHost host_;
  TDVStyle style_;
  TDocView view_;
  FakePrinter printer_;
  TDVPrint print_{&printer_};
};

TEST_F(PrintTest, MarginsAreTwentyMillimetresAroundTheTextArea) {
  view_.AddFromNewLine("abc", 0);
  ASSERT_EQ(Format(), 1);
  const TPrintableDV& p = print_.printable();
  EXPECT_EQ(p.LeftMarginPx, 100);
  EXPECT_EQ(p.TopMarginPx, 100);
  EXPECT_EQ(p.Width(), 800);
  EXPECT_EQ(p.Height(), 800);
  ASSERT_TRUE(print_.Print("job", 1, false).ok());
  const FakeCanvas& c = printer_.page;
  EXPECT_EQ(First(c, "fill"), "fill 100,100,900,900 c=80000005");
  // 20 mm plus the view's 5 screen pixels (10 printer pixels) from the left;
  // 20 mm plus the piece's Top from the top.
  ASSERT_EQ(Pieces().size(), 1u);
  EXPECT_EQ(First(c, "text"),
            "text 110," + std::to_string(100 + Pieces()[0].Top) + " \"abc\" c=80000008");
}

TEST_F(PrintTest, PrintedLinesFollowTheSourceViewsLineBreakRule) {
  const std::string zhong = "\xD6\xD0", comma = "\xA3\xAC";  // 中 ，
  view_.AddFromNewLine(std::string(zhong), 0);
  Format();
  // Characters on a printed line, then a text whose comma falls on the break.
  view_.Clear();
  std::string line;
  while (print_.printable().Pieces().size() < 2) {
    line += zhong;
    view_.Clear();
    view_.AddFromNewLine(line + zhong, 0);
    Format();
  }
  view_.Clear();
  view_.AddFromNewLine(line + comma + zhong, 0);
  Format();
  ASSERT_EQ(Pieces().size(), 2u);
  EXPECT_EQ(Pieces()[1].Text.substr(0, 2), comma);  // the view's own rule
  view_.SetLineBreakRule(true);
  Format();
  ASSERT_EQ(Pieces().size(), 2u);
  EXPECT_EQ(Pieces()[1].Text, zhong + comma + zhong);
}

TEST_F(PrintTest, ALineThatDoesNotFitMovesWholeToTheNextPage) {
  // 800 px hold 29 lines of 27 px; a taller glyph joins some lines, and
  // long lines wrap.
  FakePicture glyph(16, 16, "g");
  for (int i = 0; i < 120; ++i) {
    view_.AddFromNewLine("line " + std::to_string(i), 0);
    if (i % 7 == 3) view_.AddQz("x", &glyph);
    if (i % 11 == 5) view_.Add(std::string(60, 'w') + " end", 0);
  }
  int pages = Format();
  ASSERT_GT(pages, 4);
  CheckPages();
  EXPECT_EQ(print_.GetPagesCount(), pages);
}

TEST_F(PrintTest, APageBeginsAtTheTopOfItsLinesHighestPiece) {
  FakePicture glyph(16, 16, "g");
  for (int i = 0; i < 29; ++i) view_.AddFromNewLine("l", 0);
  // This line holds text and, after it, a glyph taller than the text: the
  // glyph raises the line, so its top is above the text's.
  view_.AddFromNewLine("t", 0);
  view_.AddQz("x", &glyph);
  view_.AddFromNewLine("after", 0);
  ASSERT_EQ(Format(), 2);
  CheckPages();
  const auto& ps = Pieces();
  int d = Pages()[1].StartPieceNo;
  EXPECT_EQ(ps[d].Text, "t");
  EXPECT_EQ(Pages()[1].StartY, std::min(ps[d].Top, ps[d + 1].Top));
  EXPECT_LT(ps[d + 1].Top, ps[d].Top);
}

TEST_F(PrintTest, PiecesTallerThanAPageGetPagesOfTheirOwn) {
  // A picture: its page, then the next piece starts the next page.
  FakePicture tall(50, 1000, "tall");
  view_.AddFromNewLine("before", 0);
  view_.AddPicture(&tall);
  view_.AddFromNewLine("after", 0);
  ASSERT_EQ(Format(dvdoImages), 3);
  CheckPages();
  EXPECT_EQ(Pages()[1].StartPieceNo, 1);
  EXPECT_EQ(Pages()[2].StartPieceNo, 2);

  // A line made taller than a page by a glyph, with text before and after
  // it on the same line, and more lines below: pagination ends.
  view_.Clear();
  style_.Height = 500;  // 1000 printer pixels
  FakePicture glyph(16, 500, "g");
  view_.AddFromNewLine("a", 0);
  view_.AddFromNewLine("b", 0);
  view_.AddQz("x", &glyph);
  view_.Add("c", 0);
  for (int i = 0; i < 40; ++i) view_.AddFromNewLine("z", 0);
  int pages = Format();
  EXPECT_GE(pages, 3);
  EXPECT_LE(pages, 6);
}

TEST_F(PrintTest, PicturesArePrintedOnlyWhenLaidOutWithImages) {
  FakePicture pic(40, 30, "pic");
  FakePicture glyph(16, 16, "g");
  view_.AddFromNewLine("a", 0);
  view_.AddQz("x", &glyph);
  view_.AddPicture(&pic);
  view_.AddBreak();

  ASSERT_EQ(Format(0), 1);
  ASSERT_TRUE(print_.Print("job", 1, false).ok());
  EXPECT_EQ(Count(printer_.page, "stretch pic"), 0);
  // Glyphs print at their screen size scaled to the printer: 16 -> 32 px.
  EXPECT_NE(First(printer_.page, "stretch g"), "<none>");
  EXPECT_NE(First(printer_.page, "stretch g").find(",32,32"), std::string::npos);
  // The break's line: 5 screen pixels in from its piece, to the text area's
  // end less the right margin and 5 screen pixels.
  const TDrawLineInfo& brk = Pieces().back();
  EXPECT_EQ(First(printer_.page, "line"), "line " + std::to_string(100 + brk.Left + 10) + "," +
                                              std::to_string(100 + brk.Top + 10) + "-" +
                                              std::to_string(100 + 800 - 20) + "," +
                                              std::to_string(100 + brk.Top + 10) + " c=80000008");

  ASSERT_EQ(Format(dvdoImages), 1);
  FakeBitmap bmp;
  ASSERT_TRUE(print_.MakePreview(1, bmp).ok());
  // The whole page at screen resolution, white, then the text area.
  EXPECT_EQ(bmp.w, 500);
  EXPECT_EQ(bmp.h, 500);
  ASSERT_GE(bmp.canvas.log.size(), 2u);
  EXPECT_EQ(bmp.canvas.log[0], "fill 0,0,500,500 c=FFFFFF");
  EXPECT_EQ(bmp.canvas.log[1], "fill 50,50,450,450 c=80000005");
  EXPECT_NE(First(bmp.canvas, "stretch pic").find(",40,30"), std::string::npos);
  EXPECT_NE(First(bmp.canvas, "stretch g").find(",16,16"), std::string::npos);
  // A bitmap of the right size is not made again.
  ASSERT_TRUE(print_.MakePreview(1, bmp).ok());
  EXPECT_EQ(bmp.resized, 1);
}

TEST_F(PrintTest, CopiesAndCollation) {
  for (int i = 0; i < 40; ++i) view_.AddFromNewLine("p" + std::to_string(i), 0);
  ASSERT_EQ(Format(), 2);
  auto page_order = [&] {
    // Each page's first text names it: p0 on page 1.
    std::vector<int> order;
    for (const auto& l : printer_.page.log)
      if (l.rfind("fill", 0) == 0)
        order.push_back(0);
      else if (l.find("\"p0\"") != std::string::npos && !order.empty())
        order.back() = 1;
      else if (l.rfind("text", 0) == 0 && !order.empty() && order.back() == 0)
        order.back() = 2;
    printer_.page.log.clear();
    return order;
  };
  struct Case {
    bool can_copy, collate;
    std::vector<int> order;
    std::string set_copies;
  };
  const Case cases[] = {
      {false, false, {1, 1, 2, 2}, "copies 1"},
      {false, true, {1, 2, 1, 2}, "copies 1"},
      {true, false, {1, 2}, "copies 2"},
  };
  for (const Case& c : cases) {
    printer_.can_copy = c.can_copy;
    printer_.log.clear();
    ASSERT_TRUE(print_.Print("Mireth", 2, c.collate).ok());
    EXPECT_EQ(page_order(), c.order) << c.can_copy << c.collate;
    int sheets = static_cast<int>(c.order.size());
    std::vector<std::string> expect{c.set_copies, "begin"};
    for (int i = 1; i < sheets; ++i) expect.push_back("newpage");
    expect.push_back("end");
    expect.push_back("copies 7");  // the printer's own setting comes back
    EXPECT_EQ(printer_.log, expect);
  }
  EXPECT_EQ(printer_.title, "Mireth");
}

TEST_F(PrintTest, ErrorsNameTheirCause) {
  view_.AddFromNewLine("a", 0);
  ASSERT_EQ(Format(), 1);
  FakeCanvas c;
  for (int n : {0, 2}) {
    Status s = print_.printable().DrawPage(n, c);
    EXPECT_EQ(s.message(), "Invalid page number is specified for printing") << n;
  }
  EXPECT_EQ(print_.PrintPages(1, 2, "t", 1, false).message(),
            "Invalid page number is specified for printing");
  EXPECT_TRUE(printer_.log.empty()) << "a bad range starts no job";

  printer_.fail_begin = true;
  Status s = print_.Print("t", 1, false);
  EXPECT_EQ(s.message(), "no printer");
  EXPECT_EQ(printer_.copies, 7);
  EXPECT_EQ(printer_.page_draws, 0);

  TPrintableDV bare;
  EXPECT_EQ(bare.DrawPage(1, c).message(), "Style of printable TDocView component is not assigned");
}

TEST_F(PrintTest, AnEmptyDocumentHasNoPagesAndPrintsNothing) {
  EXPECT_EQ(Format(), 0);
  EXPECT_TRUE(print_.Print("t", 1, false).ok());
  EXPECT_TRUE(printer_.log.empty());
  // Pictures left out of printing leave nothing either.
  FakePicture pic(40, 30);
  view_.AddPicture(&pic);
  EXPECT_EQ(Format(0), 0);
  EXPECT_EQ(Format(dvdoImages), 1);
}

}  // namespace
}  // namespace mireth::docview
