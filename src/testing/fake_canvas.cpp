/*
 * Implements the fake canvas's fixed-width font model, its draw log and the fake host's client
 * size. Every measure comes from Unit, so widths, fits and metrics agree with one another. Each
 * draw call either formats a log line through Record or, with recording off, only bumps the call
 * counter.
 */
#include "testing/fake_canvas.h"

#include <cstdio>

#include "base/gbk.h"

namespace mireth::testing {

namespace {
// Uppercase hex with no prefix or padding: 0xFF logs as "FF".
std::string Hex(TColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(c));
  return buf;
}
}  // namespace

void FakeCanvas::SelectFont(std::string_view name, int size_pt, uint8_t style, uint8_t) {
  font_name = std::string(name);
  font_size = size_pt;
  font_style = style;
}

int FakeCanvas::Unit() const {
  // A size of zero or below, as before any SelectFont, counts as 1. Example: 10 points at device
  // 192 and screen 96 gives 10*192/96 = 20. A non-positive screen_ppi skips scaling.
  int s = font_size > 0 ? font_size : 1;
  return screen_ppi > 0 ? s * device_ppi / screen_ppi : s;
}

docview::FontMetrics FakeCanvas::Metrics() {
  int u = Unit();
  return {u, u / 4, u / 10};
}

int FakeCanvas::TextWidth(std::string_view text) {
  text_bytes_measured += static_cast<long>(text.size());
  int w = 0;
  for (size_t i = 0; i < text.size();) {
    // A character's width is its byte length times the unit, so a two-byte GBK character is twice
    // as wide as a one-byte one.
    size_t n = gbk::CharLen(text, i);
    w += static_cast<int>(n) * Unit();
    i += n;
  }
  return w;
}

int FakeCanvas::TextHeight(std::string_view) {
  auto m = Metrics();
  return m.ascent + m.descent;
}

size_t FakeCanvas::FitBytes(std::string_view text, int width) {
  size_t i = 0;
  int w = 0;
  while (i < text.size()) {
    size_t n = gbk::CharLen(text, i);
    int cw = static_cast<int>(n) * Unit();
    // Stops before the first character that would overflow. At unit 10, "ab" followed by a
    // two-byte character in width 35 reaches 10, then 20, then 40 > 35, so it returns 2.
    if (w + cw > width) break;
    w += cw;
    i += n;
  }
  // Only the accepted bytes are counted here, while TextWidth counts every byte passed.
  text_bytes_measured += static_cast<long>(i);
  return i;
}

void FakeCanvas::Record(std::string s) {
  calls++;
  if (record) log.push_back(std::move(s));
}

void FakeCanvas::DrawText(int x, int y, std::string_view text, TColor color, bool opaque,
                          TColor background) {
  // With recording off only the count is kept, and no string is formatted.
  if (!record) {
    calls++;
    return;
  }
  std::string s = "text " + std::to_string(x) + "," + std::to_string(y) + " \"" +
                  std::string(text) + "\" c=" + Hex(color);
  if (opaque) s += " bg=" + Hex(background);
  Record(std::move(s));
}

void FakeCanvas::FillRect(const Rect& r, TColor color) {
  if (!record) {
    calls++;
    return;
  }
  Record("fill " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + " c=" + Hex(color));
}

void FakeCanvas::Line(int x1, int y1, int x2, int y2, TColor color) {
  if (!record) {
    calls++;
    return;
  }
  Record("line " + std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
         std::to_string(y2) + " c=" + Hex(color));
}

void FakeCanvas::DrawPicture(int x, int y, const docview::Picture& pic) {
  if (!record) {
    calls++;
    return;
  }
  // Pictures other than FakePicture log their name as "?".
  auto* fp = dynamic_cast<const FakePicture*>(&pic);
  Record("pic " + (fp ? fp->Name() : std::string("?")) + " " + std::to_string(x) + "," +
         std::to_string(y));
}

void FakeCanvas::StretchPicture(const Rect& r, const docview::Picture& pic) {
  if (!record) {
    calls++;
    return;
  }
  auto* fp = dynamic_cast<const FakePicture*>(&pic);
  // The rectangle is logged as left, top, width and height, not as its right and bottom.
  Record("stretch " + (fp ? fp->Name() : std::string("?")) + " " + std::to_string(r.left) + "," +
         std::to_string(r.top) + "," + std::to_string(r.Width()) + "," +
         std::to_string(r.Height()));
}

int FakeHost::ClientWidth() { return width; }

// Height 300, hbar_space 17 and an enabled bar give 283; a disabled bar leaves 300.
int FakeHost::ClientHeight() { return height - (hbar_space > 0 && hbar.enabled ? hbar_space : 0); }

}  // namespace mireth::testing
