// The OpenGL window on headless windows and the recording driver: opening,
// the context and its failures, display modes, the view, presentation, the
// frame limiter, the background wait and the window procedure.
#include <execinfo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "engine/Tarn.h"
#include "engine/TarnGraphicGL.h"
#include "engine/TarnWindowGL.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"

namespace {

using GLTest::CallsNamed;
using PlatformTest::GLCallNames;
using PlatformTest::GLMatrix;
using PlatformTest::GLPrimitives;
using PlatformTest::GLState;

// True when every name of `wanted` occurs in `names` in that order.
bool InOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
  // at moves past each match, so each wanted name must occur after the previous one, and a name
  // wanted twice must occur twice. For example, {"A", "B", "A"} holds {"A", "A"} but not {"B",
  // "B"}.
  auto at = names.begin();
  for (const std::string& name : wanted) {
    at = std::find(at, names.end(), name);
    if (at == names.end()) return false;
    ++at;
  }
  return true;
}

DEVMODEA CurrentMode() {
  DEVMODEA mode{};
  // dmSize must be set before EnumDisplaySettingsA fills the structure. Its return value is
  // ignored, so a failed query gives back the zeroed mode.
  mode.dmSize = DEVMODEA_SIZE;
  EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
  return mode;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test resets the platform, message boxes and GL recording and turns them back on. The
    // three statics below are cleared because every window and picture shares them, so they would
    // otherwise carry over the last test's values.
    PlatformTest::ResetSystem();
    PlatformTest::UseHeadlessWindows(true);
    PlatformTest::CaptureMessageBoxes(true);
    PlatformTest::ResetGL();
    PlatformTest::UseRecordingGL(true);
    PlatformTest::SetSwapPacing(false);
    TarnWindowGL::SwapIntervalEntry = nullptr;
    TarnWindowGL::LastPresentTime = 0;
    TarnGraphicGL::BoundTexture = -1;
  }
  void TearDown() override {
    // The window is destroyed first, while the recording driver is still in place, so its
    // destructor's GL and display calls run against it. The cursor picture is a shared global and
    // is released separately.
    window.reset();
    ReleaseCursorPicture();
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
  }

  TarnWindowGL& Open(std::int16_t width = 640, std::int16_t height = 480, std::int16_t depth = -1,
                     bool windowed = true, bool depthBuffer = false) {
    // opened keeps OpenWindow's result, but the window is returned even when opening failed, so
    // tests can inspect a half-made window.
    window.reset(static_cast<TarnWindowGL*>(NewWindow(RendererOpenGL, depthBuffer)));
    opened = window->OpenWindow(width, height, depth, windowed, "Tumblewall");
    return *window;
  }

  // A point of the drawing (bottom-up GL units) in window pixels under the view.
  static std::pair<double, double> OnScreen(double x, double y) {
    // Both matrices are column-major, so element (r, k) is m[k * 4 + r]. The point goes through
    // model-view, then projection, is divided by w and is mapped into the viewport. Under an
    // identity model-view and glOrtho(0, 640, 0, 480), x = 10 gives clip 10 / 320 - 1 = -0.96875,
    // and 0 + (1 - 0.96875) * 640 / 2 = 10.
    const auto& s = GLState();
    const double in[4] = {x, y, 0, 1};
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) {
      eye[r] = 0;
      for (int k = 0; k < 4; ++k) eye[r] += s.modelView.m[k * 4 + r] * in[k];
    }
    for (int r = 0; r < 4; ++r) {
      clip[r] = 0;
      for (int k = 0; k < 4; ++k) clip[r] += s.projection.m[k * 4 + r] * eye[k];
    }
    return {s.viewport[0] + (clip[0] / clip[3] + 1) * s.viewport[2] / 2,
            s.viewport[1] + (clip[1] / clip[3] + 1) * s.viewport[3] / 2};
  }

  static const PlatformTest::GLCall& FirstNamed(const std::string& name) {
    for (const auto& call : PlatformTest::GLCalls())
      if (call.name == name) return call;
    // A static dummy is returned after recording the failure, so the caller's reference stays
    // valid and the test can carry on.
    static PlatformTest::GLCall none;
    ADD_FAILURE() << "no " << name;
    return none;
  }

  std::unique_ptr<TarnWindowGL> window;
  bool opened = false;
};

