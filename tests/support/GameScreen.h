// Reading the game's screen from outside: its pictures as an independent
// reader (stb) sees them, and how much of each a screenshot shows where the
// game draws it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/XClient.h"

namespace GameScreen {

// A TGA picture of a data folder, RGBA, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
  bool Load(const std::filesystem::path& file);
  const unsigned char* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// A screen pixel (0xRRGGBB) within 8 of a picture's colour on every channel.
bool Near(std::uint32_t screen, const unsigned char* rgba);

// The share of the opaque pixels of a picture's region (sx1, sy1)-(sx2, sy2)
// that the shot shows unchanged at (x, y); pixels under an opaque panel pixel
// are left out.
double Match(const XClient::Screenshot& shot, const Picture& picture, int sx1, int sy1, int sx2, int sy2, int x,
             int y, const Picture* panel = nullptr);

// The panel's opaque pixels, away from what the game draws over it.
double PanelMatch(const XClient::Screenshot& shot, const Picture& panel);

// The game-over overlay of the sprite sheet, once it has faded in.
double OverlayMatch(const XClient::Screenshot& shot, const Picture& sprites);

// Bricks of the first five rows shown where a wall puts them, in any of the
// sheet's colours and styles.
int BricksShown(const XClient::Screenshot& shot, const Picture& sprites, const Picture& panel);

}  // namespace GameScreen
