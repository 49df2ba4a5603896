// Truncated, corrupt and hostile input: always an image of size 0, never a
// crash, an out-of-bounds access (the sanitizer build watches) or a hang.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ImageKit.h"
#include "platform/imagekit/Fixtures.h"
#include "platform/Testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A valid file and the format number it is decoded with; Name goes into SCOPED_TRACE so a failure
// shows which fixture it came from.
struct Sample {
  std::string Name;
  int Format;
  Bytes Data;
};

// One valid file of each kind the decoders take apart differently.
std::vector<Sample> ValidSamples() {
  using namespace fixtures;
  // Qualified, since inside this function the unqualified name finds the struct Sample above
  // before fixtures::Sample. The five-bit palette is the one a 16-bit TGA stores exactly; the grey
  // one suits type 3 TGA and grey PNG.
  Picture full = fixtures::Sample(FullColours());
  Picture five = fixtures::Sample(FiveBitColours());
  Picture grey = fixtures::Sample(GreyColours());
  // TGA braces read as type, RLE, depth, top origin, alpha bits, map depth (map entries then
  // numbered from 3); BMP braces as bits, compression, top-down, header size, masks. For example
  // {1, true, 8, false, 8, 32} is a colour-mapped RLE file of 8-bit indices with 32-bit map
  // entries.
  return {
      {"tga24", KitFormatTga, MakeTga(full, {2, false, 24, false, 0, 0})},
      {"tgaRle32", KitFormatTga, MakeTga(full, {2, true, 32, true, 8, 0})},
      {"tgaRle16", KitFormatTga, MakeTga(five, {2, true, 16, false, 1, 0})},
      {"tgaGreyRle", KitFormatTga, MakeTga(grey, {3, true, 8, false, 0, 0})},
      {"tgaMappedRle", KitFormatTga, MakeTga(full, {1, true, 8, false, 8, 32})},
      {"bmp4", KitFormatBmp, MakeBmp(full, {4, 0, false, 40, {}})},
      {"bmpRle8", KitFormatBmp, MakeBmp(full, {8, 1, false, 40, {}})},
      {"bmpRle4", KitFormatBmp, MakeBmp(full, {4, 2, false, 40, {}})},
      {"bmp24Top", KitFormatBmp, MakeBmp(full, {24, 0, true, 40, {}})},
      {"bmp32V5", KitFormatBmp, MakeBmp(full, {32, 3, false, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}})},
      {"pngPalette", KitFormatPng, MakePng(full, {PNG_COLOR_TYPE_PALETTE, 4, false, true})},
      {"pngRgba16Interlaced", KitFormatPng, MakePng(full, {PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false})},
      {"pngGrey2", KitFormatPng, MakePng(grey, {PNG_COLOR_TYPE_GRAY, 2, false, false})},
      {"jpegBaseline", KitFormatJpeg, MakeJpeg(false, false)},
      {"jpegProgressive", KitFormatJpeg, MakeJpeg(false, true)},
      {"jpegGrey", KitFormatJpeg, MakeJpeg(true, false)},
  };
}

// True only for a picture of nonzero size whose every pixel was read; when either side is zero
// both must be, so an image with one zero side fails the test.
bool Decodes(const Bytes& bytes, int format) {
  KitImage image(bytes.data(), bytes.size(), format);
  if (image.Width() == 0 || image.Height() == 0) {
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.Height(), 0u);
    return false;
  }
  // Touch every pixel, so that a size the image does not hold shows.
  unsigned sum = 0;
  for (std::uint32_t y = 0; y < image.Height(); ++y)
    for (std::uint32_t x = 0; x < image.Width(); ++x) sum += image.PixelColor(std::int32_t(x), std::int32_t(y), true).Red;
  // The sum feeds the result so the reads are used; it is true unless the red values wrap to
  // exactly ~0u, which a 9 x 4 or 16 x 16 picture cannot reach.
  return sum != ~0u;
}

