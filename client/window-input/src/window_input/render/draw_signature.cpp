/*
 * Decides whether a frame repeats the last by writing every field that sets its pixels into a byte
 * vector and comparing it with the previous frame's bytes. The two vectors swap roles each call,
 * so both keep their capacity and stop allocating once frame sizes settle.
 */
#include "window_input/render/draw_signature.hpp"

#include <cstring>
#include <type_traits>

#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {

namespace {

// Fields one at a time, so that no struct padding enters the comparison.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) { out_.clear(); }

  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void bytes(const void* data, std::size_t size) {
    // An empty ImVector may carry a null Data pointer, which memcpy must not receive even for zero
    // bytes.
    if (size == 0) return;
    const std::size_t at = out_.size();
    out_.resize(at + size);
    std::memcpy(out_.data() + at, data, size);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

void write_vec2(Writer& out, ImVec2 v) {
  out.value(v.x);
  out.value(v.y);
}

}  // namespace

bool DrawSignature::changed(const ImDrawData& draw_data, const FrameSurface& surface,
                            const FrameImages& images) {
  // Raw vertex bytes enter the signature, so ImDrawVert must hold no padding whose contents could
  // differ between equal vertices.
  static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32), "packed vertices");
  Writer out(current_);
  out.value(surface.drawable_width);
  out.value(surface.drawable_height);
  out.value(surface.texture_generation);
  write_vec2(out, draw_data.DisplayPos);
  write_vec2(out, draw_data.DisplaySize);
  write_vec2(out, draw_data.FramebufferScale);
  out.value(draw_data.CmdListsCount);
  bool has_callback = false;
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    // Each count precedes its items, so lists that split the same bytes differently never compare
    // equal.
    out.value(list.VtxBuffer.Size);
    out.bytes(list.VtxBuffer.Data,
              sizeof(ImDrawVert) * static_cast<std::size_t>(list.VtxBuffer.Size));
    out.value(list.IdxBuffer.Size);
    out.bytes(list.IdxBuffer.Data,
              sizeof(ImDrawIdx) * static_cast<std::size_t>(list.IdxBuffer.Size));
    out.value(list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      has_callback = has_callback ||
                     (cmd.UserCallback != nullptr && !is_render_state_callback(cmd.UserCallback) &&
                      !is_pixel_copy(cmd.UserCallback));
      out.value(cmd.UserCallback);
      out.value(cmd.ClipRect.x);
      out.value(cmd.ClipRect.y);
      out.value(cmd.ClipRect.z);
      out.value(cmd.ClipRect.w);
      out.value(cmd.TextureId);
      out.value(cmd.VtxOffset);
      out.value(cmd.IdxOffset);
      out.value(cmd.ElemCount);
      if (const PixelCopy* copy = images.copy_of(cmd)) {
        out.value(copy->surface.get());
        for (const PixelRect* rect : {&copy->source, &copy->window}) {
          out.value(rect->x0);
          out.value(rect->y0);
          out.value(rect->x1);
          out.value(rect->y1);
        }
      }
    }
  }
  // current_ always holds at least the surface fields, so an emptied last_ never matches it:
  // clearing after a callback frame makes the next frame count as changed too.
  const bool same = !has_callback && current_ == last_;
  last_.swap(current_);
  if (has_callback) last_.clear();
  return !same;
}

}  // namespace hollesmirn::window_input
