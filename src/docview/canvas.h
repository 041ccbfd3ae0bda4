// Ports through which the rich text view reaches a drawing surface and the
// screen. The core never sees a toolkit type; the window (and the tests)
// implement these.
//
// Units: every position and size is in device pixels of the canvas (for the
// screen canvas: screen pixels). Texts are GBK byte strings; every length,
// count and offset counts bytes.
//
// Canvas
//   SelectFont(name, size, style, charset)  makes a font current: typeface,
//       size in points (pixel size follows the device resolution), style bits
//       (kFontBold|kFontItalic|kFontUnderline|kFontStrikeOut), charset byte.
//       All measuring and drawing below uses the current font.
//   Metrics()        ascent, descent and external leading of the current font.
//   TextWidth(s)     advance width of s; TextHeight(s) the height of its cell
//                    (ascent + descent; for an empty s as well).
//   FitBytes(s, w)   how many leading bytes of s fit into w pixels; never
//                    ends between the two bytes of a two-byte character
//                    (a byte >= 0x80 leads one); 0 when nothing fits or w <= 0.
//                    Layout passes the whole rest of a long text: the cost
//                    should follow the bytes that fit, not the string length.
//   ScreenPpiX/Y()   pixels per inch of the screen; DevicePpiX/Y() of this
//                    canvas's device (equal to the screen's for the window).
//   DrawText(x, y, s, color, opaque, background)  draws s with the top-left
//                    of its text cell at (x, y) (baseline at y + ascent);
//                    opaque: fill the cell (TextWidth x TextHeight) with
//                    background first, else leave the background alone.
//   FillRect(r, color)          fills r (right and bottom exclusive).
//   Line(x1, y1, x2, y2, color) one-pixel line, end point excluded.
//   DrawPicture(x, y, pic)      pic at its own size, top-left at (x, y).
//   StretchPicture(r, pic)      pic scaled into r; a transparent picture
//                               lets what is below show through.
//
// Picture: width and height in screen pixels; the canvas that made it
// knows how to draw it (the window downcasts to its own type). The view
// never owns a picture.
//
// ViewHost (the widget that shows a view)
//   ClientWidth/Height()  size of the client area (without scroll bars).
//   LayoutCanvas()        the canvas to measure on (the screen's, or a
//                         printer's for a printing view).
//   Invalidate(r)         mark r (client coordinates) for repaint;
//                         InvalidateAll() the whole client area;
//                         Update() repaint what is marked, now.
//   ScrollContent(dx, dy) move the shown content by dx, dy pixels and mark
//                         the uncovered strip for repaint.
//   SetScrollBars(v, h)   show the vertical and horizontal bar states.
//   SetCursorShape(c)     I-beam over text, pointing hand over jumps.
//   StartTimer(ms)/StopTimer()  the auto-scroll timer; the host calls
//                         TDocView::TimerTick on each tick.
//   SetClipboardText(s)   empty the clipboard and put s (GBK) on it as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mireth::docview {

// 0x00BBGGRR, or a system colour 0x800000nn resolved by the canvas.
using TColor = uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clHighlightText = 0x8000000E;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clWhite = 0xFFFFFF;

inline bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == 0x80000000u; }

// Font style bits, in the order of the style byte.
inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;
inline constexpr uint8_t kFontStrikeOut = 8;
inline constexpr uint8_t kDefaultCharset = 1;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right, bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int external_leading = 0;
};

class Picture {
 public:
  virtual ~Picture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Transparent() const { return false; }
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void SelectFont(std::string_view name, int size_pt, uint8_t style, uint8_t charset) = 0;
  virtual FontMetrics Metrics() = 0;
  virtual int TextWidth(std::string_view text) = 0;
  virtual int TextHeight(std::string_view text) = 0;
  virtual size_t FitBytes(std::string_view text, int width) = 0;

  virtual int ScreenPpiX() = 0;
  virtual int ScreenPpiY() = 0;
  virtual int DevicePpiX() = 0;
  virtual int DevicePpiY() = 0;

  virtual void DrawText(int x, int y, std::string_view text, TColor color, bool opaque,
                        TColor background) = 0;
  virtual void FillRect(const Rect& r, TColor color) = 0;
  virtual void Line(int x1, int y1, int x2, int y2, TColor color) = 0;
  virtual void DrawPicture(int x, int y, const Picture& pic) = 0;
  virtual void StretchPicture(const Rect& r, const Picture& pic) = 0;
};

// State of one scroll bar as the view wants it shown: positions run from
// min to max - page + 1; a disabled bar stays shown (greyed); visible false
// hides it.
struct ScrollBarState {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  bool enabled = false;
  bool visible = true;
  bool operator==(const ScrollBarState&) const = default;
};

enum class CursorShape { kIBeam, kJump };

class ViewHost {
 public:
  virtual ~ViewHost() = default;

  virtual int ClientWidth() = 0;
  virtual int ClientHeight() = 0;
  virtual Canvas& LayoutCanvas() = 0;

  virtual void Invalidate(const Rect& r) = 0;
  virtual void InvalidateAll() = 0;
  virtual void Update() = 0;
  virtual void ScrollContent(int dx, int dy) = 0;
  virtual void SetScrollBars(const ScrollBarState& vertical, const ScrollBarState& horizontal) = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  virtual void StartTimer(int ms) = 0;
  virtual void StopTimer() = 0;
  virtual void SetClipboardText(std::string_view text) = 0;
};

}  // namespace mireth::docview
