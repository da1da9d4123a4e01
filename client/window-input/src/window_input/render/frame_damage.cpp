/*
 * Works out which window pixels a frame must redraw and restricts drawing to them. DrawnFrame
 * keeps the last drawn lists so moved_window_rects can find triangles whose vertices changed, and
 * damaged_window_rects maps texture updates through each command's texture mapping. The copy
 * functions follow FrameImages' surface copies into the window. Rectangles are framebuffer pixels,
 * top row first, built with the renderer's own scissor arithmetic. DrawDataClip rewrites clip
 * rectangles in place for one damaged rectangle and restores them when destroyed.
 */
#include "window_input/render/frame_damage.hpp"

#include "window_input/render/command_shape.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hollesmirn::window_input {
namespace {

// Rectangles left uncovered beyond which a rectangle counts as not covered: covers are a few
// monitors' copies, never many.
constexpr std::size_t kMaxUncoveredPieces = 64;

// Truncates like renderer_height, so the window matches the renderer's viewport: 800 points at
// scale 1.5 give 1200 pixels.
PixelRect window_of(const ImDrawData& draw_data) {
  return {0, 0, static_cast<int>(draw_data.DisplaySize.x * draw_data.FramebufferScale.x),
          renderer_height(draw_data)};
}

// The part of the command's extent that shows the damaged texels, in the draw data's points;
// nothing when the command samples none of them.
std::optional<ImVec4> damaged_extent(const CommandShape& shape, const TextureDamage& damage) {
  // Without a straight texel mapping any damaged texel may show anywhere in the command, so its
  // whole extent counts.
  if (!shape.linear)
    return ImVec4(shape.pos_min.x, shape.pos_min.y, shape.pos_max.x, shape.pos_max.y);
  // Clamps the damaged stretch of texture coordinates to the one the command samples and maps its
  // ends to points; ends that only touch still count, giving a zero-width span that to_pixels
  // widens.
  const auto span = [](const AxisMap& map, float uv_min, float uv_max, float from, float to,
                       float& pos_from, float& pos_to) {
    const float lo = std::max(uv_min, from);
    const float hi = std::min(uv_max, to);
    if (hi < lo) return false;
    pos_from = map.pos0 + (lo - map.uv0) * map.stretch;
    pos_to = map.pos0 + (hi - map.uv0) * map.stretch;
    return true;
  };
  // Damage in texels becomes normalized coordinates: a 256-wide texture damaged at x 64, width 32,
  // gives 0.25..0.375, which a map with pos0 100, uv0 0 and stretch 400 sends to points 200..250.
  const float tw = static_cast<float>(damage.texture_width);
  const float th = static_cast<float>(damage.texture_height);
  ImVec4 extent;
  if (!span(shape.x, shape.uv_min.x, shape.uv_max.x, static_cast<float>(damage.x) / tw,
            static_cast<float>(damage.x + damage.width) / tw, extent.x, extent.z) ||
      !span(shape.y, shape.uv_min.y, shape.uv_max.y, static_cast<float>(damage.y) / th,
            static_cast<float>(damage.y + damage.height) / th, extent.y, extent.w)) {
    return std::nullopt;
  }
  return extent;
}

// Points to window pixels, rounded outwards and one pixel wider: nearest sampling may put a
// texel's edge either side of a pixel centre.
PixelRect to_pixels(const ImDrawData& draw_data, const ImVec4& points) {
  const ImVec2 off = draw_data.DisplayPos;
  const ImVec2 scale = draw_data.FramebufferScale;
  // For example points 10.2..20.7 at offset 0 and scale 2 give pixels floor(20.4) - 1 = 19 up to
  // ceil(41.4) + 1 = 43.
  return {static_cast<int>(std::floor((points.x - off.x) * scale.x)) - 1,
          static_cast<int>(std::floor((points.y - off.y) * scale.y)) - 1,
          static_cast<int>(std::ceil((points.z - off.x) * scale.x)) + 1,
          static_cast<int>(std::ceil((points.w - off.y) * scale.y)) + 1};
}

// The window pixels of an opaque image that are surely its own: from the first pixel centre past
// its near edge up to (not including) the first on or past its far one.
PixelRect inside_pixels(const ImDrawData& draw_data, const CommandShape& shape) {
  const ImVec2 o = draw_data.DisplayPos;
  const ImVec2 k = draw_data.FramebufferScale;
  // Pixel i's centre is i + 0.5: an edge at 10.5 gives 11, leaving out the pixel whose centre lies
  // on the edge, and an edge at 10.3 gives 10.
  const auto first_inside = [](float edge) {
    return static_cast<int>(std::floor(edge - 0.5F)) + 1;
  };
  // An edge at 20.5 gives 20, leaving out the pixel whose centre lies on it; an edge at 20.7 gives
  // 21.
  const auto first_outside = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5F)); };
  return {first_inside((shape.pos_min.x - o.x) * k.x), first_inside((shape.pos_min.y - o.y) * k.y),
          first_outside((shape.pos_max.x - o.x) * k.x),
          first_outside((shape.pos_max.y - o.y) * k.y)};
}

