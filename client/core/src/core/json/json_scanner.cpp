#include "core/json/json_scanner.hpp"

// Sections: positions and errors; depth; literals and numbers; texts; skipping; arrays and objects;
// byte arrays.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/text/utf8.hpp"
#include "core/json/byte_array_text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hollesmirn::core::json {

namespace {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ws(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Any of the eight bytes a quote, a backslash or below U+0020: where a text scan must stop.
inline bool word_stops_text(std::uint64_t word) {
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t is_quote = (quote - kOnes) & ~quote;
  const std::uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  return ((below_space | is_quote | is_backslash) & kHighBits) != 0;
}

std::string_view as_text(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unexpected<JsonError> fail(JsonError error) { return unexpected(std::move(error)); }

// Masks of the digit, zero and comma bytes among 64.
struct Classes {
  std::uint64_t digits = 0;
  std::uint64_t zeros = 0;
  std::uint64_t commas = 0;
};
inline Classes classify64(const std::uint8_t* p) {
  Classes c;
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Signed compare: bytes >= 0x80 are negative and never digits.
    const __m128i ge0 = _mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1));
    const __m128i le9 = _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1));
    const auto shift = static_cast<unsigned>(16 * i);
    c.digits |= static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ge0, le9))))
                << shift;
    c.zeros |= static_cast<std::uint64_t>(
                   static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')))))
               << shift;
    c.commas |= static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')))))
                << shift;
  }
#else
  for (unsigned i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (is_digit(p[i])) c.digits |= bit;
    if (p[i] == '0') c.zeros |= bit;
    if (p[i] == ',') c.commas |= bit;
  }
#endif
  return c;
}

constexpr std::uint64_t kAll64 = ~std::uint64_t{0};

}  // namespace

Found Number::found() const {
  switch (kind) {
    case Kind::Unsigned:
      return Found::of_unsigned(unsigned_value);
    case Kind::Signed:
      return Found::of_signed(signed_value);
    case Kind::Float:
      return Found::of_float(float_value);
  }
  return Found::null();
}

Scanner::Scanner(Bytes input, Mode mode) : data_(input.data()), size_(input.size()), mode_(mode) {}

// ---- positions and errors -----------------------------------------------------------------------

JsonError Scanner::positioned(std::string message, std::size_t index) const {
  if (mode_ == Mode::Held) return JsonError{std::move(message)};
  const std::uint8_t* begin = data_;
  const std::uint8_t* at = data_ + index;
  const auto lines = static_cast<std::uint64_t>(std::count(begin, at, '\n'));
  const std::uint8_t* line_start = begin;
  for (const std::uint8_t* p = at; p != begin; --p) {
    if (p[-1] == '\n') {
      line_start = p;
      break;
    }
  }
  return JsonError{std::move(message), lines + 1, static_cast<std::uint64_t>(at - line_start)};
}

JsonError Scanner::error_consumed(std::string message) const {
  return positioned(std::move(message), pos_);
}

JsonError Scanner::error_peek(std::string message) const {
  return positioned(std::move(message), std::min(pos_ + 1, size_));
}

JsonError Scanner::syntax_consumed(Syntax code) const {
  return error_consumed(std::string(syntax_text(code)));
}

JsonError Scanner::syntax_peek(Syntax code) const {
  return error_peek(std::string(syntax_text(code)));
}

JsonError Scanner::container_error(std::string message, char closer) {
  if (mode_ == Mode::Held) return JsonError{std::move(message)};
  if (peek_non_ws() == closer) bump();
  return error_consumed(std::move(message));
}

int Scanner::peek_non_ws() {
  while (pos_ < size_) {
    const std::uint8_t c = data_[pos_];
    if (!is_ws(c)) return c;
    ++pos_;
  }
  return kEnd;
}

// ---- depth --------------------------------------------------------------------------------------

JsonResult<void> Scanner::enter() {
  if (mode_ == Mode::Held) return {};
  if (--remaining_depth_ == 0) return fail(syntax_peek(Syntax::RecursionLimitExceeded));
  return {};
}

