// The Direct3D window per frame: the view and its matrices, presentation with
// its fade, lost surfaces, scenes and frame limiter, and the window procedure.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "engine/Input.h"
#include "engine/Services.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"

namespace {

using PlatformTest::RecordedDraw;

struct Pixel {
  float x, y;
};

// Where the device puts world point (x, y): view, projection, then the viewport.
Pixel Project(const RecordedDraw& d, float x, float y) {
  // Treats the point as a row vector times a D3D matrix, using only the x and y rows and the
  // translation row (_41, _42). It takes z as 0 and w as 1 and does no divide by w.
  auto apply = [](const D3DMATRIX& m, float& px, float& py) {
    const float nx = px * m._11 + py * m._21 + m._41, ny = px * m._12 + py * m._22 + m._42;
    px = nx;
    py = ny;
  };
  apply(d.world, x, y);
  apply(d.view, x, y);
  apply(d.projection, x, y);
  // Maps clip space onto the viewport, flipping y so that pixel rows grow downwards. Clip x = -1
  // gives pixel 0 and x = 1 gives the full width; clip y = 1 gives row 0.
  return {(x + 1) * 0.5f * d.viewport.dwWidth, (1 - y) * 0.5f * d.viewport.dwHeight};
}

// Adds draw recording on top of WindowTest, so each test can read the matrices, states and
// vertices the device received.
class FrameTest : public WindowTest {
 protected:
  // A PNG file of one opaque 0xRRGGBB pixel, written by the imaging kit; empty
  // when it cannot be written.
  static std::string OnePixelFile(const char* name, std::uint32_t rgb) {
    // The process id in the name keeps test processes that run at the same time from writing the
    // same file.
    const std::string path = "/tmp/tarn-d3d-" + std::string(name) + "-" + std::to_string(getpid()) + ".png";
    // The bytes go in blue, green, red, alpha order, so the low byte of rgb is blue. For example,
    // 0xFF0000 becomes {0, 0, 255, 255}, which is opaque red.
    const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                  static_cast<std::uint8_t>(rgb >> 16), 255};
    KitImage image(KitFormatNone);
    // Any failure in filling or saving gives the empty string, and callers assert on that before
    // using the path.
    if (!image.FillFromArray(bgra, 1, 1, 32, 4, false) || !image.Save(path.c_str(), KitFormatPng)) return "";
    return path;
  }
  // One point drawn at window point (x, y) under the current view; its draw.
  RecordedDraw DrawPointAt(float x, float y) {
    // Clears the recording first, so the size check below counts only this one point's draw.
    PlatformTest::ClearRecordedDraws();
    TarnGraphicDX picture;
    picture.DrawPoint(x, y, 1, 1, 1, 1);
    EXPECT_EQ(PlatformTest::RecordedDraws().size(), 1u);
    return PlatformTest::RecordedDraws().back();
  }
  void SetUp() override {
    WindowTest::SetUp();
    // Recording is switched on after the base SetUp, so every draw inside a test is kept.
    PlatformTest::RecordDraws(true);
  }
};

TEST_F(FrameTest, ResetViewMapsEveryWindowPointOntoItsPixel) {
  ASSERT_TRUE(Open());
  window->ResetView();
  const RecordedDraw d = DrawPointAt(0, 0);
  // The view moves the origin by minus half the width and plus half the height. Window points use
  // negative y downwards, so window (0, 0) lands on the top-left corner.
  EXPECT_FLOAT_EQ(d.view._41, -320);
  EXPECT_FLOAT_EQ(d.view._42, 240);
  EXPECT_FLOAT_EQ(d.view._11, 1);
  // With z scaled to 0, the projection's z row below maps every point to 0.005 * 0 + 0.5 = 0.5.
  // That is mid-depth in the [0, 1] viewport.
  EXPECT_FLOAT_EQ(d.view._33, 0);  // the zoom's z scale
  EXPECT_FLOAT_EQ(d.projection._11, 2.0f / 640);
  EXPECT_FLOAT_EQ(d.projection._22, 2.0f / 480);
  EXPECT_FLOAT_EQ(d.projection._33, 0.005f);
  EXPECT_FLOAT_EQ(d.projection._43, 0.5f);
  EXPECT_EQ(d.viewport.dwWidth, 640u);
  EXPECT_EQ(d.viewport.dvMaxZ, 1.0f);
  EXPECT_EQ(d.RenderState(D3DRENDERSTATE_LIGHTING), 0u);
  EXPECT_EQ(d.RenderState(D3DRENDERSTATE_CULLMODE), 1u);
  EXPECT_EQ(d.RenderState(D3DRENDERSTATE_COLORVERTEX), 1u);
  // Worked through Project for (123, -45): the view gives (-197, 195). The projection gives
  // (-0.615625, 0.8125), and the viewport gives pixel (123, 45).
  const Pixel corners[] = {Project(d, 0, 0), Project(d, 640, -480), Project(d, 123, -45)};
  EXPECT_NEAR(corners[0].x, 0, 1e-3);
  EXPECT_NEAR(corners[0].y, 0, 1e-3);
  EXPECT_NEAR(corners[1].x, 640, 1e-3);
  EXPECT_NEAR(corners[1].y, 480, 1e-3);
  EXPECT_NEAR(corners[2].x, 123, 1e-3);
  EXPECT_NEAR(corners[2].y, 45, 1e-3);
}

