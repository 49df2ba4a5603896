// The generator's raster library: blending, clipping, masks and text.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/Canvas.h"
#include "raster/Font.h"

namespace {

using raster::Canvas;
using raster::Rect;
using raster::Rgba;

// Compares each channel within 1e-4, since the canvas keeps floats and blends give values such as
// 0.75.
void ExpectColour(const Rgba& c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.r, r, 1e-4f);
  EXPECT_NEAR(c.g, g, 1e-4f);
  EXPECT_NEAR(c.b, b, 1e-4f);
  EXPECT_NEAR(c.a, a, 1e-4f);
}

// Straight alpha source-over: half-transparent red over opaque blue gives red 0.5*1, blue 0.5*1
// and alpha 0.5+1*0.5 = 1; opaque red at opacity 0.25 gives red 0.25 and blue 0.75.
TEST(Canvas, BlendsStraightAlphaSourceOver) {
  Canvas canvas(3, 1);
  canvas.Fill(Rect{1, 0, 3, 1}, Rgba{0, 0, 1, 1});
  canvas.Blend(0, 0, Rgba{1, 0, 0, 0.5f});  // over nothing: keeps its colour
  canvas.Blend(1, 0, Rgba{1, 0, 0, 0.5f});  // over opaque blue: a mix
  canvas.Blend(2, 0, Rgba{1, 0, 0, 1.0f}, 0.25f);
  ExpectColour(canvas.At(0, 0), 1, 0, 0, 0.5f);
  ExpectColour(canvas.At(1, 0), 0.5f, 0, 0.5f, 1);
  ExpectColour(canvas.At(2, 0), 0.25f, 0, 0.75f, 1);

  // Four bytes a pixel in red, green, blue, alpha order; 0.5*255 = 127.5 comes out as 128. Byte 3
  // is pixel 0's alpha, bytes 4 and 6 are pixel 1's red and blue, and byte 7 is its alpha.
  std::vector<uint8_t> bytes = canvas.ToRgba8();
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[3], 128);
  EXPECT_EQ(bytes[4], 128);
  EXPECT_EQ(bytes[6], 128);
  EXPECT_EQ(bytes[7], 255);
}

// A white pixel with zero alpha comes out as four zero bytes.
TEST(Canvas, TransparentPixelsCarryNoColour) {
  Canvas canvas(1, 1);
  canvas.Fill(Rect{0, 0, 1, 1}, Rgba{1, 1, 1, 0});
  std::vector<uint8_t> bytes = canvas.ToRgba8();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Every drawing call covers the whole 12x10 canvas or more, so after clipping the pixels inside
// the clip must be fully opaque and all others untouched. The mask, the circle of radius 30 and
// the rectangles all reach past every edge, and the Blend loop starts at -2.
TEST(Canvas, NothingIsDrawnOutsideTheClip) {
  const Rect clip{3, 2, 9, 7};
  const Rgba white{1, 1, 1, 1};
  raster::Mask mask(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) mask.Ref(x, y) = 1;
  auto paint = [&](float, float) { return white; };
  const std::function<void(Canvas&)> draws[] = {
      [&](Canvas& c) { c.Fill(Rect{-5, -5, 50, 50}, white); },
      [&](Canvas& c) { c.PaintRect(Rect{-5, -5, 50, 50}, paint); },
      [&](Canvas& c) {
        c.Shape(Rect{-5, -5, 50, 50}, [](float x, float y) { return raster::CircleDistance(x, y, 6, 4, 30); }, paint);
      },
      [&](Canvas& c) { c.BlendMask(mask, -4, -4, paint); },
      [&](Canvas& c) {
        for (int y = -2; y < 14; ++y)
          for (int x = -2; x < 14; ++x) c.Blend(x, y, white);
      },
  };
  // SCOPED_TRACE labels failures with the draw's index, and each draw gets a fresh canvas.
  for (size_t i = 0; i < std::size(draws); ++i) {
    SCOPED_TRACE(i);
    Canvas canvas(12, 10);
    canvas.SetClip(clip);
    draws[i](canvas);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas.At(x, y).a, clip.Contains(x, y) ? 1.0f : 0.0f) << x << ", " << y;
  }
}

