/*
 * Tests SanitizeFileName, FileSystemName and OutputCommands, with FakeOutput standing in for the
 * window. FakeOutput records dialog calls, saved bitmaps, errors and the status line, and can
 * cancel dialogs or fail a chosen bitmap save. The OutputTest fixture wires a TDocView on a fake
 * host, a TDVPrint on a FakePrinter, and a title callback that reads title_. The tests cover
 * bitmap names, layout measured on the bitmap's canvas, an export stopped by a failed save, print
 * copies and cancelling, text saved with CRLF, and the pop-up copy.
 */
#include "app/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/file.h"
#include "base/gbk.h"
#include "testing/fake_canvas.h"
#include "testing/fake_printer.h"
#include "testing/gbk_text.h"
#include "testing/temp_dir.h"

namespace mireth {
namespace {

using docview::TDocView;
using testing::FakeBitmap;
using testing::FakePicture;
using testing::FakePrinter;

using testing::G;

// In "A/B:C?", '/', ':' and '?' are single-byte characters and are dropped, leaving "ABC". Where
// 0x5C follows a lead byte, CharLen takes both bytes, so that 0x5C stays.
TEST(SanitizeFileNameTest, DropsTheEightCharactersButNeverHalfACharacter) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"A/B:C?", "ABC"},
      {"*a<b>c\\d|e", "abcde"},
      {G("阿弥陀佛"), G("阿弥陀佛")},
      // Two-byte characters whose second byte is '\', '|' or '?'.
      {"\x95\x5C/\x81\x7C\x81\x3F", "\x95\x5C\x81\x7C\x81\x3F"},
      // A lead byte at the end stands alone and stays.
      {"a?\x81", "a\x81"},
      {"", ""},
  };
  // Streaming c.in names the failing input when an expectation fails.
  for (const Case& c : cases) EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in;
  // A title that does not convert still gives a name.
  EXPECT_EQ(FileSystemName("ab\xFF"), "ab?");
}

class FakeOutput : public OutputPort {
 public:
  // The same cancel flag answers both dialogs; copies is written even when cancelling.
  bool RunPrintDialog(int* c) override {
    print_dialogs++;
    *c = copies;
    return !cancel;
  }
  bool RunSaveDialog(const std::string& suggested, std::string* p) override {
    suggestions.push_back(suggested);
    *p = path;
    return !cancel;
  }
  // A bitmap on a given canvas.
  struct Bitmap : docview::BitmapPort {
    explicit Bitmap(std::unique_ptr<testing::FakeCanvas> c) : canvas(std::move(c)) {}
    int Width() override { return w; }
    int Height() override { return h; }
    void SetSize(int width, int height) override { w = width, h = height; }
    docview::Canvas& BitmapCanvas() override { return *canvas; }
    int w = 0, h = 0;
    std::unique_ptr<testing::FakeCanvas> canvas;
  };
  // A preset bitmap_canvas is moved out, so it serves one bitmap only; later calls get a plain
  // FakeCanvas.
  std::unique_ptr<docview::BitmapPort> NewBitmap() override {
    return std::make_unique<Bitmap>(bitmap_canvas ? std::move(bitmap_canvas)
                                                  : std::make_unique<testing::FakeCanvas>());
  }
  Status SaveBitmap(docview::BitmapPort& b, const std::string& name) override {
    // With fail_at = 1 the first save succeeds and the second fails; the default of -1 never
    // matches.
    if (static_cast<int>(saved.size()) == fail_at) return Status::IOError("disk full");
    auto& fb = static_cast<Bitmap&>(b);
    int pictures = 0;
    // A log line starting with "stretch pic" marks a drawn picture, and the saved record gets "
    // +pic".
    for (const auto& l : fb.canvas->log) pictures += l.rfind("stretch pic", 0) == 0;
    saved.push_back(name + " " + std::to_string(fb.w) + "x" + std::to_string(fb.h) +
                    (pictures ? " +pic" : ""));
    // PrintToBmpExecute reuses one bitmap for every page, so its log is moved out and cleared.
    // Each page's record then counts only that page's pictures.
    drawn.insert(drawn.end(), fb.canvas->log.begin(), fb.canvas->log.end());
    fb.canvas->log.clear();
    return Status::Ok();
  }
  void ShowError(const std::string& text) override { errors.push_back(gbk::ToUtf8Lossy(text)); }
  void ShowStatus(const std::string& text) override { status = gbk::ToUtf8Lossy(text); }

