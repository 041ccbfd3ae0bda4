/*
 * Checks QtCanvas against Qt's own measuring and drawing. The measuring tests cover fit counts
 * against widths, widths and metrics against QFontMetricsF, and scaling with the device's
 * resolution. The drawing tests cover where text, lines, fills and pictures land, pixel equality
 * of the glyph-run and blended paths with QPainter::drawText, glyph codes, and colour mapping.
 * Every test calls TestApp before building a canvas, because the constructor reads the palette,
 * the screen resolution and the drawable-code test only once a GUI application instance exists.
 */
#include "qt/qt_canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "base/gbk.h"
#include "qt/gbk_qt.h"
#include "qt/qt_test_app.h"

namespace mireth::qt {
namespace {

using docview::Rect;

// The CJK face most tests select; the canvas uses whatever face Qt resolves this name to.
const std::string kCjk = "WenQuanYi Micro Hei";

// Turns a UTF-8 literal into the GBK bytes that every canvas call takes.
std::string G(const char* utf8) { return QStringToGbk(QString::fromUtf8(utf8)); }

struct Font {
  std::string name;
  int size;
  uint8_t style;
};

// The last text ends in a lone lead byte, which CodeAt reads as a one-byte code (b << 8) and which
// must still fit or not as one unit.
TEST(QtCanvasMeasure, FitNeverSplitsACharacterAndAgreesWithWidths) {
  TestApp();
  QtCanvas c;
  const std::string texts[] = {
      G("菩提萨埵意译为觉有情"), "Bodhisattva, a being set on awakening",
      G("梵语 Bodhisattva 之略称，全称菩提萨埵 (bodhi + sattva)。"),
      G("ＡＢ全角ｘ") + "\xC6",  // ends in a lone lead byte
  };
  const Font fonts[] = {
      {kCjk, 12, 0}, {"Arial", 10, docview::kFontBold}, {kCjk, 9, docview::kFontItalic}};
  for (const Font& f : fonts) {
    c.SelectFont(f.name, f.size, f.style, docview::kDefaultCharset);
    for (const std::string& t : texts) {
      int full = c.TextWidth(t);
      ASSERT_GT(full, 0);
      // Sweeps every width from -1 to just past the full width, so each point where one more
      // character tips the rounded sum over the width is crossed.
      for (int w = -1; w <= full + 3; ++w) {
        size_t n = c.FitBytes(t, w);
        SCOPED_TRACE(t + " @" + std::to_string(w) + " fit " + std::to_string(n));
        ASSERT_LE(n, t.size());
        EXPECT_TRUE(n == t.size() || gbk::IsCharStart(t, n));
        if (w <= 0) {
          EXPECT_EQ(n, 0u);
        }
        // A width of -1 fits nothing, so the bound is taken as zero there.
        EXPECT_LE(c.TextWidth(std::string_view(t).substr(0, n)), std::max(w, 0));
        if (n < t.size()) {
          size_t next = n + gbk::CharLen(t, n);
          // The fit is maximal: the bytes fitted plus the next whole character are wider than w.
          EXPECT_GT(c.TextWidth(std::string_view(t).substr(0, next)), w);
        }
      }
      // TextWidth and FitBytes round the same running sum, so the full width always fits every
      // byte.
      EXPECT_EQ(c.FitBytes(t, full), t.size());
    }
  }
}

TEST(QtCanvasMeasure, WidthsAndMetricsAreQtsOwn) {
  TestApp();
  QtCanvas c;
  c.SelectFont(kCjk, 12, 0, docview::kDefaultCharset);
  QFont qf = c.CurrentFont();
  // SelectFont converts points to pixels itself; at 96 ppi, 12 pt gives qRound(16.0) = 16 pixels.
  EXPECT_EQ(qf.pixelSize(), qRound(12 * c.DevicePpiY() / 72.0));
  QFontMetricsF fm(qf);
  for (const std::string& t :
       {G("菩提萨埵"), std::string("Bodhisattva sattva"), G("全称菩提萨埵 (bodhi + sattva)。")}) {
    // Within one pixel only, because the canvas rounds a sum of per-character advances with
    // kerning and shaping turned off.
    EXPECT_NEAR(c.TextWidth(t), fm.horizontalAdvance(GbkToQString(t)), 1.0) << t;
  }
  auto m = c.Metrics();
  QFontMetrics im(qf);
  EXPECT_EQ(m.ascent, im.ascent());
  EXPECT_EQ(m.descent, im.descent());
  EXPECT_EQ(c.TextHeight("x"), m.ascent + m.descent);
  // TextHeight ignores its text, so even an empty string has the font's full height.
  EXPECT_EQ(c.TextHeight(""), m.ascent + m.descent);
  // Switching fonts and back gives the first font's measures again.
  int w = c.TextWidth(G("菩萨"));
  // A new size makes a new cache entry. Reselecting 12 pt then finds the first entry by name,
  // size, style and charset, with its stored advances.
  c.SelectFont(kCjk, 24, 0, docview::kDefaultCharset);
  EXPECT_GT(c.TextWidth(G("菩萨")), w + w / 2);
  c.SelectFont(kCjk, 12, 0, docview::kDefaultCharset);
  EXPECT_EQ(c.TextWidth(G("菩萨")), w);
}

TEST(QtCanvasMeasure, DeviceResolutionScalesFonts) {
  TestApp();
  QImage printer(10, 10, QImage::Format_RGB32);
  const int dpi = 4 * 96;
  // logicalDpi follows the image's dots per metre, so 384 dpi is 384 / 0.0254 dots per metre.
  printer.setDotsPerMeterX(qRound(dpi / 0.0254));
  printer.setDotsPerMeterY(qRound(dpi / 0.0254));
  QtCanvas screen, device(&printer);
  EXPECT_EQ(device.DevicePpiY(), dpi);
  EXPECT_EQ(device.ScreenPpiY(), screen.ScreenPpiY());
  for (QtCanvas* c : {&screen, &device}) c->SelectFont(kCjk, 12, 0, docview::kDefaultCharset);
  std::string t = G("菩提萨埵 Bodhisattva");
  double ratio = double(dpi) / screen.DevicePpiX();
  // An 8% tolerance, because each font's pixel size is rounded separately and glyph advances do
  // not scale exactly.
  EXPECT_NEAR(device.TextWidth(t), screen.TextWidth(t) * ratio, screen.TextWidth(t) * ratio * 0.08);
}

// Bounding box of the pixels that differ from `bg`.
QRect Ink(const QImage& img, QRgb bg) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != bg) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(QtCanvasDraw, TextLinesAndFillsLandWhereTheViewPutsThem) {
  TestApp();
  QtCanvas c;
  QImage img(300, 60, QImage::Format_RGB32);
  const QRgb white = qRgb(255, 255, 255);
  std::string t = G("菩萨 Bodhi");
  c.SelectFont(kCjk, 12, 0, docview::kDefaultCharset);
  int w = c.TextWidth(t), h = c.TextHeight(t);

  img.fill(white);
  {
    QPainter p(&img);
    c.SetPainter(&p);
    c.DrawText(20, 10, t, docview::clBlack, false, 0);
    c.SetPainter(nullptr);
  }
  QRect ink = Ink(img, white);
  ASSERT_FALSE(ink.isEmpty());
  // The box allows one pixel before the cell and a little after it, for antialiased edges that
  // overhang the measured cell.
  EXPECT_TRUE(QRect(19, 9, w + 3, h + 2).contains(ink))
      << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
  EXPECT_GT(ink.width(), w * 3 / 4);

  // Opaque text fills exactly its cell first; explicit colours are 0x00BBGGRR.
  img.fill(white);
  {
    QPainter p(&img);
    c.SetPainter(&p);
    // With 0x00BBGGRR, 0x0000FF is red. White text on that red fill leaves the cell's corner
    // pixels red, and nothing is drawn outside the cell.
    c.DrawText(20, 10, t, docview::clWhite, true, 0x0000FF);
    c.SetPainter(nullptr);
  }
  EXPECT_EQ(Ink(img, white).united(QRect(20, 10, w, h)), QRect(20, 10, w, h));
  EXPECT_EQ(img.pixel(20, 10), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(20 + w - 1, 10 + h - 1), qRgb(255, 0, 0));

  // Lines leave out their end point; fills leave out right and bottom.
  img.fill(white);
  {
    QPainter p(&img);
    c.SetPainter(&p);
    // A horizontal line becomes a fill from x 2 with width 8, so pixels 2 to 9 are drawn and 10 is
    // left.
    c.Line(2, 5, 10, 5, docview::clBlack);
    // Going upward, the fill starts at min(30, 21) = 21 with height 10, so rows 21 to 30 are drawn
    // and 20 is left.
    c.Line(40, 30, 40, 20, docview::clBlack);
    c.FillRect(Rect{100, 20, 110, 25}, docview::clGreen);
    c.SetPainter(nullptr);
  }
  EXPECT_EQ(img.pixel(2, 5), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(9, 5), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(10, 5), white);
  EXPECT_EQ(img.pixel(40, 30), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(40, 20), white);
  EXPECT_EQ(img.pixel(40, 21), qRgb(0, 0, 0));
  // The crop from x 60 leaves out both lines, so only the 10 by 5 fill of Rect{100, 20, 110, 25}
  // remains.
  EXPECT_EQ(Ink(img.copy(60, 0, 240, 60), white).translated(60, 0), QRect(100, 20, 10, 5));
  EXPECT_EQ(img.pixel(100, 20), qRgb(0, 128, 0));
}

// Text is drawn glyph by glyph from a per-character cache; every pixel must
// match Qt's own drawing of the same string in the same font, fallback
// faces, decorations and characters without a glyph included.
TEST(QtCanvasDraw, TextPixelsMatchQtsOwnDrawing) {
  TestApp();
  QtCanvas c;
  const std::string texts[] = {
      G("菩提萨埵意译为觉有情"),
      "Bodhisattva, a being set on awakening",
      G("梵语 Bodhisattva 之略称，全称菩提萨埵 (bodhi + sattva)。"),
      G("ＡＢ全角ｘ αβγ абв ①②"),
      "\x81\x5B\x8F\x5D\xAA\x5B" + G("佛陀") + "\t",  // rare codes, a trap pair, a tab
      G("【佛陀】FROM:【测】"),
      G("全角") + "\xC6",  // ends in a lone lead byte
  };
  // Underlined and struck-out fonts make DrawText hand the whole string to Qt; the others take the
  // glyph paths.
  const Font fonts[] = {{kCjk, 12, 0},
                        {kCjk, 9, docview::kFontUnderline},
                        {"Arial", 10, docview::kFontBold},
                        {"Arial", 10, docview::kFontStrikeOut},
                        {kCjk, 10, docview::kFontStrikeOut},
                        {"Arial", 10, docview::kFontUnderline},
                        {kCjk, 11, docview::kFontItalic}};
  const QRgb white = qRgb(255, 255, 255);
  // The painter as it comes, clipped through the text, moved, scaled (which
  // Qt must draw), on a transparent image.
  enum Setup { kPlain, kClipped, kMoved, kScaled, kTransparent };
  // Both fast ways, each where it applies; Qt's own drawing is the reference.
  for (auto drawing : {QtCanvas::TextDrawing::kGlyphRuns, QtCanvas::TextDrawing::kBlend}) {
    // The drawing mode takes effect at SetPainter, which runs again for each image below.
    c.SetTextDrawing(drawing);
    SCOPED_TRACE(drawing == QtCanvas::TextDrawing::kBlend ? "blended" : "glyph runs");
    for (const Font& f : fonts) {
      c.SelectFont(f.name, f.size, f.style, docview::kDefaultCharset);
      for (const std::string& t : texts) {
        for (Setup setup : {kPlain, kClipped, kMoved, kScaled, kTransparent}) {
          const auto format =
              setup == kTransparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
          QImage ours(700, 40, format), qts(700, 40, format);
          ours.fill(setup == kTransparent ? QColor(Qt::transparent) : QColor(white));
          qts.fill(setup == kTransparent ? QColor(Qt::transparent) : QColor(white));
          auto set_up = [&](QPainter& p) {
            if (setup == kClipped) p.setClipRect(QRect(30, 9, 113, 11));
            if (setup == kMoved) p.translate(-10, -2);  // the first glyph half off the image
            if (setup == kScaled) p.scale(1.5, 1);
          };
          {
            QPainter p(&ours);
            set_up(p);
            c.SetPainter(&p);
            // Through ToQColor, 0x804020 is red 0x20, green 0x40 and blue 0x80, the same as the
            // reference pen.
            c.DrawText(7, 5, t, 0x804020, false, 0);
            c.SetPainter(nullptr);
          }
          {
            QPainter p(&qts);
            set_up(p);
            p.setFont(c.CurrentFont());
            p.setPen(QColor(0x20, 0x40, 0x80));
            // The reference baseline is y plus the ascent, the origin DrawText uses.
            p.drawText(QPointF(7, 5 + c.Metrics().ascent), GbkToQString(t));
          }
          // On the transparent image the white-based ink box means nothing, so only the comparison
          // applies.
          if (setup != kTransparent) {
            ASSERT_FALSE(Ink(qts, white).isEmpty());
          }
          EXPECT_TRUE(ours == qts) << f.name << " " << f.size << " style " << int(f.style)
                                   << " setup " << setup << ": " << QStringToGbk(GbkToQString(t));
        }
      }
    }
  }
}

// A code for a character GBK lacks is text: measured as the character, never
// cut, and drawn from a font that has it in the content colour on any
// background, at 1x and 2x exactly as Qt draws the character itself.
// MIRETH_SCREENSHOT_DIR, when set, receives the two images.
TEST(QtCanvasDraw, GlyphCodesAreDrawnAsTextAtEveryScale) {
  TestApp();
  // FontsHaveChar asks Qt's fallback once per character and caches the answer.
  if (!FontsHaveChar(0x3400)) GTEST_SKIP() << "no installed font has U+3400 (fonts-hanazono)";
  EXPECT_FALSE(FontsHaveChar(0x10FFFD));  // a private-use character no font has
  QtCanvas c;
  c.SelectFont(kCjk, 16, 0, docview::kDefaultCharset);
  const std::string fo = G("佛"), text = fo + "[U+3400]" + G("法");
  const QString drawn = QString::fromUtf8("佛\xE3\x90\x80法");
  const QFontMetricsF fm(c.CurrentFont());
  const int fo_w = c.TextWidth(fo);
  const int char_w = c.TextWidth("[U+3400]");
  EXPECT_EQ(char_w, std::lround(fm.horizontalAdvance(QString::fromUtf8("\xE3\x90\x80"))));
  // This holds only because the code is measured as its single character, not as the bytes it is
  // written with.
  EXPECT_LT(char_w, c.TextWidth("[U+340]"));  // not as written
  // One pixel short of the code's width stops the fit before the code, so a code is never split.
  // The exact width takes all eight of its bytes.
  EXPECT_EQ(c.FitBytes(text, fo_w + char_w - 1), fo.size());
  EXPECT_EQ(c.FitBytes(text, fo_w + char_w), fo.size() + 8);
  // Only the upper-case form that some font can draw is replaced; the others stay as written.
  EXPECT_EQ(DrawnText("[U+3400][U+10FFFD][u+3400]"),
            QString::fromUtf8("\xE3\x90\x80[U+10FFFD][u+3400]"));

  const QRgb background = qRgb(30, 90, 40), content = qRgb(250, 0, 0);
  // At ratio 2, SetPainter turns blending off, so glyph runs must still match Qt at that scale.
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    const QSize size(static_cast<int>(160 * dpr), static_cast<int>(40 * dpr));
    QImage ours(size, QImage::Format_RGB32), qts(size, QImage::Format_RGB32);
    for (QImage* img : {&ours, &qts}) {
      img->setDevicePixelRatio(dpr);
      img->fill(background);
    }
    {
      QPainter p(&ours);
      c.SetPainter(&p);
      // 0x0000FA is red 250, the content colour given to the reference pen.
      c.DrawText(5, 5, text, 0x0000FA, false, 0);
      c.SetPainter(nullptr);
    }
    {
      QPainter p(&qts);
      p.setFont(c.CurrentFont());
      p.setPen(QColor(content));
      p.drawText(QPointF(5, 5 + c.Metrics().ascent), drawn);
    }
    EXPECT_TRUE(ours == qts);
    // The character's own box holds strokes in the content colour itself.
    int solid = 0;
    // The code's cell in device pixels is its canvas position times the ratio.
    const int x0 = static_cast<int>((5 + fo_w) * dpr),
              x1 = static_cast<int>((5 + fo_w + char_w) * dpr);
    for (int y = 0; y < size.height(); ++y)
      for (int x = x0; x < x1; ++x) solid += ours.pixel(x, y) == content;
    // The threshold grows with the pixel area, which is the ratio squared.
    EXPECT_GT(solid, 10 * dpr * dpr);
    if (const char* dir = std::getenv("MIRETH_SCREENSHOT_DIR"))
      ours.save(QString::fromUtf8(dir) + QString("/glyph-code-%1x.png").arg(dpr));
  }
}

