// Back-buffer captures and textures from caller pixels, against the
// recording device and back buffers of each depth.
#include <cstring>
#include <vector>

#include "PictureFixture.h"

namespace {

using FakeDX::Call;

// Each Bind replaces the fixture's 64 x 48 binding with a 3 x 2 buffer of the chosen depth and
// channel masks.
class CaptureTest : public PictureTest {
 protected:
  // Binds a back buffer of the given format, 3 x 2 pixels.
  FakeDX::Surface* Bind(int bits, DWORD r, DWORD g, DWORD b) {
    FakeDX::Surface* buffer = directDraw.MakeBackBuffer(3, 2, bits, r, g, b);
    TarnGraphicDX::BindDevice(&directDraw, &device, buffer, 3, 2);
    device.ClearRecord();
    return buffer;
  }
};

struct Seen {
  int x, y, red, green, blue;
};
// Each call of Record appends here; tests clear it first because it outlives each test.
std::vector<Seen> seen;

void Record(std::int32_t x, std::int32_t y, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
  seen.push_back({x, y, *r, *g, *b});
}
// Overflow writes a red value far outside the byte range and Swap exchanges red and blue, to show
// that changes made by a callback reach the texture.
void Overflow(std::int32_t, std::int32_t, std::int32_t* r, std::int32_t*, std::int32_t*) { *r = 300; }
void Swap(std::int32_t, std::int32_t, std::int32_t* r, std::int32_t*, std::int32_t* b) { std::swap(*r, *b); }

TEST_F(CaptureTest, ThirtyTwoBitCaptureTopRowFirstAndOpaque) {
  FakeDX::Surface* buffer = Bind(32, 0xFF0000, 0xFF00, 0xFF);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) buffer->SetPixel32(x, y, 0x00102030u + static_cast<std::uint32_t>(x << 16 | y));
  TarnGraphicDX picture;
  picture.SetTransparentColor(true, 0x10, 0x20, 0x30);
  device.InScene = true;
  seen.clear();
  ASSERT_TRUE(picture.CaptureBackBuffer(Record));
  EXPECT_EQ(picture.Width(), 3.0f);
  EXPECT_EQ(picture.Height(), 2.0f);
  FakeDX::Surface* texture = directDraw.LastTexture();
  EXPECT_EQ(texture->Desc.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
  EXPECT_EQ(texture->Desc.ddsCaps.dwCaps2, DDSCAPS2_TEXTUREMANAGE);
  EXPECT_EQ(texture->Texel32(0, 0), 0xFF102030u);  // the key is not applied
  // Pixel (2, 1) comes through with its alpha forced to 0xFF.
  EXPECT_EQ(texture->Texel32(2, 1), 0xFF122031u);
  ASSERT_EQ(seen.size(), 6u);
  // The callbacks run row by row, left to right within each row.
  const int order[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].x, order[i][0]);
    EXPECT_EQ(seen[i].y, order[i][1]);
  }
  EXPECT_EQ(seen[5].red, 0x12);
  EXPECT_EQ(seen[5].blue, 0x31);
  EXPECT_FALSE(texture->Locked);
  EXPECT_FALSE(buffer->Locked);
  EXPECT_EQ(device.CountCalls(Call::PreLoad), 0);
  // The scene is ended for the read and begun again.
  ASSERT_GE(device.Calls.size(), 2u);
  EXPECT_EQ(device.Calls.front().kind, Call::EndScene);
  EXPECT_EQ(device.Calls.back().kind, Call::BeginScene);
  EXPECT_TRUE(device.InScene);
}

TEST_F(CaptureTest, SixteenBitWhiteReadsShortOfFull) {
  const struct {
    DWORD r, g, b;
    std::uint16_t white;
    std::uint32_t texel;
  } formats[] = {{0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFF8FCF8u}, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0xFFF8F8F8u}};
  for (const auto& f : formats) {
    FakeDX::Surface* buffer = Bind(16, f.r, f.g, f.b);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) buffer->SetPixel16(x, y, f.white);
    TarnGraphicDX picture;
    ASSERT_TRUE(picture.CaptureFrontBuffer());
    EXPECT_EQ(directDraw.LastTexture()->Texel32(1, 1), f.texel) << std::hex << f.g;
  }
}

TEST_F(CaptureTest, CallbacksChangeTheStoredValues) {
  FakeDX::Surface* buffer = Bind(32, 0xFF0000, 0xFF00, 0xFF);
  buffer->SetPixel32(0, 0, 0x00112233u);
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.CaptureBackBuffer(Overflow));
  EXPECT_EQ(directDraw.LastTexture()->Texel32(0, 0) >> 16 & 0xFF, 44u);  // low 8 bits of 300
  ASSERT_TRUE(picture.CaptureBackBuffer(Swap));
  // Swap turns red 0x11 and blue 0x33 into red 0x33 and blue 0x11.
  EXPECT_EQ(directDraw.LastTexture()->Texel32(0, 0), 0xFF332211u);
  EXPECT_EQ(directDraw.LiveTextures(), 1);  // capturing twice leaves one texture
}

