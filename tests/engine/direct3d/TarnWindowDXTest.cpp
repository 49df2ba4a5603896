// Opening the Direct3D window: the native window, the desktop depth, the
// DirectX objects with their failure boxes and device fallbacks, the switch
// to full screen and back, and the release of everything.
#include <cstring>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "engine/Input.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "platform/Testing.h"

namespace {

using PlatformTest::DirectXCall;

// These are the exact message box texts the failures below are expected to show.
const std::string Context = "can't create directX context, please reinstall direct X";
const std::string FullContext = "can't create directX context for fullscreen, please reinstall direct X";
const std::string Cooperative = "could not change cooperative level";

// The window a surface's clipper keeps blits inside; null without a clipper.
HWND ClipperWindow(IDirectDrawSurface7* surface) {
  IDirectDrawClipper* clipper = nullptr;
  // Gives null when there is no surface, when the query fails, or when no clipper is attached.
  if (!surface || FAILED(surface->GetClipper(&clipper)) || !clipper) return nullptr;
  HWND window = nullptr;
  clipper->GetHWnd(&window);
  // Releases the reference that GetClipper added.
  clipper->Release();
  return window;
}

TEST_F(WindowTest, ANewWindowHasNothingYet) {
  EXPECT_EQ(window->WindowHandle, nullptr);
  EXPECT_EQ(window->DirectDraw, nullptr);
  EXPECT_EQ(window->Device, nullptr);
  EXPECT_EQ(window->SavedDisplayMode.dmSize, 0);
  EXPECT_EQ(window->Brightness, 1.0f);
  EXPECT_EQ(window->ClearColor, 0u);
  EXPECT_FALSE(window->FullScreen || window->Quitting || window->DrawnCursor);
  EXPECT_TRUE(window->HasRectangleTextures());
  EXPECT_TRUE(window->ProbeAcceleration());
  // Without a device the frame operations do nothing.
  window->ResetView();
  window->PresentFrame(true, true);
  EXPECT_EQ(PlatformTest::LiveDirectXObjects(), 0);
}

TEST_F(WindowTest, OpensACentredWindowWithTheFastestDevice) {
  ASSERT_TRUE(Open());
  HWND handle = window->NativeHandle();
  ASSERT_NE(handle, nullptr);
  RECT client, outer;
  GetClientRect(handle, &client);
  GetWindowRect(handle, &outer);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);
  // The test desktop is 1280 x 1024. The outer frame is centred on it by integer division.
  EXPECT_EQ(outer.left, (1280 - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (1024 - (outer.bottom - outer.top)) / 2);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)), 0x10CA0000u);
  // The window's user data holds the object's pointer.
  EXPECT_EQ(GetWindowLongA(handle, GWL_USERDATA), reinterpret_cast<LONG_PTR>(window.get()));
  char title[32] = {};
  GetWindowTextA(handle, title, sizeof title);
  EXPECT_STREQ(title, "Tumblewall");
  EXPECT_EQ(InputWindow, handle);
  // With the default depth, no display mode is saved.
  EXPECT_EQ(window->SavedDisplayMode.dmSize, 0);  // the desktop depth is left alone
  ASSERT_FALSE(PlatformTest::DeviceCreationAttempts().empty());
  // The T&L HAL device is tried first.
  EXPECT_TRUE(PlatformTest::DeviceCreationAttempts().front() == IID_IDirect3DTnLHalDevice);
  EXPECT_TRUE(*PlatformTest::DeviceTypeOf(window->Device) == IID_IDirect3DTnLHalDevice);
  // Opening hands the window's device, DirectDraw object, back buffer and size to the picture
  // class's shared fields.
  EXPECT_EQ(TarnGraphicDX::Device, window->Device);
  EXPECT_EQ(TarnGraphicDX::DirectDraw, window->DirectDraw);
  EXPECT_EQ(TarnGraphicDX::BackBuffer, window->BackBuffer);
  EXPECT_EQ(TarnGraphicDX::ScreenWidth, 640);
  EXPECT_EQ(TarnGraphicDX::ScreenHeight, 480);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(window->FullScreen);
  // Without the clipper a frame blitted to a window partly off the screen
  // is refused whole.
  EXPECT_EQ(ClipperWindow(window->PrimarySurface), handle);
}

