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
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/gbk.h"
#include "base/glyph_code.h"
#include "qt/gbk_qt.h"

namespace mireth::qt {

using docview::TColor;

namespace {

// Advances are kept per GBK code (see GbkCharToUtf16) and summed; a piece's
// width is the rounded sum, so a fit count and the width of the fitted
// bytes always agree, and measuring stays linear in the bytes looked at.
constexpr float kUnknown = -1.0f;

// Coverage kept per font before it starts again: thousands of glyphs at a
// few subpixel steps in the sizes people read.
constexpr size_t kMaxCoverage = 32u << 20;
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

// Qt's blend of a solid colour at a glyph's coverage, channel by channel
// (x * a / 255, rounded as Qt rounds), and the channels added as one word,
// carries included, so that each pixel comes out exactly as Qt draws it.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
  uint64_t t = ((uint64_t{x} | uint64_t{x} << 24) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return static_cast<uint32_t>(t) | static_cast<uint32_t>(t >> 24);
}

inline void BlendPixel(uint32_t* d, uint32_t color, uint32_t cov) {
  *d = ByteMul(color, cov) + ByteMul(*d, 255 - cov);
}

// One row of an opaque colour over `n` pixels at their coverage, four at a
// time where the machine has SSE2.
void BlendRow(uint32_t* d, const uint8_t* cov, int n, uint32_t color) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
  const __m128i k80 = _mm_set1_epi16(0x80);
  const __m128i k255 = _mm_set1_epi16(0xff);
  auto mul = [&](__m128i x, __m128i a) {
    __m128i t = _mm_mullo_epi16(x, a);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    return _mm_srli_epi16(_mm_add_epi16(t, k80), 8);
  };
  for (; i + 4 <= n; i += 4) {
    uint32_t c4;
    std::memcpy(&c4, cov + i, 4);
    if (c4 == 0) continue;  // much of a glyph's box is empty
    __m128i a = _mm_cvtsi32_si128(static_cast<int>(c4));
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);  // each coverage byte four times
    const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i dlo = mul(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(k255, alo));
    const __m128i dhi = mul(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(k255, ahi));
    const __m128i src = _mm_packus_epi16(mul(c16, alo), mul(c16, ahi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_add_epi32(src, _mm_packus_epi16(dlo, dhi)));
  }
#endif
  for (; i < n; ++i)
    if (cov[i]) BlendPixel(d + i, color, cov[i]);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256i Mul256(__m256i x, __m256i a) {
  __m256i t = _mm256_mullo_epi16(x, a);
  t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(0x80)), 8);
}

// Eight at a time, the rest as above.
__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* d, const uint8_t* cov, int n,
                                                  uint32_t color) {
  const __m256i c16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
  const __m256i k255 = _mm256_set1_epi16(0xff);
  const __m128i first = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  const __m128i second = _mm_setr_epi8(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t c8;
    std::memcpy(&c8, cov + i, 8);
    if (c8 == 0) continue;
    const __m128i c = _mm_cvtsi64_si128(static_cast<long long>(c8));
    const __m256i alo = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, first));
    const __m256i ahi = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, second));
    const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i dlo =
        Mul256(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(dst)), _mm256_sub_epi16(k255, alo));
    const __m256i dhi =
        Mul256(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(dst, 1)), _mm256_sub_epi16(k255, ahi));
    // Packing works within 128-bit halves; the sum is put back in order.
    const __m256i sum = _mm256_add_epi32(_mm256_packus_epi16(Mul256(c16, alo), Mul256(c16, ahi)),
                                         _mm256_packus_epi16(dlo, dhi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(sum, 0xD8));
  }
  if (i < n) BlendRow(d + i, cov + i, n - i, color);
}

using BlendRowFn = void (*)(uint32_t*, const uint8_t*, int, uint32_t);
BlendRowFn ChooseBlendRow() {
  static const BlendRowFn f = __builtin_cpu_supports("avx2") ? BlendRowAvx2 : BlendRow;
  return f;
}
#else
using BlendRowFn = void (*)(uint32_t*, const uint8_t*, int, uint32_t);
BlendRowFn ChooseBlendRow() { return BlendRow; }
#endif

}  // namespace

// A glyph's coverage at one subpixel position, as Qt draws it, for blending
// it straight into an image.
struct QtCanvas::Mask {
  bool direct = false;    // false: colour or subpixel-coloured glyphs, left to Qt
  int left = 0, top = 0;  // of the coverage, from the pen's pixel on the baseline
  int width = 0, height = 0;
  size_t offset = 0;  // into FontEntry::coverage
};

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
  // Characters that glyph codes stand for.
  std::unordered_map<char32_t, float> code_advance;
  // Filled on the first drawing in this font.
  std::vector<GlyphRef> glyphs;
  std::vector<QRawFont> faces;
  // Drawn straight into images: coverage by glyph, face, image format and
  // subpixel position, and per face the position (in 64ths of a pixel) whose
  // coverage stands for each 64th, once learnt from glyphs with ink.
  std::unordered_map<uint64_t, Mask> masks;
  std::vector<uint8_t> coverage;
  // By character: the mask it was last drawn with and that mask's step and
  // image format, since a run of text mostly keeps its subpixel step.
  struct Recent {
    const Mask* mask = nullptr;
    int key = -1;
  };
  std::vector<Recent> recent;
  struct Steps {
    std::array<int8_t, 64> from{};
    int learnt = 0;  // glyphs learnt from; -1: none can be
  };
  std::vector<Steps> steps;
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
  glyph_runs_ =
      painter && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
  bits_ = nullptr;
  if (!glyph_runs_) return;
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

// Qt draws the glyph alone, white on black, at the subpixel position, onto
// an image like the target; a grey pixel's level is the glyph's coverage
// there. The box leaves two em on every side of the pen.
QtCanvas::Mask QtCanvas::RenderMask(FontEntry& f, int face, uint32_t glyph, int frac64) {
  const int em = std::max(1, f.font.pixelSize());
  const int pad = 2 * em + 4;
  QImage img(2 * pad + em, 2 * pad + em, format_);
  img.fill(0xff000000);
  {
    QPainter p(&img);
    p.setPen(Qt::white);
    QGlyphRun run;
    run.setRawFont(f.faces[static_cast<size_t>(face)]);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(frac64 / 64.0, 0)});
    p.drawGlyphRun(QPointF(pad, pad), run);
  }
  Mask m;
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = row[x] & 0xffffff;
      if (!c) continue;
      if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) return m;  // coloured: Qt's
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  // Ink at the edge may go on beyond it: Qt's.
  if (x1 >= 0 && (x0 == 0 || y0 == 0 || x1 == img.width() - 1 || y1 == img.height() - 1)) return m;
  m.direct = true;
  m.offset = f.coverage.size();
  if (x1 < 0) return m;  // no ink
  m.left = x0 - pad, m.top = y0 - pad;
  m.width = x1 - x0 + 1, m.height = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = x0; x <= x1; ++x) f.coverage.push_back(static_cast<uint8_t>(qRed(row[x])));
  }
  return m;
}

// Which subpixel positions Qt draws alike is the font's and the system's
// choice; it is read off the first two glyphs with ink, drawn at every 64th.
// Every glyph is tried once; a face Qt draws in colour is left at 64ths.
void QtCanvas::LearnSubpixelSteps(FontEntry& f, int face, uint32_t glyph, uint64_t key) {
  FontEntry::Steps& st = f.steps[static_cast<size_t>(face)];
  std::array<Mask, 64> at;
  bool ink = false, direct = true;
  for (int k = 0; k < 64; ++k) {
    at[k] = RenderMask(f, face, glyph, k);
    f.masks.emplace(key | uint64_t(k), at[k]);
    direct = direct && at[k].direct;
    ink = ink || at[k].width > 0;
  }
  if (!direct) st.learnt = -1;
  if (!direct || !ink) return;
  auto same = [&](const Mask& a, const Mask& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           std::memcmp(f.coverage.data() + a.offset, f.coverage.data() + b.offset,
                       static_cast<size_t>(a.width) * static_cast<size_t>(a.height)) == 0;
  };
  std::array<int8_t, 64> from{};
  for (int k = 1; k < 64; ++k) {
    // A step starts where this glyph changes or where an earlier one did.
    bool starts = !same(at[k], at[k - 1]) || (st.learnt > 0 && st.from[k] == k);
    from[k] = starts ? static_cast<int8_t>(k) : from[k - 1];
  }
  st.from = from;
  st.learnt++;
}

