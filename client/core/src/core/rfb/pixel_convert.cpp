#include "core/rfb/pixel_convert.hpp"

#include <bit>
#include <cstring>

#include "core/rfb/pixel_word.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HOLLESMIRN_X86 1
#endif

namespace hollesmirn::core::rfb {
namespace {

// Each path is a set of row functions, run over the rows of a block by each_row; the vector
// row functions inline into it, so constants are loaded once a block.

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

inline void expand_row_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    store32(dst + i * 4, opaque_pixel_word(load32(src + i * 3)));
  }
}

inline void opaque_row_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    store32(dst + i * 4, opaque_pixel_word(load32(src + i * 4)));
  }
}

// Runs a row function over every row of a block.
using RowCopy = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

template <RowCopy Row>
void each_row(const PixelRows& b) {
  for (std::size_t r = 0; r < b.rows; ++r)
    Row(b.src + r * b.src_stride, b.dst + r * b.dst_stride, b.count);
}

#if HOLLESMIRN_X86
// The same loop once per instruction set, so the vector row functions inline into it.
template <RowCopy Row>
__attribute__((target("ssse3"))) void each_row_ssse3(const PixelRows& b) {
  for (std::size_t r = 0; r < b.rows; ++r)
    Row(b.src + r * b.src_stride, b.dst + r * b.dst_stride, b.count);
}

template <RowCopy Row>
__attribute__((target("avx2"))) void each_row_avx2(const PixelRows& b) {
  for (std::size_t r = 0; r < b.rows; ++r)
    Row(b.src + r * b.src_stride, b.dst + r * b.dst_stride, b.count);
}

// Where each output byte of four pixels comes from (-1: zero, then OR-ed with alpha).
__attribute__((target("ssse3"))) inline __m128i spread_mask() {
  return _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}

// Four pixels per shuffle: 12 bytes in, 16 out.
__attribute__((target("ssse3"))) inline void expand_row_ssse3(const std::uint8_t* src,
                                                              std::uint8_t* dst,
                                                              std::size_t count) {
  const __m128i spread = spread_mask();
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Reads 16 bytes of which 12 are these pixels: at most 4 past the last one.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4),
                     _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  expand_row_scalar(src + i * 3, dst + i * 4, count - i);
}

__attribute__((target("ssse3"))) inline void opaque_row_ssse3(const std::uint8_t* src,
                                                              std::uint8_t* dst,
                                                              std::size_t count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_or_si128(v, alpha));
  }
  opaque_row_scalar(src + i * 4, dst + i * 4, count - i);
}

// Eight pixels per shuffle; each 128-bit lane takes the 12 bytes of four pixels, so the
// loads read no further past the last pixel than the SSSE3 code does.
__attribute__((target("avx2"))) inline void expand_row_avx2(const std::uint8_t* src,
                                                            std::uint8_t* dst, std::size_t count) {
  const __m128i lane = spread_mask();
  const __m256i spread = _mm256_inserti128_si256(_mm256_castsi128_si256(lane), lane, 1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 3));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 3 + 12));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4),
                        _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alpha));
  }
  expand_row_ssse3(src + i * 3, dst + i * 4, count - i);
}

__attribute__((target("avx2"))) inline void opaque_row_avx2(const std::uint8_t* src,
                                                            std::uint8_t* dst, std::size_t count) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), _mm256_or_si256(v, alpha));
  }
  opaque_row_ssse3(src + i * 4, dst + i * 4, count - i);
}

#endif

std::vector<PixelConvertPath> available_paths() {
  std::vector<PixelConvertPath> paths{
      {"scalar", each_row<expand_row_scalar>, each_row<opaque_row_scalar>}};
#if HOLLESMIRN_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3") != 0) {
    paths.push_back({"ssse3", each_row_ssse3<expand_row_ssse3>, each_row_ssse3<opaque_row_ssse3>});
  }
  if (__builtin_cpu_supports("avx2") != 0) {
    paths.push_back({"avx2", each_row_avx2<expand_row_avx2>, each_row_avx2<opaque_row_avx2>});
  }
#endif
  return paths;
}

// Chosen once, not asked of the CPU for every block.
const PixelConvertPath& best_path() {
  static const PixelConvertPath best = available_paths().back();
  return best;
}

}  // namespace

void expand_cpixels(const PixelRows& rows) { best_path().expand_cpixels(rows); }

void bgrx_to_opaque(const PixelRows& rows) { best_path().bgrx_to_opaque(rows); }

std::vector<PixelConvertPath> pixel_convert_paths() { return available_paths(); }

}  // namespace hollesmirn::core::rfb
