// Text placement shared by the panel and the sprite sheet.
#pragma once

#include <string>
#include <vector>

#include "raster/Canvas.h"
#include "raster/Font.h"

namespace assets {

struct Shadow {
  int dx = 1, dy = 1;
  int blur = 0;
  float opacity = 0.0f;
  raster::Rgba colour{0, 0, 0, 1};
};

// Draws an image of text with its pen at (penX, baseline) under an optional shadow.
void DrawTextImage(raster::Canvas& canvas, const raster::TextImage& text, int penX, int baseline,
                   const raster::Paint& fill, const Shadow& shadow = {});

// A vertical gradient between two colours over the rows top..bottom.
raster::Paint VerticalGradient(raster::Rgba top, raster::Rgba bottom, float y1, float y2);

struct Run {
  std::string text;
  raster::Rgba colour;
};
// A line made of differently coloured runs of one size, centred on centreX.
void DrawCentredLine(raster::Canvas& canvas, const raster::Font& font, int size, const std::vector<Run>& runs,
                     int centreX, int baseline, const Shadow& shadow);

}  // namespace assets