// Every state a binding sets by default is checked on the first draw after ResetView.
TEST_F(FrameTest, TheDeviceHoldsTheBindingsDefaultStates) {
  ASSERT_TRUE(Open());
  window->ResetView();
  const RecordedDraw d = DrawPointAt(5, 5);
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } render[] = {{D3DRENDERSTATE_ZENABLE, 0},         {D3DRENDERSTATE_SRCBLEND, 5},
                {D3DRENDERSTATE_DESTBLEND, 6},       {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0},
                {D3DRENDERSTATE_ALPHATESTENABLE, 0}, {D3DRENDERSTATE_DITHERENABLE, 0},
                {D3DRENDERSTATE_CLIPPING, 1},        {D3DRENDERSTATE_ANTIALIAS, 0},
                {D3DRENDERSTATE_EDGEANTIALIAS, 0},   {D3DRENDERSTATE_ALPHABLENDENABLE, 1}};
  // Streaming r.state names the failing state's number in the message.
  for (const auto& r : render) EXPECT_EQ(d.RenderState(r.state), r.value) << r.state;
  const struct {
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
  } stage[] = {{D3DTSS_ALPHAARG1, 2}, {D3DTSS_ALPHAARG2, 0}, {D3DTSS_ALPHAOP, 4},  {D3DTSS_ADDRESSU, 3},
               {D3DTSS_ADDRESSV, 3},  {D3DTSS_MAGFILTER, 1}, {D3DTSS_MINFILTER, 1}};
  for (const auto& t : stage) EXPECT_EQ(d.StageState(t.state), t.value) << t.state;
  // A point is drawn without a texture.
  EXPECT_EQ(d.texture, nullptr);
}

// Half of 641 is taken as the integer 320, so the centre sits on a whole pixel. The projection
// still spans the full 641.
TEST_F(FrameTest, AnOddWidthCentresOnTheIntegerHalf) {
  ASSERT_TRUE(Open(641, 480));
  window->ResetView();
  const RecordedDraw d = DrawPointAt(0, 0);
  EXPECT_FLOAT_EQ(d.view._41, -320);
  EXPECT_FLOAT_EQ(d.projection._11, 2.0f / 641);
}

TEST_F(FrameTest, ZoomTurnAndShift) {
  ASSERT_TRUE(Open());
  // Shift (10, 20), no turn, zoom 2, no clear. The window centre (320, -240) should land on pixel
  // (330, 220): the shift is added after the zoom, and a positive y shift moves the image up.
  window->SetView(10, 20, 0, 2, false);
  Pixel p = Project(DrawPointAt(320, 240), 320, -240);
  EXPECT_NEAR(p.x, 330, 1e-3);  // the shift is not scaled
  EXPECT_NEAR(p.y, 220, 1e-3);  // positive scrollY moves up
  // Ten units right of the centre become twenty after zoom 2. With the shift of 10, that gives
  // pixel 320 + 20 + 10 = 350.
  p = Project(DrawPointAt(330, 240), 330, -240);
  EXPECT_NEAR(p.x, 350, 1e-3);  // distances from the centre doubled
  // A quarter turn takes a point 100 units right of the centre to 100 pixels above it: (320, 140).
  // The 0.2 tolerance allows for rounding in the trigonometry.
  window->SetView(0, 0, 90, 1, false);
  p = Project(DrawPointAt(420, 240), 420, -240);  // right of the centre goes up
  EXPECT_NEAR(p.x, 320, 0.2);
  EXPECT_NEAR(p.y, 140, 0.2);
  window->SetView(5, 7, 30, 0, false);
  p = Project(DrawPointAt(17, 400), 17, -400);  // zoom 0: every point on the shifted centre
  EXPECT_NEAR(p.x, 325, 1e-3);
  // Centre (320, 240) plus shift 5 right and 7 up gives (325, 233).
  EXPECT_NEAR(p.y, 233, 1e-3);
}

