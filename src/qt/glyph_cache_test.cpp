#include "qt/glyph_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "qt/blend.h"
#include "qt/gbk_qt.h"
#include "qt/qt_canvas.h"
#include "qt/qt_test_app.h"
#include "testing/gbk_text.h"

namespace mireth::qt {
namespace {

using testing::G;
using testing::U;

const std::string kCjk = "WenQuanYi Micro Hei";
constexpr int kPen = 20, kBaseline = 30;

unsigned CodeOf(const std::string& gbk) {
  const auto b = [&](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(gbk[i]));
  };
  return gbk.size() == 1 ? b(0) : b(0) << 8 | b(1);
}

// The canvas's font for a name, size and style.
QFont CanvasFont(const std::string& name, int size, uint8_t style) {
  QtCanvas c;
  c.SelectFont(name, size, style, docview::kDefaultCharset);
  return c.CurrentFont();
}

QImage Blank(QImage::Format format) {
  QImage img(90, 50, format);
  img.fill(format == QImage::Format_RGB32 ? QColor(255, 250, 240) : QColor(Qt::transparent));
  return img;
}

// Qt's own drawing of the character with the pen frac64/64 right of kPen.
QImage QtsDrawing(const QFont& font, const std::string& ch, int frac64, QImage::Format format,
                  QRgb color) {
  QImage img = Blank(format);
  QPainter p(&img);
  p.setFont(font);
  p.setPen(QColor::fromRgba(color));
  p.drawText(QPointF(kPen + frac64 / 64.0, kBaseline), GbkToQString(ch));
  return img;
}

// The cached mask blended where Qt would put the glyph; a null image when
// the cache leaves the glyph to Qt.
QImage Blended(GlyphCache& cache, const std::string& ch, int frac64, QImage::Format format,
               QRgb color) {
  const GlyphCache::Mask* m = cache.MaskOf(CodeOf(ch), frac64, format);
  if (!m || !m->direct) return QImage();
  QImage img = Blank(format);
  for (int row = 0; row < m->height; ++row) {
    auto* d = reinterpret_cast<uint32_t*>(img.scanLine(kBaseline + m->top + row)) + kPen + m->left;
    blend::Row(d, cache.Coverage(*m) + row * m->width, m->width, color);
  }
  return img;
}

// The cache learns which subpixel positions Qt draws alike from the first
// glyphs it meets; every position of every glyph must then blend to Qt's
// own pixels, fallback faces (a hanzi in Arial) and both image formats
// included.
TEST(GlyphCache, MasksBlendToQtsPixelsAtEverySubpixelPosition) {
  TestApp();
  struct Font {
    std::string name;
    int size;
    uint8_t style;
  };
  const Font fonts[] = {
      {kCjk, 12, 0}, {"Arial", 10, docview::kFontBold}, {kCjk, 9, docview::kFontItalic}};
  const std::string chars[] = {"A", "g", G("菩"), G("，"), G("α")};
  const QRgb color = qRgb(0x20, 0x40, 0x80);
  for (const Font& f : fonts) {
    const QFont font = CanvasFont(f.name, f.size, f.style);
    GlyphCache cache(font);
    for (const std::string& ch : chars) {
      ASSERT_GE(cache.GlyphOf(CodeOf(ch)).face, 0) << f.name << " " << U(ch);
      for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (int frac = 0; frac < 64; ++frac) {
          const QImage ours = Blended(cache, ch, frac, format, color);
          ASSERT_FALSE(ours.isNull()) << f.name << " " << U(ch);
          ASSERT_TRUE(ours == QtsDrawing(font, ch, frac, format, color))
              << f.name << " " << f.size << " " << U(ch) << " at " << frac << "/64, format "
              << format;
        }
      }
    }
  }
}

// Past its limit the cache drops every mask and starts again; what it hands
// out afterwards is still right, and it stays near the limit.
TEST(GlyphCache, StartsAgainPastItsLimit) {
  TestApp();
  const QFont font = CanvasFont(kCjk, 12, 0);
  GlyphCache cache(font);
  const size_t em = static_cast<size_t>(font.pixelSize());
  const QRgb color = qRgb(0, 0, 0);
  // The first two glyphs with ink are drawn at every 64th to learn the
  // steps; the limit holds after that.
  const std::string first = G("佛");
  ASSERT_TRUE(Blended(cache, first, 5, QImage::Format_RGB32, color) ==
              QtsDrawing(font, first, 5, QImage::Format_RGB32, color));
  ASSERT_NE(cache.MaskOf(CodeOf(G("法")), 0, QImage::Format_RGB32), nullptr);
  const size_t limit = 4096;
  cache.SetCoverageLimitForTesting(limit);
  // Level-one hanzi, two bytes each, at a few positions.
  for (unsigned lead = 0xB0; lead < 0xB8; ++lead) {
    for (unsigned trail = 0xA1; trail < 0xFE; trail += 3) {
      std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
      const int frac = static_cast<int>(trail % 64);
      ASSERT_NE(cache.MaskOf(CodeOf(ch), frac, QImage::Format_RGB32), nullptr);
      ASSERT_LE(cache.CoverageBytes(), limit + 4 * em * em) << U(ch);
    }
  }
  // Drawn before the cache started again, drawn again now.
  EXPECT_TRUE(Blended(cache, first, 5, QImage::Format_RGB32, color) ==
              QtsDrawing(font, first, 5, QImage::Format_RGB32, color));
  const std::string last = G("菩");
  EXPECT_TRUE(Blended(cache, last, 40, QImage::Format_RGB32, color) ==
              QtsDrawing(font, last, 40, QImage::Format_RGB32, color));
}

}  // namespace
}  // namespace mireth::qt
