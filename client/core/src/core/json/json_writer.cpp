/*
 * Builds JSON text into a byte vector as values are written, placing separators and, in the
 * indented layout, line breaks itself. Every value method first calls before_value, which reads
 * the stack of open levels and the after_key_ flag to decide whether a comma and indentation are
 * due. key writes those itself and sets after_key_, so the value that follows adds nothing. Texts
 * are escaped eight bytes at a time where possible, integers are formed two digits per step from a
 * table, and compact byte arrays are copied from a per-byte table.
 */
#include "core/json/json_writer.hpp"

// Sections: digit and escape tables; layout; containers and keys; texts; other values; the result;
// member steps.

#include <array>
#include <cstring>

namespace hollesmirn::core::json {

namespace {

// ---- digit and escape tables --------------------------------------------------------------------

// "00" .. "99", so integers are written two digits per step.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    // Entry i sits at 2*i: for i = 42, t[84] = '4' and t[85] = '2'.
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Each byte value as its decimal text followed by a comma, padded to four bytes.
struct ByteText {
  std::array<std::array<char, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};
};
// For example, 7 becomes "7," with length 2, and 255 becomes "255," with length 4; unused trailing
// bytes stay zero.
constexpr ByteText kByteText = [] {
  ByteText t{};
  for (int v = 0; v < 256; ++v) {
    auto& s = t.text[static_cast<std::size_t>(v)];
    std::size_t n = 0;
    if (v >= 100) s[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) s[n++] = static_cast<char>('0' + v / 10 % 10);
    s[n++] = static_cast<char>('0' + v % 10);
    s[n++] = ',';
    t.length[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(n);
  }
  return t;
}();

// Writes `value` in decimal ending at `end`; returns the first character.
char* write_decimal_backwards(char* end, std::uint64_t value) {
  // The caller must leave room before `end`: a uint64_t needs up to 20 characters. Trace for
  // 12345: "45" is placed and 123 remains, then "23" and 1 remains, then the single '1', giving
  // "12345".
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    p -= 2;
    std::memcpy(p, &kDigitPairs[pair], 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

// True for a byte that a JSON text must escape.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether any of the eight bytes in `word` needs an escape.
inline bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // The high bit of a byte ends up set when that byte is below 0x20; bytes of 0x80 and above are
  // masked out by ~word. A borrow can also mark higher bytes, but only when a lower byte already
  // needs escaping, so the any-answer stays exact.
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
  // XOR turns each byte equal to the quote into zero, and the same subtract-and-mask test then
  // finds the zero bytes.
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t is_quote = (quote - kOnes) & ~quote;
  const std::uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  return ((below_space | is_quote | is_backslash) & kHigh) != 0;
}

}  // namespace

// ---- layout -------------------------------------------------------------------------------------

JsonWriter::JsonWriter(Layout layout) : layout_(layout) { out_.reserve(128); }

void JsonWriter::append(std::string_view text) {
  out_.insert(out_.end(), text.begin(), text.end());
}

void JsonWriter::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.insert(out_.end(), depth * 2, ' ');
}

// A value right after key gets no separator, since key already wrote one. A top-level value gets
// none either. Inside a container the comma comes only from the second member on, and the
// indentation depth is the number of open levels.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.has_member) out_.push_back(',');
  if (layout_ == Layout::Indented) newline_indent(levels_.size());
  level.has_member = true;
}

// ---- containers and keys ------------------------------------------------------------------------

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  levels_.push_back({.is_object = true, .has_member = false});
}

void JsonWriter::end_object() {
  // Popping before indenting puts the closing bracket one level shallower than the members; an
  // empty object stays "{}" on one line. This must pair with a begin_object.
  const bool had_member = levels_.back().has_member;
  levels_.pop_back();
  if (had_member && layout_ == Layout::Indented) newline_indent(levels_.size());
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  levels_.push_back({.is_object = false, .has_member = false});
}

void JsonWriter::end_array() {
  const bool had_member = levels_.back().has_member;
  levels_.pop_back();
  if (had_member && layout_ == Layout::Indented) newline_indent(levels_.size());
  out_.push_back(']');
}

void JsonWriter::key(std::string_view name) {
  // Valid only inside an open object. It does its own separator work instead of calling
  // before_value, then sets after_key_ so the member's value adds none.
  Level& level = levels_.back();
  if (level.has_member) out_.push_back(',');
  if (layout_ == Layout::Indented) newline_indent(levels_.size());
  level.has_member = true;
  quoted(name);
  if (layout_ == Layout::Indented) {
    append(": ");
  } else {
    out_.push_back(':');
  }
  after_key_ = true;
}

// ---- texts --------------------------------------------------------------------------------------

