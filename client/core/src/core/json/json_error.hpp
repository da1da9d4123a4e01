#pragma once
// The error value of every JSON decode, and the one place that words reader errors.
//
// Peers and users see these texts verbatim ("welcome JSON: {}", "printer parse: {}"), so
// every message is built here and nowhere else.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::core::json {

struct JsonError {
  std::string message;
  std::uint64_t line = 0;  // 1-based; 0 means the error carries no position
  std::uint64_t column = 0;

  // The message alone without a position, else "{message} at line {line} column {column}".
  [[nodiscard]] std::string display() const;

  bool operator==(const JsonError&) const = default;
};

template <typename T>
using JsonResult = Expected<T, JsonError>;

}  // namespace hollesmirn::core::json

namespace hollesmirn::core::json {

// Errors of the text itself.
enum class Syntax : std::uint8_t {
  EofInList,
  EofInObject,
  EofInString,
  EofInValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  KeyMustBeString,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterInString,
  LoneLeadingSurrogate,
  UnexpectedEndOfHexEscape,
  TrailingComma,
  TrailingCharacters,
  RecursionLimitExceeded,
};

[[nodiscard]] std::string_view syntax_text(Syntax code);

// A JSON value as the mapping errors describe what they found.
struct Found {
  enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Signed, Float, String, Sequence, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;

  static Found null() { return {}; }
  static Found of_bool(bool v) {
    return make(Kind::Boolean, [&](Found& f) { f.boolean = v; });
  }
  static Found of_unsigned(std::uint64_t v) {
    return make(Kind::Unsigned, [&](Found& f) { f.unsigned_value = v; });
  }
  static Found of_signed(std::int64_t v) {
    return make(Kind::Signed, [&](Found& f) { f.signed_value = v; });
  }
  static Found of_float(double v) {
    return make(Kind::Float, [&](Found& f) { f.float_value = v; });
  }
  static Found of_string(std::string_view v) {
    return make(Kind::String, [&](Found& f) { f.text = v; });
  }
  static Found sequence() {
    return make(Kind::Sequence, [](Found&) {});
  }
  static Found map() {
    return make(Kind::Map, [](Found&) {});
  }

 private:
  template <typename Fill>
  static Found make(Kind kind, Fill fill) {
    Found f;
    f.kind = kind;
    fill(f);
    return f;
  }
};

// "null", "boolean `true`", "integer `-1`", "floating point `1.0`", "string \"x\"",
// "sequence", "map".
[[nodiscard]] std::string describe(const Found& found);
// Shortest text that reads back to the same double, ".0" added to whole numbers.
[[nodiscard]] std::string describe_float(double value);

// Mapping error messages (no position: the reader adds one where the text was being read).
[[nodiscard]] std::string invalid_type(const Found& found, std::string_view expected);
[[nodiscard]] std::string invalid_value(const Found& found, std::string_view expected);
[[nodiscard]] std::string invalid_length(std::size_t given, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view key);
[[nodiscard]] std::string duplicate_field(std::string_view key);
[[nodiscard]] std::string unknown_variant(std::string_view given,
                                          std::span<const std::string_view> names);
// "1 element in sequence", "{n} elements in sequence".
[[nodiscard]] std::string elements_in_sequence(std::size_t count);
// "{record text} with 1 element", "{record text} with {n} elements".
[[nodiscard]] std::string with_elements(std::string_view record_text, std::size_t count);

}  // namespace hollesmirn::core::json
