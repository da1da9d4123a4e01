/*
 * Draws the manual-update notice as one flow row of labels and two buttons, and sends the "Open
 * downloads" click through an opener supplied by the caller. The hint is the only state: the
 * notice reads its versions and addresses and writes only its `dismissed` flag. A failure to start
 * the opener and, in the desktop variant, a failure the opener reports afterwards both end in the
 * same warning, carrying the error and the address.
 */
#include "native/ui/session/update_notice.hpp"

#include <imgui.h>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"
#include "native/transfer/desktop_open.hpp"
#include "native/ui/kit/flow_row.hpp"
#include "native/ui/kit/widgets.hpp"
#include "window_input/window_system/web_address.hpp"

namespace hollesmirn::native::ui {
namespace {

// A framed button is as wide as its text plus the frame padding on both sides, so the row can
// reserve its room before it is drawn.
float button_width(std::string_view text, TextLook look) {
  return text_size(text, look).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void log_open_failure(const std::string& error, std::string_view url) {
  log::warn(kProgramLogTarget, "manual update link open failed", {{"error", error}, {"url", url}});
}

// Only a failure to start is logged here; the desktop variant logs a later failure from its own
// callback.
void open_downloads(const core::broker::ManualUpdateHint& hint, const UrlOpener& open_url) {
  if (auto opened = open_url(hint.download_url); !opened) {
    log_open_failure(opened.error(), hint.download_url);
  }
}

}  // namespace

void draw_update_notice(core::broker::ManualUpdateHint& hint, const UrlOpener& open_url) {
  FlowRow row;
  flow_label(row,
             "Hollesmirn " + hint.recommended_version + " is available. This client is " +
                 hint.current_version + ".",
             strong(kBodyTextSize, colours::ink));
  flow_label(row, "Download the signed release manually and verify it before installing.",
             TextLook{});
  // The metadata line appears only when the hint carries a metadata address.
  if (hint.metadata_url) {
    flow_label(row, "Metadata: " + *hint.metadata_url,
               TextLook{kBodyTextSize, FontFace::Regular, colours::accent});
  }
  const TextLook on_brand{kBodyTextSize, FontFace::Regular, colours::light};
  // `primary_button` does not place itself in the flow row, so its width is reserved by hand,
  // measured with the same look it is drawn with.
  row.place(button_width("Open downloads", on_brand));
  if (primary_button("Open downloads", on_brand, ImVec2(0.0f, 0.0f))) {
    open_downloads(hint, open_url);
  }
  if (flow_plain_button(row, "Dismiss")) hint.dismissed = true;
}

void draw_update_notice_bar(core::broker::ManualUpdateHint& hint) {
  // An opener that starts and then fails is reported like one that cannot start.
  draw_update_notice(hint, [](std::string_view url) {
    return window_input::open_web_address_and_report(
        desktop_address_opener(), url,
        [address = std::string(url)](const Expected<void, std::string>& outcome) {
          if (!outcome) log_open_failure(outcome.error(), address);
        });
  });
}

}  // namespace hollesmirn::native::ui
