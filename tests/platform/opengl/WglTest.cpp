// The OpenGL layer: calls without a context, pixel formats, contexts, the
// extension list, the swap-control entry and the swap pacing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"

namespace {

class WglTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetGL();
    PlatformTest::UseRecordingGL(true);
  }
  void TearDown() override {
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
  }

  static PIXELFORMATDESCRIPTOR Request() {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = 40;
    request.nVersion = 1;
    request.dwFlags = PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 255;
    return request;
  }

  // A context of the recording driver on a device of its own, made current.
  HGLRC Current() {
    const PIXELFORMATDESCRIPTOR request = Request();
    EXPECT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &request), &request));
    HGLRC context = wglCreateContext(dc);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc, context));
    return context;
  }

  std::string Extensions() { return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)); }

  int deviceTag = 0;
  HDC dc = reinterpret_cast<HDC>(&deviceTag);
};

TEST_F(WglTest, WithoutAContextEveryCallDoesNothing) {
  GLint value = -7;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  glBegin(GL_QUADS);
  glVertex3i(1, 2, 3);
  glEnd();
  EXPECT_EQ(value, -7);
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  EXPECT_EQ(glGetString(GL_EXTENSIONS), nullptr);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
  EXPECT_FALSE(wglSwapIntervalEXT(1));
  EXPECT_TRUE(PlatformTest::GLCallNames() == std::vector<std::string>{"wglSwapIntervalEXT"});
}

TEST_F(WglTest, PixelFormatNeedsTheFortyByteRecord) {
  PIXELFORMATDESCRIPTOR request = Request();
  EXPECT_EQ(ChoosePixelFormat(dc, &request), 1);
  EXPECT_EQ(ChoosePixelFormat(nullptr, &request), 0);
  request.nSize = 39;
  EXPECT_EQ(ChoosePixelFormat(dc, &request), 0);
  request = Request();
  request.iPixelType = PFD_TYPE_COLORINDEX;
  EXPECT_EQ(ChoosePixelFormat(dc, &request), 0);
  // The request is kept with the call.
  request = Request();
  request.cDepthBits = 16;
  ChoosePixelFormat(dc, &request);
  const auto& call = PlatformTest::GLCalls().back();
  EXPECT_EQ(call.name, "ChoosePixelFormat");
  EXPECT_EQ(call.args[0], 1);
  EXPECT_EQ(std::memcmp(&call.format, &request, sizeof request), 0);
}

TEST_F(WglTest, PixelFormatFailuresCountDown) {
  const PIXELFORMATDESCRIPTOR request = Request();
  PlatformTest::FailChoosePixelFormat(2);
  EXPECT_EQ(ChoosePixelFormat(dc, &request), 0);
  EXPECT_EQ(ChoosePixelFormat(dc, &request), 0);
  EXPECT_EQ(ChoosePixelFormat(dc, &request), 1);
  PlatformTest::FailChoosePixelFormat(-1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ChoosePixelFormat(dc, &request), 0);
}

TEST_F(WglTest, ContextsNeedAPixelFormatAndCanBeMadeToFail) {
  EXPECT_EQ(wglCreateContext(dc), nullptr);  // no format yet
  const PIXELFORMATDESCRIPTOR request = Request();
  EXPECT_FALSE(SetPixelFormat(dc, 2, &request));
  ASSERT_TRUE(SetPixelFormat(dc, 1, &request));
  PlatformTest::FailCreateContext(true);
  EXPECT_EQ(wglCreateContext(dc), nullptr);
  PlatformTest::FailCreateContext(false);
  HGLRC context = wglCreateContext(dc);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);  // made, not current
  PlatformTest::FailMakeCurrent(true);
  EXPECT_FALSE(wglMakeCurrent(dc, context));
  PlatformTest::FailMakeCurrent(false);
  EXPECT_FALSE(wglMakeCurrent(nullptr, context));
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_EQ(wglGetCurrentContext(), context);
  glEnable(GL_BLEND);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  // A failed make-current leaves no context current, as WGL does.
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  PlatformTest::FailMakeCurrent(true);
  EXPECT_FALSE(wglMakeCurrent(dc, context));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  PlatformTest::FailMakeCurrent(false);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_FALSE(wglMakeCurrent(nullptr, context));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);  // deleting the current context leaves none
  EXPECT_FALSE(wglDeleteContext(context));
  EXPECT_FALSE(wglDeleteContext(nullptr));
}

TEST_F(WglTest, ExtensionListCarriesTheSwapControlName) {
  Current();
  const std::string own = Extensions();
  EXPECT_EQ(own.substr(own.size() - std::strlen(" GL_EXT_swap_control")), " GL_EXT_swap_control");
  struct {
    const char* list;
    bool withSwapControl;
    const char* shown;
  } cases[] = {
      {"GL_A GL_B", false, "GL_A GL_B"},
      {"GL_A GL_B", true, "GL_A GL_B GL_EXT_swap_control"},
      {"GL_EXT_swap_control_tear", true, "GL_EXT_swap_control_tear GL_EXT_swap_control"},
      {"GL_EXT_swap_control GL_A", true, "GL_EXT_swap_control GL_A"},
      {"", true, "GL_EXT_swap_control"},
  };
  for (const auto& c : cases) {
    PlatformTest::SetGLExtensions(c.list, c.withSwapControl);
    EXPECT_EQ(Extensions(), c.shown);
  }
  PlatformTest::SetGLVendor("Microsoft Corporation");
  PlatformTest::SetGLRenderer("GDI Generic");
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Microsoft Corporation");
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), "GDI Generic");
}

