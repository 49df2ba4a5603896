// The real host under an X server of its own: a window made through the
// window manager is a real, OpenGL-capable SDL window, and input sent with
// xdotool reaches KeyHeld, MouseX and the event records that a window
// procedure builds, through the real message path. The test waits for input
// in GetMessageA, which blocks in the host's event wait, except where a tap
// must stay unread: there it looks at the queue without taking from it.
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Input.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "platform/host/HostWindows.h"
#include "support/Alarm.h"

// Last: X's macros would rename words of the headers above.
#include "support/XClient.h"

namespace {

std::vector<TarnEvent> Events;

LRESULT CALLBACK EventProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) Events.push_back(BuildEvent(message, wParam, lParam));
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

constexpr int WaitSeconds = 10;

void Xdotool(const std::string& arguments) {
  const std::string command = "timeout " + std::to_string(WaitSeconds) + " xdotool " + arguments;
  const int status = std::system(command.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ASSERT_NE(code, 124) << "xdotool " << arguments << " did not finish within " << WaitSeconds << " s";
  ASSERT_EQ(code, 0) << command;
}

// Wakes a wait in GetMessageA when nothing else has by the deadline: it
// exposes the window, which the host turns into WM_PAINT.
std::function<void()> ExposeWindow(SDL_Window* window) {
  const Uint32 windowId = SDL_GetWindowID(window);
  return [windowId] {
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = windowId;
    SDL_PushEvent(&exposed);
  };
}

// AwaitKeyRelease polls the key state with no end of its own: past the
// deadline a poll throws, which ends the test saying what it waited for.
class PollDeadline {
 public:
  explicit PollDeadline(const std::string& what) : over_(std::make_shared<bool>(false)) {
    Schedule(what, std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds), over_);
  }
  ~PollDeadline() { *over_ = true; }
  PollDeadline(const PollDeadline&) = delete;
  PollDeadline& operator=(const PollDeadline&) = delete;

 private:
  static void Schedule(const std::string& what, std::chrono::steady_clock::time_point deadline,
                       const std::shared_ptr<bool>& over) {
    PlatformTest::AfterKeyPolls(1, [what, deadline, over] {
      if (*over) return;
      if (std::chrono::steady_clock::now() >= deadline)
        throw std::runtime_error(what + " did not come within " + std::to_string(WaitSeconds) + " s");
      Schedule(what, deadline, over);
    });
  }

  std::shared_ptr<bool> over_;
};

class RealHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSystem();
    Events.clear();
    WNDCLASSA c{};
    c.lpfnWndProc = EventProc;
    c.lpszClassName = "RealHost";
    RegisterClassA(&c);
    RECT r{0, 0, 320, 240};
    AdjustWindowRect(&r, Style, FALSE);
    window = CreateWindowExA(0, "RealHost", "Real host", Style, 100, 100, r.right - r.left, r.bottom - r.top, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    InitInput(window);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    left = origin.x;
    top = origin.y;
  }
  void TearDown() override {
    DestroyWindow(window);
    PlatformTest::ResetSystem();
  }

  // Handles messages, blocking in GetMessageA, until one of the given kind
  // (and, when given, with that long parameter) has been dispatched; a
  // failure, reported at the caller's line, when none has within WaitSeconds.
  MSG Until(UINT message, LPARAM lParam = -1, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    testsupport::Alarm alarm(std::chrono::seconds(WaitSeconds), ExposeWindow(HostWindowOf(window)));
    MSG msg{};
    for (;;) {
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (msg.message == message && (lParam == -1 || msg.lParam == lParam)) return msg;
      if (alarm.Rang()) break;
    }
    std::ostringstream what;
    what << "message 0x" << std::hex << message;
    if (lParam != -1) what << " with lParam 0x" << lParam;
    if (alarm.Rang())
      ADD_FAILURE_AT(file, line) << what.str() << " did not come within " << WaitSeconds << " s";
    else
      ADD_FAILURE_AT(file, line) << "GetMessageA ended the wait for " << what.str();
    return msg;
  }
  // Looks at the queue, taking nothing from it (a look ends no frame), until
  // a message of the kind waits there; a failure, reported at the caller's
  // line, when none does within WaitSeconds.
  void UntilQueued(UINT message, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds);
    MSG msg;
    while (!PeekMessageA(&msg, nullptr, message, message, PM_NOREMOVE)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE_AT(file, line) << "message 0x" << std::hex << message << " was not queued within " << std::dec
                                   << WaitSeconds << " s";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const TarnEvent* LastEvent(UINT message) {
    for (auto it = Events.rbegin(); it != Events.rend(); ++it)
      if (it->message == static_cast<std::int32_t>(message)) return &*it;
    return nullptr;
  }

  static constexpr DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND window = nullptr;
  int left = 0;
  int top = 0;
};

