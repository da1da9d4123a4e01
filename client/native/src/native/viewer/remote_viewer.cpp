// show_remote_viewer, in the order a frame runs.
//
// Sections: geometry and small helpers; texture and desktop size; drawing; focus and input method;
// zoom, pan, pointer and keys; show_remote_viewer.

#include "native/viewer/remote_viewer.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <variant>

#include "native/viewer/desktop_sizing.hpp"
#include "native/viewer/keyboard_input.hpp"
#include "native/viewer/pointer_input.hpp"
#include "native/viewer/remote_input.hpp"
#include "native/viewer/viewer_picture.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

// ---- geometry and small helpers -----------------------------------------------------------------

constexpr ImU32 kOpaqueBlack = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kMessageText = IM_COL32(251, 253, 251, 255);

ImVec2 to_imvec(Vec2 v) { return {v.x, v.y}; }
Vec2 to_vec(ImVec2 v) { return {v.x, v.y}; }
Vec2 plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }

struct FramebufferSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

FramebufferSize framebuffer_size(core::rfb::SharedFramebuffer& shared) {
  std::lock_guard lock(shared.mutex);
  return {shared.framebuffer.width, shared.framebuffer.height};
}

// The part of the image rectangle that lies in the area (the item that senses the pointer).
struct VisibleRect {
  Vec2 min;
  Vec2 size;
};

VisibleRect visible_part(Vec2 origin, Vec2 area, const ImagePlacement& image) {
  const float left = std::max(0.0F, image.offset.x);
  const float top = std::max(0.0F, image.offset.y);
  const float right = std::min(area.x, image.offset.x + image.size.x);
  const float bottom = std::min(area.y, image.offset.y + image.size.y);
  // The toolkit refuses items without size.
  return {plus(origin, {left, top}), {std::max(1.0F, right - left), std::max(1.0F, bottom - top)}};
}

// The item that senses clicks and drags with every button.
void sensing_item(Vec2 min, Vec2 size) {
  ImGui::SetCursorScreenPos(to_imvec(min));
  ImGui::InvisibleButton("##remote_viewer", to_imvec(size),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
}

bool any_press(const wi::FrameInput& input) {
  return std::any_of(input.events.begin(), input.events.end(), [](const wi::InputEvent& event) {
    const auto* button = std::get_if<wi::PointerButtonEvent>(&event);
    return button != nullptr && button->pressed;
  });
}

float frame_zoom_factor(const wi::FrameInput& input) {
  float factor = 1.0F;
  for (const auto& event : input.events) {
    if (const auto* zoom = std::get_if<wi::ZoomEvent>(&event)) factor *= zoom->factor;
  }
  return factor;
}

void show_message(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMessageText);
  ImGui::PushTextWrapPos(0.0F);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// ---- picture and desktop size ------------------------------------------------------------------

// The framebuffer as the window's pixels, made once a session; the framebuffer then wakes the
// frame loop when it has new pixels.
void attach_picture(wi::FrameContext& frame, core::rfb::RfbSession& session, ViewerState& state) {
  if (state.picture || !session.framebuffer) return;
  state.picture = std::make_shared<wi::PixelSurface>(
      std::make_shared<FramebufferPixels>(session.framebuffer, session.stats));
  if (frame.wake) core::rfb::watch_framebuffer(*session.framebuffer, frame.wake);
}

// Why the desktop cannot be drawn, or none.
std::optional<std::string> picture_failure(const ViewerState& state, FramebufferSize fb) {
  const std::uint32_t max_side = wi::max_texture_size();
  if (fb.width > max_side || fb.height > max_side) {
    return picture_failure_text(wi::TextureError::TooLarge, fb.width, fb.height, max_side);
  }
  if (state.picture) {
    if (const auto failure = state.picture->failure()) {
      return picture_failure_text(*failure, fb.width, fb.height, max_side);
    }
  }
  return std::nullopt;
}

// Where one frame draws: the viewer area and the framebuffer, then the image placed in the area.
struct FrameGeometry {
  Vec2 origin;
  Vec2 area;
  FramebufferSize fb;
  ImagePlacement image;
};

void request_desktop_size(const ViewerState& state, const FrameGeometry& at,
                          const ViewerLayout* layout, bool window_arranged, LastSizeRequest& last,
                          RemoteInput& remote) {
  const float pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  const auto wanted = wanted_desktop_size(at.area, pixels_per_point, state.all_screens, layout);
  if (!wanted) return;
  if (auto request =
          desktop_size_request(*wanted, at.fb.width, at.fb.height, window_arranged, last)) {
    remote.send({std::move(*request)});
  }
}

// ---- drawing ------------------------------------------------------------------------------------

// The image's place in the area, or none while there is nothing to draw into.
std::optional<ImagePlacement> place_image(const ViewerState& state, Vec2 area, FramebufferSize fb) {
  if (fb.width == 0 || fb.height == 0) return std::nullopt;
  if (state.all_screens) {
    if (!std::isfinite(area.x) || !std::isfinite(area.y)) return std::nullopt;
    return ImagePlacement{{}, area};
  }
  if (!usable_area(area)) return std::nullopt;
  return state.display_mode == DisplayMode::Pixel100
             ? pixel100_placement(fb.width, fb.height, area, state.zoom, state.pan)
             : fitted_placement(fb.width, fb.height, area);
}

// The framebuffer's `source` pixels shown over [min, min + size] (points): copied where they
// land one a window pixel, else drawn scaled from the texture.
Expected<void, wi::TextureError> show_pixels(wi::FrameContext& frame, ImDrawList& painter,
                                             const ViewerState& state, FramebufferSize fb,
                                             const wi::PixelRect& source, Vec2 min, Vec2 size) {
  const ImVec2 top_left = to_imvec(min);
  const ImVec2 bottom_right = to_imvec(plus(min, size));
  const bool inside = source.x0 >= 0 && source.y0 >= 0 && source.x1 <= static_cast<int>(fb.width) &&
                      source.y1 <= static_cast<int>(fb.height);
  if (inside) {
    if (const auto window = wi::copy_destination(
            top_left, bottom_right, ImGui::GetMainViewport()->Pos,
            ImGui::GetIO().DisplayFramebufferScale, source.width(), source.height())) {
      frame.images.add_copy(painter, state.picture, source, *window);
      return {};
    }
  }
  const float fw = static_cast<float>(fb.width);
  const float fh = static_cast<float>(fb.height);
  return frame.images.add_scaled(
      painter, state.picture, fb.width, fb.height, top_left, bottom_right,
      ImVec2(static_cast<float>(source.x0) / fw, static_cast<float>(source.y0) / fh),
      ImVec2(static_cast<float>(source.x1) / fw, static_cast<float>(source.y1) / fh));
}

// All screens: the whole area black, then one tile per local monitor (or the image stretched
// over the area while the layout is unknown). Otherwise the placed image. The desktop's pixels
// are opaque and lie over black: where they land one a pixel they are copied into the window,
// else drawn without blending.
Expected<void, wi::TextureError> draw_desktop(wi::FrameContext& frame, const ViewerState& state,
                                              const FrameGeometry& at, const ViewerLayout* layout) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Vec2 area_max = plus(at.origin, at.area);
  const wi::PixelRect whole{0, 0, static_cast<int>(at.fb.width), static_cast<int>(at.fb.height)};
  painter.PushClipRect(to_imvec(at.origin), to_imvec(area_max), true);
  Expected<void, wi::TextureError> shown;
  if (state.all_screens) {
    painter.AddRectFilled(to_imvec(at.origin), to_imvec(area_max), kOpaqueBlack);
    if (layout != nullptr) {
      for (const MonitorTile& tile : monitor_tiles(*layout, at.fb.width, at.fb.height, at.area)) {
        if (!shown) break;
        shown = show_pixels(frame, painter, state, at.fb, tile.source, plus(at.origin, tile.offset),
                            tile.size);
      }
    } else {
      shown = show_pixels(frame, painter, state, at.fb, whole, at.origin, at.area);
    }
  } else {
    shown = show_pixels(frame, painter, state, at.fb, whole, plus(at.origin, at.image.offset),
                        at.image.size);
  }
  painter.PopClipRect();
  return shown;
}