TEST_F(WglTest, SwapIntervalEntry) {
  Current();
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), reinterpret_cast<PROC>(&wglSwapIntervalEXT));
  EXPECT_EQ(wglGetProcAddress("wglGetExtensionsStringARB"), nullptr);
  PlatformTest::HideSwapIntervalEntry(true);
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
  EXPECT_FALSE(wglSwapIntervalEXT(-1));
  // Where the host holds no interval the layer paces to it; where it does, not.
  EXPECT_TRUE(wglSwapIntervalEXT(2));
  EXPECT_EQ(PlatformTest::PacedSwapInterval(), 2);
  PlatformTest::SetRecordedHostSwapControl(true);
  EXPECT_TRUE(wglSwapIntervalEXT(1));
  EXPECT_EQ(PlatformTest::PacedSwapInterval(), 0);
}

TEST_F(WglTest, SwapBuffersNeedsAPixelFormat) {
  EXPECT_FALSE(SwapBuffers(dc));
  EXPECT_FALSE(SwapBuffers(nullptr));
  Current();
  EXPECT_TRUE(SwapBuffers(dc));
}

// Pacing against the simulated clock: each paced swap returns at a retrace of
// the display's rate, never two at the same one.
class PacingTest : public WglTest {
 protected:
  void SetUp() override {
    WglTest::SetUp();
    PlatformTest::SimulateClock(true);
    PlatformTest::SetCounterTicks(10'000'000);
    PlatformTest::SetTimerMilliseconds(1000);
    PlatformTest::SetPacingAdvancesClock(true);
    Current();
    period = 10'000'000.0 / PlatformTest::PacingRefreshRate();
  }

  static double Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart);
  }

  // Ticks since the first swap when the next swap returns.
  double Swap() {
    SwapBuffers(dc);
    return Ticks() - start;
  }

  double period = 0;
  double start = 10'000'000;
};

TEST_F(PacingTest, SwapsReturnAtSuccessiveRetraces) {
  ASSERT_TRUE(wglSwapIntervalEXT(1));
  EXPECT_EQ(Swap(), 0);  // the first swap starts the retrace clock
  for (int retrace = 1; retrace <= 3; ++retrace) {
    const double at = Swap();
    EXPECT_GE(at, retrace * period);
    EXPECT_LT(at, retrace * period + 10'000);  // within the millisecond the wait moves the clock by
  }
  // A late frame waits for the next retrace after it, not for the one it missed.
  PlatformTest::AdvanceClock(static_cast<std::uint32_t>(std::lround(1.5 * period / 10'000)));
  const double late = Swap();
  EXPECT_GE(late, 5 * period);
  EXPECT_LT(late, 5 * period + 10'000);
}

TEST_F(PacingTest, IntervalOfTwoWaitsTwoRetraces) {
  ASSERT_TRUE(wglSwapIntervalEXT(2));
  Swap();
  const double at = Swap();
  EXPECT_GE(at, 2 * period);
  EXPECT_LT(at, 2 * period + 10'000);
}

TEST_F(PacingTest, NoWaitWithoutAnIntervalOrWithTheHostHoldingIt) {
  struct {
    int interval;
    bool hostHolds, pacing;
  } cases[] = {{0, false, true}, {1, true, true}, {1, false, false}};
  for (const auto& c : cases) {
    PlatformTest::SetRecordedHostSwapControl(c.hostHolds);
    PlatformTest::SetSwapPacing(c.pacing);
    ASSERT_TRUE(wglSwapIntervalEXT(c.interval));
    const double before = Ticks();
    for (int i = 0; i < 3; ++i) SwapBuffers(dc);
    EXPECT_EQ(Ticks(), before) << c.interval << c.hostHolds << c.pacing;
  }
}

// The pacing's sleep, taken through the test hook: each deadline it is given,
// as nanoseconds on CLOCK_MONOTONIC, with the simulated clock moved there.
class PacingSleepTest : public PacingTest {
 protected:
  void SetUp() override {
    PacingTest::SetUp();
    Hook();
  }

  void Hook() {
    PlatformTest::SetPacingSleep([this](const timespec& deadline) {
      const std::int64_t ns = static_cast<std::int64_t>(deadline.tv_sec) * 1'000'000'000 + deadline.tv_nsec;
      deadlines.push_back(ns);
      PlatformTest::SetCounterTicks(ns / 100);
    });
  }

  // A fresh recording context with the hook, as at the start of a program.
  void NewContext() {
    PlatformTest::ResetGL();
    PlatformTest::UseRecordingGL(true);
    Current();
    Hook();
  }

  std::vector<std::int64_t> deadlines;
};

TEST_F(PacingSleepTest, TheWaitIsOneSleepToTheRetraceItself) {
  ASSERT_TRUE(wglSwapIntervalEXT(1));
  Swap();  // retrace 0, at one second on the counter
  for (int retrace = 1; retrace <= 3; ++retrace) {
    PlatformTest::AdvanceClock(2);  // the frame's own work
    EXPECT_NEAR(Swap(), retrace * period, 1);
    ASSERT_EQ(deadlines.size(), static_cast<std::size_t>(retrace)) << "one sleep a swap";
    EXPECT_NEAR(static_cast<double>(deadlines.back()), 1e9 + retrace * 1e9 / PlatformTest::PacingRefreshRate(), 100)
        << "an absolute time, not what is left of the wait";
  }
}

// Display modes are simulated, so the real monitor keeps the desktop's rate.
TEST_F(PacingSleepTest, PacesAtTheDesktopsRateWhateverTheSimulatedMode) {
  struct {
    int desktopRate;
    int modeWidth, modeRate;  // 0: the desktop's mode stays
  } cases[] = {{60, 640, 75}, {75, 800, 60}, {60, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modeRate);
    PlatformTest::SetDesktopMode(1280, 1024, 32, c.desktopRate);
    if (c.modeWidth) {
      DEVMODEA mode{};
      mode.dmSize = DEVMODEA_SIZE;
      mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
      mode.dmBitsPerPel = 32;
      mode.dmPelsWidth = static_cast<DWORD>(c.modeWidth);
      mode.dmPelsHeight = static_cast<DWORD>(c.modeWidth * 3 / 4);
      mode.dmDisplayFrequency = static_cast<DWORD>(c.modeRate);
      ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    }
    EXPECT_EQ(PlatformTest::PacingRefreshRate(), c.desktopRate);
    deadlines.clear();
    ASSERT_TRUE(wglSwapIntervalEXT(1));
    SwapBuffers(dc);
    for (int i = 0; i < 3; ++i) SwapBuffers(dc);
    ASSERT_EQ(deadlines.size(), 3u);
    EXPECT_NEAR(static_cast<double>(deadlines[2] - deadlines[1]), 1e9 / c.desktopRate, 100);
    ChangeDisplaySettingsA(nullptr, 0);
    ASSERT_TRUE(wglSwapIntervalEXT(0));  // the next case starts its own retrace clock
    SwapBuffers(dc);
  }
}

// A host that accepts the interval is watched for its first frames: where its
// swaps come back at once the layer paces them; where they wait, it adds nothing.
TEST_F(PacingSleepTest, AHostThatAcceptsTheIntervalIsPacedOnlyWhereItsSwapsComeBackEarly) {
  struct {
    const char* what;
    bool hostWaits;
    int slowFrames;  // frames of 40 ms first, as while a program loads
    bool pacing;
    bool paced;
  } cases[] = {
      {"returns at once", false, 0, true, true},
      {"returns at once after slow frames", false, 8, true, true},
      {"waits for the retrace", true, 0, true, false},
      {"returns at once, pacing switched off", false, 0, false, false},
  };
  constexpr int Frames = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewContext();
    PlatformTest::SetRecordedHostSwapControl(true);
    PlatformTest::SetRecordedHostSwapWaits(c.hostWaits);
    PlatformTest::SetSwapPacing(c.pacing);
    deadlines.clear();
    int firstPaced = -1;
    for (int frame = 0; frame < Frames; ++frame) {
      PlatformTest::AdvanceClock(frame < c.slowFrames ? 40 : 1);
      ASSERT_TRUE(wglSwapIntervalEXT(1));  // as every present asks
      const double before = Ticks();
      const std::size_t slept = deadlines.size();
      SwapBuffers(dc);
      const double took = Ticks() - before;
      if (c.hostWaits) {
        EXPECT_NEAR(took, std::ceil(period / 10'000) * 10'000, 1) << "only the host's own wait";
      }
      if (deadlines.size() > slept && firstPaced < 0) firstPaced = frame;
    }
    if (c.paced) {
      EXPECT_EQ(PlatformTest::PacedSwapInterval(), 1);
      ASSERT_GE(firstPaced, 0);
      EXPECT_LE(firstPaced, c.slowFrames + 10) << "paced after its first frames";
      EXPECT_EQ(deadlines.size(), static_cast<std::size_t>(Frames - firstPaced)) << "every swap from then on";
      EXPECT_NEAR(static_cast<double>(deadlines.back() - deadlines.front()) / (deadlines.size() - 1),
                  1e9 / PlatformTest::PacingRefreshRate(), 100);
    } else {
      EXPECT_TRUE(deadlines.empty());
      if (c.pacing) {
        EXPECT_EQ(PlatformTest::PacedSwapInterval(), 0);
      }
    }
  }
}

}  // namespace
