#include "qt/qt_canvas.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <cmath>

#include "qt/gbk_qt.h"

namespace mireth::qt {

using docview::TColor;

namespace {

// Advances are kept per GBK code (see GbkCharToUtf16) and summed; a piece's
// width is the rounded sum, so a fit count and the width of the fitted
// bytes always agree, and measuring stays linear in the bytes looked at.
constexpr float kUnknown = -1.0f;

inline unsigned CodeAt(std::string_view s, size_t i, size_t& len) {
  unsigned b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  if (i + 1 < s.size()) {
    len = 2;
    return b << 8 | static_cast<unsigned char>(s[i + 1]);
  }
  len = 1;
  return b << 8;
}

}  // namespace

// How one character is drawn: a glyph of one of the faces the font falls
// back to, nothing (a control character), or only by Qt's own text drawing.
struct QtCanvas::GlyphRef {
  static constexpr int16_t kUnknown = -1, kNothing = -2, kComplex = -3;
  int16_t face = kUnknown;  // index into FontEntry::faces, or one of the above
  uint32_t glyph = 0;
};

struct QtCanvas::FontEntry {
  std::string name;
  int size = 0;
  uint8_t style = 0;
  uint8_t charset = 0;
  QFont font;
  std::unique_ptr<QFontMetricsF> fm;
  docview::FontMetrics metrics;
  std::vector<float> advance;
  // Filled on the first drawing in this font.
  std::vector<GlyphRef> glyphs;
  std::vector<QRawFont> faces;
};

QColor ToQColor(TColor c, const QPalette& pal) {
  if (c == docview::clNone) return QColor();
  if (docview::IsSystemColor(c)) {
    switch (c & 0xFF) {
      case 1:
        return pal.color(QPalette::Window);
      case 5:
        return pal.color(QPalette::Base);
      case 8:
        return pal.color(QPalette::Text);
      case 13:
        return pal.color(QPalette::Highlight);
      case 14:
        return pal.color(QPalette::HighlightedText);
      case 0:
      case 4:
      case 15:
        return pal.color(QPalette::Button);
      case 16:
        return pal.color(QPalette::Dark);
      case 17:
        return pal.color(QPalette::Disabled, QPalette::Text);
      case 18:
        return pal.color(QPalette::ButtonText);
      case 20:
        return pal.color(QPalette::Light);
      case 23:
        return pal.color(QPalette::ToolTipText);
      case 24:
        return pal.color(QPalette::ToolTipBase);
      default:
        return pal.color(QPalette::Text);
    }
  }
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QtCanvas::QtCanvas(const QPaintDevice* device) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    palette_ = app->palette();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      screen_ppi_x_ = qRound(s->logicalDotsPerInchX());
      screen_ppi_y_ = qRound(s->logicalDotsPerInchY());
    }
  }
  if (screen_ppi_x_ <= 0) screen_ppi_x_ = 96;
  if (screen_ppi_y_ <= 0) screen_ppi_y_ = 96;
  device_ppi_x_ = device ? device->logicalDpiX() : screen_ppi_x_;
  device_ppi_y_ = device ? device->logicalDpiY() : screen_ppi_y_;
}

QtCanvas::~QtCanvas() = default;

void QtCanvas::SetPainter(QPainter* painter, QPoint origin) {
  painter_ = painter;
  painter_font_ = nullptr;
  ox_ = origin.x();
  oy_ = origin.y();
  // Glyphs are drawn directly only on the raster engine (the screen and
  // images); a printer keeps Qt's text drawing and the text it embeds.
  glyph_runs_ =
      painter && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
}

