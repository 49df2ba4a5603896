// The window manager in headless mode: creation, show and destruction
// messages, painting, the foreground rules, the queue, blocking waits driven
// by scripted input, geometry and the simulated display settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "platform/win32/Display.h"

namespace {

// One record per message the recording procedure saw, in the order it saw it; lParam is not kept,
// so the tests check only the window, message and wParam of what was sent.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
};
// Filled by RecordingProc and read by the tests; SetUp empties it, and a test empties it again
// just before the call whose messages it checks, so the log holds only those messages.
std::vector<Seen> Log;
// Messages the test window procedure answers specially.
LRESULT NcCreateAnswer = TRUE;
// The answer to WM_CREATE: 0 lets creation go on, while -1 refuses the window, which then still
// gets WM_DESTROY and WM_NCDESTROY and is never shown.
LRESULT CreateAnswer = 0;

// Logs every message before answering, so the log follows delivery order, including the messages
// sent from inside CreateWindowExA, ShowWindow and DestroyWindow. Because WM_CLOSE is answered
// here, the default close (which destroys) runs only when a test calls DefWindowProcA itself.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Log.push_back({window, message, wParam});
  if (message == WM_NCCREATE) return NcCreateAnswer;
  if (message == WM_CREATE) return CreateAnswer;
  if (message == WM_CLOSE) return 0;  // the owner decides, as the engine's windows do
  return DefWindowProcA(window, message, wParam, lParam);
}

// Only the message ids of the log, in order, so that a test can compare a whole sequence in one
// expectation.
std::vector<UINT> Messages() {
  std::vector<UINT> list;
  for (const Seen& s : Log) list.push_back(s.message);
  return list;
}

// With WS_VISIBLE, creation also shows the window and brings it to the front, so a window of this
// style starts out as the foreground window and invalid.
constexpr DWORD Captioned = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x10CA0000

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before headless mode is chosen, so every test starts from an empty system with no
    // windows, classes or queue.
    PlatformTest::ResetSystem();
    PlatformTest::UseHeadlessWindows(true);
    // StartOver calls SetUp again partway through a test, so the log and both creation answers are
    // set back here as well.
    Log.clear();
    NcCreateAnswer = TRUE;
    CreateAnswer = 0;
    WNDCLASSA c{};
    c.lpfnWndProc = RecordingProc;
    c.lpszClassName = "Recording";
    // The class test reads this brush back through FindClass.
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // A second registration of a name that exists fails with 0, so this passes on a repeated SetUp
    // only because ResetSystem has just emptied the classes.
    ASSERT_NE(RegisterClassA(&c), 0);
  }
  void TearDown() override { PlatformTest::ResetSystem(); }

  // The size is that of the outer window. For the captioned style the frame takes 3 px at the
  // left, right and bottom and 23 at the top, so the default 200 x 150 leaves a 194 x 124 client
  // area.
  HWND Make(DWORD style, const char* title = "Window", int x = 100, int y = 50, int w = 200, int h = 150) {
    return CreateWindowExA(0, "Recording", title, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  // A fresh system with one captioned window whose creation messages are
  // taken; where its client area starts on the screen.
  HWND StartOver(POINT* origin) {
    // A fresh system, so windows and queued input from an earlier case cannot reach this one.
    SetUp();
    HWND w = Make(Captioned);
    // Takes the creation's paint and activation traffic so that the queue afterwards holds only
    // what the case itself adds.
    Pump();
    // With the default position (100, 50) the client corner is at (103, 73).
    ClientToScreen(w, origin);
    return w;
  }
  // Runs every queued message through its window procedure.
  int Pump() {
    // Counts the messages dispatched. A WM_QUIT is taken from the queue and ends the loop without
    // being dispatched; the cap of 100 ends it even if dispatching keeps bringing messages back.
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      // Translated first, so that key downs yield their WM_CHAR as a real message loop would.
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (++n > 100) break;
    }
    return n;
  }
};

