/*
 * Implements the raster helpers: colour arithmetic, coverage masks, signed distances and a canvas
 * of straight-alpha float pixels. Canvas drawing goes through Blend, which checks the clip per
 * pixel, while Fill, PaintRect, Shape and ScaleAlpha first intersect their area with the clip.
 * Shape turns the signed distance at each pixel centre into coverage, so outlines come out
 * anti-aliased. The noise functions hash integer coordinates with a seed and keep no state, so
 * equal inputs give equal textures.
 */
#include "raster/Canvas.h"

#include <algorithm>
#include <cmath>

namespace raster {

Rgba RgbaOf(float r, float g, float b, float a) { return Rgba{r, g, b, a}; }

Rgba Hex(uint32_t rgb, float a) {
  return Rgba{((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, a};
}

Rgba Mix(Rgba x, Rgba y, float t) {
  return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Factors above 1 move each channel towards white by factor - 1, clamped, so 1.4 goes 40% of the
// way and anything from 2 up gives white; alpha is kept.
Rgba Shade(Rgba c, float factor) {
  if (factor <= 1.0f) return Rgba{c.r * factor, c.g * factor, c.b * factor, c.a};
  float t = Clamp01(factor - 1.0f);
  return Rgba{c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float SmoothStep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Disjoint rectangles collapse to zero width or height instead of inverting, so loops over the
// result run no times.
Rect Rect::Intersect(const Rect& o) const {
  Rect r{std::max(x1, o.x1), std::max(y1, o.y1), std::min(x2, o.x2), std::min(y2, o.y2)};
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

Mask::Mask(int width, int height)
    : width_(width), height_(height), values_(static_cast<size_t>(width) * height, 0.0f) {}

float Mask::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0f;
  return values_[static_cast<size_t>(y) * width_ + x];
}

// Each output pixel takes the largest input value within radius, weighted down to zero over the
// last half pixel; output (x, y) reads around input (x - radius, y - radius). With radius 1 a
// diagonal neighbour at distance 1.414 gets weight 1.5 - 1.414 = 0.086.
Mask Mask::Dilated(int radius) const {
  Mask out(width_ + 2 * radius, height_ + 2 * radius);
  for (int y = 0; y < out.height_; ++y) {
    for (int x = 0; x < out.width_; ++x) {
      float best = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
          float weight = Clamp01(radius + 0.5f - d);
          if (weight <= 0) continue;
          best = std::max(best, At(x - radius + dx, y - radius + dy) * weight);
        }
      }
      out.Ref(x, y) = best;
    }
  }
  return out;
}

// The copy is padded by radius so the spread has room; each pass runs a horizontal then a vertical
// box of width 2 * half + 1, with half = radius / 2 but at least 1, so radius 3 gives boxes of 3.
// Reads past an edge count as zero through At.
Mask Mask::Blurred(int radius) const {
  Mask current(width_ + 2 * radius, height_ + 2 * radius);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) current.Ref(x + radius, y + radius) = At(x, y);
  int half = std::max(1, radius / 2);
  float scale = 1.0f / (2 * half + 1);
  for (int pass = 0; pass < 2; ++pass) {
    Mask horizontal(current.width_, current.height_);
    for (int y = 0; y < current.height_; ++y)
      for (int x = 0; x < current.width_; ++x) {
        float sum = 0;
        for (int d = -half; d <= half; ++d) sum += current.At(x + d, y);
        horizontal.Ref(x, y) = sum * scale;
      }
    for (int y = 0; y < current.height_; ++y)
      for (int x = 0; x < current.width_; ++x) {
        float sum = 0;
        for (int d = -half; d <= half; ++d) sum += horizontal.At(x, y + d);
        current.Ref(x, y) = sum * scale;
      }
  }
  return current;
}

// q measures how far the point lies past an inner box shrunk by radius; outside it the Euclidean
// distance to that box, inside the larger negative part, then radius is taken off. Centre 0, halfW
// 10, halfH 5, radius 2: point (12, 0) gives qx 4, qy -3, distance 4 - 2 = 2.
float RoundedBoxDistance(float x, float y, float cx, float cy, float halfW, float halfH, float radius) {
  float qx = std::fabs(x - cx) - (halfW - radius);
  float qy = std::fabs(y - cy) - (halfH - radius);
  float outside = std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float CircleDistance(float x, float y, float cx, float cy, float radius) {
  return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - radius;
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), clip_{0, 0, width, height},
      pixels_(static_cast<size_t>(width) * height) {}

void Canvas::SetClip(const Rect& clip) { clip_ = clip.Intersect(Rect{0, 0, width_, height_}); }

void Canvas::ResetClip() { clip_ = Rect{0, 0, width_, height_}; }

void Canvas::Fill(const Rect& area, Rgba colour) {
  Rect r = area.Intersect(clip_);
  for (int y = r.y1; y < r.y2; ++y)
    for (int x = r.x1; x < r.x2; ++x) pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

// Source-over in straight alpha: the new alpha is sa + da(1 - sa) and the colour is the
// alpha-weighted sum divided back by it. Half-opaque black over opaque white gives alpha 1 and
// grey 0.5.
void Canvas::Blend(int x, int y, Rgba c, float coverage) {
  if (!clip_.Contains(x, y)) return;
  float sa = Clamp01(c.a * coverage);
  if (sa <= 0) return;
  Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
  float outA = sa + d.a * (1 - sa);
  // A result with no alpha is reset to all zeros.
  if (outA <= 0) {
    d = Rgba{};
    return;
  }
  float keep = d.a * (1 - sa);
  d.r = (c.r * sa + d.r * keep) / outA;
  d.g = (c.g * sa + d.g * keep) / outA;
  d.b = (c.b * sa + d.b * keep) / outA;
  d.a = outA;
}

void Canvas::PaintRect(const Rect& area, const raster::Paint& paint) {
  Rect r = area.Intersect(clip_);
  for (int y = r.y1; y < r.y2; ++y)
    for (int x = r.x1; x < r.x2; ++x) Blend(x, y, paint(x + 0.5f, y + 0.5f));
}

void Canvas::Shape(const Rect& bounds, const Distance& distance, const raster::Paint& paint) {
  Rect r = bounds.Intersect(clip_);
  for (int y = r.y1; y < r.y2; ++y)
    for (int x = r.x1; x < r.x2; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // Coverage runs from 1 at half a pixel inside the outline to 0 at half a pixel outside; a
      // centre on the outline gets 0.5.
      float coverage = Clamp01(0.5f - distance(px, py));
      if (coverage > 0) Blend(x, y, paint(px, py), coverage);
    }
}

void Canvas::BlendMask(const Mask& mask, int x, int y, const raster::Paint& paint, float opacity) {
  for (int my = 0; my < mask.Height(); ++my)
    for (int mx = 0; mx < mask.Width(); ++mx) {
      float m = mask.At(mx, my) * opacity;
      if (m <= 0) continue;
      int cx = x + mx, cy = y + my;
      Blend(cx, cy, paint(cx + 0.5f, cy + 0.5f), m);
    }
}

void Canvas::ScaleAlpha(const Rect& area, float factor) {
  Rect r = area.Intersect(clip_);
  for (int y = r.y1; y < r.y2; ++y)
    for (int x = r.x1; x < r.x2; ++x) pixels_[static_cast<size_t>(y) * width_ + x].a *= factor;
}

// Pixels whose alpha rounds to byte 0 get zero colour bytes, so every transparent area writes the
// same bytes whatever colour it held.
std::vector<uint8_t> Canvas::ToRgba8() const {
  std::vector<uint8_t> out(pixels_.size() * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const Rgba& p = pixels_[i];
    uint8_t a = byte(p.a);
    out[i * 4 + 0] = a ? byte(p.r) : 0;
    out[i * 4 + 1] = a ? byte(p.g) : 0;
    out[i * 4 + 2] = a ? byte(p.b) : 0;
    out[i * 4 + 3] = a;
  }
  return out;
}

float HashNoise(int x, int y, uint32_t seed) {
  uint32_t h = seed * 0x9e3779b9u ^ static_cast<uint32_t>(x) * 0x85ebca6bu ^ static_cast<uint32_t>(y) * 0xc2b2ae35u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  // The low 24 bits are scaled so the result spans 0..1 inclusive.
  return (h & 0xffffff) / 16777215.0f;
}

// Interpolates the hashes at the four surrounding lattice corners with smoothstep weights, so it
// matches HashNoise exactly at integer points.
float ValueNoise(float x, float y, uint32_t seed) {
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - ix, fy = y - iy;
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = HashNoise(ix, iy, seed), b = HashNoise(ix + 1, iy, seed);
  float c = HashNoise(ix, iy + 1, seed), d = HashNoise(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Each octave doubles the frequency, halves the amplitude and offsets the seed by 101; dividing by
// the summed amplitudes keeps the result in 0..1.
float FractalNoise(float x, float y, uint32_t seed, int octaves) {
  float sum = 0, amplitude = 0.5f, total = 0, frequency = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += ValueNoise(x * frequency, y * frequency, seed + i * 101u) * amplitude;
    total += amplitude;
    amplitude *= 0.5f;
    frequency *= 2;
  }
  return sum / total;
}

}  // namespace raster
