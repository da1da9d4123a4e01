/*
 * Forwards each SDL message into the log under the "sdl" target, with SDL's category and the
 * message text as fields and SDL's priority mapped to a log level.
 */
#include "window_input/loop/sdl_log.hpp"

#include "base/log/log.hpp"

namespace hollesmirn::window_input {

void forward_sdl_message(void* /*user_data*/, int category, SDL_LogPriority priority,
                         const char* message) {
  log::Level level = log::Level::Info;
  switch (priority) {
    case SDL_LOG_PRIORITY_VERBOSE:
      level = log::Level::Trace;
      break;
    case SDL_LOG_PRIORITY_DEBUG:
      level = log::Level::Debug;
      break;
    case SDL_LOG_PRIORITY_INFO:
      level = log::Level::Info;
      break;
    case SDL_LOG_PRIORITY_WARN:
      level = log::Level::Warn;
      break;
    // CRITICAL and any other priority not listed here are logged as errors.
    default:
      level = log::Level::Error;
      break;
  }
  // A null message is logged as empty text.
  log::event(level, "sdl", "window system message",
             {{"category", category}, {"text", message != nullptr ? message : ""}});
}

}  // namespace hollesmirn::window_input