// A window made without WS_VISIBLE gets only the two creation messages and is not in front until
// it is shown.
TEST_F(WindowsTest, CreationShowingAndDestructionSendTheirMessagesInOrder) {
  HWND w = Make(WS_CAPTION | WS_SYSMENU);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_EQ(GetForegroundWindow(), nullptr) << "a hidden window is not in front";

  Log.clear();
  // ShowWindow gives the earlier visibility, so FALSE here because the window was hidden.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
  // The second logged message is WM_ACTIVATEAPP with TRUE (this application becomes active) and
  // the third WM_ACTIVATE with WA_ACTIVE.
  EXPECT_EQ(Log[1].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(Log[2].wParam, WA_ACTIVE);
  EXPECT_EQ(GetForegroundWindow(), w);

  Log.clear();
  EXPECT_TRUE(UpdateWindow(w));
  // The window just shown is invalid, so UpdateWindow sends WM_PAINT straight to the procedure,
  // with no queue in between.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));

  Log.clear();
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // A destroyed handle is no longer a window, so destroying it again fails.
  EXPECT_FALSE(DestroyWindow(w));
}

TEST_F(WindowsTest, AVisibleStyleShowsTheWindowRightAfterCreation) {
  HWND w = Make(Captioned);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Messages(),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
  Log.clear();
  // TRUE because the window was visible before the call.
  EXPECT_TRUE(ShowWindow(w, SW_SHOW)) << "it was visible already";
  EXPECT_TRUE(Log.empty()) << "showing the foreground window again changes nothing";
}

TEST_F(WindowsTest, ACreationMessageCanRefuseTheWindow) {
  // A FALSE answer to WM_NCCREATE skips WM_CREATE entirely; the window goes straight to
  // WM_NCDESTROY.
  NcCreateAnswer = FALSE;
  EXPECT_EQ(Make(Captioned), nullptr);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));
  NcCreateAnswer = TRUE;
  CreateAnswer = -1;
  Log.clear();
  EXPECT_EQ(Make(Captioned), nullptr);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  // Neither refused window was shown, although both had WS_VISIBLE.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowsTest, ClassesAreFoundByNameWithoutCase) {
  WNDCLASSA c{};
  c.lpfnWndProc = RecordingProc;
  c.lpszClassName = "RECORDING";
  // Names compare without case, so this counts as the class already registered as "Recording".
  EXPECT_EQ(RegisterClassA(&c), 0) << "the class exists already";
  HWND w = CreateWindowExA(0, "recording", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // The class keeps the spelling it was first registered under, whatever spelling a later lookup
  // uses.
  EXPECT_EQ(PlatformTest::ClassNameOf(w), "Recording");
  WNDCLASSA info;
  ASSERT_TRUE(PlatformTest::FindClass("RECORDING", &info));
  EXPECT_EQ(info.hbrBackground, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_STREQ(info.lpszClassName, "Recording");
  EXPECT_EQ(CreateWindowExA(0, "Unknown", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A forced failure refuses a creation that would otherwise succeed.
  PlatformTest::FailWindowCreation(true);
  EXPECT_EQ(Make(Captioned), nullptr);
}

TEST_F(WindowsTest, PaintComesOnlyForAnInvalidWindowAndOnlyWhenTheQueueIsEmpty) {
  HWND w = Make(Captioned);
  PostMessageA(w, WM_USER, 1, 0);
  MSG msg;
  // Posted messages are taken first; WM_PAINT is only made up when nothing else waits.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER) << "posted messages come before painting";
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT) << "a newly shown window is invalid";
  EXPECT_EQ(msg.hwnd, w);
  // Removing a WM_PAINT does not validate the window, so the same message comes again.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT) << "it stays until the window is validated";
  Log.clear();
  // RecordingProc passes WM_PAINT to DefWindowProcA, which validates the window, so nothing is
  // left to take afterwards.
  DispatchMessageA(&msg);  // the default handling validates
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PlatformTest::IsInvalid(w));
  Log.clear();
  UpdateWindow(w);
  EXPECT_TRUE(Log.empty()) << "UpdateWindow paints only an invalid window";

  PlatformTest::Invalidate(w);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  PAINTSTRUCT paint;
  // BeginPaint hands out the same device context that GetDC gives for the window.
  EXPECT_EQ(BeginPaint(w, &paint), GetDC(w));
  // The paint rectangle is the whole client width: 200 less the 3 px frame on each side, 194.
  EXPECT_EQ(paint.rcPaint.right, 200 - 2 * 3);
  EndPaint(w, &paint);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

  ShowWindow(w, SW_HIDE);
  PlatformTest::Invalidate(w);
  // Invalid, but hidden, so no WM_PAINT is made for it.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "a hidden window is not painted";
}

TEST_F(WindowsTest, QuitComesAfterThePostedMessagesAndOnlyOnce) {
  HWND w = Make(WS_CAPTION);
  // Posted before the WM_USER message, yet the quit is handed out only after it.
  PostQuitMessage(3);
  PostMessageA(w, WM_USER, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
  // GetMessageA gives 0 for WM_QUIT, with the code given to PostQuitMessage in wParam.
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // A handle that names no window cannot receive a posted message.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(std::uintptr_t{0x7777}), WM_USER, 0, 0));
}

TEST_F(WindowsTest, PeekCanLeaveTheMessageAndFilterByWindowAndRange) {
  HWND a = Make(WS_CAPTION);
  HWND b = Make(WS_CAPTION);
  PostMessageA(a, WM_USER, 0, 0);
  PostMessageA(b, WM_USER + 1, 0, 0);
  MSG msg;
  // The window filter skips a's earlier message; PM_NOREMOVE leaves b's message queued for the
  // next call.
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  // A range of one message id removes b's message alone, leaving a's to come next.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowsTest, FocusLostAndRegainedSendsTheActivationMessages) {
  HWND w = Make(Captioned);
  Log.clear();
  // The foreground going to no window of the program acts as another application taking it: the
  // window is deactivated first, then the application, then focus goes.
  PlatformTest::SetForeground(nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
  EXPECT_EQ(Log[0].wParam, WA_INACTIVE);
  EXPECT_EQ(Log[1].wParam, static_cast<WPARAM>(FALSE));
  Log.clear();
  PlatformTest::SetForeground(w);
  EXPECT_EQ(GetForegroundWindow(), w);
  // Regaining it runs the other way round: the application is activated before the window.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
}

TEST_F(WindowsTest, SwitchingBetweenOwnWindowsKeepsTheApplicationActive) {
  HWND a = Make(Captioned);
  HWND b = Make(Captioned);
  // Each captioned window is shown at creation, so the later one ends up in front.
  EXPECT_EQ(GetForegroundWindow(), b) << "the newly shown window comes to the front";
  Log.clear();
  EXPECT_TRUE(SetForegroundWindow(a));
  // Between two windows of one program there is no WM_ACTIVATEAPP: only b's deactivation and lost
  // focus, then a's activation and focus, four messages.
  ASSERT_EQ(Log.size(), 4u);
  EXPECT_EQ(Log[0].window, b);
  EXPECT_EQ(Log[0].message, WM_ACTIVATE);
  EXPECT_EQ(Log[1].message, WM_KILLFOCUS);
  EXPECT_EQ(Log[2].window, a);
  EXPECT_EQ(Log[2].message, WM_ACTIVATE);
  EXPECT_EQ(Log[3].message, WM_SETFOCUS);
}

TEST_F(WindowsTest, MinimisingTheForegroundWindowGivesUpTheForeground) {
  HWND w = Make(Captioned);
  // Minimising sets WS_MINIMIZE in the style and leaves no window in front; SW_SHOWNORMAL takes
  // back both.
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_NE(GetWindowLongA(w, GWL_STYLE) & WS_MINIMIZE, 0);
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_MINIMIZE, 0);
}

TEST_F(WindowsTest, ACloseRequestFromTheBackgroundBringsTheWindowToTheFrontFirst) {
  HWND w = Make(Captioned);
  PlatformTest::SetForeground(nullptr);
  Log.clear();
  // The activation messages are sent at once, before any message is taken; the WM_CLOSE itself is
  // posted and comes through GetMessageA.
  PlatformTest::RequestClose(w);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_EQ(msg.hwnd, w);
}

TEST_F(WindowsTest, AQuitRequestClosesEveryTopLevelWindow) {
  HWND a = Make(Captioned);
  // The quit request reaches this hidden window too, after a, in the order the windows were made.
  HWND b = Make(WS_CAPTION);  // hidden windows are asked as well
  PlatformTest::RequestQuit();
  std::vector<HWND> closed;
  MSG msg;
  // a was shown, so WM_PAINT for it keeps coming until dispatched and validated; without
  // dispatching it this loop would never run dry.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_CLOSE) closed.push_back(msg.hwnd);
    else if (msg.message == WM_PAINT) DispatchMessageA(&msg);
  EXPECT_EQ(closed, (std::vector<HWND>{a, b}));
}

TEST_F(WindowsTest, DefaultCloseDestroysTheWindow) {
  HWND w = Make(Captioned);
  // Unlike RecordingProc, the default handling of WM_CLOSE destroys the window.
  DefWindowProcA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

// The background wait of the windows' frame presentation.
void WaitForForeground(HWND w) {
  MSG msg;
  // IsWindow ends the wait if the window is destroyed while it waits, since it could then never
  // come to the front. Each GetMessageA blocks whenever the queue is empty.
  while (IsWindow(w) && GetForegroundWindow() != w) {
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

TEST_F(WindowsTest, AWaitInGetMessageEndsWhenTheForegroundIsGivenBack) {
  HWND w = Make(Captioned);
  // Empties the queue, so the GetMessageA in WaitForForeground can only return by blocking.
  while (PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE)) {
  }
  PlatformTest::SetForeground(nullptr);
  // The scripted system hands the foreground back to w when the program next blocks, which lets
  // that GetMessageA return.
  PlatformTest::GiveForegroundWhenBlocked(w);
  int waitsBefore = PlatformTest::Waits();
  WaitForForeground(w);
  EXPECT_EQ(GetForegroundWindow(), w);
  // Exactly one wait: the one that got the foreground back ended the loop.
  EXPECT_EQ(PlatformTest::Waits(), waitsBefore + 1) << "the program blocked once";
}

TEST_F(WindowsTest, AWaitEndsWhenTheWindowIsClosedFromOutside) {
  HWND w = Make(Captioned);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  PlatformTest::SetForeground(nullptr);
  // The close request, run when GetMessageA blocks, brings w to the front and posts the WM_CLOSE
  // that GetMessageA then returns.
  PlatformTest::AtNextWait([w] { PlatformTest::RequestClose(w); });
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(GetForegroundWindow(), w);
}

// Headless with nothing scripted, a blocking GetMessageA could never return, so the process ends,
// printing text that contains "wait forever". Without the fixture, the test resets the system
// itself before and after.
TEST(WindowsDeathTest, AHeadlessWaitWithNothingScriptedEndsWithAMessage) {
  PlatformTest::ResetSystem();
  PlatformTest::UseHeadlessWindows(true);
  MSG msg;
  EXPECT_DEATH(GetMessageA(&msg, nullptr, 0, 0), "wait forever");
  PlatformTest::ResetSystem();
}

TEST_F(WindowsTest, AdjustWindowRectGrowsTheClientAreaByTheFrame) {
  struct Case {
    DWORD style;
    BOOL menu;
    RECT expected;
  };
  // For a 640 x 480 client: the captioned style adds 3 px at the sides and bottom and 23 at the
  // top (646 x 506), WS_OVERLAPPEDWINDOW 4 and 24, a bare popup nothing, and a bordered popup with
  // a menu 1 at the sides and bottom and 21 at the top.
  const Case cases[] = {
      {Captioned, FALSE, {-3, -23, 643, 483}},
      {WS_POPUP | WS_VISIBLE, FALSE, {0, 0, 640, 480}},
      {WS_OVERLAPPEDWINDOW, FALSE, {-4, -24, 644, 484}},
      {WS_POPUP | WS_BORDER, TRUE, {-1, -21, 641, 481}},
  };
  for (const Case& c : cases) {
    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
    // The style is printed in hex so a failure says which case it was.
    EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
    EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
    EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
  }
}

TEST_F(WindowsTest, AWindowMadeFromAnAdjustedRectangleHasThatClientArea) {
  RECT r{0, 0, 640, 480};
  AdjustWindowRect(&r, Captioned, FALSE);
  // The adjusted rectangle is 646 x 506, which leaves exactly 640 x 480 inside the frame.
  HWND w = Make(Captioned, "Tumblewall", 100, 200, r.right - r.left, r.bottom - r.top);
  RECT client;
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  POINT p{0, 0};
  ClientToScreen(w, &p);
  // 100 + 3 and 200 + 23: the window's corner moved by the frame's left and top sizes.
  EXPECT_EQ(p.x, 103);
  EXPECT_EQ(p.y, 223);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);

  // Full screen: the popup style at (0, 0) with the client size.
  SetWindowLongA(w, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  // The frame is worked out from the current style, so after the switch to a popup the client area
  // starts at the window's corner, (0, 0).
  MoveWindow(w, 0, 0, 640, 480, TRUE);
  p = POINT{0, 0};
  ClientToScreen(w, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // The move to the new size leaves the window invalid, so a WM_PAINT will follow.
  EXPECT_TRUE(PlatformTest::IsInvalid(w));
}

TEST_F(WindowsTest, WindowWordsArePointerSized) {
  HWND w = Make(Captioned);
  static int object;
  LONG_PTR address = reinterpret_cast<LONG_PTR>(&object);
  // Setting gives the previous value, 0 on a fresh window; the whole pointer must come back, not a
  // 32-bit part of it.
  EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, address), 0);
  EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), address);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), Captioned);
  // No window: nothing is stored and 0 comes back.
  EXPECT_EQ(SetWindowLongA(nullptr, GWL_USERDATA, 1), 0);
}

