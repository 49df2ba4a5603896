// The Direct3D picture's device binding, settings, texture selection and
// loading, against the recording device.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "PictureFixture.h"

namespace {

using FakeDX::Call;

// Binding must send exactly twenty state calls to a fresh device, in this order, and reset the
// static texture record. CurrentTexture is set to the back buffer first, so the nullptr check at
// the end shows that BindDevice cleared it and that it was not already empty.
TEST_F(PictureTest, BindingPutsTheTwentyDefaultStatesInOrder) {
  TarnGraphicDX::CurrentTexture = backBuffer;
  // A device of its own rather than the fixture's, so its record holds only what BindDevice sends.
  FakeDX::Device fresh;
  TarnGraphicDX::BindDevice(&directDraw, &fresh, backBuffer, 640, 480);
  // The kind is compared as well as the numbers, so a stage state sent where a render state
  // belongs fails even when state and value match.
  struct Expected {
    Call::Kind kind;
    DWORD state, value;
  };
  const Expected expected[] = {
      {Call::RenderState, 137, 0}, {Call::RenderState, 7, 0},   {Call::RenderState, 22, 1}, {Call::RenderState, 141, 1},
      {Call::StageState, 5, 2},    {Call::StageState, 6, 0},    {Call::StageState, 4, 4},   {Call::RenderState, 19, 5},
      {Call::RenderState, 20, 6},  {Call::StageState, 12, 3},   {Call::StageState, 13, 3},  {Call::StageState, 14, 3},
      {Call::StageState, 16, 1},   {Call::StageState, 17, 1},   {Call::RenderState, 4, 0},  {Call::RenderState, 15, 0},
      {Call::RenderState, 26, 0},  {Call::RenderState, 136, 1}, {Call::RenderState, 2, 0},  {Call::RenderState, 40, 0},
  };
  // ASSERT, not EXPECT: the loop below reads the first twenty records and would index past the end
  // if fewer were sent.
  ASSERT_EQ(fresh.Calls.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    // The position is streamed counting from 1, so a failure names the entry as a person counts
    // down the table.
    EXPECT_EQ(fresh.Calls[i].kind, expected[i].kind) << "state " << i + 1;
    EXPECT_EQ(fresh.Calls[i].state, expected[i].state) << "state " << i + 1;
    EXPECT_EQ(fresh.Calls[i].value, expected[i].value) << "state " << i + 1;
  }
  // Because the record is cleared, the first SelectTexture after a new binding always reaches the
  // device.
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, nullptr);
  // Device and screen size are static fields that every picture shares, so one binding serves all
  // of them.
  EXPECT_EQ(TarnGraphicDX::Device, &fresh);
  EXPECT_EQ(TarnGraphicDX::ScreenWidth, 640);
  EXPECT_EQ(TarnGraphicDX::ScreenHeight, 480);
}

