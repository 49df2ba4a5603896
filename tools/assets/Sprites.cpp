// The sprite sheet: bricks, balls, paddle, digits and the game-over overlay,
// each drawn with the canvas clipped to its own rectangle.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/Layout.h"
#include "assets/Lettering.h"
#include "assets/Pictures.h"

namespace assets {
namespace {

using raster::Canvas;
using raster::Clamp01;
using raster::Hex;
using raster::Rect;
using raster::Rgba;

constexpr float kPi = 3.14159265f;

// The seam between bricks; each brick carries it on its left column and
// bottom row, so the 41st column of a brick (the next one's first) is seam too.
const Rgba kSeam = Hex(0x0a0a12, 0.7f);

// Brightness of a brick's face at (u, v), u 0..39 across, v 0..14 down.
float BrickPattern(int style, float u, float v, float x, float y) {
  switch (style) {
    case 0:  // glossy band across the top
      return 1.0f + 0.28f * std::max(0.0f, 1.0f - std::fabs(v - 4.0f) / 2.5f);
    case 1: {  // two half bricks of rough clay
      if (u >= 18 && u < 19) return 0.6f;
      if (u >= 19 && u < 20) return 0.35f;
      if (u >= 20 && u < 21) return 1.4f;
      return 0.88f + 0.24f * raster::FractalNoise(x / 2.0f, y / 2.0f, 29, 2);
    }
    case 2: {  // diagonal stripes
      float phase = std::fmod(u + v * 1.0f, 8.0f);
      return phase < 3.0f ? 1.2f : 0.95f;
    }
    case 3: {  // raised inner plate
      float d = raster::RoundedBoxDistance(u, v, 19.5f, 7.0f, 14.5f, 3.8f, 1.5f);
      if (d > 0.5f) return 0.9f;
      if (d > -0.5f) return (u < 19.5f && v < 7.0f) || v < 4.0f ? 1.35f : 0.62f;
      return 1.1f;
    }
    case 4: {  // three studs
      for (float cx : {8.0f, 19.5f, 31.0f}) {
        float dx = (u - cx) / 3.3f, dy = (v - 7.0f) / 3.3f;
        float r2 = dx * dx + dy * dy;
        if (r2 < 1.0f) {
          float nz = std::sqrt(1.0f - r2);
          float light = -0.55f * dx - 0.6f * dy + 0.58f * nz;
          return 0.75f + 0.6f * std::max(0.0f, light);
        }
        if (r2 < 1.6f && dx + dy > 0) return 0.78f;  // the stud's shadow
      }
      return 0.95f;
    }
    case 5: {  // rough stone
      float n = raster::FractalNoise(x / 3.5f, y / 3.0f, 17, 3);
      float speck = raster::HashNoise(static_cast<int>(x), static_cast<int>(y), 5) > 0.93f ? 0.82f : 1.0f;
      return (0.78f + 0.45f * n) * speck;
    }
    case 6:  // ribbed metal
      return 0.92f + 0.22f * std::cos((v - 1.0f) * 2.0f * kPi / 3.5f);
    case 7: {  // a riveted plate with a brushed sheen
      for (float cx : {4.0f, 35.0f})
        for (float cy : {3.8f, 10.2f}) {
          float dx = (u - cx) / 2.0f, dy = (v - cy) / 2.0f;
          float r2 = dx * dx + dy * dy;
          if (r2 < 1.0f) return 0.8f + 0.7f * std::max(0.0f, -0.6f * dx - 0.6f * dy + 0.5f * std::sqrt(1.0f - r2));
        }
      return 0.97f + 0.12f * std::sin((u - 2.0f * v) * 0.35f);
    }
    default: {  // mosaic of small tiles
      int tile = static_cast<int>(u / 5.0f) + static_cast<int>(v / 4.67f);
      return (tile & 1) ? 0.86f : 1.08f;
    }
  }
}

void DrawBrick(Canvas& sheet, int colour, int style) {
  Rect cell = BrickRect(colour, style);
  // Colours 0..2 hand their 41st column to the next colour's first.
  Rect own{cell.x1, cell.y1, cell.x1 + kBrickPitch, cell.y2};
  sheet.SetClip(own);
  sheet.Fill(own, kSeam);
  const Rgba base = BrickTone(colour);
  const float fx = cell.x1 + 1.0f, fy = static_cast<float>(cell.y1);
  auto face = [=](float x, float y) {
    float u = x - fx, v = y - fy;  // pixel centres: u 0.5..38.5, v 0.5..13.5
    float light = 1.16f - 0.34f * (v / 14.0f);
    light *= BrickPattern(style, u, v, x, y);
    // Bevel: lit from the top left.
    float left = u, right = 39.0f - u, top = v, bottom = 14.0f - v;
    float nearest = std::min(std::min(left, right), std::min(top, bottom));
    if (nearest < 2.0f) {
      // Where a lit and a shadowed edge are equally near, the shadow wins.
      bool lit = nearest == left || nearest == top;
      if (lit && (nearest == right || nearest == bottom)) lit = false;
      float edge = nearest < 1.0f ? 1.0f : 0.5f;
      light = lit ? light + 0.45f * edge : light * (1.0f - 0.42f * edge);
    }
    return raster::Shade(base, light);
  };
  sheet.Shape(
      own, [=](float x, float y) { return raster::RoundedBoxDistance(x, y, fx + 19.5f, fy + 7.0f, 19.5f, 7.0f, 1.6f); },
      face);
  if (colour == kBrickColours - 1) {
    Rect last{cell.x2 - 1, cell.y1, cell.x2, cell.y2};
    sheet.SetClip(last);
    sheet.Fill(last, kSeam);
  }
}

void DrawBall(Canvas& sheet, int ballStyle, Rgba base, Rgba glow, float shine) {
  Rect r = BallRect(ballStyle);
  sheet.SetClip(r);
  const float cx = r.x1 + 8.5f, cy = r.y1 + 7.0f, radius = 6.5f;
  auto paint = [=](float x, float y) {
    float nx = (x - cx) / radius, ny = (y - cy) / radius;
    float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
    // Light from the upper left and in front; the highlight follows it.
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    float rz = 2 * diffuse * nz - lz;  // reflection towards the viewer
    float specular = std::pow(std::max(0.0f, rz), 18.0f) * shine;
    Rgba c = raster::Mix(glow, base, Clamp01(0.25f + 0.9f * diffuse));
    c = raster::Shade(c, 0.35f + 0.8f * diffuse);
    c = raster::Mix(c, Rgba{1, 1, 1, 1}, Clamp01(specular));
    // A darker rim keeps the ball apart from any background.
    float rim = Clamp01((std::sqrt(nx * nx + ny * ny) - 0.8f) / 0.2f);
    c = raster::Shade(c, 1.0f - 0.45f * rim);
    c.a = 1.0f;
    return c;
  };
  sheet.Shape(r, [=](float x, float y) { return raster::CircleDistance(x, y, cx, cy, radius); }, paint);
}

void DrawPaddle(Canvas& sheet) {
  const Rect r = kPaddle;
  sheet.SetClip(r);
  const float left = r.x1 + 1.0f, right = r.x2 - 1.0f, top = r.y1 + 4.0f, bottom = r.y1 + 19.0f;
  const float cx = (left + right) / 2, cy = (top + bottom) / 2, halfW = (right - left) / 2,
              halfH = (bottom - top) / 2;
  // A soft shadow below.
  raster::Mask shadowShape(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      float d = raster::RoundedBoxDistance(r.x1 + x + 0.5f, r.y1 + y + 0.5f, cx, cy + 3.0f, halfW - 3, halfH, halfH);
      shadowShape.Ref(x, y) = Clamp01(0.5f - d);
    }
  raster::Mask blurred = shadowShape.Blurred(3);
  sheet.BlendMask(blurred, r.x1 - 3, r.y1 - 3, [](float, float) { return Rgba{0, 0, 0, 1}; }, 0.5f);

  const Rgba steel = Hex(0xb8c4d4), cap = Hex(0xe04030);
  auto paint = [=](float x, float y) {
    float v = (y - top) / (bottom - top);  // 0 at the top, 1 at the bottom
    // Chrome: bright top, dark waist, a reflected band near the bottom.
    float light = 1.25f - 0.75f * raster::SmoothStep(0.0f, 1.0f, v / 0.55f) + 0.45f * std::max(0.0f, 1.0f - std::fabs(v - 0.8f) / 0.15f);
    if (v < 0.12f) light += 0.3f;
    float dx = std::fabs(x - cx);
    Rgba base = dx > halfW - 11.0f ? cap : steel;
    if (std::fabs(dx - (halfW - 11.0f)) < 0.75f) light *= 0.45f;  // groove between body and cap
    if (std::fabs(dx - (halfW - 12.5f)) < 0.75f) light *= 1.25f;
    return raster::Shade(base, light);
  };
  sheet.Shape(r, [=](float x, float y) { return raster::RoundedBoxDistance(x, y, cx, cy, halfW, halfH, halfH); },
              paint);
}

void DrawDigits(Canvas& sheet, const Fonts& fonts) {
  const int size = 19, baseline = kDigitTop + 15;
  const Rgba top = Hex(0xffffff), bottom = Hex(0xffc23a);
  for (int d = 0; d < 10; ++d) {
    Rect cell = DigitRect(d);
    sheet.SetClip(cell);
    std::string text(1, static_cast<char>('0' + d));
    raster::TextImage glyph = fonts.bold.Render(text, size);
    // The ink plus its one-pixel shadow fits the cell with a column to spare;
    // a glyph too wide for its cell is narrowed, not cut.
    int room = cell.Width() - 2;
    for (float squeeze = 0.95f; glyph.mask.Width() > room && squeeze > 0.4f; squeeze -= 0.05f)
      glyph = fonts.bold.Render(text, size, squeeze);
    int inkX = cell.x1 + (cell.Width() - 1 - glyph.mask.Width()) / 2;
    Shadow shadow;
    shadow.opacity = 0.85f;
    shadow.colour = Hex(0x1a0c00);
    DrawTextImage(sheet, glyph, inkX - glyph.left, baseline,
                  VerticalGradient(top, bottom, baseline - 13.0f, static_cast<float>(baseline)), shadow);
  }
}

void DrawOverlay(Canvas& sheet, const Fonts& fonts) {
  const Rect r = kOverlay;
  sheet.SetClip(r);
  const float cx = r.x1 + r.Width() / 2.0f, cy = r.y1 + r.Height() / 2.0f;
  const float halfW = r.Width() / 2.0f - 1, halfH = r.Height() / 2.0f - 1;
  auto outline = [=](float x, float y) { return raster::RoundedBoxDistance(x, y, cx, cy, halfW, halfH, 10.0f); };
  sheet.Shape(r, outline, [](float, float) { return Hex(0xf0c040); });
  auto inner = [=](float x, float y) {
    return raster::RoundedBoxDistance(x, y, cx, cy, halfW - 2.0f, halfH - 2.0f, 8.0f);
  };
  const float y1 = static_cast<float>(r.y1), y2 = static_cast<float>(r.y2);
  sheet.Shape(r, inner, [=](float, float y) {
    Rgba c = raster::Mix(Hex(0x1c2c5c), Hex(0x080c1e), Clamp01((y - y1) / (y2 - y1)));
    c.a = 0.9f;
    return c;
  });

  Shadow shadow;
  shadow.dx = 2, shadow.dy = 2, shadow.opacity = 0.8f;
  raster::TextImage title = fonts.bold.Render("GAME OVER", 32, 1.0f, 2);
  DrawTextImage(sheet, title, static_cast<int>(cx) - title.advance / 2, r.y1 + 39,
                VerticalGradient(Hex(0xfff4c0), Hex(0xf09a20), r.y1 + 14.0f, r.y1 + 39.0f), shadow);

  Shadow small;
  small.opacity = 0.8f;
  const Rgba text = Hex(0xe8ecf8), key = Hex(0xffd050);
  DrawCentredLine(sheet, fonts.bold, 14, {{"SPACE", key}, {" or ", text}, {"click", key}, {" to play", text}},
                  static_cast<int>(cx), r.y1 + 62, small);
  DrawCentredLine(sheet, fonts.bold, 13, {{"ESC", key}, {" to quit", Hex(0xb8c0d8)}}, static_cast<int>(cx),
                  r.y1 + 79, small);
}

}  // namespace

Rgba BrickTone(int colour) {
  static const Rgba tones[kBrickColours] = {Hex(0xd8382f), Hex(0x38b449), Hex(0x3570dc), Hex(0xe8b126)};
  return tones[colour];
}

Canvas DrawSpriteSheet(const Fonts& fonts) {
  Canvas sheet(kSheetWidth, kSheetHeight);
  for (int colour = 0; colour < kBrickColours; ++colour)
    for (int style = 0; style < kBrickStyles; ++style) DrawBrick(sheet, colour, style);
  DrawBall(sheet, kBallStyles[0], Hex(0xdfe6f0), Hex(0x4a5670), 1.0f);
  DrawBall(sheet, kBallStyles[1], Hex(0xffe878), Hex(0xf04818), 1.0f);
  DrawPaddle(sheet);
  DrawDigits(sheet, fonts);
  DrawOverlay(sheet, fonts);
  sheet.ResetClip();
  return sheet;
}

}  // namespace assets