TEST_F(WindowsTest, TextGoesThroughTheWindowProcedure) {
  HWND w = Make(Captioned, "First");
  Log.clear();
  EXPECT_TRUE(SetWindowTextA(w, "Tumblewall"));
  // Setting the text goes through WM_SETTEXT to the window procedure, whose default handling
  // stores it.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SETTEXT}));
  char text[16];
  // The length returned leaves out the terminating zero: ten characters.
  EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 10);
  EXPECT_STREQ(text, "Tumblewall");
  // A 5-byte buffer holds four characters and the zero, and 4 is returned.
  EXPECT_EQ(GetWindowTextA(w, text, 5), 4);
  EXPECT_STREQ(text, "Tumb");
}

TEST_F(WindowsTest, DeviceContextsAndStockObjects) {
  HWND w = Make(Captioned);
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  // The window keeps one device context: a second GetDC gives the same one.
  EXPECT_EQ(GetDC(w), dc);
  EXPECT_EQ(WindowFromDC(dc), w);
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(NULL_BRUSH));
  // An unknown stock object index gives null.
  EXPECT_EQ(GetStockObject(99), nullptr);
  // The program has no icon resources, so loading one gives null.
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(160)), nullptr) << "no icon resource";
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_TRUE(IsWindow(GetDesktopWindow()));
}

