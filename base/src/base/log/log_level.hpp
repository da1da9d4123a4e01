#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hollesmirn::log {

// Ordered from most to least verbose; an event passes when its level >= the filter's level.
enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error, Off };

std::string_view level_name(Level level);  // "TRACE" … "ERROR", "OFF"
// Case-insensitive "trace" … "error", "off".
std::optional<Level> parse_level(std::string_view text);

}  // namespace hollesmirn::log
