/*
 * Shared setup for the picture tests. Each test binds the engine to a 64 x 48 32-bit back buffer
 * on the recording device, clears the record so the binding's own calls are not counted, and
 * unbinds in TearDown. The helpers write PNG or BMP files for the loaders to read.
 */
#include "PictureFixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ImageKit.h"

void PictureTest::SetUp() {
  backBuffer = directDraw.MakeBackBuffer(64, 48, 32, 0xFF0000, 0xFF00, 0xFF);
  TarnGraphicDX::BindDevice(&directDraw, &device, backBuffer, 64, 48);
  device.ClearRecord();
}

void PictureTest::TearDown() {
  TarnGraphicDX::UnbindDevice(true);
}

std::string PictureTest::WritePicture(const std::string& name, int width, int height,
                                      const std::vector<std::uint32_t>& argb) {
  // The kit takes blue, green, red, alpha bytes with row 0 at the bottom.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = argb[static_cast<std::size_t>(y) * width + x];
      // Row y is stored at row height - 1 - y, so with a height of 2 the top row is stored second.
      std::uint8_t* p = &bytes[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      p[3] = c >> 24;
    }
  KitImage image(KitFormatNone);
  EXPECT_TRUE(image.FillFromArray(bytes.data(), width, height, 32, width * 4, false));
  const std::string path = folder.string() + "/" + name;
  // Any name that contains ".bmp" anywhere is saved as BMP; every other name is saved as PNG.
  const bool bmp = name.find(".bmp") != std::string::npos;
  EXPECT_TRUE(image.Save(path.c_str(), bmp ? KitFormatBmp : KitFormatPng));
  return path;
}

std::string PictureTest::WriteFilled(const std::string& name, int width, int height, std::uint32_t argb) {
  return WritePicture(name, width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb));
}

WorldPoint Apply(const D3DMATRIX& m, float x, float y) {
  // z and the third row are ignored, because every drawn point has z 0.
  return {x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42};
}
