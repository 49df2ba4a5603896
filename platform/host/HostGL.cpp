// OpenGL contexts on the real windows, through SDL.
#include "platform/host/HostGL.h"

#include <cstdio>

#include "platform/host/HostWindows.h"

void* HostCreateGLContext(HWND window) {
  SDL_Window* real = HostWindowOf(window);
  if (!real) return nullptr;
  // SDL makes a new context current; WGL does not, so the old one comes back.
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GLContext context = SDL_GL_CreateContext(real);
  if (!context) std::fprintf(stderr, "OpenGL context: %s\n", SDL_GetError());
  SDL_GL_MakeCurrent(previousWindow, previous);
  return context;
}

void HostDeleteGLContext(void* context) {
  if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

bool HostMakeGLCurrent(HWND window, void* context) {
  if (!context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
  SDL_Window* real = HostWindowOf(window);
  return real && SDL_GL_MakeCurrent(real, static_cast<SDL_GLContext>(context)) == 0;
}

void* HostGLProcAddress(const char* name) { return HostVideoStarted() ? SDL_GL_GetProcAddress(name) : nullptr; }

void HostSwapGLWindow(HWND window) {
  if (SDL_Window* real = HostWindowOf(window)) SDL_GL_SwapWindow(real);
}

bool HostSetGLSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }
