// The start-up floor of any SDL2 program drawing with OpenGL ES here: the same window, hints
// and context as the client's runner, cleared to one colour at every frame. footprint_bench.py
// (--floor) times it beside the client, so what the window system and the GL driver take on
// their own shows apart from the program's part.

#include <GLES3/gl3.h>
#include <SDL.h>

#include <cstdlib>

int main(int /*argc*/, char** /*argv*/) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return EXIT_FAILURE;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window =
      SDL_CreateWindow("GL window floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 520,
                       700, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return EXIT_FAILURE;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0) return EXIT_FAILURE;
  SDL_GL_SetSwapInterval(1);
  while (true) {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
      if (event.type == SDL_QUIT) return EXIT_SUCCESS;
    }
    glClearColor(0.06f, 0.23f, 0.17f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    SDL_Delay(33);
  }
}