void Scanner::leave() {
  if (mode_ == Mode::Text) ++remaining_depth_;
}

JsonResult<void> Scanner::expect_colon() {
  const int c = peek_non_ws();
  if (c == ':') {
    bump();
    return {};
  }
  if (c == kEnd) return fail(syntax_peek(Syntax::EofInObject));
  return fail(syntax_peek(Syntax::ExpectedColon));
}

JsonResult<void> Scanner::finish() {
  if (peek_non_ws() != kEnd) return fail(syntax_peek(Syntax::TrailingCharacters));
  return {};
}

// ---- literals and numbers -----------------------------------------------------------------------

JsonResult<void> Scanner::read_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInValue));
    if (data_[pos_++] != static_cast<std::uint8_t>(expected)) {
      return fail(syntax_consumed(Syntax::ExpectedIdent));
    }
  }
  return {};
}

JsonResult<bool> Scanner::read_boolean() {
  const bool value = data_[pos_] == 't';
  bump();
  if (auto rest = read_ident(value ? "rue" : "alse"); !rest) return fail(std::move(rest).error());
  return value;
}

JsonResult<void> Scanner::read_null() {
  bump();
  return read_ident("ull");
}

JsonResult<double> Scanner::read_float_tail(std::size_t start, bool negative) {
  // Fraction and exponent; the integer digits are already consumed.
  if (pos_ < size_ && data_[pos_] == '.') {
    ++pos_;
    const std::size_t digits_start = pos_;
    while (pos_ < size_ && is_digit(data_[pos_])) ++pos_;
    if (pos_ == digits_start) {
      return fail(syntax_peek(pos_ < size_ ? Syntax::InvalidNumber : Syntax::EofInValue));
    }
  }
  std::int64_t exponent = 0;
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    ++pos_;
    bool exponent_negative = false;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) {
      exponent_negative = data_[pos_] == '-';
      ++pos_;
    }
    if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInValue));
    if (!is_digit(data_[pos_++])) return fail(syntax_consumed(Syntax::InvalidNumber));
    exponent = data_[pos_ - 1] - '0';
    while (pos_ < size_ && is_digit(data_[pos_])) {
      exponent = std::min<std::int64_t>(exponent * 10 + (data_[pos_] - '0'), 1'000'000'000);
      ++pos_;
    }
    if (exponent_negative) exponent = -exponent;
  }
  const char* first = reinterpret_cast<const char*>(data_ + start);
  const char* last = reinterpret_cast<const char*>(data_ + pos_);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the position of the first significant digit decides.
    std::int64_t magnitude = exponent;
    const char* p = first + (negative ? 1 : 0);
    std::int64_t int_digits = 0;
    bool significant = false;
    for (; p != last && *p != '.' && *p != 'e' && *p != 'E'; ++p) {
      if (*p != '0') significant = true;
      if (significant) ++int_digits;
    }
    if (significant) {
      magnitude += int_digits;
    } else if (p != last && *p == '.') {
      for (++p; p != last && *p == '0'; ++p) --magnitude;
    }
    if (magnitude > 0) return fail(syntax_consumed(Syntax::NumberOutOfRange));
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || ptr != last) return fail(syntax_consumed(Syntax::InvalidNumber));
  return value;
}

JsonResult<Number> Scanner::read_number() {
  const std::size_t start = pos_;
  const bool negative = data_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInValue));
  const std::uint8_t lead = data_[pos_++];
  std::uint64_t significand = 0;
  bool overflowed = false;
  if (lead == '0') {
    if (pos_ < size_ && is_digit(data_[pos_])) return fail(syntax_peek(Syntax::InvalidNumber));
  } else if (lead >= '1' && lead <= '9') {
    significand = lead - '0';
    while (pos_ < size_ && is_digit(data_[pos_])) {
      const std::uint64_t digit = data_[pos_] - '0';
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        overflowed = true;
        while (pos_ < size_ && is_digit(data_[pos_])) ++pos_;
        break;
      }
      significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return fail(syntax_consumed(Syntax::InvalidNumber));
  }
  Number n;
  const int next = peek();
  if (overflowed || next == '.' || next == 'e' || next == 'E') {
    auto value = read_float_tail(start, negative);
    if (!value) return fail(std::move(value).error());
    n.kind = Number::Kind::Float;
    n.float_value = *value;
    return n;
  }
  if (!negative) {
    n.kind = Number::Kind::Unsigned;
    n.unsigned_value = significand;
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    // "-0" and integers below the signed range are doubles.
    n.kind = Number::Kind::Float;
    n.float_value = -static_cast<double>(significand);
  } else {
    n.kind = Number::Kind::Signed;
    n.signed_value = static_cast<std::int64_t>(0 - significand);
  }
  return n;
}

