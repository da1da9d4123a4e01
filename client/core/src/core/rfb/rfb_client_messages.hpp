#pragma once
// Encoders of the RFB messages this client sends (all integers big-endian). Pure functions:
// the pump and the input writer put the bytes on the pipe.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/util/expected.hpp"
#include "core/rfb/rfb_error.hpp"
#include "core/rfb/rfb_input_event.hpp"
#include "core/rfb/rfb_numbers.hpp"

namespace hollesmirn::core::rfb {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxDesktopScreens = 255;

[[nodiscard]] Bytes encode_set_pixel_format();
[[nodiscard]] Bytes encode_set_encodings();
[[nodiscard]] Bytes encode_update_request(bool incremental, std::uint16_t width,
                                          std::uint16_t height);
[[nodiscard]] Bytes encode_key_event(std::uint32_t keysym, bool down);
[[nodiscard]] Bytes encode_pointer_event(std::uint16_t x, std::uint16_t y, std::uint8_t buttons);
// Header and Latin-1 bytes of a ClientCutText.
[[nodiscard]] Bytes encode_client_cut_text(std::span<const std::uint8_t> latin1);
// Fails with "invalid SetDesktopSize screen count: {}" unless 1..255 screens are given.
[[nodiscard]] Expected<Bytes, RfbError> encode_set_desktop_size(
    std::span<const DesktopScreen> screens, std::uint16_t width, std::uint16_t height);

}  // namespace hollesmirn::core::rfb
