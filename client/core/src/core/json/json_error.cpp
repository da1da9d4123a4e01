/*
 * Builds the message texts of JSON errors. Syntax codes map to fixed phrases. A found value is
 * described by its kind and joined with an expected text into the "invalid type", "invalid value"
 * and "invalid length" messages; field and variant names get their own messages. Floats go through
 * describe_float and strings through append_quoted on the way into describe. No function keeps
 * state, so they may be called in any order.
 */
#include "core/json/json_error.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/text/bounded_text.hpp"

namespace hollesmirn::core::json {

std::string JsonError::display() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace hollesmirn::core::json

namespace hollesmirn::core::json {

std::string_view syntax_text(Syntax code) {
  switch (code) {
    case Syntax::EofInList:
      return "EOF while parsing a list";
    case Syntax::EofInObject:
      return "EOF while parsing an object";
    case Syntax::EofInString:
      return "EOF while parsing a string";
    case Syntax::EofInValue:
      return "EOF while parsing a value";
    case Syntax::ExpectedColon:
      return "expected `:`";
    case Syntax::ExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case Syntax::ExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case Syntax::ExpectedIdent:
      return "expected ident";
    case Syntax::ExpectedValue:
      return "expected value";
    case Syntax::KeyMustBeString:
      return "key must be a string";
    case Syntax::InvalidEscape:
      return "invalid escape";
    case Syntax::InvalidNumber:
      return "invalid number";
    case Syntax::NumberOutOfRange:
      return "number out of range";
    case Syntax::InvalidUnicodeCodePoint:
      return "invalid unicode code point";
    case Syntax::ControlCharacterInString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::LoneLeadingSurrogate:
      return "lone leading surrogate in hex escape";
    case Syntax::UnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case Syntax::TrailingComma:
      return "trailing comma";
    case Syntax::TrailingCharacters:
      return "trailing characters";
    case Syntax::RecursionLimitExceeded:
      return "recursion limit exceeded";
  }
  // Every enumerator returns inside the switch, so only a value outside the enumeration reaches
  // this line.
  return "invalid JSON";
}

namespace {

// The found text inside "string \"...\"": its quoted start (a megabyte string makes a short
// error text), quotes, backslashes and control characters escaped.
void append_quoted(std::string& out, std::string_view whole) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The escaping below runs over the text quoted_value returns, not over `whole` itself.
  const std::string text = hollesmirn::text::quoted_value(whole);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          // Bytes from 0x80 up are copied unchanged, so multi-byte UTF-8 characters stay whole.
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string describe_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  // signbit is also set for -0.0, so that value comes out as "-0.0".
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (value == 0) return out + "0.0";
  // Shortest round-trip digits, then laid out: plain when the point falls near the digits,
  // exponent form otherwise.
  char buf[64];
  // to_chars with a format but no precision gives the shortest digits that read back to the same
  // double. For example, 1234.5 gives "1.2345e+03".
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  // atoi accepts the sign after the 'e', so "+03" reads as 3 and "-07" as -7.
  const int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  // Worked through for 1234.5: digits is "12345", exp10 is 3 and point is 4.
  const int point = exp10 + 1;  // digits = d1 d2 ... ; value = 0.d1d2... * 10^point
  // A whole number of up to 16 digits is padded with zeros: 1e3 gives digits "1" and point 4,
  // which prints as "1000.0".
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // The exponent form, with no '+' sign and no padding: 1e20 has point 21 and prints "1e20", and
    // 1.5e-7 prints "1.5e-7".
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

std::string describe(const Found& found) {
  switch (found.kind) {
    case Found::Kind::Null:
      return "null";
    case Found::Kind::Boolean:
      return found.boolean ? "boolean `true`" : "boolean `false`";
    case Found::Kind::Unsigned:
      return "integer `" + std::to_string(found.unsigned_value) + "`";
    case Found::Kind::Signed:
      return "integer `" + std::to_string(found.signed_value) + "`";
    case Found::Kind::Float:
      return "floating point `" + describe_float(found.float_value) + "`";
    case Found::Kind::String: {
      std::string out = "string ";
      // String contents are quoted and escaped so that a long or control-laden value still yields
      // a short one-line message.
      append_quoted(out, found.text);
      return out;
    }
    case Found::Kind::Sequence:
      return "sequence";
    case Found::Kind::Map:
      return "map";
  }
  return "value";
}

std::string invalid_type(const Found& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Found& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t given, std::string_view expected) {
  return "invalid length " + std::to_string(given) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> names) {
  // The given name passes through quoted_value but the expected names are copied as they are. The
  // list reads "no variants" when empty, a single name when there is one, "`a` or `b`" for two,
  // and "one of `a`, `b`, `c`" for three or more.
  std::string out = "unknown variant `" + hollesmirn::text::quoted_value(given) + "`, expected ";
  if (names.empty()) return out + "no variants";
  if (names.size() == 1) return out + "`" + std::string(names[0]) + "`";
  if (names.size() == 2) {
    return out + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  }
  out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

std::string elements_in_sequence(std::size_t count) {
  // Only a count of exactly 1 is singular, so 0 gives "0 elements in sequence".
  if (count == 1) return "1 element in sequence";
  return std::to_string(count) + " elements in sequence";
}

std::string with_elements(std::string_view record_text, std::size_t count) {
  // Uses the same singular rule as elements_in_sequence: ("tuple", 2) gives "tuple with 2
  // elements".
  if (count == 1) return std::string(record_text) + " with 1 element";
  return std::string(record_text) + " with " + std::to_string(count) + " elements";
}

}  // namespace hollesmirn::core::json
