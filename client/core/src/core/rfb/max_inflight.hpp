#pragma once
// How many FramebufferUpdateRequests the pump keeps outstanding: 1 to 8, default 2, from
// HOLLESMIRN_RFB_MAX_INFLIGHT.

#include <cstdint>
#include <optional>
#include <string_view>

namespace hollesmirn::core::rfb {

inline constexpr std::uint32_t kDefaultMaxInflight = 2;

[[nodiscard]] std::uint32_t parse_max_inflight(std::optional<std::string_view> text);
[[nodiscard]] std::uint32_t rfb_max_inflight();

}  // namespace hollesmirn::core::rfb