// ---- focus and input method ---------------------------------------------------------------------

// What the pointer did to the sensing item this frame.
struct SensedItem {
  bool hovered = false;
  bool dragged = false;
  bool clicked = false;
};

// Asked right after the sensing item, which is the toolkit's last item then.
SensedItem sensed_item() {
  return {
      .hovered = ImGui::IsItemHovered(),
      // The frame that lets go of a drag still belongs to it, so the release is sent.
      .dragged = ImGui::IsItemActive() || ImGui::IsItemDeactivated(),
      .clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left),
  };
}

// Whether the viewer has the keyboard this frame; the window's input method follows it and
// is placed over the viewer while it does.
bool update_focus(wi::FrameContext& frame, ViewerState& state, const SensedItem& item,
                  const VisibleRect& sensing) {
  const ImGuiIO& io = ImGui::GetIO();
  const FocusInputs focus_inputs{
      .previously_focused = state.viewer_focused,
      .hovered = item.hovered,
      .clicked = item.clicked,
      .dragged = item.dragged,
      .pressed_elsewhere = !item.hovered && !item.dragged && any_press(frame.input),
      // Another item active this frame (a text field of a session window, say) keeps the keys.
      .text_field_active = io.WantTextInput || (ImGui::IsAnyItemActive() && !item.dragged),
      .window_focused = frame.input.focused,
  };
  const bool has_focus = viewer_keeps_focus(focus_inputs);
  if (has_focus != state.viewer_focused) {
    frame.viewport_commands.send(wi::viewport_command::ImeAllowed{has_focus});
    if (has_focus) {
      frame.viewport_commands.send(wi::viewport_command::SetImePurpose{wi::ImePurpose::Normal});
    }
    state.viewer_focused = has_focus;
  }
  if (has_focus) {
    frame.viewport_commands.send(
        wi::viewport_command::ImeRect{{sensing.min, plus(sensing.min, sensing.size)}});
  }
  return has_focus;
}

