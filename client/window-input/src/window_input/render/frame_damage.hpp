#pragma once
// Redrawing only where a frame differs from the last one drawn, when the two have the same draw
// lists and only textures got new pixels (the remote desktop streaming into its texture), or
// the same lists with some vertices moved (a spinner turning): the window pixels that show
// those texels or those triangles, and the toolkit's draw data limited to them. On a software
// GPU the cost of a frame is the pixels it shades, so a scrolled terminal costs its own size
// rather than the whole window's, and a spinner its own square.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {

// Window pixels [x0, x1) × [y0, y1), rows counted from the top.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// At most this many rectangles come back from damaged_window_rects: each is one pass over the
// draw data.
inline constexpr std::size_t kMaxDamagePasses = 4;

// The window pixels that can show one of the damaged texels in `draw_data`: for each command
// sampling a damaged texture, the damaged part mapped through the command's texture coordinates
// when they stretch linearly over its vertices, else the command's whole extent; cut to its clip
// rectangle, one pixel wider for rounding, merged into at most kMaxDamagePasses rectangles.
[[nodiscard]] std::vector<PixelRect> damaged_window_rects(const ImDrawData& draw_data,
                                                          std::span<const TextureDamage> damage);

// A copy of the draw data of the last frame drawn, to find what the next one moved.
class DrawnFrame {
 public:
  void keep(const ImDrawData& draw_data);
  // The window system lost the picture, or nothing was drawn yet: nothing to compare with.
  void clear() {
    lists_.clear();
    kept_ = false;
  }

 private:
  friend std::optional<std::vector<PixelRect>> moved_window_rects(const ImDrawData&,
                                                                  const DrawnFrame&);
  struct List {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<ImDrawCmd> commands;
  };
  std::vector<List> lists_;
  ImVec2 display_pos_;
  ImVec2 display_size_;
  ImVec2 framebuffer_scale_;
  bool kept_ = false;
};

// The window pixels where `draw_data` draws other triangles than `last`: for each triangle
// with a vertex that differs, its extent in both frames, cut to its command's scissor, one
// pixel wider, merged into at most kMaxDamagePasses rectangles. None when the two differ in
// more than vertices (lists, commands, indices, display), or a command runs a callback that
// draws: then the frame is drawn whole.
[[nodiscard]] std::optional<std::vector<PixelRect>> moved_window_rects(const ImDrawData& draw_data,
                                                                       const DrawnFrame& last);

// Both kinds of damage in one list of at most kMaxDamagePasses rectangles.
[[nodiscard]] std::vector<PixelRect> merged_rects(std::vector<PixelRect> a,
                                                  const std::vector<PixelRect>& b);

// The height in pixels the toolkit's OpenGL renderer draws into (it counts scissor rows from
// the bottom of it).
[[nodiscard]] int renderer_height(const ImDrawData& draw_data);

// The scissor rectangle the toolkit's OpenGL renderer sets for `clip` (in the draw data's
// coordinates), as window pixels; empty when the renderer skips the command.
[[nodiscard]] PixelRect renderer_scissor(const ImDrawData& draw_data, const ImVec4& clip);

// Limits every command of `draw_data` to one window rectangle at a time, so that the renderer
// touches only those pixels (it scissors each command to its clip rectangle), and puts the
// clip rectangles back when it goes.
class DrawDataClip {
 public:
  explicit DrawDataClip(ImDrawData& draw_data);
  ~DrawDataClip();
  DrawDataClip(const DrawDataClip&) = delete;
  DrawDataClip& operator=(const DrawDataClip&) = delete;

  // Each command then scissors to exactly its own scissor rectangle cut to `rect`; those wholly
  // under an opaque image (add_opaque_image) that covers all of `rect` are skipped. Returns
  // false when such an image covers it: then nothing under it needs clearing either, and a
  // software GPU shades the rectangle once instead of three times (clear, panel, image).
  [[nodiscard]] bool limit_to(const PixelRect& rect);

 private:
  // The index, in draw order, of the last opaque image covering all of `rect`; 0 for none.
  [[nodiscard]] std::size_t last_cover_of(const PixelRect& rect) const;

  ImDrawData& draw_data_;
  std::vector<ImVec4> original_;
};

}  // namespace hollesmirn::window_input
