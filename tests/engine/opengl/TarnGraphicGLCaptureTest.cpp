// The OpenGL picture's captures and screenshots, on the recording driver with
// a frame set by the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "GLTestSupport.h"
#include "ReadBack.h"
#include "engine/TarnGraphicGL.h"
#include "platform/OpenGL.h"

namespace {

using GLTest::CallsNamed;
using GLTest::Rgba;
using GLTest::Texel;
using PlatformTest::GLTexture;

// The frame's pixel at column x of read row r (0 the bottom row).
Rgba FramePixel(int x, int r) {
  // Each pixel's colour encodes where it sits, so any read-back texel shows which frame pixel it
  // came from. Red is the low byte of x and green the low byte of r. Blue packs both high bytes,
  // and alpha is 77 for every pixel. For example, (639, 479) gives red 127, green 223 and blue
  // 2*16+1 = 33.
  return Rgba{std::uint8_t(x), std::uint8_t(r), std::uint8_t((x >> 8) * 16 + (r >> 8)), 77};
}

class CaptureTest : public GLTest::RecordingTest {
 protected:
  // Fills the given buffer with a width by height frame stored row by row from read row 0, the
  // bottom, so index r*width+x holds FramePixel(x, r).
  void SetFrame(GLenum buffer, int width, int height) {
    // Widened before multiplying, so the element count is computed in size_t rather than int.
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r)
      for (int x = 0; x < width; ++x) frame[static_cast<std::size_t>(r) * width + x] = GLTest::Word(FramePixel(x, r));
    PlatformTest::SetGLFramebuffer(buffer, width, height, frame);
  }
};

// What Record saw during one capture; -1 marks a value not yet seen.
struct CallbackRecord {
  int calls = 0;
  int firstX = -1, firstY = -1;
  int topLeftRed = -1;
};
// The callbacks are plain function pointers with no user data, so Record reports through this
// global, which the test resets before use.
CallbackRecord Seen;

void Record(std::int32_t x, std::int32_t y, std::int32_t* red, std::int32_t* green, std::int32_t* blue) {
  // Only the first call sets firstX and firstY, which shows the order the pixels arrive in.
  if (Seen.calls++ == 0) Seen.firstX = x, Seen.firstY = y;
  // The callback's y counts from the bottom, so the top-left pixel is x 0 at y ScreenHeight - 1.
  if (x == 0 && y == TarnGraphicGL::ScreenHeight - 1) Seen.topLeftRed = *red;
  (void)green;
  (void)blue;
}

// Stores a red outside the byte range, to show what the capture keeps of it.
void RedTo300(std::int32_t, std::int32_t, std::int32_t* red, std::int32_t*, std::int32_t*) { *red = 300; }

void Blacken(std::int32_t x, std::int32_t, std::int32_t* red, std::int32_t* green, std::int32_t* blue) {
  // Turns column 1 black, which matches the black colour key in the test that uses it.
  if (x == 1) *red = *green = *blue = 0;
}

