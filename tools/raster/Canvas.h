// A small raster library for the asset generator: straight-alpha float pixels,
// shapes drawn through signed distances, coverage masks for text and effects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace raster {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba RgbaOf(float r, float g, float b, float a = 1.0f);
// 0xRRGGBB with an alpha.
Rgba Hex(uint32_t rgb, float a = 1.0f);
Rgba Mix(Rgba x, Rgba y, float t);
// Scales the colour channels: below 1 darkens, above 1 lightens towards white.
Rgba Shade(Rgba c, float factor);
float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// Half-open pixel rectangle: x1 <= x < x2, y1 <= y < y2.
struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int Width() const { return x2 - x1; }
  int Height() const { return y2 - y1; }
  bool Contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
  Rect Intersect(const Rect& o) const;
};

// A grey coverage map (0..1), used for text and for the effects built on it.
class Mask {
 public:
  Mask() = default;
  Mask(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  float At(int x, int y) const;  // 0 outside
  float& Ref(int x, int y) { return values_[static_cast<size_t>(y) * width_ + x]; }
  // Grown by radius pixels in every direction (a round maximum filter); the
  // result is larger by radius on each side.
  Mask Dilated(int radius) const;
  // Box blur applied twice, larger by radius on each side.
  Mask Blurred(int radius) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<float> values_;
};

// Gives the colour of a shape at a pixel centre (x, y in canvas coordinates).
using Paint = std::function<Rgba(float x, float y)>;
// Signed distance from a point to a shape's outline, negative inside.
using Distance = std::function<float(float x, float y)>;

float RoundedBoxDistance(float x, float y, float cx, float cy, float halfW, float halfH, float radius);
float CircleDistance(float x, float y, float cx, float cy, float radius);

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  const Rgba& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // Every drawing call stays inside the clip (the whole canvas by default), so
  // a picture drawn for a region can never spill out of it.
  void SetClip(const Rect& clip);
  void ResetClip();
  const Rect& Clip() const { return clip_; }

  // Replaces the pixels of a rectangle.
  void Fill(const Rect& area, Rgba colour);
  // Source-over blending of one pixel with an extra coverage factor.
  void Blend(int x, int y, Rgba colour, float coverage = 1.0f);
  // Blends paint at every pixel of area.
  void PaintRect(const Rect& area, const raster::Paint& paint);
  // Blends paint over the shape given by its distance, anti-aliased over one pixel.
  void Shape(const Rect& bounds, const Distance& distance, const raster::Paint& paint);
  // Blends paint through a mask placed with its top-left corner at (x, y).
  void BlendMask(const Mask& mask, int x, int y, const raster::Paint& paint, float opacity = 1.0f);
  // Multiplies the alpha of a rectangle by factor.
  void ScaleAlpha(const Rect& area, float factor);

  // 8-bit straight-alpha pixels, rows from the top, bytes red, green, blue, alpha.
  std::vector<uint8_t> ToRgba8() const;

 private:
  int width_, height_;
  Rect clip_;
  std::vector<Rgba> pixels_;
};

// Deterministic noise for textures: a hash of integer coordinates and a seed.
float HashNoise(int x, int y, uint32_t seed);          // 0..1
float ValueNoise(float x, float y, uint32_t seed);     // smooth, 0..1
float FractalNoise(float x, float y, uint32_t seed, int octaves);  // 0..1

}  // namespace raster
