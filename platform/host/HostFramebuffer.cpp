#include "platform/host/HostFramebuffer.h"

#include <SDL.h>

#include <map>

#include "platform/host/HostWindows.h"

namespace {

// The framebuffer each window showed last. SDL makes a new one when the
// window's size changes, holding whatever its memory held; a compositor may
// make a fixed-size window larger (full screen, a maximise that ignores the
// size hints), and then the client area stays at its top-left and the rest
// is black.
struct Shown {
  SDL_Surface* surface = nullptr;
  int width = 0;
  int height = 0;
  bool cleared = false;  // cleared and not shown since
};
std::map<HWND, Shown> Framebuffers;

// A framebuffer not seen before is cleared first, and shown whole once.
void Clear(HWND window, SDL_Surface* surface) {
  Shown& shown = Framebuffers[window];
  if (shown.surface == surface && shown.width == surface->w && shown.height == surface->h) return;
  shown = Shown{surface, surface->w, surface->h, true};
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
}

void Show(HWND window, SDL_Window* sdl, const SDL_Rect& area) {
  Shown& shown = Framebuffers[window];
  if (shown.cleared)
    SDL_UpdateWindowSurface(sdl);
  else
    SDL_UpdateWindowSurfaceRects(sdl, &area, 1);
  shown.cleared = false;
}

// The window's framebuffer and the part of (x, y, width, height) inside it.
SDL_Surface* Target(HWND window, SDL_Window** sdl, SDL_Rect* area, int* skipX, int* skipY) {
  *sdl = HostWindowOf(window);
  if (!*sdl) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(*sdl);
  if (!surface) return nullptr;
  Clear(window, surface);
  SDL_Rect bounds{0, 0, surface->w, surface->h}, clipped;
  SDL_Rect wanted = *area;
  if (!SDL_IntersectRect(&wanted, &bounds, &clipped)) return nullptr;
  *skipX = clipped.x - wanted.x;
  *skipY = clipped.y - wanted.y;
  *area = clipped;
  return surface;
}

}  // namespace

void HostFramebufferWrite(HWND window, int x, int y, int width, int height, const void* pixels, int pitch) {
  SDL_Window* sdl;
  SDL_Rect area{x, y, width, height};
  int skipX, skipY;
  SDL_Surface* surface = Target(window, &sdl, &area, &skipX, &skipY);
  if (!surface) return;
  const auto* source = static_cast<const Uint8*>(pixels) + skipY * pitch + skipX * 4;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* dest = static_cast<Uint8*>(surface->pixels) + area.y * surface->pitch +
               area.x * surface->format->BytesPerPixel;
  SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGB888, source, pitch, surface->format->format, dest, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  Show(window, sdl, area);
}

void HostFramebufferFill(HWND window, int x, int y, int width, int height, std::uint32_t rgb) {
  SDL_Window* sdl;
  SDL_Rect area{x, y, width, height};
  int skipX, skipY;
  SDL_Surface* surface = Target(window, &sdl, &area, &skipX, &skipY);
  if (!surface) return;
  SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
  Show(window, sdl, area);
}
