#include "qt/glyph_cache.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstring>

#include "qt/gbk_qt.h"

namespace mireth::qt {

namespace {

// Coverage kept per font before it starts again: thousands of glyphs at a
// few subpixel steps in the sizes people read.
constexpr size_t kMaxCoverage = 32u << 20;

}  // namespace

GlyphCache::GlyphCache(const QFont& font) : font_(font), coverage_limit_(kMaxCoverage) {}

GlyphCache::Glyph GlyphCache::GlyphOf(unsigned code) {
  if (glyphs_.empty()) glyphs_.resize(0x10000);
  Glyph& g = glyphs_[code & 0xFFFF];
  if (g.face != Glyph::kUnknown) return g;
  QTextLayout layout(QString(QChar(GbkCharToUtf16(code))), font_);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  int glyph_count = 0;
  for (const QGlyphRun& r : runs) glyph_count += static_cast<int>(r.glyphIndexes().size());
  if (glyph_count == 0) {
    g.face = Glyph::kNothing;
  } else if (runs.size() != 1 || glyph_count != 1) {
    g.face = Glyph::kComplex;
  } else {
    const QRawFont face = runs[0].rawFont();
    size_t i = 0;
    while (i < faces_.size() && !(faces_[i] == face)) ++i;
    if (i == faces_.size()) faces_.push_back(face);
    g.face = static_cast<int16_t>(i);
    g.index = runs[0].glyphIndexes()[0];
  }
  return g;
}

// Qt draws the glyph alone, white on black, at the subpixel position, onto
// an image like the target; a grey pixel's level is the glyph's coverage
// there. The box leaves two em on every side of the pen.
GlyphCache::Mask GlyphCache::RenderMask(int face, uint32_t glyph, int frac64,
                                        QImage::Format format) {
  const int em = std::max(1, font_.pixelSize());
  const int pad = 2 * em + 4;
  QImage img(2 * pad + em, 2 * pad + em, format);
  img.fill(0xff000000);
  {
    QPainter p(&img);
    p.setPen(Qt::white);
    QGlyphRun run;
    run.setRawFont(faces_[static_cast<size_t>(face)]);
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
  m.offset = coverage_.size();
  if (x1 < 0) return m;  // no ink
  m.left = x0 - pad, m.top = y0 - pad;
  m.width = x1 - x0 + 1, m.height = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = x0; x <= x1; ++x) coverage_.push_back(static_cast<uint8_t>(qRed(row[x])));
  }
  return m;
}

// Which subpixel positions Qt draws alike is the font's and the system's
// choice; it is read off the first two glyphs with ink, drawn at every 64th.
// Every glyph is tried once; a face Qt draws in colour is left at 64ths.
void GlyphCache::LearnSubpixelSteps(int face, uint32_t glyph, uint64_t key, QImage::Format format) {
  Steps& st = steps_[static_cast<size_t>(face)];
  std::array<Mask, 64> at;
  bool ink = false, direct = true;
  for (int k = 0; k < 64; ++k) {
    at[k] = RenderMask(face, glyph, k, format);
    masks_.emplace(key | uint64_t(k), at[k]);
    direct = direct && at[k].direct;
    ink = ink || at[k].width > 0;
  }
  if (!direct) st.learnt = -1;
  if (!direct || !ink) return;
  auto same = [&](const Mask& a, const Mask& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           std::memcmp(coverage_.data() + a.offset, coverage_.data() + b.offset,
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

const GlyphCache::Mask* GlyphCache::MaskOf(unsigned code, int frac64, QImage::Format format) {
  code &= 0xFFFF;
  frac64 &= 63;
  const Glyph g = GlyphOf(code);
  if (g.face < 0) return nullptr;
  if (steps_.size() < faces_.size()) steps_.resize(faces_.size());
  if (recent_.empty()) recent_.resize(0x10000);
  // Large fonts in many sizes would keep adding coverage: start afresh.
  if (coverage_.size() > coverage_limit_) {
    masks_.clear();
    coverage_.clear();
    recent_.assign(0x10000, {});
  }
  const bool rgb32 = format == QImage::Format_RGB32;
  Steps& st = steps_[static_cast<size_t>(g.face)];
  const uint64_t glyph_key =
      uint64_t{g.index} << 32 | uint64_t(g.face) << 16 | uint64_t{rgb32} << 8;
  if (st.learnt >= 0 && st.learnt < 2 && !masks_.count(glyph_key))
    LearnSubpixelSteps(g.face, g.index, glyph_key, format);
  const int at = st.learnt > 0 ? st.from[frac64] : frac64;
  Recent& recent = recent_[code];
  const int recent_key = at | int{rgb32} << 6;
  if (recent.key == recent_key) return recent.mask;
  const uint64_t key = glyph_key | uint64_t(at);
  auto it = masks_.find(key);
  if (it == masks_.end()) it = masks_.emplace(key, RenderMask(g.face, g.index, at, format)).first;
  recent = {&it->second, recent_key};
  return &it->second;
}

}  // namespace mireth::qt
