// A window the program keeps at 640 x 480 that something outside makes
// larger anyway, as a compositor does when it ignores the size hints (weston
// maximising an XWayland window, KWin's full-screen action): here a client of
// the test's X server, which has no window manager to refuse it, resizes the
// real window. The frame stays whole at the client area's top-left, as X
// keeps a window's contents, and the rest is black: through OpenGL (whose
// rows count from the bottom, and whose reads must still find the frame) and
// through the software framebuffer of the Direct3D back end's windowed
// primary. Back at its own size, the window shows the frame whole again.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Tarn.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "platform/host/HostFramebuffer.h"
#include "platform/host/HostWindows.h"
#include "support/PlainWindow.h"

// Last: X's macros would rename words of the headers above.
#include "support/XClient.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitSeconds = 10;
constexpr std::uint32_t Red = 0xFF0000, Green = 0x00FF00;

// What a shot shows where: the frame's top-left quarter red, the rest of
// the frame green, anything beyond the frame black. A description of the
// first pixel that differs; "" when all agree.
std::string Differs(const XClient::Screenshot& shot, int width, int height) {
  if (shot.width != width || shot.height != height)
    return "a shot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t want = x >= 640 || y >= 480 ? 0 : x < 320 && y < 240 ? Red : Green;
      if (shot.At(x, y) != want) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d) shows %06X, not %06X", x, y, shot.At(x, y), want);
        return text;
      }
    }
  return "";
}

class ForcedSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "needs an X server";
    PlatformTest::ResetSystem();
    PlatformTest::ResetGL();
    PlatformTest::SetSwapPacing(false);
  }
  void TearDown() override {
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
  }

  // Gives the real window another size from outside, as another client may,
  // at the screen's corner so that all of it can be read.
  void ResizeFromOutside(Window real, int width, int height) {
    XClient::ErrorTrap trap(x.Raw());
    XMoveResizeWindow(x.Raw(), real, 0, 0, width, height);
    XSync(x.Raw(), False);
  }

  // Handles the thread's messages and runs frame() until the window's shot
  // is what Differs wants at that size; what differed last otherwise.
  template <typename Frame>
  std::string ShowUntilWhole(Window real, int width, int height, Frame frame) {
    const auto deadline = Clock::now() + std::chrono::seconds(WaitSeconds);
    std::string differs;
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      frame();
      differs = Differs(x.Capture(real), width, height);
      if (differs.empty()) return "";
      if (Clock::now() >= deadline)
        return "after " + std::to_string(WaitSeconds) + " s at " + std::to_string(width) + " x " +
               std::to_string(height) + ": " + differs;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the server works in its own process
    }
  }

  XClient::Connection x;
};

TEST_F(ForcedSizeTest, TheOpenGLFrameStaysAtTheTopLeftAndItsReadsFindIt) {
  constexpr const char* Title = "Tarn forced size, OpenGL";
  std::unique_ptr<TarnWindow> window(NewWindow(RendererOpenGL, false));
  ASSERT_TRUE(window->OpenWindow(640, 480, -1, true, Title));
  const Window real = x.WaitForWindow(Title, WaitSeconds * 1000);
  ASSERT_NE(real, 0u) << "the window was not mapped within " << WaitSeconds << " s";
  std::unique_ptr<TarnGraphic> quarter(NewPicture());
  // The clear covers the whole drawable, as the engine's clearing view does.
  const auto draw = [&] {
    window->SetBackgroundColor(0, 1, 0, 1);
    window->SetView(0, 0, 0, 1, true);
    quarter->FillRectangle(0, 0, 320, 240, 1, 0, 0, 1);
  };
  // The back buffer's pixel at (x, y) of the client area, y from the top, as 0xRRGGBB.
  const auto back = [](int px, int py) {
    std::uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(px, 479 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  };
  const auto frame = [&] {
    draw();
    window->PresentFrame(false, true);
    glFinish();
  };
  ASSERT_EQ(ShowUntilWhole(real, 640, 480, frame), "");

  ResizeFromOutside(real, 1024, 768);
  EXPECT_EQ(ShowUntilWhole(real, 1024, 768, frame), "");
  draw();
  EXPECT_EQ(back(0, 0), Red);
  EXPECT_EQ(back(319, 239), Red);
  EXPECT_EQ(back(320, 240), Green);
  EXPECT_EQ(back(639, 479), Green);
  RECT client{};
  GetClientRect(window->NativeHandle(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);

  ResizeFromOutside(real, 640, 480);
  EXPECT_EQ(ShowUntilWhole(real, 640, 480, frame), "");
  draw();
  EXPECT_EQ(back(0, 0), Red);
  EXPECT_EQ(back(639, 479), Green);
}

TEST_F(ForcedSizeTest, TheSoftwareFramebufferShowsBlackAroundTheFrameNotOldMemory) {
  constexpr const char* Title = "Tarn forced size, framebuffer";
  testsupport::RegisterPlainClass("Forced");
  constexpr DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT outer{0, 0, 640, 480};
  AdjustWindowRect(&outer, Style, FALSE);
  HWND window = CreateWindowExA(0, "Forced", Title, Style, 100, 100, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const Window real = x.WaitForWindow(Title, WaitSeconds * 1000);
  ASSERT_NE(real, 0u) << "the window was not mapped within " << WaitSeconds << " s";
  // The frame as the windowed primary passes it on: 0xXXRRGGBB words.
  std::vector<std::uint32_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x0 = 0; x0 < 640; ++x0) frame[y * 640 + x0] = x0 < 320 && y < 240 ? Red : Green;
  const auto present = [&] { HostFramebufferWrite(window, 0, 0, 640, 480, frame.data(), 640 * 4); };
  ASSERT_EQ(ShowUntilWhole(real, 640, 480, present), "");

  ResizeFromOutside(real, 1024, 768);
  // SDL makes the larger framebuffer once it knows the new size; it holds
  // what its memory held before, which is taken to be grey here.
  SDL_Window* sdl = HostWindowOf(window);
  ASSERT_NE(sdl, nullptr);
  const auto deadline = Clock::now() + std::chrono::seconds(WaitSeconds);
  SDL_Surface* larger = nullptr;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    larger = SDL_GetWindowSurface(sdl);
    if (larger && larger->w == 1024 && larger->h == 768) break;
    ASSERT_LT(Clock::now(), deadline) << "SDL's framebuffer of the window did not become 1024 x 768 within "
                                      << WaitSeconds << " s";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SDL_FillRect(larger, nullptr, SDL_MapRGB(larger->format, 0x80, 0x80, 0x80));
  EXPECT_EQ(ShowUntilWhole(real, 1024, 768, present), "");

  ResizeFromOutside(real, 640, 480);
  EXPECT_EQ(ShowUntilWhole(real, 640, 480, present), "");
  DestroyWindow(window);
}

}  // namespace
