#pragma once
// One-pass JSON scanner: tokens, positions, nesting depth and iterative validating skips.
// The field-table reader (json_record.hpp) is built on it; message code rarely needs it
// directly, except in a hand-written `json::Codec<T>`.
//
// Two modes:
//   Text  the caller's whole input: errors carry line and column, nesting is limited to
//         127 levels, surplus members of a record's array form are "trailing characters".
//   Held  a member kept by phase one of a tagged message (already checked as JSON): errors
//         carry no position, surplus members are an invalid length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_error.hpp"

namespace hollesmirn::core::json {

using Bytes = std::span<const std::uint8_t>;

struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;

  [[nodiscard]] Found found() const;
};

// A member kept between the two phases of a tagged message: byte spans of the input.
struct HeldMember {
  Bytes key;  // between the quotes, still escaped; empty span for array members
  bool key_escaped = false;
  Bytes value;
};

class Scanner {
 public:
  enum class Mode : std::uint8_t { Text, Held };

  static constexpr int kEnd = -1;
  static constexpr int kMaxDepth = 127;

  Scanner(Bytes input, Mode mode);

  [[nodiscard]] Mode mode() const { return mode_; }
  [[nodiscard]] bool held() const { return mode_ == Mode::Held; }

  // Next byte after any whitespace (consumed), or kEnd.
  [[nodiscard]] int peek_non_ws();
  [[nodiscard]] int peek() const { return pos_ < size_ ? data_[pos_] : kEnd; }
  void bump() { ++pos_; }
  [[nodiscard]] std::size_t offset() const { return pos_; }

  // Errors at the last consumed byte, or at the byte about to be read.
  [[nodiscard]] JsonError error_consumed(std::string message) const;
  [[nodiscard]] JsonError error_peek(std::string message) const;
  [[nodiscard]] JsonError syntax_consumed(Syntax code) const;
  [[nodiscard]] JsonError syntax_peek(Syntax code) const;
  // An error about a whole object or array: noticed after whitespace and, when it is next,
  // the closing bracket.
  [[nodiscard]] JsonError container_error(std::string message, char closer);

  // Opening a level: fails with "recursion limit exceeded" at the bracket.
  [[nodiscard]] JsonResult<void> enter();
  void leave();

  [[nodiscard]] JsonResult<void> expect_colon();
  // At the opening quote. The view points into the input when the text has no escape, else
  // into `scratch`.
  [[nodiscard]] JsonResult<std::string_view> read_string(std::string& scratch);
  // At the opening quote; the unescaped text replaces `out`.
  [[nodiscard]] JsonResult<void> read_string_into(std::string& out);
  // At '-' or a digit.
  [[nodiscard]] JsonResult<Number> read_number();
  // An integer of at most `max` (or within [min, max]); `name` ("u8", "u64", "i64") words
  // the errors.
  [[nodiscard]] JsonResult<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view name);
  [[nodiscard]] JsonResult<std::int64_t> read_signed(std::int64_t min, std::int64_t max,
                                                     std::string_view name);
  // At the first letter of true, false or null.
  [[nodiscard]] JsonResult<bool> read_boolean();
  [[nodiscard]] JsonResult<void> read_null();

  // Reads the value here only as far as an "invalid type" message needs: scalars are
  // consumed, an array or object is left in place.
  [[nodiscard]] JsonResult<Found> read_found(std::string& scratch);
  // "invalid type: {found}, expected {expected}" for the value here, positioned as above.
  [[nodiscard]] JsonError invalid_type_here(std::string_view expected);

  // Skips one value, checking it is valid JSON, with its own stack of open brackets.
  // depth_limited: the brackets count against the nesting limit (members held by a tagged
  // message); otherwise any depth is accepted.
  [[nodiscard]] JsonResult<void> skip_value(bool depth_limited);

  // Array and object walking, after the opening bracket was consumed. `first` starts true.
  [[nodiscard]] JsonResult<bool> next_element(bool& first);
  [[nodiscard]] JsonResult<std::optional<std::string_view>> next_key(bool& first,
                                                                     std::string& scratch);
  // After the fields of a record or pair in array form: none may follow.
  [[nodiscard]] JsonResult<void> end_fixed_array(std::size_t expected);

  // A whole byte array "[1,2,...]" (fast path for runs of small numbers).
  [[nodiscard]] JsonResult<void> read_byte_array(std::vector<std::uint8_t>& out);

  // Only whitespace may follow the value.
  [[nodiscard]] JsonResult<void> finish();

  [[nodiscard]] Bytes slice(std::size_t begin, std::size_t end) const {
    return {data_ + begin, end - begin};
  }
  // Offset of the opening quote of the last text read.
  [[nodiscard]] std::size_t last_string_start() const { return last_string_start_; }

 private:
  [[nodiscard]] JsonError positioned(std::string message, std::size_t index) const;
  [[nodiscard]] JsonResult<void> skip_string();
  [[nodiscard]] JsonResult<void> scan_string(std::string* out, bool& escaped, Bytes& raw);
  [[nodiscard]] JsonResult<void> read_escape(std::string* out);
  [[nodiscard]] JsonResult<std::uint16_t> read_hex4();
  [[nodiscard]] JsonResult<void> read_ident(std::string_view rest);
  [[nodiscard]] JsonResult<double> read_float_tail(std::size_t start, bool negative);
  [[nodiscard]] JsonResult<void> read_u8_element(std::vector<std::uint8_t>& out);
  void skip_uint_run();
  [[nodiscard]] JsonResult<void> skip_number_run();
  [[nodiscard]] JsonResult<void> after_array_comma();
  // The steps of skip_value. `levels` holds '[' or '{' per open level, and whether the levels
  // count against the nesting limit.
  struct SkipLevels {
    std::vector<std::uint8_t> open;
    bool depth_limited;
  };
  // A literal, text or number starting with `c`.
  [[nodiscard]] JsonResult<void> skip_scalar(int c);
  // At `bracket`: opens a level; true when a value follows inside, false when the container was
  // empty and is closed again.
  [[nodiscard]] JsonResult<bool> skip_opening(SkipLevels& levels, int bracket);
  void skip_closing(SkipLevels& levels);
  // An object's key and its colon.
  [[nodiscard]] JsonResult<void> skip_key();
  // After a value: closes the levels it finished; true when another value follows, false when
  // no level is left open.
  [[nodiscard]] JsonResult<bool> skip_to_next_value(SkipLevels& levels);
  [[nodiscard]] JsonResult<void> skip_after_element_comma();
  [[nodiscard]] JsonResult<void> skip_after_member_comma();
  void read_byte_run(std::vector<std::uint8_t>& out, std::size_t& count);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  Mode mode_;
  int remaining_depth_ = kMaxDepth + 1;
  std::size_t last_string_start_ = 0;
};

// Unescapes a held key (never fails: held keys were checked in phase one).
[[nodiscard]] std::string_view held_key(const HeldMember& member, std::string& scratch);

}  // namespace hollesmirn::core::json
