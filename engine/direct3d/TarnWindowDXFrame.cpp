// TarnWindowDX per frame: the 2-D view, frame presentation (scene, lost
// surfaces, fade, blit or flip, frame limiter, background wait), the window
// procedure and the small operations.
#include <cstring>

#include "engine/Input.h"
#include "engine/Services.h"
#include "engine/direct3d/Matrix.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "engine/direct3d/TarnWindowDX.h"
#include "engine/direct3d/Texels.h"

// The limiter subtracts unsigned readings, so a clock that wraps past zero still gives the right
// elapsed time.
std::uint32_t TarnWindowDX::LastPresentTime = 0;

void TarnWindowDX::ResetView() { SetView(0.0f, 0.0f, 0.0f, 1.0f, false); }

// Does nothing without a device. Every call binds the back buffer again, covers the whole window
// with the viewport and sets flat 2-D states (no lighting, depth test or culling) before it builds
// the projection and view.
void TarnWindowDX::SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) {
  if (!Device) return;
  const int w = WindowWidth, h = WindowHeight;
  Device->SetRenderTarget(BackBuffer, 0);
  D3DVIEWPORT7 viewport = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
  Device->SetViewport(&viewport);
  Device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  Device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
  Device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  Device->SetRenderState(D3DRENDERSTATE_COLORVERTEX, TRUE);
  if (clear) {
    D3DRECT rect = {0, 0, w, h};
    Device->Clear(1, &rect, D3DCLEAR_TARGET, ClearColor, 1.0f, 0);
  }
  D3DMATRIX projection;
  MakeOrthoMatrix(&projection, static_cast<float>(w), static_cast<float>(h), -100.0f, 100.0f);
  Device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);

  // Centre on the integer halves, turn, zoom, then shift in screen pixels.
  D3DMATRIX centre, turn, scale, shift;
  // Integer halves: with 640 by 480, window pixel (0,0) moves to (-320, 240), and screen rows run
  // down negative y, as the fade overlay's corners assume. An odd width such as 641 still moves by
  // 320.
  MakeTranslationMatrix(&centre, -static_cast<float>(w / 2), static_cast<float>(h / 2), 0.0f);
  MakeRotationMatrix(&turn, angle);
  // Scaling z by 0 puts every vertex at depth 0, well inside the -100..100 projection range.
  MakeScaleMatrix(&scale, zoom, zoom, 0.0f);
  MakeTranslationMatrix(&shift, scrollX, scrollY, 0.0f);
  // Direct3D multiplies row vectors, so the leftmost matrix acts first and the scroll is applied
  // after the zoom.
  D3DMATRIX view = MultiplyMatrices(MultiplyMatrices(MultiplyMatrices(centre, turn), scale), shift);
  Device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
}

void TarnWindowDX::SetBackgroundColor(float red, float green, float blue, float alpha) {
  // Not clamped: components are expected in 0..1.
  auto part = [](float v) { return static_cast<std::uint32_t>(TruncateToInt(v * 255.0f)); };
  // Truncated, not rounded: (1, 0.5, 0, 1) packs to 0xFF7F0000.
  ClearColor = part(alpha) << 24 | part(red) << 16 | part(green) << 8 | part(blue);
}

bool TarnWindowDX::IsForeground() { return GetForegroundWindow() == WindowHandle; }

void TarnWindowDX::SetCaption(const char* text) {
  if (WindowHandle) SetWindowTextA(WindowHandle, text);
}

