/*
 * Draws text images onto a canvas and builds small paints for them. DrawTextImage places a
 * rendered text mask from a pen position and baseline, blending an optional shadow first and the
 * fill over it. DrawCentredLine measures the whole line once to centre it, then draws each
 * coloured run from where the whole line's pen would stand. VerticalGradient returns a paint that
 * depends only on the row.
 */
#include "assets/Lettering.h"

namespace assets {

using raster::Rgba;

void DrawTextImage(raster::Canvas& canvas, const raster::TextImage& text, int penX, int baseline,
                   const raster::Paint& fill, const Shadow& shadow) {
  // The mask's top-left comes from the pen plus the glyph offsets; top is negative for text above
  // the baseline, so y lands above it.
  int x = penX + text.left, y = baseline + text.top;
  if (shadow.opacity > 0) {
    Rgba colour = shadow.colour;
    auto paint = [colour](float, float) { return colour; };
    // A blurred mask is larger by blur on every side (a 1x1 mask blurred by 3 is 7 wide), so it is
    // moved back by blur to stay centred under the text.
    if (shadow.blur > 0)
      canvas.BlendMask(text.mask.Blurred(shadow.blur), x + shadow.dx - shadow.blur, y + shadow.dy - shadow.blur, paint,
                       shadow.opacity);
    else
      canvas.BlendMask(text.mask, x + shadow.dx, y + shadow.dy, paint, shadow.opacity);
  }
  // Drawn after the shadow so the fill sits on top of it.
  canvas.BlendMask(text.mask, x, y, fill);
}

raster::Paint VerticalGradient(Rgba top, Rgba bottom, float y1, float y2) {
  // The clamp gives rows above y1 the top colour and rows below y2 the bottom colour.
  return [=](float, float y) { return raster::Mix(top, bottom, raster::Clamp01((y - y1) / (y2 - y1))); };
}

void DrawCentredLine(raster::Canvas& canvas, const raster::Font& font, int size, const std::vector<Run>& runs,
                     int centreX, int baseline, const Shadow& shadow) {
  std::string whole;
  for (const Run& run : runs) whole += run.text;
  // The pen starts half the line's advance left of centre: an advance of 100 centred on 320 starts
  // at 270.
  int pen = centreX - font.Render(whole, size).advance / 2;
  // Each run starts where the whole line's pen would be, so kerning across
  // runs is kept apart from the pair at each join.
  std::string before;
  for (const Run& run : runs) {
    // Each run's start is the advance of all the text before it, rendered again for every run.
    int start = pen + font.Render(before, size).advance;
    Rgba colour = run.colour;
    DrawTextImage(canvas, font.Render(run.text, size), start, baseline, [colour](float, float) { return colour; },
                  shadow);
    before += run.text;
  }
}

}  // namespace assets