// The size reads 0 until a load. Filter 1 and AddressMode 3 are the same values that
// SetSmoothing(false) and SetWrap(false) store, as the next test shows.
TEST_F(PictureTest, NewPictureHasTheDefaultSettings) {
  TarnGraphicDX picture;
  EXPECT_EQ(picture.FileName[0], '\0');
  EXPECT_EQ(picture.BlendSource, D3DBLEND_SRCALPHA);
  EXPECT_EQ(picture.BlendDest, D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(picture.Texture, nullptr);
  EXPECT_FALSE(picture.TintOn);
  EXPECT_EQ(picture.TintRed, 1.0f);
  EXPECT_EQ(picture.TintGreen, 1.0f);
  EXPECT_EQ(picture.TintBlue, 1.0f);
  EXPECT_EQ(picture.TintAlpha, 1.0f);
  EXPECT_EQ(picture.TransparentRed, 0);
  EXPECT_EQ(picture.TransparentGreen, 0);
  EXPECT_EQ(picture.TransparentBlue, 0);
  EXPECT_EQ(picture.DrawAlpha, 1.0f);
  EXPECT_EQ(picture.Filter, 1);
  EXPECT_EQ(picture.AddressMode, 3);
  EXPECT_FALSE(picture.HighQuality || picture.KeepAlpha || picture.TransparentOn || picture.RepeatWrap ||
               picture.Smoothing);
  EXPECT_EQ(picture.Width(), 0.0f);
  EXPECT_EQ(picture.Height(), 0.0f);
  EXPECT_TRUE(device.Calls.empty());  // the constructor does not touch the device
}

// The setters only store fields. The empty call record at the end shows that none of them reaches
// the device, so their effect waits for the next draw.
TEST_F(PictureTest, SettersStoreWhatTheNextDrawApplies) {
  TarnGraphicDX picture;
  const struct {
    int mode;
    int source, dest;
  } modes[] = {{0, 5, 7}, {2, 2, 6}, {3, 1, 6}, {4, 1, 6}, {-1, 1, 6}, {1, 5, 6}};
  for (const auto& m : modes) {
    picture.SetBlendMode(m.mode);
    EXPECT_EQ(picture.BlendSource, m.source) << "mode " << m.mode;
    EXPECT_EQ(picture.BlendDest, m.dest) << "mode " << m.mode;
  }
  // SetWrap switches AddressMode between 1 and 3 and also records RepeatWrap. SetSmoothing
  // switches Filter between 2 and 1.
  picture.SetWrap(true);
  EXPECT_EQ(picture.AddressMode, 1);
  EXPECT_TRUE(picture.RepeatWrap);
  picture.SetWrap(false);
  EXPECT_EQ(picture.AddressMode, 3);
  picture.SetSmoothing(true);
  EXPECT_EQ(picture.Filter, 2);
  picture.SetSmoothing(false);
  EXPECT_EQ(picture.Filter, 1);
  picture.SetTransparentColor(true, 1, 2, 3);
  EXPECT_TRUE(picture.TransparentOn);
  EXPECT_EQ(picture.TransparentRed, 1);
  EXPECT_EQ(picture.TransparentGreen, 2);
  EXPECT_EQ(picture.TransparentBlue, 3);
  // Turning the key off still stores the colour passed with it, as the blue of 6 shows.
  picture.SetTransparentColor(false, 4, 5, 6);
  EXPECT_FALSE(picture.TransparentOn);
  EXPECT_EQ(picture.TransparentBlue, 6);
  EXPECT_TRUE(device.Calls.empty());
}

// Each channel is clamped to 0..1: 2 becomes 1, -1 becomes 0 and 0.5 stays. An all-white request
// turns TintOn off but leaves the stored channels alone.
TEST_F(PictureTest, TintIsClampedAndTurnedOffByWhite) {
  TarnGraphicDX picture;
  picture.SetTint(2, -1, 0.5f, 1);
  EXPECT_TRUE(picture.TintOn);
  EXPECT_EQ(picture.TintRed, 1.0f);
  EXPECT_EQ(picture.TintGreen, 0.0f);
  EXPECT_EQ(picture.TintBlue, 0.5f);
  EXPECT_EQ(picture.TintAlpha, 1.0f);
  picture.SetTint(1, 1, 1, 1);
  EXPECT_FALSE(picture.TintOn);
  EXPECT_EQ(picture.TintGreen, 0.0f);  // the stored tint stays
  EXPECT_EQ(picture.TintBlue, 0.5f);
  // A NaN channel is neither clamped nor treated as white. The tint stays on and the NaN is stored
  // as given.
  picture.SetTint(std::numeric_limits<float>::quiet_NaN(), 1, 1, 1);
  EXPECT_TRUE(picture.TintOn);
  EXPECT_TRUE(std::isnan(picture.TintRed));
}

// SelectTexture reaches the device only when the picture's texture differs from the static
// CurrentTexture record.
TEST_F(PictureTest, SelectionReachesTheDeviceOnlyWhenTheTextureChanges) {
  TarnGraphicDX a, b;
  ASSERT_TRUE(a.LoadImageFile(WriteFilled("a.png", 4, 4, 0xFFFF0000).c_str(), true, false));
  ASSERT_TRUE(b.LoadImageFile(WriteFilled("b.png", 4, 4, 0xFF00FF00).c_str(), true, false));
  // The record is cleared after the loads, so the counts below see only the selections made here.
  device.ClearRecord();
  // Two UseRepeatWrap calls and one SelectTexture on the same texture send one SetTexture between
  // them.
  a.UseRepeatWrap();
  a.UseRepeatWrap();
  EXPECT_TRUE(a.SelectTexture());
  EXPECT_EQ(device.CountCalls(Call::SetTexture), 1);
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, a.Texture);
  EXPECT_EQ(a.AddressMode, 3);  // UseRepeatWrap leaves the wrap setting
  b.BlendRegion(0, 0, 4, 4, 0, 0, false, false);
  a.BlendRegion(0, 0, 4, 4, 0, 0, false, false);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].texture, b.Texture);
  EXPECT_EQ(Draws()[1].texture, a.Texture);
  // Drawing b and then a changes the texture twice, so the count goes from 1 to 3.
  EXPECT_EQ(device.CountCalls(Call::SetTexture), 3);
  // Releasing the texture or unbinding the device leaves the record; only a
  // new binding forgets it.
  IDirectDrawSurface7* const onDevice = a.Texture;
  a.Release();
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, onDevice);
  TarnGraphicDX::UnbindDevice(true);
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, onDevice);
  TarnGraphicDX::BindDevice(&directDraw, &device, backBuffer, 64, 48);
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, nullptr);
  // A refused texture is not recorded as current.
  EXPECT_TRUE(b.SelectTexture());
  IDirectDrawSurface7* const selected = b.Texture;
  // The reload gives b a new texture that differs from the recorded one, so the next selection
  // must go to the device, which is now set to refuse it.
  ASSERT_TRUE(b.LoadImageFile(WriteFilled("c.png", 4, 4, 0xFF0000FF).c_str(), true, false));
  device.RefuseTextures = true;
  // After the refusal the record still holds the surface selected before, so a later selection of
  // the new texture tries the device again.
  EXPECT_FALSE(b.SelectTexture());
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, selected);
}

// The texture matches the picture's size exactly, 300 x 200, not rounded up. It is left unlocked
// after the write and preloaded once.
TEST_F(PictureTest, LoadMakesATextureOfThePicturesOwnSize) {
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.LoadImageFile(WriteFilled("wide.png", 300, 200, 0xFF102030).c_str(), true, false));
  EXPECT_EQ(picture.Width(), 300.0f);
  EXPECT_EQ(picture.Height(), 200.0f);
  FakeDX::Surface* texture = directDraw.LastTexture();
  ASSERT_EQ(picture.Texture, texture);
  EXPECT_EQ(texture->Desc.dwWidth, 300u);
  EXPECT_EQ(texture->Desc.dwHeight, 200u);
  EXPECT_EQ(texture->Desc.dwFlags, 0x0010100Fu);
  EXPECT_EQ(texture->Desc.ddsCaps.dwCaps, DDSCAPS_TEXTURE);
  EXPECT_EQ(texture->Desc.ddsCaps.dwCaps2, DDSCAPS2_TEXTUREMANAGE);
  // The fake pads each row by 12 bytes. Texels written at y * width * 4 instead of y * lPitch
  // would therefore land in the wrong place.
  EXPECT_EQ(texture->Desc.lPitch, 300 * 4 + 12);  // the fake's own pitch
  EXPECT_FALSE(texture->Locked);
  EXPECT_EQ(device.CountCalls(Call::PreLoad), 1);
  picture.Release();
  EXPECT_EQ(picture.Texture, nullptr);
  // The fake counts references, and Release drops the picture's only one.
  EXPECT_EQ(texture->References, 0);
  EXPECT_EQ(picture.Width(), 300.0f);  // Release leaves the size
}

