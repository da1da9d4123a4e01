#pragma once
// The notice over the remote desktop while the workspace does not answer: the picture is the
// last one received and may be out of date. It goes as soon as any frame arrives again; the
// session goes on meanwhile. UI thread only, inside the frame's screen-state lock.

namespace hollesmirn::core::session {
struct TrafficCounters;
}  // namespace hollesmirn::core::session

namespace hollesmirn::native::ui {

inline constexpr const char* kSilenceHeading = "The workspace is not responding…";
inline constexpr const char* kSilenceLine =
    "The picture may be out of date. Waiting for the workspace to answer again.";

// Draws nothing without counters or while the workspace answers.
void draw_silence_notice(const core::session::TrafficCounters* traffic);

}  // namespace hollesmirn::native::ui