TEST_F(RealHostTest, TheWindowIsARealOpenGLWindowInFront) {
  SDL_Window* real = HostWindowOf(window);
  ASSERT_NE(real, nullptr);
  EXPECT_NE(SDL_GetWindowFlags(real) & SDL_WINDOW_OPENGL, 0u);
  int w = 0, h = 0;
  SDL_GetWindowSize(real, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280) << "the simulated display starts as the X screen";
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
}

TEST_F(RealHostTest, KeysMouseAndButtonsComeThroughTheRealMessagePath) {
  // Into the window first: the X server sends keys to the window under the pointer.
  Xdotool("mousemove " + std::to_string(left + 40) + " " + std::to_string(top + 30));
  Until(WM_MOUSEMOVE, MAKELPARAM(40, 30));
  EXPECT_EQ(MouseX(), 40);
  EXPECT_EQ(MouseY(), 30);
  const TarnEvent* move = LastEvent(WM_MOUSEMOVE);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->type, EventMouseMove);
  EXPECT_EQ(move->mouseX, 40);
  EXPECT_EQ(move->mouseY, 30);

  Xdotool("keydown a");
  Until(WM_KEYDOWN);
  EXPECT_TRUE(KeyHeld(KeyA));
  EXPECT_FALSE(KeyHeld(KeyB));
  const TarnEvent* down = LastEvent(WM_KEYDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->type, EventKeyDown);
  EXPECT_EQ(down->virtualKey, 'A');
  EXPECT_EQ(down->engineKey, KeyA);
  EXPECT_EQ(down->keyByte, 0x1E);
  Until(WM_CHAR);
  ASSERT_NE(LastEvent(WM_CHAR), nullptr);
  EXPECT_EQ(LastEvent(WM_CHAR)->keyByte, 'a');
  Xdotool("keyup a");
  Until(WM_KEYUP);
  EXPECT_FALSE(KeyHeld(KeyA));
  ASSERT_NE(LastEvent(WM_KEYUP), nullptr);
  EXPECT_EQ(LastEvent(WM_KEYUP)->keyByte, 'A');

  Xdotool("mousemove " + std::to_string(left + 200) + " " + std::to_string(top + 100) + " mousedown 1");
  Until(WM_LBUTTONDOWN);
  EXPECT_TRUE(LeftButtonDown());
  const TarnEvent* press = LastEvent(WM_LBUTTONDOWN);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press->type, EventMouseDown);
  EXPECT_EQ(press->button, ButtonLeft);
  EXPECT_EQ(press->mouseX, 200);
  EXPECT_EQ(press->mouseY, 100);
  Xdotool("mouseup 1");
  Until(WM_LBUTTONUP);
  EXPECT_FALSE(LeftButtonDown());
  ASSERT_NE(LastEvent(WM_LBUTTONUP), nullptr);
  EXPECT_EQ(LastEvent(WM_LBUTTONUP)->type, EventMouseUp);

  Xdotool("click 3");
  Until(WM_RBUTTONUP);
  ASSERT_NE(LastEvent(WM_RBUTTONDOWN), nullptr);
  EXPECT_EQ(LastEvent(WM_RBUTTONDOWN)->button, ButtonRight);

  // Button 5 turns the wheel one notch toward the user.
  Xdotool("click 5");
  Until(WM_MOUSEWHEEL);
  const TarnEvent* wheel = LastEvent(WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->type, EventMouseWheel);
  EXPECT_EQ(wheel->wheelDelta, -WHEEL_DELTA);
  EXPECT_EQ(WheelDelta, -WHEEL_DELTA);
}

TEST_F(RealHostTest, TheKeyStateIsReadAtEachPollWithoutLosingQueuedMessages) {
  Xdotool("mousemove " + std::to_string(left + 10) + " " + std::to_string(top + 10) + " keydown space");
  Until(WM_KEYDOWN);
  ASSERT_TRUE(KeyHeld(KeySpace));
  // Released while no message is handled: the poll alone must see it.
  Xdotool("keyup space");
  {
    PollDeadline deadline("the release of SPACE in the key state");
    AwaitKeyRelease(KeySpace);
  }
  EXPECT_FALSE(KeyHeld(KeySpace));
  MSG up = Until(WM_KEYUP);
  EXPECT_EQ(up.wParam, static_cast<WPARAM>(VK_SPACE)) << "the release is still queued";
}

