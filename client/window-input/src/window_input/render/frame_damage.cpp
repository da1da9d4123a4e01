#include "window_input/render/frame_damage.hpp"

#include "window_input/render/command_shape.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hollesmirn::window_input {
namespace {

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

std::int64_t area(const PixelRect& r) {
  return r.empty() ? 0 : static_cast<std::int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
}

// The part of the command's extent that shows the damaged texels, in the draw data's points;
// nothing when the command samples none of them.
std::optional<ImVec4> damaged_extent(const CommandShape& shape, const TextureDamage& damage) {
  if (!shape.linear)
    return ImVec4(shape.pos_min.x, shape.pos_min.y, shape.pos_max.x, shape.pos_max.y);
  const auto span = [](const AxisMap& map, float uv_min, float uv_max, float from, float to,
                       float& pos_from, float& pos_to) {
    const float lo = std::max(uv_min, from);
    const float hi = std::min(uv_max, to);
    if (hi < lo) return false;
    pos_from = map.pos0 + (lo - map.uv0) * map.stretch;
    pos_to = map.pos0 + (hi - map.uv0) * map.stretch;
    return true;
  };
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
  return {static_cast<int>(std::floor((points.x - off.x) * scale.x)) - 1,
          static_cast<int>(std::floor((points.y - off.y) * scale.y)) - 1,
          static_cast<int>(std::ceil((points.z - off.x) * scale.x)) + 1,
          static_cast<int>(std::ceil((points.w - off.y) * scale.y)) + 1};
}

// Two rectangles into their bounding one, the pair that grows least, until `cap` are left.
void merge_down_to(std::vector<PixelRect>& rects, std::size_t cap) {
  while (rects.size() > cap) {
    std::size_t best_i = 0;
    std::size_t best_j = 1;
    std::int64_t best_growth = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const std::int64_t growth =
            area(bounding(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
        if (growth < best_growth) {
          best_growth = growth;
          best_i = i;
          best_j = j;
        }
      }
    }
    rects[best_i] = bounding(rects[best_i], rects[best_j]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
  }
}

bool same_vec2(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

bool same_vertex(const ImDrawVert& a, const ImDrawVert& b) {
  return std::memcmp(&a, &b, sizeof(ImDrawVert)) == 0;
}

// Everything of a command but its vertices: what the renderer sets up for it.
bool same_command(const ImDrawCmd& a, const ImDrawCmd& b) {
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

std::optional<std::vector<PixelRect>> moved_window_rects(const ImDrawData& draw_data,
                                                         const DrawnFrame& last) {
  if (!last.kept_ || !same_vec2(draw_data.DisplayPos, last.display_pos_) ||
      !same_vec2(draw_data.DisplaySize, last.display_size_) ||
      !same_vec2(draw_data.FramebufferScale, last.framebuffer_scale_) ||
      static_cast<std::size_t>(draw_data.CmdListsCount) != last.lists_.size()) {
    return std::nullopt;
  }
  const PixelRect window{0, 0,
                         static_cast<int>(draw_data.DisplaySize.x * draw_data.FramebufferScale.x),
                         renderer_height(draw_data)};
  std::vector<PixelRect> rects;
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    const DrawnFrame::List& before = last.lists_[static_cast<std::size_t>(n)];
    const auto vertices = items(list.VtxBuffer);
    const auto indices = items(list.IdxBuffer);
    const auto commands = items(list.CmdBuffer);
    if (vertices.size() != before.vertices.size() || commands.size() != before.commands.size() ||
        !std::equal(indices.begin(), indices.end(), before.indices.begin(), before.indices.end())) {
      return std::nullopt;
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const ImDrawCmd& cmd = commands[c];
      if (!same_command(cmd, before.commands[c])) return std::nullopt;
      if (cmd.UserCallback != nullptr) {
        if (!is_render_state_callback(cmd.UserCallback)) return std::nullopt;
        continue;
      }
      ImVec4 extent{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
      for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const std::size_t first = cmd.IdxOffset + i;
        if (first + 2 >= indices.size()) break;
        const ImDrawIdx* corners = indices.data() + first;
        if (!vertex_changed(vertices, before.vertices, corners[0] + cmd.VtxOffset) &&
            !vertex_changed(vertices, before.vertices, corners[1] + cmd.VtxOffset) &&
            !vertex_changed(vertices, before.vertices, corners[2] + cmd.VtxOffset)) {
          continue;
        }
        add_triangle(extent, vertices, corners, cmd.VtxOffset);
        add_triangle(extent, before.vertices, corners, cmd.VtxOffset);
      }
      if (extent.z < extent.x) continue;  // nothing moved here
      const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
      const PixelRect rect = intersection(to_pixels(draw_data, extent), scissor);
      if (!rect.empty()) rects.push_back(rect);
    }
  }
  merge_down_to(rects, kMaxDamagePasses);
  return rects;
}

std::vector<PixelRect> merged_rects(std::vector<PixelRect> a, const std::vector<PixelRect>& b) {
  a.insert(a.end(), b.begin(), b.end());
  merge_down_to(a, kMaxDamagePasses);
  return a;
}

int renderer_height(const ImDrawData& draw_data) {
  return static_cast<int>(draw_data.DisplaySize.y * draw_data.FramebufferScale.y);
}

PixelRect renderer_scissor(const ImDrawData& draw_data, const ImVec4& clip) {
  // The same arithmetic as the renderer's, in the same float type.
  const ImVec2 off = draw_data.DisplayPos;
  const ImVec2 scale = draw_data.FramebufferScale;
  const ImVec2 clip_min((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
  const ImVec2 clip_max((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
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
  const PixelRect window{0, 0,
                         static_cast<int>(draw_data.DisplaySize.x * draw_data.FramebufferScale.x),
                         renderer_height(draw_data)};
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      const PixelRect scissor = intersection(renderer_scissor(draw_data, cmd.ClipRect), window);
      if (scissor.empty()) continue;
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
  merge_down_to(rects, kMaxDamagePasses);
  return rects;
}

DrawDataClip::DrawDataClip(ImDrawData& draw_data) : draw_data_(draw_data) {
  for (int n = 0; n < draw_data_.CmdListsCount; ++n) {
    for (const ImDrawCmd& cmd : draw_data_.CmdLists[n]->CmdBuffer)
      original_.push_back(cmd.ClipRect);
  }
}

DrawDataClip::~DrawDataClip() {
  std::size_t at = 0;
  for (int n = 0; n < draw_data_.CmdListsCount; ++n) {
    for (ImDrawCmd& cmd : draw_data_.CmdLists[n]->CmdBuffer) cmd.ClipRect = original_[at++];
  }
}

bool DrawDataClip::limit_to(const PixelRect& rect) {
  const ImVec2 off = draw_data_.DisplayPos;
  const ImVec2 scale = draw_data_.FramebufferScale;
  const std::size_t first_seen = last_cover_of(rect);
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
  return first_seen == 0;
}

std::size_t DrawDataClip::last_cover_of(const PixelRect& rect) const {
  std::size_t cover = 0;
  std::size_t at = 0;
  for (int n = 0; n < draw_data_.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data_.CmdLists[n];
    for (int i = 0; i < list.CmdBuffer.Size; ++i, ++at) {
      const ImDrawCmd& cmd = list.CmdBuffer[i];
      if (i == 0 || cmd.UserCallback != nullptr || cmd.ElemCount == 0 ||
          !starts_opaque_drawing(list.CmdBuffer[i - 1].UserCallback)) {
        continue;
      }
      const CommandShape shape = command_shape(list, cmd);
      // Only pixels whose centres lie strictly inside the image are surely its own: from the
      // first centre past its near edge up to (not including) the first on or past its far one.
      const ImVec2 o = draw_data_.DisplayPos;
      const ImVec2 k = draw_data_.FramebufferScale;
      const auto first_inside = [](float edge) {
        return static_cast<int>(std::floor(edge - 0.5F)) + 1;
      };
      const auto first_outside = [](float edge) {
        return static_cast<int>(std::ceil(edge - 0.5F));
      };
      const PixelRect inside{first_inside((shape.pos_min.x - o.x) * k.x),
                             first_inside((shape.pos_min.y - o.y) * k.y),
                             first_outside((shape.pos_max.x - o.x) * k.x),
                             first_outside((shape.pos_max.y - o.y) * k.y)};
      const PixelRect shown = intersection(inside, renderer_scissor(draw_data_, original_[at]));
      if (intersection(shown, rect) == rect) cover = at;
    }
  }
  return cover;
}

}  // namespace hollesmirn::window_input