  bool cancel = false;
  int copies = 1, print_dialogs = 0, fail_at = -1;
  std::string path;
  std::vector<std::string> suggestions, saved, errors;
  std::string status;
  std::vector<std::string> drawn;  // every bitmap's canvas log
  // The next bitmap's canvas, when set.
  std::unique_ptr<testing::FakeCanvas> bitmap_canvas;
};

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() : host_(600, 400), view_(&host_) { view_.SetStyle(&style_); }
  // About three pages of text (29 lines a page), a picture on page 1.
  void FillThreePages() {
    view_.AddCenterLine(G("阿弥陀佛"), 1);
    view_.AddPicture(&pic_);
    for (int i = 0; i < 70; ++i) view_.AddFromNewLine("line " + std::to_string(i), 0);
  }

  testing::FakeHost host_;
  docview::TDVStyle style_;
  TDocView view_;
  FakePrinter printer_;
  docview::TDVPrint print_{&printer_};
  FakeOutput out_;
  std::string title_;
  // Declared after the objects it references. The lambda reads title_ on each call, so tests can
  // set the title after construction.
  OutputCommands cmd_{view_, print_, out_, [this] { return title_; }};
  FakePicture pic_{40, 30, "pic"};
};

TEST_F(OutputTest, BitmapsAreNamedAfterTheTitleAndKeepPictures) {
  FillThreePages();
  view_.Format();
  title_ = G("阿弥陀佛");
  cmd_.PrintToBmpExecute();
  // Only page 1 carries "+pic" because the picture follows the first line.
  EXPECT_EQ(out_.saved,
            (std::vector<std::string>{"阿弥陀佛1.bmp 500x500 +pic", "阿弥陀佛2.bmp 500x500",
                                      "阿弥陀佛3.bmp 500x500"}));
  EXPECT_TRUE(out_.errors.empty());
  // The status bar names them and the folder they are in.
  char* cwd = getcwd(nullptr, 0);
  // Three pages are joined with "…" from first to last; two pages would be joined with "、".
  EXPECT_EQ(out_.status,
            std::string("已写入页面位图：阿弥陀佛1.bmp…阿弥陀佛3.bmp（在") + cwd + "）");
  free(cwd);

  out_.saved.clear();
  title_ = "A/B:C?";
  cmd_.PrintToBmpExecute();
  ASSERT_EQ(out_.saved.size(), 3u);
  // "A/B:C?" loses '/', ':' and '?', so the first file is "ABC1.bmp".
  EXPECT_EQ(out_.saved[0].substr(0, 8), "ABC1.bmp");
}

// A screen font whose characters come out a pixel wider than the printer's
// scaled down, as hinting makes them.
class HintedCanvas : public testing::FakeCanvas {
 public:
  int TextWidth(std::string_view t) override {
    // Each character adds one pixel, so "siddham" measures 7 pixels wider than the base canvas.
    return FakeCanvas::TextWidth(t) + static_cast<int>(Chars(t));
  }
  size_t FitBytes(std::string_view t, int width) override {
    size_t n = 0;
    // Grows the fit by whole characters while the widened width still fits, so a break never
    // splits a two-byte character.
    while (n < t.size() && TextWidth(t.substr(0, n + gbk::CharLen(t, n))) <= width)
      n += gbk::CharLen(t, n);
    return n;
  }
  static size_t Chars(std::string_view t) {
    size_t c = 0;
    for (size_t i = 0; i < t.size(); i += gbk::CharLen(t, i)) ++c;
    return c;
  }
};