TEST_F(RealHostTest, ATapTakenInWithItsReleaseReadsDownAtTheNextPollOnce) {
  Xdotool("mousemove " + std::to_string(left + 20) + " " + std::to_string(top + 20));
  Until(WM_MOUSEMOVE, MAKELPARAM(20, 20));
  // Both halves of each tap reach the host before the next poll, as between
  // two polls of one frame.
  struct Tap {
    const char* xdotool;
    UINT release;
    int virtualKey;
  } taps[] = {
      {"keydown Escape keyup Escape", WM_KEYUP, VK_ESCAPE},
      {"click 1", WM_LBUTTONUP, VK_LBUTTON},
      {"click 3", WM_RBUTTONUP, VK_RBUTTON},
      {"click 2", WM_MBUTTONUP, VK_MBUTTON},
  };
  const auto down = [](int virtualKey) {
    // The engine's own polls where it has them.
    if (virtualKey == VK_ESCAPE) return KeyHeld(KeyEscape);
    if (virtualKey == VK_LBUTTON) return LeftButtonDown();
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
  };
  for (const Tap& t : taps) {
    SCOPED_TRACE(t.xdotool);
    Xdotool(t.xdotool);
    UntilQueued(t.release);
    EXPECT_TRUE(down(t.virtualKey)) << "the tap, at the first poll after it";
    EXPECT_FALSE(down(t.virtualKey)) << "and only there";
    Until(t.release);
  }
  // A frame that does not read the button ends with its message take: a
  // click taken in with that frame's messages is gone at the next poll.
  Xdotool("click 1");
  Until(WM_LBUTTONUP);
  EXPECT_FALSE(LeftButtonDown());
}