TEST_F(WindowTest, RefusedHardwareDevicesFallBackToSoftware) {
  // Both hardware device types are refused, so only the software RGB device is left.
  PlatformTest::FailDirectX(DirectXCall::TnLHalDevice);
  PlatformTest::FailDirectX(DirectXCall::HalDevice);
  ASSERT_TRUE(Open());
  const std::vector<GUID>& attempts = PlatformTest::DeviceCreationAttempts();
  // Exactly three attempts, in order from fastest to software.
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_TRUE(attempts[0] == IID_IDirect3DTnLHalDevice);
  EXPECT_TRUE(attempts[1] == IID_IDirect3DHALDevice);
  EXPECT_TRUE(attempts[2] == IID_IDirect3DRGBDevice);
  EXPECT_TRUE(*PlatformTest::DeviceTypeOf(window->Device) == IID_IDirect3DRGBDevice);
}

// One scripted failure: the open mode, the DirectX calls to fail, which cooperative level or the
// 640 x 480 x 16 mode to refuse, and the message box texts expected, in order.
struct FailureCase {
  const char* name;
  bool windowed;
  std::vector<DirectXCall> fail;
  bool failNormal, failExclusive, failMode;
  std::vector<std::string> boxes;
};

TEST_F(WindowTest, EachSetUpFailureShowsItsBoxesInOrder) {
  // The device and viewport failures show no box. Failures of the clipper, the chain and the
  // attached surface show only the general context box.
  const FailureCase cases[] = {
      {"DirectDraw", true, {DirectXCall::DirectDrawCreate}, false, false, false, {Context}},
      {"DirectDraw full", false, {DirectXCall::DirectDrawCreate}, false, false, false, {FullContext}},
      {"Direct3D", true, {DirectXCall::Direct3DQuery}, false, false, false, {Context}},
      {"level", true, {}, true, false, false, {Cooperative, Context}},
      {"level full", false, {}, false, true, false, {Cooperative, FullContext}},
      {"primary",
       true,
       {DirectXCall::PrimarySurface},
       false,
       false,
       false,
       {"can't create primary surface for window mode", Context}},
      {"back buffer", true, {DirectXCall::OffscreenSurface}, false, false, false, {"can't create backbuffer", Context}},
      {"clipper", true, {DirectXCall::Clipper}, false, false, false, {Context}},
      {"mode", false, {}, false, false, true, {"Could not switch screen to 640x480 16 bits", FullContext}},
      {"chain", false, {DirectXCall::FlippingChain}, false, false, false, {FullContext}},
      {"attached", false, {DirectXCall::AttachedSurface}, false, false, false, {FullContext}},
      {"devices",
       true,
       {DirectXCall::TnLHalDevice, DirectXCall::HalDevice, DirectXCall::RgbDevice},
       false,
       false,
       false,
       {}},
      {"viewport", true, {DirectXCall::Viewport}, false, false, false, {}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the DirectX double and the message boxes, so each case starts from nothing.
    PlatformTest::ResetDirectX();
    PlatformTest::ClearMessageBoxes();
    for (DirectXCall call : c.fail) PlatformTest::FailDirectX(call);
    PlatformTest::FailCooperativeLevel(PlatformTest::CooperativeLevel::Normal, c.failNormal);
    PlatformTest::FailCooperativeLevel(PlatformTest::CooperativeLevel::Exclusive, c.failExclusive);
    PlatformTest::FailDisplayMode(640, 480, 16, c.failMode);
    // A new window object for each case, opened at depth -1.
    window = std::make_unique<TarnWindowDX>(false);
    EXPECT_FALSE(Open(640, 480, -1, c.windowed));
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_TRUE(IsWindow(window->NativeHandle()));  // the native window stays
    // A viewport failure leaves the device on the window but does not hand it to the pictures.
    if (std::string(c.name) == "viewport") {
      EXPECT_NE(window->Device, nullptr);
      EXPECT_EQ(TarnGraphicDX::Device, nullptr);  // not handed to the pictures
    } else {
      EXPECT_EQ(window->Device, nullptr);
    }
    // After a failed open, the frame operations must still run.
    window->ResetView();
    window->PresentFrame(false, true);
    EXPECT_TRUE(window->ReleaseDirectX());
    // A second release, with nothing left, still reports true.
    EXPECT_TRUE(window->ReleaseDirectX());  // nothing left to release
    window.reset();
    // Destroying the window leaves no DirectX object alive.
    EXPECT_EQ(PlatformTest::LiveDirectXObjects(), 0);
  }
}

TEST_F(WindowTest, AnyOtherWindowedValueOpensFullScreenAtSixteenBits) {
  // Depths -1 and 0 both give a 16-bit full-screen mode.
  for (std::int16_t depth : {-1, 0}) {
    window = std::make_unique<TarnWindowDX>(false);
    ASSERT_TRUE(Open(640, 480, depth, false));
    EXPECT_TRUE(window->FullScreen);
    EXPECT_EQ(window->WindowDepth, 16);
    const DEVMODEA mode = CurrentMode();
    EXPECT_EQ(mode.dmPelsWidth, 640u);
    EXPECT_EQ(mode.dmPelsHeight, 480u);
    EXPECT_EQ(mode.dmBitsPerPel, 16u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window->NativeHandle(), GWL_STYLE)), 0x90000000u);
    EXPECT_NE(window->BackBuffer, nullptr);
    EXPECT_EQ(TarnGraphicDX::BackBuffer, window->BackBuffer);
    window.reset();
    // Destroying the window puts the desktop's 1280 width back.
    EXPECT_EQ(CurrentMode().dmPelsWidth, 1280u);  // the desktop comes back
  }
}