TEST_F(FrameTest, ClearingFillsWithTheBackgroundColour) {
  ASSERT_TRUE(Open());
  window->SetBackgroundColor(1, 0, 0, 1);
  // Colour components pack as 0xAARRGGBB.
  EXPECT_EQ(window->ClearColor, 0xFFFF0000u);
  window->SetBackgroundColor(0.5f, 0.5f, 0.5f, 0.5f);
  // 0.5 * 255 = 127.5 is stored as 0x7F = 127, so each component is truncated, not rounded.
  EXPECT_EQ(window->ClearColor, 0x7F7F7F7Fu);
  window->SetBackgroundColor(0, 0, 1, 1);
  // The last argument true clears the back buffer with the background colour. Here it is blue,
  // read back as 0x0000FF.
  window->SetView(0, 0, 0, 1, true);
  EXPECT_EQ(BackPixel(639, 479), 0x0000FFu);
  window->SetBackgroundColor(0, 1, 0, 1);
  window->SetView(0, 0, 0, 1, false);
  // Green was set, but no clear was asked for, so the back buffer still holds the earlier blue.
  window->ResetView();
  EXPECT_EQ(BackPixel(0, 0), 0x0000FFu);  // no clear without asking
}

TEST_F(FrameTest, TheSceneRunsFromOnePresentToTheNext) {
  ASSERT_TRUE(Open());
  window->ResetView();
  EXPECT_FALSE(DrawPointAt(1, 1).inScene);  // no scene before the first present
  window->PresentFrame(false, true);
  EXPECT_TRUE(DrawPointAt(1, 1).inScene);
}

// Each case gives the level passed in, the value stored, the number of overlay draws, and the
// overlay vertex colour. The level -0.5 is stored as 0 and gives an opaque black overlay. The
// level 0.25 gives alpha 0xBF, from (1 - 0.25) * 255 = 191.25 truncated. Levels of 1 or more are
// stored as given and draw nothing.
TEST_F(FrameTest, BrightnessDrawsABlackOverlayInAScene) {
  ASSERT_TRUE(Open());
  const struct {
    float level;
    float stored;
    int overlays;
    DWORD color;
  } cases[] = {{-0.5f, 0, 1, 0xFF000000u}, {0.25f, 0.25f, 1, 0xBF000000u}, {1, 1, 0, 0}, {1.5f, 1.5f, 0, 0}};
  for (const auto& c : cases) {
    window->SetBrightness(c.level);
    EXPECT_EQ(window->Brightness, c.stored);
    window->SetBackgroundColor(1, 1, 1, 1);
    window->SetView(0, 0, 0, 1, true);
    // Puts a texture in CurrentTexture, so the test can check that drawing the overlay resets it
    // to null.
    TarnGraphicDX::CurrentTexture = window->BackBuffer;
    PlatformTest::ClearRecordedDraws();
    window->PresentFrame(false, false);
    const auto& draws = PlatformTest::RecordedDraws();
    ASSERT_EQ(static_cast<int>(draws.size()), c.overlays) << c.level;
    if (c.overlays == 0) continue;
    const RecordedDraw& d = draws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.flags, D3DDP_WAIT);
    ASSERT_EQ(d.vertices.size(), 6u);
    // Two triangles cover the whole 640 x 480 window in window coordinates, with y negative
    // downwards.
    const float xs[] = {0, 640, 640, 640, 0, 0}, ys[] = {0, 0, -480, -480, -480, 0};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(d.vertices[i].x, xs[i]);
      EXPECT_EQ(d.vertices[i].y, ys[i]);
      EXPECT_EQ(d.vertices[i].color, c.color);
    }
    EXPECT_EQ(d.texture, nullptr);
    EXPECT_EQ(TarnGraphicDX::CurrentTexture, nullptr);
    EXPECT_EQ(d.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
    EXPECT_TRUE(d.inScene);
    if (c.stored == 0) {
      EXPECT_EQ(BackPixel(320, 240), 0u);  // the presented frame is black
    }
    if (c.stored == 0.25f) {
      const std::uint32_t p = BackPixel(320, 240);
      // A black overlay at alpha 0xBF over white leaves about 255 * 0.25 = 64 in each of blue,
      // green and red, within one step.
      for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), 64, 1);  // a quarter of white
    }
  }
}