TEST_F(WindowTest, OpensACentredCaptionedWindowWithACurrentContext) {
  const DEVMODEA before = CurrentMode();
  TarnWindowGL& w = Open();
  ASSERT_TRUE(opened);
  HWND hwnd = w.NativeHandle();
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), 0x10CA0000u);
  RECT client, outer;
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);
  // The centring uses the whole outer frame, border included: left is half of the screen width
  // minus the outer width, truncated by integer division.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
  char title[64] = {};
  GetWindowTextA(hwnd, title, sizeof title);
  EXPECT_STREQ(title, "Tumblewall");
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_NE(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(w.Created);
  EXPECT_TRUE(w.HardwareAccelerated);
  EXPECT_TRUE(w.HasSwapControl);
  EXPECT_NE(TarnWindowGL::SwapIntervalEntry, nullptr);
  EXPECT_EQ(w.Width(), 640);
  EXPECT_EQ(w.Height(), 480);
  EXPECT_EQ(TarnGraphicGL::ScreenWidth, 640);
  EXPECT_EQ(TarnGraphicGL::ScreenHeight, 480);
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
  // No display-mode change.
  EXPECT_EQ(CurrentMode().dmBitsPerPel, before.dmBitsPerPel);
  EXPECT_EQ(CurrentMode().dmPelsWidth, before.dmPelsWidth);
  // The pixel format asked for.
  const auto& choice = FirstNamed("ChoosePixelFormat");
  EXPECT_EQ(choice.format.nSize, 40);
  EXPECT_EQ(choice.format.nVersion, 1);
  EXPECT_EQ(choice.format.dwFlags, PFD_DOUBLEBUFFER);
  EXPECT_EQ(choice.format.iPixelType, PFD_TYPE_RGBA);
  // With no depth given (-1 here), the colour bits asked for are 255. A given depth of 16 is
  // passed through instead, as the windowed-depth test shows.
  EXPECT_EQ(choice.format.cColorBits, 255);
  EXPECT_EQ(choice.format.cDepthBits, 0);
  EXPECT_EQ(choice.format.iLayerType, PFD_MAIN_PLANE);
  // The steps in their order: context, screen size, black frame presented, viewport, view.
  EXPECT_TRUE(InOrder(GLCallNames(), {"ChoosePixelFormat", "SetPixelFormat", "wglCreateContext", "wglMakeCurrent",
                                      "glEnable", "glShadeModel", "glClearColor", "glClear", "glDisable",
                                      "wglSwapIntervalEXT", "SwapBuffers", "glMatrixMode", "glViewport",
                                      "glMatrixMode", "glOrtho"}));
  const auto& clear = FirstNamed("glClearColor");
  // The opening clear is opaque black. Later clearing views use the background colour, which
  // starts at alpha 0.
  EXPECT_EQ(clear.args, (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(FirstNamed("glViewport").args, (std::vector<double>{0, 0, 640, 480}));
  EXPECT_FALSE(GLState().lighting);
  EXPECT_TRUE(GLState().texture2D);
  EXPECT_EQ(GLState().shadeModel, GL_FLAT);
  EXPECT_FALSE(w.QuitRequested());
}

TEST_F(WindowTest, WindowClassIsNamedByTheTitle) {
  TarnWindowGL& w = Open();
  // The class takes the title as its name, so a second window with the same title reuses it.
  EXPECT_EQ(PlatformTest::ClassNameOf(w.NativeHandle()), "Tumblewall");
  WNDCLASSA windowClass{};
  ASSERT_TRUE(PlatformTest::FindClass("Tumblewall", &windowClass));
  EXPECT_EQ(windowClass.lpfnWndProc, &TarnWindowGL::WindowProc);
  EXPECT_EQ(windowClass.style, 0u);
  EXPECT_EQ(windowClass.hbrBackground, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(windowClass.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(windowClass.hIcon, nullptr);  // the program carries no icon 160
  EXPECT_EQ(windowClass.cbClsExtra, 0);
  EXPECT_EQ(windowClass.cbWndExtra, 0);
}

// The probe's own window: whatever was asked, a hidden 256 x 256 popup at
// (30, 30) at the desktop's depth, with no caption, show or first present.
TEST_F(WindowTest, ProbeModeOpensAHiddenPopup) {
  const DEVMODEA desktop = CurrentMode();
  TarnWindowGL probe;
  probe.ProbeMode = true;
  // Everything asked for is overridden: the size becomes 256 x 256, the depth -1 and full screen
  // off, so the display mode is never changed.
  EXPECT_TRUE(probe.OpenWindow(640, 480, 16, false, "Probe"));
  EXPECT_EQ(probe.WindowWidth, 256);
  EXPECT_EQ(probe.WindowHeight, 256);
  EXPECT_EQ(probe.WindowDepth, -1);
  EXPECT_FALSE(probe.FullScreen);
  EXPECT_EQ(CurrentMode().dmBitsPerPel, desktop.dmBitsPerPel);
  EXPECT_EQ(CurrentMode().dmPelsWidth, desktop.dmPelsWidth);
  HWND hwnd = probe.NativeHandle();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), 0x80000000u);
  RECT outer;
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, 30);
  EXPECT_EQ(outer.top, 30);
  EXPECT_EQ(outer.right - outer.left, 256);
  EXPECT_EQ(outer.bottom - outer.top, 256);
  // A probe window is never shown or brought forward and draws no first frame. There is no clear
  // and no swap, only the viewport set to its size.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  WNDCLASSA windowClass{};
  ASSERT_TRUE(PlatformTest::FindClass("Probe", &windowClass));
  EXPECT_EQ(windowClass.hbrBackground, GetStockObject(NULL_BRUSH));
  EXPECT_TRUE(CallsNamed("SwapBuffers").empty());
  EXPECT_TRUE(CallsNamed("glClear").empty());
  EXPECT_EQ(FirstNamed("glViewport").args, (std::vector<double>{0, 0, 256, 256}));
}

TEST_F(WindowTest, WindowLargerThanTheScreenGetsANegativePosition) {
  // 2000 is larger than the headless screen, so the centring formula gives a negative origin,
  // which is not clamped at 0.
  TarnWindowGL& w = Open(2000, 2000);
  RECT outer;
  GetWindowRect(w.NativeHandle(), &outer);
  EXPECT_LT(outer.left, 0);
  EXPECT_LT(outer.top, 0);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
}

TEST_F(WindowTest, DepthBufferIsAskedAndDroppedWhenNoFormatHasIt) {
  // Only the first ChoosePixelFormat fails. The first request asks for 16 depth bits; the retry
  // drops them to 0 and succeeds, so one format is set and no box is shown.
  PlatformTest::FailChoosePixelFormat(1);
  Open(640, 480, -1, true, true);
  EXPECT_TRUE(opened);
  const auto choices = CallsNamed("ChoosePixelFormat");
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].format.cDepthBits, 16);
  EXPECT_EQ(choices[1].format.cDepthBits, 0);
  EXPECT_EQ(CallsNamed("SetPixelFormat").size(), 1u);
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
}

TEST_F(WindowTest, ContextFailuresShowTheirBoxesAndOpenWithoutAContext) {
  struct Case {
    const char* name;
    void (*fail)();
    std::vector<std::pair<std::string, std::string>> boxes;
  };
  // A failed format choice shows two boxes, while a failed creation or make-current shows one. The
  // texts are checked exactly as they stand.
  const Case cases[] = {
      {"no pixel format", [] { PlatformTest::FailChoosePixelFormat(-1); },
       {{"Could not initialize openGL", "Please install your video drivers"},
        {"Could not select fixel format", "OpenGl error : video drivers probably missing."}}},
      {"no context", [] { PlatformTest::FailCreateContext(true); },
       {{"Could not create openGL Context", "OpenGl error"}}},
      {"not made current", [] { PlatformTest::FailMakeCurrent(true); },
       {{"Could not make  openGL Context", "OpenGl error"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver, recording and boxes are reset for each case, so each case's failure and boxes
    // stand alone.
    PlatformTest::ResetGL();
    PlatformTest::UseRecordingGL(true);
    PlatformTest::SetSwapPacing(false);
    PlatformTest::ClearMessageBoxes();
    c.fail();
    TarnWindowGL& w = Open();
    // Opening reports failure, yet the native window exists and Created is set; no context is
    // current.
    EXPECT_FALSE(opened);
    EXPECT_TRUE(IsWindow(w.NativeHandle()));
    EXPECT_TRUE(w.Created);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    const auto& boxes = PlatformTest::MessageBoxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].caption, c.boxes[i].first);
      EXPECT_EQ(boxes[i].text, c.boxes[i].second);
    }
    window.reset();  // the destructor releases what was made
  }
}

