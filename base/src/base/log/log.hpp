#pragma once
// Structured log events: level, target, fixed message, named fields. One line per event on
// standard output. Outside text is only ever a field value, never a format string.
//
// Types that hold secrets (passwords, bearer tokens, capabilities) have no conversion to
// `Field`, so they cannot be logged by accident.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/log/log_level.hpp"

namespace hollesmirn::log {

// A text field value is shown quoted and escaped; everything else bare.
struct Text {
  std::string_view value;
};

class Field {
 public:
  using Value = std::variant<std::int64_t, std::uint64_t, double, bool, Text>;

  template <typename T>
  requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)Field(std::string_view name, T value)
      : name_(name) {
    if constexpr (std::is_signed_v<T>) {
      value_ = static_cast<std::int64_t>(value);
    } else {
      value_ = static_cast<std::uint64_t>(value);
    }
  }
  Field(std::string_view name, bool value) : name_(name), value_(value) {}
  Field(std::string_view name, double value) : name_(name), value_(value) {}
  Field(std::string_view name, std::string_view value) : name_(name), value_(Text{value}) {}
  Field(std::string_view name, const std::string& value) : name_(name), value_(Text{value}) {}
  Field(std::string_view name, const char* value) : name_(name), value_(Text{value}) {}

  std::string_view name() const { return name_; }
  const Value& value() const { return value_; }
  // The value as it appears in a log line (text quoted and escaped).
  std::string rendered() const;

 private:
  std::string_view name_;
  Value value_;
};

// A text quoted and escaped the way a log line shows a text field value.
[[nodiscard]] std::string quoted_text(std::string_view text);
// The same escapes without the quotes (a double quote stays as it is): outside text on a
// line of its own, where a NUL or a line break must not cut or split it.
[[nodiscard]] std::string escaped_text(std::string_view text);

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

[[nodiscard]] bool enabled(Level level, std::string_view target);
void emit(const Event& event);

inline void event(Level level, std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  if (enabled(level, target)) {
    emit(Event{level, target, message, std::span<const Field>(fields.begin(), fields.size())});
  }
}

inline void trace(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(Level::Trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(Level::Error, target, message, fields);
}

// Flushes standard output; called before the process leaves.
void flush();

}  // namespace hollesmirn::log
