// The OpenGL picture's state and textures, on the recording driver.
#include <gtest/gtest.h>

#include "DamagedFiles.h"
#include "GLTestSupport.h"
#include "engine/Tarn.h"
#include "engine/TarnGraphicGL.h"
#include "platform/OpenGL.h"

namespace {

using GLTest::CallsNamed;
using GLTest::Rgba;
using GLTest::Texel;
using PlatformTest::GLTexture;

// Each test runs on the recording GL driver that GLTest::RecordingTest sets up, so textures, GL
// state and the calls made can be read back through the PlatformTest and GLTest helpers instead of
// a real display.
class PictureTest : public GLTest::RecordingTest {};

TEST_F(PictureTest, ScreenSizeTurnsOnTexturingAndFlatShading) {
  // SetScreenSize stores the size in the static ScreenWidth and ScreenHeight shared by every
  // picture, and also switches on 2D texturing and flat shading in the current GL state.
  TarnGraphicGL::SetScreenSize(800, 600, 16);
  EXPECT_EQ(TarnGraphicGL::ScreenWidth, 800);
  EXPECT_EQ(TarnGraphicGL::ScreenHeight, 600);
  EXPECT_TRUE(PlatformTest::GLState().texture2D);
  EXPECT_EQ(PlatformTest::GLState().shadeModel, GL_FLAT);
}

TEST_F(PictureTest, NewPictureStartsEmptyWithAlphaBlending) {
  // A fresh picture holds no texture (name 0) and has zero size. It blends by source alpha over
  // one minus source alpha, and has tint, colour key and repeat wrap off. With the screen size
  // set, its construction shows no message box.
  TarnGraphicGL picture;
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_EQ(picture.TextureName, 0u);
  EXPECT_EQ(picture.BlendSource, GL_SRC_ALPHA);
  EXPECT_EQ(picture.BlendDest, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(picture.TintOn);
  EXPECT_FALSE(picture.TransparentOn);
  EXPECT_FALSE(picture.RepeatWrap);
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
}

TEST_F(PictureTest, PictureBeforeTheScreenSizeWarnsAndStillWorks) {
  // Clearing the shared width is what makes construction warn with exactly one box, whose caption
  // and text are checked below. The picture still accepts a 2 x 2 buffer afterwards.
  TarnGraphicGL::ScreenWidth = 0;
  TarnGraphicGL picture;
  ASSERT_EQ(PlatformTest::MessageBoxes().size(), 1u);
  EXPECT_EQ(PlatformTest::MessageBoxes()[0].caption, "Screen Dimensions not specified, you will not see anything");
  EXPECT_EQ(PlatformTest::MessageBoxes()[0].text, "TarnGraphicGL::SetScreenSize Not Called!");
  std::uint32_t pixels[4] = {};
  EXPECT_TRUE(picture.CreateFromPixels(pixels, 2, 2, false));
}

struct SizeCase {
  int width, height, side;
};

TEST_F(PictureTest, LoadMakesAPowerOfTwoSquareWithTheImageAtTheTopLeft) {
  // Each case is width, height and the expected texture side. The side is the smallest power of
  // two that holds the larger size, with 4 the least seen: 100 x 60 and 65 x 10 give 128, 10 x 200
  // gives 256, 64 x 64 stays 64, and both 3 x 2 and 1 x 1 give 4.
  const SizeCase cases[] = {{100, 60, 128}, {3, 2, 4}, {64, 64, 64}, {65, 10, 128}, {1, 1, 4}, {10, 200, 256}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    GLTest::Pixels pixels(static_cast<std::size_t>(c.width) * c.height);
    // Red and green carry each pixel's x and y, so a texel read back names where it came from.
    // Blue 7 and alpha 200 mark an image pixel against the all-zero margin.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        pixels[static_cast<std::size_t>(y) * c.width + x] = Rgba{std::uint8_t(x), std::uint8_t(y), 7, 200};
    const std::string file = WriteFile("size.png", c.width, c.height, pixels, KitFormatPng);
    TarnGraphicGL picture;
    ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
    EXPECT_EQ(picture.Width(), c.width);
    EXPECT_EQ(picture.Height(), c.height);
    EXPECT_EQ(picture.TextureWidth, c.side);
    EXPECT_EQ(picture.TextureHeight, c.side);
    const auto* texture = GLTexture(picture.TextureName);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->width, c.side);
    ASSERT_EQ(texture->height, c.side);
    // The first row is the picture's top row; the margin is transparent black.
    EXPECT_EQ(Texel(*texture, 0, 0), (Rgba{0, 0, 7, 200}));
    // The image's bottom-right pixel must land at (width - 1, height - 1) of the texture. Together
    // with the top-left check, this shows the image is copied unscaled and unflipped.
    EXPECT_EQ(Texel(*texture, c.width - 1, c.height - 1),
              (Rgba{std::uint8_t(c.width - 1), std::uint8_t(c.height - 1), 7, 200}));
    // A margin exists only where the square is wider or taller than the image, so for 64 x 64
    // these checks are skipped.
    if (c.width < c.side) {
      EXPECT_EQ(Texel(*texture, c.width, 0), (Rgba{0, 0, 0, 0}));
    }
    if (c.height < c.side) {
      EXPECT_EQ(Texel(*texture, 0, c.height), (Rgba{0, 0, 0, 0}));
    }
    if (c.width < c.side || c.height < c.side) {
      EXPECT_EQ(Texel(*texture, c.side - 1, c.side - 1), (Rgba{0, 0, 0, 0}));
    }
    // The load leaves its texture recorded as the shared BoundTexture, so a later BindTexture on
    // it issues no GL calls.
    EXPECT_EQ(TarnGraphicGL::BoundTexture, static_cast<int>(picture.TextureName));
  }
}

TEST_F(PictureTest, InternalFormatFollowsAlphaAndQuality) {
  // Keeping alpha picks an RGBA internal format and dropping it picks RGB. High quality asks for
  // the sized 8-bit variant and low quality for the unsized one.
  struct {
    bool keepAlpha, highQuality;
    GLint format;
  } cases[] = {{true, true, GL_RGBA8}, {true, false, GL_RGBA}, {false, true, GL_RGB8}, {false, false, GL_RGB}};
  const std::string file = WritePlain("plain.png", 5, 5, Rgba{1, 2, 3, 4}, KitFormatPng);
  for (const auto& c : cases) {
    TarnGraphicGL picture;
    glTranslatef(3, 4, 0);  // a view's transform, which the load drops
    ASSERT_TRUE(picture.LoadImageFile(file.c_str(), c.highQuality, c.keepAlpha));
    // Entries 12 and 13 of the column-major model-view matrix hold the translation, so both
    // reading 0 shows the glTranslatef above is gone after the load.
    EXPECT_EQ(PlatformTest::GLState().modelView.m[12], 0);
    EXPECT_EQ(PlatformTest::GLState().modelView.m[13], 0);
    EXPECT_EQ(GLTexture(picture.TextureName)->internalFormat, c.format);
    // Whatever the internal format, the pixels go up as RGBA unsigned bytes: arguments 6 and 7 of
    // the last glTexImage2D are its format and type.
    const auto upload = CallsNamed("glTexImage2D").back();
    EXPECT_EQ(upload.args[6], GL_RGBA);
    EXPECT_EQ(upload.args[7], GL_UNSIGNED_BYTE);
  }
  // After all four loads the unpack alignment is left at 1.
  EXPECT_EQ(PlatformTest::GLState().unpackAlignment, 1);
}

TEST_F(PictureTest, ColourKeyClearsAlphaOfExactMatchesOnly) {
  // Near misses one off the key in each channel.
  const Rgba magenta{255, 0, 255, 100}, other{10, 20, 30, 100};
  const Rgba nearly[] = {{254, 0, 255, 100}, {255, 1, 255, 100}, {255, 0, 254, 100}};
  const GLTest::Pixels pixels{magenta, nearly[0], nearly[1], nearly[2], other};
  // Off the key, BMP is expected to give alpha 255, while PNG and TGA keep the 100 that was
  // written. The key test itself expects the same result in all three formats.
  struct {
    int kitFormat;
    std::uint8_t ownAlpha;  // what a pixel off the key keeps
  } files[] = {{KitFormatBmp, 255}, {KitFormatPng, 100}, {KitFormatTga, 100}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.kitFormat);
    const char* extension = f.kitFormat == KitFormatBmp ? ".bmp" : f.kitFormat == KitFormatPng ? ".png" : ".tga";
    const std::string file = WriteFile(std::string("keyed") + extension, 5, 1, pixels, f.kitFormat);
    TarnGraphicGL picture;
    // The key is set before the load and compared on red, green and blue only, so the written
    // alpha of 100 does not stop magenta from matching.
    picture.SetTransparentColor(true, 255, 0, 255);
    ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
    const auto& texture = *GLTexture(picture.TextureName);
    EXPECT_EQ(Texel(texture, 0, 0), (Rgba{255, 0, 255, 0}));  // colour bytes kept
    // Each near miss keeps its colour and the format's own alpha, so a match must be exact in
    // every channel, with no tolerance.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Texel(texture, 1 + i, 0), (Rgba{nearly[i].r, nearly[i].g, nearly[i].b, f.ownAlpha}));
    EXPECT_EQ(Texel(texture, 4, 0), (Rgba{10, 20, 30, f.ownAlpha}));
  }
}