// One load and the pixel format its texture must get.
struct FormatCase {
  const char* file;
  bool highQuality, keepAlpha;
  DWORD bits, flags, alphaMask, redMask;
};

// High quality always gives 32 bits with an 8-bit alpha mask. Low quality gives 16 bits, with
// 4-bit alpha only when KeepAlpha is set and the file has alpha. Otherwise there is no alpha mask
// and the red mask is 0x7C00, which is five bits.
TEST_F(PictureTest, EachLoadPicksItsFormat) {
  const std::string alpha = WriteFilled("alpha.png", 2, 2, 0x80FFFFFF);
  const std::string plain = WriteFilled("plain.bmp", 2, 2, 0xFFFFFFFF);
  const FormatCase cases[] = {
      {"alpha", true, false, 32, 0x41, 0xFF000000, 0x00FF0000},  // high quality always has alpha
      {"plain", true, true, 32, 0x41, 0xFF000000, 0x00FF0000},
      {"alpha", false, true, 16, 0x41, 0xF000, 0x0F00},
      {"plain", false, true, 16, 0x40, 0, 0x7C00},
      {"alpha", false, false, 16, 0x40, 0, 0x7C00},
      {"plain", false, false, 16, 0x40, 0, 0x7C00},
  };
  for (const FormatCase& c : cases) {
    TarnGraphicDX picture;
    // The table names which file to load, so the same two pictures go through every combination.
    const std::string& file = std::string(c.file) == "alpha" ? alpha : plain;
    ASSERT_TRUE(picture.LoadImageFile(file.c_str(), c.highQuality, c.keepAlpha));
    const DDPIXELFORMAT& pf = directDraw.LastTexture()->Desc.ddpfPixelFormat;
    SCOPED_TRACE(std::string(c.file) + (c.highQuality ? " hq" : " lq") + (c.keepAlpha ? " keep" : ""));
    EXPECT_EQ(pf.dwRGBBitCount, c.bits);
    EXPECT_EQ(pf.dwFlags, c.flags);
    EXPECT_EQ(pf.dwRGBAlphaBitMask, c.alphaMask);
    EXPECT_EQ(pf.dwRBitMask, c.redMask);
    EXPECT_EQ(pf.dwFourCC, 0u);
    EXPECT_EQ(picture.HighQuality, c.highQuality);
    EXPECT_EQ(picture.KeepAlpha, c.keepAlpha);
    // FileName keeps the path as passed. The reload test below depends on this.
    EXPECT_STREQ(picture.FileName, file.c_str());
  }
}

// Every format puts the file's top row at texel row 0. In 4444 each channel keeps its top four
// bits: 0xFFFF0000 gives 0xFF00, and 0x8000FF00 gives A=8, G=F, so 0x80F0. The 1555 texels have
// five bits per colour, so red is 0x7C00 and magenta is 0x7C1F.
TEST_F(PictureTest, TexelsHoldThePictureTopRowFirst) {
  // Top row red and half-transparent green, bottom row blue and magenta.
  const std::string file = WritePicture("grid.png", 2, 2, {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0xFFFF00FF});
  TarnGraphicDX full, four, five;
  // The key is set before the loads because it is applied only while loading, as the next test
  // shows.
  for (TarnGraphicDX* p : {&full, &four, &five}) p->SetTransparentColor(true, 255, 0, 255);
  ASSERT_TRUE(full.LoadImageFile(file.c_str(), true, false));
  FakeDX::Surface* t32 = directDraw.LastTexture();
  ASSERT_TRUE(four.LoadImageFile(file.c_str(), false, true));
  FakeDX::Surface* t4444 = directDraw.LastTexture();
  ASSERT_TRUE(five.LoadImageFile(file.c_str(), false, false));
  FakeDX::Surface* t1555 = directDraw.LastTexture();

  EXPECT_EQ(t32->Texel32(0, 0), 0xFFFF0000u);
  EXPECT_EQ(t32->Texel32(1, 0), 0x8000FF00u);
  EXPECT_EQ(t32->Texel32(0, 1), 0xFF0000FFu);
  // A keyed texel is zero in every channel, not only in alpha.
  EXPECT_EQ(t32->Texel32(1, 1), 0u);  // keyed
  EXPECT_EQ(t4444->Texel16(0, 0), 0xFF00);
  EXPECT_EQ(t4444->Texel16(1, 0), 0x80F0);
  EXPECT_EQ(t4444->Texel16(1, 1), 0);
  EXPECT_EQ(t1555->Texel16(0, 0), 0x7C00);
  EXPECT_EQ(t1555->Texel16(1, 0), 0x03E0);  // alpha plays no part
  EXPECT_EQ(t1555->Texel16(1, 1), 0x7C1F);  // nor the key
}

