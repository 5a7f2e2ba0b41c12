// The colour conversion of a drawn frame to a film's planes, by hand: it is
// a third of what libswscale's general path costs at the same size, and a
// film is encoded while it is drawn (BENCHMARKS.md, "Films").
//
// BT.601 in studio range, in fixed point: luma is 2^15 times the weights of
// red, green and blue (each a whole number, their sum 219/255 of 2^15, so
// that white is 235 and black 16); each colour difference is taken from the
// sum of a 2x2 block's four pixels (the block's centre, where players put
// the colour sample of yuv420p), its weights 2^13 times the standard ones,
// summing to 0 (grey has no colour). Every result is rounded half up.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/video.h"

namespace {

constexpr int kShift = 15;
constexpr int kLumaR = 8415, kLumaG = 16520, kLumaB = 3208;
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int kBlueR = -1214, kBlueG = -2384, kBlueB = 3598;  // Cb
constexpr int kRedR = 3598, kRedG = -3013, kRedB = -585;      // Cr
constexpr int kColourOffset = (128 << kShift) + (1 << (kShift - 1));

inline std::uint8_t luma(const std::uint8_t* bgra) {
  return static_cast<std::uint8_t>(
      (kLumaR * bgra[2] + kLumaG * bgra[1] + kLumaB * bgra[0] + kLumaOffset) >> kShift);
}

// A 2x2 block from column x of the two rows: its two luma pairs and its two
// colour differences.
inline void block(const std::uint8_t* top, const std::uint8_t* bottom, int x, std::uint8_t* yTop,
                  std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr) {
  const std::uint8_t* a = top + 4 * x;
  const std::uint8_t* b = bottom + 4 * x;
  yTop[x] = luma(a);
  yTop[x + 1] = luma(a + 4);
  yBottom[x] = luma(b);
  yBottom[x + 1] = luma(b + 4);
  const int blue = a[0] + a[4] + b[0] + b[4];
  const int green = a[1] + a[5] + b[1] + b[5];
  const int red = a[2] + a[6] + b[2] + b[6];
  cb[x / 2] = static_cast<std::uint8_t>(
      (kBlueR * red + kBlueG * green + kBlueB * blue + kColourOffset) >> kShift);
  cr[x / 2] = static_cast<std::uint8_t>(
      (kRedR * red + kRedG * green + kRedB * blue + kColourOffset) >> kShift);
}

#if defined(__SSE2__)

// [a0 a1 a2 a3], [b0 b1 b2 b3] -> [a0+a1, a2+a3, b0+b1, b2+b3].
inline __m128i sumPairs(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// Four pixels' luma, as 32-bit lanes. weights: blue, green, red, 0, twice.
inline __m128i luma4(__m128i pixels, __m128i weights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
  return _mm_srai_epi32(_mm_add_epi32(sumPairs(low, high), _mm_set1_epi32(kLumaOffset)), kShift);
}

// Sixteen pixels' luma as bytes.
inline __m128i luma16(const __m128i pixels[4], __m128i weights) {
  const __m128i first = _mm_packs_epi32(luma4(pixels[0], weights), luma4(pixels[1], weights));
  const __m128i second = _mm_packs_epi32(luma4(pixels[2], weights), luma4(pixels[3], weights));
  return _mm_packus_epi16(first, second);
}

// Sixteen columns of two rows: 16 + 16 luma, 8 + 8 colour differences.
inline void run16(const std::uint8_t* top, const std::uint8_t* bottom, int x, std::uint8_t* yTop,
                  std::uint8_t* yBottom, std::uint8_t* cb, std::uint8_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lumaWeights = _mm_setr_epi16(kLumaB, kLumaG, kLumaR, 0, kLumaB, kLumaG, kLumaR, 0);
  const __m128i blueWeights = _mm_setr_epi16(kBlueB, kBlueG, kBlueR, 0, kBlueB, kBlueG, kBlueR, 0);
  const __m128i redWeights = _mm_setr_epi16(kRedB, kRedG, kRedR, 0, kRedB, kRedG, kRedR, 0);
  const __m128i offset = _mm_set1_epi32(kColourOffset);
  __m128i a[4], b[4], blue[4], red[4];
  for (int k = 0; k < 4; ++k) {
    a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * x + 16 * k));
    b[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * x + 16 * k));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(yTop + x), luma16(a, lumaWeights));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(yBottom + x), luma16(b, lumaWeights));
  for (int k = 0; k < 4; ++k) {
    // Two blocks: the columns' sums of the two rows, then each block's two
    // columns added (16-bit lanes: at most 4 x 255).
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a[k], zero), _mm_unpacklo_epi8(b[k], zero));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a[k], zero), _mm_unpackhi_epi8(b[k], zero));
    const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
    blue[k] = _mm_madd_epi16(sums, blueWeights);
    red[k] = _mm_madd_epi16(sums, redWeights);
  }
  auto finish = [&](const __m128i* weighted) {
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(sumPairs(weighted[0], weighted[1]), offset), kShift);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(sumPairs(weighted[2], weighted[3]), offset), kShift);
    return _mm_packs_epi32(first, second);
  };
  const __m128i both = _mm_packus_epi16(finish(blue), finish(red));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), both);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_unpackhi_epi64(both, both));
}

#endif

}  // namespace

void Video_ToYuv420(const unsigned char* bgraBottomUp, int width, int height,
                    const VideoPlanes& planes) {
  const int evenWidth = width & ~1, evenHeight = height & ~1;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < evenHeight; y += 2) {
    // Row y of the film is row height - 1 - y of the frame.
    const std::uint8_t* top = bgraBottomUp + stride * static_cast<std::size_t>(height - 1 - y);
    const std::uint8_t* bottom = top - stride;
    std::uint8_t* yTop = planes.luma + static_cast<std::ptrdiff_t>(y) * planes.lumaStride;
    std::uint8_t* yBottom = yTop + planes.lumaStride;
    std::uint8_t* cb = planes.blue + static_cast<std::ptrdiff_t>(y / 2) * planes.colourStride;
    std::uint8_t* cr = planes.red + static_cast<std::ptrdiff_t>(y / 2) * planes.colourStride;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= evenWidth; x += 16) run16(top, bottom, x, yTop, yBottom, cb, cr);
#endif
    for (; x < evenWidth; x += 2) block(top, bottom, x, yTop, yBottom, cb, cr);
  }
}
