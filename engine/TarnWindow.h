// The abstract game window. Two back ends implement it (OpenGL and Direct3D);
// users get one from NewWindow and never name a back-end class.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

struct TarnEvent;

// Called first for every window message; false consumes the message.
using TarnMessageFilter = bool (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Called with the event built from a message that passed the filter; false
// consumes the message. The record lives for the duration of the call only.
using TarnEventHandler = bool (*)(TarnEvent* event);

class TarnWindow {
 public:
  // The slot order is fixed: back ends and callers rely on it.
  virtual void ResetView() = 0;
  // An orthographic view of the client area, one unit a pixel, origin top left,
  // y down; turned by angle degrees counter-clockwise and scaled by zoom about
  // the centre, shifted by the scroll; clear fills the back buffer first.
  virtual void SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) = 0;
  virtual void SetBackgroundColor(float red, float green, float blue, float alpha) = 0;
  virtual ~TarnWindow() {}
  // depth -1 keeps the desktop's colour depth. Call once per window.
  virtual bool OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                          const char* title) = 0;
  virtual void RequestQuit() = 0;
  virtual void SetFullScreen(bool fullScreen) = 0;
  virtual bool IsForeground() = 0;
  virtual void SetCaption(const char* text) = 0;
  // Ends the frame: drawn cursor, fade, present, optional view reset, one
  // message, frame limit, and the wait while the window is in the background.
  virtual void PresentFrame(bool waitWhileInactive, bool resetView) = 0;
  virtual void PumpOneMessage() = 0;
  virtual bool QuitRequested() = 0;
  virtual HWND NativeHandle() = 0;
  // > 0 sets a period of 1000 / fps milliseconds; 0 or less removes it.
  virtual void LimitFrameRate(std::int32_t framesPerSecond) = 0;
  virtual bool HasRectangleTextures() = 0;
  virtual bool ProbeAcceleration() = 0;
  virtual void AllowRectangleTextures(bool allow) = 0;
  // 1 and above leave the frame as drawn; 0 makes it black.
  virtual void SetBrightness(float level) = 0;
  virtual std::int16_t Width() = 0;
  virtual std::int16_t Height() = 0;
  virtual void Restore() = 0;
  virtual void Minimize() = 0;
  virtual void SetDrawnCursor(bool on) = 0;
  virtual void SetMessageFilter(TarnMessageFilter filter) = 0;
  virtual void SetEventHandler(TarnEventHandler handler) = 0;
};
