// OpenGL contexts on the real windows, through SDL.
#include "platform/host/HostGL.h"

#include <cstdio>

#include "platform/host/Host.h"
#include "platform/host/HostWindows.h"

namespace {

// A context, and the hidden window made for it when its Win32 window has no
// real one (a window never shown, such as the acceleration probe's).
struct HostContext {
  SDL_GLContext gl = nullptr;
  SDL_Window* own = nullptr;
};

SDL_Window* OwnWindow() {
  if (!Host::VideoAvailable()) return nullptr;
  HostAskGLWindowFormat();
  return SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
}

// SDL unloads the OpenGL library with the last OpenGL window. Through EGL
// (SDL's Wayland driver) Mesa's driver goes with it, and what Mesa allocated
// for the whole process is then held by nothing: lost, and reported by leak
// checks inside code no longer loaded. The library stays from the first
// context until the video stops, as SDL's X11 driver keeps its own anyway.
bool LibraryHeld = false;

SDL_Window* RealWindow(HWND window, const HostContext* context) {
  SDL_Window* real = HostWindowOf(window);
  return real ? real : context->own;
}

}  // namespace

void HostAskGLWindowFormat() {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
}

void* HostCreateGLContext(HWND window) {
  auto* context = new HostContext;
  SDL_Window* real = HostWindowOf(window);
  if (!real) real = context->own = OwnWindow();
  if (real) {
    // SDL makes a new context current; WGL does not, so the old one comes back.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    context->gl = SDL_GL_CreateContext(real);
    if (!context->gl) std::fprintf(stderr, "OpenGL context: %s\n", SDL_GetError());
    SDL_GL_MakeCurrent(previousWindow, previous);
  }
  if (!context->gl) {
    HostDeleteGLContext(context);
    return nullptr;
  }
  if (!LibraryHeld) LibraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
  return context;
}

void HostReleaseGLLibrary() {
  if (LibraryHeld) SDL_GL_UnloadLibrary();
  LibraryHeld = false;
}

void HostDeleteGLContext(void* handle) {
  auto* context = static_cast<HostContext*>(handle);
  if (!context) return;
  if (context->gl) SDL_GL_DeleteContext(context->gl);
  if (context->own) SDL_DestroyWindow(context->own);
  delete context;
}

bool HostMakeGLCurrent(HWND window, void* handle) {
  auto* context = static_cast<HostContext*>(handle);
  if (!context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
  SDL_Window* real = RealWindow(window, context);
  return real && SDL_GL_MakeCurrent(real, context->gl) == 0;
}

void* HostGLProcAddress(const char* name) { return HostVideoStarted() ? SDL_GL_GetProcAddress(name) : nullptr; }

void HostSwapGLWindow(HWND window) {
  // A hidden window of the layer's own shows nothing: there is nothing to swap.
  if (SDL_Window* real = HostWindowOf(window)) SDL_GL_SwapWindow(real);
}

bool HostGLDrawableSize(HWND window, int* width, int* height) {
  SDL_Window* real = HostWindowOf(window);
  if (!real) return false;
  SDL_GL_GetDrawableSize(real, width, height);
  return *width > 0 && *height > 0;
}

bool HostSetGLSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }
