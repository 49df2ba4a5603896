/*
 * Fixture that puts every platform fake into a known state, opens a Direct3D window against a 1280
 * x 1024 x 32 desktop, and on teardown checks that closing the window released all DirectX objects
 * and the cursor picture. Its helpers open the window, collect captured message-box texts, read
 * the current display mode and read single pixels out of 32-bit surfaces.
 */
#include "WindowFixture.h"

#include <cstring>

#include "engine/Input.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "platform/Testing.h"

void WindowTest::SetUp() {
  PlatformTest::ResetSystem();
  PlatformTest::ResetDirectX();
  PlatformTest::UseHeadlessWindows(true);
  PlatformTest::CaptureMessageBoxes(true);
  PlatformTest::SetRetrace(false);
  PlatformTest::SetDesktopMode(1280, 1024, 32, 60);
  // The window is made last, so its constructor sees the headless windows, the captured boxes and
  // the desktop mode set above.
  window = std::make_unique<TarnWindowDX>(false);
}

void WindowTest::TearDown() {
  // The window has to be destroyed before the live-object count, because its surfaces still count
  // while it exists.
  window.reset();
  EXPECT_EQ(PlatformTest::LiveDirectXObjects(), 0) << "every DirectX object is released with the window";
  EXPECT_EQ(CursorPicture, nullptr);
  PlatformTest::ResetDirectX();
  PlatformTest::ResetSystem();
}

bool WindowTest::Open(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed) {
  return window->OpenWindow(width, height, depth, windowed, "Tumblewall");
}

std::vector<std::string> WindowTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : PlatformTest::MessageBoxes()) {
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, "Error");  // no caption of our own: the system's default title
    EXPECT_EQ(box.type, MB_OK);
    texts.push_back(box.text);
  }
  return texts;
}

DEVMODEA WindowTest::CurrentMode() const {
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = DEVMODEA_SIZE;
  EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
  return mode;
}

std::uint32_t WindowTest::SurfacePixel(IDirectDrawSurface7* surface, int x, int y) {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = 124;
  // The failure value keeps its top byte, so it can never equal a masked 0xRRGGBB pixel.
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return 0xDEADBEEF;
  std::uint32_t p;
  // lPitch is the row stride in bytes and each pixel takes 4 bytes. memcpy reads the word without
  // an aligned pointer cast.
  std::memcpy(&p, static_cast<std::uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4, 4);
  surface->Unlock(nullptr);
  // The top byte is dropped, so 0xAA112233 reads as 0x112233.
  return p & 0xFFFFFF;
}
