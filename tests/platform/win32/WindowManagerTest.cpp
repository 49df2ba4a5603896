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
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/ChildProcess.h"
#include "support/PlainWindow.h"

// Last: X's macros would rename words of the headers above.
#include "support/WindowManagers.h"
#include "support/XClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends the program, saying which step it was at, when a step outlasts its
// time. Some calls wait on the window manager with no limit of their own (SDL
// waits for a shown window to be mapped), and a bare CTest time-out would say
// nothing of where the test was.
namespace Watchdog {

char Message[512];
volatile pid_t Manager = -1;  // killed first: a stopped one would outlive its X server
int Cap = 0;                  // when set, no step gets longer (seconds)

void Ring(int) {
  ssize_t written = write(STDERR_FILENO, Message, std::strlen(Message));
  (void)written;
  if (Manager > 0) kill(Manager, SIGKILL);
  _exit(1);
}

void Step(const char* what, int seconds) {
  alarm(0);
  if (Cap > 0 && seconds > Cap) seconds = Cap;
  std::snprintf(Message, sizeof Message, "\nWindowManagerTest: no progress within %d s at step: %s\n", seconds, what);
  struct sigaction action {};
  action.sa_handler = Ring;
  sigaction(SIGALRM, &action, nullptr);
  alarm(static_cast<unsigned>(seconds));
}

void Done() { alarm(0); }

}  // namespace Watchdog

// Where openbox is stopped (SIGSTOP) while the test starts it, to see the
// watchdog name the step that waits on it.
enum class Stall { Never, OnceAnnounced, OnceManaging };

// A window manager for the test's display, and an X connection of the test's
// own to see where the real windows are.
class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSystem();
    testsupport::RegisterPlainClass("Managed", testsupport::KeepOnCloseWindowProc);
  }
  void TearDown() override {
    Watchdog::Step("DestroyWindow and the host's video shut down", 10);
    PlatformTest::ResetSystem();
    if (manager > 0) {
      Watchdog::Step("openbox ends after SIGTERM, or else after SIGKILL", 15);
      kill(manager, SIGTERM);
      int status = 0;
      if (!AwaitExit(manager, 5000, &status)) {
        kill(manager, SIGKILL);
        AwaitExit(manager, 5000, &status);
      }
      manager = -1;
      Watchdog::Manager = -1;
    }
    Watchdog::Done();
  }

  // Starts openbox and returns once it manages windows: it has announced
  // itself on the root window and has framed a plain window of the test's
  // own. Each wait is a step of the watchdog's.
  void StartManager(Stall stall) {
    Watchdog::Step("connecting to the X server", 10);
    xclient = std::make_unique<XClient::Connection>();
    ASSERT_TRUE(xclient->Ok()) << "needs an X server";
    display = xclient->Raw();
    manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) {
      freopen("/dev/null", "w", stderr);
      freopen("/dev/null", "w", stdout);
      execlp("openbox", "openbox", static_cast<char*>(nullptr));
      _exit(127);
    }
    Watchdog::Manager = manager;
    Watchdog::Step("openbox sets _NET_SUPPORTING_WM_CHECK on the root window", 20);
    WaitUntil([&] { return Announced(); });
    if (stall == Stall::OnceAnnounced) kill(manager, SIGSTOP);
    Watchdog::Step("openbox reparents a plain X window of the test's own", 20);
    Window root = DefaultRootWindow(display);
    Window probe = XCreateSimpleWindow(display, root, 0, 0, 64, 64, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    XMapWindow(display, probe);
    // Openbox announces itself before it handles requests, and a window mapped
    // in between is dropped: never framed, never mapped. So the probe asks
    // again until it is framed; the test's window is made only then.
    auto asked = Clock::now();
    WaitUntil([&] {
      if (WindowManagers::ParentOf(display, probe) != root) return true;
      if (Clock::now() - asked >= std::chrono::milliseconds(250)) {
        XMapWindow(display, probe);
        asked = Clock::now();
      }
      return false;
    });
    XDestroyWindow(display, probe);
    XSync(display, False);
    if (stall == Stall::OnceManaging) kill(manager, SIGSTOP);
  }

  // Handles the test connection's events until the condition holds; the
  // watchdog's step bounds the wait.
  void WaitUntil(const std::function<bool()>& holds) {
    for (;;) {
      if (holds()) return;
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      if (XPending(display) == 0) poll(&fd, 1, 100);
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
      }
    }
  }

  bool Announced() {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, check, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
      return false;
    XFree(data);
    return count == 1;
  }

  // The window, with its client area centred on the screen where Win32 puts it.
  struct Centred {
    RECT outer{0, 0, 640, 480};
    int x = 0, y = 0, width = 0, height = 0;
    Centred() {
      AdjustWindowRect(&outer, Style, FALSE);
      width = outer.right - outer.left;
      height = outer.bottom - outer.top;
      x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
  };
  HWND Create(const Centred& c) {
    Watchdog::Step("CreateWindowExA makes and shows the real window", 20);
    return CreateWindowExA(0, "Managed", Title, Style, c.x, c.y, c.width, c.height, nullptr, nullptr, nullptr, nullptr);
  }

  // Where the real client area's corner is on the screen.
  POINT RealClientOrigin() {
    // The window manager makes and destroys windows while the tree is walked.
    XClient::ErrorTrap trap(display);
    Window root = DefaultRootWindow(display);
    Window window = xclient->WaitForWindow(Title, 0);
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
  POINT SettleAt(HWND window, POINT expected) {
    Watchdog::Step("the real client area settles where Win32 put it", 20);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    auto at = [&](POINT p) { return p.x == expected.x && p.y == expected.y; };
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      POINT simulated{0, 0};
      ClientToScreen(window, &simulated);
      POINT real = RealClientOrigin();
      if ((at(real) && at(simulated)) || Clock::now() >= deadline) return real;
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);  // the window manager works in its own process
    }
  }

  static constexpr DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  static constexpr const char* Title = "Managed window";

  // Made when openbox is started, so that a death test's parent has none.
  std::unique_ptr<XClient::Connection> xclient;
  Display* display = nullptr;
  pid_t manager = -1;
};