const QtCanvas::Mask* QtCanvas::MaskOf(FontEntry& f, unsigned code, int face, uint32_t glyph,
                                       int frac64) {
  if (f.steps.size() < f.faces.size()) f.steps.resize(f.faces.size());
  if (f.recent.empty()) f.recent.resize(0x10000);
  // Large fonts in many sizes would keep adding coverage: start afresh.
  if (f.coverage.size() > kMaxCoverage) {
    f.masks.clear();
    f.coverage.clear();
    f.recent.assign(0x10000, {});
  }
  FontEntry::Steps& st = f.steps[static_cast<size_t>(face)];
  const uint64_t glyph_key =
      uint64_t{glyph} << 32 | uint64_t(face) << 16 | uint64_t(format_ == QImage::Format_RGB32) << 8;
  if (st.learnt >= 0 && st.learnt < 2 && !f.masks.count(glyph_key))
    LearnSubpixelSteps(f, face, glyph, glyph_key);
  const int at = st.learnt > 0 ? st.from[frac64] : frac64;
  FontEntry::Recent& recent = f.recent[code];
  const int recent_key = at | (format_ == QImage::Format_RGB32) << 6;
  if (recent.key == recent_key) return recent.mask;
  const uint64_t key = glyph_key | uint64_t(at);
  auto it = f.masks.find(key);
  if (it == f.masks.end()) it = f.masks.emplace(key, RenderMask(f, face, glyph, at)).first;
  recent = {&it->second, recent_key};
  return &it->second;
}

void QtCanvas::Blend(const Mask& m, const FontEntry& f, int x, int y, QRgb color) {
  const QRect box = QRect(x + m.left, y + m.top, m.width, m.height) & direct_clip_;
  if (box.isEmpty()) return;
  const uint8_t* cov = f.coverage.data() + m.offset;
  const BlendRowFn blend_row = ChooseBlendRow();
  for (int row = box.top(); row <= box.bottom(); ++row) {
    auto* d = reinterpret_cast<uint32_t*>(bits_ + row * stride_) + box.left();
    blend_row(d, cov + (row - y - m.top) * m.width + (box.left() - x - m.left), box.width(), color);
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
    qt_draws = GlyphOf(f, code).face == GlyphRef::kComplex || (len == 1 && code > 0xFF);
  }
  if (qt_draws) {
    painter_->drawText(origin, DrawnText(text));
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
  // Past reading sizes a glyph's probe images grow large: Qt draws those.
  const bool direct = bits_ && fg.alpha() == 255 && f.font.pixelSize() <= kMaxDirectPixels;
  const QRgb argb = fg.rgba();
  double pen = 0;
  for (size_t i = 0; i < text.size(); i += len) {
    const unsigned code = CodeAt(text, i, len);
    const GlyphRef g = f.glyphs[code];
    if (direct && g.face >= 0) {
      // Where Qt would put it: the pen on the device, in 64ths, rounded.
      const int p64 = qRound((origin.x() + pen + tx_) * 64);
      if (const Mask* m = MaskOf(f, code, g.face, g.glyph, p64 & 63); m->direct) {
        Blend(*m, f, p64 >> 6, static_cast<int>(origin.y()) + ty_, argb);
        pen += CharAdvance(f, code);
        continue;
      }
    }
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
