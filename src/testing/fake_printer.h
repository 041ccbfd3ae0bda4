// Fakes of the printing ports: a small printer on the fixed-width canvas
// that logs its job, and a bitmap with a logging canvas.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "docview/print.h"
#include "testing/fake_canvas.h"

namespace mireth::testing {

// A printer of 1000 x 1000 pixels on 200 x 200 mm (5 px per mm) at twice
// the screen's resolution: 20 mm margins are 100 px, the text area 800 x
// 800, a 10-point one-byte character 20 px wide and its line 27 px high.
class FakePrinter : public docview::PrinterPort {
 public:
  FakePrinter() {
    measure.device_ppi = 192;
    page.device_ppi = 192;
  }
  int PageWidthPx() override { return 1000; }
  int PageHeightPx() override { return 1000; }
  double PageWidthMM() override { return 200; }
  double PageHeightMM() override { return 200; }
  docview::Canvas& MeasureCanvas() override { return measure; }
  bool CanCopy() override { return can_copy; }
  int Copies() override { return copies; }
  void SetCopies(int n) override {
    copies = n;
    log.push_back("copies " + std::to_string(n));
  }
  void SetTitle(const std::string& t) override { title = t; }
  Status BeginDoc() override {
    if (fail_begin) return Status::IOError("no printer");
    log.push_back("begin");
    return Status::Ok();
  }
  Status NewPage() override {
    log.push_back("newpage");
    return Status::Ok();
  }
  Status EndDoc() override {
    log.push_back("end");
    return Status::Ok();
  }
  docview::Canvas& PageCanvas() override {
    // One mark per page drawn: the first text of the page.
    page_draws++;
    return page;
  }

  FakeCanvas measure, page;
  bool can_copy = false, fail_begin = false;
  int copies = 7;
  int page_draws = 0;
  std::string title;
  std::vector<std::string> log;
};

class FakeBitmap : public docview::BitmapPort {
 public:
  int Width() override { return w; }
  int Height() override { return h; }
  void SetSize(int width, int height) override {
    w = width;
    h = height;
    resized++;
  }
  docview::Canvas& BitmapCanvas() override { return canvas; }
  int w = 0, h = 0, resized = 0;
  FakeCanvas canvas;
};

}  // namespace mireth::testing