bool same_vec2(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// A bitwise comparison: floats that compare equal but differ in bits, such as 0 and -0, count as
// changed.
bool same_vertex(const ImDrawVert& a, const ImDrawVert& b) {
  return std::memcmp(&a, &b, sizeof(ImDrawVert)) == 0;
}

// Everything of a command but its vertices: what the renderer sets up for it.
bool same_command(const ImDrawCmd& a, const ImDrawCmd& b) {
  // Any difference here changes how the renderer draws a command's triangles, not only where, so
  // moved_window_rects gives up on it.
  return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y &&
         a.ClipRect.z == b.ClipRect.z && a.ClipRect.w == b.ClipRect.w &&
         a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset && a.IdxOffset == b.IdxOffset &&
         a.ElemCount == b.ElemCount && a.UserCallback == b.UserCallback &&
         a.UserCallbackData == b.UserCallbackData;
}

template <typename T>
std::span<const T> items(const ImVector<T>& vector) {
  return {vector.Data, static_cast<std::size_t>(vector.Size)};
}

// The points a triangle covers, grown to hold `extent`.
void add_triangle(ImVec4& extent, std::span<const ImDrawVert> vertices, const ImDrawIdx* corners,
                  unsigned int offset) {
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = corners[k] + offset;
    if (at >= vertices.size()) continue;
    const ImVec2 p = vertices[at].pos;
    extent = {std::min(extent.x, p.x), std::min(extent.y, p.y), std::max(extent.z, p.x),
              std::max(extent.w, p.y)};
  }
}

bool vertex_changed(std::span<const ImDrawVert> now, std::span<const ImDrawVert> before,
                    std::size_t at) {
  // Vertex counts are checked equal before this is called, so `at` inside `now` is inside `before`
  // too; past the end counts as unchanged.
  return at < now.size() && !same_vertex(now[at], before[at]);
}

}  // namespace

void DrawnFrame::keep(const ImDrawData& draw_data) {
  lists_.resize(static_cast<std::size_t>(draw_data.CmdListsCount));
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    List& kept = lists_[static_cast<std::size_t>(n)];
    const auto vertices = items(list.VtxBuffer);
    const auto indices = items(list.IdxBuffer);
    const auto commands = items(list.CmdBuffer);
    kept.vertices.assign(vertices.begin(), vertices.end());
    kept.indices.assign(indices.begin(), indices.end());
    kept.commands.assign(commands.begin(), commands.end());
  }
  display_pos_ = draw_data.DisplayPos;
  display_size_ = draw_data.DisplaySize;
  framebuffer_scale_ = draw_data.FramebufferScale;
  kept_ = true;
}