TEST_F(PictureTest, OnlyTheExactKeyColourIsKeyedAndOnlyAtLoad) {
  const std::string file = WritePicture("near.png", 2, 1, {0xFFFE00FF, 0xFFFF00FF});
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, false));
  picture.SetTransparentColor(true, 255, 0, 255);
  EXPECT_EQ(directDraw.LastTexture()->Texel32(1, 0), 0xFFFF00FFu);  // set after the load: no change
  // The reload applies the key now set. 0xFFFE00FF is one step off the key in red, so it stays.
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, false));
  EXPECT_EQ(directDraw.LastTexture()->Texel32(0, 0), 0xFFFE00FFu);
  EXPECT_EQ(directDraw.LastTexture()->Texel32(1, 0), 0u);

  // A key with three different channels: each channel is compared with its
  // own, so red and blue exchanged, or one channel a step off, stay opaque.
  const std::uint32_t pixels[] = {0xFFC86432, 0xFF3264C8, 0xFFC96432, 0xFFC86532, 0xFFC86433, 0xFFC76432};
  const bool keyed[] = {true, false, false, false, false, false};
  const std::string mixed = WritePicture("mixed.png", 6, 1, std::vector<std::uint32_t>(pixels, pixels + 6));
  picture.SetTransparentColor(true, 0xC8, 0x64, 0x32);
  for (bool highQuality : {true, false}) {
    ASSERT_TRUE(picture.LoadImageFile(mixed.c_str(), highQuality, true));
    const FakeDX::Surface* texture = directDraw.LastTexture();
    // The alpha mask is checked first, so a zero texel below means keyed and not a format without
    // alpha.
    ASSERT_EQ(texture->Desc.ddpfPixelFormat.dwRGBAlphaBitMask, highQuality ? 0xFF000000u : 0xF000u);
    for (int x = 0; x < 6; ++x) {
      // A keyed texel reads as zero in both formats, so a whole-word zero test works for each.
      const bool clear = highQuality ? texture->Texel32(x, 0) == 0 : texture->Texel16(x, 0) == 0;
      EXPECT_EQ(clear, keyed[x]) << std::hex << pixels[x] << (highQuality ? " A8R8G8B8" : " A4R4G4B4");
    }
  }
}