void QtCanvas::SelectFont(std::string_view name, int size_pt, uint8_t style, uint8_t charset) {
  for (auto& f : fonts_) {
    if (f->size == size_pt && f->style == style && f->charset == charset && f->name == name) {
      current_ = f.get();
      return;
    }
  }
  auto f = std::make_unique<FontEntry>();
  f->name = std::string(name);
  f->size = size_pt;
  f->style = style;
  f->charset = charset;
  f->font = QFont(GbkToQString(name));
  // Points to pixels here, not by the paint device, so that measuring and
  // drawing agree on any device.
  f->font.setPixelSize(std::max(1, qRound(size_pt * device_ppi_y_ / 72.0)));
  f->font.setBold(style & docview::kFontBold);
  f->font.setItalic(style & docview::kFontItalic);
  f->font.setUnderline(style & docview::kFontUnderline);
  f->font.setStrikeOut(style & docview::kFontStrikeOut);
  // Widths are summed per character, so drawing must not kern or shape.
  f->font.setKerning(false);
  f->font.setStyleStrategy(QFont::PreferNoShaping);
  f->fm = std::make_unique<QFontMetricsF>(f->font);
  QFontMetrics im(f->font);
  f->metrics = {im.ascent(), im.descent(), std::max(0, im.leading())};
  f->advance.assign(0x10000, kUnknown);
  current_ = f.get();
  fonts_.push_back(std::move(f));
}

void QtCanvas::ClearFontCache() {
  current_ = nullptr;
  painter_font_ = nullptr;
  fonts_.clear();
}

QtCanvas::FontEntry& QtCanvas::Current() {
  if (!current_) SelectFont("Arial", 10, 0, docview::kDefaultCharset);
  return *current_;
}

QFont QtCanvas::CurrentFont() { return Current().font; }

double QtCanvas::CharAdvance(FontEntry& f, unsigned code) {
  float a = f.advance[code];
  if (a < 0) {
    a = static_cast<float>(f.fm->horizontalAdvance(QString(QChar(GbkCharToUtf16(code)))));
    if (a < 0) a = 0;
    f.advance[code] = a;
  }
  return a;
}

docview::FontMetrics QtCanvas::Metrics() { return Current().metrics; }

int QtCanvas::TextWidth(std::string_view text) {
  FontEntry& f = Current();
  double sum = 0;
  size_t len;
  for (size_t i = 0; i < text.size(); i += len) sum += CharAdvance(f, CodeAt(text, i, len));
  return static_cast<int>(std::lround(sum));
}

int QtCanvas::TextHeight(std::string_view) {
  const auto& m = Current().metrics;
  return m.ascent + m.descent;
}

size_t QtCanvas::FitBytes(std::string_view text, int width) {
  if (width <= 0) return 0;
  FontEntry& f = Current();
  double sum = 0;
  size_t i = 0, len;
  while (i < text.size()) {
    double next = sum + CharAdvance(f, CodeAt(text, i, len));
    if (std::lround(next) > width) break;
    sum = next;
    i += len;
  }
  return i;
}

