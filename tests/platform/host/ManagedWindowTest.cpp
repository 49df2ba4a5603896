// A window of fixed size under a real window manager (openbox, xfwm4): one
// without a maximise box is offered no maximising, and a full-screen request
// from outside (what Alt+F11 sends) leaves its client area the size the
// program gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"

// Last: X's macros would rename words of the headers above.
#include <X11/Xatom.h>

#include "support/WindowManagers.h"
#include "support/XClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using WindowManagers::Manager;

constexpr const char* Title = "Tarn managed window";
constexpr int WaitSeconds = 10;

class ManagedWindowTest : public ::testing::TestWithParam<Manager> {
 protected:
  // One window manager for the program's run (each run asks for one manager's
  // cases): a manager started again on the same server can leave the next
  // window unmapped, and SDL waits for the map without end.
  static void TearDownTestSuite() {
    WindowManagers::Stop(manager);
    manager = -1;
  }
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "needs an X server";
    if (manager < 0) {
      manager = WindowManagers::StartManager(x.Raw(), GetParam());
      ASSERT_TRUE(WindowManagers::AwaitManager(x.Raw())) << GetParam().name << " did not announce itself and frame a window of the test's own within 20 s";
    }
    PlatformTest::ResetSystem();
    testsupport::RegisterPlainClass("Managed", testsupport::KeepOnCloseWindowProc);
  }
  void TearDown() override {
    if (window) DestroyWindow(window);
    PlatformTest::ResetSystem();
  }

  // The game's kind of window: caption, system menu and minimise box, 640 x 480 inside.
  void Open() {
    RECT outer{0, 0, 640, 480};
    AdjustWindowRect(&outer, Style, FALSE);
    window = CreateWindowExA(0, "Managed", Title, Style, 200, 150, outer.right - outer.left,
                             outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    real = x.WaitForWindow(Title, WaitSeconds * 1000);
    ASSERT_NE(real, 0u) << "the window was not mapped within " << WaitSeconds << " s";
  }

  std::vector<std::string> Atoms(const char* property) {
    std::vector<std::string> names;
    Display* display = x.Raw();
    XClient::ErrorTrap trap(display);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, real, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) != Success || !data)
      return names;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      if (name) names.emplace_back(name);
      XFree(name);
    }
    XFree(data);
    return names;
  }
  static bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // Handles the thread's messages (the host takes the real window's events)
  // until done() holds or WaitSeconds have passed; whether it held.
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(WaitSeconds);
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the window manager works in its own process
    }
  }

  // Asks the window manager to add a state (or two at once) to the window, as
  // a pager or a key binding of its own does.
  void AddState(const char* state, const char* other = nullptr) {
    Display* display = x.Raw();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = real;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, state, False));
    if (other) event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, other, False));
    event.xclient.data.l[3] = 2;  // from a pager
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(display, False);
  }

  // The real client area's size.
  std::pair<int, int> RealSize() {
    XClient::ErrorTrap trap(x.Raw());
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.Raw(), real, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
  }

  static constexpr DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  static pid_t manager;
  XClient::Connection x;
  HWND window = nullptr;
  Window real = 0;
};

pid_t ManagedWindowTest::manager = -1;

TEST_P(ManagedWindowTest, AWindowWithoutAMaximiseBoxIsOfferedNoMaximising) {
  Open();
  ASSERT_TRUE(PumpUntil([&] { return !Atoms("_NET_WM_ALLOWED_ACTIONS").empty(); }))
      << "the window manager named no allowed actions within " << WaitSeconds << " s";
  const std::vector<std::string> allowed = Atoms("_NET_WM_ALLOWED_ACTIONS");
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_FALSE(Holds(allowed, action)) << action;
  EXPECT_TRUE(Holds(allowed, "_NET_WM_ACTION_MINIMIZE"));
  EXPECT_TRUE(Holds(allowed, "_NET_WM_ACTION_CLOSE"));
}

// Openbox keeps a maximise button wherever its title layout names one and
// draws it disabled (in Debian's default theme it looks like the others): its
// click, like a pager's request, must leave the window as it was.
TEST_P(ManagedWindowTest, AMaximiseRequestFromOutsideLeavesTheClientAreaAsItWas) {
  Open();
  ASSERT_TRUE(PumpUntil([&] { return !Atoms("_NET_WM_ALLOWED_ACTIONS").empty(); }))
      << "the window manager named no allowed actions within " << WaitSeconds << " s";
  AddState("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  // A refused request gets no answer; a request the manager takes after it,
  // in order, does: once that shows, the first has been dealt with.
  AddState("_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(PumpUntil([&] { return Holds(Atoms("_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }))
      << "the window manager did not take the request after the maximise request within " << WaitSeconds << " s";
  const std::vector<std::string> state = Atoms("_NET_WM_STATE");
  EXPECT_FALSE(Holds(state, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_FALSE(Holds(state, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_EQ(RealSize(), std::make_pair(640, 480));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);
}

TEST_P(ManagedWindowTest, AFullScreenRequestFromOutsideLeavesTheClientAreaAsItWas) {
  Open();
  // Managed first: a window manager takes state requests for windows it manages.
  ASSERT_TRUE(PumpUntil([&] { return !Atoms("_NET_WM_ALLOWED_ACTIONS").empty(); }))
      << "the window manager named no allowed actions within " << WaitSeconds << " s";
  // Told of every change of the window's state: the window manager's answer.
  Display* display = x.Raw();
  XSelectInput(display, real, PropertyChangeMask);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  AddState("_NET_WM_STATE_FULLSCREEN");
  ASSERT_TRUE(PumpUntil([&] {
    XEvent event;
    while (XCheckTypedWindowEvent(display, real, PropertyNotify, &event))
      if (event.xproperty.atom == state) return true;
    return false;
  })) << "the window manager did not answer the full-screen request within " << WaitSeconds << " s";
  EXPECT_TRUE(PumpUntil([&] {
    return !Holds(Atoms("_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN") && RealSize() == std::make_pair(640, 480);
  })) << "after " << WaitSeconds << " s the real client area is " << RealSize().first << " x " << RealSize().second
      << (Holds(Atoms("_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "");
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);
}

INSTANTIATE_TEST_SUITE_P(Managers, ManagedWindowTest,
                         ::testing::Values(WindowManagers::Openbox, WindowManagers::Xfwm4),
                         [](const ::testing::TestParamInfo<Manager>& param) {
                           return WindowManagers::NameOf(param.param);
                         });

}  // namespace