TEST_F(WindowTest, ARefusedFullScreenModeNamesItself) {
  PlatformTest::FailDisplayMode(1280, 1024, 16);
  EXPECT_FALSE(Open(1280, 1024, -1, false));
  // The box names the requested size at 16 bits, then the full-screen context box follows.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Could not switch screen to 1280x1024 16 bits", FullContext}));
}

TEST_F(WindowTest, ADepthChangesTheDesktopUntilTheWindowGoes) {
  PlatformTest::SetDesktopMode(1024, 768, 16, 75);
  // Windowed at depth 32: only the desktop's depth changes. Its size and 75 Hz rate stay.
  ASSERT_TRUE(Open(640, 480, 32, true));
  DEVMODEA mode = CurrentMode();
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  EXPECT_EQ(mode.dmPelsWidth, 1024u);
  EXPECT_EQ(mode.dmDisplayFrequency, 75u);
  // The desktop's 16-bit mode is saved before the change, and it comes back when the window goes.
  EXPECT_EQ(window->SavedDisplayMode.dmSize, DEVMODEA_SIZE);
  EXPECT_EQ(window->SavedDisplayMode.dmBitsPerPel, 16u);
  EXPECT_EQ(window->WindowDepth, 32);
  window.reset();
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 16u);

  // Depth 0 is not -1: the desktop goes to 16 bits and the field keeps 0.
  PlatformTest::SetDesktopMode(1024, 768, 32, 60);
  window = std::make_unique<TarnWindowDX>(false);
  ASSERT_TRUE(Open(640, 480, 0, true));
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 16u);
  EXPECT_EQ(window->WindowDepth, 0);
  window.reset();
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 32u);
}