TEST_F(WindowsTest, TheSystemVersionIsNtUnlessSetOtherwise) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // Fakes an older platform, whose version the next call reports.
  PlatformTest::SetSystemVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(v.dwMinorVersion, 10u);
  // A size that is not that of OSVERSIONINFOA makes the call fail.
  v.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&v)) << "the size field is checked";
  v.dwOSVersionInfoSize = sizeof v;
  // Forces the call to fail even with a correct size.
  PlatformTest::FailSystemVersion(true);
  EXPECT_FALSE(GetVersionExA(&v));
}

// ---- Input in the queue -------------------------------------------------------

// Input as a user gives it, for a table of cases; positions are in the
// client area of the one window.
struct Step {
  // Move goes to (x, y) from the client corner; the other kinds press the left button, press 'A'
  // or post WM_USER, and ignore x and y.
  enum Kind { Move, ButtonDown, KeyDown, PostUser } kind;
  int x = 0;
  int y = 0;
};
// A message expected in the queue, in order, with its parameters.
struct Queued {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

TEST_F(WindowsTest, AMoveTakesThePlaceOfTheMoveWaitingWithNoInputBehindIt) {
  const Step M1{Step::Move, 10, 20}, M2{Step::Move, 30, 40}, M3{Step::Move, 50, 60};
  const Step Button{Step::ButtonDown}, Key{Step::KeyDown}, User{Step::PostUser};
  const LPARAM Scan = 0x001E0001;  // 'A' going down
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Queued> queue;
  } cases[] = {
      {"moves in a row leave the last", {M1, M2, M3}, {{WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)}}},
      {"a button keeps its place after the move before it",
       {M1, Button, M2, M3},
       {{WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)},
        {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 60)}}},
      {"a key keeps its place too",
       {M1, Key, M2},
       {{WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)}, {WM_KEYDOWN, 'A', Scan}, {WM_MOUSEMOVE, 0, MAKELPARAM(30, 40)}}},
      {"a posted message holds no move back",
       {M1, User, M2},
       {{WM_MOUSEMOVE, 0, MAKELPARAM(30, 40)}, {WM_USER, 0, 0}}},
  };
  // Merging, case by case: three moves in a row leave only (50, 60). With a button down queued
  // behind the first move, that move stays, and M3 then replaces M2, with MK_LBUTTON held. A
  // posted message does not count as input behind, so M2 replaces M1 ahead of the WM_USER.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT origin{0, 0};
    // Each case starts over, so the queue holds only the case's own steps.
    HWND w = StartOver(&origin);
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Move: PlatformTest::MoveCursor(origin.x + step.x, origin.y + step.y); break;
        case Step::ButtonDown: PlatformTest::PressButton(VK_LBUTTON); break;
        case Step::KeyDown: PlatformTest::PressKey('A'); break;
        case Step::PostUser: PostMessageA(w, WM_USER, 0, 0); break;
      }
    }
    // The exact length first, so that a merge which did not happen shows here rather than as a
    // stray message later.
    ASSERT_EQ(PlatformTest::QueuedMessages(), static_cast<int>(c.queue.size()));
    for (const Queued& q : c.queue) {
      MSG msg;
      ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(msg.hwnd, w);
      EXPECT_EQ(msg.message, q.message);
      EXPECT_EQ(msg.wParam, q.wParam) << "message " << std::hex << q.message;
      EXPECT_EQ(msg.lParam, q.lParam) << "message " << std::hex << q.message;
      // A merged move carries the point of its own final position, not that of the move it
      // replaced.
      if (msg.message == WM_MOUSEMOVE) {
        EXPECT_EQ(msg.pt.x, origin.x + static_cast<SHORT>(LOWORD(msg.lParam))) << "the move's own position";
        EXPECT_EQ(msg.pt.y, origin.y + static_cast<SHORT>(HIWORD(msg.lParam)));
      }
    }
  }
}

