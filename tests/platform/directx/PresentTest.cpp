// Frames shown in real windows, read back from the X server: the windowed
// primary through its clipper, 16-bit displays, and the full-screen flip.
#include "DirectXFixture.h"
#include "support/XClient.h"

namespace {

using namespace dxtest;

// Uses real, not headless, windows and reads each frame back from the X server through x.
class PresentTest : public DirectXTest {
 protected:
  PresentTest() : DirectXTest(false) {}

  void SetUp() override {
    DirectXTest::SetUp();
    // Stops the test before its body when there is no X connection.
    ASSERT_TRUE(x.Ok()) << "no X server";
  }

  // A primary surface with no size given. Each call creates a new one and owns it like the others.
  IDirectDrawSurface7* Primary() {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    return s ? Own(s) : nullptr;
  }
  // The fixture's own clipper reference is dropped once the surface has it. Calling ClipTo again
  // on the same surface puts in a clipper for another window, as
  // TheClipperKeepsTheBlitInsideItsWindow does.
  void ClipTo(IDirectDrawSurface7* surface, HWND window) {
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(surface->SetClipper(clipper), DD_OK);
    clipper->Release();
  }
  // A picture with something different in every pixel: bands of pure
  // colours that every display format holds exactly.
  static std::uint32_t Pattern(int px, int py) {
    static const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00, 0x00FFFF};
    // Colours come in blocks three pixels wide and two tall, so DrawPattern can clear one
    // rectangle per block. Pixel (4, 3) gives 4 / 3 + 3 / 2 * 2 = 1 + 2 = 3, which is white. Each
    // channel is 0 or 0xFF, and both values survive being cut to 5 or 6 bits and widened back.
    return colours[(px / 3 + py / 2 * 2) % 7];
  }
  // Clear takes rectangles in target pixels, unaffected by the view and projection DeviceOn sets.
  // On a 64-pixel width, the last column of blocks starts at 63 and asks for 63 to 66. EndScene
  // closes the scene DeviceOn opened.
  void DrawPattern(IDirectDrawSurface7* target) {
    IDirect3DDevice7* device = DeviceOn(target);
    DDSURFACEDESC2 d = Desc();
    target->GetSurfaceDesc(&d);
    for (int py = 0; py < static_cast<int>(d.dwHeight); py += 2)
      for (int px = 0; px < static_cast<int>(d.dwWidth); px += 3) {
        D3DRECT r{px, py, px + 3, py + 2};
        device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF000000 | Pattern(px, py), 1, 0);
      }
    device->EndScene();
  }
  // Waits up to 10000 ms for an X window with this title and captures it. When none appears, the
  // EXPECT records the failure and the capture is still attempted.
  XClient::Screenshot Shot(const char* title) {
    Window w = x.WaitForWindow(title, 10000);
    EXPECT_NE(w, 0u) << "no window titled \"" << title << "\" within 10 s";
    return x.Capture(w);
  }
  // The client area's top-left corner in screen coordinates, which is where a blit to the primary
  // is aimed.
  static POINT Origin(HWND window) {
    POINT p{0, 0};
    ClientToScreen(window, &p);
    return p;
  }

  XClient::Connection x;
};

TEST_F(PresentTest, AWindowedFrameBlittedToThePrimaryShowsInTheWindow) {
  HWND window = MakeWindow("windowed frame", 100, 80, 64, 48);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Primary();
  ClipTo(primary, window);
  IDirectDrawSurface7* back = Offscreen(64, 48);
  DrawPattern(back);
  POINT o = Origin(window);
  // Both rectangles are 64 × 48, so the blit copies without stretching and window pixel (px, py)
  // must show Pattern(px, py).
  RECT dest{o.x, o.y, o.x + 64, o.y + 48}, src{0, 0, 64, 48};
  ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
  ASSERT_EQ(primary->Blt(&dest, back, &src, DDBLT_WAIT, nullptr), DD_OK);
  XClient::Screenshot shot = Shot("windowed frame");
  ASSERT_EQ(shot.width, 64);
  ASSERT_EQ(shot.height, 48);
  for (int py = 0; py < 48; ++py)
    for (int px = 0; px < 64; ++px) ASSERT_EQ(shot.At(px, py), Pattern(px, py)) << px << "," << py;
}