// A second window whose context fails goes on without one, whichever step
// failed: its set-up reaches neither its own context nor the first window's,
// whose viewport, projection and back buffer stay as they were.
TEST_F(WindowTest, FailedContextLeavesTheOtherWindowsContextAlone) {
  struct {
    const char* name;
    void (*fail)();
  } cases[] = {{"no pixel format", [] { PlatformTest::FailChoosePixelFormat(-1); }},
               {"no context", [] { PlatformTest::FailCreateContext(true); }},
               {"not made current", [] { PlatformTest::FailMakeCurrent(true); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTest::ResetGL();
    PlatformTest::UseRecordingGL(true);
    PlatformTest::SetSwapPacing(false);
    Open();
    ASSERT_TRUE(opened);
    // The projection is copied before the failure and compared byte for byte afterwards, along
    // with the 640 x 480 viewport. This shows the second window's set-up changed none of them.
    const GLMatrix projection = GLState().projection;
    PlatformTest::ClearGLCalls();
    c.fail();
    auto second = std::make_unique<TarnWindowGL>(false);
    EXPECT_FALSE(second->OpenWindow(320, 200, -1, true, "Second"));
    // Nothing is current after the failure, and no glClear reached the first window's back buffer.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(GLState().viewport[2], 640);
    EXPECT_EQ(GLState().viewport[3], 480);
    EXPECT_EQ(std::memcmp(GLState().projection.m, projection.m, sizeof projection.m), 0);
    EXPECT_TRUE(CallsNamed("glClear").empty());
    second.reset();
    window.reset();
  }
}

TEST_F(WindowTest, FailedWindowCreationReturnsAtOnce) {
  // When the native window cannot be made, opening stops before any context step and shows no box.
  PlatformTest::FailWindowCreation(true);
  TarnWindowGL& w = Open();
  EXPECT_FALSE(opened);
  EXPECT_EQ(w.NativeHandle(), nullptr);
  EXPECT_FALSE(w.Created);
  EXPECT_TRUE(CallsNamed("wglCreateContext").empty());
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
}

TEST_F(WindowTest, WindowedDepthChangesTheDepthAloneUntilDestruction) {
  const DEVMODEA desktop = CurrentMode();
  Open(640, 480, 16);
  ASSERT_TRUE(opened);
  // A windowed depth of 16 changes only the bits per pixel; width and refresh rate stay the
  // desktop's. The pixel format asks for 16 colour bits, and destruction puts the desktop's bits
  // back.
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 16u);
  EXPECT_EQ(CurrentMode().dmPelsWidth, desktop.dmPelsWidth);
  EXPECT_EQ(CurrentMode().dmDisplayFrequency, desktop.dmDisplayFrequency);
  EXPECT_EQ(FirstNamed("ChoosePixelFormat").format.cColorBits, 16);
  window.reset();
  EXPECT_EQ(CurrentMode().dmBitsPerPel, desktop.dmBitsPerPel);
}

TEST_F(WindowTest, FullScreenChangesTheModeAndCoversIt) {
  TarnWindowGL& w = Open(800, 600, 32, false);
  ASSERT_TRUE(opened);
  EXPECT_EQ(CurrentMode().dmPelsWidth, 800u);
  EXPECT_EQ(CurrentMode().dmPelsHeight, 600u);
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 32u);
  // On this driver the 800 x 600 full-screen mode comes up at 75 Hz.
  EXPECT_EQ(CurrentMode().dmDisplayFrequency, 75u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w.NativeHandle(), GWL_STYLE)), 0x90000000u);
  RECT outer;
  GetWindowRect(w.NativeHandle(), &outer);
  // The full-screen window covers the new mode from the origin: left and top are 0 and right is
  // 800.
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.right, 800);
  EXPECT_TRUE(w.FullScreen);
}

TEST_F(WindowTest, RefusedModesLeaveTheWindowWorking) {
  PlatformTest::FailDisplayModes(true);
  const DEVMODEA desktop = CurrentMode();
  TarnWindowGL& w = Open(800, 600, 32, false);
  EXPECT_TRUE(opened);
  EXPECT_EQ(CurrentMode().dmPelsWidth, desktop.dmPelsWidth);
  // Both an ordinary request and a -1 x -1 request with no depth report failure, while the window
  // stays open and working.
  EXPECT_FALSE(w.ChangeDisplayMode(640, 480, 16));
  EXPECT_FALSE(w.ChangeDisplayMode(-1, -1, 0));
}

TEST_F(WindowTest, ChangeDisplayModeAsksSixteenBitsForNoDepthAndRetriesAtAnyRate) {
  TarnWindowGL& w = Open();
  // Asking for no depth, whether 0 or negative, gives 16 bits. RestoreDisplayMode after each case
  // puts the previous mode back before the next.
  for (std::int16_t depth : {0, -5}) {
    EXPECT_TRUE(w.ChangeDisplayMode(1024, 768, depth));
    EXPECT_EQ(CurrentMode().dmBitsPerPel, 16u);
    w.RestoreDisplayMode();
  }
  // 1024 x 768 is offered at 60 and 75 Hz; a desktop-sized mode only at the desktop's rate.
  EXPECT_TRUE(w.ChangeDisplayMode(1024, 768, 32));
  EXPECT_EQ(CurrentMode().dmDisplayFrequency, 75u);
  w.RestoreDisplayMode();
  // Refused at 75 Hz, the mode is asked again at any rate.
  PlatformTest::RefuseRefreshRate(75);
  EXPECT_TRUE(w.ChangeDisplayMode(1024, 768, 32));
  EXPECT_EQ(CurrentMode().dmPelsWidth, 1024u);
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 32u);
  EXPECT_EQ(CurrentMode().dmDisplayFrequency, 60u);
}

TEST_F(WindowTest, EachModeChangeSavesTheModeThenInForce) {
  // Opening at depth 16 is the first change and saves the desktop mode. SetFullScreen(true) is the
  // second change and saves the 16-bit mode then in force, overwriting the desktop one.
  TarnWindowGL& w = Open(640, 480, 16);
  w.SetFullScreen(true);
  EXPECT_EQ(CurrentMode().dmPelsWidth, 640u);
  w.SetFullScreen(false);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w.NativeHandle(), GWL_STYLE)), 0x10CA0000u);
  window.reset();
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 16u);  // the first change's mode, as saved by the second
}

TEST_F(WindowTest, SetFullScreenToTheCurrentStateOrBeforeOpeningDoesNothing) {
  TarnWindowGL unopened;
  // The window was never opened, so there is nothing to restyle and FullScreen stays false.
  unopened.SetFullScreen(true);
  EXPECT_FALSE(unopened.FullScreen);
  const DEVMODEA desktop = CurrentMode();
  TarnWindowGL& w = Open();
  // Asking a windowed window to be windowed changes neither the mode nor the style.
  w.SetFullScreen(false);
  EXPECT_EQ(CurrentMode().dmPelsWidth, desktop.dmPelsWidth);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w.NativeHandle(), GWL_STYLE)), 0x10CA0000u);
  window.reset();
  // A full-screen window asked for full screen changes no mode, so the
  // desktop stays the mode it saved.
  TarnWindowGL& full = Open(800, 600, 32, false);
  full.SetFullScreen(true);
  EXPECT_EQ(full.SavedDisplayMode.dmPelsWidth, desktop.dmPelsWidth);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(full.NativeHandle(), GWL_STYLE)), 0x90000000u);
  window.reset();
  EXPECT_EQ(CurrentMode().dmPelsWidth, desktop.dmPelsWidth);
}