TEST_F(WindowsTest, MovesOfTwoWindowsAreNotMerged) {
  HWND a = Make(Captioned, "A", 100, 50, 200, 150);
  HWND b = Make(Captioned, "B", 400, 50, 200, 150);
  Pump();
  // The cursor goes over a, then over b twice, then over a again. b's second move replaces its
  // first, but a's last move is a different window's from the move waiting before it, so it is
  // queued: a, b, a.
  PlatformTest::MoveCursor(150, 100);
  PlatformTest::MoveCursor(450, 100);
  PlatformTest::MoveCursor(460, 110);
  PlatformTest::MoveCursor(160, 120);
  std::vector<HWND> order;
  MSG msg;
  // The queue count stops the loop before a made-up WM_PAINT could be taken.
  while (PlatformTest::QueuedMessages() > 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    order.push_back(msg.hwnd);
  }
  EXPECT_EQ(order, (std::vector<HWND>{a, b, a}));
}

TEST_F(WindowsTest, AFloodOfMovesKeepsTheQueueShortAndTheCloseComesNext) {
  HWND w = Make(Captioned);
  Pump();
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  int longest = 0;
  int x = 0, y = 0;
  // Positions step x from 0 to 189 and y from 0 to 139; the last, i = 49999, is at (29, 123),
  // which the kept move must carry.
  for (int i = 0; i < 50000; ++i) {
    x = i % 190;
    y = i / 190 % 140;
    PlatformTest::MoveCursor(origin.x + x, origin.y + y);
    longest = std::max(longest, PlatformTest::QueuedMessages());
  }
  PlatformTest::RequestClose(w);
  // Every move replaced the one waiting, so the queue never held more than one message.
  EXPECT_EQ(longest, 1);
  // One message a frame, as the windows' presents take them.
  std::vector<UINT> taken;
  MSG msg;
  // The cap of five ends the loop even if the close never comes.
  while (taken.size() < 5 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg.message);
    if (msg.message == WM_MOUSEMOVE) {
      EXPECT_EQ(msg.lParam, MAKELPARAM(x, y)) << "the latest position";
    }
    if (msg.message == WM_CLOSE) break;
  }
  EXPECT_EQ(taken, (std::vector<UINT>{WM_MOUSEMOVE, WM_CLOSE}));
}

