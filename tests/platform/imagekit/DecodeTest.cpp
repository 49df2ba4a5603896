// Decoding every variant of the four formats: pixels, row order, alpha, bit
// depth and colour type.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/ImageKit.h"
#include "platform/imagekit/Fixtures.h"
#include "platform/Testing.h"

namespace {

using fixtures::Picture;
using fixtures::Rgba;

std::vector<Rgba> PrimaryColours() { return {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}; }
// 4 bits a channel widen back exactly to 0, 136 and 255.
std::vector<Rgba> FourBitColours() { return {{255, 0, 136, 255}, {0, 136, 255, 0}, {136, 255, 0, 136}, {255, 255, 255, 0}}; }

KitImage Decode(const std::vector<std::uint8_t>& bytes, int format) { return KitImage(bytes.data(), bytes.size(), format); }

// Every pixel, read the way the back ends read it: picture row r from the
// top at y = height - 1 - r.
void ExpectPixels(const KitImage& image, const Picture& picture, bool alpha) {
  ASSERT_EQ(image.Width(), picture.Width);
  ASSERT_EQ(image.Height(), picture.Height);
  for (std::uint32_t r = 0; r < picture.Height; ++r)
    for (std::uint32_t x = 0; x < picture.Width; ++x) {
      Rgba want = alpha ? picture.At(x, r) : fixtures::Opaque(picture.At(x, r));
      KitPixel got = image.PixelColor(std::int32_t(x), std::int32_t(picture.Height - 1 - r), true);
      EXPECT_EQ(got.Red, want.R) << "x " << x << " row " << r;
      EXPECT_EQ(got.Green, want.G) << "x " << x << " row " << r;
      EXPECT_EQ(got.Blue, want.B) << "x " << x << " row " << r;
      EXPECT_EQ(got.Alpha, want.A) << "x " << x << " row " << r;
    }
}

void ExpectKind(const KitImage& image, bool alpha, std::uint32_t bitDepth) {
  EXPECT_EQ(image.BitDepth(), bitDepth);
  std::uint32_t type = alpha ? KitColorTypeAlpha : bitDepth > 8 ? KitColorTypeColor : KitColorTypePalette;
  EXPECT_EQ(image.ColorType(), type);
}

// ---- TGA ----------------------------------------------------------------------

struct TgaCase {
  const char* Name;
  fixtures::TgaOptions Options;
  std::vector<Rgba> (*Colours)();
  bool Alpha;
  std::uint32_t BitDepth;
};

const TgaCase TgaCases[] = {
    {"TrueColour24FromBottom", {2, false, 24, false, 0, 0}, fixtures::FullColours, false, 24},
    {"TrueColour24FromTop", {2, false, 24, true, 0, 0}, fixtures::FullColours, false, 24},
    {"TrueColour32FromBottom", {2, false, 32, false, 8, 0}, fixtures::FullColours, true, 24},
    {"TrueColour32FromTop", {2, false, 32, true, 8, 0}, fixtures::FullColours, true, 24},
    {"TrueColour32NoAlphaBitsStillAlpha", {2, false, 32, false, 0, 0}, fixtures::FullColours, true, 24},
    {"TrueColour16WithAlphaBit", {2, false, 16, false, 1, 0}, fixtures::FiveBitColours, true, 24},
    {"TrueColour16NoAlphaBits", {2, false, 16, true, 0, 0}, fixtures::FiveBitColours, false, 24},
    {"TrueColour15", {2, false, 15, false, 0, 0}, fixtures::FiveBitColours, false, 24},
    {"Rle24FromBottom", {2, true, 24, false, 0, 0}, fixtures::FullColours, false, 24},
    {"Rle32FromTop", {2, true, 32, true, 8, 0}, fixtures::FullColours, true, 24},
    {"Rle16WithAlphaBit", {2, true, 16, false, 1, 0}, fixtures::FiveBitColours, true, 24},
    {"Grey8", {3, false, 8, false, 0, 0}, fixtures::GreyColours, false, 8},
    {"Grey8RleFromTop", {3, true, 8, true, 0, 0}, fixtures::GreyColours, false, 8},
    {"GreyWithAlpha16", {3, false, 16, false, 8, 0}, fixtures::GreyColours, true, 8},
    {"Mapped8With24BitMap", {1, false, 8, false, 0, 24}, fixtures::FullColours, false, 8},
    {"Mapped8With32BitMapFromTop", {1, false, 8, true, 8, 32}, fixtures::FullColours, true, 8},
    {"Mapped8RleWith32BitMap", {1, true, 8, false, 8, 32}, fixtures::FullColours, true, 8},
    {"Mapped16With16BitMap", {1, false, 16, false, 1, 16}, fixtures::FiveBitColours, true, 8},
    {"Mapped8RleWith15BitMap", {1, true, 8, true, 0, 15}, fixtures::FiveBitColours, false, 8},
    // 16-bit indices past 255: a map numbered from 3 whose first 300 entries
    // hold a colour the picture lacks, so that the picture's are 303 to 306;
    // and a map numbered from 254, the picture's colours 254 to 257.
    {"Mapped16AboveEntry255With32BitMap", {1, false, 16, false, 8, 32, 3, 300}, fixtures::FullColours, true, 8},
    {"Mapped16RleAboveEntry255With16BitMap", {1, true, 16, true, 1, 16, 3, 300}, fixtures::FiveBitColours, true, 8},
    {"Mapped16AcrossEntry255With24BitMap", {1, false, 16, true, 0, 24, 254, 0}, fixtures::FullColours, false, 8},
};

class TgaDecode : public ::testing::TestWithParam<TgaCase> {};

TEST_P(TgaDecode, PixelsRowOrderAndAlpha) {
  const TgaCase& c = GetParam();
  Picture picture = fixtures::Sample(c.Colours());
  KitImage image = Decode(fixtures::MakeTga(picture, c.Options), KitFormatTga);
  ExpectPixels(image, picture, c.Alpha);
  ExpectKind(image, c.Alpha, c.BitDepth);
}

INSTANTIATE_TEST_SUITE_P(Variants, TgaDecode, ::testing::ValuesIn(TgaCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- BMP ----------------------------------------------------------------------

struct BmpCase {
  const char* Name;
  fixtures::BmpOptions Options;
  std::vector<Rgba> (*Colours)();
  bool Alpha;
  std::uint32_t BitDepth;
};

const BmpCase BmpCases[] = {
    {"Indexed1", {1, 0, false, 40, {}}, fixtures::TwoColours, false, 1},
    {"Indexed4", {4, 0, false, 40, {}}, fixtures::FullColours, false, 4},
    {"Indexed8", {8, 0, false, 40, {}}, fixtures::FullColours, false, 8},
    {"Indexed8FromTop", {8, 0, true, 40, {}}, fixtures::FullColours, false, 8},
    {"Indexed4CoreHeader", {4, 0, false, 12, {}}, fixtures::FullColours, false, 4},
    {"Indexed8CoreHeader", {8, 0, false, 12, {}}, fixtures::FullColours, false, 8},
    {"Rle8", {8, 1, false, 40, {}}, fixtures::FullColours, false, 8},
    {"Rle4", {4, 2, false, 40, {}}, fixtures::FullColours, false, 4},
    {"True24", {24, 0, false, 40, {}}, fixtures::FullColours, false, 24},
    {"True24FromTop", {24, 0, true, 40, {}}, fixtures::FullColours, false, 24},
    {"True24CoreHeader", {24, 0, false, 12, {}}, fixtures::FullColours, false, 24},
    {"Bits16Default555", {16, 0, false, 40, {}}, fixtures::FiveBitColours, false, 24},
    {"Bits16Default555FromTop", {16, 0, true, 40, {}}, fixtures::FiveBitColours, false, 24},
    {"Bits16Fields565", {16, 3, false, 40, {0xF800, 0x07E0, 0x001F, 0}}, PrimaryColours, false, 24},
    {"Bits32DefaultIgnoresTopByte", {32, 0, false, 40, {}}, fixtures::FullColours, false, 24},
    {"Bits32FieldsReordered", {32, 3, false, 40, {0xFF, 0xFF00, 0xFF0000, 0}}, fixtures::FullColours, false, 24},
    {"Bits32FieldsV2HeaderHasNoAlphaMask", {32, 3, false, 52, {0xFF0000, 0xFF00, 0xFF, 0}}, fixtures::FullColours,
     false, 24},
    {"Bits32FieldsV3WithAlpha", {32, 3, false, 56, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, fixtures::FullColours, true,
     24},
    {"Bits16FieldsV3With4444FromTop", {16, 3, true, 56, {0x0F00, 0x00F0, 0x000F, 0xF000}}, FourBitColours, true, 24},
    {"Bits32FieldsV4WithAlpha", {32, 3, false, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, fixtures::FullColours,
     true, 24},
    {"Bits32FieldsV5WithAlphaFromTop", {32, 3, true, 124, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}},
     fixtures::FullColours, true, 24},
    {"Bits16FieldsV5With4444", {16, 3, false, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}}, FourBitColours, true, 24},
};

class BmpDecode : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpDecode, PixelsRowOrderAndAlpha) {
  const BmpCase& c = GetParam();
  Picture picture = fixtures::Sample(c.Colours());
  KitImage image = Decode(fixtures::MakeBmp(picture, c.Options), KitFormatBmp);
  ExpectPixels(image, picture, c.Alpha);
  ExpectKind(image, c.Alpha, c.BitDepth);
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpDecode, ::testing::ValuesIn(BmpCases),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(BmpPalette, WithoutAColourCountThePaletteEndsWhereThePixelsBegin) {
  Picture picture = fixtures::Sample(fixtures::FullColours());
  for (std::uint32_t bits : {4u, 8u}) {
    std::vector<std::uint8_t> bytes = fixtures::MakeBmp(picture, {bits, 0, false, 40, {}});
    std::fill(bytes.begin() + 46, bytes.begin() + 50, 0);  // colours used: 0, four stored
    KitImage image = Decode(bytes, KitFormatBmp);
    ExpectPixels(image, picture, false);
  }
}

// A run-length bitmap of 4 or 8 bits a pixel around the given data, with
// four palette entries (as blue, green, red): 0 black, 1 blue, 2 green, 3 red.
std::vector<std::uint8_t> RleBitmap(std::uint32_t bits, std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes;
  const std::uint32_t offset = 14 + 40 + 4 * 4;
  fixtures::Put8(bytes, 'B');
  fixtures::Put8(bytes, 'M');
  fixtures::Put32(bytes, offset + std::uint32_t(data.size()));
  fixtures::Put32(bytes, 0);
  fixtures::Put32(bytes, offset);
  for (std::uint32_t v : {40u, width, height}) fixtures::Put32(bytes, v);
  fixtures::Put16(bytes, 1);
  fixtures::Put16(bytes, bits);
  for (std::uint32_t v : {bits == 8 ? 1u : 2u, std::uint32_t(data.size()), 0u, 0u, 4u, 0u}) fixtures::Put32(bytes, v);
  for (std::uint32_t colour : {0x000000u, 0x0000FFu, 0x00FF00u, 0xFF0000u}) fixtures::Put32(bytes, colour);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Rows from the top, each pixel a palette index of RleBitmap.
void ExpectRleIndices(const KitImage& image, const std::vector<std::vector<int>>& rows) {
  const Rgba colours[4] = {{0, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
  ASSERT_EQ(image.Height(), rows.size());
  ASSERT_EQ(image.Width(), rows[0].size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t x = 0; x < rows[r].size(); ++x) {
      KitPixel got = image.PixelColor(std::int32_t(x), std::int32_t(rows.size() - 1 - r), true);
      EXPECT_EQ(Rgba({got.Red, got.Green, got.Blue, got.Alpha}), colours[rows[r][x]]) << "x " << x << " row " << r;
    }
}

TEST(BmpRle, DeltaAndAbsoluteRunsLeaveSkippedPixelsAtIndexZero) {
  // 4 x 3, rows from the bottom: bottom row one run and a literal of three;
  // then a delta of (1, 1) from the start of the middle row skips it and
  // the top row's first pixel; a run of two, and the end of the bitmap with
  // the top row's last pixel never written.
  std::vector<std::uint8_t> data = {1, 2, 0, 3, 1, 2, 3, 0,  // bottom row: 2 | 1 2 3 (padded)
                                    0, 0,                    // end of line
                                    0, 2, 1, 1,              // delta: right 1, up 1
                                    2, 3,                    // two pixels of index 3
                                    0, 1};                   // end of bitmap
  KitImage image = Decode(RleBitmap(8, 4, 3, data), KitFormatBmp);
  ExpectRleIndices(image, {{0, 3, 3, 0}, {0, 0, 0, 0}, {2, 1, 2, 3}});
}

// Encoders run on into a row's padding (ImageMagick pads each row to a
// multiple of four pixels): what passes the width is dropped, whether it
// comes in a run or a literal.
struct RleOverrunCase {
  const char* Name;
  std::uint32_t Bits;
  std::vector<std::uint8_t> Data;  // 3 x 2: bottom row 1 2 3, top row 2 2 2
};

const RleOverrunCase RleOverrunCases[] = {
    {"Rle8LiteralThenRun", 8, {0, 4, 1, 2, 3, 0, 0, 0, 4, 2, 0, 1}},
    {"Rle8RunsAcrossThePadding", 8, {1, 1, 1, 2, 2, 3, 0, 0, 5, 2, 0, 1}},
    {"Rle4LiteralThenRun", 4, {0, 4, 0x12, 0x30, 0, 0, 4, 0x22, 0, 1}},
    {"Rle4RunsAcrossThePadding", 4, {1, 0x11, 1, 0x22, 2, 0x33, 0, 0, 6, 0x22, 0, 1}},
};

class BmpRleOverrun : public ::testing::TestWithParam<RleOverrunCase> {};

TEST_P(BmpRleOverrun, WhatPassesTheRowIsDropped) {
  const RleOverrunCase& c = GetParam();
  KitImage image = Decode(RleBitmap(c.Bits, 3, 2, c.Data), KitFormatBmp);
  ExpectRleIndices(image, {{2, 2, 2}, {1, 2, 3}});
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpRleOverrun, ::testing::ValuesIn(RleOverrunCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// An RLE4 run's byte holds two pixels, drawn in turn from its high nibble
// first, whatever pixel the run starts on. No Debian tool writes RLE4
// (ImageMagick writes RLE8 even for 16 colours, netpbm and ffmpeg no RLE at
// all), so the bytes are written here, as Windows' and GIMP's encoders lay
// them out.
struct Rle4RunCase {
  const char* Name;
  std::uint32_t Width, Height;
  std::vector<std::uint8_t> Data;
  std::vector<std::vector<int>> Rows;  // palette indices, rows from the top
};

const Rle4RunCase Rle4RunCases[] = {
    {"OddRun", 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
    {"EvenRun", 4, 1, {4, 0x30, 0, 1}, {{3, 0, 3, 0}}},
    {"RunAfterAnOddLiteral", 6, 1, {0, 3, 0x12, 0x30, 3, 0x21, 0, 1}, {{1, 2, 3, 2, 1, 2}}},
    {"RunsAfterADeltaToAnOddPixel", 4, 2, {0, 2, 1, 0, 3, 0x21, 0, 0, 4, 0x13, 0, 1}, {{1, 3, 1, 3}, {0, 2, 1, 2}}},
    {"RunIntoThePadding", 3, 1, {4, 0x12, 0, 1}, {{1, 2, 1}}},
};

class BmpRle4Runs : public ::testing::TestWithParam<Rle4RunCase> {};

TEST_P(BmpRle4Runs, TwoColoursAlternateHighNibbleFirst) {
  const Rle4RunCase& c = GetParam();
  KitImage image = Decode(RleBitmap(4, c.Width, c.Height, c.Data), KitFormatBmp);
  ExpectRleIndices(image, c.Rows);
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpRle4Runs, ::testing::ValuesIn(Rle4RunCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- PNG ----------------------------------------------------------------------

struct PngCase {
  const char* Name;
  fixtures::PngOptions Options;
  std::vector<Rgba> (*Colours)();
  std::uint32_t BitDepth;
};

const PngCase PngCases[] = {
    {"Grey1", {PNG_COLOR_TYPE_GRAY, 1, false, false}, fixtures::TwoColours, 1},
    {"Grey2", {PNG_COLOR_TYPE_GRAY, 2, false, false}, fixtures::GreyColours, 4},
    {"Grey4", {PNG_COLOR_TYPE_GRAY, 4, false, false}, fixtures::GreyColours, 4},
    {"Grey8", {PNG_COLOR_TYPE_GRAY, 8, false, false}, fixtures::GreyColours, 8},
    {"Grey16", {PNG_COLOR_TYPE_GRAY, 16, false, false}, fixtures::GreyColours, 8},
    {"Grey8WithTransparentGrey", {PNG_COLOR_TYPE_GRAY, 8, false, true}, fixtures::GreyColours, 8},
    {"Grey2Interlaced", {PNG_COLOR_TYPE_GRAY, 2, true, false}, fixtures::GreyColours, 4},
    {"GreyAlpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}, fixtures::GreyColours, 8},
    {"GreyAlpha16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false}, fixtures::GreyColours, 8},
    {"Rgb8", {PNG_COLOR_TYPE_RGB, 8, false, false}, fixtures::FullColours, 24},
    {"Rgb16", {PNG_COLOR_TYPE_RGB, 16, false, false}, fixtures::FullColours, 24},
    {"Rgb8WithTransparentColour", {PNG_COLOR_TYPE_RGB, 8, false, true}, fixtures::FullColours, 24},
    {"Rgb16Interlaced", {PNG_COLOR_TYPE_RGB, 16, true, false}, fixtures::FullColours, 24},
    {"Rgba8", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, fixtures::FullColours, 24},
    {"Rgba16", {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false}, fixtures::FullColours, 24},
    {"Rgba8Interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false}, fixtures::FullColours, 24},
    {"Palette1", {PNG_COLOR_TYPE_PALETTE, 1, false, false}, fixtures::TwoColours, 1},
    {"Palette2", {PNG_COLOR_TYPE_PALETTE, 2, false, false}, fixtures::FullColours, 4},
    {"Palette4", {PNG_COLOR_TYPE_PALETTE, 4, false, false}, fixtures::FullColours, 4},
    {"Palette8", {PNG_COLOR_TYPE_PALETTE, 8, false, false}, fixtures::FullColours, 8},
    {"Palette8WithTransparency", {PNG_COLOR_TYPE_PALETTE, 8, false, true}, fixtures::FullColours, 8},
    {"Palette4InterlacedWithTransparency", {PNG_COLOR_TYPE_PALETTE, 4, true, true}, fixtures::FullColours, 4},
};

class PngDecode : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDecode, PixelsRowOrderAndAlpha) {
  const PngCase& c = GetParam();
  Picture picture = fixtures::Sample(c.Colours());
  KitImage image = Decode(fixtures::MakePng(picture, c.Options), KitFormatPng);
  const bool alpha = (c.Options.ColorType & PNG_COLOR_MASK_ALPHA) != 0 || c.Options.Transparency;
  // What libpng's reader shows for each colour under these options.
  Picture expected = picture;
  for (std::size_t i = 0; i < expected.Colours.size(); ++i)
    expected.Colours[i] = fixtures::PngExpected(picture.Colours[i], std::uint32_t(i), c.Options);
  ExpectPixels(image, expected, true);
  ExpectKind(image, alpha, c.BitDepth);
}

INSTANTIATE_TEST_SUITE_P(Variants, PngDecode, ::testing::ValuesIn(PngCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// Rows that are not interlaced are reordered four or eight pixels at a time
// with the processor's byte shuffles, and the last few of a row apart: every
// width up to several blocks, every pixel a colour of its own, through each
// set of shuffles this processor has.
struct PngRowCase {
  const char* Name;
  fixtures::PngOptions Options;
  bool Grey;
};

const PngRowCase PngRowCases[] = {
    {"Rgb8", {PNG_COLOR_TYPE_RGB, 8, false, false}, false},
    {"Rgb16", {PNG_COLOR_TYPE_RGB, 16, false, false}, false},
    {"Rgba8", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, false},
    {"Grey8", {PNG_COLOR_TYPE_GRAY, 8, false, false}, true},
    {"GreyAlpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}, true},
    {"Palette8", {PNG_COLOR_TYPE_PALETTE, 8, false, false}, false},
    {"Palette8WithTransparency", {PNG_COLOR_TYPE_PALETTE, 8, false, true}, false},
};

class PngRows : public ::testing::TestWithParam<std::tuple<PlatformTest::KitShuffles, PngRowCase>> {
 protected:
  void TearDown() override { PlatformTest::LimitKitShuffles(PlatformTest::KitShuffles::Avx2); }
};

TEST_P(PngRows, EveryWidthThroughEveryShuffle) {
  const auto [shuffles, c] = GetParam();
  ASSERT_EQ(PlatformTest::LimitKitShuffles(shuffles), shuffles);
  std::vector<std::uint32_t> widths;
  for (std::uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
  widths.insert(widths.end(), {63, 64, 65, 85});
  for (std::uint32_t width : widths) {
    Picture picture;
    picture.Width = width;
    picture.Height = 3;  // at most 255 pixels, so that a palette holds them all
    for (std::uint32_t i = 0; i < width * 3; ++i) {
      const std::uint8_t v = std::uint8_t(i), a = std::uint8_t(i * 13 + 1);
      picture.Colours.push_back(c.Grey ? Rgba{v, v, v, a} : Rgba{v, std::uint8_t(255 - i), std::uint8_t(i * 7), a});
      picture.Index.push_back(std::uint8_t(i));
    }
    Picture expected = picture;
    for (std::size_t i = 0; i < expected.Colours.size(); ++i)
      expected.Colours[i] = fixtures::PngExpected(picture.Colours[i], std::uint32_t(i), c.Options);
    SCOPED_TRACE("width " + std::to_string(width));
    KitImage image = Decode(fixtures::MakePng(picture, c.Options), KitFormatPng);
    ExpectPixels(image, expected, true);
    if (HasFailure()) return;  // one width's report is enough
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PngRows, ::testing::Combine(::testing::ValuesIn(PlatformTest::AvailableKitShuffles()), ::testing::ValuesIn(PngRowCases)),
    [](const auto& param) {
      return std::string(PlatformTest::KitShufflesName(std::get<0>(param.param))) + std::get<1>(param.param).Name;
    });

// ---- JPEG ---------------------------------------------------------------------

struct JpegCase {
  const char* Name;
  bool Grey;
  bool Progressive;
};

const JpegCase JpegCases[] = {
    {"Baseline", false, false},
    {"Progressive", false, true},
    {"GreyBaseline", true, false},
    {"GreyProgressive", true, true},
};

// Pixel x of picture row r, opaque and within tolerance of want.
void ExpectOpaqueNear(const KitImage& image, std::uint32_t x, std::uint32_t r, Rgba want, int tolerance) {
  KitPixel got = image.PixelColor(std::int32_t(x), std::int32_t(image.Height() - 1 - r), true);
  EXPECT_NEAR(got.Red, want.R, tolerance) << "x " << x << " row " << r;
  EXPECT_NEAR(got.Green, want.G, tolerance) << "x " << x << " row " << r;
  EXPECT_NEAR(got.Blue, want.B, tolerance) << "x " << x << " row " << r;
  EXPECT_EQ(got.Alpha, 255) << "x " << x << " row " << r;
}

class JpegDecode : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegDecode, QuadrantsUprightAndOpaque) {
  const JpegCase& c = GetParam();
  KitImage image = Decode(fixtures::MakeJpeg(c.Grey, c.Progressive, 32, 32), KitFormatJpeg);
  ASSERT_EQ(image.Width(), 32u);
  ASSERT_EQ(image.Height(), 32u);
  ExpectKind(image, false, c.Grey ? 8 : 24);
  // The middle of each quadrant, within the loss of the compression.
  for (std::uint32_t r : {4u, 27u})
    for (std::uint32_t x : {4u, 27u}) ExpectOpaqueNear(image, x, r, fixtures::JpegQuadrant(x / 2, r / 2, c.Grey), 12);
}

INSTANTIATE_TEST_SUITE_P(Variants, JpegDecode, ::testing::ValuesIn(JpegCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// Four-ink pictures: 16 x 16 in four flat quadrants of stored C, M, Y, K.
// Adobe's marker says the inks are stored inverted (255 for none), as its
// programs write them; without it 0 is no ink.
struct CmykCase {
  const char* Name;
  J_COLOR_SPACE Space;
  bool Adobe;
  std::uint8_t Stored[4][4];  // top left, top right, bottom left, bottom right
};

// Both kinds store red, green, a 50 % grey of black ink alone and white.
const CmykCase CmykCases[] = {
    {"CmykAdobe", JCS_CMYK, true, {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 128}, {255, 255, 255, 255}}},
    {"YcckAdobe", JCS_YCCK, true, {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 128}, {255, 255, 255, 255}}},
    {"CmykPlain", JCS_CMYK, false, {{0, 255, 255, 0}, {255, 0, 255, 0}, {0, 0, 0, 127}, {0, 0, 0, 0}}},
};

class JpegCmykDecode : public ::testing::TestWithParam<CmykCase> {};

TEST_P(JpegCmykDecode, InksBecomeRgb) {
  const CmykCase& c = GetParam();
  std::vector<std::uint8_t> samples;
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) {
      const std::uint8_t* ink = c.Stored[(y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)];
      samples.insert(samples.end(), ink, ink + 4);
    }
  fixtures::JpegOptions options;
  options.Input = JCS_CMYK;
  options.Stored = c.Space;
  options.AdobeMarker = c.Adobe;
  KitImage image = Decode(fixtures::EncodeJpeg(samples, 16, 16, options), KitFormatJpeg);
  ASSERT_EQ(image.Width(), 16u);
  ASSERT_EQ(image.Height(), 16u);
  ExpectKind(image, false, 24);
  const Rgba want[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}};
  for (std::uint32_t r : {3u, 12u})
    for (std::uint32_t x : {3u, 12u}) ExpectOpaqueNear(image, x, r, want[(r >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)], 8);
}

INSTANTIATE_TEST_SUITE_P(Variants, JpegCmykDecode, ::testing::ValuesIn(CmykCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- The image itself -----------------------------------------------------------

TEST(KitImage, EmptyAndUndecodableImagesHaveNoPixels) {
  Picture picture = fixtures::Sample(fixtures::FullColours());
  std::vector<std::uint8_t> png = fixtures::MakePng(picture, {PNG_COLOR_TYPE_RGB, 8, false, false});
  KitImage empty(KitFormatNone);
  KitImage unknownFormat(png.data(), png.size(), 2);
  KitImage wrongFormat(png.data(), png.size(), KitFormatTga);
  KitImage noBytes(nullptr, 100, KitFormatPng);
  KitImage zeroBytes(png.data(), 0, KitFormatPng);
  for (const KitImage* image : {&empty, &unknownFormat, &wrongFormat, &noBytes, &zeroBytes}) {
    EXPECT_EQ(image->Width(), 0u);
    EXPECT_EQ(image->Height(), 0u);
    KitPixel pixel = image->PixelColor(0, 0, true);
    EXPECT_EQ(pixel.Blue | pixel.Green | pixel.Red | pixel.Alpha, 0);
  }
}

TEST(KitImage, PixelColourAlphaOnlyWhenAskedAndNothingOutside) {
  Picture picture = fixtures::Sample(fixtures::FullColours());
  KitImage alpha = Decode(fixtures::MakeTga(picture, {2, false, 32, false, 8, 0}), KitFormatTga);
  KitImage opaque = Decode(fixtures::MakeTga(picture, {2, false, 24, false, 0, 0}), KitFormatTga);
  ASSERT_EQ(alpha.Width(), picture.Width);
  // Top-left pixel of the picture (index 0 is opaque red; index 2 at x 2 of
  // the top row is transparent).
  const std::int32_t top = std::int32_t(picture.Height - 1);
  EXPECT_EQ(alpha.PixelColor(4, top, true).Alpha, picture.At(4, 0).A);
  EXPECT_EQ(alpha.PixelColor(4, top, false).Alpha, 0);
  EXPECT_EQ(alpha.PixelColor(4, top, false).Red, picture.At(4, 0).R);
  EXPECT_EQ(opaque.PixelColor(4, top, true).Alpha, 255);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {9, 0}, {0, 4}, {INT32_MIN, INT32_MAX}}) {
    KitPixel outside = alpha.PixelColor(x, y, true);
    EXPECT_EQ(outside.Blue | outside.Green | outside.Red | outside.Alpha, 0) << x << "," << y;
  }
}

}  // namespace