TEST_F(WindowTest, ARefusedDepthChangeStillOpens) {
  // Every display mode change is refused, but opening still succeeds and the desktop stays at 32
  // bits.
  PlatformTest::FailDisplayModes(true);
  ASSERT_TRUE(Open(640, 480, 16, true));
  EXPECT_EQ(CurrentMode().dmBitsPerPel, 32u);
  EXPECT_EQ(window->SavedDisplayMode.dmSize, DEVMODEA_SIZE);  // saved all the same
  // Stops refusing, so later tests can change modes again.
  PlatformTest::FailDisplayModes(false);
}

// With a size, the depth change asks for that size at 75 Hz (0 or less bits
// being 16), and where that rate is refused for the size without a rate; it
// saves the desktop's mode first, which the window puts back. Without a size
// only the depth changes, at the desktop's rate, and the retry asks for the
// size it was given: none.
TEST_F(WindowTest, ADepthChangeAtASizeAsksForSeventyFiveHertz) {
  const struct {
    std::int16_t width, height, depth;
    int refusedRate;
    bool changes;
    // Each case gives the size and depth asked for, the rate refused, whether the change is
    // expected to succeed, and the mode expected afterwards.
    DWORD width2, height2, bits, rate;  // the mode afterwards
  } cases[] = {
      {800, 600, 16, 0, true, 800, 600, 16, 75},     {1024, 768, 0, 0, true, 1024, 768, 16, 75},
      {640, 480, 32, 0, true, 640, 480, 32, 75},     {800, 600, 16, 75, true, 800, 600, 16, 60},
      {1000, 700, 16, 0, false, 1280, 1024, 32, 60}, {-1, -1, 16, 0, true, 1280, 1024, 16, 60},
      {-1, -1, 16, 60, false, 1280, 1024, 32, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.depth) +
                 ", refusing " + std::to_string(c.refusedRate) + " Hz");
    PlatformTest::SetDesktopMode(1280, 1024, 32, 60);
    // Clears any refused rate before Open, so opening is not affected by the case.
    PlatformTest::RefuseRefreshRate(0);
    window = std::make_unique<TarnWindowDX>(false);
    ASSERT_TRUE(Open());
    // The refusal is set only after Open, so it applies just to ChangeDisplayDepth.
    PlatformTest::RefuseRefreshRate(c.refusedRate);
    EXPECT_EQ(window->ChangeDisplayDepth(c.width, c.height, c.depth), c.changes);
    const DEVMODEA mode = CurrentMode();
    EXPECT_EQ(mode.dmPelsWidth, c.width2);
    EXPECT_EQ(mode.dmPelsHeight, c.height2);
    EXPECT_EQ(mode.dmBitsPerPel, c.bits);
    EXPECT_EQ(mode.dmDisplayFrequency, c.rate);
    // The desktop's mode before the change is saved whether the change succeeds or fails.
    EXPECT_EQ(window->SavedDisplayMode.dmSize, DEVMODEA_SIZE);
    EXPECT_EQ(window->SavedDisplayMode.dmPelsWidth, 1280u);
    EXPECT_EQ(window->SavedDisplayMode.dmBitsPerPel, 32u);
    EXPECT_EQ(window->SavedDisplayMode.dmDisplayFrequency, 60u);
    PlatformTest::RefuseRefreshRate(0);
    window.reset();
    // Resetting the window restores 1280 x 1024 at 32 bits and 60 Hz in every case.
    EXPECT_EQ(CurrentMode().dmPelsWidth, 1280u);
    EXPECT_EQ(CurrentMode().dmBitsPerPel, 32u);
    EXPECT_EQ(CurrentMode().dmDisplayFrequency, 60u);
  }
}