TEST_F(WindowsTest, TheCharacterOfAKeyIsTheNextMessageEvenAfterAQuickTap) {
  HWND w = Make(Captioned);
  Pump();
  PlatformTest::PressKey('A');
  // Both the down and the up are queued before anything is taken.
  PlatformTest::ReleaseKey('A');
  std::vector<UINT> order;
  MSG msg;
  while (order.size() < 5 && PlatformTest::QueuedMessages() > 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.hwnd, w);
    order.push_back(msg.message);
    if (msg.message == WM_CHAR) {
      EXPECT_EQ(msg.wParam, static_cast<WPARAM>('a'));
    }
    // Translating the key down puts its WM_CHAR at the head of the queue, ahead of the WM_KEYUP
    // already there; 'a' is lower case because no shift is held.
    TranslateMessage(&msg);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

// A key pressed, and held for more auto-repeats, as a user gives it.
struct KeyStep {
  // Press presses the key `times` times without a release, so each press after the key's first is
  // an auto-repeat; Take removes one queued message.
  enum Kind { Press, Move, Take } kind;
  int virtualKey = 0;
  int times = 1;
};

TEST_F(WindowsTest, AnAutoRepeatAddsToTheCountOfTheRepeatWaitingWithNoInputBehindIt) {
  const KeyStep Move{KeyStep::Move}, Take{KeyStep::Take};
  const KeyStep A{KeyStep::Press, 'A'}, B{KeyStep::Press, 'B'}, Right{KeyStep::Press, VK_RIGHT},
      Alt{KeyStep::Press, VK_LMENU};
  // A copy of the step with another count, so that the named steps stay as they are.
  auto again = [](KeyStep step, int times) {
    step.times = times;
    return step;
  };
  // Bits 0-15 the count, 16-23 the scan code, 24 extended, 29 alt held, 30
  // already down.
  const LPARAM FirstA = 0x001E0001, RepeatA = 0x401E0000, FirstB = 0x00300001, RepeatB = 0x40300000;
  struct Case {
    const char* name;
    std::vector<KeyStep> steps;
    std::vector<Queued> queue;
  } cases[] = {
      {"repeats in a row fold into one, apart from the first press",
       {A, again(A, 5)},
       {{WM_KEYDOWN, 'A', FirstA}, {WM_KEYDOWN, 'A', RepeatA | 5}}},
      {"an extended key keeps its bit", {Right, again(Right, 3)},
       {{WM_KEYDOWN, VK_RIGHT, 0x014D0001}, {WM_KEYDOWN, VK_RIGHT, 0x414D0003}}},
      {"with alt held, a system key's repeats fold with the alt bit kept",
       {Alt, A, again(A, 4)},
       {{WM_SYSKEYDOWN, VK_MENU, 0x20380001}, {WM_SYSKEYDOWN, 'A', 0x201E0001}, {WM_SYSKEYDOWN, 'A', 0x601E0004}}},
      {"a move keeps its place between repeats",
       {A, again(A, 2), Move, again(A, 3)},
       {{WM_KEYDOWN, 'A', FirstA},
        {WM_KEYDOWN, 'A', RepeatA | 2},
        {WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)},
        {WM_KEYDOWN, 'A', RepeatA | 3}}},
      {"another key's repeats are counted apart",
       {A, again(A, 2), B, again(B, 2), again(A, 1)},
       {{WM_KEYDOWN, 'A', FirstA},
        {WM_KEYDOWN, 'A', RepeatA | 2},
        {WM_KEYDOWN, 'B', FirstB},
        {WM_KEYDOWN, 'B', RepeatB | 2},
        {WM_KEYDOWN, 'A', RepeatA | 1}}},
      {"a repeat taken already is not added to", {A, again(A, 2), Take, Take, again(A, 3)},
       {{WM_KEYDOWN, 'A', RepeatA | 3}}},
      {"the count stops short of the scan code", {A, again(A, 0xFFFF + 2)},
       {{WM_KEYDOWN, 'A', FirstA}, {WM_KEYDOWN, 'A', RepeatA | 0xFFFF}, {WM_KEYDOWN, 'A', RepeatA | 2}}},
  };
  // The count is capped at 0xFFFF: 65537 repeats after the first press fill one message with 65535
  // and start another with 2. A repeat that has been taken cannot be added to, so after the two
  // takes the next three repeats make a fresh message of count 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT origin{0, 0};
    // Each case starts over, so no key is held from an earlier case.
    HWND w = StartOver(&origin);
    for (const KeyStep& step : c.steps) {
      MSG taken;
      switch (step.kind) {
        case KeyStep::Press:
          // The key is never released between presses, so all but the key's first press count as
          // auto-repeats.
          for (int i = 0; i < step.times; ++i) PlatformTest::PressKey(step.virtualKey);
          break;
        case KeyStep::Move: PlatformTest::MoveCursor(origin.x + 10, origin.y + 20); break;
        // The take must find a message, or the case stops here.
        case KeyStep::Take: ASSERT_TRUE(PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE)); break;
      }
    }
    // The exact length shows whether repeats were folded together as the case expects.
    ASSERT_EQ(PlatformTest::QueuedMessages(), static_cast<int>(c.queue.size()));
    for (const Queued& q : c.queue) {
      MSG msg;
      ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(msg.hwnd, w);
      EXPECT_EQ(msg.message, q.message);
      EXPECT_EQ(msg.wParam, q.wParam) << "message " << std::hex << q.message;
      EXPECT_EQ(msg.lParam, q.lParam) << "message " << std::hex << q.message << ", key " << msg.wParam;
    }
  }
}

