/*
 * Checks the texel helpers by their results: float colours packed into one ARGB word by
 * truncation, float-to-int truncation at its edges, kit bytes turned into three texture formats
 * with or without the colour key, back-buffer words split into red, green and blue, and red and
 * blue swapped in caller words.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/direct3d/Texels.h"

namespace {

TEST(TexelsTest, ColorPackingTruncates) {
  EXPECT_EQ(PackColor(1, 0, 0, 1), 0xFFFF0000u);
  // 0.5 times 255 is 127.5, and truncation gives 127, or 0x7F, rather than rounding up to 0x80.
  EXPECT_EQ(PackColor(0.5f, 0.5f, 0.5f, 0.5f), 0x7F7F7F7Fu);
  // The word reads alpha, red, green, blue from the top byte down: alpha 0.25 gives 63 (0x3F), red
  // 0xFF, green 0x7F, blue 0x3F.
  EXPECT_EQ(PackColor(1, 0.5f, 0.25f, 0.25f), 0x3FFF7F3Fu);
  // Out of range and NaN are held to a byte instead of spilling into the next one.
  EXPECT_EQ(PackColor(2, -1, std::numeric_limits<float>::quiet_NaN(), 1e30f), 0xFFFF0000u);
}

TEST(TexelsTest, TruncateToIntIsTowardZeroAndDefinedEverywhere) {
  EXPECT_EQ(TruncateToInt(10.7f), 10);
  EXPECT_EQ(TruncateToInt(-2.5f), -2);
  EXPECT_EQ(TruncateToInt(std::numeric_limits<float>::quiet_NaN()), 0);
  // Past the int range the result saturates instead of being undefined: 1e20 gives INT_MAX and
  // -1e20 gives INT_MIN.
  EXPECT_EQ(TruncateToInt(1e20f), 2147483647);
  EXPECT_EQ(TruncateToInt(-1e20f), -2147483647 - 1);
}

struct TexelCase {
  std::uint8_t r, g, b, a;
  bool key;
  std::uint32_t argb32;
  std::uint16_t argb4444;
  std::uint16_t xrgb1555;
};

TEST(TexelsTest, EachFormatFromKitBytes) {
  const TexelCase cases[] = {
      {255, 255, 255, 255, false, 0xFFFFFFFFu, 0xFFFF, 0x7FFF},
      {0x12, 0x34, 0x56, 0x78, false, 0x78123456u, 0x7135, 0x08CA},
      {255, 0, 255, 255, true, 0, 0, 0x7C1F},  // the key clears the formats with alpha only
      {7, 8, 9, 0, false, 0x00070809u, 0x0000, 0x0021},
  };
  // For 0x12, 0x34, 0x56, 0x78 the 4444 word keeps the top nibbles (0x7135). The 1555 word keeps
  // the top five bits of each colour, 2, 6 and 10, which gives 0x08CA.
  for (const TexelCase& c : cases) {
    EXPECT_EQ(TexelA8R8G8B8(c.r, c.g, c.b, c.a, c.key), c.argb32);
    EXPECT_EQ(TexelA4R4G4B4(c.r, c.g, c.b, c.a, c.key), c.argb4444);
    EXPECT_EQ(TexelX1R5G5B5(c.r, c.g, c.b), c.xrgb1555);
  }
}

TEST(TexelsTest, BackBufferPixels) {
  const TarnRGB p32 = ReadPixel32(0xAA112233u);
  EXPECT_EQ(p32.red, 0x11);
  EXPECT_EQ(p32.green, 0x22);
  EXPECT_EQ(p32.blue, 0x33);
  const TarnRGB white565 = ReadPixel16(0xFFFF, 0xF800, 0x07E0, 0x001F);
  // The five-bit red field at its top value of 31 comes back as 31 << 3 = 248. Green in 565 has
  // six bits, so 63 << 2 = 252.
  EXPECT_EQ(white565.red, 248);
  EXPECT_EQ(white565.green, 252);
  EXPECT_EQ(white565.blue, 248);
  const TarnRGB white555 = ReadPixel16(0x7FFF, 0x7C00, 0x03E0, 0x001F);
  EXPECT_EQ(white555.red, 248);
  EXPECT_EQ(white555.green, 248);
  EXPECT_EQ(white555.blue, 248);
  const TarnRGB green565 = ReadPixel16(0x07E0, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(green565.red, 0);
  EXPECT_EQ(green565.green, 252);
  EXPECT_EQ(green565.blue, 0);
}

TEST(TexelsTest, CallerWordsSwapRedAndBlue) {
  // Bytes in memory 255, 0, 0, 128: red 255, alpha 128.
  EXPECT_EQ(SwapRedBlue(0x800000FFu), 0x80FF0000u);
  EXPECT_EQ(SwapRedBlue(0x80FF0000u), 0x800000FFu);
  // Only bytes 0 and 2 trade places; alpha in the top byte and green stay put.
  EXPECT_EQ(SwapRedBlue(0x12345678u), 0x12785634u);
}

}  // namespace