// Equal only with the same size and all four channels equal at every pixel, read with the same
// third argument as Decodes.
bool SamePixels(const KitImage& a, const KitImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::uint32_t y = 0; y < a.Height(); ++y)
    for (std::uint32_t x = 0; x < a.Width(); ++x) {
      KitPixel p = a.PixelColor(std::int32_t(x), std::int32_t(y), true);
      KitPixel q = b.PixelColor(std::int32_t(x), std::int32_t(y), true);
      if (p.Blue != q.Blue || p.Green != q.Green || p.Red != q.Red || p.Alpha != q.Alpha) return false;
    }
  return true;
}

TEST(KitHostile, EveryTruncationInsideThePictureGivesSizeZero) {
  for (const Sample& sample : ValidSamples()) {
    SCOPED_TRACE(sample.Name);
    // The untouched file must decode first, so that a failing cut points at the handling of the
    // cut and not at a broken fixture.
    ASSERT_TRUE(Decodes(sample.Data, sample.Format)) << "the whole file decodes";
    const KitImage whole(sample.Data.data(), sample.Data.size(), sample.Format);
    // Every prefix from empty up to one byte short, each a fresh copy.
    for (std::size_t length = 0; length < sample.Data.size(); ++length) {
      Bytes cut(sample.Data.begin(), sample.Data.begin() + length);
      // A JPEG that lacks only (part of) its final EOI marker has every scan.
      if (sample.Format == KitFormatJpeg && length + 2 >= sample.Data.size()) {
        // For a 600-byte JPEG, cuts to 598 and 599 bytes lose only the FF D9 end marker or its
        // second byte and must give the whole file's pixels; cuts to 597 or less must fail.
        EXPECT_TRUE(SamePixels(KitImage(cut.data(), cut.size(), sample.Format), whole)) << "cut to " << length;
        continue;
      }
      EXPECT_FALSE(Decodes(cut, sample.Format)) << "cut to " << length << " of " << sample.Data.size();
    }
  }
}

// Allocations fail until the guard ends, also when a test stops early.
struct FailingAllocations {
  // The count goes to PlatformTest::FailKitAllocations and the destructor passes -1, so leaving
  // the scope by continue, break or a failed ASSERT ends the failures.
  explicit FailingAllocations(int succeed) { PlatformTest::FailKitAllocations(succeed); }
  ~FailingAllocations() { PlatformTest::FailKitAllocations(-1); }
};

TEST(KitHostile, EveryFailedAllocationGivesSizeZero) {
  // Each allocation of each decoder fails in turn: the image is empty and
  // nothing leaks or throws (the sanitizer build checks the leaks).
  for (const Sample& sample : ValidSamples()) {
    SCOPED_TRACE(sample.Name);
    // Decoded before any guard exists, as the reference that a successful pass must match.
    const KitImage whole(sample.Data.data(), sample.Data.size(), sample.Format);
    int succeed = 0;
    // succeed counts up from 0; each pass makes a new guard and a new image, so the earlier
    // guard's destructor has run before the next pass begins.
    for (;; ++succeed) {
      // Eight passes bound the search; a decoder that never decodes within them fails here.
      ASSERT_LT(succeed, 8) << "still no picture with every allocation working";
      FailingAllocations failing(succeed);
      KitImage image(sample.Data.data(), sample.Data.size(), sample.Format);
      // An allocation failed: both sides must be zero, and the next pass tries with succeed one
      // higher.
      if (image.Width() == 0) {
        EXPECT_EQ(image.Height(), 0u);
        continue;
      }
      // The first pass that decodes must give the reference pixels, not a picture changed by an
      // earlier failure.
      EXPECT_TRUE(SamePixels(image, whole));
      break;
    }
    // With succeed 0 the decode must have failed, which shows the guard reaches this decoder's
    // allocations.
    EXPECT_GE(succeed, 1) << "the pixels come from the allocations the test fails";
  }
}