TEST_F(WindowsTest, AHeldKeyKeepsTheQueueShortAndTheCloseComesNext) {
  HWND w = Make(Captioned);
  Pump();
  // Ten seconds of repeats at 25 a second, the program taking one message
  // (and making the character) for every two repeats.
  PlatformTest::PressKey(VK_SPACE);
  int longest = 0, repeats = 0, counted = 0;
  MSG msg;
  // 250 repeats, and on every odd step one message is taken and translated, making a character.
  for (int i = 0; i < 250; ++i) {
    PlatformTest::PressKey(VK_SPACE);
    ++repeats;
    longest = std::max(longest, PlatformTest::QueuedMessages());
    if (i % 2 == 1 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The repeat count is in the low word; summing it over every key down taken checks that
      // folding loses no repeat.
      if (msg.message == WM_KEYDOWN) counted += static_cast<int>(LOWORD(msg.lParam));
      TranslateMessage(&msg);
    }
  }
  // Released before the close request, so the key up and any key messages still waiting come
  // before the WM_CLOSE.
  PlatformTest::ReleaseKey(VK_SPACE);
  PlatformTest::RequestClose(w);
  // Folding keeps at most a key down, its character and the newest repeat waiting, three messages,
  // even though repeats come twice as fast as they are taken.
  EXPECT_LE(longest, 3);
  std::vector<UINT> taken;
  while (taken.size() < 10 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg.message);
    if (msg.message == WM_KEYDOWN) counted += static_cast<int>(LOWORD(msg.lParam));
    TranslateMessage(&msg);
    if (msg.message == WM_CLOSE) break;
  }
  EXPECT_LE(taken.size(), 5u) << "the close waits behind the key's last messages only";
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), static_cast<UINT>(WM_CLOSE));
  // 250 repeats plus the first press, which had a count of 1: 251 in all.
  EXPECT_EQ(counted, repeats + 1) << "every repeat counted, and the first press";
}

// ---- Display settings ---------------------------------------------------------

class DisplayTest : public WindowsTest {
 protected:
  // Only the fields named in `fields` count; the others are filled in too, so a case can put -1 in
  // a size it does not name.
  DEVMODEA Request(DWORD fields, int width, int height, int bits, int rate) {
    DEVMODEA m{};
    m.dmSize = DEVMODEA_SIZE;
    m.dmFields = fields;
    m.dmPelsWidth = static_cast<DWORD>(width);
    m.dmPelsHeight = static_cast<DWORD>(height);
    m.dmBitsPerPel = static_cast<DWORD>(bits);
    m.dmDisplayFrequency = static_cast<DWORD>(rate);
    return m;
  }
  // The mode the simulated display is in now.
  DisplayMode Current() { return CurrentDisplayMode(); }
};

// All four settings named, as a full mode change names them.
constexpr DWORD AllFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;  // 0x5C0000

TEST_F(DisplayTest, TheDisplayStartsInTheDesktopModeAtThirtyTwoBits) {
  PlatformTest::SetDesktopMode(1280, 1024, 32, 60);
  DEVMODEA m{};
  m.dmSize = DEVMODEA_SIZE;
  // Right after the desktop is set, the current mode is the desktop's.
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &m));
  EXPECT_EQ(m.dmPelsWidth, 1280u);
  EXPECT_EQ(m.dmPelsHeight, 1024u);
  EXPECT_EQ(m.dmBitsPerPel, 32u);
  EXPECT_EQ(m.dmDisplayFrequency, 60u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  // A size that is not DEVMODEA_SIZE makes the call fail.
  m.dmSize = 156;
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &m)) << "the size field is checked";
}

TEST_F(DisplayTest, OfferedModesAreAcceptedAndOthersRefused) {
  PlatformTest::SetDesktopMode(1280, 1024, 32, 60);
  struct Case {
    DWORD fields;
    int width, height, bits, rate;
    LONG result;
  };
  const Case cases[] = {
      {AllFields, 800, 600, 32, 75, DISP_CHANGE_SUCCESSFUL},
      {AllFields, 640, 480, 16, 60, DISP_CHANGE_SUCCESSFUL},
      {AllFields, 1024, 768, 16, 75, DISP_CHANGE_SUCCESSFUL},
      {AllFields, 1280, 1024, 16, 75, DISP_CHANGE_SUCCESSFUL},
      {AllFields, 1280, 1024, 32, 85, DISP_CHANGE_BADMODE},
      {AllFields, 1600, 1200, 32, 60, DISP_CHANGE_BADMODE},
      {AllFields, 640, 480, 24, 60, DISP_CHANGE_BADMODE},
      // A depth change alone keeps the size.
      {DM_BITSPERPEL | DM_DISPLAYFREQUENCY, -1, -1, 16, 60, DISP_CHANGE_SUCCESSFUL},
      // Its retry names the size -1 x -1, which no display offers.
      {DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, -1, -1, 16, 0, DISP_CHANGE_BADMODE},
  };
  for (const Case& c : cases) {
    // Back to the desktop mode before each case, so every refusal can be checked against 1280 x
    // 1024 at 32 bits.
    RestoreDesktopDisplayMode();
    DEVMODEA m = Request(c.fields, c.width, c.height, c.bits, c.rate);
    EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), c.result) << c.width << "x" << c.height << "x" << c.bits;
    if (c.result == DISP_CHANGE_SUCCESSFUL) {
      // Without DM_PELSWIDTH the size stays the desktop's 1280.
      int width = c.fields & DM_PELSWIDTH ? c.width : 1280;
      EXPECT_EQ(Current().width, width);
      EXPECT_EQ(Current().bitsPerPixel, c.bits);
      EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    } else {
      // A refused mode leaves the display as it was.
      EXPECT_EQ(Current().width, 1280) << "a refused mode changes nothing";
      EXPECT_EQ(Current().bitsPerPixel, 32);
    }
  }
}