TEST_F(WindowTest, SwitchingToFullScreenAndBack) {
  ASSERT_TRUE(Open());
  // Counts the device attempts so far, so the switch's new device can be counted.
  const std::size_t devices = PlatformTest::DeviceCreationAttempts().size();
  window->SetFullScreen(true);
  EXPECT_TRUE(window->FullScreen);
  ASSERT_NE(window->Device, nullptr);
  EXPECT_EQ(PlatformTest::DeviceCreationAttempts().size(), devices + 1);  // a new device
  EXPECT_EQ(TarnGraphicDX::Device, window->Device);                       // bound again
  EXPECT_EQ(TarnGraphicDX::BackBuffer, window->BackBuffer);
  RECT outer;
  GetWindowRect(window->NativeHandle(), &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(CurrentMode().dmPelsWidth, 640u);
  // The full-screen primary surface has no clipper.
  EXPECT_EQ(ClipperWindow(window->PrimarySurface), nullptr);
  const int live = PlatformTest::LiveDirectXObjects();
  IDirect3DDevice7* full = window->Device;
  // A second switch to the same mode keeps the device and creates no objects.
  window->SetFullScreen(true);  // already so: nothing changes
  EXPECT_EQ(window->Device, full);
  EXPECT_EQ(PlatformTest::LiveDirectXObjects(), live);
  EXPECT_EQ(PlatformTest::DeviceCreationAttempts().size(), devices + 1);

  // Switching back restores the desktop, the windowed style, the centred frame and the clipper.
  window->SetFullScreen(false);
  EXPECT_FALSE(window->FullScreen);
  ASSERT_NE(window->Device, nullptr);
  EXPECT_EQ(TarnGraphicDX::Device, window->Device);
  EXPECT_EQ(CurrentMode().dmPelsWidth, 1280u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window->NativeHandle(), GWL_STYLE)), 0x10CA0000u);
  GetWindowRect(window->NativeHandle(), &outer);
  EXPECT_EQ(outer.left, (1280 - (outer.right - outer.left)) / 2);
  EXPECT_EQ(ClipperWindow(window->PrimarySurface), window->NativeHandle());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(WindowTest, AFailedSwitchLeavesTheWindowWithoutADevice) {
  ASSERT_TRUE(Open());
  // Refuses the mode, so the switch to full screen fails.
  PlatformTest::FailDisplayMode(640, 480, 0);
  window->SetFullScreen(true);
  EXPECT_EQ(window->Device, nullptr);
  // The box shown names 16 bits.
  EXPECT_EQ(TarnGraphicDX::Device, nullptr);  // the pictures are held off the released device
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not switch screen to 640x480 16 bits"});
  // A present with no device does nothing.
  window->PresentFrame(false, false);
  PlatformTest::FailDisplayMode(640, 480, 0, false);
  // Once the refusal is lifted, switching back to windowed builds a device again.
  window->SetFullScreen(false);  // a later switch makes a device again
  EXPECT_NE(window->Device, nullptr);
}

// A switch that cannot rebuild (the window is gone) must not lose track of
// which back buffer is the window's own: TearDown checks nothing is left.
TEST_F(WindowTest, ASwitchWithoutAWindowStillReleasesTheBackBuffer) {
  ASSERT_TRUE(Open());
  // Destroying the native window also sets the quit state.
  DestroyWindow(window->NativeHandle());
  EXPECT_TRUE(window->QuitRequested());
  window->SetFullScreen(true);
  // The mode is still recorded even though no device can be built.
  EXPECT_TRUE(window->FullScreen);
  EXPECT_EQ(window->Device, nullptr);
}

TEST_F(WindowTest, SwitchingBeforeOpeningOnlyRecordsTheMode) {
  // Before Open, the switch only records the mode and creates no objects.
  window->SetFullScreen(true);
  EXPECT_TRUE(window->FullScreen);
  EXPECT_EQ(PlatformTest::LiveDirectXObjects(), 0);
  ASSERT_TRUE(Open(640, 480, -1, true));
  // Opening windowed overrides the mode recorded earlier.
  EXPECT_FALSE(window->FullScreen);
}

}  // namespace
