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

#include "window_input/render/frame_images.hpp"
#include "window_input/render/pixel_rect.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {

// At most this many rectangles come back from damaged_window_rects: each is one pass over the
// draw data.
inline constexpr std::size_t kMaxDamagePasses = 4;

// The window pixels that can show one of the damaged texels in `draw_data`: for each command
// sampling a damaged texture, the damaged part mapped through the command's texture coordinates
// when they stretch linearly over its vertices, else the command's whole extent; cut to its clip
// rectangle, one pixel wider for rounding, merged into at most kMaxDamagePasses rectangles.
[[nodiscard]] std::vector<PixelRect> damaged_window_rects(const ImDrawData& draw_data,
                                                          std::span<const TextureDamage> damage);

// Where a copy of the frame lands: the window pixels it fills (its window rectangle cut to its
// command's scissor and to the window), and its command's place in draw order (all lists').
struct PlacedCopy {
  const PixelCopy* copy = nullptr;
  PixelRect shown;
  std::size_t at = 0;
};
[[nodiscard]] std::vector<PlacedCopy> placed_copies(const ImDrawData& draw_data,
                                                    const FrameImages& images);

// The window pixels that show `rects` (the surface's pixels) through the copies of `surface`.
[[nodiscard]] std::vector<PixelRect> copied_window_rects(std::span<const PlacedCopy> placed,
                                                         const PixelSurface* surface,
                                                         std::span<const PixelRect> rects);

// Whether anything drawn after one of the copies of `surface` lands on it (a window over the
// desktop): then the window system cannot be given those pixels alone.
[[nodiscard]] bool drawn_over(const ImDrawData& draw_data, std::span<const PlacedCopy> placed,
                              const PixelSurface* surface);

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
  DrawDataClip(ImDrawData& draw_data, const FrameImages& images);
  ~DrawDataClip();
  DrawDataClip(const DrawDataClip&) = delete;
  DrawDataClip& operator=(const DrawDataClip&) = delete;

  // Each command then scissors to exactly its own scissor rectangle cut to `rect`; those wholly
  // under the copies and opaque images (add_opaque_image) drawn after them, which together cover
  // all of `rect`, are skipped. Returns false when such covers fill it: then nothing under them
  // needs clearing either, and a software GPU moves each pixel once instead of shading it three
  // times (clear, panel, desktop). Two monitors' copies side by side cover as one.
  [[nodiscard]] bool limit_to(const PixelRect& rect);

 private:
  // The place in draw order from which on the covers fill all of `rect`; none when they do not.
  [[nodiscard]] std::optional<std::size_t> covered_from(const PixelRect& rect) const;

  struct Cover {
    std::size_t at = 0;
    PixelRect pixels;
  };

  ImDrawData& draw_data_;
  std::vector<ImVec4> original_;
  std::vector<Cover> covers_;  // in draw order
};

}  // namespace hollesmirn::window_input
