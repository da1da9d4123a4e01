/*
 * Every method holds mutex_ for its whole body, so read returns a copy in which all fields are
 * consistent. Each unavailable call keeps only its service's first reason and drops later ones.
 */
#include "native/session/local_services.hpp"

#include <utility>

namespace hollesmirn::native {

void LocalServices::clipboard_unavailable(std::string reason) {
  std::lock_guard lock(mutex_);
  if (!reading_.clipboard_problem) reading_.clipboard_problem = std::move(reason);
}

void LocalServices::audio_unavailable(std::string reason) {
  std::lock_guard lock(mutex_);
  if (!reading_.audio_problem) reading_.audio_problem = std::move(reason);
}

void LocalServices::dismiss_audio_notice() {
  std::lock_guard lock(mutex_);
  reading_.audio_notice_dismissed = true;
}

LocalServices::Reading LocalServices::read() const {
  std::lock_guard lock(mutex_);
  return reading_;
}

}  // namespace hollesmirn::native