// The tests tell whether a window is minimised by this bit of its style.
bool Minimised(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZE) != 0; }

// Leaving restores the desktop and minimises; coming back switches the mode
// again and leaves restoring to the user, as Restore and Minimize do.
TEST_F(WindowTest, LeavingAFullScreenWindowRestoresTheDesktopAndMinimises) {
  const DEVMODEA desktop = CurrentMode();
  TarnWindowGL& w = Open(800, 600, 32, false);
  HWND hwnd = w.NativeHandle();
  ASSERT_FALSE(Minimised(hwnd));
  // Losing the foreground undoes the full-screen mode and minimises the window. Regaining it
  // switches to 800 x 600 again but leaves the window minimised until Restore.
  PlatformTest::SetForeground(nullptr);
  EXPECT_EQ(CurrentMode().dmPelsWidth, desktop.dmPelsWidth);
  EXPECT_TRUE(Minimised(hwnd));
  PlatformTest::SetForeground(hwnd);
  EXPECT_EQ(CurrentMode().dmPelsWidth, 800u);
  EXPECT_TRUE(Minimised(hwnd));
  w.Restore();
  EXPECT_FALSE(Minimised(hwnd));
  w.Minimize();
  EXPECT_TRUE(Minimised(hwnd));
}

int PaintsSeen = 0;
// Counts paints and returns true for every message, so each one still reaches the window's own
// handling. A filter that returns false consumes the message instead, as ConsumeAll shows.
bool CountPaints(HWND, UINT message, WPARAM, LPARAM) {
  PaintsSeen += message == WM_PAINT;
  return true;
}

// Into full screen: the popup style, moved over the new mode and repainted
// once; back: the caption style, centred on the desktop again, and the style,
// move and repaint done twice.
TEST_F(WindowTest, SetFullScreenRestylesAndMovesTheWindowEachWay) {
  TarnWindowGL& w = Open();
  HWND hwnd = w.NativeHandle();
  RECT windowed, outer;
  GetWindowRect(hwnd, &windowed);
  w.SetMessageFilter(CountPaints);
  // The count is cleared after opening, so only paints caused by the switch are counted.
  PaintsSeen = 0;
  w.SetFullScreen(true);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), 0x90000000u);
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ((std::vector<LONG>{outer.left, outer.top, outer.right, outer.bottom}),
            (std::vector<LONG>{0, 0, 640, 480}));
  EXPECT_EQ(CurrentMode().dmPelsWidth, 640u);
  EXPECT_EQ(PaintsSeen, 1);
  PaintsSeen = 0;
  w.SetFullScreen(false);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), 0x10CA0000u);
  GetWindowRect(hwnd, &outer);
  // Going back restores the exact windowed rectangle from before the switch, and this direction
  // brings two paints.
  EXPECT_EQ((std::vector<LONG>{outer.left, outer.top, outer.right, outer.bottom}),
            (std::vector<LONG>{windowed.left, windowed.top, windowed.right, windowed.bottom}));
  EXPECT_EQ(PaintsSeen, 2);
}

TEST_F(WindowTest, DeletingAnUnopenedWindowShowsAndChangesNothing) {
  // A window that was never opened holds no mode and shows no box, so destroying it leaves the
  // display as it was.
  const DEVMODEA desktop = CurrentMode();
  { TarnWindowGL w; }
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
  EXPECT_EQ(CurrentMode().dmBitsPerPel, desktop.dmBitsPerPel);
}

TEST_F(WindowTest, VendorAndRendererTellTheSoftwareRenderer) {
  struct {
    const char* vendor;
    const char* renderer;
    bool accelerated;
  } cases[] = {{"Microsoft Corporation", "GDI Generic", false},
               {"MICROSOFT CORPORATION", "Direct3D", false},
               {"Acme", "gdi generic", false},
               {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", true}};
  // A software renderer is recognised by the vendor alone, in any case, or by the renderer "gdi
  // generic" alone, in any case. The Mesa pair matches neither string, so it is reported
  // accelerated.
  for (const auto& c : cases) {
    PlatformTest::SetGLVendor(c.vendor);
    PlatformTest::SetGLRenderer(c.renderer);
    EXPECT_EQ(Open().ProbeAcceleration(), c.accelerated) << c.vendor << " / " << c.renderer;
    window.reset();
  }
}

TEST_F(WindowTest, ExtensionTests) {
  // Only a rectangle extension is listed, with the flag false. Rectangles are on, swap control is
  // off, and no swap-interval entry is fetched or called.
  PlatformTest::SetGLExtensions("GL_NV_texture_rectangle", false);
  TarnWindowGL& w = Open();
  EXPECT_TRUE(w.HasRectangleTextures());
  EXPECT_FALSE(w.HasSwapControl);
  EXPECT_EQ(TarnWindowGL::SwapIntervalEntry, nullptr);
  EXPECT_TRUE(CallsNamed("wglSwapIntervalEXT").empty());
  // AllowRectangleTextures(false) turns the answer off even though the extension is listed.
  w.AllowRectangleTextures(false);
  EXPECT_FALSE(w.HasRectangleTextures());
  window.reset();

  PlatformTest::SetGLExtensions("GL_EXT_texture_rectangle", true);
  // With this list and the flag true, swap control is reported. HideSwapIntervalEntry keeps the
  // entry point itself from being found.
  PlatformTest::HideSwapIntervalEntry(true);
  TarnWindowGL& second = Open();
  EXPECT_TRUE(second.HasSwapControl);
  EXPECT_TRUE(second.HasRectangleTextures());
  second.PresentFrame(false, false);
  EXPECT_TRUE(CallsNamed("wglSwapIntervalEXT").empty());  // listed, but no entry: never set
}

// Each test is a plain, case-sensitive substring search of the whole list.
TEST_F(WindowTest, ExtensionNamesAreFoundAsPlainSubstrings) {
  struct {
    const char* list;
    bool swapControl, rectangles;
  } cases[] = {
      {"GL_EXT_swap_control_tear", true, false},
      {"GL_A GL_EXT_texture_rectangleX", false, true},
      {"gl_ext_swap_control gl_nv_texture_rectangle", false, false},
      {"GL_ARB_texture_rectangle", false, false},
      {"", false, false},
  };
  // "GL_EXT_swap_control_tear" contains "GL_EXT_swap_control", so swap control is found.
  // "GL_EXT_texture_rectangleX" counts for rectangles although no name ends there. The lower-case
  // list matches nothing, the ARB name is not one the window looks for, and the empty list finds
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    PlatformTest::SetGLExtensions(c.list, false);
    TarnWindowGL& w = Open();
    EXPECT_EQ(w.HasSwapControl, c.swapControl);
    EXPECT_EQ(w.HasRectangleTextures(), c.rectangles);
    window.reset();
  }
}

TEST_F(WindowTest, ProbeUsesAHiddenWindowOfItsOwn) {
  PlatformTest::SetGLVendor("Microsoft Corporation");
  const DEVMODEA desktop = CurrentMode();
  TarnWindowGL w;
  // An unopened window probes by building a hidden window of its own and destroying it, and the
  // Microsoft vendor makes the answer false. Afterwards no context is current and no handle is
  // left, but ScreenWidth keeps the probe's 256.
  EXPECT_FALSE(w.ProbeAcceleration());
  EXPECT_EQ(GetForegroundWindow(), nullptr);  // nothing was shown
  EXPECT_EQ(FirstNamed("glViewport").args, (std::vector<double>{0, 0, 256, 256}));
  EXPECT_EQ(FirstNamed("ChoosePixelFormat").format.cColorBits, 255);
  EXPECT_TRUE(CallsNamed("SwapBuffers").empty());  // no first present
  EXPECT_EQ(TarnGraphicGL::ScreenWidth, 256);
  EXPECT_EQ(CurrentMode().dmBitsPerPel, desktop.dmBitsPerPel);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);  // the probe's context went with it
  EXPECT_EQ(w.NativeHandle(), nullptr);
  EXPECT_FALSE(w.QuitRequested());
  // An opened window answers its own flag without probing.
  PlatformTest::SetGLVendor("Mesa");
  TarnWindowGL& open = Open();
  PlatformTest::ClearGLCalls();
  // An opened window answers from its stored flag and makes no GL calls.
  EXPECT_TRUE(open.ProbeAcceleration());
  EXPECT_TRUE(PlatformTest::GLCalls().empty());
}