// The frame is read from the bottom but the texture is stored top row first, so texel (0, 0) is
// read row 479 and texel (639, 479) is read row 0.
TEST_F(CaptureTest, BackBufferBecomesATextureWithTheTopRowFirst) {
  SetFrame(GL_BACK, 640, 480);
  TarnGraphicGL picture;
  // The blend mode and a translation are set beforehand to show which state the capture keeps and
  // which it puts back.
  picture.SetBlendMode(BlendPremultiplied);
  glTranslatef(5, 5, 0);
  ASSERT_TRUE(picture.CaptureBackBuffer(nullptr));
  EXPECT_EQ(picture.Width(), 640);
  EXPECT_EQ(picture.Height(), 480);
  // 1024 is the power of two that holds both 640 and 480.
  EXPECT_EQ(picture.TextureWidth, 1024);
  const auto& texture = *GLTexture(picture.TextureName);
  ASSERT_EQ(texture.width, 1024);
  EXPECT_EQ(texture.internalFormat, GL_RGBA8);
  const Rgba topLeft = FramePixel(0, 479);
  // The frame's alpha of 77 becomes 255 in the texture.
  EXPECT_EQ(Texel(texture, 0, 0), (Rgba{topLeft.r, topLeft.g, topLeft.b, 255}));
  const Rgba bottomRight = FramePixel(639, 0);
  EXPECT_EQ(Texel(texture, 639, 479), (Rgba{bottomRight.r, bottomRight.g, bottomRight.b, 255}));
  // Texels outside the 640 by 480 corner stay zero.
  EXPECT_EQ(Texel(texture, 640, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Texel(texture, 0, 480), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Texel(texture, 1023, 1023), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(texture.minFilter, GL_NEAREST);
  EXPECT_EQ(texture.wrapS, GL_CLAMP);
  const auto& state = PlatformTest::GLState();
  EXPECT_EQ(state.readBuffer, GL_BACK);
  // The picture's premultiplied mode is in force afterwards: blending on, with GL_ONE as the
  // source factor.
  EXPECT_TRUE(state.blend);
  EXPECT_EQ(state.blendSource, GL_ONE);
  EXPECT_EQ(state.modelView.m[12], 0);  // the identity
  EXPECT_EQ(TarnGraphicGL::BoundTexture, static_cast<int>(picture.TextureName));
  // Capturing again leaves one texture.
  ASSERT_TRUE(picture.CaptureBackBuffer(nullptr));
  // Recapturing deletes the first texture rather than adding a second.
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 1);
}

TEST_F(CaptureTest, TextureSideFollowsTheScreenSize) {
  struct {
    int width, height, side;
  } cases[] = {{256, 256, 256}, {3, 2, 4}, {0, 0, 4}, {300, 513, 1024}};
  for (const auto& c : cases) {
    // The screen size set here governs the capture, and the frame set next must match it.
    TarnGraphicGL::SetScreenSize(static_cast<std::int16_t>(c.width), static_cast<std::int16_t>(c.height), 32);
    SetFrame(GL_BACK, c.width, c.height);
    TarnGraphicGL picture;
    ASSERT_TRUE(picture.CaptureBackBuffer(nullptr));
    EXPECT_EQ(picture.TextureWidth, c.side);
    EXPECT_EQ(GLTexture(picture.TextureName)->height, c.side);
    EXPECT_EQ(picture.Width(), c.width);
  }
}

TEST_F(CaptureTest, CallbackSeesEveryPixelFromTheBottomRowUp) {
  TarnGraphicGL::SetScreenSize(64, 32, 32);
  SetFrame(GL_BACK, 64, 32);
  Seen = CallbackRecord{};
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.CaptureBackBuffer(Record));
  // 2048 calls, one per pixel.
  EXPECT_EQ(Seen.calls, 64 * 32);
  EXPECT_EQ(Seen.firstX, 0);
  // The first call is at the bottom-left corner, read row 0.
  EXPECT_EQ(Seen.firstY, 0);
  EXPECT_EQ(Seen.topLeftRed, FramePixel(0, 31).r);
  // The low byte of what the callback stores.
  ASSERT_TRUE(picture.CaptureBackBuffer(RedTo300));
  // A red stored as 300 keeps only its low byte: 300 - 256 = 44.
  EXPECT_EQ(Texel(*GLTexture(picture.TextureName), 5, 5).r, 44);
}