TEST(KitHostile, EverySingleByteCorruptionIsSafe) {
  // Results may be a picture or size 0; what matters is that every one of
  // them ends cleanly (the sanitizer build checks the accesses).
  for (const Sample& sample : ValidSamples()) {
    SCOPED_TRACE(sample.Name);
    // Each byte set to 0x00, to 0xFF and to itself with the top bit flipped: three decodes a byte.
    // Where a byte already is 0x00 or 0xFF, that decode repeats the valid file.
    for (std::size_t at = 0; at < sample.Data.size(); ++at)
      for (std::uint8_t value : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(sample.Data[at] ^ 0x80)}) {
        Bytes bent = sample.Data;
        bent[at] = value;
        // The result is ignored; only finishing counts.
        Decodes(bent, sample.Format);
      }
  }
}

// ---- Hand-bent files ---------------------------------------------------------------

void Set16(Bytes& b, std::size_t at, std::uint32_t v) {
  // Little-endian, as Put16 writes TGA and BMP fields.
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}
// Big-endian, the byte order of PNG chunk fields.
void SetBig32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// A PNG's IHDR with a new size, its checksum made right again.
Bytes PngWithSize(std::uint32_t width, std::uint32_t height) {
  // The 9 x 4 RGB file: 8-byte signature, IHDR length at 8, type at 12, width at 16, height at 20,
  // five one-byte fields at 24 to 28 and the CRC at 29.
  Bytes b = fixtures::MakePng(fixtures::Sample(fixtures::FullColours()), {PNG_COLOR_TYPE_RGB, 8, false, false});
  SetBig32(b, 16, width);
  SetBig32(b, 20, height);
  // The CRC covers the chunk type and its 13 data bytes: 17 bytes from 12. Only IHDR changes, so
  // the image data still holds 9 x 4 pixels.
  SetBig32(b, 29, std::uint32_t(crc32(0, &b[12], 17)));
  return b;
}

// A JPEG's frame header with a new size.
Bytes JpegWithSize(std::uint32_t width, std::uint32_t height) {
  Bytes b = fixtures::MakeJpeg(false, false);
  // The first FF C0 pair from byte 2 (after SOI) is taken as the baseline frame header; i + 9 <
  // size keeps byte i + 8 inside. With no such pair the file comes back unchanged.
  for (std::size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      // Past the marker come a 2-byte length and a precision byte, then height and width, each
      // big-endian.
      b[i + 5] = std::uint8_t(height >> 8);
      b[i + 6] = std::uint8_t(height);
      b[i + 7] = std::uint8_t(width >> 8);
      b[i + 8] = std::uint8_t(width);
      break;
    }
  return b;
}

// Both build from the 9 x 4 full-colour picture, so the offsets below fit every case made with
// them.
Bytes Tga(const fixtures::TgaOptions& options) {
  return fixtures::MakeTga(fixtures::Sample(fixtures::FullColours()), options);
}
Bytes Bmp(const fixtures::BmpOptions& options) {
  return fixtures::MakeBmp(fixtures::Sample(fixtures::FullColours()), options);
}
// Takes the file by value, so the bend changes a copy that is then returned.
Bytes Bent(Bytes b, const std::function<void(Bytes&)>& bend) {
  bend(b);
  return b;
}

// The TGA fixtures: 18-byte header, 2-byte id, then the map or the pixels.
constexpr std::size_t TgaWidth = 12, TgaHeight = 14, TgaData = 20;
// The BMP fixtures: the 40-byte header from 14, the palette from 54.
constexpr std::size_t BmpWidth = 18, BmpHeight = 22, BmpColoursUsed = 46, BmpPalette = 54;

struct HostileCase {
  const char* Name;
  int Format;
  Bytes Data;
};

