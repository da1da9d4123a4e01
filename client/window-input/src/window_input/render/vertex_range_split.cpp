/*
 * Splits each draw list whose commands use a nonzero VtxOffset into several lists, one per vertex
 * range, each starting at vertex 0, and points the ImDrawData at them while a VertexRangeSplit
 * lives. A RangeBuilder walks one list's commands in order and opens a new output list whenever
 * the offset changes. Each output list gets up to 65,536 vertices copied from that offset, plus
 * the indices of its commands. Commands that draw nothing wait until the next drawing command, or
 * the end. The destructor restores the original list pointer and count; until then ranges_ and
 * lists_ own what the draw data points at.
 */
#include "window_input/render/vertex_range_split.hpp"

#include <algorithm>
#include <cstring>

namespace hollesmirn::window_input {
namespace {

// Commands that draw no vertices (callbacks, empty commands) go with the range of the next one
// that does, so a callback stays just before the drawing it prepares.
bool draws_vertices(const ImDrawCmd& cmd) {
  // A callback counts as drawing nothing even when its ElemCount is nonzero.
  return cmd.UserCallback == nullptr && cmd.ElemCount > 0;
}

// A single nonzero offset anywhere makes the whole list split; a list whose offsets are all 0
// passes through untouched.
bool uses_vertex_offsets(const ImDrawList& list) {
  return std::any_of(list.CmdBuffer.begin(), list.CmdBuffer.end(),
                     [](const ImDrawCmd& cmd) { return cmd.VtxOffset != 0; });
}

// Appends new lists to `out`; current_ is the last one appended and offset_ is its first source
// vertex.
class RangeBuilder {
 public:
  RangeBuilder(const ImDrawList& source, std::vector<std::unique_ptr<ImDrawList>>& out)
      : source_(source), out_(out) {}

  // Example: draws at offsets 0 and 0, then a callback, then a draw at 65,536. The first two go to
  // list A. The third opens list B, and the callback is flushed into B just before it.
  void add(const ImDrawCmd& cmd) {
    if (!draws_vertices(cmd)) {
      pending_.push_back(&cmd);
      return;
    }
    // Opening before flushing makes waiting commands land in the new range, ahead of the draw they
    // precede.
    if (current_ == nullptr || cmd.VtxOffset != offset_) open(cmd.VtxOffset);
    flush_pending();
    append(cmd);
  }

  // Trailing commands that draw nothing join the last list; if no command drew, one list at offset
  // 0 holds them.
  void finish() {
    if (pending_.empty()) return;
    if (current_ == nullptr) open(0);
    flush_pending();
  }

 private:
  // The new list shares the source's shared data and copies its flags, so it renders with the same
  // settings.
  void open(unsigned int offset) {
    out_.push_back(std::make_unique<ImDrawList>(source_._Data));
    current_ = out_.back().get();
    current_->Flags = source_.Flags;
    offset_ = offset;
    // A range's indices reach at most 65,535 past its offset.
    const int first = std::min(static_cast<int>(offset), source_.VtxBuffer.Size);
    const int last = std::min(source_.VtxBuffer.Size, first + 65536);
    current_->VtxBuffer.resize(last - first);
    // Skips the copy for an empty range.
    if (last > first) {
      std::memcpy(current_->VtxBuffer.Data, source_.VtxBuffer.Data + first,
                  static_cast<std::size_t>(last - first) * sizeof(ImDrawVert));
    }
  }

  void flush_pending() {
    for (const ImDrawCmd* cmd : pending_) append(*cmd);
    pending_.clear();
  }

  // Indices are copied unchanged: they were relative to the command's VtxOffset, which is now this
  // list's vertex 0. Only IdxOffset is moved to the end of this list's index buffer.
  void append(const ImDrawCmd& cmd) {
    ImDrawCmd copy = cmd;
    copy.VtxOffset = 0;
    copy.IdxOffset = static_cast<unsigned int>(current_->IdxBuffer.Size);
    const int count = static_cast<int>(cmd.ElemCount);
    if (count > 0) {
      const int at = current_->IdxBuffer.Size;
      current_->IdxBuffer.resize(at + count);
      std::memcpy(current_->IdxBuffer.Data + at, source_.IdxBuffer.Data + cmd.IdxOffset,
                  static_cast<std::size_t>(count) * sizeof(ImDrawIdx));
    }
    current_->CmdBuffer.push_back(copy);
  }

  const ImDrawList& source_;
  std::vector<std::unique_ptr<ImDrawList>>& out_;
  ImDrawList* current_ = nullptr;
  unsigned int offset_ = 0;
  std::vector<const ImDrawCmd*> pending_;
};

}  // namespace

VertexRangeSplit::VertexRangeSplit(ImDrawData& draw_data)
    : draw_data_(draw_data),
      original_lists_(draw_data.CmdLists),
      original_count_(draw_data.CmdListsCount) {
  bool any = false;
  for (int n = 0; n < original_count_ && !any; ++n) any = uses_vertex_offsets(*original_lists_[n]);
  if (!any) return;
  for (int n = 0; n < original_count_; ++n) {
    const ImDrawList& list = *original_lists_[n];
    if (!uses_vertex_offsets(list)) {
      lists_.push_back(original_lists_[n]);
      continue;
    }
    // ranges_ holds the ranges of every split list, so this marks where the current list's ranges
    // begin.
    const std::size_t first = ranges_.size();
    RangeBuilder builder(list, ranges_);
    for (const ImDrawCmd& cmd : list.CmdBuffer) builder.add(cmd);
    builder.finish();
    for (std::size_t i = first; i < ranges_.size(); ++i) lists_.push_back(ranges_[i].get());
  }
  // lists_ is not changed after this, so the pointer stays valid until the destructor.
  draw_data_.CmdLists = lists_.data();
  draw_data_.CmdListsCount = static_cast<int>(lists_.size());
}

VertexRangeSplit::~VertexRangeSplit() {
  draw_data_.CmdLists = original_lists_;
  draw_data_.CmdListsCount = original_count_;
}

}  // namespace hollesmirn::window_input
