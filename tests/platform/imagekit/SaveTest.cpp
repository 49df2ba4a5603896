// Filling an image from a pixel array and saving it: every saved file is read
// back by a decoder that is not the kit's own (stb_image for BMP and TGA,
// libpng, libjpeg-turbo).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ImageKit.h"
#include "platform/imagekit/Fixtures.h"
#include "support/TempFolder.h"

namespace {

using fixtures::Rgba;

using fixtures::ReadBack;
using fixtures::ReadWithStb;

// Begins reading with libpng's simplified API and returns an empty ReadBack (width 0) if the file
// cannot be opened or parsed; whether the file itself had alpha is recorded before the output
// format is forced to RGBA.
ReadBack ReadWithLibpng(const std::string& path) {
  ReadBack result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  result.Alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // PNG_IMAGE_SIZE below sizes the buffer from this format, so it must be set first; RGBA gives
  // four bytes a pixel whatever the file stores.
  image.format = PNG_FORMAT_RGBA;
  result.Pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng work out the stride itself; on failure a fresh ReadBack is
  // returned so the partly filled buffer is dropped and the width stays 0.
  if (!png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr)) return ReadBack();
  result.Width = int(image.width);
  result.Height = int(image.height);
  return result;
}

// Returns an empty ReadBack only when the file cannot be opened; with jpeg_std_error a fatal
// decoding error ends the process through libjpeg's default error exit instead of returning.
ReadBack ReadWithLibjpeg(const std::string& path) {
  ReadBack result;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return result;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // JCS_EXT_RGBA is a libjpeg-turbo extension that makes every output row four bytes a pixel, the
  // same layout libpng fills above; Alpha is left false.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  result.Width = int(info.output_width);
  result.Height = int(info.output_height);
  result.Pixels.resize(std::size_t(result.Width) * result.Height * 4);
  // One scanline at a time, each written at its own row offset: with width 32, scanline 5 starts
  // at byte 5 * 32 * 4 = 640.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &result.Pixels[std::size_t(info.output_scanline) * result.Width * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Finish and destroy come before the file is closed, since the stdio source reads from it.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return result;
}

// Each test gets its own temporary folder, so names such as shot.tga do not clash between tests.
class KitSave : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (folder / name).string(); }

  testsupport::TempFolder folder{"tarn-imagekit"};
};

// A 5 x 3 array as the screenshot writers pass it: B, G, R, A bytes, array
// row 0 the bottom row of the picture.
std::vector<std::uint8_t> ScreenshotArray(std::uint32_t width, std::uint32_t height) {
  // Worked value: x 4, row 2 gives blue 200, green 200, red 95, alpha 200; widths up to 5 and
  // heights up to 3 keep every byte under 256 without wrapping.
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t row = 0; row < height; ++row)
    for (std::uint32_t x = 0; x < width; ++x) {
      pixels.push_back(std::uint8_t(x * 50));         // blue
      pixels.push_back(std::uint8_t(row * 100));      // green
      pixels.push_back(std::uint8_t(255 - x * 40));   // red
      pixels.push_back(std::uint8_t(60 + row * 70));  // alpha
    }
  return pixels;
}

// The array's pixel at picture row r from the top, as R, G, B, A.
Rgba ArrayPixel(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height,
                std::uint32_t x, std::uint32_t rowFromTop) {
  // Rows are flipped because array row 0 is the bottom: with height 3, rowFromTop 0 reads array
  // row 2; B and R are swapped into R, G, B, A order.
  const std::uint8_t* p = &pixels[(std::size_t(height - 1 - rowFromTop) * width + x) * 4];
  return {p[2], p[1], p[0], p[3]};
}

// KeepsAlpha is what the reader should report after a save; when false the expected alpha is 255.
struct SaveCase {
  const char* Name;
  int Format;
  ReadBack (*Read)(const std::string&);
  bool KeepsAlpha;
};

// Shared by the alpha and the opaque tests; only the lossless formats appear, JPEG is tested on
// its own.
const SaveCase SaveCases[] = {
    {"Bmp", KitFormatBmp, ReadWithStb, false},
    {"Tga", KitFormatTga, ReadWithStb, true},
    {"Png", KitFormatPng, ReadWithLibpng, true},
};