void JsonWriter::string(std::string_view text) {
  before_value();
  quoted(text);
}

void JsonWriter::quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Reserves for the common case with no escapes. `run` marks the first byte not yet copied, so
  // plain stretches are copied in bulk only when an escape or the end is reached.
  out_.reserve(out_.size() + text.size() + 2);
  out_.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto* run = p;
  while (p != end) {
    // A word is skipped whole only when none of its bytes needs escaping; otherwise the loop falls
    // through to the byte check. The last bytes, fewer than eight, are always checked one by one.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (!word_needs_escape(word)) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (!needs_escape(c)) {
      ++p;
      continue;
    }
    out_.insert(out_.end(), run, p);
    switch (c) {
      case '"':
        append("\\\"");
        break;
      case '\\':
        append("\\\\");
        break;
      case '\b':
        append("\\b");
        break;
      case '\t':
        append("\\t");
        break;
      case '\n':
        append("\\n");
        break;
      case '\f':
        append("\\f");
        break;
      case '\r':
        append("\\r");
        break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
        append(std::string_view(escape, 6));
      }
    }
    run = ++p;
  }
  out_.insert(out_.end(), run, end);
  out_.push_back('"');
}

// ---- other values -------------------------------------------------------------------------------

void JsonWriter::boolean(bool value) {
  before_value();
  append(value ? "true" : "false");
}

void JsonWriter::u64(std::uint64_t value) {
  before_value();
  // 20 characters fit the largest uint64_t, 18446744073709551615.
  char buf[20];
  const char* first = write_decimal_backwards(buf + sizeof buf, value);
  append(std::string_view(first, static_cast<std::size_t>(buf + sizeof buf - first)));
}

void JsonWriter::i64(std::int64_t value) {
  before_value();
  // One character for the sign plus up to 20 digits.
  char buf[21];
  const bool negative = value < 0;
  // Magnitude in unsigned arithmetic: -INT64_MIN does not fit an int64_t.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  // For -5, ~uint64(-5) + 1 gives 5, which is written, and then '-' is put in front.
  char* first = write_decimal_backwards(buf + sizeof buf, magnitude);
  if (negative) *--first = '-';
  append(std::string_view(first, static_cast<std::size_t>(buf + sizeof buf - first)));
}

void JsonWriter::null() {
  before_value();
  append("null");
}

void JsonWriter::byte_array(std::span<const std::uint8_t> bytes) {
  // In the indented layout every byte goes through u64, so each one gets its own line.
  if (layout_ == Layout::Indented) {
    begin_array();
    for (const std::uint8_t b : bytes) u64(b);
    end_array();
    return;
  }
  before_value();
  const std::size_t start = out_.size();
  // Every byte takes at most four characters ("255,"); the last comma becomes "]".
  out_.resize(start + 2 + bytes.size() * 4);
  std::uint8_t* p = out_.data() + start;
  *p++ = '[';
  for (const std::uint8_t b : bytes) {
    // All four table bytes are copied even when the text is shorter; the extra bytes are
    // overwritten by the next entry or cut off by the final resize. The resize above guarantees
    // the room.
    std::memcpy(p, kByteText.text[b].data(), 4);
    p += kByteText.length[b];
  }
  // The empty case uses exactly the two extra bytes: "[]". For [7,255] the result is "[7,255" with
  // the last ',' replaced by ']', 7 bytes in all.
  if (bytes.empty()) {
    *p++ = ']';
  } else {
    p[-1] = ']';
  }
  // Shrinks the buffer back to what was actually written.
  out_.resize(static_cast<std::size_t>(p - out_.data()));
}

// ---- the result ---------------------------------------------------------------------------------

bool JsonWriter::has_member() const { return !levels_.empty() && levels_.back().has_member; }

std::string_view JsonWriter::view() const {
  return {reinterpret_cast<const char*>(out_.data()), out_.size()};
}

std::vector<std::uint8_t> JsonWriter::take_bytes() { return std::move(out_); }

// Copies the text, leaving the buffer in place, unlike take_bytes, which moves it out.
std::string JsonWriter::take_string() { return std::string(view()); }

// ---- member steps -------------------------------------------------------------------------------

void write_bool_field(JsonWriter& writer, std::string_view key, bool value) {
  // Valid only inside an open object; key supplies the comma when one is needed.
  writer.key(key);
  writer.boolean(value);
}

void write_u64_field(JsonWriter& writer, std::string_view key, std::uint64_t value) {
  writer.key(key);
  writer.u64(value);
}

void write_string_field(JsonWriter& writer, std::string_view key, std::string_view value) {
  writer.key(key);
  writer.string(value);
}

}  // namespace hollesmirn::core::json
