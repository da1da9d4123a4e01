#include "core/json/byte_array_text.hpp"

// Sections: classifying bytes; checking and counting; reading members; packing the values;
// read_plain_byte_array.

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define HOLLESMIRN_X86_SIMD 1
#endif

// Two passes over the text between the brackets, 64 bytes at a time. The first checks the
// form with bit masks and counts the members, so the result is allocated once. The second
// computes, on x86, the value ending at every byte with vector operations and packs the ones
// at commas; elsewhere, and for the last short block, each member is read from the four
// bytes that end at its separator.

namespace hollesmirn::core::json {
namespace {

// ---- classifying bytes --------------------------------------------------------------------------

constexpr std::size_t kBlock = 64;

struct Classes {
  std::uint64_t digits = 0;
  std::uint64_t zeros = 0;
  std::uint64_t commas = 0;
  std::uint64_t present = ~std::uint64_t{0};  // bytes inside the text (a last block is short)
  std::size_t comma_count = 0;                // the x86-64 baseline has no popcount instruction
};

Classes classify_scalar(const char* text, std::size_t length) {
  Classes c;
  if (length < kBlock) {
    c.present = (std::uint64_t{1} << length) - 1;
  }
  for (std::size_t i = 0; i < kBlock && i < length; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') c.digits |= bit;
    if (ch == '0') c.zeros |= bit;
    if (ch == ',') c.commas |= bit;
  }
  c.comma_count = static_cast<std::size_t>(std::popcount(c.commas));
  return c;
}

Classes classify(const char* text, std::size_t length) {
#if defined(__SSE2__)
  if (length >= kBlock) {
    Classes c;
    __m128i comma_sums = _mm_setzero_si128();
#pragma GCC unroll 4
    for (unsigned i = 0; i < kBlock / 16; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
      const __m128i comma = _mm_cmpeq_epi8(v, _mm_set1_epi8(','));
      // Signed compares: bytes from 0x80 up are negative and never digits.
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
      const auto shift = 16 * i;
      const auto mask = [](__m128i m) {
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
      };
      c.digits |= mask(digit) << shift;
      c.zeros |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))) << shift;
      c.commas |= mask(comma) << shift;
      comma_sums = _mm_add_epi64(
          comma_sums, _mm_sad_epu8(_mm_and_si128(comma, _mm_set1_epi8(1)), _mm_setzero_si128()));
    }
    c.comma_count = static_cast<std::size_t>(_mm_cvtsi128_si32(comma_sums) +
                                             _mm_cvtsi128_si32(_mm_srli_si128(comma_sums, 8)));
    return c;
  }
#endif
  return classify_scalar(text, length);
}

// ---- checking and counting ----------------------------------------------------------------------

// Checks the form of the members between the brackets and counts them.
std::optional<std::size_t> count_plain_members(const char* content, std::size_t length) {
  std::size_t commas = 0;
  std::uint64_t previous_digits = 0;  // of the block before; the '[' is no digit
  bool zero_may_lead = false;         // the block before ended with a member starting "0"
  for (std::size_t pos = 0; pos < length; pos += kBlock) {
    const Classes c = classify(content + pos, length - pos);
    if ((c.digits | c.commas) != c.present) {
      return std::nullopt;
    }
    const std::uint64_t after_digit = (c.digits << 1) | (previous_digits >> 63);
    const std::uint64_t starts = c.digits & ~after_digit;
    const std::uint64_t long_run = c.digits & after_digit &
                                   ((c.digits << 2) | (previous_digits >> 62)) &
                                   ((c.digits << 3) | (previous_digits >> 61));
    const bool empty_member = (c.commas & ~after_digit) != 0;
    const bool leading_zero =
        (c.zeros & starts & (c.digits >> 1)) != 0 || (zero_may_lead && (c.digits & 1) != 0);
    if (long_run != 0 || empty_member || leading_zero) {
      return std::nullopt;
    }
    zero_may_lead = ((c.zeros & starts) >> 63) != 0;
    previous_digits = c.digits;
    commas += c.comma_count;
  }
  if (content[length - 1] == ',') {
    return std::nullopt;  // an empty last member
  }
  return commas + 1;
}