TEST_F(PictureTest, NewTexturesStartNearestWithTheRecordedWrap) {
  const std::string file = WritePlain("wrap.png", 8, 8, Rgba{9, 9, 9, 255}, KitFormatPng);
  TarnGraphicGL picture;
  std::uint32_t pixels[4] = {};
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 2, false));
  // Smoothing acts on the current texture at once, switching its magnification filter to linear.
  picture.SetSmoothing(true);
  EXPECT_EQ(GLTexture(picture.TextureName)->magFilter, GL_LINEAR);
  picture.SetWrap(true);  // at once, and for later loads
  EXPECT_EQ(GLTexture(picture.TextureName)->wrapS, GL_REPEAT);
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
  const auto* loaded = GLTexture(picture.TextureName);
  // A later load does not carry the smoothing over: both filters start nearest. The wrap, in
  // contrast, comes from the RepeatWrap record set above.
  EXPECT_EQ(loaded->minFilter, GL_NEAREST);
  EXPECT_EQ(loaded->magFilter, GL_NEAREST);
  EXPECT_EQ(loaded->wrapS, GL_REPEAT);
  EXPECT_EQ(loaded->wrapT, GL_REPEAT);
  // Creation from pixels clamps whatever the recorded wrap says.
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 2, false));
  EXPECT_EQ(GLTexture(picture.TextureName)->wrapS, GL_CLAMP);
  EXPECT_EQ(GLTexture(picture.TextureName)->wrapT, GL_CLAMP);
  EXPECT_TRUE(picture.RepeatWrap);
  // UseRepeatWrap repeats the current texture and leaves the record alone.
  picture.SetWrap(false);
  picture.UseRepeatWrap();
  EXPECT_EQ(GLTexture(picture.TextureName)->wrapS, GL_REPEAT);
  EXPECT_FALSE(picture.RepeatWrap);
  // Three creations and a load ran on this one picture, yet only one texture is live, so each new
  // texture deletes the one it replaces.
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 1);
}

TEST_F(PictureTest, FailedLoadLeavesThePictureEmpty) {
  const std::string file = WritePlain("ok.png", 4, 4, Rgba{1, 1, 1, 255}, KitFormatPng);
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
  std::string missing = (folder / "missing.png").string();
  // The failed load also drops the texture made by the good load before it. It ends with name 0,
  // width 0 and no live texture, instead of keeping the old picture.
  EXPECT_FALSE(picture.LoadImageFile(missing.c_str(), true, true));
  EXPECT_EQ(picture.TextureName, 0u);
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
}

// A file that gives no picture (cut short, text, another format under the
// name) fails the load as a missing one does: no texture, size 0.
TEST_F(PictureTest, DamagedFilesDoNotLoad) {
  // damaged::Make writes into the fixture's folder a set of good files, each damaged::Width x
  // damaged::Height, and a set of damaged ones.
  const damaged::Files files = damaged::Make(folder);
  TarnGraphicGL picture;
  for (const damaged::File& good : files.good) {
    EXPECT_TRUE(picture.LoadImageFile(good.path.c_str(), true, true)) << good.name;
    EXPECT_EQ(picture.Width(), damaged::Width) << good.name;
    EXPECT_EQ(picture.Height(), damaged::Height) << good.name;
  }
  for (const damaged::File& file : files.damaged) {
    // Reloading a good file before each damaged one means every failure starts from a live
    // texture. The checks below therefore show that the failure deletes it.
    ASSERT_TRUE(picture.LoadImageFile(files.good[0].path.c_str(), true, true));
    EXPECT_FALSE(picture.LoadImageFile(file.path.c_str(), true, true)) << file.name;
    EXPECT_EQ(picture.TextureName, 0u) << file.name;
    EXPECT_EQ(picture.Width(), 0) << file.name;
    EXPECT_EQ(picture.Height(), 0) << file.name;
    EXPECT_EQ(PlatformTest::GLLiveTextures(), 0) << file.name;
  }
}

// The file is opened under the lower-cased name; the caller's text, which may
// be a literal, is never written.
TEST_F(PictureTest, LoadOpensTheLowerCasedNameAndLeavesTheCallersAlone) {
  WritePlain("upper.png", 4, 4, Rgba{1, 1, 1, 255}, KitFormatPng);
  // Only the lower-case upper.png exists on disk, so the file is found only if the name is lowered
  // before opening. name is then compared with given to show the caller's characters are
  // unchanged.
  const std::string given = (folder / "UPPER.PNG").string();
  std::string name = given;
  TarnGraphicGL picture;
  EXPECT_TRUE(picture.LoadImageFile(name.c_str(), false, false));
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(name, given);
}

// A square past the driver's maximum or the fixed ceiling fails the load
// instead of allocating it.
TEST_F(PictureTest, PictureTooLargeForATextureFailsToLoad) {
  // With the driver's maximum at 128, a 128-wide row fits a 128 square and loads. A 129-wide row
  // would need a 256 square, so it fails and leaves width 0.
  PlatformTest::SetGLMaxTextureSize(128);
  struct {
    int width;
    bool loads;
  } cases[] = {{128, true}, {129, false}};
  for (const auto& c : cases) {
    const std::string file =
        WritePlain("wide" + std::to_string(c.width) + ".png", c.width, 1, Rgba{5, 5, 5, 255}, KitFormatPng);
    TarnGraphicGL picture;
    EXPECT_EQ(picture.LoadImageFile(file.c_str(), true, true), c.loads) << c.width;
    EXPECT_EQ(picture.Width(), c.loads ? c.width : 0);
  }
  // Lifting the driver maximum far above the image leaves TextureSideCeiling as the only limit, so
  // one pixel past the ceiling must fail by itself.
  PlatformTest::SetGLMaxTextureSize(1 << 20);
  const int width = TarnGraphicGL::TextureSideCeiling + 1;
  const std::string file = WritePlain("ceiling.png", width, 1, Rgba{5, 5, 5, 255}, KitFormatPng);
  TarnGraphicGL picture;
  EXPECT_FALSE(picture.LoadImageFile(file.c_str(), true, true));
  EXPECT_EQ(picture.TextureName, 0u);
  // This passes if no upload was made at all, or if the name left behind refers to no texture.
  EXPECT_TRUE(CallsNamed("glTexImage2D").empty() || GLTexture(picture.TextureName) == nullptr);
}