TEST_F(FrameTest, FrameLimiterHoldsThePeriodFromTheLastPresent) {
  ASSERT_TRUE(Open());
  // The period is 1000 / fps in whole milliseconds: 60 gives 16, 30 gives 33 and 2000 gives 0.
  // Zero and negative rates also give 0.
  const struct { int fps, period; } limits[] = {{60, 16}, {30, 33}, {1000, 1}, {2000, 0}, {0, 0}, {-5, 0}};
  for (const auto& l : limits) {
    window->LimitFrameRate(l.fps);
    EXPECT_EQ(window->FramePeriod, l.period) << l.fps;
  }
  PlatformTest::SimulateClock(true);
  PlatformTest::SetClockStep(100);  // each reading moves the clock on by 0.1 ms
  // Restarts the engine clock on the simulated time, so the readings below start from it.
  InitClock();
  window->LimitFrameRate(60);
  window->PresentFrame(false, false);
  const std::uint32_t first = TarnWindowDX::LastPresentTime;
  // Only 5 ms pass before the next present, so it should wait until the 16 ms period since the
  // last present is over.
  PlatformTest::AdvanceClock(5);
  window->PresentFrame(false, false);
  const std::uint32_t held = TarnWindowDX::LastPresentTime - first;
  EXPECT_GE(held, 16u);
  // The upper bound of 17 allows for the 0.1 ms that each clock reading adds while waiting.
  EXPECT_LE(held, 17u);
  PlatformTest::AdvanceClock(20);
  const std::uint32_t before = TarnWindowDX::LastPresentTime;
  window->PresentFrame(false, false);
  // 20 ms is already past the 16 ms period, so the present does not wait. The difference is only
  // the 20 ms plus a few readings.
  EXPECT_LE(TarnWindowDX::LastPresentTime - before, 21u);  // already late: no wait
  PlatformTest::SimulateClock(false);
  // Goes back to the real clock and restarts the engine clock on it, so later tests see real time.
  InitClock();
}

TEST_F(FrameTest, LostSurfacesAreRestoredAndATextureReloadedFromItsFile) {
  ASSERT_TRUE(Open());
  // The first present comes before loading, so the texture is made on a device that has already
  // presented a frame.
  window->PresentFrame(false, true);
  const std::string path = OnePixelFile("lost", 0xFF0000);
  ASSERT_FALSE(path.empty());
  TarnGraphicDX picture;
  ASSERT_TRUE(picture.LoadImageFile(path.c_str(), true, false));

  // Marks every surface as lost, including the primary surface, the back buffer and the picture's
  // texture.
  PlatformTest::LoseAllSurfaces();
  EXPECT_EQ(window->PrimarySurface->IsLost(), DDERR_SURFACELOST);
  window->PresentFrame(false, true);
  EXPECT_EQ(window->PrimarySurface->IsLost(), DD_OK);
  EXPECT_EQ(window->BackBuffer->IsLost(), DD_OK);

  PlatformTest::ClearRecordedDraws();
  // Drawing after the restoring present must use the picture's texture, which is no longer lost.
  picture.BlendRegion(0, 0, 1, 1, 10, 10, false, false);
  ASSERT_EQ(PlatformTest::RecordedDraws().size(), 1u);
  EXPECT_NE(picture.Texture, nullptr);
  EXPECT_EQ(PlatformTest::RecordedDraws()[0].texture, picture.Texture);
  EXPECT_EQ(picture.Texture->IsLost(), DD_OK);
  std::remove(path.c_str());
}

