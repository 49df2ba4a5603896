// The DirectDraw 7 / Direct3D 7 game window: a native window, the surfaces that
// show the frame (a back buffer blitted into the window, or a full-screen
// flipping chain) and one device, handed to the pictures at every creation.
#pragma once

#include <cstdint>

#include "engine/TarnWindow.h"
#include "platform/DirectX.h"
#include "platform/Win32.h"

class TarnWindowDX : public TarnWindow {
 public:
  // The clock reading at the end of the last present; the frame limiter
  // measures from it.
  static std::uint32_t LastPresentTime;
  // The class every Direct3D window registers.
  static constexpr const char* ClassName = "TarnWindowDX";

  // ---- Fields, in their order ----
  DEVMODEA SavedDisplayMode;
  bool DrawnCursor;
  HWND WindowHandle;
  IDirectDraw7* DirectDraw;
  IDirectDrawSurface7* PrimarySurface;
  IDirectDrawSurface7* BackBuffer;
  IDirect3D7* Direct3D;
  IDirect3DDevice7* Device;
  std::uint32_t ClearColor;
  TarnMessageFilter MessageFilter;
  TarnEventHandler EventHandler;
  std::int32_t FramePeriod;
  float Brightness;
  bool FullScreen;
  std::int16_t WindowWidth, WindowHeight;
  std::int16_t WindowDepth;
  bool Quitting;
  // Whether BackBuffer is a surface of its own (windowed) rather than the
  // chain's back surface, which goes with the primary.
  bool OwnsBackBuffer;

  explicit TarnWindowDX(bool depthBuffer);
  ~TarnWindowDX() override;
  TarnWindowDX(const TarnWindowDX&) = delete;
  TarnWindowDX& operator=(const TarnWindowDX&) = delete;

  // ---- Slots ----
  void ResetView() override;
  void SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) override;
  void SetBackgroundColor(float red, float green, float blue, float alpha) override;
  bool OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                  const char* title) override;
  void RequestQuit() override { Quitting = true; }
  void SetFullScreen(bool on) override;
  bool IsForeground() override;
  void SetCaption(const char* text) override;
  void PresentFrame(bool waitWhileInactive, bool resetView) override;
  void PumpOneMessage() override;
  bool QuitRequested() override { return Quitting; }
  HWND NativeHandle() override { return WindowHandle; }
  void LimitFrameRate(std::int32_t framesPerSecond) override;
  bool HasRectangleTextures() override { return true; }
  bool ProbeAcceleration() override { return true; }
  // The answer of HasRectangleTextures does not depend on it.
  void AllowRectangleTextures(bool) override {}
  void SetBrightness(float level) override;
  std::int16_t Width() override { return WindowWidth; }
  std::int16_t Height() override { return WindowHeight; }
  void Restore() override;
  void Minimize() override;
  void SetDrawnCursor(bool on) override { DrawnCursor = on; }
  void SetMessageFilter(TarnMessageFilter filter) override { MessageFilter = filter; }
  void SetEventHandler(TarnEventHandler handler) override { EventHandler = handler; }

  // ---- Operations of the class ----
  bool CreateNativeWindow(std::int16_t width, std::int16_t height, std::int16_t depth, const char* title);
  bool OpenDirectX();
  bool CreateWindowedSurfaces();
  bool CreateFullscreenSurfaces();
  void ClearSurface(IDirectDrawSurface7* surface);
  bool CreateDevice();
  bool ReleaseDirectX();
  bool ChangeDisplayDepth(std::int16_t width, std::int16_t height, std::int16_t depth);
  void DrawFadeOverlay();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wordParam, LPARAM longParam);

 private:
  bool CreateDirectDraw();
  void ReleaseDevice(bool endScene);

  // PresentFrame is waiting for the foreground: a present made from a message
  // of that wait (a repaint, say) does not wait again inside it.
  bool WaitingInBackground = false;
};
