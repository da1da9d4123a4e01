#pragma once
// Streaming JSON writer. Compact layout for the wire (no whitespace anywhere); indented
// layout for files people read (one member per line, two blanks per level, ": " after keys,
// empty arrays and objects as "[]" and "{}", no final line break).
//
// The writer places the separators itself: `key` writes "," when the object already has a
// member, a value inside an array writes "," when the array already has one.
//
//   JsonWriter w;                       // compact
//   w.begin_object();
//   w.key("type"); w.string("ping");
//   write_u64_field(w, "n", 7);
//   w.end_object();                     // {"type":"ping","n":7}
//   std::vector<std::uint8_t> bytes = w.take_bytes();

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::core::json {

class JsonWriter {
 public:
  enum class Layout : std::uint8_t { Compact, Indented };

  explicit JsonWriter(Layout layout = Layout::Compact);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // Starts an object member: separator, the escaped key in quotes and the colon.
  void key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void null();
  // An array of decimal numbers 0..255.
  void byte_array(std::span<const std::uint8_t> bytes);

  // Whether the innermost open object (or array) already holds a member.
  [[nodiscard]] bool has_member() const;

  [[nodiscard]] std::string_view view() const;
  [[nodiscard]] std::vector<std::uint8_t> take_bytes();
  [[nodiscard]] std::string take_string();

 private:
  struct Level {
    bool is_object = false;
    bool has_member = false;
  };

  void before_value();
  void quoted(std::string_view text);
  void newline_indent(std::size_t depth);
  void append(std::string_view text);

  Layout layout_;
  bool after_key_ = false;
  std::vector<Level> levels_;
  std::vector<std::uint8_t> out_;
};

// Object member steps: "," unless first, then "key":value.
void write_bool_field(JsonWriter& writer, std::string_view key, bool value);
void write_u64_field(JsonWriter& writer, std::string_view key, std::uint64_t value);
void write_string_field(JsonWriter& writer, std::string_view key, std::string_view value);

}  // namespace hollesmirn::core::json