TEST_F(RealHostTest, TheServersAutoRepeatsOfAHeldKeyWaitAsOneCountedKeyDown) {
  Xdotool("mousemove " + std::to_string(left + 20) + " " + std::to_string(top + 20) + " keydown space");
  Until(WM_KEYDOWN);
  Until(WM_CHAR);
  // Held while the program takes no message: the host is pumped, nothing is
  // removed, until the X server's repeats have added up.
  constexpr WORD Repeats = 5;
  int longest = 0;
  WORD count = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds);
  while (count < Repeats && longest <= 2 && std::chrono::steady_clock::now() < deadline) {
    MSG waiting;
    if (PeekMessageA(&waiting, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) count = LOWORD(waiting.lParam);
    longest = std::max(longest, PlatformTest::QueuedMessages());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Xdotool("keyup space");
  EXPECT_EQ(longest, 1) << "messages waiting while the key is held";
  ASSERT_GE(count, Repeats) << "the waiting key-down's count of the X server's auto-repeats of SPACE did not reach "
                            << Repeats << " within " << WaitSeconds << " s";
  MSG repeat{};
  ASSERT_TRUE(PeekMessageA(&repeat, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(repeat.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(repeat.wParam, static_cast<WPARAM>(VK_SPACE));
  EXPECT_EQ(static_cast<DWORD>(repeat.lParam) & 0xFFFF0000u, 0x40390000u) << "already down, scan code of SPACE";
  EXPECT_GE(LOWORD(repeat.lParam), Repeats);
  EXPECT_EQ(Until(WM_KEYUP).wParam, static_cast<WPARAM>(VK_SPACE));
}

TEST_F(RealHostTest, SdlQuitIsACloseRequestThatBringsTheWindowToTheFront) {
  PlatformTest::SetForeground(nullptr);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  MSG msg = Until(WM_CLOSE);
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_TRUE(IsWindow(window)) << "the owner decides what a close request does";
}

TEST_F(RealHostTest, CtrlCEndsTheProgramThroughACloseRequest) {
  std::raise(SIGINT);
  EXPECT_EQ(Until(WM_CLOSE).hwnd, window);
}

TEST_F(RealHostTest, TheCloseBoxOfTheRealWindowPostsWmClose) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(HostWindowOf(window));
  SDL_PushEvent(&close);
  EXPECT_EQ(Until(WM_CLOSE).hwnd, window);
}

TEST_F(RealHostTest, AHiddenWindowHasNoRealWindowUntilShown) {
  HWND probe = CreateWindowExA(0, "RealHost", "Probe", WS_POPUP, 30, 30, 256, 256, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(HostWindowOf(probe), nullptr);
  EXPECT_EQ(GetForegroundWindow(), window);
  DestroyWindow(probe);
}

TEST_F(RealHostTest, AFloodOfHostMovesLeavesOneWaitingAndTheCloseComesNext) {
  // The pointer in the window first, so the moves are the window's own.
  Xdotool("mousemove " + std::to_string(left + 5) + " " + std::to_string(top + 5));
  Until(WM_MOUSEMOVE, MAKELPARAM(5, 5));
  const Uint32 id = SDL_GetWindowID(HostWindowOf(window));
  constexpr int Moves = 30000;
  for (int i = 0; i < Moves; ++i) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = i % 320;
    motion.motion.y = i / 320 % 240;
    ASSERT_EQ(SDL_PushEvent(&motion), 1) << "SDL took move " << i;
  }
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = id;
  ASSERT_EQ(SDL_PushEvent(&close), 1);

  // One message at a time, as the window's presents take them.
  std::vector<UINT> taken;
  MSG msg;
  int longest = 0;
  while (taken.size() < 6 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    longest = std::max(longest, PlatformTest::QueuedMessages());
    DispatchMessageA(&msg);
    if (msg.message == WM_PAINT) continue;
    taken.push_back(msg.message);
    if (msg.message == WM_MOUSEMOVE) {
      EXPECT_EQ(msg.lParam, MAKELPARAM((Moves - 1) % 320, (Moves - 1) / 320 % 240)) << "the latest position";
    }
    if (msg.message == WM_CLOSE) break;
  }
  EXPECT_EQ(taken, (std::vector<UINT>{WM_MOUSEMOVE, WM_CLOSE}));
  EXPECT_LE(longest, 1) << "messages left waiting behind the first";
}

// Every key of the key table once, pressed and released through the X server's
// own input. Not KeyClear: the X keyboard has no key that SDL reports as Clear.
TEST_F(RealHostTest, EveryKeyOfTheTableReachesKeyHeldAndItsEventRecords) {
  struct Key {
    int key;
    KeySym keysym;
  };
  std::vector<Key> keys = {
      {KeyLeft, XK_Left},
      {KeyUp, XK_Up},
      {KeyDown, XK_Down},
      {KeyRight, XK_Right},
      {KeySpace, XK_space},
      {KeyLeftShift, XK_Shift_L},
      {KeyRightShift, XK_Shift_R},
      {KeyReturn, XK_Return},
      {KeyRightControl, XK_Control_R},
      {KeyLeftControl, XK_Control_L},
      {KeyBackspace, XK_BackSpace},
      {KeyTab, XK_Tab},
      {KeyEscape, XK_Escape},
      {KeyPadMultiply, XK_KP_Multiply},
      {KeyPadAdd, XK_KP_Add},
      {KeyPadSubtract, XK_KP_Subtract},
      {KeyPadDecimal, XK_KP_Delete},  // the keypad's full stop with Num Lock off
      {KeyPadDivide, XK_KP_Divide},
      {KeyAlt, XK_Alt_L},
      {KeyLeftWindows, XK_Super_L},
      {KeyRightWindows, XK_Super_R},
      {KeyNumLock, XK_Num_Lock},
      {KeyScrollLock, XK_Scroll_Lock},
      {KeySemicolon, XK_semicolon},
      {KeyEquals, XK_equal},
      {KeyComma, XK_comma},
      {KeyMinus, XK_minus},
      {KeyPeriod, XK_period},
      {KeySlash, XK_slash},
      {KeyBackquote, XK_grave},
      {KeyLeftBracket, XK_bracketleft},
      {KeyBackslash, XK_backslash},
      {KeyRightBracket, XK_bracketright},
      {KeyQuote, XK_apostrophe},
  };
  for (int i = 0; i < 12; ++i) keys.push_back({KeyF1 + i, static_cast<KeySym>(XK_F1 + i)});
  for (int i = 0; i < 26; ++i) keys.push_back({KeyA + i, static_cast<KeySym>(XK_a + i)});
  for (int i = 0; i < 10; ++i) keys.push_back({Key0 + i, static_cast<KeySym>(XK_0 + i)});
  for (int i = 0; i < 10; ++i) keys.push_back({KeyPad0 + i, static_cast<KeySym>(XK_KP_0 + i)});
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(KeyTableRows - 2)) << "every key but KeyClear and KeyNone";

  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "no X connection";
  Xdotool("mousemove " + std::to_string(left + 10) + " " + std::to_string(top + 10));
  Until(WM_MOUSEMOVE, MAKELPARAM(10, 10));
  for (const Key& k : keys) {
    SCOPED_TRACE("key " + std::to_string(k.key) + ", X keysym " + XKeysymToString(k.keysym));
    ASSERT_NE(XKeysymToKeycode(x.Raw(), k.keysym), 0) << "the X keyboard has no such key";
    // Alt and F10 are system keys.
    const bool system = k.key == KeyAlt || k.key == KeyF10;
    x.SetKey(k.keysym, true);
    const MSG down = Until(system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    EXPECT_TRUE(KeyHeld(k.key));
    // Key messages name shift and control without a side, which no row holds.
    const bool sided = k.key == KeyLeftShift || k.key == KeyRightShift || k.key == KeyLeftControl ||
                       k.key == KeyRightControl;
    EXPECT_EQ(KeyFromVirtualKey(static_cast<int>(down.wParam)), sided ? KeyNone : k.key) << "virtual key " << down.wParam;
    x.SetKey(k.keysym, false);
    Until(system ? WM_SYSKEYUP : WM_KEYUP);
    EXPECT_FALSE(KeyHeld(k.key));
  }
}

}  // namespace