// ---- zoom, pan, pointer and keys ----------------------------------------------------------------

// Wheel zoom or a pinch, and a two-finger pan, while the pointer is over the viewer. Only
// Pixel100 shows them.
void zoom_and_pan(wi::FrameContext& frame, ViewerState& state, const TouchGesture::Motion& gesture,
                  const FrameGeometry& at) {
  const float factor = gesture.active ? gesture.pinch : frame_zoom_factor(frame.input);
  if (const auto zoom = zoomed(state.zoom, factor)) {
    state.zoom = *zoom;
    state.pan = clamp_viewer_pan(at.fb.width, at.fb.height, state.pan.x, state.pan.y, at.area.x,
                                 at.area.y, state.zoom);
    frame.request_repaint();
  }
  if (gesture.active && !(gesture.translation == Vec2{})) {
    state.pan =
        clamp_viewer_pan(at.fb.width, at.fb.height, state.pan.x + gesture.translation.x,
                         state.pan.y + gesture.translation.y, at.area.x, at.area.y, state.zoom);
    frame.request_repaint();
  }
}

// Buttons, motion and wheel, mapped onto the remote desktop through the local monitor layout
// (all screens) or the placed image.
void send_pointer(const wi::FrameInput& input, ViewerState& state, const SensedItem& item,
                  const FrameGeometry& at, const ViewerLayout* layout, RemoteInput& remote) {
  PointerContext pointer{.hovered = item.hovered, .dragged = item.dragged, .map = {}};
  if (state.all_screens && layout != nullptr) {
    pointer.map = [origin = at.origin, area = at.area, layout](Vec2 where) {
      return map_to_layout(where, origin, area, *layout);
    };
  } else {
    const Vec2 image_min = plus(at.origin, at.image.offset);
    pointer.map = [image_min, image = at.image, fb = at.fb](Vec2 where) {
      return map_to_image(where, image_min, image.size, fb.width, fb.height);
    };
  }
  handle_pointer(input, pointer, state.last_buttons, state.wheel_remainder, state.last_pointer,
                 remote);
}

// Keys only while the viewer has the focus; what the remote holds is let go otherwise.
bool send_keyboard(wi::FrameContext& frame, ViewerState& state, bool has_focus,
                   bool clipboard_paste_in, RemoteInput& remote) {
  const KeyboardOutcome keys = handle_keyboard(frame.input, has_focus, state.remote_keys,
                                               clipboard_paste_in, frame.paste, remote);
  if (keys.reset_zoom) {
    state.zoom = 1.0F;
    state.pan = {};
    frame.request_repaint();
  }
  return keys.paste_requested;
}

}  // namespace

// ---- show_remote_viewer -------------------------------------------------------------------------

bool viewer_keeps_focus(const FocusInputs& in) {
  if (in.text_field_active || !in.window_focused) return false;
  if (in.hovered || in.clicked || in.dragged) return true;
  if (in.pressed_elsewhere) return false;
  return in.previously_focused;
}

ViewerResult show_remote_viewer(wi::FrameContext& frame, core::rfb::RfbSession& session,
                                ViewerState& state, bool clipboard_paste_in,
                                const ViewerLayout* layout, bool window_arranged) {
  RemoteInput remote(session);
  state.remote_keys.attach(session);
  // A frame that draws nothing takes no keys: what the remote holds is let go.
  const auto without_keyboard = [&]() -> ViewerResult {
    state.remote_keys.release_all(remote);
    return {};
  };
  // Every frame, so that no lifted finger is missed while the viewer draws nothing.
  const TouchGesture::Motion gesture = state.touch_gesture.update(frame.input);

  attach_picture(frame, session, state);
  FrameGeometry at{
      .origin = to_vec(ImGui::GetCursorScreenPos()),
      .area = to_vec(ImGui::GetContentRegionAvail()),
      .fb = session.framebuffer ? framebuffer_size(*session.framebuffer) : FramebufferSize{},
      .image = {},
  };
  request_desktop_size(state, at, layout, window_arranged, state.last_size_request, remote);

  if (const auto failure = picture_failure(state, at.fb)) {
    show_message(*failure);
    return without_keyboard();
  }
  const std::optional<ImagePlacement> image = place_image(state, at.area, at.fb);
  if (!image) return without_keyboard();
  at.image = *image;
  const VisibleRect sensing = visible_part(at.origin, at.area, at.image);
  sensing_item(sensing.min, sensing.size);
  if (!state.picture) return without_keyboard();
  if (auto drawn = draw_desktop(frame, state, at, layout); !drawn) {
    show_message(
        picture_failure_text(drawn.error(), at.fb.width, at.fb.height, wi::max_texture_size()));
    return without_keyboard();
  }

  const SensedItem item = sensed_item();
  const bool has_focus = update_focus(frame, state, item, sensing);
  if (item.hovered) zoom_and_pan(frame, state, gesture, at);
  send_pointer(frame.input, state, item, at, layout, remote);
  const bool paste_requested = send_keyboard(frame, state, has_focus, clipboard_paste_in, remote);
  return {paste_requested, has_focus};
}

}  // namespace hollesmirn::native