TEST_F(WindowTest, TwoWindowsOfOneTitleShareTheirClass) {
  Open();
  auto second = std::make_unique<TarnWindowGL>(false);
  // The second window opens on the class the first window registered.
  EXPECT_TRUE(second->OpenWindow(320, 200, -1, true, "Tumblewall"));
  EXPECT_TRUE(IsWindow(second->NativeHandle()));
}

// The view, in window pixels (y up, as GL counts them).
TEST_F(WindowTest, ViewTransforms) {
  // Each case is a view (scroll x, scroll y, angle in degrees, zoom) plus a drawing point and
  // where it lands. The view turns and zooms about the centre (320, 240): at 90 degrees, (420,
  // 240) moves 100 up to (320, 340), and at zoom 2, (420, 340) doubles its offset to (520, 440).
  // Zoom 0 puts every point on the centre. The scroll is applied before the turn, so scroll 10 at
  // 90 degrees moves that point up to (320, 350), not right.
  struct {
    float scrollX, scrollY, angle, zoom;
    double x, y, screenX, screenY;
  } cases[] = {
      {0, 0, 0, 1, 0, 0, 0, 0},         {10, 0, 0, 1, 0, 0, 10, 0},        {0, 10, 0, 1, 0, 0, 0, 10},
      {0, 0, 90, 1, 420, 240, 320, 340}, {10, 0, 90, 1, 420, 240, 320, 350}, {0, 0, 0, 2, 420, 340, 520, 440},
      {0, 0, 0, 0, 100, 100, 320, 240},
  };
  TarnWindowGL& w = Open();
  for (const auto& c : cases) {
    w.SetView(c.scrollX, c.scrollY, c.angle, c.zoom, false);
    const auto [x, y] = OnScreen(c.x, c.y);
    EXPECT_NEAR(x, c.screenX, 1e-3) << c.scrollX << " " << c.scrollY << " " << c.angle << " " << c.zoom;
    EXPECT_NEAR(y, c.screenY, 1e-3) << c.scrollX << " " << c.scrollY << " " << c.angle << " " << c.zoom;
  }
  // The calls themselves.
  PlatformTest::ClearGLCalls();
  w.SetView(10, 20, 30, 2, false);
  // The projection is rebuilt each time, then the model-view from the identity: a translate, the
  // rotate and scale, the translate by minus the centre, and one more translate. Depth testing
  // ends off.
  EXPECT_EQ(GLCallNames(), (std::vector<std::string>{"glMatrixMode", "glLoadIdentity", "glOrtho", "glMatrixMode",
                                                     "glLoadIdentity", "glTranslatef", "glRotatef", "glScalef",
                                                     "glTranslatef", "glTranslatef", "glDisable"}));
  EXPECT_EQ(FirstNamed("glOrtho").args, (std::vector<double>{0, 640, 0, 480, -100, 100}));
  // glScalef gets the zoom for x and y. The second translate is minus the centre, (-320, -240) for
  // 640 x 480.
  EXPECT_EQ(CallsNamed("glScalef")[0].args, (std::vector<double>{2, 2, 0}));
  EXPECT_EQ(CallsNamed("glTranslatef")[1].args, (std::vector<double>{-320, -240, 0}));
  EXPECT_EQ(GLState().matrixMode, GL_MODELVIEW);
  EXPECT_FALSE(GLState().depthTest);
  // ResetView is SetView(0, 0, 0, 1, false).
  w.ResetView();
  EXPECT_NEAR(OnScreen(5, 7).first, 5, 1e-4);
  EXPECT_NEAR(OnScreen(5, 7).second, 7, 1e-4);
}

TEST_F(WindowTest, OddWidthTurnsAboutTheTruncatedCentre) {
  // With 641 pixels the centre used is 320, not 320.5. A half turn therefore keeps x = 320 in
  // place, which a turn about 320.5 would move to 321.
  TarnWindowGL& w = Open(641, 480);
  w.SetView(0, 0, 180, 1, false);
  EXPECT_NEAR(OnScreen(320, 100).first, 320, 1e-3);
}

