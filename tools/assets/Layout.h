// Where the game looks for each picture in the data files, in pixels.
#pragma once

#include "raster/Canvas.h"

namespace assets {

constexpr int kScreenWidth = 640, kScreenHeight = 480;
// The playfield opening of the panel; the background is drawn exactly there.
constexpr raster::Rect kPlayfield{20, 23, 500, 471};
constexpr int kBackgroundWidth = 480, kBackgroundHeight = 448;

// Numbers are drawn right-aligned at x 635, their tops at these rows.
constexpr int kDigitsRight = 635;
constexpr int kBestScoreY = 259, kScoreY = 333;
constexpr raster::Rect kRowTimerBar{549, 409, 634, 424};

constexpr int kSheetWidth = 320, kSheetHeight = 264;
constexpr int kBrickColours = 4, kBrickStyles = 9;
constexpr int kBrickPitch = 40, kBrickWidth = 41, kBrickHeight = 15;
inline raster::Rect BrickRect(int colour, int style) {
  return raster::Rect{kBrickPitch * colour, kBrickHeight * style, kBrickPitch * colour + kBrickWidth,
                      kBrickHeight * style + kBrickHeight};
}

constexpr int kBallStyles[2] = {0, 57};
inline raster::Rect BallRect(int ballStyle) { return raster::Rect{205 + ballStyle, 132, 222 + ballStyle, 146}; }
constexpr raster::Rect kPaddle{165, 3, 239, 29};
constexpr raster::Rect kOverlay{0, 174, 289, 262};

constexpr int kDigitTop = 154, kDigitBottom = 171;
struct DigitSpan {
  int x1, x2;
};
constexpr DigitSpan kDigits[10] = {{10, 23},  {28, 35},  {41, 52},  {55, 67},   {70, 81},
                                   {85, 96},  {99, 111}, {115, 125}, {128, 140}, {143, 155}};
inline raster::Rect DigitRect(int digit) {
  return raster::Rect{kDigits[digit].x1, kDigitTop, kDigits[digit].x2, kDigitBottom};
}

}  // namespace assets