TEST_F(KitSave, LosslessFormatsReadBackUprightWithTheirAlpha) {
  const std::uint32_t w = 5, h = 3;
  std::vector<std::uint8_t> pixels = ScreenshotArray(w, h);
  KitImage image(KitFormatNone);
  // Flip false keeps the array's bottom-up row order; 32 bits a pixel is what makes the image
  // report an alpha colour type.
  ASSERT_TRUE(image.FillFromArray(pixels.data(), w, h, 32, w * 4, false));
  EXPECT_EQ(image.ColorType(), KitColorTypeAlpha);
  for (const SaveCase& c : SaveCases) {
    SCOPED_TRACE(c.Name);
    std::string path = Path(std::string("shot.") + c.Name);
    ASSERT_TRUE(image.Save(path.c_str(), c.Format));
    ReadBack back = c.Read(path);
    ASSERT_EQ(back.Width, int(w));
    ASSERT_EQ(back.Height, int(h));
    EXPECT_EQ(back.Alpha, c.KeepsAlpha);
    for (std::uint32_t r = 0; r < h; ++r)
      for (std::uint32_t x = 0; x < w; ++x) {
        Rgba want = ArrayPixel(pixels, w, h, x, r);
        if (!c.KeepsAlpha) want.A = 255;
        EXPECT_EQ(back.At(int(x), int(r)), want) << "x " << x << " row " << r;
      }
  }
}

// Pixels are compared only within a tolerance, at points away from the quadrant edges.
TEST_F(KitSave, JpegReadsBackUprightWithinItsLoss) {
  // Quadrants of 16 x 16, so that the compression keeps them flat.
  const std::uint32_t w = 32, h = 32;
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t row = 0; row < h; ++row)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The row is turned to a row from the top before halving, so the array, stored bottom-up,
      // holds the same picture the checks below ask for by row from the top.
      Rgba c = fixtures::JpegQuadrant(x / 2, (h - 1 - row) / 2, false);
      pixels.insert(pixels.end(), {c.B, c.G, c.R, 255});
    }
  KitImage image;
  ASSERT_TRUE(image.FillFromArray(pixels.data(), w, h, 32, w * 4, false));
  std::string path = Path("shot.jpg");
  ASSERT_TRUE(image.Save(path.c_str(), KitFormatJpeg));
  ReadBack back = ReadWithLibjpeg(path);
  ASSERT_EQ(back.Width, int(w));
  ASSERT_EQ(back.Height, int(h));
  // 4 and 27 lie well inside the first and second 16-pixel quadrants along each axis, away from
  // the edges where compression blurs.
  for (int r : {4, 27})
    for (int x : {4, 27}) {
      Rgba want = fixtures::JpegQuadrant(std::uint32_t(x) / 2, std::uint32_t(r) / 2, false);
      Rgba got = back.At(x, r);
      EXPECT_NEAR(got.R, want.R, 12) << "x " << x << " row " << r;
      EXPECT_NEAR(got.G, want.G, 12) << "x " << x << " row " << r;
      EXPECT_NEAR(got.B, want.B, 12) << "x " << x << " row " << r;
    }
}

// The source is a 24-bit BMP, so every saved format should read back with no alpha.
TEST_F(KitSave, PictureWithoutAlphaSavesWithoutIt) {
  fixtures::Picture picture = fixtures::Sample(fixtures::FullColours());
  std::vector<std::uint8_t> bmp = fixtures::MakeBmp(picture, {24, 0, false, 40, {}});
  KitImage image(bmp.data(), bmp.size(), KitFormatBmp);
  ASSERT_EQ(image.Width(), picture.Width);
  for (const SaveCase& c : SaveCases) {
    SCOPED_TRACE(c.Name);
    std::string path = Path(std::string("opaque.") + c.Name);
    ASSERT_TRUE(image.Save(path.c_str(), c.Format));
    ReadBack back = c.Read(path);
    ASSERT_EQ(back.Width, int(picture.Width));
    EXPECT_FALSE(back.Alpha);
    // Two sample pixels are compared with the source forced opaque.
    EXPECT_EQ(back.At(8, 0), fixtures::Opaque(picture.At(8, 0)));
    EXPECT_EQ(back.At(0, 3), fixtures::Opaque(picture.At(0, 3)));
  }
}