TEST_F(WindowTest, ClearingViewUsesTheBackgroundColour) {
  TarnWindowGL& w = Open();
  PlatformTest::ClearGLCalls();
  // A clearing view clears only the colour buffer, with the background colour. That colour starts
  // as transparent black, unlike the opaque black of the opening clear.
  w.SetView(0, 0, 0, 1, true);
  EXPECT_EQ(FirstNamed("glClearColor").args, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(FirstNamed("glClear").args, (std::vector<double>{GL_COLOR_BUFFER_BIT}));
  PlatformTest::ClearGLCalls();
  w.SetBackgroundColor(1, 0, 0, 1);
  // A background colour that has been set is used by later clearing views, whatever their angle or
  // zoom.
  w.SetView(0, 0, 45, 3, true);
  EXPECT_EQ(FirstNamed("glClearColor").args, (std::vector<double>{1, 0, 0, 1}));
}

TEST_F(WindowTest, FadeOverlayCoversTheFrameBeforeTheSwap) {
  // The overlay's alpha is 1 minus the brightness and is not clamped: 0.25 gives 0.75, 0 gives 1
  // and -1 gives 2. At brightness 1 or more no overlay is drawn.
  struct {
    float brightness;
    bool overlay;
    float alpha;
  } cases[] = {{0.25f, true, 0.75f}, {0, true, 1}, {-1, true, 2}, {1, false, 0}, {1.5f, false, 0}};
  TarnWindowGL& w = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brightness);
    w.SetBrightness(c.brightness);
    w.SetView(10, 0, 45, 2, false);
    // BoundTexture is set to 5 so the test can see whether the present changes it: it stays 5
    // without an overlay and becomes -1 after one.
    TarnGraphicGL::BoundTexture = 5;
    PlatformTest::ClearGLCalls();
    w.PresentFrame(false, false);
    if (!c.overlay) {
      EXPECT_TRUE(GLPrimitives().empty());
      EXPECT_EQ(TarnGraphicGL::BoundTexture, 5);
      // Without an overlay the view set above survives the present. The expected x, about 221, is
      // point (0, 0) under scroll 10, a 45-degree turn and zoom 2 about (320, 240).
      EXPECT_NEAR(OnScreen(0, 0).first, 10 * 2 * std::cos(M_PI / 4) + 320 - 320 * 2 * std::cos(M_PI / 4) + 240 * 2 * std::sin(M_PI / 4), 1e-2);
      continue;
    }
    // The overlay is a single untextured black quad over the whole window, alpha-blended. Its
    // corners run clockwise from the top left in GL units.
    ASSERT_EQ(GLPrimitives().size(), 1u);
    const auto& quad = GLPrimitives()[0];
    EXPECT_EQ(quad.mode, GL_QUADS);
    EXPECT_FALSE(quad.texture2D);
    EXPECT_TRUE(quad.blend);
    EXPECT_EQ(quad.blendSource, GL_SRC_ALPHA);
    EXPECT_EQ(quad.blendDest, GL_ONE_MINUS_SRC_ALPHA);
    const float corners[4][2] = {{0, 480}, {640, 480}, {640, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(quad.vertices[i].x, corners[i][0]);
      EXPECT_EQ(quad.vertices[i].y, corners[i][1]);
      EXPECT_EQ(quad.vertices[i].windowX, corners[i][0]);  // under the reset view
      EXPECT_EQ(quad.vertices[i].color[3], c.alpha);
      EXPECT_EQ(quad.vertices[i].color[0], 0);
    }
    EXPECT_TRUE(InOrder(GLCallNames(), {"glBegin", "glEnd", "SwapBuffers"}));
    // After the overlay, BoundTexture is -1 so the next bind cannot be skipped, blending is off
    // and the current colour's alpha is back to 1.
    EXPECT_EQ(TarnGraphicGL::BoundTexture, -1);
    EXPECT_FALSE(GLState().blend);
    EXPECT_EQ(GLState().color[3], 1);
  }
}

TEST_F(WindowTest, PresentFrameStepsInOrder) {
  TarnWindowGL& w = Open();
  w.SetDrawnCursor(true);
  w.SetBrightness(0.5f);
  RECT outer;
  GetWindowRect(w.NativeHandle(), &outer);
  POINT origin{0, 0};
  ClientToScreen(w.NativeHandle(), &origin);
  // The mouse is placed 100 right of and 50 below the client origin. GL counts y upward, so the
  // cursor tip is expected at (100, 480 - 50 = 430).
  PlatformTest::MoveCursor(origin.x + 100, origin.y + 50);
  PlatformTest::ClearGLCalls();
  w.PresentFrame(true, true);
  // The recorded order: the view is reset and the cursor uploaded and drawn, the swap interval
  // set, the view reset again for the fade quad, then the swap and a last reset.
  EXPECT_TRUE(InOrder(GLCallNames(), {"glOrtho", "glTexImage2D", "glBegin", "glEnd", "wglSwapIntervalEXT",
                                      "glOrtho", "glBegin", "glEnd", "SwapBuffers", "glOrtho"}));
  // The cursor: its tip at the mouse, under the reset view.
  ASSERT_EQ(GLPrimitives().size(), 2u);
  const auto& cursor = GLPrimitives()[0].vertices;
  EXPECT_FLOAT_EQ(cursor[0].windowX, 100);
  EXPECT_FLOAT_EQ(cursor[0].windowY, 430);
  // The opposite corner is 16 right and 16 down (y 414), so the cursor quad is 16 x 16 with its
  // top-left corner at the tip.
  EXPECT_FLOAT_EQ(cursor[2].windowX, 116);
  EXPECT_FLOAT_EQ(cursor[2].windowY, 414);
  // This present asks for a swap interval of 1.
  EXPECT_EQ(CallsNamed("wglSwapIntervalEXT")[0].args, (std::vector<double>{1}));
  // The cursor picture is made once.
  w.PresentFrame(true, true);
  // The second present reuses CursorPicture, so there is still only one upload.
  EXPECT_EQ(CallsNamed("glTexImage2D").size(), 1u);
}

TEST_F(WindowTest, PresentWithoutResetLeavesTheView) {
  TarnWindowGL& w = Open();
  w.SetView(10, 0, 0, 1, false);
  // The second argument decides the reset: false leaves the scroll of 10 on the matrix, and true
  // brings point 0 back to 0.
  w.PresentFrame(false, false);
  EXPECT_NEAR(OnScreen(0, 0).first, 10, 1e-4);
  w.PresentFrame(false, true);
  EXPECT_NEAR(OnScreen(0, 0).first, 0, 1e-4);
}

TEST_F(WindowTest, FrameRateLimitPeriods) {
  // The period is 1000 / fps in whole milliseconds: 60 gives 16, 30 gives 33 and 1000 gives 1.
  // Above 1000 the quotient is 0, and zero or negative rates also give 0.
  struct {
    int fps, period;
  } cases[] = {{60, 16}, {30, 33}, {1000, 1}, {1001, 0}, {2000, 0}, {0, 0}, {-5, 0}};
  TarnWindowGL& w = Open();
  for (const auto& c : cases) {
    w.LimitFrameRate(c.fps);
    EXPECT_EQ(w.FramePeriod, c.period) << c.fps;
  }
  // A negative rate also switches the swap interval off.
  PlatformTest::ClearGLCalls();
  // A rate of -1 also sets the swap interval to 0.
  w.LimitFrameRate(-1);
  EXPECT_EQ(CallsNamed("wglSwapIntervalEXT").at(0).args, (std::vector<double>{0}));
}

