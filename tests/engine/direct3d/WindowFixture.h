// A Direct3D window on the headless window manager and the software
// DirectDraw, with message boxes and draws recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/direct3d/TarnWindowDX.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new window opened with these arguments.
  bool Open(std::int16_t width = 640, std::int16_t height = 480, std::int16_t depth = -1, bool windowed = true);
  std::vector<std::string> BoxTexts() const;
  // The current display mode.
  DEVMODEA CurrentMode() const;
  // A pixel of the window's back buffer, or of another 32-bit surface, as
  // 0xRRGGBB.
  std::uint32_t BackPixel(int x, int y) const { return SurfacePixel(window->BackBuffer, x, y); }
  static std::uint32_t SurfacePixel(IDirectDrawSurface7* surface, int x, int y);

  std::unique_ptr<TarnWindowDX> window;
};