// Full screen: each frame is flipped to the front; lost surfaces come back
// through the chain's front, the textures from their files; pictures go on
// drawing after each switch between the two modes.
TEST_F(FrameTest, FullScreenFramesAreFlippedAndSurviveLossAndSwitches) {
  // Windowed false opens the window full screen.
  ASSERT_TRUE(Open(640, 480, 32, false));
  ASSERT_TRUE(window->FullScreen);
  window->PresentFrame(false, true);
  const std::string path = OnePixelFile("flip", 0x00FF00);
  ASSERT_FALSE(path.empty());
  TarnGraphicDX picture, brush;
  ASSERT_TRUE(picture.LoadImageFile(path.c_str(), true, false));
  // One frame: the whole screen in a colour, the picture at (x, y).
  auto frame = [&](float red, float blue, std::int16_t x, std::int16_t y) {
    // Fills the whole screen with the colour, then copies the one-pixel picture on top of it.
    brush.FillRectangle(0, 0, 640, 480, red, 0, blue, 1);
    picture.CopyRegion(0, 0, 1, 1, x, y, false, false);
  };

  frame(1, 0, 100, 100);
  window->PresentFrame(false, true);
  // (300, 300) is away from the picture, so it shows the fill colour.
  EXPECT_EQ(SurfacePixel(window->PrimarySurface, 300, 300), 0xFF0000u) << "the frame is on the front";
  EXPECT_EQ(SurfacePixel(window->PrimarySurface, 100, 100), 0x00FF00u);

  PlatformTest::LoseAllSurfaces();
  window->PresentFrame(false, true);
  EXPECT_EQ(window->PrimarySurface->IsLost(), DD_OK);
  EXPECT_EQ(window->BackBuffer->IsLost(), DD_OK) << "the chain comes back with its front";
  frame(0, 1, 200, 200);  // the texture is reloaded from its file
  window->PresentFrame(false, true);
  EXPECT_EQ(SurfacePixel(window->PrimarySurface, 300, 300), 0x0000FFu);
  EXPECT_EQ(SurfacePixel(window->PrimarySurface, 200, 200), 0x00FF00u);

  // Switches to windowed and then back to full screen, checking after each switch that the picture
  // draws again.
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "back to full screen" : "windowed");
    window->SetFullScreen(full);
    ASSERT_NE(window->Device, nullptr);
    window->PresentFrame(false, true);
    frame(1, 1, 50, 60);
    // Read from the back buffer before presenting. Only (50, 60) holds the picture, and the pixel
    // next to it shows the magenta fill made of red plus blue.
    EXPECT_EQ(BackPixel(50, 60), 0x00FF00u) << "the picture draws on the new device";
    EXPECT_EQ(BackPixel(51, 60), 0xFF00FFu);
    window->PresentFrame(false, true);
    // Only in full screen is the flipped front surface read back.
    if (full) {
      EXPECT_EQ(SurfacePixel(window->PrimarySurface, 50, 60), 0x00FF00u);
    }
  }
  std::remove(path.c_str());
}

TEST_F(FrameTest, TheDrawnCursorIsDrawnUnderTheResetView) {
  ASSERT_TRUE(Open());
  window->SetDrawnCursor(true);
  // A shifted, turned and zoomed view that the cursor's draw should not take on.
  window->SetView(50, 50, 45, 3, false);
  PlatformTest::ClearRecordedDraws();
  window->PresentFrame(false, false);
  ASSERT_NE(CursorPicture, nullptr);
  ASSERT_EQ(PlatformTest::RecordedDraws().size(), 1u);
  const RecordedDraw& d = PlatformTest::RecordedDraws()[0];
  // The translation and unit scale are the same as the ResetView values, not those of the view set
  // above.
  EXPECT_FLOAT_EQ(d.view._41, -320);
  EXPECT_FLOAT_EQ(d.view._11, 1);
  // The cursor is drawn as a single four-vertex draw.
  EXPECT_EQ(d.vertices.size(), 4u);
}

