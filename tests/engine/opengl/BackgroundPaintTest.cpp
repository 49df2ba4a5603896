// The OpenGL window waiting in the background under a real window manager,
// while another X client exposes it again and again (a small window mapped
// and unmapped over it every 3 ms): each repaint presents the frame, yet the
// stack stays as deep as it was at the first one, however many come.
#include <execinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "engine/TarnWindowGL.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"

#include "support/Alarm.h"
#include "support/ChildProcess.h"

// Last: X's macros would rename words of the headers above.
#include "support/WindowManagers.h"
#include "support/XClient.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* Title = "Tarn background paints";
constexpr int FloodSeconds = 8;
constexpr std::size_t LeastRepaints = 200;
constexpr int DeadlineSeconds = 90;

std::vector<int> PaintDepths;  // frames on the stack at each repaint

int StackDepth() {
  void* frames[4096];
  return backtrace(frames, 4096);
}

bool RecordPaint(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_PAINT) PaintDepths.push_back(StackDepth());
  return true;
}

// Ends a background wait that nothing else has ended by the deadline: SIGTERM
// becomes a close request, which brings the window to the front.
void EndTheWait() { kill(getpid(), SIGTERM); }

using WindowManagers::Manager;

class BackgroundPaintTest : public ::testing::TestWithParam<Manager> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "needs an X server";
    manager = WindowManagers::StartManager(x.Raw(), GetParam());
    ASSERT_TRUE(WindowManagers::AwaitManager(x.Raw())) << GetParam().name << " did not announce itself and frame a window of the test's own within 20 s";
    PlatformTest::ResetSystem();
    PlatformTest::ResetGL();
    PaintDepths.clear();
  }
  void TearDown() override {
    delete window;
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
    WindowManagers::Stop(manager);
  }

  XClient::Connection x;
  pid_t manager = -1;
  TarnWindowGL* window = nullptr;
};

TEST_P(BackgroundPaintTest, RepaintsWhileWaitingInTheBackgroundKeepTheStackFlat) {
  window = static_cast<TarnWindowGL*>(NewWindow(RendererOpenGL, false));
  ASSERT_TRUE(window->OpenWindow(640, 480, -1, true, Title));
  window->SetMessageFilter(RecordPaint);
  // Framed, mapped and in front before another window covers it.
  ASSERT_NE(x.WaitForWindow(Title, 20000), 0u) << "the window was not mapped within 20 s";
  const auto shown = Clock::now() + std::chrono::seconds(20);
  while (!window->IsForeground() && Clock::now() < shown) window->PresentFrame(false, true);
  ASSERT_TRUE(window->IsForeground()) << "the window was not in front within 20 s";

  // Another window over the left half of the client area; the popup on the right half.
  POINT corner{0, 0}, inside{480, 200};
  ClientToScreen(window->NativeHandle(), &corner);
  ClientToScreen(window->NativeHandle(), &inside);
  const pid_t flood = WindowManagers::Start(
      {EXPOSE_FLOOD, "--cover-box", std::to_string(corner.x), std::to_string(corner.y), "320", "480", "--back", Title,
       "--seconds", std::to_string(FloodSeconds), "--every-ms", "3", std::to_string(inside.x), std::to_string(inside.y)},
      false);
  ASSERT_GT(flood, 0);
  int status = -1;
  bool flooded = false;
  {
    testsupport::Alarm alarm(std::chrono::seconds(DeadlineSeconds), EndTheWait);
    // The game's frame loop: each present waits while another window is in front.
    while (!window->QuitRequested()) {
      window->PresentFrame(true, true);
      if (!flooded) flooded = AwaitExit(flood, 0, &status);
      if (flooded && window->IsForeground()) break;
    }
    EXPECT_FALSE(alarm.Rang()) << "the flood and the return to the front did not end within " << DeadlineSeconds
                               << " s";
  }
  if (!flooded) {
    kill(flood, SIGKILL);
    waitpid(flood, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the exposing client failed: status " << status;

  ASSERT_GE(PaintDepths.size(), LeastRepaints) << "repaints while in the background";
  const auto [least, most] = std::minmax_element(PaintDepths.begin(), PaintDepths.end());
  std::printf("%zu repaints, %d to %d frames deep\n", PaintDepths.size(), *least, *most);
  // A repaint is handled inside the wait, or by the message the present takes itself.
  EXPECT_LE(*most - *least, 3) << PaintDepths.size() << " repaints, the deepest " << *most << " frames deep, the "
                               << "shallowest " << *least;
}

INSTANTIATE_TEST_SUITE_P(Managers, BackgroundPaintTest,
                         ::testing::Values(WindowManagers::Openbox, WindowManagers::Xfwm4),
                         [](const ::testing::TestParamInfo<Manager>& param) {
                           return WindowManagers::NameOf(param.param);
                         });

}  // namespace