TEST_F(PresentTest, TheClipperKeepsTheBlitInsideItsWindow) {
  HWND window = MakeWindow("clipped", 200, 100, 40, 30);
  // beside's client area starts at screen x 240, where window's ends, so the two windows touch.
  HWND beside = MakeWindow("beside", 240, 100, 40, 30);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Primary();
  // The fill, clipped to beside, paints that window blue; the blit below must leave that blue
  // alone.
  ClipTo(primary, beside);
  DDBLTFX fx{};
  fx.dwSize = 100;
  fx.dwFillColor = 0x0000FF;
  ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  ClipTo(primary, window);
  // A frame bigger than the window, placed 10 pixels up and left of it and
  // reaching into the window beside it.
  IDirectDrawSurface7* back = Offscreen(80, 50);
  DrawPattern(back);
  POINT o = Origin(window);
  // dest is 80 × 50 like back, so there is no stretching. Window pixel (px, py) shows back pixel
  // (px + 10, py + 10), and the frame's last 30 columns fall on beside.
  RECT dest{o.x - 10, o.y - 10, o.x + 70, o.y + 40};
  ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  XClient::Screenshot shot = Shot("clipped");
  ASSERT_EQ(shot.width, 40);
  for (int py = 0; py < 30; ++py)
    for (int px = 0; px < 40; ++px) ASSERT_EQ(shot.At(px, py), Pattern(px + 10, py + 10)) << px << "," << py;
  XClient::Screenshot other = Shot("beside");
  for (int py = 0; py < 30; ++py)
    for (int px = 0; px < 40; ++px) ASSERT_EQ(other.At(px, py), 0x0000FFu) << px << "," << py;
}

TEST_F(PresentTest, SixteenBitFramesShowTheirColours) {
  for (bool x1r5g5b5 : {false, true}) {
    SCOPED_TRACE(x1r5g5b5 ? "X1R5G5B5" : "R5G6B5");
    // Chooses the 16-bit layout for this pass. The titles differ so that Shot finds this pass's
    // window.
    PlatformTest::UseX1R5G5B5(x1r5g5b5);
    const char* title = x1r5g5b5 ? "sixteen 555" : "sixteen 565";
    HWND window = MakeWindow(title, 50, 300, 30, 20);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 p = Desc();
    p.dwFlags = DDSD_CAPS;
    p.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* primary = nullptr;
    // Not owned: it is released at the end of the pass, before the display mode is restored and
    // the next pass makes its own primary.
    ASSERT_EQ(dd->CreateSurface(&p, &primary, nullptr), DD_OK);
    ClipTo(primary, window);
    IDirectDrawSurface7* back = Offscreen(30, 20);
    DDSURFACEDESC2 d = Desc();
    back->GetSurfaceDesc(&d);
    // The default offscreen format follows the 16-bit display mode set above.
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    DrawPattern(back);
    POINT o = Origin(window);
    RECT dest{o.x, o.y, o.x + 30, o.y + 20};
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    XClient::Screenshot shot = Shot(title);
    ASSERT_EQ(shot.width, 30);
    for (int py = 0; py < 20; ++py)
      for (int px = 0; px < 30; ++px) ASSERT_EQ(shot.At(px, py), Pattern(px, py)) << px << "," << py;
    primary->Release();
    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
  }
}

TEST_F(PresentTest, AFullScreenFlipShowsTheBackBuffer) {
  HWND window = MakeWindow("full screen", 0, 0, 640, 480);
  // The flip chain below needs the exclusive full-screen level.
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP),
            DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
  DDSURFACEDESC2 d = Desc();
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  // A complex flip chain. The front surface comes with one attached back buffer, which
  // GetAttachedSurface fetches and DrawPattern draws into directly.
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  d.dwBackBufferCount = 1;
  IDirectDrawSurface7* front = nullptr;
  ASSERT_EQ(dd->CreateSurface(&d, &front, nullptr), DD_OK);
  Own(front);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface7* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  DrawPattern(back);
  // After the flip, the front shows what was drawn into the back buffer.
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  XClient::Screenshot shot = Shot("full screen");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // Reads every 7th row and 5th column, about 8,800 of the 307,200 pixels, to keep the per-pixel
  // asserts quick.
  for (int py = 0; py < 480; py += 7)
    for (int px = 0; px < 640; px += 5) ASSERT_EQ(shot.At(px, py), Pattern(px, py)) << px << "," << py;
}

}  // namespace
