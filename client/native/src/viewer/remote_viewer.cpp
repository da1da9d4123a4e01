// show_remote_viewer, in the order a frame runs: texture upload, desktop-size request,
// drawing (all screens, Pixel100, fitted), focus and input method, zoom and pan, pointer,
// keyboard.

#include "viewer/remote_viewer.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <variant>

#include "viewer/desktop_sizing.hpp"
#include "viewer/keyboard_input.hpp"
#include "viewer/pointer_input.hpp"
#include "viewer/remote_input.hpp"
#include "viewer/viewer_texture.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

constexpr ImU32 kOpaqueBlack = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kUntinted = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kMessageText = IM_COL32(251, 253, 251, 255);

ImVec2 to_imvec(Vec2 v) { return {v.x, v.y}; }
Vec2 to_vec(ImVec2 v) { return {v.x, v.y}; }
Vec2 plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }

struct FramebufferSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The lock keeps width and height from being read in the middle of another thread updating them.
FramebufferSize framebuffer_size(core::SharedFramebuffer& shared) {
  std::lock_guard lock(shared.mutex);
  return {shared.framebuffer.width, shared.framebuffer.height};
}

// The scale comes from the display's framebuffer scale. `last` is passed on so
// desktop_size_request can compare against the earlier request. Nothing is sent when either step
// returns no value.
void request_desktop_size(const ViewerState& state, Vec2 area, FramebufferSize fb,
                          const ViewerLayout* layout, bool window_arranged, LastSizeRequest& last,
                          RemoteInput& remote) {
  const float pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  const auto wanted = wanted_desktop_size(area, pixels_per_point, state.all_screens, layout);
  if (!wanted) return;
  if (auto request = desktop_size_request(*wanted, fb.width, fb.height, window_arranged, last)) {
    remote.send({std::move(*request)});
  }
}

// The part of the image rectangle that lies in the area (the item that senses the pointer).
struct VisibleRect {
  Vec2 min;
  Vec2 size;
};

// For example, an 800x600 area with the image at offset (-100, 50) and size 1000x500 gives left 0,
// top 50, right 800 and bottom 550, so the visible part is 800x500.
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

// Any pointer button pressed this frame. A press away from the viewer counts as pressed_elsewhere.
bool any_press(const wi::FrameInput& input) {
  return std::any_of(input.events.begin(), input.events.end(), [](const wi::InputEvent& event) {
    const auto* button = std::get_if<wi::PointerButtonEvent>(&event);
    return button != nullptr && button->pressed;
  });
}

// Zoom factors multiply. Events of 1.1 and 1.2 give 1.32, and a frame with no zoom event gives 1.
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

}  // namespace

// The checks run in order of priority. An active text field or an unfocused window always loses
// focus. Direct interaction with the viewer gains it. A press elsewhere loses it. Otherwise the
// previous state carries over.
bool viewer_keeps_focus(const FocusInputs& in) {
  if (in.text_field_active || !in.window_focused) return false;
  if (in.hovered || in.clicked || in.dragged) return true;
  if (in.pressed_elsewhere) return false;
  return in.previously_focused;
}