std::vector<HostileCase> HostileCases() {
  // True colour, RLE, 24 bits, rows from the bottom, no map: the pixel packets start at TgaData.
  const fixtures::TgaOptions rle24{2, true, 24, false, 0, 0};
  // Colour-mapped, uncompressed, 8-bit indices, 24-bit map entries numbered from 3: the 4 entries
  // take 12 bytes, so the first stored index, for the bottom row's first pixel, sits at TgaData +
  // 4 * 3 and holds a value from 3 to 6; 200 lies past the map and 1 below its first entry.
  const fixtures::TgaOptions mapped{1, false, 8, false, 0, 24};
  // 8-bit RLE8, rows from the bottom: the 4-entry palette takes 16 bytes, so the first packet, for
  // the bottom row, starts at BmpPalette + 16.
  const fixtures::BmpOptions rle8{8, 1, false, 40, {}};
  // Bare offsets are header fields: TGA 1 map flag, 2 image type, 5 map length, 16 depth; BMP 10
  // data offset, 14 header size, 28 bits, 30 compression; PNG 8 the IHDR length, 29 its CRC.
  // BmpSplitMask gives red 0xF0F0, whose bits are not contiguous; PngTooLittleImageData claims 400
  // rows over data for 4.
  return {
      {"TgaHugeUncompressed", KitFormatTga, Bent(Tga({2, false, 24, false, 0, 0}), [](Bytes& b) {
         // 65535 x 65535 with only 36 pixels stored; at 3 bytes a pixel that is about 12.9 billion
         // bytes, more than 32 bits can count.
         Set16(b, TgaWidth, 0xFFFF);
         Set16(b, TgaHeight, 0xFFFF);
       })},
      {"TgaHugeRle", KitFormatTga, Bent(Tga(rle24), [](Bytes& b) {
         Set16(b, TgaWidth, 0xFFFF);
         Set16(b, TgaHeight, 0xFFFF);
       })},
      {"TgaRleRunPastTheEnd", KitFormatTga, Bent(Tga(rle24), [](Bytes& b) {
         // The first packet claims every pixel and then some.
         Set16(b, TgaWidth, 3);
         // A 3 x 1 picture whose first packet header, 0x80 | 5, asks for a run of 6.
         Set16(b, TgaHeight, 1);
         b[TgaData] = 0x80 | 5;
       })},
      {"TgaMapIndexPastTheMap", KitFormatTga, Bent(Tga(mapped), [](Bytes& b) { b[TgaData + 4 * 3] = 200; })},
      {"TgaMapIndexBelowTheFirstEntry", KitFormatTga, Bent(Tga(mapped), [](Bytes& b) { b[TgaData + 4 * 3] = 1; })},
      {"TgaMapLongerThanTheFile", KitFormatTga, Bent(Tga(mapped), [](Bytes& b) { Set16(b, 5, 60000); })},
      {"TgaMappedWithoutMap", KitFormatTga, Bent(Tga(mapped), [](Bytes& b) { b[1] = 0; })},
      {"TgaNoImageType", KitFormatTga, Bent(Tga(rle24), [](Bytes& b) { b[2] = 0; })},
      {"TgaOddDepth", KitFormatTga, Bent(Tga(rle24), [](Bytes& b) { b[16] = 7; })},
      {"TgaZeroWidth", KitFormatTga, Bent(Tga(rle24), [](Bytes& b) { Set16(b, TgaWidth, 0); })},
      {"BmpHugeSize", KitFormatBmp, Bent(Bmp({8, 0, false, 40, {}}), [](Bytes& b) {
         // 0x80000000 read as a signed height is the most negative 32-bit value, whose negation
         // does not fit.
         Set32(b, BmpWidth, 0x7FFFFFFF);
         Set32(b, BmpHeight, 0x80000000u);
       })},
      {"BmpAboveThePixelCeiling", KitFormatBmp, Bent(Bmp({8, 0, false, 40, {}}), [](Bytes& b) {
         // 268,435,456 pixels while the file holds 36.
         Set32(b, BmpWidth, 16384);
         Set32(b, BmpHeight, 16384);
       })},
      {"BmpRowsMissing", KitFormatBmp, Bent(Bmp({24, 0, false, 40, {}}), [](Bytes& b) { Set32(b, BmpHeight, 40); })},
      {"BmpRle8TallerRunsThanRows", KitFormatBmp, Bent(Bmp(rle8), [](Bytes& b) { Set32(b, BmpHeight, 2); })},
      {"BmpRle8DeltaPastTheEnd", KitFormatBmp, Bent(Bmp(rle8), [](Bytes& b) {
         // Escape 0, 2 is a delta: move 0 right and 200 up, far past the 4 rows; it replaces the
         // bottom row's first packet.
         const std::uint8_t delta[] = {0, 2, 0, 200};
         std::copy(delta, delta + 4, b.begin() + BmpPalette + 16);
       })},
      {"BmpRle8WithoutEnd", KitFormatBmp, Bent(Bmp(rle8), [](Bytes& b) { b.resize(b.size() - 2); })},
      {"BmpRle8OnTopDownRows", KitFormatBmp, Bent(Bmp(rle8), [](Bytes& b) { Set32(b, BmpHeight, std::uint32_t(-4)); })},
      {"BmpRleOf24Bits", KitFormatBmp, Bent(Bmp({24, 0, false, 40, {}}), [](Bytes& b) { Set32(b, 30, 1); })},
      {"BmpIndexPastAShortPalette", KitFormatBmp, Bent(Bmp({8, 0, false, 40, {}}), [](Bytes& b) {
         Set32(b, BmpColoursUsed, 2);  // pixels use indices up to 3
       })},
      {"BmpPaletteLongerThanTheFile", KitFormatBmp, Bent(Bmp({8, 0, false, 40, {}}), [](Bytes& b) {
         // 256 entries of 4 bytes want 1024 bytes, but the file ends 100 bytes into the palette.
         Set32(b, BmpColoursUsed, 256);
         b.resize(BmpPalette + 100);
       })},
      {"BmpPaletteAboveItsBits", KitFormatBmp, Bent(Bmp({4, 0, false, 40, {}}), [](Bytes& b) { Set32(b, BmpColoursUsed, 17); })},
      {"BmpDataPastTheFile", KitFormatBmp, Bent(Bmp({24, 0, false, 40, {}}), [](Bytes& b) { Set32(b, 10, 0xFFFFFFF0u); })},
      {"BmpHeaderSizeHuge", KitFormatBmp, Bent(Bmp({24, 0, false, 40, {}}), [](Bytes& b) { Set32(b, 14, 0xFFFFFFFFu); })},
      {"BmpHeaderSizeShort", KitFormatBmp, Bent(Bmp({24, 0, false, 40, {}}), [](Bytes& b) { Set32(b, 14, 20); })},
      {"BmpBitsSeven", KitFormatBmp, Bent(Bmp({24, 0, false, 40, {}}), [](Bytes& b) { Set16(b, 28, 7); })},
      {"BmpSplitMask", KitFormatBmp, Bmp({32, 3, false, 40, {0xF0F0, 0xFF0000, 0xFF000000, 0}})},
      {"PngHugeChunkLength", KitFormatPng, Bent(PngWithSize(9, 4), [](Bytes& b) { SetBig32(b, 8, 0xFFFFFFF0u); })},
      {"PngBrokenChecksum", KitFormatPng, Bent(PngWithSize(9, 4), [](Bytes& b) { b[29] ^= 1; })},
      {"PngWiderThanTheCeiling", KitFormatPng, PngWithSize(KitMaxSide + 1, 1)},
      {"PngAboveThePixelCeiling", KitFormatPng, PngWithSize(4097, 4097)},
      {"PngTooLittleImageData", KitFormatPng, PngWithSize(9, 400)},
      {"PngSignatureOnly", KitFormatPng, Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"JpegZeroHeight", KitFormatJpeg, JpegWithSize(16, 0)},
      {"JpegAboveThePixelCeiling", KitFormatJpeg, JpegWithSize(65000, 65000)},
      {"JpegSoiOnly", KitFormatJpeg, Bytes{0xFF, 0xD8}},
      {"JpegGarbageAfterSoi", KitFormatJpeg, Bytes{0xFF, 0xD8, 0x12, 0x34, 0x56, 0xFF, 0xC0, 0x00, 0x02}},
  };
}

