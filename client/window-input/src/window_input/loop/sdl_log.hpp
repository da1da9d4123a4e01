#pragma once
// SDL's own messages go to the log facility under the "sdl" target.

#include <SDL.h>

namespace hollesmirn::window_input {

// An SDL_LogOutputFunction: SDL's priority becomes the log level.
void forward_sdl_message(void* user_data, int category, SDL_LogPriority priority,
                         const char* message);

}  // namespace hollesmirn::window_input
