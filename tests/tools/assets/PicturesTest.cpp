// The generated pictures, read back through the imaging kit: sizes, where
// their pixels are, and the qualities a player relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tools/assets/DataFiles.h"

namespace {

struct Box {
  int x1, y1, x2, y2;  // half-open
  bool Contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

// Where the game reads each sprite.
const Box kBrickArea{0, 0, 161, 135};
const Box kBalls[2] = {{205, 132, 222, 146}, {262, 132, 279, 146}};
const Box kPaddle{165, 3, 239, 29};
const Box kOverlay{0, 174, 289, 262};
const int kDigitTop = 154, kDigitBottom = 171;
const int kDigitX[10][2] = {{10, 23}, {28, 35}, {41, 52}, {55, 67}, {70, 81},
                            {85, 96}, {99, 111}, {115, 125}, {128, 140}, {143, 155}};
const Box kPlayfield{20, 23, 500, 471};

Box BrickBox(int colour, int style) { return Box{40 * colour, 15 * style, 40 * colour + 41, 15 * style + 15}; }

float Luminance(const KitPixel& p) { return (0.299f * p.Red + 0.587f * p.Green + 0.114f * p.Blue) / 255.0f; }

struct Mean {
  double r = 0, g = 0, b = 0, luminance = 0;
};

Mean MeanColour(const Picture& picture, const Box& box, int minAlpha = 255) {
  Mean m;
  int count = 0;
  for (int y = box.y1; y < box.y2; ++y)
    for (int x = box.x1; x < box.x2; ++x) {
      KitPixel p = picture.At(x, y);
      if (p.Alpha < minAlpha) continue;
      m.r += p.Red, m.g += p.Green, m.b += p.Blue, m.luminance += Luminance(p);
      ++count;
    }
  if (count) m.r /= count, m.g /= count, m.b /= count, m.luminance /= count;
  return m;
}

TEST(PictureFiles, HaveTheirSizesAndAlpha) {
  struct Case {
    const char* name;
    int width, height;
  } const cases[] = {{"panel.tga", 640, 480},
                     {"background1.tga", 480, 448},
                     {"background2.tga", 480, 448},
                     {"sprites.tga", 289, 262}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture(c.name);
    if (c.name == std::string("sprites.tga")) {
      // The sheet only has to hold every region.
      EXPECT_GE(picture.Width(), c.width);
      EXPECT_GE(picture.Height(), c.height);
    } else {
      EXPECT_EQ(picture.Width(), c.width);
      EXPECT_EQ(picture.Height(), c.height);
    }
    EXPECT_TRUE(picture.HasAlpha());
  }
}

TEST(Panel, IsTransparentExactlyOverThePlayfield) {
  Picture panel("panel.tga");
  ASSERT_EQ(panel.Width(), 640);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      int expected = kPlayfield.Contains(x, y) ? 0 : 255;
      if (panel.Alpha(x, y) != expected && ++wrong <= 5)
        ADD_FAILURE() << "alpha " << panel.Alpha(x, y) << " at (" << x << ", " << y << ")";
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Panel, NumberWellsAndTimerSlotAreDarkUnderWhatIsDrawnThere) {
  Picture panel("panel.tga");
  // The digits and the timer bar are bright and drawn over the panel, so the
  // panel is dark wherever they go.
  const Box under[] = {{520, 259, 636, 276}, {520, 333, 636, 350}, {549, 409, 634, 424}};
  for (const Box& box : under) {
    SCOPED_TRACE(box.y1);
    EXPECT_LT(MeanColour(panel, box).luminance, 0.1);
  }
  // The title and labels put light pixels on the side bar.
  EXPECT_GT(MeanColour(panel, Box{510, 20, 636, 95}).luminance, MeanColour(panel, Box{510, 130, 636, 220}).luminance);
}

TEST(Backgrounds, AreOpaqueDarkAndDifferent) {
  Picture one("background1.tga"), two("background2.tga");
  const Box whole{0, 0, 480, 448};
  for (const Picture* background : {&one, &two}) {
    for (int y = 0; y < 448; y += 7)
      for (int x = 0; x < 480; x += 3) ASSERT_EQ(background->Alpha(x, y), 255) << x << ", " << y;
  }
  Mean a = MeanColour(one, whole), b = MeanColour(two, whole);
  double distance = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
  EXPECT_GT(distance, 30.0) << "the two backgrounds look alike";

  // Quiet enough that the darkest bricks are clearly brighter than either.
  Picture sheet("sprites.tga");
  for (int colour = 0; colour < 4; ++colour) {
    double brick = MeanColour(sheet, BrickBox(colour, 0)).luminance;
    EXPECT_GT(brick, 2.0 * a.luminance) << colour;
    EXPECT_GT(brick, 2.0 * b.luminance) << colour;
  }
}

TEST(SpriteSheet, DrawsNothingOutsideItsRegions) {
  Picture sheet("sprites.tga");
  std::vector<Box> regions = {kBrickArea, kBalls[0], kBalls[1], kPaddle, kOverlay};
  for (const auto& d : kDigitX) regions.push_back(Box{d[0], kDigitTop, d[1], kDigitBottom});
  int stray = 0;
  for (int y = 0; y < sheet.Height(); ++y)
    for (int x = 0; x < sheet.Width(); ++x) {
      if (sheet.Alpha(x, y) == 0) continue;
      bool inside = std::any_of(regions.begin(), regions.end(), [&](const Box& r) { return r.Contains(x, y); });
      if (!inside && ++stray <= 5) ADD_FAILURE() << "pixel outside every region at (" << x << ", " << y << ")";
    }
  EXPECT_EQ(stray, 0);
}

TEST(SpriteSheet, BricksFillTheirCellsIncludingTheLastColumn) {
  Picture sheet("sprites.tga");
  for (int colour = 0; colour < 4; ++colour)
    for (int style = 0; style < 9; ++style) {
      SCOPED_TRACE(::testing::Message() << "colour " << colour << " style " << style);
      Box b = BrickBox(colour, style);
      // Every pixel of all 41 columns is covered: a row of bricks shows no
      // hole, and its last brick is closed on the right.
      for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) ASSERT_GT(sheet.Alpha(x, y), 0) << x << ", " << y;
      // The face is opaque.
      EXPECT_EQ(sheet.Alpha(b.x1 + 20, b.y1 + 7), 255);
      // The 41st column matches the first, where the next brick of the row starts.
      for (int y = b.y1; y < b.y2; ++y) {
        EXPECT_EQ(sheet.Alpha(b.x2 - 1, y), sheet.Alpha(b.x1, y));
        EXPECT_NEAR(Luminance(sheet.At(b.x2 - 1, y)), Luminance(sheet.At(b.x1, y)), 0.02);
      }
    }
}

TEST(SpriteSheet, BrickColoursAreClearAndStylesDiffer) {
  Picture sheet("sprites.tga");
  Mean m[4];
  for (int colour = 0; colour < 4; ++colour) {
    for (int style = 0; style < 9; ++style) {
      Mean s = MeanColour(sheet, BrickBox(colour, style));
      m[colour].r += s.r / 9, m[colour].g += s.g / 9, m[colour].b += s.b / 9;
    }
  }
  // Red, green, blue and yellow.
  EXPECT_GT(m[0].r, 2 * std::max(m[0].g, m[0].b));
  EXPECT_GT(m[1].g, 1.5 * std::max(m[1].r, m[1].b));
  EXPECT_GT(m[2].b, 1.5 * std::max(m[2].r, m[2].g));
  EXPECT_GT(std::min(m[3].r, m[3].g), 2 * m[3].b);

  // Within a colour, no two styles are the same picture.
  for (int colour = 0; colour < 4; ++colour)
    for (int a = 0; a < 9; ++a)
      for (int b = a + 1; b < 9; ++b) {
        Box ba = BrickBox(colour, a), bb = BrickBox(colour, b);
        double difference = 0;
        for (int y = 0; y < 15; ++y)
          for (int x = 1; x < 40; ++x)
            difference += std::fabs(Luminance(sheet.At(ba.x1 + x, ba.y1 + y)) - Luminance(sheet.At(bb.x1 + x, bb.y1 + y)));
        EXPECT_GT(difference / (15 * 39), 0.02) << "colour " << colour << " styles " << a << " and " << b;
      }
}

TEST(SpriteSheet, BallsAreRoundAndDistinct) {
  Picture sheet("sprites.tga");
  Mean looks[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Box& b = kBalls[i];
    // The game takes the centre at (+8, +7); the disc sits on that pixel,
    // centred across the 17 columns and the 14 rows.
    for (int y = b.y1; y < b.y2; ++y)
      for (int x = b.x1; x < b.x2; ++x) {
        double d = std::hypot(x + 0.5 - (b.x1 + 8.5), y + 0.5 - (b.y1 + 7.0));
        if (d < 5.5) {
          EXPECT_EQ(sheet.Alpha(x, y), 255) << x << ", " << y;
        } else if (d > 7.3) {
          EXPECT_EQ(sheet.Alpha(x, y), 0) << x << ", " << y;
        }
      }
    // Shaded: a lit side and a dark side.
    float lit = Luminance(sheet.At(b.x1 + 6, b.y1 + 4)), shadowed = Luminance(sheet.At(b.x1 + 11, b.y1 + 10));
    EXPECT_GT(lit, shadowed + 0.2f);
    looks[i] = MeanColour(sheet, b);
  }
  EXPECT_GT(std::fabs(looks[0].b - looks[1].b) + std::fabs(looks[0].r - looks[1].r), 60.0);
}

TEST(SpriteSheet, PaddleAndOverlayAreDrawn) {
  Picture sheet("sprites.tga");
  // The paddle spans its region's width with a solid body across the middle.
  for (int x = kPaddle.x1 + 3; x < kPaddle.x2 - 3; ++x) EXPECT_EQ(sheet.Alpha(x, kPaddle.y1 + 12), 255) << x;
  // The overlay is a panel over the playfield, mostly covering its region.
  int covered = 0;
  for (int y = kOverlay.y1; y < kOverlay.y2; ++y)
    for (int x = kOverlay.x1; x < kOverlay.x2; ++x) covered += sheet.Alpha(x, y) > 128;
  EXPECT_GT(covered, 0.9 * (kOverlay.x2 - kOverlay.x1) * (kOverlay.y2 - kOverlay.y1));
  // Its text is light on dark.
  int light = 0;
  for (int y = kOverlay.y1; y < kOverlay.y2; ++y)
    for (int x = kOverlay.x1 + 4; x < kOverlay.x2 - 4; ++x) light += Luminance(sheet.At(x, y)) > 0.6f;
  EXPECT_GT(light, 800);
}

TEST(SpriteSheet, DigitsFitTheirGlyphWidths) {
  Picture sheet("sprites.tga");
  std::set<std::vector<int>> shapes;
  for (int d = 0; d < 10; ++d) {
    SCOPED_TRACE(d);
    const int x1 = kDigitX[d][0], x2 = kDigitX[d][1];
    int left = x2, right = x1 - 1, top = kDigitBottom, bottom = kDigitTop - 1;
    std::vector<int> shape;
    for (int y = kDigitTop; y < kDigitBottom; ++y)
      for (int x = x1; x < x2; ++x) {
        int a = sheet.Alpha(x, y);
        shape.push_back(a > 128);
        if (a == 0) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    // Wide enough to be read, and leaving a gap to the next digit drawn
    // after it: the last column of each cell stays clear.
    EXPECT_GE(right - left + 1, (x2 - x1) - 4);
    EXPECT_LT(right, x2 - 1);
    EXPECT_GE(bottom - top + 1, 13);
    // Bright: drawn over the panel's dark wells.
    EXPECT_GT(MeanColour(sheet, Box{x1, kDigitTop, x2, kDigitBottom}, 250).luminance, 0.6);
    shapes.insert(shape);
  }
  EXPECT_EQ(shapes.size(), 10u);
}

}  // namespace
