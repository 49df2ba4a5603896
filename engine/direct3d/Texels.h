// Pure colour and texel conversions of the Direct3D back end: vertex colours,
// the three texture formats, back-buffer pixels and caller pixel words.
#pragma once

#include <cstdint>

// A float truncated toward zero; NaN gives 0 and values beyond int32 saturate.
std::int32_t TruncateToInt(float value);
// value * 255 truncated toward zero, held to 0..255.
std::uint32_t ColorByte(float value);
// alpha << 24 | red << 16 | green << 8 | blue, each a ColorByte.
std::uint32_t PackColor(float red, float green, float blue, float alpha);

// Texels of the three texture formats from the kit's bytes. A key match gives
// 0 in the formats with alpha; X1R5G5B5 ignores alpha and the key.
std::uint32_t TexelA8R8G8B8(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, bool keyMatch);
std::uint16_t TexelA4R4G4B4(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, bool keyMatch);
std::uint16_t TexelX1R5G5B5(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

struct TarnRGB {
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};
// A 32-bit back-buffer pixel: bytes 2, 1, 0 (the masks are not consulted).
TarnRGB ReadPixel32(std::uint32_t pixel);
// A 16-bit back-buffer pixel by its masks: green mask 0x07E0 reads R5G6B5,
// any other X1R5G5B5. The low bits of each channel stay 0.
TarnRGB ReadPixel16(std::uint16_t pixel, std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask);

// A caller word (red in the low byte) as an A8R8G8B8 texel: red and blue swap.
std::uint32_t SwapRedBlue(std::uint32_t word);
