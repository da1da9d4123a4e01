/*
 * Maps levels to their upper-case names and back; the names sit in enum order, so an index into
 * the table equals the level's value.
 */
#include "base/log/log_level.hpp"

#include <array>
#include <cctype>

namespace hollesmirn::log {

namespace {
constexpr std::array<std::string_view, 6> kNames = {"TRACE", "DEBUG", "INFO",
                                                    "WARN",  "ERROR", "OFF"};
}

std::string_view level_name(Level level) { return kNames[static_cast<std::size_t>(level)]; }

std::optional<Level> parse_level(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string_view name = kNames[i];
    if (name.size() != text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      // Each input byte is upper-cased before comparing, so "Warn" and "WARN" both match; the
      // lengths are checked first.
      same = std::toupper(static_cast<unsigned char>(text[k])) == name[k];
    }
    if (same) return static_cast<Level>(i);
  }
  return std::nullopt;
}

}  // namespace hollesmirn::log
