// The OpenGL window's view, frame presentation, message pumping, accessors
// and window procedure.
#include "engine/Input.h"
#include "engine/Services.h"
#include "engine/TarnGraphicGL.h"
#include "engine/TarnWindowGL.h"

// No scroll, no turn, zoom 1 and no clear.
void TarnWindowGL::ResetView() { SetView(0, 0, 0, 1, false); }

// The scroll comes first, in the drawing's own units; turn and zoom then act
// about the centre of the client area.
void TarnWindowGL::SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Origin at the lower left, y upward, one unit per pixel, z from -100 to 100.
  glOrtho(0, WindowWidth, 0, WindowHeight, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  if (clear) {
    glClearColor(BackgroundRed, BackgroundGreen, BackgroundBlue, BackgroundAlpha);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Integer halving: a width of 641 gives cx = 320.
  const float cx = static_cast<float>(WindowWidth / 2), cy = static_cast<float>(WindowHeight / 2);
  glLoadIdentity();
  glTranslatef(cx, cy, 0);
  glRotatef(angle, 0, 0, 1);
  // A z scale of 0 flattens all depth.
  glScalef(zoom, zoom, 0);
  glTranslatef(-cx, -cy, 0);
  glTranslatef(scrollX, scrollY, 0);
  glDisable(GL_DEPTH_TEST);
}

void TarnWindowGL::SetBackgroundColor(float red, float green, float blue, float alpha) {
  BackgroundRed = red;
  BackgroundGreen = green;
  BackgroundBlue = blue;
  BackgroundAlpha = alpha;
}

void TarnWindowGL::RequestQuit() {
  Quitting = true;
  PostQuitMessage(0);
}

bool TarnWindowGL::IsForeground() { return GetForegroundWindow() == WindowHandle; }

void TarnWindowGL::SetCaption(const char* text) { SetWindowTextA(WindowHandle, text); }

void TarnWindowGL::DrawFadeOverlay() {
  ResetView();
  // Example: Brightness 0.25 gives a black quad of alpha 0.75; a Brightness above 1 gives alpha 0.
  float alpha = 1 - Brightness;
  if (alpha < 0) alpha = 0;
  glDisable(GL_TEXTURE_2D);
  TarnGraphicGL::BoundTexture = -1;  // the next picture binds and enables its texture again
  glEnable(GL_BLEND);
  glColor4f(0, 0, 0, alpha);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const GLint w = WindowWidth, h = WindowHeight;
  glBegin(GL_QUADS);
  glVertex3i(0, h, 0);
  glVertex3i(w, h, 0);
  glVertex3i(w, 0, 0);
  glVertex3i(0, 0, 0);
  glEnd();
  glDisable(GL_BLEND);
  // Back to white, so later untinted drawing is not darkened.
  glColor4f(1, 1, 1, 1);
}

void TarnWindowGL::PresentFrame(bool waitWhileInactive, bool resetView) {
  // The counter drops on every way out of PresentFrame.
  struct UnderWay {
    explicit UnderWay(int& presents) : count(presents) { ++count; }
    ~UnderWay() { --count; }
    int& count;
  } underWay(PresentsUnderWay);
  const bool nested = PresentsUnderWay > 1;
  // The cursor is drawn in screen units, before the overlay, so it fades with the frame.
  if (DrawnCursor) {
    ResetView();
    DrawCursorPicture();
  }
  const std::uint32_t startTime = ElapsedMilliseconds();
  // Asks for one vertical blank per swap before each swap, when the driver offers it.
  if (HasSwapControl && SwapIntervalEntry) SwapIntervalEntry(1);
  if (Brightness < 1) DrawFadeOverlay();
  SwapBuffers(DeviceContext);
  if (resetView) ResetView();
  if (!nested) PumpOneMessage();
  // Example: a period of 16 with the last present at 990 and a start at 1000 gives 10 <= 16, so
  // the loop spins until the clock reads 1006; unsigned subtraction holds across wrap-around.
  if (FramePeriod != 0 && startTime - LastPresentTime <= static_cast<std::uint32_t>(FramePeriod)) {
    // Busy: the period is held to the clock's resolution.
    while (ElapsedMilliseconds() - LastPresentTime < static_cast<std::uint32_t>(FramePeriod)) {
    }
  }
  // Taken after any wait, so the next frame's period counts from here.
  LastPresentTime = ElapsedMilliseconds();
  if (waitWhileInactive && !nested && IsWindow(WindowHandle) && GetForegroundWindow() != WindowHandle) {
    // Blocks in GetMessageA: no processor time while in the background.
    MSG msg;
    for (;;) {
      const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      // Only positive results are dispatched: 0 is WM_QUIT, -1 an error.
      if (got > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // Ends when the window is back in the foreground or gone.
      if (GetForegroundWindow() == WindowHandle || !IsWindow(WindowHandle)) break;
    }
  }
}

void TarnWindowGL::PumpOneMessage() {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);  // a WM_QUIT goes nowhere
  }
}