TEST_F(CaptureTest, ColourKeyMakesMatchingPixelsTransparentAfterTheCallback) {
  TarnGraphicGL::SetScreenSize(4, 2, 32);
  // The bottom read row's four words come first, then the top row's four zeros.
  PlatformTest::SetGLFramebuffer(GL_BACK, 4, 2, {0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF00FF00u, 0, 0, 0, 0});
  TarnGraphicGL picture;
  picture.SetTransparentColor(true, 0, 0, 0);
  // The callback runs before the key test, so the column it blackens is keyed out too.
  ASSERT_TRUE(picture.CaptureBackBuffer(Blacken));
  const auto& texture = *GLTexture(picture.TextureName);
  // Read row 0 is texture row 1.
  EXPECT_EQ(Texel(texture, 0, 1), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Texel(texture, 1, 1), (Rgba{0, 0, 0, 0}));  // blackened by the callback
  // Only the pixel off the key keeps full alpha.
  EXPECT_EQ(Texel(texture, 3, 1), (Rgba{0, 255, 0, 255}));
  // The top read row, which is texture row 0, ends transparent as well.
  EXPECT_EQ(Texel(texture, 1, 0), (Rgba{0, 0, 0, 0}));
}

TEST_F(CaptureTest, FrontBufferIgnoresTheKeyAndHasNoAlpha) {
  TarnGraphicGL::SetScreenSize(4, 2, 32);
  PlatformTest::SetGLFramebuffer(GL_FRONT, 4, 2, std::vector<std::uint32_t>(8, 0xFF000000u));
  TarnGraphicGL picture;
  picture.SetTransparentColor(true, 0, 0, 0);
  // Blending is switched off first to show that a front-buffer capture leaves it off, unlike the
  // back-buffer one.
  glDisable(GL_BLEND);
  ASSERT_TRUE(picture.CaptureFrontBuffer());
  const auto& texture = *GLTexture(picture.TextureName);
  // The texture has no alpha channel, so the black pixels are not keyed and read back opaque.
  EXPECT_EQ(texture.internalFormat, GL_RGB);
  EXPECT_EQ(Texel(texture, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PlatformTest::GLState().readBuffer, GL_FRONT);
  EXPECT_FALSE(PlatformTest::GLState().blend);
}

TEST_F(CaptureTest, ScreenshotInEachFormatReadsBackUpright) {
  SetFrame(GL_BACK, 640, 480);
  TarnGraphicGL picture;
  // The file is told by its own signature and header (the decoder reads any
  // format whatever the name); PNG and TGA keep the frame's alpha.
  struct {
    int format;
    const char* name;
    int tolerance;
    int bitsPerPixel;
    bool alpha;
  } cases[] = {{ScreenshotBMP, "shot.bmp", 0, 24, false}, {ScreenshotJPG, "shot.jpg", 40, 24, false},
               {ScreenshotTGA, "shot.tga", 0, 32, true}, {ScreenshotPNG, "shot.png", 0, 32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / c.name).string();
    // A width and height of 0 write the screenshot at the frame's full size.
    ASSERT_TRUE(picture.WriteScreenshot(path.c_str(), c.format, 0, 0));
    const GLTest::FileHeader header = GLTest::ReadHeader(path);
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, 640);
    EXPECT_EQ(header.height, 480);
    EXPECT_EQ(header.bitsPerPixel, c.bitsPerPixel);
    const GLTest::Decoded image = GLTest::DecodeFile(path);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{300, 200}, std::pair{639, 479}}) {
      // Decoded rows run from the top, so image row y holds read row 479 - y.
      const Rgba expected = FramePixel(x, 479 - y);
      // JPEG is lossy, hence its tolerance of 40 per channel; the other formats must match
      // exactly.
      EXPECT_NEAR(image.at(x, y, 0), expected.r, c.tolerance) << x << "," << y;
      EXPECT_NEAR(image.at(x, y, 1), expected.g, c.tolerance) << x << "," << y;
      EXPECT_NEAR(image.at(x, y, 2), expected.b, c.tolerance) << x << "," << y;
      // BMP and JPEG are written with 24 bits and read back opaque; TGA and PNG keep the alpha of
      // 77.
      EXPECT_EQ(image.at(x, y, 3), c.alpha ? expected.a : 255) << x << "," << y;
    }
  }
  // A full-size screenshot leaves no texture behind, in the picture or anywhere else.
  EXPECT_EQ(picture.TextureName, 0u);  // the picture itself is not used
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
}

