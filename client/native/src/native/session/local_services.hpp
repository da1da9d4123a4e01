#pragma once
// What of a session's side channels works on this computer, as the services found out when
// they started or later: whether the local clipboard can be reached, whether sound can be
// played. Written by the session start-up and the audio loop, read by the screens (the
// diagnostics window's rows, and the notice that says once that there is no sound).

#include <mutex>
#include <optional>
#include <string>

namespace hollesmirn::native {

class LocalServices {
 public:
  struct Reading {
    std::optional<std::string> clipboard_problem;  // e.g. "xclip is not installed"
    std::optional<std::string> audio_problem;  // e.g. "neither paplay nor aplay could be started"
    bool audio_notice_dismissed = false;
  };

  // The first problem of each service is kept; a later one adds nothing the user can act on.
  void clipboard_unavailable(std::string reason);
  void audio_unavailable(std::string reason);
  void dismiss_audio_notice();

  [[nodiscard]] Reading read() const;

 private:
  mutable std::mutex mutex_;
  Reading reading_;
};

}  // namespace hollesmirn::native
