// Real windows under a real window manager (openbox, started by the test on
// the test's own X server): the window manager frames a window where it asks
// to be, yet its client area must sit where Win32 puts it, the real frame's
// sizes notwithstanding.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"

// Last: X's macros would rename words of the headers above.
#include "support/XClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// A window manager for the test's display, and an X connection of the test's
// own to see where the real windows are.
class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X server";
    manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) {
      freopen("/dev/null", "w", stderr);
      freopen("/dev/null", "w", stdout);
      execlp("openbox", "openbox", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(ManagerRunning()) << "openbox did not take the screen within 20 s";
    PlatformTest::ResetSystem();
    testsupport::RegisterPlainClass("Managed", testsupport::KeepOnCloseWindowProc);
  }
  void TearDown() override {
    PlatformTest::ResetSystem();
    if (manager > 0) {
      kill(manager, SIGTERM);
      waitpid(manager, nullptr, 0);
    }
    if (display) XCloseDisplay(display);
  }

  // Waits until a window manager has announced itself on the root window.
  bool ManagerRunning() {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, root, check, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                             &data) == Success && data) {
        XFree(data);
        if (count == 1) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      if (XPending(display) == 0) poll(&fd, 1, static_cast<int>(left < 100 ? left : 100));
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
      }
    }
  }

  // The X window with this title, searched from the root down.
  Window Find(Window parent, const char* title) {
    Window root, up;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (std::strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
      if (!found) found = Find(children[i], title);
    }
    if (children) XFree(children);
    return found;
  }

  // Where the real client area's corner is on the screen.
  POINT RealClientOrigin(const char* title) {
    // The window manager makes and destroys windows while the tree is walked.
    XClient::ErrorTrap trap(display);
    Window root = DefaultRootWindow(display);
    Window window = Find(root, title);
    POINT p{-1, -1};
    if (!window) return p;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return p;
    p.x = x;
    p.y = y;
    return p;
  }

  // Handles this thread's messages (which takes the host's events) until the
  // real client area's corner, and the simulated window's, are at the given
  // point, or 10 s have passed; gives the real corner.
  POINT SettleAt(HWND window, const char* title, POINT expected) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    auto at = [&](POINT p) { return p.x == expected.x && p.y == expected.y; };
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      POINT simulated{0, 0};
      ClientToScreen(window, &simulated);
      POINT real = RealClientOrigin(title);
      if ((at(real) && at(simulated)) || Clock::now() >= deadline) return real;
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);  // the window manager works in its own process
    }
  }

  Display* display = nullptr;
  pid_t manager = -1;
};

TEST_F(WindowManagerTest, TheClientAreaIsWhereWin32PutsItWhateverTheRealFrame) {
  constexpr DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT outer{0, 0, 640, 480};
  AdjustWindowRect(&outer, Style, FALSE);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExA(0, "Managed", "Managed window", Style, x, y, width, height, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(window, nullptr);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  EXPECT_EQ(client.x, x - outer.left);
  EXPECT_EQ(client.y, y - outer.top);
  POINT real = SettleAt(window, "Managed window", client);
  EXPECT_EQ(real.x, client.x) << "the real client area's left edge";
  EXPECT_EQ(real.y, client.y) << "the real client area's top edge, below the real frame's title";
  POINT after{0, 0};
  ClientToScreen(window, &after);
  EXPECT_EQ(after.x, client.x) << "the simulated window follows the real one";
  EXPECT_EQ(after.y, client.y);

  // Moved later, the same holds.
  ASSERT_TRUE(MoveWindow(window, 100, 150, width, height, TRUE));
  POINT moved{0, 0};
  ClientToScreen(window, &moved);
  EXPECT_EQ(moved.x, 100 - outer.left);
  EXPECT_EQ(moved.y, 150 - outer.top);
  real = SettleAt(window, "Managed window", moved);
  EXPECT_EQ(real.x, moved.x);
  EXPECT_EQ(real.y, moved.y);
  ClientToScreen(window, &(after = POINT{0, 0}));
  EXPECT_EQ(after.x, moved.x);
  EXPECT_EQ(after.y, moved.y);
  DestroyWindow(window);
}

}  // namespace