TEST_F(FrameTest, SmallOperations) {
  // Before Open there is no native window, and SetCaption does nothing.
  EXPECT_EQ(window->NativeHandle(), nullptr);
  window->SetCaption("ignored");  // no window yet
  ASSERT_TRUE(Open(320, 200));
  EXPECT_EQ(window->Width(), 320);
  EXPECT_EQ(window->Height(), 200);
  window->SetCaption("Score 12");
  char title[32] = {};
  GetWindowTextA(window->NativeHandle(), title, sizeof title);
  EXPECT_STREQ(title, "Score 12");
  EXPECT_EQ(window->IsForeground(), GetForegroundWindow() == window->NativeHandle());
  // Asking to quit only sets the quit state, so the queue is drained to check that no WM_QUIT was
  // posted.
  window->RequestQuit();
  EXPECT_TRUE(window->QuitRequested());
  MSG message;
  bool quitQueued = false;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) quitQueued |= message.message == WM_QUIT;
  EXPECT_FALSE(quitQueued);
  window->AllowRectangleTextures(false);
  // Rectangle textures are still reported after they are turned off.
  EXPECT_TRUE(window->HasRectangleTextures());
  EXPECT_TRUE(window->ProbeAcceleration());
}

// ---- The window procedure ----

int filtered = 0;
// Passes every message except WM_CLOSE, which it counts and refuses by returning false.
bool FilterClose(HWND, UINT message, WPARAM, LPARAM) {
  if (message != WM_CLOSE) return true;
  ++filtered;
  return false;
}
std::vector<TarnEvent> events;
// Keeps a copy of each event and lets it go on to the default handling.
bool KeepEvents(TarnEvent* event) {
  events.push_back(*event);
  return true;
}

// Drains the whole queue, so it also throws away any other pending messages.
bool QuitQueued() {
  MSG message;
  bool quit = false;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) quit |= message.message == WM_QUIT;
  return quit;
}

TEST_F(FrameTest, AFilterThatRefusesTheCloseBoxKeepsTheGameRunning) {
  ASSERT_TRUE(Open());
  // Drains messages left from opening, so the final check sees only what the close produced.
  QuitQueued();
  window->SetMessageFilter(FilterClose);
  filtered = 0;
  PlatformTest::RequestClose(window->NativeHandle());
  // Each present pumps messages. The loop stops once the filter has seen the close, or once the
  // quit state is set.
  while (window->PresentFrame(false, false), filtered == 0 && !window->QuitRequested()) {
  }
  EXPECT_FALSE(window->QuitRequested());
  // The refused close posted no WM_QUIT.
  EXPECT_FALSE(QuitQueued());
}

TEST_F(FrameTest, TheCloseBoxSetsTheQuitStateAndLeavesTheWindow) {
  ASSERT_TRUE(Open());
  window->SetEventHandler(KeepEvents);
  events.clear();
  PlatformTest::RequestClose(window->NativeHandle());
  // Pumps at most 20 messages, so the test ends even if the close never arrives.
  for (int i = 0; i < 20 && !window->QuitRequested(); ++i) window->PumpOneMessage();
  EXPECT_TRUE(window->QuitRequested());
  // The close box sets the quit state and queues WM_QUIT, but it does not destroy the window.
  EXPECT_TRUE(IsWindow(window->NativeHandle()));
  EXPECT_TRUE(QuitQueued());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().message, static_cast<std::int32_t>(WM_CLOSE));
  EXPECT_EQ(events.back().type, EventOther);
}

TEST_F(FrameTest, AWheelNotchReachesTheHandlerAndTheStoredDelta) {
  ASSERT_TRUE(Open());
  window->SetEventHandler(KeepEvents);
  events.clear();
  WheelDelta = 0;
  const LRESULT result = TarnWindowDX::WindowProc(window->NativeHandle(), WM_MOUSEWHEEL,
                                                  static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16, 0);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventMouseWheel);
  EXPECT_EQ(events[0].wheelDelta, -120);
  // The same delta reaches both the event and the WheelDelta global.
  EXPECT_EQ(WheelDelta, -120);
}

