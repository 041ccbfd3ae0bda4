/*
 * Blends one solid colour into a row of 32-bit pixels, channel by channel, by an 8-bit coverage
 * per pixel: the result is color·c/255 plus dst·(255−c)/255, with each product rounded as in
 * ByteMul. The same blend has a scalar, an SSE2 and an AVX2 version; Row chooses one through
 * g_path, where kBest means the fastest that the build and the CPU allow. ForcePathForTesting only
 * accepts a path that AvailablePaths lists.
 */
#include "qt/blend.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace mireth::qt::blend {

namespace {

// x * a / 255 for the four channels at once (rounded as Qt's qt_div_255),
// the channels spread over a 64-bit word so that none carries into the next.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
  // Bytes 0 and 2 stay at bits 0 and 16 and bytes 1 and 3 move to bits 32 and 48, each in its own
  // 16-bit lane; a product of at most 255·255 = 65025 still fits its lane.
  uint64_t t = ((uint64_t{x} | uint64_t{x} << 24) & 0x00ff00ff00ff00ffULL) * a;
  // Rounded division by 255: for x = 255, a = 255, t = 65025, and (65025 + 254 + 128) >> 8 gives
  // 255.
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  // The lanes at bits 32 and 48 shift back down to bytes 1 and 3.
  return static_cast<uint32_t>(t) | static_cast<uint32_t>(t >> 24);
}

void RowScalar(uint32_t* d, const uint8_t* cov, int n, uint32_t color) {
  // A zero coverage would leave the pixel as it is anyway, so skipping it only saves work.
  for (int i = 0; i < n; ++i)
    if (cov[i]) d[i] = Pixel(d[i], color, cov[i]);
}

#if defined(__SSE2__)
// Four pixels at a time.
void RowSse2(uint32_t* d, const uint8_t* cov, int n, uint32_t color) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  // Two copies of the colour's four channels, widened to 16 bits, to match the two pixels in each
  // half below.
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
  const __m128i k80 = _mm_set1_epi16(0x80);
  const __m128i k255 = _mm_set1_epi16(0xff);
  // The same rounded division by 255 as ByteMul, on eight 16-bit lanes.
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
    // alo covers pixels 0 and 1, ahi pixels 2 and 3; 255 minus the coverage weights the old pixel.
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i dlo = mul(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(k255, alo));
    const __m128i dhi = mul(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(k255, ahi));
    const __m128i src = _mm_packus_epi16(mul(c16, alo), mul(c16, ahi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_add_epi32(src, _mm_packus_epi16(dlo, dhi)));
  }
  // The last zero to three pixels go through the scalar blend.
  RowScalar(d + i, cov + i, n - i, color);
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256i Mul256(__m256i x, __m256i a) {
  __m256i t = _mm256_mullo_epi16(x, a);
  t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(0x80)), 8);
}

// Eight at a time, the rest four at a time.
__attribute__((target("avx2"))) void RowAvx2(uint32_t* d, const uint8_t* cov, int n,
                                             uint32_t color) {
  // Four copies of the colour's channels, widened to 16 bits.
  const __m256i c16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
  const __m256i k255 = _mm256_set1_epi16(0xff);
  // These shuffle masks repeat the coverage of pixels 0 to 3, and of pixels 4 to 7, four times
  // each, once per channel.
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
    // The packs give the pixel pairs in the order 0-1, 4-5, 2-3, 6-7; the permute 0xD8 takes
    // 64-bit parts 0, 2, 1, 3 and so restores 0-1, 2-3, 4-5, 6-7.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(sum, 0xD8));
  }
  // The last one to seven pixels go through RowSse2, which takes four and leaves the rest to the
  // scalar blend.
  if (i < n) RowSse2(d + i, cov + i, n - i, color);
}
#endif

Path BestPath() {
#if defined(__x86_64__)
  // Checked at run time, once, and kept in a static.
  static const Path best = __builtin_cpu_supports("avx2") ? Path::kAvx2 : Path::kSse2;
  return best;
#elif defined(__SSE2__)
  return Path::kSse2;
#else
  return Path::kScalar;
#endif
}

// Only selects a version of the code and guards no other data, so relaxed loads and stores are
// enough.
std::atomic<Path> g_path{Path::kBest};

}  // namespace

uint32_t Pixel(uint32_t dst, uint32_t color, uint8_t coverage) {
  return ByteMul(color, coverage) + ByteMul(dst, 255u - coverage);
}

void Row(uint32_t* dst, const uint8_t* coverage, int n, uint32_t color) {
  Path p = g_path.load(std::memory_order_relaxed);
  // kBest is resolved on every call, which on x86-64 reads the cached result.
  if (p == Path::kBest) p = BestPath();
  switch (p) {
#if defined(__x86_64__)
    case Path::kAvx2:
      return RowAvx2(dst, coverage, n, color);
#endif
#if defined(__SSE2__)
    case Path::kSse2:
      return RowSse2(dst, coverage, n, color);
#endif
    default:
      return RowScalar(dst, coverage, n, color);
  }
}

std::vector<Path> AvailablePaths() {
  // The scalar path is always in the list, and AVX2 only when the CPU supports it.
  std::vector<Path> out{Path::kScalar};
#if defined(__SSE2__)
  out.push_back(Path::kSse2);
#endif
  if (BestPath() == Path::kAvx2) out.push_back(Path::kAvx2);
  return out;
}

bool ForcePathForTesting(Path path) {
  // kBest is always accepted; any other path must be in AvailablePaths, and a rejected path leaves
  // g_path as it was.
  bool ok = path == Path::kBest;
  for (Path p : AvailablePaths()) ok = ok || p == path;
  if (ok) g_path.store(path, std::memory_order_relaxed);
  return ok;
}

}  // namespace mireth::qt::blend