TEST_F(CaptureTest, ScaledScreenshotDrawsTheFrameSmallThenPutsItBack) {
  SetFrame(GL_BACK, 640, 480);
  TarnGraphicGL picture;
  const std::string path = (folder / "small.png").string();
  // Set beforehand to check that the scaled path restores it.
  glColor4f(0.5f, 0.25f, 0, 1);  // left by the drawing before
  ASSERT_TRUE(picture.WriteScreenshot(path.c_str(), ScreenshotPNG, 320, 240));
  const auto& primitives = PlatformTest::GLPrimitives();
  // Two quads: the frame shrunk, then the frame drawn back.
  ASSERT_EQ(primitives.size(), 2u);
  // Shrunk into the bottom-left corner, blended, in white.
  const auto& small = primitives[0].vertices;
  EXPECT_EQ(small[0].x, 0);
  EXPECT_EQ(small[0].y, 240);
  EXPECT_EQ(small[2].x, 320);
  EXPECT_EQ(small[2].y, 0);
  // s and t are 640/1024 and 480/1024 of the 1024 texture the frame was captured into.
  EXPECT_FLOAT_EQ(small[2].s, 0.625f);
  EXPECT_FLOAT_EQ(small[2].t, 0.46875f);
  EXPECT_TRUE(primitives[0].blend);
  // Then the whole frame over it, unblended, in the white the scaling left.
  const auto& back = primitives[1].vertices;
  EXPECT_EQ(back[0].y, 480);
  EXPECT_EQ(back[2].x, 640);
  EXPECT_EQ(back[2].y, 0);
  EXPECT_FALSE(primitives[1].blend);
  EXPECT_EQ(back[0].color[0], 1);
  // and the colour as it was.
  const float* colour = PlatformTest::GLState().color;
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.5f, 0.25f, 0, 1}));
  // The first read takes the whole frame; the second takes only the shrunk 320 by 240 corner.
  const auto reads = CallsNamed("glReadPixels");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[1].args[2], 320);
  EXPECT_EQ(reads[1].args[3], 240);
  EXPECT_EQ(GLTest::DecodeFile(path).width, 320);
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
}

// A screenshot that writes no file says so: an unknown format, a folder that
// is not there; at full size or scaled, the frame is put back all the same.
TEST_F(CaptureTest, ScreenshotThatWritesNoFileReportsFalse) {
  SetFrame(GL_BACK, 640, 480);
  TarnGraphicGL picture;
  struct {
    // Formats 4, -1 and 7 are none of the known ones; the missing subfolder makes the write fail
    // for the known formats.
    int format;
    std::string path;
  } cases[] = {{4, (folder / "none4").string()},
               {-1, (folder / "none-1").string()},
               {7, (folder / "none7").string()},
               {ScreenshotPNG, (folder / "missing" / "shot.png").string()},
               {ScreenshotBMP, (folder / "missing" / "shot.bmp").string()}};
  for (const auto& c : cases)
    for (int size : {0, 320}) {
      SCOPED_TRACE(c.path + " at " + std::to_string(size));
      // Cleared on each round, so the primitive count belongs to this call only.
      PlatformTest::ClearGLCalls();
      // The height is three quarters of the width, so 320 gives 240 and 0 stays at full size.
      EXPECT_FALSE(picture.WriteScreenshot(c.path.c_str(), c.format, size, size * 3 / 4));
      EXPECT_FALSE(std::filesystem::exists(c.path));
      EXPECT_EQ(PlatformTest::GLPrimitives().size(), size ? 2u : 0u);  // shrunk, then put back
      EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
    }
  // The same call into a folder that is there writes the file and says so.
  EXPECT_TRUE(picture.WriteScreenshot((folder / "shot.png").string().c_str(), ScreenshotPNG, 0, 0));
  EXPECT_TRUE(std::filesystem::exists(folder / "shot.png"));
}

}  // namespace