TEST_F(OutputTest, BitmapsAreLaidOutWithTheMeasuresTheyAreDrawnWith) {
  view_.AddFromNewLine("siddham", 0);
  view_.Add(" == ", 0);
  view_.Add(G("悉昙"), 0);
  title_ = "s";
  out_.bitmap_canvas = std::make_unique<HintedCanvas>();
  cmd_.PrintToBmpExecute();
  ASSERT_EQ(out_.saved, std::vector<std::string>{"s1.bmp 500x500"});
  // Each piece begins where the bitmap's own font ends the one before it.
  std::vector<int> xs;
  for (const std::string& l : out_.drawn)
    if (l.rfind("text ", 0) == 0) xs.push_back(std::stoi(l.substr(5)));
  ASSERT_EQ(xs.size(), 3u);
  HintedCanvas measure;
  measure.SelectFont("", 10, 0, 1);
  // Gaps equal to the hinted widths show the pieces were laid out with the bitmap canvas's own
  // measures.
  EXPECT_EQ(xs[1] - xs[0], measure.TextWidth("siddham"));
  EXPECT_EQ(xs[2] - xs[1], measure.TextWidth(" == "));
}

TEST_F(OutputTest, ABitmapThatCannotBeWrittenStopsTheExport) {
  FillThreePages();
  title_ = "t";
  // The second page fails to save, so the third page is never attempted and the error names
  // t2.bmp.
  out_.fail_at = 1;
  cmd_.PrintToBmpExecute();
  EXPECT_EQ(out_.saved.size(), 1u);
  EXPECT_EQ(out_.errors, std::vector<std::string>{"创建文件:t2.bmp失败"});
}

TEST_F(OutputTest, PrintLeavesPicturesOutAndUsesTheDialogsCopies) {
  cmd_.BitBtn5Click();
  EXPECT_EQ(out_.print_dialogs, 0) << "an empty view shows no dialog";

  FillThreePages();
  out_.cancel = true;
  cmd_.BitBtn5Click();
  EXPECT_TRUE(printer_.log.empty());

  out_.cancel = false;
  out_.copies = 2;
  cmd_.BitBtn5Click();
  EXPECT_EQ(printer_.title, G("Mireth->打印"));
  // Not collated on a printer that does not copy: each page twice in a row.
  EXPECT_EQ(printer_.page_draws, 6);
  // Print formats without dvdoImages, so no picture reaches the printer page.
  for (const auto& l : printer_.page.log) EXPECT_EQ(l.rfind("stretch pic", 0), std::string::npos);
  EXPECT_TRUE(out_.errors.empty());

  printer_.fail_begin = true;
  cmd_.BitBtn5Click();
  // The printer's failure text reaches ShowError as it is.
  EXPECT_EQ(out_.errors, std::vector<std::string>{"no printer"});
}

TEST_F(OutputTest, SaveWritesTheViewsTextWithCrLf) {
  testing::TempDir dir;
  out_.path = dir / "out.txt";
  cmd_.BitBtn6Click();
  EXPECT_TRUE(out_.suggestions.empty()) << "an empty view shows no dialog";

  view_.AddFromNewLine("one", 0);
  view_.AddBreak();
  view_.AddFromNewLine("two", 0);
  // ':' is dropped by SanitizeFileName, then FileSystemName turns the unconvertible 0xFF into '?',
  // giving "a?b".
  title_ = "a\xFF:b";
  out_.cancel = true;
  cmd_.BitBtn6Click();
  EXPECT_FALSE(FileExists(out_.path));

  out_.cancel = false;
  cmd_.BitBtn6Click();
  EXPECT_EQ(out_.suggestions.back(), "a?b");
  // The first line's own new line gives the leading CRLF, and the break becomes kSaveLineWidth
  // (100) dashes.
  EXPECT_EQ(ReadWholeFile(out_.path).value(), "\r\none\r\n" + std::string(100, '-') + "\r\ntwo");

  // The folder does not exist, so SaveText fails and the error text carries the path.
  out_.path = dir / "missing/out.txt";
  cmd_.BitBtn6Click();
  ASSERT_EQ(out_.errors.size(), 1u);
  EXPECT_NE(out_.errors[0].find("missing/out.txt"), std::string::npos);
}

TEST_F(OutputTest, CopyIsOfferedOnlyWithASelection) {
  view_.AddFromNewLine("abc", 0);
  view_.Format();
  EXPECT_FALSE(cmd_.PopupMenu1Popup());
  cmd_.PopMenu_SelectAllClick();
  EXPECT_TRUE(cmd_.PopupMenu1Popup());
  cmd_.PopMenu_CopyClick();
  EXPECT_EQ(host_.clipboard, "abc");
}

}  // namespace
}  // namespace mireth