// The old texture is released before the new file is tried, so a failure leaves no texture rather
// than the old one. The size changes only once a file has been read.
TEST_F(PictureTest, FailedLoads) {
  const std::string good = WriteFilled("good.png", 8, 4, 0xFFFFFFFF);
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.LoadImageFile(good.c_str(), true, false));
  FakeDX::Surface* old = directDraw.LastTexture();

  // A missing file: the old texture is already gone, the size stays.
  EXPECT_FALSE(picture.LoadImageFile((folder.string() + "/missing.png").c_str(), true, false));
  EXPECT_EQ(picture.Texture, nullptr);
  EXPECT_EQ(old->References, 0);
  EXPECT_EQ(picture.Width(), 8.0f);

  // The Direct3D copy finds only lower-case extensions.
  const std::string upper = WriteFilled("UPPER.PNG", 2, 2, 0xFFFFFFFF);
  EXPECT_FALSE(picture.LoadImageFile(upper.c_str(), true, false));

  // A refused surface: the new size is already set; no texture.
  const std::string other = WriteFilled("other.png", 3, 5, 0xFFFFFFFF);
  directDraw.RefuseSurfaces = true;
  EXPECT_FALSE(picture.LoadImageFile(other.c_str(), true, false));
  EXPECT_EQ(picture.Texture, nullptr);
  EXPECT_EQ(picture.Width(), 3.0f);
  EXPECT_EQ(picture.Height(), 5.0f);
  // Each refusal is switched off again, so every case below fails for its own reason alone.
  directDraw.RefuseSurfaces = false;

  // A refused lock: nothing written, no half-made texture kept.
  directDraw.FailLocks = true;
  EXPECT_FALSE(picture.LoadImageFile(other.c_str(), true, false));
  EXPECT_EQ(picture.Texture, nullptr);
  // No live textures means the surface made before the refused lock was released, and not merely
  // dropped from Texture.
  EXPECT_EQ(directDraw.LiveTextures(), 0);
  directDraw.FailLocks = false;

  // No device bound: false, and the file name is forgotten.
  TarnGraphicDX::UnbindDevice(true);
  // Clearing FileName means a later reload from the stored name has nothing to load.
  EXPECT_FALSE(picture.LoadImageFile(good.c_str(), true, false));
  EXPECT_EQ(picture.FileName[0], '\0');
}

// The stored FileName, HighQuality and KeepAlpha are passed straight back in. The argument and the
// destination are the same buffer, yet the name survives and the 4444 format is chosen again.
TEST_F(PictureTest, ReloadFromItsOwnFileNameKeepsTheFormat) {
  const std::string file = WriteFilled("again.png", 4, 2, 0x80FFFFFF);
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), false, true));
  ASSERT_TRUE(picture.LoadImageFile(picture.FileName, picture.HighQuality, picture.KeepAlpha));
  EXPECT_STREQ(picture.FileName, file.c_str());
  EXPECT_EQ(directDraw.LastTexture()->Desc.ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
}

// Nested folders of 40-character names are added until the folder path passes 300 characters, so
// the file path exceeds 263 characters and FileName must still hold it whole.
TEST_F(PictureTest, ALongNameLoadsWithoutOverrunningFileName) {
  std::string dir = folder.string();
  while (dir.size() < 300) {
    dir += "/" + std::string(40, 'd');
    std::filesystem::create_directory(dir);
  }
  const std::string file = dir + "/long.png";
  TarnGraphicDX picture;
  std::filesystem::copy_file(WriteFilled("short.png", 2, 2, 0xFFFFFFFF), file);
  ASSERT_GT(file.size(), 263u);
  EXPECT_TRUE(picture.LoadImageFile(file.c_str(), true, false));
  EXPECT_STREQ(picture.FileName, file.c_str());  // a deep folder's name is kept for the reload
  // A name past the path limit cannot be opened, and is not kept cut short.
  const std::string tooLong = dir + "/" + std::string(TarnGraphicDX::FileNameSize, 'n') + ".png";
  // The failed load clears FileName instead of keeping a truncated copy. BlendSource, which
  // follows FileName, keeps its default, so nothing was written past the buffer.
  EXPECT_FALSE(picture.LoadImageFile(tooLong.c_str(), true, false));
  EXPECT_EQ(picture.FileName[0], '\0');
  EXPECT_EQ(picture.BlendSource, D3DBLEND_SRCALPHA);  // the next field is intact
}

}  // namespace