TEST_F(KitSave, WindowsFormPathGoesThroughTheFileLayer) {
  std::vector<std::uint8_t> pixels = ScreenshotArray(2, 2);
  KitImage image;
  ASSERT_TRUE(image.FillFromArray(pixels.data(), 2, 2, 32, 8, false));
  // Backslashes replace every slash; the read below uses the slash form, so the file is found only
  // if Save accepted the backslash path.
  std::string windowsForm = Path("shot.tga");
  for (char& ch : windowsForm)
    if (ch == '/') ch = '\\';
  ASSERT_TRUE(image.Save(windowsForm.c_str(), KitFormatTga));
  EXPECT_EQ(ReadWithStb(Path("shot.tga")).Width, 2);
}

// Each refusal is also checked on disk: no file may appear for an empty image, a format outside
// the save cases, a folder that does not exist or a null path.
TEST_F(KitSave, NothingIsWrittenForAnEmptyImageOrAnotherFormat) {
  std::vector<std::uint8_t> pixels = ScreenshotArray(2, 2);
  KitImage filled;
  ASSERT_TRUE(filled.FillFromArray(pixels.data(), 2, 2, 32, 8, false));
  KitImage empty;
  EXPECT_FALSE(empty.Save(Path("empty.png").c_str(), KitFormatPng));
  EXPECT_FALSE(std::filesystem::exists(Path("empty.png")));
  for (int format : {int(KitFormatNone), 2, 5, 8, -1}) {
    EXPECT_FALSE(filled.Save(Path("other.bin").c_str(), format)) << format;
    EXPECT_FALSE(std::filesystem::exists(Path("other.bin"))) << format;
  }
  EXPECT_FALSE(filled.Save(Path("missing/folder/shot.png").c_str(), KitFormatPng));
  EXPECT_FALSE(filled.Save(nullptr, KitFormatPng));
}

// The four padding bytes of each row hold 0xEE, so reading with the wrong row length would show up
// in the colours.
TEST(KitFill, FlipAndRowLength) {
  // Two rows of three pixels, each row 16 bytes long (4 bytes of padding).
  std::vector<std::uint8_t> pixels(32, 0xEE);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = &pixels[row * 16 + x * 4];
      p[0] = std::uint8_t(row);  // blue tells the array row
      p[1] = std::uint8_t(x);    // green the column
      p[2] = 7;
      p[3] = std::uint8_t(100 + row);
    }
  for (bool flip : {false, true}) {
    KitImage image;
    ASSERT_TRUE(image.FillFromArray(pixels.data(), 3, 2, 32, 16, flip));
    // Bit depth is 24 even for this 32-bit array; the alpha is reported through the colour type
    // instead.
    EXPECT_EQ(image.BitDepth(), 24u);
    EXPECT_EQ(image.ColorType(), KitColorTypeAlpha);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // Worked value: with flip true, y 0 reads array row 1, so blue is 1 and alpha 101.
        int arrayRow = flip ? 1 - y : y;
        KitPixel p = image.PixelColor(x, y, true);
        EXPECT_EQ(p.Blue, arrayRow) << "flip " << flip;
        EXPECT_EQ(p.Green, x);
        EXPECT_EQ(p.Red, 7);
        EXPECT_EQ(p.Alpha, 100 + arrayRow);
      }
  }
}

// The first fill sets every byte to 9, so red 9 at (1, 1) after each refused call shows the old
// pixels are still there.
TEST(KitFill, RefusedArraysLeaveTheImageAsItWas) {
  std::vector<std::uint8_t> pixels(64, 9);
  KitImage image;
  ASSERT_TRUE(image.FillFromArray(pixels.data(), 2, 2, 32, 8, false));
  struct Refused {
    const std::uint8_t* Pixels;
    std::uint32_t Width, Height, Bits, RowBytes;
  };
  // Refused in turn: a null array, 24 bits, a row length of 7 where 8 are needed, zero width, zero
  // height and a width past KitMaxSide.
  const Refused refused[] = {
      {nullptr, 2, 2, 32, 8},  {pixels.data(), 2, 2, 24, 6},          {pixels.data(), 2, 2, 32, 7},
      {pixels.data(), 0, 2, 32, 8}, {pixels.data(), 2, 0, 32, 8},
      {pixels.data(), KitMaxSide + 1, 1, 32, (KitMaxSide + 1) * 4},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(image.FillFromArray(r.Pixels, r.Width, r.Height, r.Bits, r.RowBytes, false));
    EXPECT_EQ(image.Width(), 2u);
    EXPECT_EQ(image.Height(), 2u);
    EXPECT_EQ(image.PixelColor(1, 1, true).Red, 9);
  }
}

}  // namespace
