#include "qt/blend.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mireth::qt::blend {
namespace {

// x / 255 rounded as Qt's raster engine rounds it.
uint32_t Div255(uint32_t x) { return (x + (x >> 8) + 0x80) >> 8; }

// The blend one channel at a time, as Qt's raster engine writes it.
uint32_t ByChannel(uint32_t dst, uint32_t color, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = color >> shift & 0xff, d = dst >> shift & 0xff;
    out |= (Div255(c * a) + Div255(d * (255 - a))) << shift;
  }
  return out;
}

TEST(BlendPixel, EveryCoverageAndChannelValueMatchesTheChannelDefinition) {
  // Each channel value against each coverage, the other channels kept apart
  // so that a carry from one channel into the next shows.
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      for (uint32_t d = 0; d < 256; d += 5) {
        const uint32_t color = 0xff000000u | c << 16 | (255 - c) << 8 | (c * 37 & 0xff);
        const uint32_t dst = (d * 11 & 0xff) << 24 | d << 16 | (255 - d) << 8 | (d ^ 0x5a);
        ASSERT_EQ(Pixel(dst, color, static_cast<uint8_t>(a)), ByChannel(dst, color, a))
            << std::hex << "dst " << dst << " color " << color << " coverage " << a;
      }
    }
  }
  EXPECT_EQ(Pixel(0xff123456, 0xffabcdef, 0), 0xff123456u);
  EXPECT_EQ(Pixel(0xff123456, 0xffabcdef, 255), 0xffabcdefu);
}

const char* Name(Path p) {
  switch (p) {
    case Path::kScalar:
      return "scalar";
    case Path::kSse2:
      return "SSE2";
    case Path::kAvx2:
      return "AVX2";
    case Path::kBest:
      break;
  }
  return "best";
}

class BlendRowPath : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!ForcePathForTesting(GetParam()))
      GTEST_SKIP() << "this processor cannot run the " << Name(GetParam()) << " loop";
  }
  void TearDown() override { ForcePathForTesting(Path::kBest); }
};

// Rows of every length around the loops' widths, at every alignment, with
// empty stretches (which the wide loops skip), full coverage and partial
// coverage, over opaque and premultiplied pixels: each pixel as Pixel() has
// it, and nothing outside the row touched.
TEST_P(BlendRowPath, MatchesThePixelDefinition) {
  std::mt19937 rng(7);
  enum Kind { kRandom, kSparse, kFull, kEmpty };
  for (int n = 0; n <= 41; ++n) {
    for (int offset = 0; offset < 4; ++offset) {
      for (Kind kind : {kRandom, kSparse, kFull, kEmpty}) {
        std::vector<uint8_t> cov(static_cast<size_t>(n) + 8);
        for (uint8_t& c : cov) {
          const uint32_t r = rng();
          c = kind == kFull                   ? 255
              : kind == kEmpty                ? 0
              : kind == kSparse && r % 3 != 0 ? 0
                                              : static_cast<uint8_t>(r >> 8);
        }
        std::vector<uint32_t> row(static_cast<size_t>(n) + 8);
        for (uint32_t& p : row) p = rng() | (rng() % 2 ? 0xff000000u : 0);
        const uint32_t color = 0xff000000u | (rng() & 0xffffff);
        std::vector<uint32_t> want = row;
        for (int i = 0; i < n; ++i)
          want[static_cast<size_t>(offset + i)] = Pixel(row[static_cast<size_t>(offset + i)], color,
                                                        cov[static_cast<size_t>(offset + i)]);
        Row(row.data() + offset, cov.data() + offset, n, color);
        ASSERT_EQ(row, want) << "length " << n << " offset " << offset << " kind " << kind;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachLoop, BlendRowPath,
                         ::testing::Values(Path::kScalar, Path::kSse2, Path::kAvx2),
                         [](const ::testing::TestParamInfo<Path>& p) {
                           return std::string(Name(p.param));
                         });

}  // namespace
}  // namespace mireth::qt::blend
