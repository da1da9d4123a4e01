#pragma once
// The most one text item of the kit draws. The toolkit numbers a draw call's vertices from one
// 16-bit range and reserves four a byte: a call over 16,383 glyphs overflows it, whatever the
// renderer does. Texts from peers are cut far shorter before they get here; this bound holds
// for every text, so no window can reach the toolkit's vertex limit.

#include <cstddef>
#include <string_view>

namespace hollesmirn::native::ui {

inline constexpr std::size_t kDrawnTextBytes = 8192;

// `text` cut at the last character boundary not after kDrawnTextBytes.
[[nodiscard]] std::string_view drawable_text(std::string_view text);

}  // namespace hollesmirn::native::ui
