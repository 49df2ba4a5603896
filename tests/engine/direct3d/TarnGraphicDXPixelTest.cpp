// Captures, screenshots and caller pixels through the software DirectDraw:
// the pixels that end up in textures and files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"

namespace {

// A texel of a picture's 32-bit texture as 0xAARRGGBB.
std::uint32_t Texel(TarnGraphicDX& picture, int x, int y) {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = 124;
  if (FAILED(picture.Texture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return 0xDEADBEEF;
  std::uint32_t t;
  std::memcpy(&t, static_cast<std::uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4, 4);
  picture.Texture->Unlock(nullptr);
  return t;
}

std::unique_ptr<KitImage> ReadPicture(const std::string& path, int format) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return nullptr;
  return std::make_unique<KitImage>(bytes.data(), bytes.size(), format);
}

class PixelTest : public WindowTest {
 protected:
  void OpenAt(int bits, bool x1r5g5b5 = false) {
    PlatformTest::SetDesktopMode(1280, 1024, bits, 60);
    PlatformTest::UseX1R5G5B5(x1r5g5b5);
    ASSERT_TRUE(Open());
    window->PresentFrame(false, true);
  }
  // Top band green, then red on the left half and blue on the right.
  void DrawBands() {
    TarnGraphicDX brush;
    brush.FillRectangle(0, 0, 320, 480, 1, 0, 0, 1);
    brush.FillRectangle(320, 0, 640, 480, 0, 0, 1, 1);
    brush.FillRectangle(0, 0, 640, 100, 0, 1, 0, 1);
  }
  std::string Path(const char* name) { return "/tmp/tarn-d3d-" + std::to_string(getpid()) + "-" + name; }
};

TEST_F(PixelTest, ThirtyTwoBitCaptureOfTheFrameBeingDrawn) {
  OpenAt(32);
  DrawBands();
  TarnGraphicDX picture;
  picture.SetTransparentColor(true, 255, 0, 0);
  ASSERT_TRUE(picture.CaptureFrontBuffer());
  EXPECT_EQ(picture.Width(), 640.0f);
  EXPECT_EQ(picture.Height(), 480.0f);
  EXPECT_EQ(Texel(picture, 0, 0), 0xFF00FF00u);     // the top-left pixel is texel (0, 0)
  EXPECT_EQ(Texel(picture, 10, 200), 0xFFFF0000u);  // opaque: the key is not applied
  EXPECT_EQ(Texel(picture, 630, 470), 0xFF0000FFu);
}

void WhiteOnly(std::int32_t, std::int32_t, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
  EXPECT_EQ(*r, 248);
  EXPECT_EQ(*b, 248);
  (void)g;
}

TEST_F(PixelTest, SixteenBitCapturesLeaveTheLowBitsEmpty) {
  const struct {
    bool x1r5g5b5;
    std::uint32_t white;
  } formats[] = {{false, 0xFFF8FCF8u}, {true, 0xFFF8F8F8u}};
  for (const auto& f : formats) {
    window = std::make_unique<TarnWindowDX>(false);
    OpenAt(16, f.x1r5g5b5);
    TarnGraphicDX brush;
    brush.FillRectangle(0, 0, 640, 480, 1, 1, 1, 1);
    TarnGraphicDX picture;
    ASSERT_TRUE(picture.CaptureBackBuffer(WhiteOnly));
    EXPECT_EQ(Texel(picture, 320, 240), f.white) << f.x1r5g5b5;
  }
}

struct Visit {
  int x, y;
};
std::vector<Visit> visits;
void SwapRedBlue(std::int32_t x, std::int32_t y, std::int32_t* r, std::int32_t*, std::int32_t* b) {
  visits.push_back({x, y});
  std::swap(*r, *b);
}

TEST_F(PixelTest, ACallbackSeesEveryPixelTopRowFirst) {
  OpenAt(32);
  DrawBands();
  TarnGraphicDX picture;
  visits.clear();
  ASSERT_TRUE(picture.CaptureBackBuffer(SwapRedBlue));
  ASSERT_EQ(visits.size(), 640u * 480u);
  EXPECT_EQ(visits[1].x, 1);
  EXPECT_EQ(visits[1].y, 0);
  EXPECT_EQ(visits[640].x, 0);
  EXPECT_EQ(visits[640].y, 1);
  EXPECT_EQ(Texel(picture, 10, 200), 0xFF0000FFu);
  EXPECT_EQ(Texel(picture, 630, 200), 0xFFFF0000u);
}

struct ShotFormat {
  int code, kit;
  const char* name;
  int tolerance;
};
const ShotFormat Formats[] = {{ScreenshotBMP, KitFormatBmp, "shot.bmp", 0},
                              {ScreenshotJPG, KitFormatJpeg, "shot.jpg", 12},
                              {ScreenshotTGA, KitFormatTga, "shot.tga", 0},
                              {ScreenshotPNG, KitFormatPng, "shot.png", 0}};

void ExpectColour(const KitImage& image, int x, int rowFromTop, std::uint32_t rgb, int tolerance) {
  const KitPixel p = image.PixelColor(x, static_cast<int>(image.Height()) - 1 - rowFromTop, false);
  EXPECT_NEAR(p.Red, static_cast<int>(rgb >> 16), tolerance) << x << "," << rowFromTop;
  EXPECT_NEAR(p.Green, static_cast<int>((rgb >> 8) & 0xFF), tolerance) << x << "," << rowFromTop;
  EXPECT_NEAR(p.Blue, static_cast<int>(rgb & 0xFF), tolerance) << x << "," << rowFromTop;
}

// Reads a saved shot of DrawBands' frame, scale times smaller than the screen.
void ExpectBandsIn(const std::string& path, const ShotFormat& f, int scale) {
  std::unique_ptr<KitImage> image = ReadPicture(path, f.kit);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 640u / scale);
  EXPECT_EQ(image->Height(), 480u / scale);
  ExpectColour(*image, 300 / scale, 20 / scale, 0x00FF00, f.tolerance);
  ExpectColour(*image, 20 / scale, 300 / scale, 0xFF0000, f.tolerance);
  ExpectColour(*image, 620 / scale, 460 / scale, 0x0000FF, f.tolerance);
  std::remove(path.c_str());
}

TEST_F(PixelTest, ScreenshotsAtFullSizeInEveryFormat) {
  OpenAt(32);
  DrawBands();
  TarnGraphicDX unused;
  for (const ShotFormat& f : Formats) {
    SCOPED_TRACE(f.name);
    const std::string path = Path(f.name);
    ASSERT_TRUE(unused.WriteScreenshot(path.c_str(), f.code, 0, 480));
    ExpectBandsIn(path, f, 1);
  }
  EXPECT_EQ(unused.Texture, nullptr);         // the picture itself is not used
  EXPECT_EQ(BackPixel(330, 300), 0x0000FFu);  // an unscaled shot leaves the frame
}

TEST_F(PixelTest, ScaledScreenshotsShrinkTheWholeFrame) {
  OpenAt(32);
  for (const ShotFormat& f : Formats) {
    SCOPED_TRACE(f.name);
    DrawBands();
    const std::string path = Path(f.name);
    TarnGraphicDX unused;
    ASSERT_TRUE(unused.WriteScreenshot(path.c_str(), f.code, 320, 240));
    ExpectBandsIn(path, f, 2);
    // The small copy stays in the top-left corner of the back buffer.
    EXPECT_EQ(BackPixel(170, 150), 0x0000FFu);
    EXPECT_EQ(BackPixel(100, 60), 0xFF0000u);  // was green before the shot
  }
}

TEST_F(PixelTest, UnknownScreenshotFormatsWriteNothing) {
  OpenAt(32);
  TarnGraphicDX unused;
  EXPECT_FALSE(unused.WriteScreenshot(Path("huge.png").c_str(), ScreenshotPNG, 100000, 100000));
  for (int code : {4, 7, -1}) {
    const std::string path = Path("none.png");
    EXPECT_TRUE(unused.WriteScreenshot(path.c_str(), code, 0, 0));
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << code;
  }
}

TEST_F(PixelTest, CallerPixelsDrawInTheirOwnColours) {
  OpenAt(32);
  std::uint32_t pixels[2];
  const std::uint8_t red[4] = {255, 0, 0, 128}, blue[4] = {0, 0, 255, 128};
  std::memcpy(&pixels[0], red, 4);
  std::memcpy(&pixels[1], blue, 4);
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 1, false));
  EXPECT_EQ(Texel(picture, 0, 0), 0x80FF0000u);
  EXPECT_EQ(Texel(picture, 1, 0), 0x800000FFu);
  picture.CopyRegion(0, 0, 2, 1, 100, 100, false, false);  // unblended: the colours as they are
  EXPECT_EQ(BackPixel(100, 100), 0xFF0000u);
  EXPECT_EQ(BackPixel(101, 100), 0x0000FFu);
}

}  // namespace
