#pragma once
// Asking the remote desktop for the size the viewer wants: the viewer area in pixels, or in
// the all-screens arrangement the monitor layout with one remote screen per monitor.

#include <cstdint>
#include <optional>

#include "core/rfb/rfb_input_event.hpp"
#include "native/viewer/viewer_display.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native {

// The size the viewer wants this frame, or nullopt when there is none (no layout in use and
// an unusable area or pixels-per-point). `layout` is used only with `all_screens`.
[[nodiscard]] std::optional<core::rfb::RfbSetDesktopSize> wanted_desktop_size(
    Vec2 area, float pixels_per_point, bool all_screens, const ViewerLayout* layout);

// The request to send now, if any; records the wanted size in `last` as the rules say.
// `fb_width` x `fb_height` is the framebuffer as it is now. Until `window_arranged` (the
// window has been given its session arrangement) the viewer area is the sign-in window's,
// so nothing is asked for or recorded.
[[nodiscard]] std::optional<core::rfb::RfbSetDesktopSize> desktop_size_request(
    const core::rfb::RfbSetDesktopSize& wanted, std::uint32_t fb_width, std::uint32_t fb_height,
    bool window_arranged, LastSizeRequest& last);

}  // namespace hollesmirn::native