QtCanvas::GlyphRef QtCanvas::GlyphOf(FontEntry& f, unsigned code) {
  if (f.glyphs.empty()) f.glyphs.resize(0x10000);
  GlyphRef& g = f.glyphs[code];
  if (g.face != GlyphRef::kUnknown) return g;
  // Qt picks the face (the font or a fallback) and the glyph once; the
  // character is then drawn as that glyph wherever it stands.
  QTextLayout layout(QString(QChar(GbkCharToUtf16(code))), f.font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  int glyph_count = 0;
  for (const QGlyphRun& r : runs) glyph_count += static_cast<int>(r.glyphIndexes().size());
  if (glyph_count == 0) {
    g.face = GlyphRef::kNothing;
  } else if (runs.size() != 1 || glyph_count != 1) {
    g.face = GlyphRef::kComplex;
  } else {
    const QRawFont face = runs[0].rawFont();
    size_t i = 0;
    while (i < f.faces.size() && !(f.faces[i] == face)) ++i;
    if (i == f.faces.size()) f.faces.push_back(face);
    g.face = static_cast<int16_t>(i);
    g.glyph = runs[0].glyphIndexes()[0];
  }
  return g;
}

void QtCanvas::DrawText(int x, int y, std::string_view text, TColor color, bool opaque,
                        TColor background) {
  if (!painter_) return;
  x += ox_;
  y += oy_;
  FontEntry& f = Current();
  if (opaque) {
    QColor bg = ToQColor(background, palette_);
    if (bg.isValid()) painter_->fillRect(QRect(x, y, TextWidth(text), TextHeight(text)), bg);
  }
  QColor fg = ToQColor(color, palette_);
  if (!fg.isValid()) return;
  if (painter_font_ != &f) {
    painter_->setFont(f.font);
    painter_font_ = &f;
  }
  painter_->setPen(fg);
  const QPointF origin(x, y + f.metrics.ascent);
  size_t len;
  // Qt draws an underline or a strike-out line once for the whole string,
  // in the measures of the font's own face: such text keeps Qt's drawing.
  bool qt_draws = !glyph_runs_ || f.font.underline() || f.font.strikeOut();
  for (size_t i = 0; i < text.size() && !qt_draws; i += len) {
    const unsigned code = CodeAt(text, i, len);
    // A lone lead byte is drawn as Qt's conversion of the whole string has it.
    qt_draws = GlyphOf(f, code).face == GlyphRef::kComplex || (len == 1 && code > 0xFF);
  }
  if (qt_draws) {
    painter_->drawText(origin, GbkToQString(text));
    return;
  }
  // Each character's glyph at the sum of the advances before it, where
  // measuring put it, in runs of one face: no shaping on every paint.
  int run_face = GlyphRef::kUnknown;
  auto flush = [&] {
    if (!glyph_ids_.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(f.faces[static_cast<size_t>(run_face)]);
      run.setGlyphIndexes(glyph_ids_);
      run.setPositions(glyph_pos_);
      painter_->drawGlyphRun(origin, run);
    }
    glyph_ids_.clear();
    glyph_pos_.clear();
  };
  double pen = 0;
  for (size_t i = 0; i < text.size(); i += len) {
    const unsigned code = CodeAt(text, i, len);
    const GlyphRef g = f.glyphs[code];
    if (g.face >= 0) {
      if (g.face != run_face) {
        flush();
        run_face = g.face;
      }
      glyph_ids_.push_back(g.glyph);
      glyph_pos_.push_back(QPointF(pen, 0));
    }
    pen += CharAdvance(f, code);
  }
  flush();
}

void QtCanvas::FillRect(const docview::Rect& r, TColor color) {
  if (!painter_ || r.Empty()) return;
  QColor c = ToQColor(color, palette_);
  if (c.isValid()) painter_->fillRect(QRect(r.left + ox_, r.top + oy_, r.Width(), r.Height()), c);
}

void QtCanvas::Line(int x1, int y1, int x2, int y2, TColor color) {
  if (!painter_) return;
  QColor c = ToQColor(color, palette_);
  if (!c.isValid()) return;
  x1 += ox_, x2 += ox_, y1 += oy_, y2 += oy_;
  // The end point is not drawn; straight lines become one-pixel fills.
  if (y1 == y2) {
    if (x1 != x2) painter_->fillRect(QRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1), c);
  } else if (x1 == x2) {
    painter_->fillRect(QRect(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1)), c);
  } else {
    painter_->setPen(c);
    painter_->drawLine(x1, y1, x2, y2);
  }
}

void QtCanvas::DrawPicture(int x, int y, const docview::Picture& pic) {
  auto* p = dynamic_cast<const QtPicture*>(&pic);
  if (painter_ && p) painter_->drawImage(QPoint(x + ox_, y + oy_), p->Image());
}

void QtCanvas::StretchPicture(const docview::Rect& r, const docview::Picture& pic) {
  auto* p = dynamic_cast<const QtPicture*>(&pic);
  if (painter_ && p && !r.Empty())
    painter_->drawImage(QRect(r.left + ox_, r.top + oy_, r.Width(), r.Height()), p->Image());
}

}  // namespace mireth::qt
