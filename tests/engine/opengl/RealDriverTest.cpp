// The OpenGL back end on the real driver (Mesa under Xvfb): what reaches the
// back buffer is read with glReadPixels, what the swap shows is read from the
// X server itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "ReadBack.h"
#include "XScreen.h"
#include "engine/Tarn.h"
#include "engine/TarnGraphicGL.h"
#include "engine/TarnWindowGL.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/TempFolder.h"

namespace {

using GLTest::Rgba;

class RealDriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PlatformTest::ResetSystem();
    PlatformTest::ResetGL();
    PlatformTest::SetSwapPacing(false);
    window = static_cast<TarnWindowGL*>(NewWindow(RendererOpenGL, false));
    opened = window->OpenWindow(640, 480, -1, true, "Tarn real driver");
    screen = GLTest::OpenXScreen();
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
    GLTest::CloseXScreen();
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
  }
  void SetUp() override {
    ASSERT_TRUE(opened);
    ASSERT_TRUE(screen);
    window->SetBrightness(1);
    window->SetDrawnCursor(false);
  }

  // Clears the back buffer to a colour under the reset view.
  static void Clear(float r, float g, float b, float a) {
    window->SetBackgroundColor(r, g, b, a);
    window->SetView(0, 0, 0, 1, true);
  }

  // The back buffer's pixel at (x, y) of the client area, y counted from the top.
  static Rgba Back(int px, int py) {
    std::uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(px, 479 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
  }

  // What the X server shows at (x, y) of the client area.
  static Rgba Shown(int px, int py) {
    POINT origin{0, 0};
    ClientToScreen(window->NativeHandle(), &origin);
    std::uint8_t rgb[3] = {};
    if (!GLTest::XScreenPixel(origin.x + px, origin.y + py, rgb)) return Rgba{0, 0, 0, 0};
    return Rgba{rgb[0], rgb[1], rgb[2], 255};
  }

  // Presents and lets the host pass the frame on to the server.
  static void Present() {
    window->PresentFrame(false, true);
    glFinish();
    for (int i = 0; i < 3; ++i) window->PumpOneMessage();
  }

  std::string WriteFile(const std::string& name, int width, int height, const GLTest::Pixels& top) {
    return GLTest::SavePicture((folder / name).string(), width, height, top, KitFormatPng);
  }

  static TarnWindowGL* window;
  static bool opened;
  static bool screen;
  testsupport::TempFolder folder{"tarn-real"};
};

TarnWindowGL* RealDriverTest::window = nullptr;
bool RealDriverTest::opened = false;
bool RealDriverTest::screen = false;

::testing::AssertionResult Near(Rgba actual, Rgba expected, int tolerance = 2, bool alpha = false) {
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
      (alpha && off(actual.a, expected.a)))
    return ::testing::AssertionFailure() << actual << " is not " << expected;
  return ::testing::AssertionSuccess();
}

TEST_F(RealDriverTest, TheDriverIsMesaWithTheLayersSwapControl) {
  const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  EXPECT_NE(extensions.find("GL_EXT_swap_control"), std::string::npos);
  EXPECT_TRUE(window->HasSwapControl);
  EXPECT_NE(TarnWindowGL::SwapIntervalEntry, nullptr);
  EXPECT_TRUE(window->ProbeAcceleration());  // not the operating system's software renderer
}

TEST_F(RealDriverTest, XvfbHoldsNoSwapIntervalSoTheLayerPaces) {
  Present();
  EXPECT_EQ(PlatformTest::PacedSwapInterval(), 1);
}

TEST_F(RealDriverTest, ProbeGetsAContextOfItsOwnWithoutShowingAWindow) {
  PlatformTest::CaptureMessageBoxes(true);
  PlatformTest::ClearMessageBoxes();
  {
    TarnWindowGL unopened;
    EXPECT_TRUE(unopened.ProbeAcceleration());
    EXPECT_EQ(GetForegroundWindow(), window->NativeHandle());  // nothing else was shown
  }
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
  PlatformTest::CaptureMessageBoxes(false);
  // The probe leaves its traces (no context current, the input on its window,
  // its screen size) until a window opens; the suite's window takes its own back.
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ASSERT_TRUE(wglMakeCurrent(window->DeviceContext, window->RenderContext));
  TarnGraphicGL::SetScreenSize(640, 480, -1);
  InitInput(window->NativeHandle());
  Clear(0, 1, 0, 1);
  Present();
  EXPECT_TRUE(Near(Shown(5, 5), Rgba{0, 255, 0, 255}));
}