TEST_F(PictureTest, CreateFromPixelsMakesATextureOfTheBuffersSize) {
  // 20 x 10 is not a power of two. Creation from pixels keeps the buffer's own size for both the
  // texture and TextureWidth/TextureHeight, unlike a load.
  std::vector<std::uint32_t> pixels(20 * 10, 0xFF00FF00u);
  TarnGraphicGL picture;
  glTranslatef(3, 4, 0);
  ASSERT_TRUE(picture.CreateFromPixels(pixels.data(), 20, 10, true));
  EXPECT_EQ(PlatformTest::GLState().modelView.m[12], 0);  // the identity
  EXPECT_EQ(PlatformTest::GLState().unpackAlignment, 1);
  EXPECT_EQ(picture.TextureWidth, 20);
  EXPECT_EQ(picture.TextureHeight, 10);
  EXPECT_EQ(picture.Width(), 20);
  const auto& texture = *GLTexture(picture.TextureName);
  EXPECT_EQ(texture.width, 20);
  EXPECT_EQ(texture.height, 10);
  // The last argument true selects RGBA8; false selects plain RGBA, as the second creation below
  // shows.
  EXPECT_EQ(texture.internalFormat, GL_RGBA8);
  EXPECT_EQ(Texel(texture, 19, 9), (Rgba{0, 255, 0, 255}));
  ASSERT_TRUE(picture.CreateFromPixels(pixels.data(), 20, 10, false));
  EXPECT_EQ(GLTexture(picture.TextureName)->internalFormat, GL_RGBA);
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 1);  // the old texture was deleted
}

TEST_F(PictureTest, CreateFromPixelsRefusesBadArguments) {
  std::uint32_t pixels[4] = {};
  TarnGraphicGL picture;
  struct {
    std::uint32_t* buffer;
    int width, height;
  } cases[] = {{nullptr, 2, 2}, {pixels, 0, 2}, {pixels, 2, 0}, {pixels, -1, 2}};
  // Each case fails before touching GL, as the empty call record confirms: a null buffer, a zero
  // width, a zero height and a negative width.
  for (const auto& c : cases) EXPECT_FALSE(picture.CreateFromPixels(c.buffer, c.width, c.height, false));
  EXPECT_TRUE(PlatformTest::GLCalls().empty());
}

TEST_F(PictureTest, CreateFromPixelsZeroesKeyColouredWordsInTheCallersBuffer) {
  // The second word differs from the key in blue only, so it is kept. The first and third match in
  // colour and are zeroed whole, alpha included, whatever their alpha was (128 and 0).
  std::uint32_t pixels[3] = {GLTest::Word({255, 0, 255, 128}), GLTest::Word({255, 0, 254, 128}),
                             GLTest::Word({255, 0, 255, 0})};
  TarnGraphicGL picture;
  picture.SetTransparentColor(true, 255, 0, 255);
  // Unlike a load, creation writes its keying back into the caller's own array.
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 3, 1, false));
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(pixels[1], GLTest::Word({255, 0, 254, 128}));
  EXPECT_EQ(pixels[2], 0u);
}

TEST_F(PictureTest, RefreshUploadsTheCallersBufferAsItStands) {
  std::uint32_t pixels[4] = {1, 2, 3, 4};
  TarnGraphicGL picture;
  picture.SetTransparentColor(true, 9, 0, 0);
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 2, false));
  pixels[3] = 9;  // the key is not applied again
  // Refresh uploads again from the buffer held since CreateFromPixels, which is the second upload
  // counted in texture.uploads.
  picture.RefreshFromPixels();
  const auto& texture = *GLTexture(picture.TextureName);
  // Keying would have turned the word into all zeros, so the texel here holds the raw word as it
  // was written.
  EXPECT_EQ(Texel(texture, 1, 1), (Rgba{9, 0, 0, 0}));
  EXPECT_EQ(texture.uploads, 2);
  // Not after a load, nor after Release.
  const std::string file = WritePlain("r.png", 4, 4, Rgba{1, 1, 1, 255}, KitFormatPng);
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
  // After a load and then Release, no caller buffer is held, so the refresh issues no GL calls at
  // all.
  picture.Release();
  PlatformTest::ClearGLCalls();
  picture.RefreshFromPixels();
  EXPECT_TRUE(PlatformTest::GLCalls().empty());
}