JsonResult<std::uint64_t> Scanner::read_unsigned(std::uint64_t max, std::string_view name) {
  const int c = peek_non_ws();
  if (c != '-' && !is_digit(c)) return fail(invalid_type_here(name));
  auto n = read_number();
  if (!n) return fail(std::move(n).error());
  switch (n->kind) {
    case Number::Kind::Unsigned:
      if (n->unsigned_value <= max) return n->unsigned_value;
      return fail(error_consumed(invalid_value(n->found(), name)));
    case Number::Kind::Signed:
      return fail(error_consumed(invalid_value(n->found(), name)));
    case Number::Kind::Float:
      break;
  }
  return fail(error_consumed(invalid_type(n->found(), name)));
}

JsonResult<std::int64_t> Scanner::read_signed(std::int64_t min, std::int64_t max,
                                              std::string_view name) {
  const int c = peek_non_ws();
  if (c != '-' && !is_digit(c)) return fail(invalid_type_here(name));
  auto n = read_number();
  if (!n) return fail(std::move(n).error());
  switch (n->kind) {
    case Number::Kind::Unsigned:
      if (n->unsigned_value <= static_cast<std::uint64_t>(max)) {
        return static_cast<std::int64_t>(n->unsigned_value);
      }
      return fail(error_consumed(invalid_value(n->found(), name)));
    case Number::Kind::Signed:
      if (n->signed_value >= min && n->signed_value <= max) return n->signed_value;
      return fail(error_consumed(invalid_value(n->found(), name)));
    case Number::Kind::Float:
      break;
  }
  return fail(error_consumed(invalid_type(n->found(), name)));
}

// ---- texts --------------------------------------------------------------------------------------

JsonResult<std::uint16_t> Scanner::read_hex4() {
  std::uint16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInString));
    const int digit = hex_value(data_[pos_++]);
    if (digit < 0) return fail(syntax_consumed(Syntax::UnexpectedEndOfHexEscape));
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

JsonResult<void> Scanner::read_escape(std::string* out) {
  if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInString));
  const std::uint8_t c = data_[pos_++];
  char simple = 0;
  switch (c) {
    case '"':
      simple = '"';
      break;
    case '\\':
      simple = '\\';
      break;
    case '/':
      simple = '/';
      break;
    case 'b':
      simple = '\b';
      break;
    case 'f':
      simple = '\f';
      break;
    case 'n':
      simple = '\n';
      break;
    case 'r':
      simple = '\r';
      break;
    case 't':
      simple = '\t';
      break;
    case 'u':
      break;
    default:
      return fail(syntax_consumed(Syntax::InvalidEscape));
  }
  if (simple != 0) {
    if (out != nullptr) *out += simple;
    return {};
  }
  auto first = read_hex4();
  if (!first) return fail(std::move(first).error());
  std::uint32_t code_point = *first;
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
    return fail(syntax_consumed(Syntax::InvalidUnicodeCodePoint));
  }
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    // A leading surrogate must be followed at once by the escape of its trailing half.
    for (const char expected : {'\\', 'u'}) {
      if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInString));
      if (data_[pos_++] != expected) return fail(syntax_consumed(Syntax::LoneLeadingSurrogate));
    }
    auto second = read_hex4();
    if (!second) return fail(std::move(second).error());
    if (*second < 0xDC00 || *second > 0xDFFF) {
      return fail(syntax_consumed(Syntax::LoneLeadingSurrogate));
    }
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*second - 0xDC00);
  }
  if (out != nullptr) text::append_utf8(*out, code_point);
  return {};
}