TEST(QtCanvasDraw, PicturesDrawAtSizeAndStretch) {
  TestApp();
  QtCanvas c;
  QImage red(4, 3, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  // A QtPicture is not transparent unless it is made so.
  QtPicture pic(red);
  QImage img(50, 50, QImage::Format_RGB32);
  img.fill(qRgb(255, 255, 255));
  {
    QPainter p(&img);
    c.SetPainter(&p);
    c.DrawPicture(5, 6, pic);
    // Rect{20, 20, 40, 30} stretches the 4 by 3 image to 20 by 10. Together with the picture at
    // (5, 6), the ink spans (5, 6) to (39, 29), which is 35 by 24.
    c.StretchPicture(Rect{20, 20, 40, 30}, pic);
    c.SetPainter(nullptr);
  }
  QRect ink = Ink(img, qRgb(255, 255, 255));
  EXPECT_EQ(Ink(img.copy(0, 0, 15, 15), qRgb(255, 255, 255)), QRect(5, 6, 4, 3));
  EXPECT_EQ(ink, QRect(5, 6, 35, 24));
  EXPECT_EQ(img.pixel(39, 29), qRgb(255, 0, 0));
}

TEST(QtCanvasColor, ExplicitSystemAndNone) {
  TestApp();
  QPalette pal;
  // Only the palette roles the cases read are set; explicit colours ignore the palette.
  pal.setColor(QPalette::Base, QColor(1, 2, 3));
  pal.setColor(QPalette::Text, QColor(4, 5, 6));
  pal.setColor(QPalette::Highlight, QColor(7, 8, 9));
  pal.setColor(QPalette::HighlightedText, QColor(10, 11, 12));
  struct Case {
    docview::TColor c;
    QColor q;
  } cases[] = {
      {docview::clBlue, QColor(0, 0, 255)},    {docview::clMaroon, QColor(128, 0, 0)},
      {docview::clWindow, QColor(1, 2, 3)},    {docview::clWindowText, QColor(4, 5, 6)},
      {docview::clHighlight, QColor(7, 8, 9)}, {docview::clHighlightText, QColor(10, 11, 12)},
  };
  for (const auto& k : cases) EXPECT_EQ(ToQColor(k.c, pal), k.q) << std::hex << k.c;
  // clNone maps to an invalid colour, which the drawing calls take as "draw nothing".
  EXPECT_FALSE(ToQColor(docview::clNone, pal).isValid());
}

}  // namespace
}  // namespace mireth::qt
