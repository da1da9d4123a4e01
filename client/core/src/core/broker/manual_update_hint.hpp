#pragma once
// The update notice's record and the version comparison that decides whether there is one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/broker/broker_bodies.hpp"

namespace hollesmirn::core::broker {

inline constexpr std::string_view kClientVersion = "1.0.2";

struct ManualUpdateHint {
  std::string current_version;
  std::string recommended_version;
  std::string download_url;
  std::optional<std::string> metadata_url;
  bool dismissed = false;  // belongs to the update notice once built

  bool operator==(const ManualUpdateHint&) const = default;
};

// Every maximal run of ASCII digits as one number, in order ("v1.2.10-rc3" gives 1, 2, 10, 3).
// None when there is no digit or a run does not fit 64 bits.
[[nodiscard]] std::optional<std::vector<std::uint64_t>> parse_version_numbers(
    std::string_view text);

// A hint only when the broker recommends a version newer than ours.
[[nodiscard]] std::optional<ManualUpdateHint> manual_update_hint_for(
    const RecommendedVersionResponseBody& answer);

}  // namespace hollesmirn::core::broker
