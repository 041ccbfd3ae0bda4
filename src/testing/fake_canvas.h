// Fakes of the view's ports for tests: a fixed-width canvas that makes
// layout exact and logs what is drawn, a picture of a given size, and a host
// that records what the view asks of the screen.
//
// Font model of the canvas, for a font of s points (at equal screen and
// device resolution): a one-byte character is s pixels wide, a two-byte
// character 2*s; ascent s, descent s/4, external leading s/10 (integer
// division), cell height ascent + descent. A 10-point font: 10 / 20 wide,
// ascent 10, descent 2, leading 1, height 12. A device resolution above the
// screen's scales every size by device/screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docview/canvas.h"

namespace mireth::testing {

using docview::Rect;
using docview::TColor;

class FakePicture : public docview::Picture {
 public:
  FakePicture(int w, int h, std::string name = "pic", bool transparent = false)
      : w_(w), h_(h), name_(std::move(name)), transparent_(transparent) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  bool Transparent() const override { return transparent_; }
  const std::string& Name() const { return name_; }

 private:
  int w_, h_;
  std::string name_;
  bool transparent_;
};

class FakeCanvas : public docview::Canvas {
 public:
  void SelectFont(std::string_view name, int size_pt, uint8_t style, uint8_t charset) override;
  docview::FontMetrics Metrics() override;
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  size_t FitBytes(std::string_view text, int width) override;

  int ScreenPpiX() override { return screen_ppi; }
  int ScreenPpiY() override { return screen_ppi; }
  int DevicePpiX() override { return device_ppi; }
  int DevicePpiY() override { return device_ppi; }

  void DrawText(int x, int y, std::string_view text, TColor color, bool opaque,
                TColor background) override;
  void FillRect(const Rect& r, TColor color) override;
  void Line(int x1, int y1, int x2, int y2, TColor color) override;
  void DrawPicture(int x, int y, const docview::Picture& pic) override;
  void StretchPicture(const Rect& r, const docview::Picture& pic) override;

  int screen_ppi = 96;
  int device_ppi = 96;
  bool record = true;  // off for benchmarks: only counts

  // One line per call, e.g. "text 5,0 \"abc\" c=8000 op=0",
  // "fill 0,0,100,50 c=80000005", "line 10,5-90,5 c=80000008",
  // "pic pic 5,20", "stretch pic 6,1,10,12".
  std::vector<std::string> log;
  long calls = 0;
  // Current font, as selected.
  std::string font_name;
  int font_size = 0;
  uint8_t font_style = 0;
  long text_bytes_measured = 0;

 private:
  int Unit() const;  // pixels of a one-byte character
  void Record(std::string s);
};

class FakeHost : public docview::ViewHost {
 public:
  FakeHost(int w, int h) : width(w), height(h) {}
  int ClientWidth() override;
  int ClientHeight() override;
  docview::Canvas& LayoutCanvas() override { return layout_canvas ? *layout_canvas : canvas; }
  void Invalidate(const Rect& r) override { invalidated.push_back(r); }
  void InvalidateAll() override { invalidated_all++; }
  void Update() override { updates++; }
  void ScrollContent(int dx, int dy) override { scrolls.push_back({dx, dy}); }
  void SetScrollBars(const docview::ScrollBarState& v, const docview::ScrollBarState& h) override {
    vbar = v;
    hbar = h;
    bar_sets++;
  }
  void SetCursorShape(docview::CursorShape c) override { cursor = c; }
  void StartTimer(int ms) override { timer_ms = ms; }
  void StopTimer() override { timer_ms = 0; }
  void SetClipboardText(std::string_view t) override {
    clipboard = std::string(t);
    clipboard_sets++;
  }
  void ClearLog() {
    invalidated.clear();
    invalidated_all = updates = 0;
    scrolls.clear();
  }

  int width, height;
  // When > 0, an enabled horizontal bar takes this many pixels of the
  // client height (a toolkit that hides disabled bars).
  int hbar_space = 0;
  FakeCanvas canvas;
  docview::Canvas* layout_canvas = nullptr;  // measures instead of `canvas` when set
  std::vector<Rect> invalidated;
  int invalidated_all = 0;
  int updates = 0;
  struct Scroll {
    int dx, dy;
  };
  std::vector<Scroll> scrolls;
  docview::ScrollBarState vbar, hbar;
  int bar_sets = 0;
  docview::CursorShape cursor = docview::CursorShape::kIBeam;
  int timer_ms = 0;
  std::string clipboard;
  int clipboard_sets = 0;
};

}  // namespace mireth::testing