// ---- reading members ----------------------------------------------------------------------------

// The member ending right before `separator` (one to three digits, checked above). Its
// digits are the top bytes of the little-endian word that ends there; two multiplications
// combine them (tens with units, then hundreds with the rest).
inline unsigned member_before(const char* text, std::size_t separator, std::size_t length) {
  std::uint32_t word;
  std::memcpy(&word, text + separator - 4, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap32(word);
  }
  const auto keep = static_cast<std::uint32_t>(0xFFFFFFFF00000000ull >> (8 * length));
  const std::uint32_t digits = word & keep & 0x0F0F0F0Fu;  // bytes: 0, hundreds, tens, units
  const std::uint32_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FFu;
  return (pairs * 0x00640001u) >> 16;
}

#if defined(HOLLESMIRN_X86_SIMD)
// For every byte of a block, the value of a member whose units digit is the byte before it:
// at each comma that is the member the comma ends (lanes elsewhere hold junk). Worked in
// bytes: tens and units make at most 99, a valid hundreds digit is 0, 1 or 2. Lanes whose
// member exceeds 255 are marked in `overflow`; the block's commas are returned. Reads from
// `text - 3`.
std::uint64_t members_ending_in_block(const char* text, std::uint8_t* values,
                                      std::uint64_t& overflow) {
  const auto load = [](const char* at) {
    return _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8('0'));
  };
  // Unsigned "digit < 10" through a signed compare with the sign bit flipped.
  const auto is_digit = [](__m128i digit) {
    return _mm_cmplt_epi8(_mm_xor_si128(digit, _mm_set1_epi8(-128)), _mm_set1_epi8(-128 + 10));
  };
  std::uint64_t commas = 0;
  overflow = 0;
#pragma GCC unroll 4
  for (unsigned i = 0; i < kBlock / 16; ++i) {
    const char* at = text + 16 * i;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    commas |= std::uint64_t{static_cast<std::uint16_t>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(','))))}
              << (16 * i);
    const __m128i units = load(at - 1);  // a digit wherever a comma follows
    const __m128i tens_raw = load(at - 2);
    const __m128i hundreds_raw = load(at - 3);
    const __m128i has_tens = is_digit(tens_raw);
    const __m128i has_hundreds = _mm_and_si128(has_tens, is_digit(hundreds_raw));
    const __m128i tens = _mm_and_si128(tens_raw, has_tens);
    const __m128i hundreds = _mm_and_si128(hundreds_raw, has_hundreds);
    // 10 * tens: the 16-bit shifts stay inside each byte because tens <= 9.
    const __m128i tens_units =
        _mm_add_epi8(units, _mm_add_epi8(_mm_slli_epi16(tens, 3), _mm_slli_epi16(tens, 1)));
    const __m128i one_hundred =
        _mm_and_si128(_mm_cmpeq_epi8(hundreds, _mm_set1_epi8(1)), _mm_set1_epi8(100));
    const __m128i two_hundred = _mm_and_si128(_mm_cmpeq_epi8(hundreds, _mm_set1_epi8(2)),
                                              _mm_set1_epi8(static_cast<char>(200)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 16 * i),
                     _mm_add_epi8(tens_units, _mm_or_si128(one_hundred, two_hundred)));
    const __m128i too_big =
        _mm_or_si128(_mm_cmpgt_epi8(hundreds, _mm_set1_epi8(2)),
                     _mm_and_si128(_mm_cmpeq_epi8(hundreds, _mm_set1_epi8(2)),
                                   _mm_cmpgt_epi8(tens_units, _mm_set1_epi8(55))));
    overflow |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(too_big))} << (16 * i);
  }
  return commas;
}

// ---- packing the values -------------------------------------------------------------------------

