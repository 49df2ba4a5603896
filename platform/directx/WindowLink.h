// What the DirectDraw layer needs of the Win32 layer and the host: the
// simulated display mode, window client areas on the screen, and the real
// window's framebuffer. Internal to platform/directx.
#pragma once

#include "platform/directx/Objects.h"

namespace directx {

struct DisplayMode {
  int width, height, bits, refresh;
};

DisplayMode CurrentDisplayMode();
// The pixel format of display surfaces in the current mode.
Format DisplayFormat();
// False when the display does not offer the mode (refresh 0: its default).
bool ChangeDisplayMode(int width, int height, int bits, int refresh);

// The window's client area in screen coordinates; false for no window.
bool ClientAreaOnScreen(HWND window, RECT* area);
bool WindowExists(HWND window);

// Shows width × height pixels of source from (sx, sy) in the window's client
// area at (cx, cy); the caller has clipped both rectangles.
void ShowInWindow(HWND window, const PixelView& source, int sx, int sy, int width, int height, int cx, int cy);
// Fills a client-area rectangle of the window with an ARGB colour.
void FillInWindow(HWND window, int cx, int cy, int width, int height, std::uint32_t argb);

}  // namespace directx
