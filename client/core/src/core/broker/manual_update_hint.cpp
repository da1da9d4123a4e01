#include "core/broker/manual_update_hint.hpp"

#include <algorithm>
#include <limits>

#include "base/text/bounded_text.hpp"
#include "core/broker/release_address.hpp"
#include "core/broker/service_addresses.hpp"

namespace hollesmirn::core::broker {
namespace {

// The notice opens this address in the browser, so only a public https address is taken from
// the broker; anything else falls back to our own downloads page.
std::string usable_release_url(const std::optional<std::string>& release_url) {
  if (release_url && is_public_https_address(*release_url)) return *release_url;
  return downloads_page_url();
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  std::uint64_t run = 0;
  bool in_run = false;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (run > (kMax - digit) / 10) return std::nullopt;
      run = run * 10 + digit;
      in_run = true;
    } else if (in_run) {
      numbers.push_back(run);
      run = 0;
      in_run = false;
    }
  }
  if (in_run) numbers.push_back(run);
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

std::optional<ManualUpdateHint> manual_update_hint_for(
    const RecommendedVersionResponseBody& answer) {
  const auto recommended = parse_version_numbers(answer.recommended_version);
  const auto current = parse_version_numbers(kClientVersion);
  if (!recommended || !current) return std::nullopt;
  const std::size_t length = std::max(recommended->size(), current->size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t theirs = i < recommended->size() ? (*recommended)[i] : 0;
    const std::uint64_t ours = i < current->size() ? (*current)[i] : 0;
    if (theirs == ours) continue;
    if (theirs < ours) return std::nullopt;
    ManualUpdateHint hint;
    hint.current_version = std::string(kClientVersion);
    // The version as the broker wrote it ("v1.2.10-rc3"), and nothing after its first blank or
    // line break: "9.0.0" of "9.0.0\n\nSECURITY ALERT…"; cut once, so the notice's line keeps
    // its end ("This client is 1.0.2.") on screen.
    hint.recommended_version = text::first_word_quoted(answer.recommended_version);
    hint.download_url = usable_release_url(answer.release_url);
    if (answer.metadata_url && is_one_line_https_address(*answer.metadata_url)) {
      hint.metadata_url = answer.metadata_url;
    }
    return hint;
  }
  return std::nullopt;
}

}  // namespace hollesmirn::core::broker
