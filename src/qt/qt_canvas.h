// The view's canvas on Qt: fonts from QFont, measuring from per-character
// advances, drawing through a QPainter that the caller attaches.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docview/canvas.h"
#include "qt/glyph_cache.h"

class QPainter;
class QPaintDevice;

namespace mireth::qt {

// A picture the canvas can draw: an image and whether its transparent
// pixels let the background show.
class QtPicture : public docview::Picture {
 public:
  explicit QtPicture(QImage image, bool transparent = false)
      : image_(std::move(image)), transparent_(transparent) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  bool Transparent() const override { return transparent_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  bool transparent_;
};

// GBK text as drawn: each glyph code a font can draw becomes its character.
QString DrawnText(std::string_view gbk);
// Whether Qt's font fallback finds an installed font with cp; the test the
// canvas installs for the core once a GUI application runs.
bool FontsHaveChar(char32_t cp);

// System colours resolve against `palette`; clNone gives an invalid colour.
QColor ToQColor(docview::TColor c, const QPalette& palette);

class QtCanvas : public docview::Canvas {
 public:
  // device: where the text will be drawn, for its resolution (a printer);
  // null for the screen.
  explicit QtCanvas(const QPaintDevice* device = nullptr);
  ~QtCanvas() override;

  // Drawing calls need a painter; measuring does not. The painter is not
  // owned and must outlive its attachment. origin: where the canvas's (0, 0)
  // lies on the painter's device. clip: the rectangle, in the painter's
  // coordinates, that the caller clipped a widget's painter to; text is then
  // blended straight into the widget's backing image within it. The
  // painter's transform and clip must stay as they are while attached.
  void SetPainter(QPainter* painter, QPoint origin = QPoint(), QRect clip = QRect());
  void SetPalette(const QPalette& palette) { palette_ = palette; }

  // How text reaches the painter. Each faster way gives Qt's own pixels and
  // is used only where it can (see SetPainter); kQt is the way back to Qt's
  // own drawing, for comparing and for the benchmarks.
  enum class TextDrawing {
    kQt,         // QPainter::drawText for every piece
    kGlyphRuns,  // each character's cached glyph, in runs of one face
    kBlend,      // glyph coverage blended straight into the image (qt/blend.h)
  };
  // Takes effect at the next SetPainter.
  void SetTextDrawing(TextDrawing drawing) { drawing_ = drawing; }

  void SelectFont(std::string_view name, int size_pt, uint8_t style, uint8_t charset) override;
  docview::FontMetrics Metrics() override;
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  size_t FitBytes(std::string_view text, int width) override;

  int ScreenPpiX() override { return screen_ppi_x_; }
  int ScreenPpiY() override { return screen_ppi_y_; }
  int DevicePpiX() override { return device_ppi_x_; }
  int DevicePpiY() override { return device_ppi_y_; }

  void DrawText(int x, int y, std::string_view text, docview::TColor color, bool opaque,
                docview::TColor background) override;
  void FillRect(const docview::Rect& r, docview::TColor color) override;
  void Line(int x1, int y1, int x2, int y2, docview::TColor color) override;
  void DrawPicture(int x, int y, const docview::Picture& pic) override;
  void StretchPicture(const docview::Rect& r, const docview::Picture& pic) override;

  // Forgets every font and width it measured; call after fonts were added
  // to the application, since a name may now resolve to another face.
  void ClearFontCache();

  // The font of the current selection, as drawn (for tests and baselines).
  QFont CurrentFont();

 private:
  struct FontEntry;
  FontEntry& Current();
  // Advance of the character or drawable code at text[i]; len its bytes.
  double UnitAdvance(FontEntry& f, std::string_view text, size_t i, size_t& len);
  double CharAdvance(FontEntry& f, unsigned code);
  void BlendMask(const GlyphCache& cache, const GlyphCache::Mask& m, int x, int y, QRgb color);

  std::vector<std::unique_ptr<FontEntry>> fonts_;
  FontEntry* current_ = nullptr;
  QPainter* painter_ = nullptr;
  const FontEntry* painter_font_ = nullptr;
  int ox_ = 0, oy_ = 0;  // the origin
  TextDrawing drawing_ = TextDrawing::kBlend;
  bool glyph_runs_ = false;
  // Set when glyphs may be blended straight into the painter's image: its
  // pixels, the area they may change, and where the painter's (0, 0) lies.
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  QImage::Format format_ = QImage::Format_Invalid;
  QRect direct_clip_;
  int tx_ = 0, ty_ = 0;
  QPalette palette_;
  QList<quint32> glyph_ids_;  // reused by DrawText
  QList<QPointF> glyph_pos_;
  int screen_ppi_x_ = 96, screen_ppi_y_ = 96;
  int device_ppi_x_ = 96, device_ppi_y_ = 96;
};

}  // namespace mireth::qt
