// The two playfield backgrounds: dark and quiet, so the bricks stand out.
#include <algorithm>
#include <cmath>

#include "assets/Layout.h"
#include "assets/Pictures.h"

namespace assets {
namespace {

using raster::Canvas;
using raster::Clamp01;
using raster::Hex;
using raster::Rgba;

// Adds light in proportion to amount, clamping each channel to 0..1; alpha is forced to 1, so
// every background pixel is opaque.
Rgba Add(Rgba c, Rgba light, float amount) {
  return Rgba{Clamp01(c.r + light.r * amount), Clamp01(c.g + light.g * amount), Clamp01(c.b + light.b * amount), 1};
}

// 1 at half the width and 0.45 of the height, falling with the squared normalised distance: at the
// top-left corner it is 1 - 0.55*(0.25+0.2025)*2, about 0.50.
float Vignette(float x, float y) {
  float dx = x / kBackgroundWidth - 0.5f, dy = y / kBackgroundHeight - 0.45f;
  return 1.0f - 0.55f * (dx * dx + dy * dy) * 2.0f;
}

// Night sky: blue clouds and faint stars.
Rgba NightSky(float x, float y) {
  // Lighter blue at the top, darkening toward the bottom.
  Rgba c = raster::Mix(Hex(0x16204a), Hex(0x05081a), y / kBackgroundHeight);
  float cloud = raster::FractalNoise(x / 110.0f, y / 80.0f, 41, 4);
  cloud = raster::SmoothStep(0.4f, 0.85f, cloud);
  c = Add(c, Hex(0x3050a0), 0.28f * cloud);
  float wisp = raster::SmoothStep(0.55f, 0.9f, raster::FractalNoise(x / 45.0f, y / 30.0f, 77, 3));
  c = Add(c, Hex(0x6a3c9a), 0.12f * wisp * cloud);
  int ix = static_cast<int>(x), iy = static_cast<int>(y);
  // Only pixels whose hash passes 0.9965 get a star, with a brightness of 0.25 to 0.6 from a
  // second hash.
  float star = raster::HashNoise(ix, iy, 1234);
  if (star > 0.9965f) c = Add(c, Hex(0xc8d4ff), 0.25f + 0.35f * raster::HashNoise(ix, iy, 99));
  return raster::Shade(c, Vignette(x, y));
}

// Embers: a dark plum hexagon floor with a glow rising from below.
Rgba EmberHex(float x, float y) {
  // The hexagons come from two rectangular lattices, the second shifted by half a step each way.
  // For each lattice, edge snaps to the nearest centre and returns the apothem minus the hexagon
  // distance: positive inside, zero on the edge, about 15.6 at a centre. The larger of the two
  // picks the cell the point lies in.
  const float size = 18.0f, rowStep = 3.0f * size, colStep = std::sqrt(3.0f) * size;
  const float inner = std::sqrt(3.0f) / 2.0f * size;
  auto edge = [&](float ox, float oy) {
    float gx = std::round((x - ox) / colStep) * colStep + ox;
    float gy = std::round((y - oy) / rowStep) * rowStep + oy;
    float lx = std::fabs(x - gx), ly = std::fabs(y - gy);
    return std::make_pair(inner - std::max(lx, lx * 0.5f + ly * std::sqrt(3.0f) / 2.0f), std::make_pair(gx, gy));
  };
  auto a = edge(0, 0), b = edge(colStep / 2, rowStep / 2);
  auto nearest = a.first > b.first ? a : b;
  float toEdge = nearest.first;
  float cx = nearest.second.first, cy = nearest.second.second;

  Rgba c = raster::Mix(Hex(0x1a0a1e), Hex(0x2c0c14), y / kBackgroundHeight);
  // Each cell has its own slight tone.
  float tone = raster::HashNoise(static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy)), 7);
  c = raster::Shade(c, 0.75f + 0.25f * tone);
  float glow = raster::SmoothStep(0.3f, 1.0f, y / kBackgroundHeight) *
               (0.6f + 0.4f * raster::FractalNoise(x / 70.0f, y / 50.0f, 5, 3));
  c = Add(c, Hex(0x801c10), 0.35f * glow);
  // Seams between the cells: a dark line with a faint warm rim.
  float seam = Clamp01(1.6f - toEdge);
  c = raster::Shade(c, 1.0f - 0.45f * seam);
  float rim = Clamp01(1.0f - std::fabs(toEdge - 2.2f)) * 0.5f;
  c = Add(c, Hex(0x502030), 0.35f * rim);
  return raster::Shade(c, Vignette(x, y));
}

}  // namespace

// 1 selects the night sky; any other value gives the ember hexagons.
Canvas DrawBackground(int which) {
  Canvas background(kBackgroundWidth, kBackgroundHeight);
  background.PaintRect(raster::Rect{0, 0, kBackgroundWidth, kBackgroundHeight}, which == 1 ? NightSky : EmberHex);
  return background;
}

}  // namespace assets
