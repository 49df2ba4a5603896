// Pixels shown in the real window of a Win32 window through a software
// framebuffer (for the DirectDraw layer's primary surface). A window without
// a real one (headless, never shown) shows nothing, and nothing fails.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

// Copies width x height pixels (32-bit words 0xXXRRGGBB, rows pitch bytes
// apart) to (x, y) of the window's client area, cut to the window, and shows them.
void HostFramebufferWrite(HWND window, int x, int y, int width, int height, const void* pixels, int pitch);
// Fills a rectangle of the client area with a colour (0xRRGGBB) and shows it.
void HostFramebufferFill(HWND window, int x, int y, int width, int height, std::uint32_t rgb);
