// Per font: the glyph Qt draws for each GBK code, and each glyph's coverage
// at the subpixel positions Qt tells apart, read off Qt's own drawing. With
// them the canvas blends text straight into an image (qt/blend.h) to the
// pixels Qt would give, without a Qt call per glyph.
#pragma once

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace mireth::qt {

class GlyphCache {
 public:
  explicit GlyphCache(const QFont& font);

  // How one character is drawn: a glyph of one of the faces the font falls
  // back to, nothing (a control character), or only by Qt's own text
  // drawing (several glyphs, or several faces).
  struct Glyph {
    static constexpr int16_t kUnknown = -1, kNothing = -2, kComplex = -3;
    int16_t face = kUnknown;  // an index for Face(), or one of the above
    uint32_t index = 0;       // the glyph in that face
  };
  // Qt picks the face and the glyph once per code; the character is then
  // drawn as that glyph wherever it stands.
  Glyph GlyphOf(unsigned code);
  const QRawFont& Face(int face) const { return faces_[static_cast<size_t>(face)]; }

  // A glyph's coverage at one subpixel position, as Qt draws it.
  struct Mask {
    bool direct = false;    // false: colour or subpixel-coloured glyphs, left to Qt
    int left = 0, top = 0;  // of the coverage, from the pen's pixel on the baseline
    int width = 0, height = 0;
    size_t offset = 0;  // into the coverage bytes
  };
  // The mask of code's glyph with the pen frac64/64 of a pixel right of a
  // pixel's edge, for images of `format` (RGB32 or ARGB32_Premultiplied);
  // null unless the code is drawn as a glyph. The mask and its coverage
  // stay valid until the next call.
  const Mask* MaskOf(unsigned code, int frac64, QImage::Format format);
  // width * height bytes, row by row.
  const uint8_t* Coverage(const Mask& m) const { return coverage_.data() + m.offset; }

  // Coverage kept before the cache starts again.
  size_t CoverageBytes() const { return coverage_.size(); }
  void SetCoverageLimitForTesting(size_t bytes) { coverage_limit_ = bytes; }

 private:
  Mask RenderMask(int face, uint32_t glyph, int frac64, QImage::Format format);
  void LearnSubpixelSteps(int face, uint32_t glyph, uint64_t key, QImage::Format format);

  QFont font_;
  std::vector<Glyph> glyphs_;  // by code, filled on first use
  std::vector<QRawFont> faces_;
  // Coverage by glyph, face, image format and subpixel position.
  std::unordered_map<uint64_t, Mask> masks_;
  std::vector<uint8_t> coverage_;
  size_t coverage_limit_;
  // By code: the mask it was last drawn with and that mask's step and image
  // format, since a run of text mostly keeps its subpixel step.
  struct Recent {
    const Mask* mask = nullptr;
    int key = -1;
  };
  std::vector<Recent> recent_;
  // Per face: the position (in 64ths of a pixel) whose coverage stands for
  // each 64th, once learnt from glyphs with ink.
  struct Steps {
    std::array<int8_t, 64> from{};
    int learnt = 0;  // glyphs learnt from; -1: none can be
  };
  std::vector<Steps> steps_;
};

}  // namespace mireth::qt
