// What the X server shows, read from the root window (no window manager under
// Xvfb, so a window's pixels are where it is placed). X's own headers stay in
// XScreen.cpp: their macros clash with the test framework's.
#pragma once

#include <cstdint>

namespace GLTest {

// False when the server cannot be reached.
bool OpenXScreen();
void CloseXScreen();
// The screen's pixel at (x, y) as red, green and blue.
bool XScreenPixel(int x, int y, std::uint8_t rgb[3]);

}  // namespace GLTest
