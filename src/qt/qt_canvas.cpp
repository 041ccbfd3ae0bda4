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
#include <QTransform>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "base/gbk.h"
#include "base/glyph_code.h"
#include "qt/blend.h"
#include "qt/gbk_qt.h"
#include "qt/glyph_cache.h"

namespace mireth::qt {

using docview::TColor;

namespace {

// Advances are kept per GBK code (see GbkCharToUtf16) and summed; a piece's
// width is the rounded sum, so a fit count and the width of the fitted
// bytes always agree, and measuring stays linear in the bytes looked at.
constexpr float kUnknown = -1.0f;

constexpr int kMaxDirectPixels = 96;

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

struct QtCanvas::FontEntry {
  std::string name;
  int size = 0;
  uint8_t style = 0;
  uint8_t charset = 0;
  QFont font;
  std::unique_ptr<QFontMetricsF> fm;
  docview::FontMetrics metrics;
  std::vector<float> advance;
  // Characters that glyph codes stand for.
  std::unordered_map<char32_t, float> code_advance;
  // Filled on the first drawing in this font.
  std::unique_ptr<GlyphCache> glyphs;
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

namespace {

// A glyph code drawn as its character at s[i] (a character start): the
// character, with the code's length in len.
bool DrawnCodeAt(std::string_view s, size_t i, char32_t& cp, size_t& len) {
  if (s[i] != '[') return false;
  len = glyph::CodeAt(s, i, &cp);
  return len != 0 && glyph::Drawable(cp);
}

bool MayHoldCode(std::string_view s) { return s.find("[U+") != std::string_view::npos; }

}  // namespace

QString DrawnText(std::string_view s) {
  if (!MayHoldCode(s)) return GbkToQString(s);
  QString out;
  size_t from = 0, i = 0, len;
  char32_t cp;
  while (i < s.size()) {
    if (DrawnCodeAt(s, i, cp, len)) {
      out += GbkToQString(s.substr(from, i - from));
      out += QString::fromUcs4(&cp, 1);
      i += len;
      from = i;
    } else {
      i += gbk::CharLen(s, i);
    }
  }
  out += GbkToQString(s.substr(from));
  return out;
}

bool FontsHaveChar(char32_t cp) {
  static std::mutex mutex;
  static std::unordered_map<char32_t, bool> known;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = known.find(cp); it != known.end()) return it->second;
  // What Qt's font fallback makes of the character: no glyph, or the
  // "missing" glyph 0, means no installed font has it.
  QTextLayout layout(QString::fromUcs4(&cp, 1), QFont());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  bool has = false;
  for (const QGlyphRun& r : layout.glyphRuns()) {
    for (quint32 g : r.glyphIndexes()) {
      has = g != 0;
      if (!has) break;
    }
    if (!has) break;
  }
  known.emplace(cp, has);
  return has;
}

QtCanvas::QtCanvas(const QPaintDevice* device) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    glyph::SetDrawableTest(&FontsHaveChar);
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

void QtCanvas::SetPainter(QPainter* painter, QPoint origin, QRect clip) {
  painter_ = painter;
  painter_font_ = nullptr;
  ox_ = origin.x();
  oy_ = origin.y();
  // Glyphs are drawn directly only on the raster engine (the screen and
  // images); a printer keeps Qt's text drawing and the text it embeds.
  glyph_runs_ = drawing_ != TextDrawing::kQt && painter && painter->paintEngine() &&
                painter->paintEngine()->type() == QPaintEngine::Raster;
  bits_ = nullptr;
  if (!glyph_runs_ || drawing_ != TextDrawing::kBlend) return;
  // Qt blends glyphs one pixel at a time; on an image of 32-bit pixels,
  // unscaled, the canvas blends them itself, four at a time, to the same
  // pixels. A widget's painter may be clipped by Qt beyond what it shows,
  // so there only within the rectangle the caller clipped it to.
  QPaintDevice* dev = painter->paintEngine()->paintDevice();
  const bool image_painter = painter->device() && painter->device()->devType() == QInternal::Image;
  if (!dev || dev->devType() != QInternal::Image || (!image_painter && !clip.isValid())) return;
  auto* image = static_cast<QImage*>(dev);
  if (image->format() != QImage::Format_RGB32 &&
      image->format() != QImage::Format_ARGB32_Premultiplied)
    return;
  const QTransform& t = painter->deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
      t.dy() != std::floor(t.dy()) || image->devicePixelRatio() != 1.0 ||
      painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter->testRenderHint(QPainter::TextAntialiasing))  // the coverage is antialiased
    return;
  tx_ = static_cast<int>(t.dx());
  ty_ = static_cast<int>(t.dy());
  QRect area = image->rect();
  if (clip.isValid()) area &= clip.translated(tx_, ty_);
  if (painter->hasClipping()) {
    const QRegion r = painter->clipRegion();
    if (r.rectCount() > 1) return;
    area &= r.boundingRect().translated(tx_, ty_);
  }
  direct_clip_ = area;
  format_ = image->format();
  stride_ = image->bytesPerLine();
  // constBits: bits() would detach the image from the very painter that
  // paints it.
  bits_ = const_cast<uchar*>(image->constBits());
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

double QtCanvas::UnitAdvance(FontEntry& f, std::string_view text, size_t i, size_t& len) {
  char32_t cp;
  if (!DrawnCodeAt(text, i, cp, len)) return CharAdvance(f, CodeAt(text, i, len));
  auto [it, added] = f.code_advance.emplace(cp, 0.0f);
  if (added)
    it->second =
        std::max(0.0f, static_cast<float>(f.fm->horizontalAdvance(QString::fromUcs4(&cp, 1))));
  return it->second;
}

int QtCanvas::TextWidth(std::string_view text) {
  FontEntry& f = Current();
  double sum = 0;
  size_t len;
  if (MayHoldCode(text)) {
    // A code a font can draw measures as its character.
    for (size_t i = 0; i < text.size(); i += len) sum += UnitAdvance(f, text, i, len);
  } else {
    for (size_t i = 0; i < text.size(); i += len) sum += CharAdvance(f, CodeAt(text, i, len));
  }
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
  const bool codes = MayHoldCode(text);
  while (i < text.size()) {
    // A code is one character: it fits whole or not at all.
    double next =
        sum + (codes ? UnitAdvance(f, text, i, len) : CharAdvance(f, CodeAt(text, i, len)));
    if (std::lround(next) > width) break;
    sum = next;
    i += len;
  }
  return i;
}

void QtCanvas::BlendMask(const GlyphCache& cache, const GlyphCache::Mask& m, int x, int y,
                         QRgb color) {
  const QRect box = QRect(x + m.left, y + m.top, m.width, m.height) & direct_clip_;
  if (box.isEmpty()) return;
  const uint8_t* cov = cache.Coverage(m);
  for (int row = box.top(); row <= box.bottom(); ++row) {
    auto* d = reinterpret_cast<uint32_t*>(bits_ + row * stride_) + box.left();
    blend::Row(d, cov + (row - y - m.top) * m.width + (box.left() - x - m.left), box.width(),
               color);
  }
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
  if (!f.glyphs) f.glyphs = std::make_unique<GlyphCache>(f.font);
  GlyphCache& cache = *f.glyphs;
  // A code's character comes from whichever font has it: Qt's fallback
  // draws it, as sharp as any text.
  char32_t cp;
  const bool codes = MayHoldCode(text);
  for (size_t i = 0; codes && i < text.size() && !qt_draws; i += len) {
    if (DrawnCodeAt(text, i, cp, len))
      qt_draws = true;
    else
      len = gbk::CharLen(text, i);
  }
  for (size_t i = 0; i < text.size() && !qt_draws; i += len) {
    const unsigned code = CodeAt(text, i, len);
    // A lone lead byte is drawn as Qt's conversion of the whole string has it.
    qt_draws = cache.GlyphOf(code).face == GlyphCache::Glyph::kComplex || (len == 1 && code > 0xFF);
  }
  if (qt_draws) {
    painter_->drawText(origin, DrawnText(text));
    return;
  }
  // Each character's glyph at the sum of the advances before it, where
  // measuring put it, in runs of one face: no shaping on every paint.
  int run_face = GlyphCache::Glyph::kUnknown;
  auto flush = [&] {
    if (!glyph_ids_.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(cache.Face(run_face));
      run.setGlyphIndexes(glyph_ids_);
      run.setPositions(glyph_pos_);
      painter_->drawGlyphRun(origin, run);
    }
    glyph_ids_.clear();
    glyph_pos_.clear();
  };
  // Past reading sizes a glyph's probe images grow large: Qt draws those.
  const bool direct = bits_ && fg.alpha() == 255 && f.font.pixelSize() <= kMaxDirectPixels;
  const QRgb argb = fg.rgba();
  double pen = 0;
  for (size_t i = 0; i < text.size(); i += len) {
    const unsigned code = CodeAt(text, i, len);
    const GlyphCache::Glyph g = cache.GlyphOf(code);
    if (direct && g.face >= 0) {
      // Where Qt would put it: the pen on the device, in 64ths, rounded.
      const int p64 = qRound((origin.x() + pen + tx_) * 64);
      if (const GlyphCache::Mask* m = cache.MaskOf(code, p64 & 63, format_); m->direct) {
        BlendMask(cache, *m, p64 >> 6, static_cast<int>(origin.y()) + ty_, argb);
        pen += CharAdvance(f, code);
        continue;
      }
    }
    if (g.face >= 0) {
      if (g.face != run_face) {
        flush();
        run_face = g.face;
      }
      glyph_ids_.push_back(g.index);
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