TEST_F(RealDriverTest, ClearedFrameShowsInTheXWindow) {
  Clear(0, 1, 0, 1);
  Present();
  EXPECT_TRUE(Near(Shown(0, 0), Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(Near(Shown(639, 479), Rgba{0, 255, 0, 255}));
  Clear(0, 0, 1, 1);
  Present();
  EXPECT_TRUE(Near(Shown(320, 240), Rgba{0, 0, 255, 255}));
}

TEST_F(RealDriverTest, FadeShowsAQuarterOfTheFrame) {
  Clear(1, 1, 1, 1);
  window->SetBrightness(0.25f);
  Present();
  EXPECT_TRUE(Near(Shown(100, 100), Rgba{64, 64, 64, 255}));
  Clear(1, 1, 1, 1);
  window->SetBrightness(0);
  Present();
  EXPECT_TRUE(Near(Shown(100, 100), Rgba{0, 0, 0, 255}));
}

TEST_F(RealDriverTest, DrawnCursorHasItsTipAtTheMouse) {
  POINT origin{0, 0};
  ClientToScreen(window->NativeHandle(), &origin);
  PlatformTest::MoveCursor(origin.x + 100, origin.y + 50);
  for (int i = 0; i < 3; ++i) window->PumpOneMessage();
  ASSERT_EQ(MouseX(), 100);
  ASSERT_EQ(MouseY(), 50);
  window->SetDrawnCursor(true);
  Clear(0, 0, 1, 1);
  Present();
  EXPECT_TRUE(Near(Shown(100, 50), Rgba{255, 255, 255, 255}));  // the white tip
  EXPECT_TRUE(Near(Shown(101, 52), Rgba{0, 0, 0, 255}));       // the black body
  EXPECT_TRUE(Near(Shown(99, 50), Rgba{0, 0, 255, 255}));      // left of the tip
  EXPECT_TRUE(Near(Shown(110, 50), Rgba{0, 0, 255, 255}));     // right of the outline
  EXPECT_TRUE(Near(Shown(100, 65), Rgba{0, 0, 255, 255}));     // the empty last row
}

TEST_F(RealDriverTest, LoadedPictureReadsBackAndDrawsUpright) {
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  const std::string file = WriteFile("quads.png", 3, 2, {red, green, green, blue, white, white});
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
  std::vector<std::uint8_t> texels(4 * 4 * 4);
  glBindTexture(GL_TEXTURE_2D, picture.TextureName);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto texel = [&](int tx, int ty) {
    const std::uint8_t* t = &texels[(static_cast<std::size_t>(ty) * 4 + tx) * 4];
    return Rgba{t[0], t[1], t[2], t[3]};
  };
  EXPECT_TRUE(Near(texel(0, 0), red, 0, true));
  EXPECT_TRUE(Near(texel(2, 1), white, 0, true));
  EXPECT_TRUE(Near(texel(3, 0), Rgba{0, 0, 0, 0}, 0, true));
  EXPECT_TRUE(Near(texel(0, 2), Rgba{0, 0, 0, 0}, 0, true));
  GLint internalFormat = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
  EXPECT_EQ(internalFormat, static_cast<GLint>(GL_RGBA8));
  TarnGraphicGL::BoundTexture = -1;

  Clear(0, 0, 0, 1);
  picture.BlendRegion(0, 0, 3, 2, 0, 0, false, false);
  EXPECT_TRUE(Near(Back(0, 0), red));
  EXPECT_TRUE(Near(Back(2, 0), green));
  EXPECT_TRUE(Near(Back(0, 1), blue));
  EXPECT_TRUE(Near(Back(3, 0), Rgba{0, 0, 0, 255}));
  // Flipped each way.
  picture.BlendRegion(0, 0, 3, 2, 10, 10, true, false);
  EXPECT_TRUE(Near(Back(10, 10), green));
  EXPECT_TRUE(Near(Back(12, 10), red));
  picture.BlendRegion(0, 0, 3, 2, 20, 10, false, true);
  EXPECT_TRUE(Near(Back(20, 10), blue));
  EXPECT_TRUE(Near(Back(20, 11), red));
}

// The window's format asks no alpha bits, so the frame has no destination
// alpha, as on the Direct3D back end: whatever alpha is cleared or drawn, it
// reads back as 255 and blends as 1.
TEST_F(RealDriverTest, TheFrameHasNoDestinationAlpha) {
  constexpr GLenum alphaBits = 0x0D55;  // GL_ALPHA_BITS
  GLint bits = -1;
  glGetIntegerv(alphaBits, &bits);
  EXPECT_EQ(bits, 0);
  for (float alpha : {0.0f, 0.25f}) {
    Clear(0, 0, 1, alpha);
    EXPECT_TRUE(Near(Back(5, 5), Rgba{0, 0, 255, 255}, 0, true)) << "cleared to alpha " << alpha;
  }
}

TEST_F(RealDriverTest, BlendModesOverAFrameWithoutDestinationAlpha) {
  // Source red at alpha 0.5 over blue cleared with alpha 0.25: the destination
  // alpha is 1 all the same.
  std::uint32_t source[4];
  for (auto& word : source) word = GLTest::Word({255, 0, 0, 128});
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.CreateFromPixels(source, 2, 2, true));
  struct {
    int mode;
    Rgba expected;
  } cases[] = {{BlendDestAlpha, {128, 0, 255, 255}},
               {BlendAlpha, {128, 0, 128, 255}},
               {BlendPremultiplied, {255, 0, 128, 255}},
               {BlendErase, {0, 0, 128, 255}}};
  for (const auto& c : cases) {
    Clear(0, 0, 1, 0.25f);
    picture.SetBlendMode(c.mode);
    picture.BlendRegion(0, 0, 2, 2, 5, 5, false, false);
    EXPECT_TRUE(Near(Back(5, 5), c.expected, 2, true)) << "mode " << c.mode;
  }

  // Opaque black in BlendDestAlpha over grey copied from texels of alpha 0.25
  // leaves the grey as it was (the Direct3D back end's 128).
  std::uint32_t grey[4], black[4];
  for (auto& word : grey) word = GLTest::Word({128, 128, 128, 64});
  for (auto& word : black) word = GLTest::Word({0, 0, 0, 255});
  TarnGraphicGL under, over;
  ASSERT_TRUE(under.CreateFromPixels(grey, 2, 2, true));
  ASSERT_TRUE(over.CreateFromPixels(black, 2, 2, true));
  Clear(0, 0, 0, 1);
  under.CopyRegion(0, 0, 2, 2, 20, 20, false, false);
  over.SetBlendMode(BlendDestAlpha);
  over.BlendRegion(0, 0, 2, 2, 20, 20, false, false);
  EXPECT_TRUE(Near(Back(20, 20), Rgba{128, 128, 128, 255}, 1, true));
}

TEST_F(RealDriverTest, TintMultipliesColourAndOpacity) {
  std::uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.CreateFromPixels(white, 2, 2, true));
  Clear(0, 0, 0, 1);
  picture.SetTint(0.5f, 1, 0.25f, 1);
  picture.BlendRegion(0, 0, 2, 2, 0, 0, false, false);
  EXPECT_TRUE(Near(Back(0, 0), Rgba{128, 255, 64, 255}));
  picture.SetTint(1, 1, 1, 0.5f);
  picture.BlendRegion(0, 0, 2, 2, 4, 0, false, false);
  EXPECT_TRUE(Near(Back(4, 0), Rgba{128, 128, 128, 255}));
}