TEST_F(WindowTest, FrameLimiterHoldsThePeriodOnTheClock) {
  PlatformTest::SimulateClock(true);
  PlatformTest::SetCounterTicks(10'000'000);  // one second
  PlatformTest::SetTimerMilliseconds(1000);
  PlatformTest::SetClockStep(100);  // each reading moves 0.1 ms on
  TarnWindowGL& w = Open();
  w.LimitFrameRate(60);
  std::uint32_t previous = TarnWindowGL::LastPresentTime;
  // At 60 fps each present lands 16 or 17 ms after the last: the 16 ms period plus the clock's
  // small step per reading.
  for (int frame = 0; frame < 3; ++frame) {
    w.PresentFrame(false, false);
    EXPECT_GE(TarnWindowGL::LastPresentTime - previous, 16u);
    EXPECT_LE(TarnWindowGL::LastPresentTime - previous, 17u);
    previous = TarnWindowGL::LastPresentTime;
  }
  // A slow frame is not held any further.
  PlatformTest::AdvanceClock(40);
  w.PresentFrame(false, false);
  EXPECT_LE(TarnWindowGL::LastPresentTime - previous, 41u);
}

// The first present of the run measures from 0: it waits only while the
// clock itself reads less than the period.
TEST_F(WindowTest, FirstPresentOfTheRunMeasuresFromZero) {
  // At 5 ms on the clock, the first present waits until 16 ms have passed since 0, landing at 16
  // or 17. At 100 ms the period is already past, so it goes at once, at 100 or 101.
  struct {
    std::int64_t clockMs;
    std::uint32_t earliest, latest;
  } cases[] = {{5, 16, 17}, {100, 100, 101}};
  PlatformTest::SimulateClock(true);
  PlatformTest::SetClockStep(100);
  TarnWindowGL& w = Open();
  w.LimitFrameRate(60);
  for (const auto& c : cases) {
    PlatformTest::SetCounterTicks(c.clockMs * 10'000);
    // LastPresentTime is a shared static, and zeroing it makes each case a first present.
    TarnWindowGL::LastPresentTime = 0;
    w.PresentFrame(false, false);
    EXPECT_GE(TarnWindowGL::LastPresentTime, c.earliest) << c.clockMs;
    EXPECT_LE(TarnWindowGL::LastPresentTime, c.latest) << c.clockMs;
  }
}

TEST_F(WindowTest, SwapsArePacedWhereTheHostHoldsNoInterval) {
  PlatformTest::SimulateClock(true);
  PlatformTest::SetCounterTicks(10'000'000);
  PlatformTest::SetSwapPacing(true);
  PlatformTest::SetPacingAdvancesClock(true);
  TarnWindowGL& w = Open();  // its first present starts the retrace clock
  // Each present waits for the next retrace, so frame n ends n periods after the start. At 60 Hz
  // that is about 16.7 ms per frame, or about 66.7 ms after four frames.
  const double period = 1000.0 / PlatformTest::PacingRefreshRate();
  const std::uint32_t start = ElapsedMilliseconds();
  for (int frame = 1; frame <= 4; ++frame) {
    w.PresentFrame(true, true);
    EXPECT_NEAR(ElapsedMilliseconds() - start, frame * period, 1.0);
  }
}

TEST_F(WindowTest, BackgroundWaitEndsOnTheReturnToTheForeground) {
  TarnWindowGL& w = Open();
  PlatformTest::SetForeground(nullptr);
  const int waitsBefore = PlatformTest::Waits();
  // When the window blocks in the background, the platform hands the foreground back, which ends
  // the wait. Waits counts how many times it blocked.
  PlatformTest::GiveForegroundWhenBlocked(w.NativeHandle());
  w.PresentFrame(true, true);
  EXPECT_EQ(GetForegroundWindow(), w.NativeHandle());
  EXPECT_GT(PlatformTest::Waits(), waitsBefore);
  // Not waiting when not asked to.
  PlatformTest::SetForeground(nullptr);
  // With the first argument false the window does not wait, even in the background, so it stays in
  // the background.
  w.PresentFrame(false, true);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, BackgroundWaitEndsOnACloseRequest) {
  TarnWindowGL& w = Open();
  PlatformTest::SetForeground(nullptr);
  HWND hwnd = w.NativeHandle();
  // The close arrives during the wait. It ends the wait and sets the quit flag, but the window
  // remains.
  PlatformTest::AtNextWait([hwnd] { PlatformTest::RequestClose(hwnd); });
  w.PresentFrame(true, true);
  EXPECT_TRUE(w.QuitRequested());
  EXPECT_TRUE(IsWindow(hwnd));  // the close box does not destroy the window
}

// A message handled during the wait destroys the window.
bool DestroyOnUserMessage(HWND window, UINT message, WPARAM, LPARAM) {
  // Other messages pass on; WM_USER destroys the window and is consumed.
  if (message != WM_USER) return true;
  DestroyWindow(window);
  return false;
}

TEST_F(WindowTest, BackgroundWaitEndsWhenTheWindowIsDestroyed) {
  TarnWindowGL& w = Open();
  w.SetMessageFilter(DestroyOnUserMessage);
  PlatformTest::SetForeground(nullptr);
  HWND hwnd = w.NativeHandle();
  PlatformTest::AtNextWait([hwnd] { PostMessageA(hwnd, WM_USER, 0, 0); });
  // Destroying the window during the wait ends the wait, and the destroyed window counts as a
  // quit.
  w.PresentFrame(true, true);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(w.QuitRequested());
}

TEST_F(WindowTest, UnopenedWindowNeverWaits) {
  PlatformTest::SetForeground(nullptr);
  TarnWindowGL w;
  // With no native window there is nothing to wait on, so Waits stays 0.
  w.PresentFrame(true, true);
  EXPECT_EQ(PlatformTest::Waits(), 0);
}

TEST_F(WindowTest, PaintInTheForegroundDrawsNothingAndValidates) {
  TarnWindowGL& w = Open();
  PlatformTest::Invalidate(w.NativeHandle());
  PlatformTest::ClearGLCalls();
  // In the foreground a paint only validates the region; no frame is presented.
  w.PumpOneMessage();
  EXPECT_FALSE(PlatformTest::IsInvalid(w.NativeHandle()));
  EXPECT_TRUE(CallsNamed("SwapBuffers").empty());
}

TEST_F(WindowTest, PaintInTheBackgroundPresentsAndWaits) {
  TarnWindowGL& w = Open();
  PlatformTest::SetForeground(nullptr);
  PlatformTest::Invalidate(w.NativeHandle());
  PlatformTest::GiveForegroundWhenBlocked(w.NativeHandle());
  PlatformTest::ClearGLCalls();
  // In the background, one pump handles the paint by presenting one frame and waiting until the
  // foreground returns.
  w.PumpOneMessage();
  EXPECT_EQ(CallsNamed("SwapBuffers").size(), 1u);
  EXPECT_EQ(GetForegroundWindow(), w.NativeHandle());
  EXPECT_FALSE(PlatformTest::IsInvalid(w.NativeHandle()));
}

// Frames on the calling thread's stack.
int StackDepth() {
  void* frames[1024];
  // backtrace returns how many frames it stored, so the result is the stack depth at this call,
  // capped at 1024.
  return backtrace(frames, 1024);
}

// Paints that arrive while the window waits in the background present and
// validate but do not wait again: however many come, the wait is one deep.
TEST_F(WindowTest, PaintsDuringTheBackgroundWaitDoNotNestTheWait) {
  TarnWindowGL& w = Open();
  HWND hwnd = w.NativeHandle();
  PlatformTest::SetForeground(nullptr);
  constexpr std::size_t Paints = 200;
  std::vector<int> depths;  // at each wait
  // Each of the first 200 waits invalidates the window, which raises a paint during the wait. The
  // 201st wait gives the foreground back and ends it.
  for (std::size_t i = 0; i < Paints; ++i)
    PlatformTest::AtNextWait([hwnd, &depths] {
      depths.push_back(StackDepth());
      PlatformTest::Invalidate(hwnd);
    });
  PlatformTest::AtNextWait([hwnd, &depths] {
    depths.push_back(StackDepth());
    PlatformTest::SetForeground(hwnd);
  });
  PlatformTest::ClearGLCalls();
  w.PresentFrame(true, true);
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_EQ(CallsNamed("SwapBuffers").size(), Paints + 1);  // the frame's own, then one a paint
  EXPECT_FALSE(PlatformTest::IsInvalid(hwnd));
  ASSERT_EQ(depths.size(), Paints + 1);
  // Every wait ran at the same stack depth as the first, so no paint started a nested wait of its
  // own.
  EXPECT_EQ(static_cast<std::size_t>(std::count(depths.begin(), depths.end(), depths[0])), depths.size())
      << "the first wait ran " << depths[0] << " frames deep, the last " << depths.back();
}

int HandlerCalls = 0;
// Counts events and returns true, so unlike ConsumeEvents it does not consume them.
bool CountingHandler(TarnEvent*) {
  ++HandlerCalls;
  return true;
}
// Consumes every message before the window handles it.
bool ConsumeAll(HWND, UINT, WPARAM, LPARAM) { return false; }
bool ConsumeEvents(TarnEvent*) { return false; }

TEST_F(WindowTest, FilterThatConsumesEverything) {
  TarnWindowGL& w = Open();
  HandlerCalls = 0;
  w.SetMessageFilter(ConsumeAll);
  w.SetEventHandler(CountingHandler);
  PlatformTest::RequestClose(w.NativeHandle());
  PlatformTest::Invalidate(w.NativeHandle());
  // With every message consumed, the close is ignored, no event reaches the handler and the region
  // stays invalid. Removing the filter lets a second close through.
  for (int i = 0; i < 3; ++i) w.PumpOneMessage();
  EXPECT_FALSE(w.QuitRequested());
  EXPECT_EQ(HandlerCalls, 0);
  EXPECT_TRUE(PlatformTest::IsInvalid(w.NativeHandle()));  // no BeginPaint, no DefWindowProcA
  w.SetMessageFilter(nullptr);
  PlatformTest::RequestClose(w.NativeHandle());
  w.PumpOneMessage();
  EXPECT_TRUE(w.QuitRequested());
  EXPECT_GT(HandlerCalls, 0);
}

TEST_F(WindowTest, HandlerThatConsumesTheCloseKeepsTheWindowGoing) {
  TarnWindowGL& w = Open();
  // An event handler that returns false stops the close from setting the quit flag.
  w.SetEventHandler(ConsumeEvents);
  PlatformTest::RequestClose(w.NativeHandle());
  for (int i = 0; i < 3; ++i) w.PumpOneMessage();
  EXPECT_FALSE(w.QuitRequested());
}

TEST_F(WindowTest, CloseBoxAndRequestQuit) {
  TarnWindowGL& w = Open();
  PlatformTest::RequestClose(w.NativeHandle());
  // The close box sets the quit flag but does not destroy the window.
  w.PumpOneMessage();
  EXPECT_TRUE(w.QuitRequested());
  EXPECT_TRUE(IsWindow(w.NativeHandle()));
  window.reset();

  TarnWindowGL& second = Open();
  // RequestQuit sets the flag and posts WM_QUIT. PumpOneMessage then removes it from the queue
  // without destroying the window.
  second.RequestQuit();
  EXPECT_TRUE(second.QuitRequested());
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  second.PumpOneMessage();  // removed without effect
  EXPECT_TRUE(IsWindow(second.NativeHandle()));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT);
}

