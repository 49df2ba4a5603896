// The host as the Win32 layer sees it: real windows, their events, the real
// devices' state, the desktop mode and message boxes. No SDL type crosses this
// header; platform/host/*.cpp is the only code that talks to SDL.
#pragma once

#include <string>

#include "platform/win32/Types.h"

namespace Host {

// Starts the video subsystem on first use. False when there is no display (no
// DISPLAY or WAYLAND_DISPLAY, or SDL cannot open one); the reason is kept for
// the message box that tells the user, and written to standard error at exit
// if no box took it.
bool VideoAvailable();
// Whether it has started, without trying to.
bool VideoStarted();
// Why the video could not start ("" while it can).
const std::string& VideoError();
// That reason, once: "" when the video started, was never tried, or the
// reason was taken before.
std::string TakeUntoldVideoError();

// Client area in screen coordinates.
struct Placement {
  int x;
  int y;
  int width;
  int height;
  bool bordered;
};

// A hidden real window for the given Win32 window; false (with a message on
// standard error) when none can be made.
bool CreateWindow(HWND window, const char* title, const Placement& placement);
void DestroyWindow(HWND window);
bool HasWindow(HWND window);
void ShowWindow(HWND window);
void HideWindow(HWND window);
void MinimizeWindow(HWND window);
void RestoreWindow(HWND window);
void RaiseWindow(HWND window);
void PlaceWindow(HWND window, const Placement& placement);
void SetTitle(HWND window, const char* title);

enum class EventKind {
  MouseMove,   // x, y: client position
  ButtonDown,  // button 1 left, 2 right, 3 middle; x, y
  ButtonUp,
  Wheel,       // wheel: notches, positive away from the user
  KeyDown,     // virtualKey: side-specific (VK_LSHIFT, ...); repeat
  KeyUp,
  FocusGained,
  FocusLost,
  Exposed,
  Moved,       // x, y: the new client position on the screen
  Minimized,
  Restored,
  CloseRequest,
  Quit,        // window is null: SIGINT, SIGTERM or the session ending
};

struct Event {
  EventKind kind;
  HWND window;
  int x;
  int y;
  int button;
  int wheel;
  int virtualKey;
  bool repeat;
};

// Hands, in order, the host events pending now to handle (the system's input
// is taken once); events that arrive meanwhile wait for the next call, so a
// host that reports without pause cannot keep the caller here.
void TakeEvents(void (*handle)(const Event& event));
// Waits for the next host event; false when waiting is impossible.
bool WaitEvent(Event* event);

// Brings the devices' state up to date without taking queued events. The
// queries below read the state as last brought up to date.
void RefreshDevices();
// The keys and buttons that went down since the last call, as the system's
// input reached the host (whichever call took it in), released again or not:
// a press and its release taken in together still show here. Auto-repeats are
// no presses.
struct Presses {
  bool keys[256];    // side-specific virtual keys
  bool buttons[4];   // 1 left, 2 right, 3 middle
};
Presses TakePresses();
// Side-specific virtual keys (VK_LSHIFT, never VK_SHIFT).
bool KeyDown(int virtualKey);
// 1 left, 2 right, 3 middle.
bool ButtonDown(int button);
// Global cursor position; false when the host cannot tell.
bool CursorPosition(int* x, int* y);
void WarpCursor(int x, int y);
void SetCursorVisible(bool visible);

// The desktop's size and refresh rate (0 when unknown); false without a display.
bool DesktopMode(int* width, int* height, int* refreshRate);

// A modal box with one OK button, up until OK is pressed or SIGINT or SIGTERM
// comes (the program's own handling of them is back in place when it returns).
// The signal that ended the box, for the caller to raise again; 0 after OK, or
// when no box could be shown. No box is shown once such a signal has asked the
// program to end (SDL's quit is pending).
int ShowMessageBox(const char* caption, const char* text);

}  // namespace Host
