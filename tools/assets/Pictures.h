// The game's pictures, each drawn into a canvas of its file's size.
#pragma once

#include "raster/Canvas.h"
#include "raster/Font.h"

namespace assets {

struct Fonts {
  raster::Font bold;
  raster::Font condensedBold;
};

// The face colour of the bricks of a colour 0..3.
raster::Rgba BrickTone(int colour);

raster::Canvas DrawSpriteSheet(const Fonts& fonts);
raster::Canvas DrawPanel(const Fonts& fonts);
// which: 1 goes with the steel ball, 2 with the ember ball.
raster::Canvas DrawBackground(int which);

}  // namespace assets