TEST_F(FrameTest, MessagesBeforeTheObjectIsKnownGetTheDefaultHandling) {
  ASSERT_TRUE(Open());
  HWND handle = window->NativeHandle();
  // With the object pointer cleared from the window's user data, WindowProc cannot reach the
  // object or its filter.
  SetWindowLongA(handle, GWL_USERDATA, 0);
  window->SetMessageFilter(FilterClose);
  filtered = 0;
  EXPECT_EQ(TarnWindowDX::WindowProc(handle, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(filtered, 0);
  EXPECT_FALSE(window->QuitRequested());
  EXPECT_TRUE(QuitQueued());  // the quit message is posted in every case
  // Puts the pointer back, so later messages and teardown reach the object again.
  SetWindowLongA(handle, GWL_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
}

TEST_F(FrameTest, PresentWaitsWhileInTheBackground) {
  ASSERT_TRUE(Open());
  PlatformTest::SetForeground(nullptr);
  // When the present blocks, the window is given the foreground, and that ends the wait.
  PlatformTest::GiveForegroundWhenBlocked(window->NativeHandle());
  const int waits = PlatformTest::Waits();
  window->PresentFrame(true, false);
  EXPECT_TRUE(window->IsForeground());
  // At least one blocking wait happened.
  EXPECT_GT(PlatformTest::Waits(), waits);
  // Without asking to wait, it never blocks.
  PlatformTest::SetForeground(nullptr);
  window->PresentFrame(false, false);
  EXPECT_FALSE(window->IsForeground());
}

// A caller that presents again whenever its window is uncovered, from inside
// the background wait, as the OpenGL window does on its own.
TarnWindowDX* repainted = nullptr;
// The paint count, the current nesting of presents inside paints, and the deepest nesting seen.
int paints = 0, depth = 0, deepest = 0;
// The number of invalidations scheduled, one for each blocking wait.
constexpr int ScriptedPaints = 50;
// Presents again from inside each WM_PAINT, between BeginPaint and EndPaint, and passes on every
// other message.
bool PresentOnPaint(TarnEvent* event) {
  if (event->message != static_cast<std::int32_t>(WM_PAINT)) return true;
  ++paints;
  // A paint that never validates would come back for ever: end the wait.
  if (paints > ScriptedPaints + 5) PlatformTest::SetForeground(repainted->NativeHandle());
  PAINTSTRUCT paint;
  // BeginPaint validates the window, so the same paint does not come back.
  BeginPaint(repainted->NativeHandle(), &paint);
  ++depth;
  deepest = std::max(deepest, depth);
  repainted->PresentFrame(true, true);
  --depth;
  EndPaint(repainted->NativeHandle(), &paint);
  return false;  // painted here
}

TEST_F(FrameTest, PaintsDuringTheBackgroundWaitDoNotWaitAgain) {
  ASSERT_TRUE(Open());
  // A first present outside any paint, before the background wait starts.
  window->PresentFrame(false, true);
  repainted = window.get();
  paints = depth = deepest = 0;
  window->SetEventHandler(PresentOnPaint);
  HWND handle = window->NativeHandle();
  PlatformTest::SetForeground(nullptr);
  // Each of the next 50 waits invalidates the window, so one WM_PAINT comes during each blocking
  // wait.
  for (int i = 0; i < ScriptedPaints; ++i) PlatformTest::AtNextWait([handle] { PlatformTest::Invalidate(handle); });
  PlatformTest::GiveForegroundWhenBlocked(handle);
  const int waits = PlatformTest::Waits();
  window->PresentFrame(true, true);
  EXPECT_EQ(paints, ScriptedPaints);
  EXPECT_EQ(deepest, 1) << "each paint's present returned without waiting";
  // That makes 51 blocking waits: one for each of the 50 paints, and the last one, which ends when
  // the foreground is given.
  EXPECT_EQ(PlatformTest::Waits() - waits, ScriptedPaints + 1) << "one wait, blocking once a paint and once more";
  EXPECT_FALSE(PlatformTest::IsInvalid(handle));
  EXPECT_TRUE(window->IsForeground());
  // Back in the foreground, a later present waits again when it must.
  PlatformTest::SetForeground(nullptr);
  PlatformTest::GiveForegroundWhenBlocked(handle);
  window->PresentFrame(true, true);
  EXPECT_TRUE(window->IsForeground());
  // Clears the handler and the pointer, so later tests do not call into a window that is gone.
  window->SetEventHandler(nullptr);
  repainted = nullptr;
}

}  // namespace
