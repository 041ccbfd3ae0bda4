// Blending an opaque colour into 32-bit pixels at a glyph's coverage, to the
// very pixels Qt's raster engine gives for the same glyph: the canvas draws
// text straight into an image with it instead of one Qt call per glyph.
#pragma once

#include <cstdint>
#include <vector>

namespace mireth::qt::blend {

// The plain definition, one pixel: each channel of `color` weighted by the
// coverage plus that of `dst` by its complement, each product divided by 255
// and rounded as Qt rounds. Opaque colours only (alpha 255); `dst` may be
// RGB32 or premultiplied ARGB.
uint32_t Pixel(uint32_t dst, uint32_t color, uint8_t coverage);

// Pixel() over `n` pixels in a row, with the fastest loop the processor runs.
void Row(uint32_t* dst, const uint8_t* coverage, int n, uint32_t color);

// The loops Row() can take. Tests force each one in turn so that each is
// checked against Pixel(); forcing one the processor lacks changes nothing
// and answers false.
enum class Path { kBest, kScalar, kSse2, kAvx2 };
bool ForcePathForTesting(Path path);
// The loops this processor can run, kScalar first.
std::vector<Path> AvailablePaths();

}  // namespace mireth::qt::blend
