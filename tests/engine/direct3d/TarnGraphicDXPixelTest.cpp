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
#include "engine/opengl/DamagedFiles.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"
#include "support/TempFolder.h"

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
    // The small copy drawn for the shot is gone again.
    EXPECT_EQ(BackPixel(170, 150), 0xFF0000u);
    EXPECT_EQ(BackPixel(100, 60), 0x00FF00u);
  }
}

// Every byte of the back buffer, row after row, without the rows' padding.
std::vector<std::uint8_t> BackBufferBytes(IDirectDrawSurface7* back) {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = 124;
  std::vector<std::uint8_t> bytes;
  if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return bytes;
  const std::size_t row = desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    const auto* p = static_cast<const std::uint8_t*>(desc.lpSurface) + y * desc.lPitch;
    bytes.insert(bytes.end(), p, p + row);
  }
  back->Unlock(nullptr);
  return bytes;
}

DWORD RenderState(IDirect3DDevice7* device, D3DRENDERSTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  device->GetRenderState(state, &value);
  return value;
}

// Scaled or not, at either depth, a screenshot leaves the back buffer holding
// the frame it held, every byte of it, and leaves the blend pair that later
// untextured draws and the fade take as the last picture left it.
TEST_F(PixelTest, ScreenshotsLeaveTheFrameAndTheBlendPairAsTheyWere) {
  const struct {
    int bits, width, height;
  } cases[] = {{32, 0, 0}, {32, 320, 240}, {32, 800, 600}, {16, 0, 0}, {16, 160, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " + std::to_string(c.height));
    window = std::make_unique<TarnWindowDX>(false);
    OpenAt(c.bits);
    window->SetBackgroundColor(0.25f, 0.5f, 0.75f, 0.5f);  // an alpha byte of its own
    window->SetView(0, 0, 0, 1, true);
    DrawBands();
    std::uint32_t white = 0xFFFFFFFFu;
    TarnGraphicDX eraser;
    ASSERT_TRUE(eraser.CreateFromPixels(&white, 1, 1, false));
    eraser.SetBlendMode(BlendErase);
    eraser.CopyRegion(0, 0, 1, 1, 5, 5, false, false);  // unblended, but its pair is sent
    const std::vector<std::uint8_t> before = BackBufferBytes(window->BackBuffer);
    ASSERT_FALSE(before.empty());

    TarnGraphicDX unused;
    const std::string path = Path("kept.bmp");
    ASSERT_TRUE(unused.WriteScreenshot(path.c_str(), ScreenshotBMP, c.width, c.height));
    std::remove(path.c_str());
    EXPECT_TRUE(BackBufferBytes(window->BackBuffer) == before) << "the frame changed";
    EXPECT_EQ(RenderState(window->Device, D3DRENDERSTATE_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(RenderState(window->Device, D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(window->Device, D3DRENDERSTATE_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
  }
}

// A screenshot that writes no file says so: too large, an unknown format, a
// folder that is not there.
TEST_F(PixelTest, ScreenshotsThatWriteNoFileReportFalse) {
  OpenAt(32);
  TarnGraphicDX unused;
  EXPECT_FALSE(unused.WriteScreenshot(Path("huge.png").c_str(), ScreenshotPNG, 100000, 100000));
  struct {
    int code;
    std::string path;
  } cases[] = {{4, Path("none.png")},
               {7, Path("none.png")},
               {-1, Path("none.png")},
               {ScreenshotPNG, Path("missing/shot.png")},
               {ScreenshotTGA, Path("missing/shot.tga")}};
  for (const auto& c : cases)
    for (int size : {0, 320}) {
      EXPECT_FALSE(unused.WriteScreenshot(c.path.c_str(), c.code, size, size * 3 / 4)) << c.path << " " << c.code;
      EXPECT_EQ(access(c.path.c_str(), F_OK), -1) << c.path << " " << c.code;
    }
  const std::string written = Path("written.png");
  EXPECT_TRUE(unused.WriteScreenshot(written.c_str(), ScreenshotPNG, 0, 0));
  EXPECT_EQ(access(written.c_str(), F_OK), 0);
  std::remove(written.c_str());
}

// A file that gives no picture (cut short, text, another format under the
// name) fails the load on the real DirectDraw too, leaving no texture.
TEST_F(PixelTest, DamagedFilesDoNotLoad) {
  OpenAt(32);
  testsupport::TempFolder folder{"tarn-d3d-damaged"};
  const damaged::Files files = damaged::Make(folder.path());
  TarnGraphicDX picture;
  for (const damaged::File& good : files.good) {
    EXPECT_TRUE(picture.LoadImageFile(good.path.c_str(), true, true)) << good.name;
    EXPECT_EQ(picture.Width(), damaged::Width) << good.name;
  }
  for (const damaged::File& file : files.damaged)
    for (bool highQuality : {true, false}) {
      ASSERT_TRUE(picture.LoadImageFile(files.good[0].path.c_str(), highQuality, true));
      EXPECT_FALSE(picture.LoadImageFile(file.path.c_str(), highQuality, true)) << file.name;
      EXPECT_EQ(picture.Texture, nullptr) << file.name;
      EXPECT_EQ(picture.Width(), 0) << file.name;
      EXPECT_EQ(picture.Height(), 0) << file.name;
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

// Opaque black in BlendDestAlpha over grey copied from texels of alpha 0.25
// leaves the grey as it was: the frame has no destination alpha (the OpenGL
// back end's frame neither).
TEST_F(PixelTest, DestinationAlphaBlendsAsOne) {
  OpenAt(32);
  std::uint32_t grey[4], black[4];
  for (auto& word : grey) word = 0x40808080u;
  for (auto& word : black) word = 0xFF000000u;
  TarnGraphicDX under, over;
  ASSERT_TRUE(under.CreateFromPixels(grey, 2, 2, true));
  ASSERT_TRUE(over.CreateFromPixels(black, 2, 2, true));
  under.CopyRegion(0, 0, 2, 2, 20, 20, false, false);
  over.SetBlendMode(BlendDestAlpha);
  over.BlendRegion(0, 0, 2, 2, 20, 20, false, false);
  EXPECT_EQ(BackPixel(20, 20), 0x808080u);
}

}  // namespace