TEST_F(PictureTest, ReleaseDeletesOnlyATextureItHolds) {
  TarnGraphicGL picture;
  // Release with no texture deletes nothing, and a second Release after the first deletes nothing
  // more, so glDeleteTextures is called once in all.
  picture.Release();
  EXPECT_TRUE(CallsNamed("glDeleteTextures").empty());
  std::uint32_t pixels[4] = {};
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 2, false));
  picture.Release();
  picture.Release();
  EXPECT_EQ(CallsNamed("glDeleteTextures").size(), 1u);
  EXPECT_EQ(picture.Width(), 0);
  // CallerPixels is cleared as well, which is what makes RefreshFromPixels do nothing after a
  // Release.
  EXPECT_EQ(picture.CallerPixels, nullptr);
  EXPECT_EQ(picture.TextureWidth, 2);  // kept
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
}

TEST_F(PictureTest, BindTextureSkipsTheTextureBoundLast) {
  std::uint32_t pixels[4] = {};
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.CreateFromPixels(pixels, 2, 2, false));
  PlatformTest::ClearGLCalls();
  // Creation left this texture recorded as bound, so binding again is skipped with no calls.
  // Forcing BoundTexture to -1 makes the next bind enable texturing and then bind.
  picture.BindTexture();
  EXPECT_TRUE(PlatformTest::GLCalls().empty());
  TarnGraphicGL::BoundTexture = -1;
  picture.BindTexture();
  EXPECT_EQ(PlatformTest::GLCallNames(), (std::vector<std::string>{"glEnable", "glBindTexture"}));
}

TEST_F(PictureTest, BlendModesSetTheirPairAndOthersKeepIt) {
  // The cases run in order on one picture, so the unknown modes 4 and -1 are expected to keep the
  // pair from the case before. Mode 4 keeps the destination-alpha pair, and -1 keeps the
  // premultiplied pair.
  struct {
    int mode;
    GLenum source, dest;
  } cases[] = {{BlendDestAlpha, GL_SRC_ALPHA, GL_DST_ALPHA},
               {4, GL_SRC_ALPHA, GL_DST_ALPHA},
               {BlendPremultiplied, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
               {-1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
               {BlendErase, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
               {BlendAlpha, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}};
  TarnGraphicGL picture;
  for (const auto& c : cases) {
    picture.SetBlendMode(c.mode);
    EXPECT_EQ(picture.BlendSource, c.source) << c.mode;
    EXPECT_EQ(picture.BlendDest, c.dest) << c.mode;
  }
}

TEST_F(PictureTest, TintIsClampedAndWhiteTurnsItOff) {
  TarnGraphicGL picture;
  // Each channel is clamped into 0 to 1, so 2 becomes 1 and -1 becomes 0, while 0.5 and 1 pass
  // unchanged.
  picture.SetTint(2, -1, 0.5f, 1);
  EXPECT_TRUE(picture.TintOn);
  EXPECT_EQ(picture.TintRed, 1);
  EXPECT_EQ(picture.TintGreen, 0);
  EXPECT_EQ(picture.TintBlue, 0.5f);
  EXPECT_EQ(picture.TintAlpha, 1);
  // Opaque white turns the tint off but does not overwrite the stored colour, which keeps the red
  // 1 and blue 0.5 from the call before.
  picture.SetTint(1, 1, 1, 1);
  EXPECT_FALSE(picture.TintOn);
  EXPECT_EQ(picture.TintRed, 1);  // the stored colour is left
  EXPECT_EQ(picture.TintBlue, 0.5f);
  // Any channel short of 1, here alpha 0.999, turns the tint back on.
  picture.SetTint(1, 1, 1, 0.999f);
  EXPECT_TRUE(picture.TintOn);
}

TEST_F(PictureTest, NewPictureBuildsAnOpenGLPictureForEveryNonZeroRenderer) {
  // Types 1, 7 and -2 all give a TarnGraphicGL. CurrentRenderer is a global, so it is set back to
  // RendererDirectX for the tests that follow.
  for (int type : {1, 7, -2}) {
    CurrentRenderer = type;
    TarnGraphic* picture = NewPicture();
    EXPECT_NE(dynamic_cast<TarnGraphicGL*>(picture), nullptr);
    delete picture;
  }
  CurrentRenderer = RendererDirectX;
}

}  // namespace