TEST_F(WindowTest, WheelStoresItsDelta) {
  TarnWindowGL& w = Open();
  POINT origin{10, 10};
  ClientToScreen(w.NativeHandle(), &origin);
  // The cursor is first moved over the client area and the move pumped, so the wheel turns over
  // the window. Its -120 is then stored in the global WheelDelta.
  PlatformTest::MoveCursor(origin.x, origin.y);
  w.PumpOneMessage();
  PlatformTest::TurnWheel(-120);
  for (int i = 0; i < 3; ++i) w.PumpOneMessage();
  EXPECT_EQ(WheelDelta, -120);
}

TEST_F(WindowTest, DestructionReleasesEverything) {
  TarnWindowGL& w = Open();
  HWND hwnd = w.NativeHandle();
  w.SetDrawnCursor(true);
  w.PresentFrame(false, false);
  ASSERT_NE(CursorPicture, nullptr);
  ShowCursor(FALSE);  // hidden twice, as the program may have left it
  ShowCursor(FALSE);
  ASSERT_EQ(PlatformTest::CursorDisplayCount(), -2);
  // Destruction frees the cursor picture and its texture and destroys the window and its context.
  // It also brings the cursor display count from -2 back to exactly 0.
  window.reset();
  EXPECT_EQ(CursorPicture, nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
  EXPECT_EQ(PlatformTest::CursorDisplayCount(), 0);  // shown again, and no more than once
}

TEST_F(WindowTest, NewWindowBuildsTheOpenGLWindowForEveryNonZeroType) {
  // Types 1, 7 and -1 all build a TarnWindowGL, and the unique_ptr deletes each one through
  // TarnWindow.
  for (int type : {1, 7, -1}) {
    std::unique_ptr<TarnWindow> w(NewWindow(type, false));
    EXPECT_NE(dynamic_cast<TarnWindowGL*>(w.get()), nullptr) << type;
  }
}

}  // namespace