// Left-packing of eight bytes by a mask: the shuffle that moves the marked bytes to the front,
// and how many there are. SSSE3 has the byte shuffle; the program checks for it at run time
// because the x86-64 baseline does not include it.
struct LeftPack {
  std::array<std::array<std::uint8_t, 8>, 256> shuffle{};
  std::array<std::uint8_t, 256> count{};
};
constexpr LeftPack kLeftPack = [] {
  LeftPack t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((mask >> bit) & 1) t.shuffle[mask][n++] = static_cast<std::uint8_t>(bit);
    }
    t.count[mask] = static_cast<std::uint8_t>(n);
  }
  return t;
}();

// Appends the bytes of `values` marked in `marks`; writes up to 7 bytes past the last one.
__attribute__((target("ssse3"))) std::uint8_t* append_marked_ssse3(std::uint8_t* out,
                                                                   const std::uint8_t* values,
                                                                   std::uint64_t marks) {
#pragma GCC unroll 8
  for (unsigned group = 0; group < kBlock / 8; ++group) {
    const auto mask = static_cast<std::uint8_t>(marks >> (8 * group));
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 8 * group));
    const __m128i order =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLeftPack.shuffle[mask].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
    out += kLeftPack.count[mask];
  }
  return out;
}

std::uint8_t* append_marked(std::uint8_t* out, const std::uint8_t* values, std::uint64_t marks) {
  while (marks != 0) {
    *out++ = values[std::countr_zero(marks)];
    marks &= marks - 1;
  }
  return out;
}
#endif

}  // namespace

// ---- read_plain_byte_array ----------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> read_plain_byte_array(std::string_view array_text) {
  if (array_text.size() < 2 || array_text.front() != '[' || array_text.back() != ']') {
    return std::nullopt;
  }
  const char* text = array_text.data();
  const std::size_t close = array_text.size() - 1;
  if (close == 1) {
    return std::vector<std::uint8_t>{};
  }
  const auto members = count_plain_members(text + 1, close - 1);
  if (!members) {
    return std::nullopt;
  }

  // Slack for the eight-byte stores of the block path.
  std::vector<std::uint8_t> bytes(*members + 8);
  std::uint8_t* out = bytes.data();
  unsigned seen = 0;  // every value or-ed together: above 255 means one was out of range

  // The first member may start less than four bytes into the text: digit by digit.
  std::size_t previous = 1;
  while (previous < close && text[previous] != ',') {
    ++previous;
  }
  unsigned first = 0;
  for (std::size_t i = 1; i < previous; ++i) {
    first = first * 10 + static_cast<unsigned>(text[i] - '0');
  }
  seen |= first;
  *out++ = static_cast<std::uint8_t>(first);

  std::size_t pos = previous + 1;  // at least 3: the blocks may look three bytes back
#if defined(HOLLESMIRN_X86_SIMD)
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  for (; pos + kBlock <= close; pos += kBlock) {
    alignas(16) std::uint8_t values[kBlock];
    std::uint64_t overflow = 0;
    const std::uint64_t commas = members_ending_in_block(text + pos, values, overflow);
    seen |= (overflow & commas) != 0 ? 256u : 0u;
    if (commas != 0) {
      previous = pos + 63 - static_cast<std::size_t>(std::countl_zero(commas));
    }
    out = has_ssse3 ? append_marked_ssse3(out, values, commas) : append_marked(out, values, commas);
  }
#endif
  for (; pos < close; pos += kBlock) {
    std::uint64_t commas = classify_scalar(text + pos, close - pos).commas;
    while (commas != 0) {
      const std::size_t separator = pos + static_cast<std::size_t>(std::countr_zero(commas));
      commas &= commas - 1;
      const unsigned value = member_before(text, separator, separator - previous - 1);
      seen |= value;
      *out++ = static_cast<std::uint8_t>(value);
      previous = separator;
    }
  }
  if (previous < close) {  // the closing bracket ends the last member
    const unsigned value = member_before(text, close, close - previous - 1);
    seen |= value;
    *out++ = static_cast<std::uint8_t>(value);
  }
  if (seen > 255) {
    return std::nullopt;
  }
  bytes.resize(*members);
  return bytes;
}

}  // namespace hollesmirn::core::json