bool TarnWindowGL::QuitRequested() { return Quitting; }
HWND TarnWindowGL::NativeHandle() { return WindowHandle; }

void TarnWindowGL::LimitFrameRate(std::int32_t framesPerSecond) {
  // Example: 60 frames per second give 16 ms; 0 or a negative count gives no limit, and above 1000
  // the period rounds down to 0.
  FramePeriod = framesPerSecond > 0 ? 1000 / framesPerSecond : 0;
  // A negative count also turns vertical sync off.
  if (framesPerSecond < 0 && HasSwapControl && SwapIntervalEntry) SwapIntervalEntry(0);
}

void TarnWindowGL::SetBrightness(float level) { Brightness = level; }
std::int16_t TarnWindowGL::Width() { return WindowWidth; }
std::int16_t TarnWindowGL::Height() { return WindowHeight; }
void TarnWindowGL::SetDrawnCursor(bool on) { DrawnCursor = on; }
void TarnWindowGL::SetMessageFilter(TarnMessageFilter filter) { MessageFilter = filter; }
void TarnWindowGL::SetEventHandler(TarnEventHandler handler) { EventHandler = handler; }

LRESULT CALLBACK TarnWindowGL::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages sent before OpenWindow stored the object.
  auto* object = reinterpret_cast<TarnWindowGL*>(GetWindowLongA(window, GWL_USERDATA));
  // A filter or handler that returns false swallows the message, and the switch below never sees
  // it.
  if (object && object->MessageFilter && !object->MessageFilter(window, message, wParam, lParam)) return 0;
  if (object && object->EventHandler) {
    TarnEvent event = BuildEvent(message, wParam, lParam);
    if (!object->EventHandler(&event)) return 0;
  }
  switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
      // The close box only asks: the owner deletes the window after its loop.
      if (object) object->Quitting = true;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint validate the region, so the same WM_PAINT is not sent again.
      BeginPaint(window, &paint);
      // In the foreground the frame loop redraws; in the background this
      // present waits for the return, unless a present is under way already.
      if (object && !object->IsForeground()) object->PresentFrame(true, true);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ACTIVATEAPP:
      if (object && !object->ProbeMode && object->FullScreen && IsWindow(object->WindowHandle)) {
        // A wParam of 0 means the application is losing activation: the saved mode returns and the
        // window is minimised; on activation the full-screen mode is set again.
        if (wParam == 0) {
          ChangeDisplaySettingsA(&object->SavedDisplayMode, CDS_FULLSCREEN);
          ShowWindow(object->WindowHandle, SW_MINIMIZE);
        } else {
          object->ChangeDisplayMode(object->WindowWidth, object->WindowHeight, object->WindowDepth);
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      // The high word of wParam is the signed wheel turn, in steps of 120.
      StoreWheelDelta(static_cast<std::int16_t>(HIWORD(wParam)));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
