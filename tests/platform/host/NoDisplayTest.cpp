// Without any display: a clear message and a clean failure of window
// creation, never a hang or a crash. Runs without an X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Testing.h"
#include "platform/Win32.h"

namespace {

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(NoDisplayTest, AVisibleWindowFailsWithAClearMessage) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  PlatformTest::ResetSystem();
  WNDCLASSA c{};
  c.lpfnWndProc = PlainProc;
  c.lpszClassName = "NoDisplay";
  ASSERT_NE(RegisterClassA(&c), 0);

  testing::internal::CaptureStderr();
  HWND w = CreateWindowExA(0, "NoDisplay", "Tumblewall", WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr,
                           nullptr, nullptr);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(w, nullptr);
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_NE(said.find("Tumblewall"), std::string::npos) << said;

  // A window that is never shown needs no display.
  HWND hidden = CreateWindowExA(0, "NoDisplay", "Probe", WS_POPUP, 30, 30, 256, 256, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(hidden, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1) << "nothing can arrive: the wait fails instead of hanging";

  // The screen is then the simulated desktop; message boxes go to standard error only.
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("caption: text"), std::string::npos);
  PlatformTest::ResetSystem();
}

}  // namespace