TEST_F(CaptureTest, OtherDepthsAndFailures) {
  Bind(24, 0xFF0000, 0xFF00, 0xFF);
  TarnGraphicDX picture;
  seen.clear();
  EXPECT_TRUE(picture.CaptureBackBuffer(Record));  // a texture, nothing read
  EXPECT_TRUE(seen.empty());
  directDraw.RefuseSurfaces = true;
  // A null callback is accepted; the failure comes from the refused surface, and the texture kept
  // from the earlier capture is given up as well.
  EXPECT_FALSE(picture.CaptureBackBuffer(nullptr));
  EXPECT_EQ(picture.Texture, nullptr);
  EXPECT_EQ(directDraw.LiveTextures(), 0);
  // Even a failed capture leaves the scene begun again.
  EXPECT_EQ(device.Calls.back().kind, Call::BeginScene);
  directDraw.RefuseSurfaces = false;
  directDraw.FailLocks = true;
  // With locks failing, the capture fails and no texture is left held.
  EXPECT_FALSE(picture.CaptureBackBuffer(nullptr));
  EXPECT_EQ(picture.Texture, nullptr);
  EXPECT_EQ(directDraw.LiveTextures(), 0);
}

TEST_F(CaptureTest, PixelsBecomeATextureWithRedAndBlueInPlace) {
  std::uint32_t pixels[6];
  const std::uint8_t first[4] = {255, 0, 0, 128};
  const std::uint8_t second[4] = {0, 0, 255, 128};
  std::memcpy(&pixels[0], first, 4);
  std::memcpy(&pixels[1], second, 4);
  for (int i = 2; i < 6; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
  const std::vector<std::uint32_t> before(pixels, pixels + 6);
  TarnGraphicDX picture;
  // The key matches the first pixel's colour, yet that pixel keeps its alpha of 128: the key is
  // not applied to pixels supplied by the caller.
  picture.SetTransparentColor(true, 255, 0, 0);
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 3, false));
  FakeDX::Surface* texture = directDraw.LastTexture();
  EXPECT_EQ(texture->Desc.ddpfPixelFormat.dwRGBBitCount, 32u);  // whatever highQuality says
  // The texture stores each pixel with its first and third bytes exchanged: 255, 0, 0, 128 becomes
  // 0, 0, 255, 128, and pixels 2 to 5 (bytes i, 0, 0, 255) read back as 0xFF0i0000.
  std::uint8_t bytes[4];
  std::memcpy(bytes, texture->Memory.data(), 4);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 128);
  EXPECT_EQ(texture->Texel32(1, 0), 0x800000FFu);
  EXPECT_EQ(texture->Texel32(0, 1), 0xFF020000u);  // row 1 is the buffer's second row
  // With a width of 2, the texel at (1, 2) is pixel 2 * 2 + 1 = 5.
  EXPECT_EQ(texture->Texel32(1, 2), 0xFF050000u);
  EXPECT_EQ(std::vector<std::uint32_t>(pixels, pixels + 6), before);  // only read
  EXPECT_EQ(picture.Width(), 2.0f);
  EXPECT_EQ(picture.Height(), 3.0f);
  EXPECT_EQ(picture.FileName[0], '\0');
  // Rebuilding from the pixels replaces the texture instead of adding a second one.
  picture.RefreshFromPixels();
  EXPECT_EQ(directDraw.LiveTextures(), 1);
}

TEST_F(CaptureTest, PixelsRefused) {
  std::uint32_t pixel = 0xFFFFFFFF;
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.CreateFromPixels(&pixel, 1, 1, true));
  IDirectDrawSurface7* kept = picture.Texture;
  // A null pixel pointer, a zero width and a negative height are each refused before the held
  // texture is touched.
  EXPECT_FALSE(picture.CreateFromPixels(nullptr, 1, 1, true));
  EXPECT_FALSE(picture.CreateFromPixels(&pixel, 0, 1, true));
  EXPECT_FALSE(picture.CreateFromPixels(&pixel, 1, -1, true));
  EXPECT_EQ(picture.Texture, kept);  // unchanged
  directDraw.RefuseSurfaces = true;
  // A refused surface, by contrast, costs the picture its old texture.
  EXPECT_FALSE(picture.CreateFromPixels(&pixel, 1, 1, true));
  EXPECT_EQ(picture.Texture, nullptr);
  directDraw.RefuseSurfaces = false;
  // With no device bound, creation fails.
  TarnGraphicDX::UnbindDevice(true);
  EXPECT_FALSE(picture.CreateFromPixels(&pixel, 1, 1, true));
}

}  // namespace
