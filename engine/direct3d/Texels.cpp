/*
 * Turns floats and bytes into the 32-bit and 16-bit colour words that vertices and textures take,
 * and reads back-buffer pixels back into 0..255 channels. Each function works only on its
 * arguments, and every float conversion goes through TruncateToInt, so NaN and huge values never
 * reach a plain cast.
 */
#include "engine/direct3d/Texels.h"

#include <cmath>

std::int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // 2147483647.0f rounds to exactly 2^31, so every value that gets past this test fits in int32.
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

std::uint32_t ColorByte(float value) {
  const std::int32_t byte = TruncateToInt(value * 255.0f);
  // For example, 0.5 gives 127, 1.2 gives 306 and is held to 255, and -0.1 gives -25 and is held
  // to 0.
  return byte < 0 ? 0u : byte > 255 ? 255u : static_cast<std::uint32_t>(byte);
}

std::uint32_t PackColor(float red, float green, float blue, float alpha) {
  return ColorByte(alpha) << 24 | ColorByte(red) << 16 | ColorByte(green) << 8 | ColorByte(blue);
}

std::uint32_t TexelA8R8G8B8(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                            bool keyMatch) {
  if (keyMatch) return 0;
  return std::uint32_t{alpha} << 24 | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
}

std::uint16_t TexelA4R4G4B4(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                            bool keyMatch) {
  if (keyMatch) return 0;
  // Each channel keeps its high nibble only: 0xFF becomes 0xF and 0x7F becomes 0x7.
  return static_cast<std::uint16_t>((alpha >> 4) << 12 | (red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4));
}

std::uint16_t TexelX1R5G5B5(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
}

TarnRGB ReadPixel32(std::uint32_t pixel) {
  return {static_cast<std::int32_t>((pixel >> 16) & 0xFF), static_cast<std::int32_t>((pixel >> 8) & 0xFF),
          static_cast<std::int32_t>(pixel & 0xFF)};
}

TarnRGB ReadPixel16(std::uint16_t pixel, std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask) {
  const std::uint32_t p = pixel;
  // In R5G6B5 the 6-bit green is scaled by 4, so full green reads 252 while full red reads 248;
  // the 5-bit form scales every channel by 8.
  if (greenMask == 0x07E0)
    return {static_cast<std::int32_t>(((p & redMask) >> 11) << 3),
            static_cast<std::int32_t>(((p & greenMask) >> 5) * 4), static_cast<std::int32_t>((p & blueMask) << 3)};
  return {static_cast<std::int32_t>(((p & redMask) >> 10) << 3), static_cast<std::int32_t>(((p & greenMask) >> 5) * 8),
          static_cast<std::int32_t>((p & blueMask) << 3)};
}

std::uint32_t SwapRedBlue(std::uint32_t word) {
  // Bytes 0 and 2 trade places while alpha and green stay put: 0x11223344 becomes 0x11443322.
  return (word & 0xFF00FF00u) | (word & 0xFFu) << 16 | ((word >> 16) & 0xFFu);
}
