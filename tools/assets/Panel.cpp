// The screen frame drawn over the playfield each frame: opaque everywhere but
// the playfield opening, with the title, the score labels and the row-timer slot.
#include <algorithm>
#include <cmath>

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

// Brushed dark steel.
Rgba Metal(float x, float y) {
  float streak = raster::FractalNoise(x / 60.0f, y / 1.5f, 3, 3);
  float grain = raster::HashNoise(static_cast<int>(x), static_cast<int>(y), 9);
  float light = 0.85f + 0.22f * streak + 0.05f * grain - 0.15f * (y / kScreenHeight);
  return raster::Shade(Hex(0x2e3a52), light);
}

// A sunken box: dark inside, shadowed along its top and left, lit along its
// bottom and right.
void SunkenBox(Canvas& panel, const Rect& box, Rgba inside) {
  panel.Fill(box, inside);
  for (int x = box.x1; x < box.x2; ++x) {
    panel.Blend(x, box.y1, Rgba{0, 0, 0, 0.7f});
    panel.Blend(x, box.y1 + 1, Rgba{0, 0, 0, 0.35f});
    panel.Blend(x, box.y2 - 1, Rgba{1, 1, 1, 0.28f});
  }
  for (int y = box.y1; y < box.y2; ++y) {
    panel.Blend(box.x1, y, Rgba{0, 0, 0, 0.7f});
    panel.Blend(box.x1 + 1, y, Rgba{0, 0, 0, 0.35f});
    panel.Blend(box.x2 - 1, y, Rgba{1, 1, 1, 0.28f});
  }
}

// A bevel ring of the given width just outside a rectangle; raised rings are
// lit on their top and left, sunken ones on their bottom and right.
void BevelAround(Canvas& panel, const Rect& r, int width, bool raised, float strength) {
  for (int i = 1; i <= width; ++i) {
    float a = strength * (1.0f - (i - 1) / static_cast<float>(width + 1));
    Rgba light{1, 1, 1, a * 0.6f}, dark{0, 0, 0, a};
    Rgba topLeft = raised ? light : dark, bottomRight = raised ? dark : light;
    for (int x = r.x1 - i; x < r.x2 + i; ++x) {
      panel.Blend(x, r.y1 - i, topLeft);
      panel.Blend(x, r.y2 - 1 + i, bottomRight);
    }
    for (int y = r.y1 - i + 1; y < r.y2 + i - 1; ++y) {
      panel.Blend(r.x1 - i, y, topLeft);
      panel.Blend(r.x2 - 1 + i, y, bottomRight);
    }
  }
}

void Label(Canvas& panel, const Fonts& fonts, const char* text, int centreX, int baseline) {
  raster::TextImage image = fonts.condensedBold.Render(text, 13, 1.0f, 2);
  Shadow shadow;
  shadow.opacity = 0.9f;
  DrawTextImage(panel, image, centreX - image.advance / 2, baseline,
                [](float, float) { return Hex(0xa8c0e8); }, shadow);
}

void Title(Canvas& panel, const Fonts& fonts, const char* text, int centreX, int baseline, int maxWidth) {
  int size = 34;
  raster::TextImage image = fonts.bold.Render(text, size, 1.0f, 1);
  float squeeze = 1.0f;
  while (image.mask.Width() > maxWidth && squeeze > 0.6f) {
    squeeze -= 0.02f;
    image = fonts.bold.Render(text, size, squeeze, 1);
  }
  Shadow shadow;
  shadow.dx = 2, shadow.dy = 3, shadow.blur = 2, shadow.opacity = 0.85f;
  int top = baseline + image.top;
  raster::Mask outline = image.mask.Dilated(1);
  panel.BlendMask(outline, centreX - image.mask.Width() / 2 - 1, top - 1,
                  [](float, float) { return Hex(0x2a1000); });
  DrawTextImage(panel, image, centreX - image.mask.Width() / 2 - image.left, baseline,
                VerticalGradient(Hex(0xfff2b0), Hex(0xe06a10), static_cast<float>(top),
                                 static_cast<float>(baseline)),
                shadow);
}

}  // namespace

Canvas DrawPanel(const Fonts& fonts) {
  Canvas panel(kScreenWidth, kScreenHeight);
  const Rect screen{0, 0, kScreenWidth, kScreenHeight};
  panel.PaintRect(screen, Metal);
  BevelAround(panel, Rect{2, 2, kScreenWidth - 2, kScreenHeight - 2}, 2, true, 0.6f);

  // The side card for the title and the numbers.
  const Rect card{508, 8, 637, 472};
  const float ccx = (card.x1 + card.x2) / 2.0f, ccy = (card.y1 + card.y2) / 2.0f;
  panel.Shape(
      card,
      [=](float x, float y) {
        return raster::RoundedBoxDistance(x, y, ccx, ccy, card.Width() / 2.0f, card.Height() / 2.0f, 6.0f);
      },
      [](float x, float y) { return raster::Shade(Metal(x, y), 0.72f); });
  BevelAround(panel, Rect{card.x1 + 1, card.y1 + 1, card.x2 - 1, card.y2 - 1}, 1, true, 0.5f);

  const int centre = 572;
  Title(panel, fonts, "TUMBLE", centre, 52, 108);
  Title(panel, fonts, "WALL", centre, 90, 108);
  // Four little bricks in the wall's colours under the title.
  for (int i = 0; i < 4; ++i) {
    Rect brick{520 + i * 27, 106, 520 + i * 27 + 25, 116};
    Rgba tone = BrickTone(i);
    panel.Fill(brick, raster::Shade(tone, 0.9f));
    for (int x = brick.x1; x < brick.x2; ++x) {
      panel.Blend(x, brick.y1, raster::Shade(tone, 1.4f));
      panel.Blend(x, brick.y2 - 1, raster::Shade(tone, 0.5f));
    }
  }

  // A grille of sunken slots fills the card between the title and the numbers.
  for (int i = 0; i < 7; ++i) {
    const int y = 142 + i * 11;
    SunkenBox(panel, Rect{528, y, 617, y + 5}, Hex(0x0c1220));
  }

  const Rgba well = Hex(0x060912);
  Label(panel, fonts, "BEST", centre, kBestScoreY - 10);
  SunkenBox(panel, Rect{514, kBestScoreY - 6, 638, kBestScoreY + 23}, well);
  Label(panel, fonts, "SCORE", centre, kScoreY - 10);
  SunkenBox(panel, Rect{514, kScoreY - 6, 638, kScoreY + 23}, well);
  Label(panel, fonts, "NEXT ROW", centre, kRowTimerBar.y1 - 9);
  SunkenBox(panel, Rect{kRowTimerBar.x1 - 3, kRowTimerBar.y1 - 3, kRowTimerBar.x2 + 3, kRowTimerBar.y2 + 3}, well);

  // The playfield: a sunken lip, then the opening itself, fully transparent.
  BevelAround(panel, kPlayfield, 3, false, 0.75f);
  BevelAround(panel, Rect{kPlayfield.x1 - 4, kPlayfield.y1 - 4, kPlayfield.x2 + 4, kPlayfield.y2 + 4}, 1, true, 0.5f);
  panel.Fill(kPlayfield, Rgba{0, 0, 0, 0});
  return panel;
}

}  // namespace assets
