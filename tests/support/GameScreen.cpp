/*
 * Loads TGA pictures with stb_image as RGBA bytes and scores screenshots against them. Every score
 * is the share of counted picture pixels whose screen pixel is Near, from 0 to 1, and 0 when
 * nothing is counted.
 */
#include "support/GameScreen.h"

#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#include "stb_image.h"

namespace GameScreen {

bool Picture::Load(const std::filesystem::path& file) {
  int channels = 0;
  // Asking for 4 channels makes stb convert any TGA layout to RGBA, so rgba holds width*height*4
  // bytes; they are copied and stb's buffer is freed.
  unsigned char* data = stbi_load(file.c_str(), &width, &height, &channels, 4);
  if (!data) return false;
  rgba.assign(data, data + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(data);
  return true;
}

bool Near(std::uint32_t screen, const unsigned char* rgba) {
  const int r = static_cast<int>(screen >> 16 & 0xFF), g = static_cast<int>(screen >> 8 & 0xFF),
            b = static_cast<int>(screen & 0xFF);
  // Alpha is not compared. Example: screen 0x3C5A78 against bytes 0x40, 0x5A, 0x78 differs by 4 in
  // red only, so it counts as near.
  return std::abs(r - rgba[0]) <= 8 && std::abs(g - rgba[1]) <= 8 && std::abs(b - rgba[2]) <= 8;
}

double Match(const XClient::Screenshot& shot, const Picture& picture, int sx1, int sy1, int sx2, int sy2, int x,
             int y, const Picture* panel) {
  int opaque = 0, same = 0;
  for (int v = sy1; v < sy2; ++v)
    for (int u = sx1; u < sx2; ++u) {
      const int px = x + u - sx1, py = y + v - sy1;
      // Pixels that fall outside the shot are skipped, as are picture pixels that are not fully
      // opaque and screen spots where the panel has any alpha at all.
      if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) continue;
      if (picture.At(u, v)[3] != 255) continue;
      if (panel && panel->At(px, py)[3] != 0) continue;
      ++opaque;
      same += Near(shot.At(px, py), picture.At(u, v));
    }
  return opaque ? static_cast<double>(same) / opaque : 0;
}

double PanelMatch(const XClient::Screenshot& shot, const Picture& panel) {
  int opaque = 0, same = 0;
  for (int y = 0; y < 480 && y < shot.height; ++y)
    for (int x = 0; x < 640 && x < shot.width; ++x) {
      const bool covered = (x >= 130 && x < 419 && y >= 150 && y < 238) ||  // overlay
                           (x >= 500 && y >= 255 && y < 355) ||             // the two numbers
                           (x >= 549 && x <= 634 && y >= 409 && y <= 424);  // row-timer bar
      if (covered || panel.At(x, y)[3] != 255) continue;
      ++opaque;
      same += Near(shot.At(x, y), panel.At(x, y));
    }
  return opaque ? static_cast<double>(same) / opaque : 0;
}

double OverlayMatch(const XClient::Screenshot& shot, const Picture& sprites) {
  // The sheet's 289 x 88 region from (0, 174) lands at (130, 150), the same rectangle PanelMatch
  // leaves out as the overlay.
  return Match(shot, sprites, 0, 174, 289, 262, 130, 150);
}

// Each of the 60 brick cells (5 rows by 12 columns, at 20+40c, 20+15r) takes its best score over
// the 36 sheet cells of 40 x 15, and counts once that reaches 0.85.
int BricksShown(const XClient::Screenshot& shot, const Picture& sprites, const Picture& panel) {
  int shown = 0;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 12; ++c) {
      double best = 0;
      for (int colour = 0; colour < 4; ++colour)
        for (int style = 0; style < 9; ++style) {
          const double m = Match(shot, sprites, 40 * colour, 15 * style, 40 * colour + 40, 15 * style + 15,
                                 20 + 40 * c, 20 + 15 * r, &panel);
          if (m > best) best = m;
        }
      shown += best >= 0.85;
    }
  return shown;
}

}  // namespace GameScreen