ViewerResult show_remote_viewer(wi::FrameContext& frame, core::RfbSession& session,
                                ViewerState& state, bool clipboard_paste_in,
                                const ViewerLayout* layout, bool window_arranged) {
  RemoteInput remote(session);
  state.remote_keys.attach(session);
  // A frame that draws nothing takes no keys: what the remote holds is let go.
  const auto without_keyboard = [&]() -> ViewerResult {
    state.remote_keys.release_all(remote);
    return {};
  };
  const wi::FrameInput& input = frame.input;
  // Every frame, so that no lifted finger is missed while the viewer draws nothing.
  const TouchGesture::Motion gesture = state.touch_gesture.update(input);

  // 1. Texture.
  std::optional<ViewerTextureError> texture_error;
  // A texture error is held back until after the size request, so the request still goes out on a
  // frame that only shows the error.
  if (session.framebuffer) {
    auto synced = sync_viewer_texture(*session.framebuffer, state.texture, session.stats.get());
    if (!synced) texture_error = synced.error();
  }

  // 2. Desktop size.
  const Vec2 origin = to_vec(ImGui::GetCursorScreenPos());
  const Vec2 area = to_vec(ImGui::GetContentRegionAvail());
  // Without a framebuffer the size is 0x0, which makes usable_fb false below.
  const FramebufferSize fb =
      session.framebuffer ? framebuffer_size(*session.framebuffer) : FramebufferSize{};
  // This runs before any early return, so it happens on every frame.
  request_desktop_size(state, area, fb, layout, window_arranged, state.last_size_request, remote);

  // 3. Drawing.
  if (texture_error) {
    show_message(texture_error->display_text());
    return without_keyboard();
  }
  const bool usable_fb = fb.width != 0 && fb.height != 0;
  const bool all_screens = state.all_screens;
  ImagePlacement image;
  if (all_screens) {
    // In all-screens mode the image fills the whole area, so only finiteness is checked.
    if (!usable_fb || !std::isfinite(area.x) || !std::isfinite(area.y)) return without_keyboard();
    image = {{}, area};
  } else {
    if (!usable_fb || !usable_area(area)) return without_keyboard();
    image = state.display_mode == DisplayMode::Pixel100
                ? pixel100_placement(fb.width, fb.height, area, state.zoom, state.pan)
                : fitted_placement(fb.width, fb.height, area);
  }
  const VisibleRect sensing = visible_part(origin, area, image);
  // The sensing item is placed before the texture check, so it exists even while no texture has
  // arrived yet.
  sensing_item(sensing.min, sensing.size);
  if (!state.texture) return without_keyboard();

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImTextureID texture_id = state.texture->imgui_id();
  // The clip keeps a zoomed or panned image inside the viewer area.
  painter.PushClipRect(to_imvec(origin), to_imvec(plus(origin, area)), true);
  if (all_screens) {
    // The black fill shows wherever monitor tiles leave gaps.
    painter.AddRectFilled(to_imvec(origin), to_imvec(plus(origin, area)), kOpaqueBlack);
    if (layout != nullptr) {
      for (const MonitorTile& tile : monitor_tiles(*layout, fb.width, fb.height, area)) {
        const Vec2 min = plus(origin, tile.offset);
        painter.AddImage(texture_id, to_imvec(min), to_imvec(plus(min, tile.size)),
                         to_imvec(tile.uv_min), to_imvec(tile.uv_max), kUntinted);
      }
    } else {
      // With no layout, the whole texture is stretched across the area.
      painter.AddImage(texture_id, to_imvec(origin), to_imvec(plus(origin, area)), ImVec2(0, 0),
                       ImVec2(1, 1), kUntinted);
    }
  } else {
    const Vec2 min = plus(origin, image.offset);
    painter.AddImage(texture_id, to_imvec(min), to_imvec(plus(min, image.size)), ImVec2(0, 0),
                     ImVec2(1, 1), kUntinted);
  }
  painter.PopClipRect();

  // 4. Focus and input method, zoom and pan, pointer and wheel.
  const bool hovered = ImGui::IsItemHovered();
  // The frame that lets go of a drag still belongs to it, so the release is sent.
  const bool dragged = ImGui::IsItemActive() || ImGui::IsItemDeactivated();
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const ImGuiIO& io = ImGui::GetIO();
  const FocusInputs focus_inputs{
      .previously_focused = state.viewer_focused,
      .hovered = hovered,
      .clicked = clicked,
      .dragged = dragged,
      .pressed_elsewhere = !hovered && !dragged && any_press(input),
      // Another item active this frame (a text field of a session window, say) keeps the keys.
      .text_field_active = io.WantTextInput || (ImGui::IsAnyItemActive() && !dragged),
      .window_focused = input.focused,
  };
  const bool has_focus = viewer_keeps_focus(focus_inputs);
  // The input-method commands are sent only when focus changes. The purpose is set only on gaining
  // focus.
  if (has_focus != state.viewer_focused) {
    frame.viewport_commands.send(wi::viewport_command::ImeAllowed{has_focus});
    if (has_focus) {
      frame.viewport_commands.send(wi::viewport_command::SetImePurpose{wi::ImePurpose::normal});
    }
    state.viewer_focused = has_focus;
  }
  // The input-method rectangle is sent on every frame that has focus, so it follows the viewer if
  // the viewer moves.
  if (has_focus) {
    frame.viewport_commands.send(
        wi::viewport_command::ImeRect{{sensing.min, plus(sensing.min, sensing.size)}});
  }

  // Zoom and pan: only Pixel100 shows them.
  if (hovered) {
    // While a touch gesture is active, its pinch is used instead of the wheel or zoom events.
    const float factor = gesture.active ? gesture.pinch : frame_zoom_factor(input);
    // After a zoom change, the pan is clamped again for the new zoom so the image stays inside its
    // limits.
    if (const auto zoom = zoomed(state.zoom, factor)) {
      state.zoom = *zoom;
      state.pan = clamp_viewer_pan(fb.width, fb.height, state.pan.x, state.pan.y, area.x, area.y,
                                   state.zoom);
      frame.request_repaint();
    }
    if (gesture.active && !(gesture.translation == Vec2{})) {
      state.pan = clamp_viewer_pan(fb.width, fb.height, state.pan.x + gesture.translation.x,
                                   state.pan.y + gesture.translation.y, area.x, area.y, state.zoom);
      frame.request_repaint();
    }
  }

  // Pointer and wheel.
  PointerContext pointer{.hovered = hovered, .dragged = dragged, .map = {}};
  // When showing all screens with a layout, positions map through the monitor layout. Otherwise
  // they map onto the single placed image, captured by value for the mapping.
  if (all_screens && layout != nullptr) {
    pointer.map = [origin, area, layout](Vec2 at) {
      return map_to_layout(at, origin, area, *layout);
    };
  } else {
    const Vec2 image_min = plus(origin, image.offset);
    pointer.map = [image_min, image, fb](Vec2 at) -> std::optional<RemotePoint> {
      return map_to_image(at, image_min, image.size, fb.width, fb.height);
    };
  }
  handle_pointer(input, pointer, state.last_buttons, state.wheel_remainder, state.last_pointer,
                 remote);

  // 5. Keyboard: only while the viewer has the focus; what the remote holds is let go otherwise.
  const KeyboardOutcome keys =
      handle_keyboard(input, has_focus, state.remote_keys, clipboard_paste_in, remote);
  // Resetting returns zoom to 1 and pan to the origin, and asks for a repaint to show it.
  if (keys.reset_zoom) {
    state.zoom = 1.0F;
    state.pan = {};
    frame.request_repaint();
  }
  return {keys.paste_requested, has_focus};
}

}  // namespace hollesmirn::native