// Pixel centres sit at +0.5, so pixel 10's centre is the circle's centre and pixel 16's centre, at
// 16.5, lies exactly on the radius of 6.
TEST(Canvas, ShapesAreAntialiasedAlongTheirEdge) {
  Canvas canvas(20, 20);
  canvas.Shape(Rect{0, 0, 20, 20}, [](float x, float y) { return raster::CircleDistance(x, y, 10.5f, 10.5f, 6); },
               [](float, float) { return Rgba{1, 1, 1, 1}; });
  EXPECT_EQ(canvas.At(10, 10).a, 1.0f);
  EXPECT_EQ(canvas.At(0, 0).a, 0.0f);
  // A pixel whose centre sits on the circle is half covered.
  EXPECT_NEAR(canvas.At(16, 10).a, 0.5f, 1e-4f);
  // The expected values are those of a box of half width 5 and half height 3 at the origin: -3 at
  // the centre, where the nearest edge is 3 away, and 2 at x 7, two past the right edge; the
  // corner radius of 1 does not reach either point.
  EXPECT_NEAR(raster::RoundedBoxDistance(0, 0, 0, 0, 5, 3, 1), -3.0f, 1e-5f);
  EXPECT_NEAR(raster::RoundedBoxDistance(7, 0, 0, 0, 5, 3, 1), 2.0f, 1e-5f);
}

// Dilating a single pixel by 2 gives a 5x5 mask: a round disc with a half-covered rim, and corners
// left near zero. Blurring by 3 gives 7x7 whose values still add up to the one pixel's 1.0,
// highest at the centre.
TEST(Mask, DilationAndBlurGrowBySomeRadius) {
  raster::Mask dot(1, 1);
  dot.Ref(0, 0) = 1;
  raster::Mask grown = dot.Dilated(2);
  ASSERT_EQ(grown.Width(), 5);
  EXPECT_EQ(grown.At(2, 2), 1.0f);
  EXPECT_EQ(grown.At(1, 2), 1.0f);
  EXPECT_NEAR(grown.At(0, 2), 0.5f, 1e-4f);  // an anti-aliased rim
  EXPECT_LT(grown.At(0, 0), 0.1f);           // round, not square
  raster::Mask soft = dot.Blurred(3);
  ASSERT_EQ(soft.Width(), 7);
  float total = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) total += soft.At(x, y);
  EXPECT_NEAR(total, 1.0f, 1e-4f);
  EXPECT_GT(soft.At(3, 3), soft.At(1, 3));
}

// The same coordinates and arguments give the same value each time, within 0..1; HashNoise changes
// when its third argument changes.
TEST(Noise, IsRepeatableAndInRange) {
  for (int i = 0; i < 200; ++i) {
    float x = i * 0.37f, y = i * 0.61f;
    float v = raster::FractalNoise(x, y, 5, 3);
    EXPECT_EQ(v, raster::FractalNoise(x, y, 5, 3));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_NE(raster::HashNoise(1, 2, 3), raster::HashNoise(1, 2, 4));
}

// "11" advances exactly twice "1", a width factor of 0.6 gives a narrower mask, and a spacing of 3
// adds 3 to the advance of two characters. An empty string renders a zero-width mask.
TEST(Font, RendersTextTightAroundItsInk) {
  raster::Font font;
  ASSERT_TRUE(font.Open(std::string(TARN_DEJAVU_DIR) + "/DejaVuSans-Bold.ttf")) << font.Error();
  raster::TextImage one = font.Render("1", 20), eleven = font.Render("11", 20);
  EXPECT_EQ(eleven.advance, 2 * one.advance);
  EXPECT_GT(one.mask.Height(), 10);
  EXPECT_LT(one.top, 0);  // digits stand on the baseline
  raster::TextImage narrow = font.Render("1", 20, 0.6f);
  EXPECT_LT(narrow.mask.Width(), one.mask.Width());
  raster::TextImage spaced = font.Render("11", 20, 1.0f, 3);
  EXPECT_EQ(spaced.advance, eleven.advance + 3);
  EXPECT_EQ(font.Render("", 20).mask.Width(), 0);
}

// After a failed Open, Error() holds a message and rendering gives empty images.
TEST(Font, ReportsAFileThatIsNotAFont) {
  raster::Font font;
  EXPECT_FALSE(font.Open("/nonexistent/font.ttf"));
  EXPECT_FALSE(font.Error().empty());
  EXPECT_EQ(font.Render("1", 20).mask.Width(), 0);
}

}  // namespace
