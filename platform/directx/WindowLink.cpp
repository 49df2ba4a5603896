/*
 * Adapts the Win32 layer's simulated display and the host framebuffer to the DirectDraw layer's
 * own types. Mode queries and changes go to the display, window client rectangles are turned into
 * screen coordinates, and pixels are handed to the host as 32-bit rows.
 */
#include "platform/directx/WindowLink.h"

#include <vector>

#include "platform/Win32.h"
#include "platform/host/HostFramebuffer.h"
#include "platform/win32/Display.h"

namespace directx {

DisplayMode CurrentDisplayMode() {
  ::DisplayMode m = ::CurrentDisplayMode();
  return DisplayMode{m.width, m.height, m.bitsPerPixel, m.refreshRate};
}

Format DisplayFormat() {
  // Depths other than 16 are reported as X8R8G8B8.
  if (::CurrentDisplayMode().bitsPerPixel != 16) return Format::X8R8G8B8;
  return DisplayIsX1R5G5B5() ? Format::X1R5G5B5 : Format::R5G6B5;
}

bool ChangeDisplayMode(int width, int height, int bits, int refresh) {
  return ::SetDisplayMode(width, height, bits, refresh);
}

bool WindowExists(HWND window) { return window && IsWindow(window); }

bool ClientAreaOnScreen(HWND window, RECT* area) {
  if (!WindowExists(window) || !GetClientRect(window, area)) return false;
  POINT origin{0, 0};
  if (!ClientToScreen(window, &origin)) return false;
  // Shifting every edge by the client origin keeps the size; a 640×480 client at screen (100, 50)
  // becomes (100, 50)-(740, 530).
  area->left += origin.x;
  area->right += origin.x;
  area->top += origin.y;
  area->bottom += origin.y;
  return true;
}

void ShowInWindow(HWND window, const PixelView& source, int sx, int sy, int width, int height, int cx, int cy) {
  int bpp = BytesPerPixel(source.format);
  // The row offset is computed in ptrdiff_t so that sy times pitch cannot overflow int.
  const std::uint8_t* first = source.pixels + static_cast<std::ptrdiff_t>(sy) * source.pitch + sx * bpp;
  if (bpp == 4) {
    HostFramebufferWrite(window, cx, cy, width, height, first, source.pitch);
    return;
  }
  // 16-bit pixels are widened here, as GetPixel and the rasteriser widen
  // them; the buffer is kept for the next frame.
  static std::vector<std::uint32_t> wide;
  wide.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      wide[static_cast<std::size_t>(y) * width + x] = LoadPixel(source.format, first + y * source.pitch + x * 2);
  // The widened copy is packed, so its pitch is width × 4.
  HostFramebufferWrite(window, cx, cy, width, height, wide.data(), width * 4);
}

void FillInWindow(HWND window, int cx, int cy, int width, int height, std::uint32_t argb) {
  // The top byte is masked off, so alpha never reaches the host.
  HostFramebufferFill(window, cx, cy, width, height, argb & 0xFFFFFF);
}

}  // namespace directx