// No value when the frames differ in anything but vertex contents: display geometry, list or
// command counts, any index or command field, or a callback that draws.
std::optional<std::vector<PixelRect>> moved_window_rects(const ImDrawData& draw_data,
                                                         const DrawnFrame& last) {
  if (!last.kept_ || !same_vec2(draw_data.DisplayPos, last.display_pos_) ||
      !same_vec2(draw_data.DisplaySize, last.display_size_) ||
      !same_vec2(draw_data.FramebufferScale, last.framebuffer_scale_) ||
      static_cast<std::size_t>(draw_data.CmdListsCount) != last.lists_.size()) {
    return std::nullopt;
  }
  const PixelRect window = window_of(draw_data);
  std::vector<PixelRect> rects;
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    const DrawnFrame::List& before = last.lists_[static_cast<std::size_t>(n)];
    const auto vertices = items(list.VtxBuffer);
    const auto indices = items(list.IdxBuffer);
    const auto commands = items(list.CmdBuffer);
    // Indices must match in full: then the same triangles join the same vertices, and a changed
    // vertex is the only change.
    if (vertices.size() != before.vertices.size() || commands.size() != before.commands.size() ||
        !std::equal(indices.begin(), indices.end(), before.indices.begin(), before.indices.end())) {
      return std::nullopt;
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const ImDrawCmd& cmd = commands[c];
      if (!same_command(cmd, before.commands[c])) return std::nullopt;
      if (cmd.UserCallback != nullptr) {
        // A copy draws what the frame's copies say: the caller compares those.
        if (!is_render_state_callback(cmd.UserCallback) && !is_pixel_copy(cmd.UserCallback)) {
          return std::nullopt;
        }
        continue;
      }
      ImVec4 extent{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
      // Whole triangles only; a command whose index range runs past the index buffer ends the scan
      // there.
      for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const std::size_t first = cmd.IdxOffset + i;
        if (first + 2 >= indices.size()) break;
        const ImDrawIdx* corners = indices.data() + first;
        if (!vertex_changed(vertices, before.vertices, corners[0] + cmd.VtxOffset) &&
            !vertex_changed(vertices, before.vertices, corners[1] + cmd.VtxOffset) &&
            !vertex_changed(vertices, before.vertices, corners[2] + cmd.VtxOffset)) {
          continue;
        }
        // Both the new and the old triangle count, as its old place must be repainted too: a
        // triangle moving from x 10..20 to 30..40 gives 10..40.
        add_triangle(extent, vertices, corners, cmd.VtxOffset);
        add_triangle(extent, before.vertices, corners, cmd.VtxOffset);
      }
      if (extent.z < extent.x) continue;  // nothing moved here
      // Only what the command's scissor lets through, within the window, can change.
      const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
      const PixelRect rect = intersection(to_pixels(draw_data, extent), scissor);
      if (!rect.empty()) rects.push_back(rect);
    }
  }
  return merged_down_to(rects, kMaxDamagePasses);
}

std::vector<PixelRect> merged_rects(std::vector<PixelRect> a, const std::vector<PixelRect>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return merged_down_to(a, kMaxDamagePasses);
}

// Truncates as the renderer sizes its viewport: 600 points at scale 1.25 give 750, and 601 points
// give 751 (751.25 truncated).
int renderer_height(const ImDrawData& draw_data) {
  return static_cast<int>(draw_data.DisplaySize.y * draw_data.FramebufferScale.y);
}

// Mirrors the OpenGL scissor, counted from the bottom, then turns it back top first. With height
// 600, scale 1 and clip y 100..200: y = 400, h = 100, rows 100..200.
PixelRect renderer_scissor(const ImDrawData& draw_data, const ImVec4& clip) {
  // The same arithmetic as the renderer's, in the same float type.
  const ImVec2 off = draw_data.DisplayPos;
  const ImVec2 scale = draw_data.FramebufferScale;
  const ImVec2 clip_min((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
  const ImVec2 clip_max((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
  // An inverted or empty clip gives an empty rectangle, and the renderer skips such a command.
  if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) return {};
  const int height = renderer_height(draw_data);
  const int x = static_cast<int>(clip_min.x);
  const int y = static_cast<int>(static_cast<float>(height) - clip_max.y);  // from the bottom
  const int w = static_cast<int>(clip_max.x - clip_min.x);
  const int h = static_cast<int>(clip_max.y - clip_min.y);
  return {x, height - y - h, x + w, height - y};
}

std::vector<PixelRect> damaged_window_rects(const ImDrawData& draw_data,
                                            std::span<const TextureDamage> damage) {
  std::vector<PixelRect> rects;
  if (damage.empty()) return rects;
  const PixelRect window = window_of(draw_data);
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
      if (scissor.empty()) continue;
      // Computed at most once per command, and only when some damage region is on its texture.
      std::optional<CommandShape> shape;
      for (const TextureDamage& region : damage) {
        if (region.texture != cmd.TextureId || region.width == 0 || region.height == 0) continue;
        if (!shape) shape = command_shape(list, cmd);
        if (const auto extent = damaged_extent(*shape, region)) {
          const PixelRect rect = intersection(to_pixels(draw_data, *extent), scissor);
          if (!rect.empty()) rects.push_back(rect);
        }
      }
    }
  }
  return merged_down_to(rects, kMaxDamagePasses);
}

// `at` counts every command of every list in order, the numbering drawn_over and DrawDataClip
// share, and the result follows that order. A copy shows its window rectangle cut to its scissor
// and the window.
std::vector<PlacedCopy> placed_copies(const ImDrawData& draw_data, const FrameImages& images) {
  std::vector<PlacedCopy> placed;
  if (images.copies().empty()) return placed;
  const PixelRect window = window_of(draw_data);
  std::size_t at = 0;
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    for (const ImDrawCmd& cmd : draw_data.CmdLists[n]->CmdBuffer) {
      if (const PixelCopy* copy = images.copy_of(cmd)) {
        const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
        placed.push_back({copy, intersection(copy->window, scissor), at});
      }
      ++at;
    }
  }
  return placed;
}