// Every case must decode with both sides zero.
TEST(KitHostile, BentFilesGiveSizeZero) {
  for (const HostileCase& c : HostileCases()) {
    EXPECT_FALSE(Decodes(c.Data, c.Format)) << c.Name;
  }
}

TEST(KitHostile, BmpRle8RunPastTheRowIsCutAtTheRowEnd) {
  // The bottom row's first run, of index 3, made 30 pixels long: it fills
  // the row, and the rest of the row's data goes past its end.
  fixtures::Picture picture = fixtures::Sample(fixtures::FullColours());
  // The bottom row is 3, 3, 2, 2, 3, 0, 1, 2, 3 and its first packet, a run of 2 of index 3,
  // starts at BmpPalette + 16; its count becomes 30.
  Bytes bytes = Bent(Bmp({8, 1, false, 40, {}}), [](Bytes& b) { b[BmpPalette + 16] = 30; });
  KitImage image(bytes.data(), bytes.size(), KitFormatBmp);
  ASSERT_EQ(image.Width(), picture.Width);
  ASSERT_EQ(image.Height(), picture.Height);
  for (std::uint32_t r = 0; r < picture.Height; ++r)
    for (std::uint32_t x = 0; x < picture.Width; ++x) {
      // r counts from the top; the last row must be all colour 3, every other row as drawn.
      fixtures::Rgba want = picture.Colours[r + 1 == picture.Height ? 3 : picture.IndexAt(x, r)];
      // With false as the third argument the test reads picture row r at y = Height - 1 - r, so
      // the top row is y = 3.
      KitPixel got = image.PixelColor(std::int32_t(x), std::int32_t(picture.Height - 1 - r), false);
      // Alpha is zeroed on both sides: the BMP palette has 0 in each fourth byte, so only colour
      // is compared.
      EXPECT_EQ(fixtures::Rgba({got.Red, got.Green, got.Blue, 0}), fixtures::Rgba({want.R, want.G, want.B, 0}))
          << "x " << x << " row " << r;
    }
}

TEST(KitHostile, NoiseEndsCleanlyInEveryFormat) {
  std::uint32_t state = 12345;
  for (int round = 0; round < 200; ++round) {
    // Lengths 1, 8, 15 and so on up to 1394 across the 200 rounds.
    Bytes noise(std::size_t(1 + round * 7));
    // A linear congruential step keeping only the top 8 bits; state carries over, so every round
    // gets new bytes.
    for (std::uint8_t& b : noise) b = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
    for (int format : {KitFormatBmp, KitFormatJpeg, KitFormatPng, KitFormatTga}) {
      // Noise after a real signature goes a little deeper.
      Bytes signed_ = noise;
      // TGA gets no signature, so for it both calls see the same bytes.
      if (format == KitFormatPng) signed_.insert(signed_.begin(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
      if (format == KitFormatJpeg) signed_.insert(signed_.begin(), {0xFF, 0xD8, 0xFF});
      if (format == KitFormatBmp) signed_.insert(signed_.begin(), {'B', 'M'});
      // Results are ignored: raw noise and noise behind a signature must both just finish.
      Decodes(noise, format);
      Decodes(signed_, format);
    }
  }
}

}  // namespace