TEST_F(RealDriverTest, ColourKeyedLoadLetsTheBackgroundThrough) {
  const Rgba magenta{255, 0, 255, 255}, yellow{255, 255, 0, 255};
  const std::string file = WriteFile("keyed.png", 2, 1, {magenta, yellow});
  TarnGraphicGL picture;
  picture.SetTransparentColor(true, 255, 0, 255);
  ASSERT_TRUE(picture.LoadImageFile(file.c_str(), true, true));
  Clear(0, 0, 1, 1);
  picture.BlendRegion(0, 0, 2, 1, 0, 0, false, false);
  EXPECT_TRUE(Near(Back(0, 0), Rgba{0, 0, 255, 255}));
  EXPECT_TRUE(Near(Back(1, 0), yellow));
}

// A translucent segment blends each of its pixels once; an opaque one, drawn
// there and back, keeps both end pixels.
TEST_F(RealDriverTest, SegmentsBlendEachPixelOnceAndOpaqueOnesKeepBothEnds) {
  TarnGraphicGL picture;
  std::vector<std::uint8_t> area(120 * 80 * 4);
  Clear(0, 0, 1, 1);
  picture.DrawSegment(10.5f, 20.25f, 100.75f, 60.5f, 1, 0, 0, 0.5f);
  glReadPixels(0, 400, 120, 80, GL_RGBA, GL_UNSIGNED_BYTE, area.data());
  int drawn = 0, wrong = 0;
  Rgba firstWrong{};
  for (std::size_t i = 0; i < area.size(); i += 4) {
    const Rgba p{area[i], area[i + 1], area[i + 2], area[i + 3]};
    if (Near(p, Rgba{0, 0, 255, 255}, 0)) continue;
    ++drawn;
    if (!Near(p, Rgba{128, 0, 128, 255}) && wrong++ == 0) firstWrong = p;
  }
  EXPECT_GE(drawn, 90);  // a pixel a column from x 10 to 100
  EXPECT_EQ(wrong, 0) << "pixels not (128, 0, 128), the first " << firstWrong;
  Clear(0, 0, 1, 1);
  picture.DrawSegment(10.5f, 20.25f, 100.75f, 60.5f, 1, 0, 0, 1);
  EXPECT_TRUE(Near(Back(10, 20), Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(Near(Back(100, 60), Rgba{255, 0, 0, 255}));
}

// A translucent segment covers exactly the pixels of the opaque one, drawn
// there and back, each blended once: the segment, steep, short,
// reversed, level, upright, ends on pixel corners and centres, a spread of
// others, and some under a scrolled, turned and zoomed view.
TEST_F(RealDriverTest, TranslucentSegmentsCoverWhatOpaqueOnesCover) {
  struct Segment {
    float x1, y1, x2, y2;
  };
  std::vector<Segment> segments = {
      {10.5f, 20.25f, 100.75f, 60.5f},  {100.75f, 60.5f, 10.5f, 20.25f}, {30.3f, 10.7f, 35.6f, 90.2f},
      {35.6f, 90.2f, 30.3f, 10.7f},     {50.5f, 50.5f, 52.25f, 51.1f},   {52.25f, 51.1f, 50.5f, 50.5f},
      {60.4f, 70.6f, 60.6f, 70.4f},     {10.5f, 100.5f, 80.5f, 100.5f},  {80.5f, 110.5f, 10.5f, 110.5f},
      {200.5f, 10.5f, 200.5f, 90.5f},   {10, 10, 50, 30},                {50, 30, 10, 10},
      {100, 100, 140, 140},             {140.5f, 100.5f, 100.5f, 140.5f}, {300.2f, 200.9f, 300.2f, 200.9f},
  };
  std::uint32_t seed = 12345;
  auto next = [&](float range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 1000000u) / 1000000.0f * range;
  };
  for (int i = 0; i < 150; ++i) {
    const float x = next(600) + 20, y = next(440) + 20;
    const float length = i % 3 == 0 ? next(4) : next(120);  // a third of them short
    const float angle = next(6.2832f);
    segments.push_back({x, y, x + length * std::cos(angle), y + length * std::sin(angle)});
  }
  struct View {
    float scrollX, scrollY, angle, zoom;
  } views[] = {{0, 0, 0, 1}, {10.25f, -5.5f, 0, 1}, {0, 0, 30, 1}, {3.3f, 7.1f, -20, 1.5f}};

  TarnGraphicGL picture;
  std::vector<std::uint32_t> frame(640 * 480);
  const std::uint32_t blue = GLTest::Word({0, 0, 255, 255});
  auto drawn = [&](const View& view, const Segment& s, float alpha) {
    window->SetBackgroundColor(0, 0, 1, 1);
    window->SetView(view.scrollX, view.scrollY, view.angle, view.zoom, true);
    picture.DrawSegment(s.x1, s.y1, s.x2, s.y2, 1, 0, 0, alpha);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    std::vector<std::size_t> pixels;  // every pixel no longer blue, with its colour checked
    for (std::size_t i = 0; i < frame.size(); ++i) {
      if (frame[i] == blue) continue;
      pixels.push_back(i);
      const std::uint32_t w = frame[i];
      const Rgba p{std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
      const Rgba once = alpha >= 1 ? Rgba{255, 0, 0, 255} : Rgba{128, 0, 128, 255};
      EXPECT_TRUE(Near(p, once, 1)) << "at read row " << i / 640 << ", column " << i % 640 << ", alpha " << alpha;
    }
    return pixels;
  };
  int compared = 0;
  for (const View& view : views)
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (&view != &views[0] && i % 5 != 0) continue;  // the other views take every fifth
      const Segment& s = segments[i];
      const std::vector<std::size_t> opaque = drawn(view, s, 1), translucent = drawn(view, s, 0.5f);
      ++compared;
      if (opaque == translucent) continue;
      std::vector<std::size_t> onlyOpaque, onlyTranslucent;
      std::set_difference(opaque.begin(), opaque.end(), translucent.begin(), translucent.end(),
                          std::back_inserter(onlyOpaque));
      std::set_difference(translucent.begin(), translucent.end(), opaque.begin(), opaque.end(),
                          std::back_inserter(onlyTranslucent));
      auto where = [](const std::vector<std::size_t>& set) {
        std::string text;
        for (std::size_t p : set) text += " (" + std::to_string(p % 640) + ", " + std::to_string(479 - p / 640) + ")";
        return text.empty() ? std::string(" none") : text;
      };
      ADD_FAILURE() << "segment (" << s.x1 << ", " << s.y1 << ") to (" << s.x2 << ", " << s.y2 << ") under the view "
                    << view.scrollX << ", " << view.scrollY << ", " << view.angle << ", " << view.zoom
                    << ": only the opaque one covers" << where(onlyOpaque) << "; only the translucent one"
                    << where(onlyTranslucent);
    }
  EXPECT_GT(compared, 200);
}

void InvertRed(std::int32_t, std::int32_t, std::int32_t* red, std::int32_t*, std::int32_t*) { *red = 255 - *red; }

TEST_F(RealDriverTest, CaptureWithACallbackReworksThePixels) {
  Clear(0.2f, 0.4f, 0.6f, 1);
  TarnGraphicGL filler;
  filler.FillRectangle(0, 0, 10, 10, 1, 1, 0, 1);  // a yellow top-left corner
  TarnGraphicGL picture;
  ASSERT_TRUE(picture.CaptureBackBuffer(InvertRed));
  Clear(0, 0, 0, 1);
  picture.CopyRegion(0, 0, 640, 480, 0, 0, false, false);
  EXPECT_TRUE(Near(Back(5, 5), Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(Near(Back(300, 300), Rgba{204, 102, 153, 255}));
}

TEST_F(RealDriverTest, ScreenshotsReadBackInEveryFormat) {
  Clear(0, 0, 1, 1);
  TarnGraphicGL filler;
  filler.FillRectangle(0, 0, 320, 240, 1, 0, 0, 1);  // the top-left quarter red
  TarnGraphicGL picture;
  struct {
    int format;
    const char* name;
    int tolerance;
  } cases[] = {{ScreenshotBMP, "s.bmp", 0}, {ScreenshotJPG, "s.jpg", 12}, {ScreenshotTGA, "s.tga", 0},
               {ScreenshotPNG, "s.png", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / c.name).string();
    ASSERT_TRUE(picture.WriteScreenshot(path.c_str(), c.format, 0, 0));
    const GLTest::Decoded image = GLTest::DecodeFile(path);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    auto at = [&](int px, int py) { return Rgba{image.at(px, py, 0), image.at(px, py, 1), image.at(px, py, 2), 255}; };
    EXPECT_TRUE(Near(at(100, 100), Rgba{255, 0, 0, 255}, c.tolerance));
    EXPECT_TRUE(Near(at(500, 400), Rgba{0, 0, 255, 255}, c.tolerance));
    EXPECT_TRUE(Near(at(500, 100), Rgba{0, 0, 255, 255}, c.tolerance));
  }
}

// The first program's frame, its background colour's alpha left at 0 and a
// translucent picture blended on it, saves as opaque as the screen shows it.
TEST_F(RealDriverTest, ScreenshotsAreOpaque) {
  std::uint32_t ball[16 * 16];
  for (int i = 0; i < 16 * 16; ++i) ball[i] = GLTest::Word({255, 128, 0, static_cast<std::uint8_t>(i)});
  TarnGraphicGL picture, shooter;
  ASSERT_TRUE(picture.CreateFromPixels(ball, 16, 16, true));
  for (int format : {ScreenshotPNG, ScreenshotTGA}) {
    Clear(0.1f, 0.2f, 0.4f, 0);
    picture.BlendRegion(0, 0, 16, 16, 100, 60, false, false);
    const std::string path = (folder / (format == ScreenshotPNG ? "opaque.png" : "opaque.tga")).string();
    ASSERT_TRUE(shooter.WriteScreenshot(path.c_str(), format, 0, 0));
    const GLTest::Decoded image = GLTest::DecodeFile(path);
    ASSERT_EQ(image.width * image.height, 640 * 480);
    int translucent = 0;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) translucent += image.rgba[i] < 255;
    EXPECT_EQ(translucent, 0) << path << ": pixels with alpha below 255";
  }
}

// Scaled or not, a screenshot leaves the frame as it was, alpha included, and
// the colour that the drawing before it left current.
TEST_F(RealDriverTest, ScreenshotLeavesTheFrameAndTheColourAsTheyWere) {
  std::uint32_t halfWhite[4];
  for (auto& word : halfWhite) word = GLTest::Word({255, 255, 255, 128});
  TarnGraphicGL tinted;
  ASSERT_TRUE(tinted.CreateFromPixels(halfWhite, 2, 2, true));
  tinted.SetTint(1, 0, 0, 1);
  TarnGraphicGL filler, picture;
  struct {
    int width, height;
  } cases[] = {{160, 120}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Clear(0, 1, 0, 0.5f);  // translucent, so that an alpha put back as 255 shows
    filler.FillRectangle(0, 0, 320, 240, 0, 0, 1, 1);
    tinted.BlendRegion(0, 0, 2, 2, 400, 300, false, false);  // leaves red current
    std::vector<std::uint8_t> before(640 * 480 * 4), after(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
    const std::string path = (folder / "shot.png").string();
    ASSERT_TRUE(picture.WriteScreenshot(path.c_str(), ScreenshotPNG, c.width, c.height));
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, after.data());
    std::size_t changed = 0, first = 0;
    for (std::size_t i = 0; i < before.size(); i += 4)
      if (std::memcmp(&before[i], &after[i], 4) != 0 && changed++ == 0) first = i;
    EXPECT_EQ(changed, 0u) << "first at read row " << first / 4 / 640 << ": "
                           << Rgba{before[first], before[first + 1], before[first + 2], before[first + 3]} << " became "
                           << Rgba{after[first], after[first + 1], after[first + 2], after[first + 3]};
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1);
    EXPECT_EQ(colour[1], 0);
    EXPECT_EQ(colour[2], 0);
    EXPECT_EQ(colour[3], 1);
    if (c.width > 0) {
      const GLTest::Decoded image = GLTest::DecodeFile(path);
      ASSERT_EQ(image.width, 160);
      ASSERT_EQ(image.height, 120);
      EXPECT_EQ(image.at(10, 10, 2), 255);  // the blue quarter, shrunk
      EXPECT_EQ(image.at(150, 110, 1), 255);
    }
  }
}

// Where the area read passes the window, the driver leaves those bytes of the
// buffer as they were: they come out zero, never as memory used before.
TEST_F(RealDriverTest, PixelsReadPastTheWindowAreZero) {
  Clear(0, 1, 0, 1);
  TarnGraphicGL picture;
  const std::string path = (folder / "large.png").string();
  ASSERT_TRUE(picture.WriteScreenshot(path.c_str(), ScreenshotPNG, 700, 500));
  const GLTest::Decoded image = GLTest::DecodeFile(path);
  ASSERT_EQ(image.width, 700);
  ASSERT_EQ(image.height, 500);
  auto saved = [&](int px, int py) {
    return Rgba{image.at(px, py, 0), image.at(px, py, 1), image.at(px, py, 2), image.at(px, py, 3)};
  };
  EXPECT_TRUE(Near(saved(10, 100), Rgba{0, 255, 0, 255}, 0, true));  // the frame, stretched
  EXPECT_TRUE(Near(saved(690, 100), Rgba{0, 0, 0, 0}, 0, true));    // right of the window
  EXPECT_TRUE(Near(saved(10, 5), Rgba{0, 0, 0, 0}, 0, true));       // above it

  // A capture whose drawing area passes the window.
  TarnGraphicGL::SetScreenSize(700, 500, -1);
  const bool captured = picture.CaptureBackBuffer(nullptr);
  TarnGraphicGL::SetScreenSize(640, 480, -1);
  ASSERT_TRUE(captured);
  std::vector<std::uint8_t> texels(1024 * 1024 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto texel = [&](int tx, int ty) {
    const std::uint8_t* t = &texels[(static_cast<std::size_t>(ty) * 1024 + tx) * 4];
    return Rgba{t[0], t[1], t[2], t[3]};
  };
  EXPECT_TRUE(Near(texel(10, 100), Rgba{0, 255, 0, 255}, 0));
  EXPECT_TRUE(Near(texel(690, 100), Rgba{0, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(texel(10, 5), Rgba{0, 0, 0, 255}, 0));
}

}  // namespace
