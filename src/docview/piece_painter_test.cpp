// The screen and the paper draw pieces with one painter: at the same
// resolution a page shows the same text and rules as the screen, moved by
// the page's margins.
#include "docview/piece_painter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "docview/print.h"
#include "docview/test_util.h"
#include "testing/fake_canvas.h"
#include "testing/fake_printer.h"

namespace mireth::docview {
namespace {

using test::kWen;
using test::kZhong;
using test::Repeat;

// The text and line calls of a log, moved by (-dx, -dy).
std::vector<std::string> TextAndRules(const std::vector<std::string>& log, int dx, int dy) {
  std::vector<std::string> out;
  for (const std::string& l : log) {
    int x1, y1, x2, y2, n = 0;
    if (std::sscanf(l.c_str(), "text %d,%d %n", &x1, &y1, &n) == 2 && n > 0) {
      out.push_back("text " + std::to_string(x1 - dx) + "," + std::to_string(y1 - dy) + " " +
                    l.substr(static_cast<size_t>(n)));
    } else if (std::sscanf(l.c_str(), "line %d,%d-%d,%d %n", &x1, &y1, &x2, &y2, &n) == 4 &&
               n > 0) {
      out.push_back("line " + std::to_string(x1 - dx) + "," + std::to_string(y1 - dy) + "-" +
                    std::to_string(x2 - dx) + "," + std::to_string(y2 - dy) + " " +
                    l.substr(static_cast<size_t>(n)));
    }
  }
  return out;
}

TEST(PiecePainterTest, APageAtScreenResolutionDrawsWhatTheScreenDraws) {
  // The fake printer's 1000 px paper with 20 mm (100 px) margins leaves an
  // 800 x 800 text area; the screen view gets the same client area.
  testing::FakePrinter printer;
  printer.measure.device_ppi = printer.page.device_ppi = 96;
  test::Env e(800, 800);
  e.view.AddCenterLine("Heading", 2);
  e.view.AddFromNewLine("plain run, then ", 0);
  e.view.Add("a jump", 4);
  e.view.Add(" and " + Repeat(kZhong + kWen, 30) + " wrapped past the right edge", 3);
  e.view.AddBreak();
  e.view.AddText("after the rule\r\n\r\nand an empty line", 1);
  e.view.AddBreak();
  e.view.Format();
  e.host.canvas.log.clear();
  e.view.Paint(e.host.canvas, Rect{0, 0, 800, 800});

  TDVPrint print(&printer);
  print.AssignSource(e.view);
  ASSERT_EQ(print.FormatPages(dvdoImages), 1);
  ASSERT_TRUE(print.Print("job", 1, false).ok());

  const auto screen = TextAndRules(e.host.canvas.log, 0, 0);
  const auto paper = TextAndRules(printer.page.log, 100, 100);
  EXPECT_GE(screen.size(), 8u);
  EXPECT_EQ(paper, screen);
}

}  // namespace
}  // namespace mireth::docview