TEST_F(WindowManagerTest, TheClientAreaIsWhereWin32PutsItWhateverTheRealFrame) {
  ASSERT_NO_FATAL_FAILURE(StartManager(Stall::Never));
  const Centred c;
  const RECT& outer = c.outer;
  HWND window = Create(c);
  ASSERT_NE(window, nullptr);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  EXPECT_EQ(client.x, c.x - outer.left);
  EXPECT_EQ(client.y, c.y - outer.top);
  POINT real = SettleAt(window, client);
  EXPECT_EQ(real.x, client.x) << "the real client area's left edge";
  EXPECT_EQ(real.y, client.y) << "the real client area's top edge, below the real frame's title";
  POINT after{0, 0};
  ClientToScreen(window, &after);
  EXPECT_EQ(after.x, client.x) << "the simulated window follows the real one";
  EXPECT_EQ(after.y, client.y);

  // Moved later, the same holds.
  Watchdog::Step("MoveWindow moves the real window", 10);
  ASSERT_TRUE(MoveWindow(window, 100, 150, c.width, c.height, TRUE));
  POINT moved{0, 0};
  ClientToScreen(window, &moved);
  EXPECT_EQ(moved.x, 100 - outer.left);
  EXPECT_EQ(moved.y, 150 - outer.top);
  real = SettleAt(window, moved);
  EXPECT_EQ(real.x, moved.x);
  EXPECT_EQ(real.y, moved.y);
  ClientToScreen(window, &(after = POINT{0, 0}));
  EXPECT_EQ(after.x, moved.x);
  EXPECT_EQ(after.y, moved.y);
  DestroyWindow(window);
}

// With openbox stopped at a step that waits on it, the test ends within the
// step's time and names the step.
struct StallCase {
  Stall stall;
  const char* name;
  const char* step;
};
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class StalledWindowManagerTest : public WindowManagerTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledWindowManagerTest, EndsWithinTheStepsTimeAndNamesIt) {
  // A test before this one leaves the GL driver's threads behind: the child
  // starts afresh instead of forking them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Watchdog::Cap = 3;
        StartManager(GetParam().stall);
        Create(Centred());
        Watchdog::Step("after the stalled step", 30);
        pause();
      },
      ::testing::ExitedWithCode(1), std::string("no progress within 3 s at step: ") + GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Steps, StalledWindowManagerTest,
                         ::testing::Values(StallCase{Stall::OnceAnnounced, "OnceAnnounced",
                                                     "openbox reparents a plain X window of the test's own"},
                                           StallCase{Stall::OnceManaging, "OnceManaging",
                                                     "CreateWindowExA makes and shows the real window"}),
                         [](const ::testing::TestParamInfo<StallCase>& each) { return std::string(each.param.name); });

}  // namespace
