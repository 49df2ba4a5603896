#include "platform/host/HostFramebuffer.h"

#include <SDL.h>

#include "platform/host/HostWindows.h"

namespace {

// The window's framebuffer and the part of (x, y, width, height) inside it.
SDL_Surface* Target(HWND window, SDL_Window** sdl, SDL_Rect* area, int* skipX, int* skipY) {
  *sdl = HostWindowOf(window);
  if (!*sdl) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(*sdl);
  if (!surface) return nullptr;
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
  SDL_UpdateWindowSurfaceRects(sdl, &area, 1);
}

void HostFramebufferFill(HWND window, int x, int y, int width, int height, std::uint32_t rgb) {
  SDL_Window* sdl;
  SDL_Rect area{x, y, width, height};
  int skipX, skipY;
  SDL_Surface* surface = Target(window, &sdl, &area, &skipX, &skipY);
  if (!surface) return;
  SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
  SDL_UpdateWindowSurfaceRects(sdl, &area, 1);
}