JsonResult<void> Scanner::scan_string(std::string* out, bool& escaped, Bytes& raw) {
  last_string_start_ = pos_;
  ++pos_;  // opening quote
  const std::size_t start = pos_;
  std::size_t run = pos_;
  std::uint64_t high = 0;
  escaped = false;
  for (;;) {
    while (size_ - pos_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data_ + pos_, 8);
      if (word_stops_text(word)) break;
      high |= word;
      pos_ += 8;
    }
    while (pos_ < size_) {
      const std::uint8_t c = data_[pos_];
      if (c == '"' || c == '\\' || c < 0x20) break;
      high |= c;
      ++pos_;
    }
    if (pos_ == size_) return fail(syntax_consumed(Syntax::EofInString));
    const std::uint8_t c = data_[pos_];
    if (c == '"') {
      raw = slice(start, pos_);
      if (out != nullptr && escaped) out->append(data_ + run, data_ + pos_);
      ++pos_;
      if ((high & kHighBits) != 0 && !text::is_valid_utf8(as_text(raw))) {
        return fail(syntax_consumed(Syntax::InvalidUnicodeCodePoint));
      }
      return {};
    }
    if (c == '\\') {
      if (out != nullptr) {
        if (!escaped) out->clear();
        out->append(data_ + run, data_ + pos_);
      }
      escaped = true;
      ++pos_;
      if (auto e = read_escape(out); !e) return e;
      run = pos_;
      continue;
    }
    ++pos_;
    return fail(syntax_consumed(Syntax::ControlCharacterInString));
  }
}

JsonResult<std::string_view> Scanner::read_string(std::string& scratch) {
  bool escaped = false;
  Bytes raw;
  if (auto scanned = scan_string(&scratch, escaped, raw); !scanned) {
    return fail(std::move(scanned).error());
  }
  if (escaped) return std::string_view(scratch);
  return as_text(raw);
}

JsonResult<void> Scanner::read_string_into(std::string& out) {
  bool escaped = false;
  Bytes raw;
  if (auto scanned = scan_string(&out, escaped, raw); !scanned) return scanned;
  if (!escaped) out.assign(as_text(raw));
  return {};
}

JsonResult<void> Scanner::skip_string() {
  bool escaped = false;
  Bytes raw;
  return scan_string(nullptr, escaped, raw);
}

JsonResult<Found> Scanner::read_found(std::string& scratch) {
  const int c = peek_non_ws();
  switch (c) {
    case 'n': {
      if (auto null = read_null(); !null) return fail(std::move(null).error());
      return Found::null();
    }
    case 't':
    case 'f': {
      auto b = read_boolean();
      if (!b) return fail(std::move(b).error());
      return Found::of_bool(*b);
    }
    case '"': {
      auto text = read_string(scratch);
      if (!text) return fail(std::move(text).error());
      return Found::of_string(*text);
    }
    case '[':
      return Found::sequence();
    case '{':
      return Found::map();
    case kEnd:
      return fail(syntax_peek(Syntax::EofInValue));
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    auto n = read_number();
    if (!n) return fail(std::move(n).error());
    return n->found();
  }
  return fail(syntax_peek(Syntax::ExpectedValue));
}

JsonError Scanner::invalid_type_here(std::string_view expected) {
  std::string scratch;
  auto found = read_found(scratch);
  if (!found) return std::move(found).error();
  return error_consumed(invalid_type(*found, expected));
}

// ---- skipping -----------------------------------------------------------------------------------