TEST_F(DisplayTest, AChangeThatNamesNoRateKeepsTheCurrentRateWhereOfferedElseTakesTheFirstOffered) {
  struct Case {
    const char* name;
    int desktopRate;
    int refusedRate;  // 0: every rate offered
    int earlierRate;  // a change made before, at this rate, to 1024 x 768 (0: none)
    int expected;
  } cases[] = {
      {"a 60 Hz desktop", 60, 0, 0, 60},
      {"a 75 Hz desktop, its rate offered second", 75, 0, 0, 75},
      {"a 50 Hz desktop, its rate offered last", 50, 0, 0, 50},
      {"a rate that an earlier change chose", 60, 0, 75, 75},
      {"a 75 Hz desktop where no mode is offered at 75", 75, 75, 0, 60},
      {"a 60 Hz desktop where no mode is offered at 60", 60, 60, 0, 75},
      {"a 50 Hz desktop where no mode is offered at 50", 50, 50, 0, 60},
  };
  // With no rate named, the current rate is kept where a mode offers it; a 75 Hz change made
  // before makes 75 the current rate. Where the current rate is refused, the first offered rate is
  // taken: 60, or 75 when 60 is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTest::SetDesktopMode(1280, 1024, 32, c.desktopRate);
    // 0 refuses no rate.
    PlatformTest::RefuseRefreshRate(c.refusedRate);
    if (c.earlierRate) {
      DEVMODEA earlier = Request(AllFields, 1024, 768, 32, c.earlierRate);
      ASSERT_EQ(ChangeDisplaySettingsA(&earlier, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    }
    // The second change, at 32 bits, starts from the rate the 16-bit change chose, and must come
    // out the same.
    for (int bits : {16, 32}) {
      // As a mode change asked at 75 Hz is asked again when refused.
      DEVMODEA m = Request(DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, 800, 600, bits, 0);
      ASSERT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL) << bits << " bits";
      EXPECT_EQ(Current().width, 800);
      EXPECT_EQ(Current().bitsPerPixel, bits);
      EXPECT_EQ(Current().refreshRate, c.expected) << bits << " bits";
      DEVMODEA now{};
      now.dmSize = DEVMODEA_SIZE;
      ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &now));
      // The rate reported through EnumDisplaySettingsA must match the one the mode change chose.
      EXPECT_EQ(now.dmDisplayFrequency, static_cast<DWORD>(c.expected));
    }
    RestoreDesktopDisplayMode();
  }
  // Every rate offered again.
  PlatformTest::RefuseRefreshRate(0);
}

TEST_F(DisplayTest, ASavedModePutsTheDisplayBackAndAnEmptyRecordChangesNothing) {
  PlatformTest::SetDesktopMode(1280, 1024, 32, 60);
  DEVMODEA saved{};
  saved.dmSize = DEVMODEA_SIZE;
  // The saved record has all fields filled in, so handing it back restores 1280 x 1024 at 32 bits
  // and 60 Hz.
  EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &saved);
  DEVMODEA m = Request(AllFields, 800, 600, 16, 75);
  ASSERT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Current().refreshRate, 75);
  ASSERT_EQ(ChangeDisplaySettingsA(&saved, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Current().width, 1280);
  EXPECT_EQ(Current().bitsPerPixel, 32);
  EXPECT_EQ(Current().refreshRate, 60);

  DEVMODEA empty{};  // a window that changed nothing hands this over
  // The empty record's size field is 0, so it is refused and the display stays as it was.
  EXPECT_NE(ChangeDisplaySettingsA(&empty, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Current().width, 1280);
}

TEST_F(DisplayTest, TheControlsRefuseEveryModeAndChooseTheSixteenBitFormat) {
  // With every mode refused, both the Win32 call and SetDisplayMode fail.
  PlatformTest::FailDisplayModes(true);
  DEVMODEA m = Request(AllFields, 800, 600, 32, 75);
  EXPECT_NE(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_FALSE(SetDisplayMode(800, 600, 32, 0));
  PlatformTest::FailDisplayModes(false);
  EXPECT_TRUE(SetDisplayMode(800, 600, 16, 0));
  // Rate 0 names no rate; the current 60 Hz is kept.
  EXPECT_EQ(Current().refreshRate, 60);
  EXPECT_FALSE(DisplayIsX1R5G5B5());
  // The 16-bit format reads as X1R5G5B5 only once the test asks for it.
  PlatformTest::UseX1R5G5B5(true);
  EXPECT_TRUE(DisplayIsX1R5G5B5());
}

TEST_F(DisplayTest, TheOfferedModesCanBeListed) {
  PlatformTest::SetDesktopMode(1920, 1080, 32, 50);
  DEVMODEA m{};
  m.dmSize = DEVMODEA_SIZE;
  int count = 0;
  bool desktopAt50 = false;
  // The mode index counts up from 0 until the call fails; every mode listed must be one
  // DisplayOffersMode accepts.
  while (EnumDisplaySettingsA(nullptr, static_cast<DWORD>(count), &m)) {
    EXPECT_TRUE(DisplayOffersMode(static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight),
                                  static_cast<int>(m.dmBitsPerPel), static_cast<int>(m.dmDisplayFrequency)));
    // The desktop's own 50 Hz rate must be offered at its size.
    desktopAt50 |= m.dmPelsWidth == 1920 && m.dmDisplayFrequency == 50;
    ++count;
  }
  EXPECT_EQ(count, 4 * 2 * 3);  // four sizes, two depths, 60, 75 and the desktop's 50 Hz
  EXPECT_TRUE(desktopAt50);
}

}  // namespace
