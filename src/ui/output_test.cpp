/*
 * Tests the output commands over a real view and print driver, with fakes for the printer, bitmaps
 * and dialogs: file names drawn from titles, one bitmap per page, printing with copies, saving the
 * view's text, and copying. FakeOutput records each save suggestion, saved bitmap and error, and
 * can cancel its dialogs or fail a chosen bitmap; the fixture wires the view, printer, fake output
 * and a title getter into one OutputCommands.
 */
#include "ui/output.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/gbk.h"
#include "testing/fake_canvas.h"
#include "testing/fake_printer.h"
#include "testing/temp_dir.h"

namespace mireth {
namespace {

using docview::TDocView;
using testing::FakeBitmap;
using testing::FakePicture;
using testing::FakePrinter;

std::string G(const char* utf8) { return gbk::FromUtf8Lossy(utf8); }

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
  for (const Case& c : cases) EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in;
  // A title that does not convert still gives a name.
  EXPECT_EQ(FileSystemName("ab\xFF"), "ab?");
}

class FakeOutput : public OutputPort {
 public:
  // Hands back the preset copy count; cancel makes both dialogs decline.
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
  std::unique_ptr<docview::BitmapPort> NewBitmap() override {
    return std::make_unique<FakeBitmap>();
  }
  Status SaveBitmap(docview::BitmapPort& b, const std::string& name) override {
    // fail_at is compared with the saves made so far, so fail_at 1 lets the first bitmap through
    // and fails the second.
    if (static_cast<int>(saved.size()) == fail_at) return Status::IOError("disk full");
    auto& fb = static_cast<FakeBitmap&>(b);
    int pictures = 0;
    // Log lines beginning "stretch pic" tag the saved entry with +pic; the log is then cleared so
    // the next page's bitmap is judged on its own drawing.
    for (const auto& l : fb.canvas.log) pictures += l.rfind("stretch pic", 0) == 0;
    saved.push_back(name + " " + std::to_string(fb.w) + "x" + std::to_string(fb.h) +
                    (pictures ? " +pic" : ""));
    fb.canvas.log.clear();
    return Status::Ok();
  }
  void ShowError(const std::string& text) override { errors.push_back(gbk::ToUtf8Lossy(text)); }

  bool cancel = false;
  int copies = 1, print_dialogs = 0, fail_at = -1;
  std::string path;
  std::vector<std::string> suggestions, saved, errors;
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
  // Members are built in declaration order, so print_ and cmd_ can take references to the members
  // above them.
  docview::TDVPrint print_{&printer_};
  FakeOutput out_;
  std::string title_;
  OutputCommands cmd_{view_, print_, out_, [this] { return title_; }};
  FakePicture pic_{40, 30, "pic"};
};

TEST_F(OutputTest, BitmapsAreNamedAfterTheTitleAndKeepPictures) {
  FillThreePages();
  view_.Format();
  title_ = G("阿弥陀佛");
  // Each page becomes a 500 x 500 bitmap named by the title and its page number, and only the
  // first, which holds the picture, is tagged.
  cmd_.PrintToBmpExecute();
  EXPECT_EQ(out_.saved,
            (std::vector<std::string>{"阿弥陀佛1.bmp 500x500 +pic", "阿弥陀佛2.bmp 500x500",
                                      "阿弥陀佛3.bmp 500x500"}));
  EXPECT_TRUE(out_.errors.empty());

  out_.saved.clear();
  // The title's characters that a file name cannot hold are dropped, leaving ABC before the
  // number.
  title_ = "A/B:C?";
  cmd_.PrintToBmpExecute();
  ASSERT_EQ(out_.saved.size(), 3u);
  EXPECT_EQ(out_.saved[0].substr(0, 8), "ABC1.bmp");
}

TEST_F(OutputTest, ABitmapThatCannotBeWrittenStopsTheExport) {
  FillThreePages();
  title_ = "t";
  out_.fail_at = 1;
  // The second save fails, so only one file is written and the error names t2.bmp.
  cmd_.PrintToBmpExecute();
  EXPECT_EQ(out_.saved.size(), 1u);
  EXPECT_EQ(out_.errors, std::vector<std::string>{"创建文件:t2.bmp失败"});
}

TEST_F(OutputTest, PrintLeavesPicturesOutAndUsesTheDialogsCopies) {
  // With no content the command returns before any dialog.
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
  // No page canvas line is a picture stretch, so printing leaves pictures out.
  for (const auto& l : printer_.page.log) EXPECT_EQ(l.rfind("stretch pic", 0), std::string::npos);
  EXPECT_TRUE(out_.errors.empty());

  // A failing BeginDoc reaches ShowError with its status text.
  printer_.fail_begin = true;
  cmd_.BitBtn5Click();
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
  // The title holds a byte that does not convert and a ':'; the suggestion shows the first as ?
  // and drops the second.
  title_ = "a\xFF:b";
  out_.cancel = true;
  cmd_.BitBtn6Click();
  EXPECT_FALSE(FileExists(out_.path));

  out_.cancel = false;
  cmd_.BitBtn6Click();
  EXPECT_EQ(out_.suggestions.back(), "a?b");
  // The file starts with CRLF, ends lines with CRLF and writes the break as 100 dashes on its own
  // line.
  EXPECT_EQ(ReadWholeFile(out_.path).value(), "\r\none\r\n" + std::string(100, '-') + "\r\ntwo");

  // A missing folder makes the write fail, and the error names the path.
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