// Moves rectangles in a surface's pixels to where this frame's copies show them: cut to the copy's
// source, shifted by the source-to-window offset, cut to what it shows. Source x0 0 and window x0
// 100 send 10..20 to 110..120.
std::vector<PixelRect> copied_window_rects(std::span<const PlacedCopy> placed,
                                           const PixelSurface* surface,
                                           std::span<const PixelRect> rects) {
  std::vector<PixelRect> window;
  for (const PlacedCopy& p : placed) {
    if (p.copy->surface.get() != surface || p.shown.empty()) continue;
    const int dx = p.copy->window.x0 - p.copy->source.x0;
    const int dy = p.copy->window.y0 - p.copy->source.y0;
    for (const PixelRect& rect : rects) {
      const PixelRect shown =
          intersection(moved(intersection(rect, p.copy->source), dx, dy), p.shown);
      if (!shown.empty()) window.push_back(shown);
    }
  }
  return window;
}

// True when something drawn after the first shown copy of `surface` may land on pixels one of its
// copies showed earlier, so that the copy is not all the window shows there.
bool drawn_over(const ImDrawData& draw_data, std::span<const PlacedCopy> placed,
                const PixelSurface* surface) {
  std::vector<const PlacedCopy*> mine;
  for (const PlacedCopy& p : placed) {
    if (p.copy->surface.get() == surface && !p.shown.empty()) mine.push_back(&p);
  }
  if (mine.empty()) return false;
  const std::size_t first = mine.front()->at;
  const PixelRect window = window_of(draw_data);
  const auto lands_on_mine = [&](std::size_t at, const PixelRect& pixels) {
    return std::any_of(mine.begin(), mine.end(), [&](const PlacedCopy* p) {
      return at > p->at && !intersection(pixels, p->shown).empty();
    });
  };
  std::size_t at = 0;
  std::size_t next_copy = 0;
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const std::size_t here = at++;
      // Nothing before the first copy can overlap it; `placed` is in command order, so stepping
      // past its entries here keeps next_copy in step.
      if (here <= first) {
        if (next_copy < placed.size() && placed[next_copy].at == here) ++next_copy;
        continue;
      }
      if (next_copy < placed.size() && placed[next_copy].at == here) {
        const PlacedCopy& p = placed[next_copy++];
        // Another surface's copy over ours counts; a later copy of the same surface is not
        // counted.
        if (p.copy->surface.get() != surface && lands_on_mine(here, p.shown)) return true;
        continue;
      }
      if (cmd.UserCallback != nullptr) {
        if (is_render_state_callback(cmd.UserCallback)) continue;
        return true;  // what it draws cannot be seen here
      }
      if (cmd.ElemCount == 0) continue;
      const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
      if (scissor.empty()) continue;
      const CommandShape shape = command_shape(list, cmd);
      const ImVec4 extent(shape.pos_min.x, shape.pos_min.y, shape.pos_max.x, shape.pos_max.y);
      if (lands_on_mine(here, intersection(to_pixels(draw_data, extent), scissor))) return true;
    }
  }
  return false;
}

