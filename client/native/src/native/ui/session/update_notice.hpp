#pragma once
// The bar at the top of a session's window when the broker recommends a newer client.

#include <functional>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"
#include "core/broker/manual_update_hint.hpp"

namespace hollesmirn::native::ui {

using UrlOpener = std::function<Expected<void, std::string>(std::string_view url)>;

// The notice's content; "Dismiss" sets the hint's `dismissed`, "Open downloads" opens its
// download address in the desktop's browser.
void draw_update_notice(core::broker::ManualUpdateHint& hint, const UrlOpener& open_url);
// The same with the desktop's own opener.
void draw_update_notice_bar(core::broker::ManualUpdateHint& hint);

}  // namespace hollesmirn::native::ui