void TarnWindowDX::PumpOneMessage() {
  MSG message;
  // Handles at most one message per call and returns at once when the queue is empty.
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void TarnWindowDX::LimitFrameRate(std::int32_t framesPerSecond) {
  // Integer milliseconds: 60 frames per second gives a 16 ms period, and a rate of 0, a negative
  // rate or one above 1000 gives 0, which turns the limiter off.
  FramePeriod = framesPerSecond > 0 ? 1000 / framesPerSecond : 0;
}

void TarnWindowDX::SetBrightness(float level) { Brightness = level < 0.0f ? 0.0f : level; }

void TarnWindowDX::Restore() { ShowWindow(WindowHandle, SW_SHOWNORMAL); }

void TarnWindowDX::Minimize() { ShowWindow(WindowHandle, SW_MINIMIZE); }

// Closes the scene that the last call opened, shows the frame and then opens the next scene, so
// drawing between two calls always falls inside a scene. The cursor is drawn last, under the reset
// view, so it lies over the frame.
void TarnWindowDX::PresentFrame(bool waitWhileInactive, bool resetView) {
  if (!Device) return;
  if (DrawnCursor) {
    ResetView();
    DrawCursorPicture();
  }
  Device->EndScene();
  // Read before presenting: the limiter decides from this reading whether to wait at all, while
  // its loop reads the clock afresh.
  const std::uint32_t t = ElapsedMilliseconds();

  if (PrimarySurface && PrimarySurface->IsLost() == DDERR_SURFACELOST) {
    PrimarySurface->Restore();
    // In full screen the chain comes back through its primary.
    if (!FullScreen && BackBuffer && BackBuffer->IsLost() == DDERR_SURFACELOST) BackBuffer->Restore();
  }
  // The overlay has a scene of its own and is drawn after the cursor, so the fade darkens the
  // cursor as well.
  if (Brightness < 1.0f) DrawFadeOverlay();

  if (PrimarySurface) {
    if (!FullScreen) {
      POINT origin = {0, 0};
      ClientToScreen(WindowHandle, &origin);
      RECT target = {origin.x, origin.y, origin.x + WindowWidth, origin.y + WindowHeight};
      RECT source = {0, 0, WindowWidth, WindowHeight};
      // The primary is the whole screen, so the window's top-left part of the back buffer goes to
      // the client area in screen coordinates. The blit starts at the beginning of a vertical
      // blank.
      DirectDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
      PrimarySurface->Blt(&target, BackBuffer, &source, DDBLT_WAIT, nullptr);
    } else {
      PrimarySurface->Flip(nullptr, DDFLIP_WAIT);
    }
  }
  if (resetView) ResetView();
  PumpOneMessage();
  // The message may have released the device (a full-screen switch that failed).
  if (Device) Device->BeginScene();

  // Waits only when this frame came within the period. With a period of 16, a last present at 1000
  // and t at 1010, it spins until the clock reads 1016. A frame that took longer than the period
  // does not wait at all.
  if (FramePeriod != 0 && t - LastPresentTime <= static_cast<std::uint32_t>(FramePeriod)) {
    while (ElapsedMilliseconds() - LastPresentTime < static_cast<std::uint32_t>(FramePeriod)) {
    }
  }
  // Taken after the wait, so the next frame measures from the moment this one ended.
  LastPresentTime = ElapsedMilliseconds();

  // Blocks in GetMessage and dispatches until the window is in the foreground again or has been
  // destroyed. A return of 0 or less is not dispatched.
  if (waitWhileInactive && !WaitingInBackground && GetForegroundWindow() != WindowHandle) {
    WaitingInBackground = true;
    for (;;) {
      MSG message;
      const BOOL got = GetMessageA(&message, nullptr, 0, 0);
      if (got > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      // The quit message is dropped here; the window itself ends the wait.
      if (GetForegroundWindow() == WindowHandle || !IsWindow(WindowHandle)) break;
    }
    WaitingInBackground = false;
  }
}

void TarnWindowDX::DrawFadeOverlay() {
  if (!Device) return;
  const int w = WindowWidth, h = WindowHeight;
  ResetView();
  // Brightness 0.25 gives a = 0.75 and an alpha of 191, so the colour is 0xBF000000: black, mostly
  // opaque.
  float a = 1.0f - Brightness;
  if (a < 0.0f) a = 0.0f;
  const std::uint32_t color = static_cast<std::uint32_t>(TruncateToInt(a * 255.0f)) << 24;
  // The blend pair in force stays: the last picture's, or the binding's default.
  Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Two triangles covering x from 0 to w and y from 0 to -h, which under the reset view is the
  // whole window.
  const float corners[6][2] = {{0, 0}, {fw, 0}, {fw, -fh}, {fw, -fh}, {0, -fh}, {0, 0}};
  D3DLVERTEX vertices[6];
  // Zeroing leaves z at 0 and clears the specular colour and texture coordinates.
  std::memset(vertices, 0, sizeof vertices);
  for (int i = 0; i < 6; ++i) {
    vertices[i].x = corners[i][0];
    vertices[i].y = corners[i][1];
    vertices[i].color = color;
  }
  Device->SetTexture(0, nullptr);
  // Keeps TarnGraphicDX's record of the bound texture in step with the device, which now has none.
  TarnGraphicDX::CurrentTexture = nullptr;
  Device->BeginScene();
  Device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, vertices, 6, D3DDP_WAIT);
  Device->EndScene();
}

LRESULT CALLBACK TarnWindowDX::WindowProc(HWND window, UINT message, WPARAM wordParam, LPARAM longParam) {
  // The pointer is null until the window's user data has been set, and then only the built-in
  // handling below runs. A filter or handler that returns false swallows the message with 0.
  auto* const self = reinterpret_cast<TarnWindowDX*>(GetWindowLongA(window, GWL_USERDATA));
  if (self) {
    if (self->MessageFilter && !self->MessageFilter(window, message, wordParam, longParam)) return 0;
    if (self->EventHandler) {
      TarnEvent event = BuildEvent(message, wordParam, longParam);
      if (!self->EventHandler(&event)) return 0;
    }
  }
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      // The close box does not destroy the window: its owner deletes it.
      if (self) self->Quitting = true;
      PostQuitMessage(0);
      return 0;
    case WM_MOUSEWHEEL:
      // The delta is the signed high word: 0xFF88 reads as -120, one notch towards the user.
      StoreWheelDelta(static_cast<std::int16_t>(HIWORD(wordParam)));
      return 0;
    default:
      return DefWindowProcA(window, message, wordParam, longParam);
  }
}
