// The body the decoder fuzz targets share: decode, then check what a decoded
// image promises its callers.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/ImageKit.h"

inline int FuzzKitDecode(const std::uint8_t* data, std::size_t size, int format) {
  KitImage image(data, size, format);
  const std::uint32_t w = image.Width(), h = image.Height();
  if ((w == 0) != (h == 0)) std::abort();
  if (w > KitMaxSide || h > KitMaxSide || std::uint64_t(w) * h > KitMaxPixels) std::abort();
  if (w && image.ColorType() != KitColorTypeAlpha && image.ColorType() != KitColorTypeColor &&
      image.ColorType() != KitColorTypePalette)
    std::abort();
  // Reading every pixel shows a size that the image does not hold.
  unsigned sum = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      KitPixel p = image.PixelColor(std::int32_t(x), std::int32_t(y), true);
      sum += p.Blue + p.Green + p.Red + p.Alpha;
    }
  KitPixel outside = image.PixelColor(std::int32_t(w), 0, true);
  if (outside.Blue | outside.Green | outside.Red | outside.Alpha) std::abort();
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