// Skips whole elements "123," of an array of plain integers, 64 bytes at a time, stopping at
// an element start. Anything unusual is left to the caller's exact scan.
void Scanner::skip_uint_run() {
  std::size_t p = pos_;
  std::size_t resume = pos_;
  std::uint64_t start_carry = 1;  // the first byte starts an element
  std::uint64_t zero_carry = 0;   // the previous block ended with an element "0"
  while (size_ - p >= 64) {
    const Classes k = classify64(data_ + p);
    // Every block holds a comma, so no digit run gets long enough to leave the double range.
    if ((k.digits | k.commas) != kAll64 || k.commas == 0) break;
    const std::uint64_t starts = (k.commas << 1) | start_carry;
    if ((k.commas & starts) != 0) break;                   // an empty element
    if ((k.zeros & starts & (k.digits >> 1)) != 0) break;  // a leading zero
    if ((zero_carry & k.digits) != 0) break;
    resume = p + 64 - static_cast<std::size_t>(std::countl_zero(k.commas));
    start_carry = k.commas >> 63;
    zero_carry = (k.zeros & starts) >> 63;
    p += 64;
  }
  pos_ = resume;
}

JsonResult<void> Scanner::after_array_comma() {
  const int c = peek_non_ws();
  if (c == ']') return fail(syntax_peek(Syntax::TrailingComma));
  if (c == kEnd) return fail(syntax_peek(Syntax::EofInValue));
  return {};
}

JsonResult<void> Scanner::skip_number_run() {
  if (!is_digit(peek())) return {};
  const std::size_t start = pos_;
  skip_uint_run();
  // The run ends just after a comma: what follows is checked as after any comma.
  if (pos_ != start) return after_array_comma();
  return {};
}

JsonResult<void> Scanner::skip_value(bool depth_limited) {
  SkipLevels levels{{}, depth_limited};
  for (;;) {
    // A value starts here.
    const int c = peek_non_ws();
    if (c == '[' || c == '{') {
      auto inside = skip_opening(levels, c);
      if (!inside) return fail(std::move(inside).error());
      if (*inside) continue;
    } else if (auto r = skip_scalar(c); !r) {
      return r;
    }
    // A value ended: close finished levels, or move to the next member.
    auto more = skip_to_next_value(levels);
    if (!more) return fail(std::move(more).error());
    if (!*more) return {};
  }
}

JsonResult<void> Scanner::skip_scalar(int c) {
  switch (c) {
    case kEnd:
      return fail(syntax_peek(Syntax::EofInValue));
    case 'n':
      return read_null();
    case 't':
    case 'f':
      if (auto r = read_boolean(); !r) return fail(std::move(r).error());
      return {};
    case '"':
      return skip_string();
    default:
      if (c == '-' || is_digit(c)) {
        if (auto r = read_number(); !r) return fail(std::move(r).error());
        return {};
      }
      return fail(syntax_peek(Syntax::ExpectedValue));
  }
}

JsonResult<bool> Scanner::skip_opening(SkipLevels& levels, int bracket) {
  if (levels.depth_limited) {
    if (auto entered = enter(); !entered) return fail(std::move(entered).error());
  }
  bump();
  levels.open.push_back(static_cast<std::uint8_t>(bracket));
  const int next = peek_non_ws();
  if (bracket == '[') {
    if (next == ']') {
      skip_closing(levels);
      return false;
    }
    if (next == kEnd) return fail(syntax_peek(Syntax::EofInList));
    if (auto run = skip_number_run(); !run) return fail(std::move(run).error());
    return true;
  }
  if (next == '}') {
    skip_closing(levels);
    return false;
  }
  if (next == kEnd) return fail(syntax_peek(Syntax::EofInObject));
  if (auto key = skip_key(); !key) return fail(std::move(key).error());
  return true;
}

void Scanner::skip_closing(SkipLevels& levels) {
  bump();
  levels.open.pop_back();
  if (levels.depth_limited) leave();
}

JsonResult<void> Scanner::skip_key() {
  if (peek_non_ws() != '"') return fail(syntax_peek(Syntax::KeyMustBeString));
  if (auto r = skip_string(); !r) return r;
  return expect_colon();
}

JsonResult<bool> Scanner::skip_to_next_value(SkipLevels& levels) {
  while (!levels.open.empty()) {
    const int d = peek_non_ws();
    const bool in_array = levels.open.back() == '[';
    if (d == ',') {
      bump();
      if (auto next = in_array ? skip_after_element_comma() : skip_after_member_comma(); !next) {
        return fail(std::move(next).error());
      }
      return true;
    }
    if (d == (in_array ? ']' : '}')) {
      skip_closing(levels);
    } else if (d == kEnd) {
      return fail(syntax_peek(in_array ? Syntax::EofInList : Syntax::EofInObject));
    } else {
      return fail(syntax_peek(in_array ? Syntax::ExpectedListCommaOrEnd
                                       : Syntax::ExpectedObjectCommaOrEnd));
    }
  }
  return false;
}

JsonResult<void> Scanner::skip_after_element_comma() {
  if (auto r = after_array_comma(); !r) return r;
  return skip_number_run();
}

JsonResult<void> Scanner::skip_after_member_comma() {
  const int e = peek_non_ws();
  if (e == '}') return fail(syntax_peek(Syntax::TrailingComma));
  if (e == kEnd) return fail(syntax_peek(Syntax::EofInValue));
  return skip_key();
}

// ---- arrays and objects -------------------------------------------------------------------------

JsonResult<bool> Scanner::next_element(bool& first) {
  int c = peek_non_ws();
  if (c == ']') return false;
  if (c == ',' && !first) {
    bump();
    c = peek_non_ws();
  } else if (c == kEnd) {
    return fail(syntax_peek(Syntax::EofInList));
  } else if (first) {
    first = false;
  } else {
    return fail(syntax_peek(Syntax::ExpectedListCommaOrEnd));
  }
  if (c == ']') return fail(syntax_peek(Syntax::TrailingComma));
  if (c == kEnd) return fail(syntax_peek(Syntax::EofInValue));
  return true;
}

JsonResult<std::optional<std::string_view>> Scanner::next_key(bool& first, std::string& scratch) {
  int c = peek_non_ws();
  if (c == '}') return std::optional<std::string_view>{};
  if (c == ',' && !first) {
    bump();
    c = peek_non_ws();
  } else if (c == kEnd) {
    return fail(syntax_peek(Syntax::EofInObject));
  } else if (first) {
    first = false;
  } else {
    return fail(syntax_peek(Syntax::ExpectedObjectCommaOrEnd));
  }
  if (c == '"') {
    auto key = read_string(scratch);
    if (!key) return fail(std::move(key).error());
    return std::optional<std::string_view>{*key};
  }
  if (c == '}') return fail(syntax_peek(Syntax::TrailingComma));
  if (c == kEnd) return fail(syntax_peek(Syntax::EofInValue));
  return fail(syntax_peek(Syntax::KeyMustBeString));
}

JsonResult<void> Scanner::end_fixed_array(std::size_t expected) {
  if (mode_ == Mode::Held) {
    // Count what is left so the error names the full length.
    std::size_t surplus = 0;
    bool first = false;
    for (;;) {
      auto more = next_element(first);
      if (!more) return fail(std::move(more).error());
      if (!*more) break;
      if (auto skipped = skip_value(false); !skipped) return skipped;
      ++surplus;
    }
    if (surplus == 0) return {};
    return fail(JsonError{invalid_length(expected + surplus, elements_in_sequence(expected))});
  }
  const int c = peek_non_ws();
  if (c == ']') return {};
  if (c == ',') {
    bump();
    if (peek_non_ws() == ']') return fail(syntax_peek(Syntax::TrailingComma));
    return fail(syntax_peek(Syntax::TrailingCharacters));
  }
  if (c == kEnd) return fail(syntax_peek(Syntax::EofInList));
  return fail(syntax_peek(Syntax::TrailingCharacters));
}

// ---- byte arrays --------------------------------------------------------------------------------

// Reads whole elements "0".."255" followed by a comma, 64 bytes at a time, stopping at an
// element start; anything else (a larger number, a fraction, blanks, the last element) is
// left to the exact per-element read. Needs three readable bytes before the position.
void Scanner::read_byte_run(std::vector<std::uint8_t>& out, std::size_t& count) {
  std::size_t p = pos_;
  while (size_ - p >= 64) {
    const Classes k = classify64(data_ + p);
    if ((k.digits | k.commas) != kAll64 || k.commas == 0) break;
    // Empty elements, leading zeros and four-digit runs are left to the exact read.
    const std::uint64_t starts = (k.commas << 1) | 1;
    const std::uint64_t d = k.digits;
    if ((k.commas & starts) != 0 || (k.zeros & starts & (d >> 1)) != 0 ||
        (d & (d >> 1) & (d >> 2) & (d >> 3)) != 0) {
      break;
    }
    if (out.size() < count + 64) out.resize(std::max<std::size_t>(out.size() * 2, count + 256));
    std::uint8_t* dst = out.data() + count;
    const std::uint8_t* base = data_ + p;
    std::size_t written = 0;
    std::uint32_t seen = 0;  // above 255: a value out of range
    std::uint64_t commas = k.commas;
    unsigned element_start = 0;
    // Branch-free per element; one check per block.
    while (commas != 0) {
      const auto comma = static_cast<unsigned>(std::countr_zero(commas));
      commas &= commas - 1;
      const unsigned length = comma - element_start;
      std::uint32_t word;
      std::memcpy(&word, base + comma - 4, 4);
      // Little-endian: the element's digits are the top `length` bytes.
      const auto mask = static_cast<std::uint32_t>(0xFFFFFFFF00000000ULL >> (8 * length));
      const std::uint32_t t = (word ^ 0x30303030u) & mask;
      const std::uint32_t value = ((t >> 8) & 0xFF) * 100 + ((t >> 16) & 0xFF) * 10 + (t >> 24);
      seen |= value;
      dst[written++] = static_cast<std::uint8_t>(value);
      element_start = comma + 1;
    }
    const std::uint32_t bad = seen > 255 ? 1 : 0;
    if (bad != 0) break;  // the exact read reports it
    count += written;
    p += element_start;  // an element start: the cut element is read whole next time
  }
  pos_ = p;
}

JsonResult<void> Scanner::read_u8_element(std::vector<std::uint8_t>& out) {
  auto value = read_unsigned(255, "u8");
  if (!value) return fail(std::move(value).error());
  out.push_back(static_cast<std::uint8_t>(*value));
  return {};
}

JsonResult<void> Scanner::read_byte_array(std::vector<std::uint8_t>& out) {
  if (peek_non_ws() != '[') return fail(invalid_type_here("a sequence"));
  if (held()) {
    // A held member is exactly one checked value: the compact form takes the fast path.
    const std::string_view rest(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    if (auto plain = read_plain_byte_array(rest)) {
      out = std::move(*plain);
      pos_ = size_;
      return {};
    }
  }
  if (auto entered = enter(); !entered) return entered;
  bump();
  out.clear();
  bool first = true;
  for (;;) {
    auto more = next_element(first);
    if (!more) return fail(std::move(more).error());
    if (!*more) break;
    if constexpr (std::endian::native == std::endian::little) {
      if (pos_ >= 3 && size_ - pos_ >= 64 && is_digit(data_[pos_])) {
        std::size_t count = out.size();
        const std::size_t start = pos_;
        read_byte_run(out, count);
        out.resize(count);
        if (pos_ != start) {
          if (auto after = after_array_comma(); !after) return after;
        }
      }
    }
    if (auto element = read_u8_element(out); !element) return element;
  }
  bump();
  leave();
  return {};
}

std::string_view held_key(const HeldMember& member, std::string& scratch) {
  const auto* chars = reinterpret_cast<const char*>(member.key.data());
  if (!member.key_escaped) return {chars, member.key.size()};
  // Re-read the checked text with its quotes.
  std::vector<std::uint8_t> quoted;
  quoted.reserve(member.key.size() + 2);
  quoted.push_back('"');
  quoted.insert(quoted.end(), member.key.begin(), member.key.end());
  quoted.push_back('"');
  Scanner s(quoted, Scanner::Mode::Held);
  auto text = s.read_string(scratch);
  return text ? *text : std::string_view{};
}

}  // namespace hollesmirn::core::json