// Records every command's clip rectangle in the shared numbering, plus covers: a surface copy over
// its shown part, or a command right after a starts_opaque_drawing callback, over its
// inside_pixels.
DrawDataClip::DrawDataClip(ImDrawData& draw_data, const FrameImages& images)
    : draw_data_(draw_data) {
  const PixelRect window = window_of(draw_data);
  std::size_t at = 0;
  for (int n = 0; n < draw_data_.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data_.CmdLists[n];
    for (int i = 0; i < list.CmdBuffer.Size; ++i, ++at) {
      const ImDrawCmd& cmd = list.CmdBuffer[i];
      original_.push_back(cmd.ClipRect);
      const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
      if (const PixelCopy* copy = images.copy_of(cmd)) {
        covers_.push_back({at, intersection(copy->window, scissor)});
        continue;
      }
      if (i == 0 || cmd.UserCallback != nullptr || cmd.ElemCount == 0 ||
          !starts_opaque_drawing(list.CmdBuffer[i - 1].UserCallback)) {
        continue;
      }
      covers_.push_back(
          {at, intersection(inside_pixels(draw_data, command_shape(list, cmd)), scissor)});
    }
  }
}

// Puts the original rectangles back; the draw lists must still have the commands they had when
// this was made.
DrawDataClip::~DrawDataClip() {
  std::size_t at = 0;
  for (int n = 0; n < draw_data_.CmdListsCount; ++n) {
    for (ImDrawCmd& cmd : draw_data_.CmdLists[n]->CmdBuffer) cmd.ClipRect = original_[at++];
  }
}

// Cuts each command's clip to its own scissor within `rect`; commands that miss `rect` or come
// before the covering command get an empty clip. Returns true when no cover fills `rect` whole.
bool DrawDataClip::limit_to(const PixelRect& rect) {
  const ImVec2 off = draw_data_.DisplayPos;
  const ImVec2 scale = draw_data_.FramebufferScale;
  const std::optional<std::size_t> covered = covered_from(rect);
  const std::size_t first_seen = covered.value_or(0);
  std::size_t at = 0;
  for (int n = 0; n < draw_data_.CmdListsCount; ++n) {
    for (ImDrawCmd& cmd : draw_data_.CmdLists[n]->CmdBuffer) {
      const std::size_t index = at++;
      const PixelRect cut = intersection(renderer_scissor(draw_data_, original_[index]), rect);
      if (cut.empty() || index < first_seen) {
        cmd.ClipRect = ImVec4(0, 0, 0, 0);  // the renderer skips an empty clip rectangle
        continue;
      }
      // Pixel edges a quarter or half pixel inside the renderer's truncations, so that it
      // lands on exactly `cut` (rows from the bottom for OpenGL: y = height - y1, h = y1 - y0).
      const float min_x = static_cast<float>(cut.x0) + 0.25F;
      const float max_x = static_cast<float>(cut.x1) + 0.5F;
      const float min_y = static_cast<float>(cut.y0) - 0.5F;
      const float max_y = static_cast<float>(cut.y1) - 0.25F;
      cmd.ClipRect = ImVec4(min_x / scale.x + off.x, min_y / scale.y + off.y,
                            max_x / scale.x + off.x, max_y / scale.y + off.y);
    }
  }
  return !covered;
}

// With rect y 0..100, a cover at command 3 over y 0..50 and one at command 7 over y 50..100,
// nothing is left after command 3's cover, so it returns 3 and commands 0 to 2 are skipped.
std::optional<std::size_t> DrawDataClip::covered_from(const PixelRect& rect) const {
  // From the last cover back: the first place where those after it fill the rectangle.
  std::vector<PixelRect> uncovered{rect};
  for (auto cover = covers_.rbegin(); cover != covers_.rend(); ++cover) {
    uncovered = subtract_all(std::move(uncovered), {&cover->pixels, 1});
    if (uncovered.empty()) return cover->at;
    // Past kMaxUncoveredPieces it gives up, treating the rectangle as not covered, so every
    // command is drawn.
    if (uncovered.size() > kMaxUncoveredPieces) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace hollesmirn::window_input
