// The OpenGL window: one top-level window with a WGL context, presented by
// double buffering. NewWindow builds it for every non-zero renderer type.
#pragma once

#include <cstdint>

#include "engine/TarnWindow.h"
#include "platform/OpenGL.h"
#include "platform/Win32.h"

class TarnWindowGL : public TarnWindow {
 public:
  // Process-wide, shared by every OpenGL window: the driver's
  // wglSwapIntervalEXT once an opened window found "GL_EXT_swap_control",
  // and the clock reading at the end of the last PresentFrame.
  static PFNWGLSWAPINTERVALEXTPROC SwapIntervalEntry;
  static std::uint32_t LastPresentTime;

  // Styles of the two window kinds.
  static constexpr DWORD WindowedStyle = 0x10CA0000;  // visible, caption, system menu, minimise box
  static constexpr DWORD FullScreenStyle = 0x90000000;  // popup, visible
  // The probe's window: a hidden popup of this size.
  static constexpr std::int16_t ProbeSide = 256;

  TarnWindowGL();
  explicit TarnWindowGL(bool depthBuffer);
  ~TarnWindowGL() override;
  TarnWindowGL(const TarnWindowGL&) = delete;
  TarnWindowGL& operator=(const TarnWindowGL&) = delete;

  void ResetView() override;
  void SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) override;
  void SetBackgroundColor(float red, float green, float blue, float alpha) override;
  bool OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                  const char* title) override;
  void RequestQuit() override;
  void SetFullScreen(bool fullScreen) override;
  bool IsForeground() override;
  void SetCaption(const char* text) override;
  void PresentFrame(bool waitWhileInactive, bool resetView) override;
  void PumpOneMessage() override;
  bool QuitRequested() override;
  HWND NativeHandle() override;
  void LimitFrameRate(std::int32_t framesPerSecond) override;
  bool HasRectangleTextures() override;
  bool ProbeAcceleration() override;
  void AllowRectangleTextures(bool allow) override;
  void SetBrightness(float level) override;
  std::int16_t Width() override;
  std::int16_t Height() override;
  void Restore() override;
  void Minimize() override;
  void SetDrawnCursor(bool on) override;
  void SetMessageFilter(TarnMessageFilter filter) override;
  void SetEventHandler(TarnEventHandler handler) override;

  bool CreateContext(std::int16_t depth);
  int SetupPixelFormat(HDC deviceContext, PIXELFORMATDESCRIPTOR* descriptor, std::int16_t depth);
  bool ChangeDisplayMode(std::int16_t width, std::int16_t height, std::int16_t depth);
  void RestoreDisplayMode();
  void DrawFadeOverlay();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Fields, in order.
  float BackgroundRed = 0, BackgroundGreen = 0, BackgroundBlue = 0, BackgroundAlpha = 0;
  DEVMODEA SavedDisplayMode{};
  HGLRC RenderContext = nullptr;
  HDC DeviceContext = nullptr;
  HWND WindowHandle = nullptr;
  TarnMessageFilter MessageFilter = nullptr;
  TarnEventHandler EventHandler = nullptr;
  bool ProbeMode = false;
  bool Created = false;
  bool HasSwapControl = false;
  bool FullScreen = false;
  std::int16_t WindowWidth = 0, WindowHeight = 0;
  std::int16_t WindowDepth = 0;
  std::int32_t FramePeriod = 0;
  bool RectangleTextures = false;
  bool HardwareAccelerated = false;
  bool DepthBuffer = false;
  float Brightness = 1.0f;
  bool Quitting = false;
  bool DrawnCursor = false;

 private:
  // The centred outer rectangle of a windowed client area of the window's size.
  void PlaceWindowed(RECT* outer, int* x, int* y) const;

  // Presents of this window under way. A present made while another one is
  // under way (a repaint it dispatched, in its message or its background
  // wait) shows the frame but neither takes messages nor waits: otherwise each
  // repaint that arrives meanwhile would nest one present deeper.
  int PresentsUnderWay = 0;
};
