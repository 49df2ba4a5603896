// Test controls of the Win32 layer: module file name, clock, message boxes,
// the system version, the window manager, input, and the display. Used by
// tests only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace PlatformTest {

// Module file name: a Linux path given here is answered (in Windows form) by
// GetModuleFileNameA; FailModuleFileName makes the call fail; the real
// executable's path comes back with UseRealModuleFileName.
void SetModuleFileName(const std::string& linuxPath);
void SetModuleFileNameRaw(const std::string& windowsPath);
void FailModuleFileName();
void UseRealModuleFileName();

// Runs at the start of every OpenStream for reading while set (null: none), so
// that a test can change a file between two readings of it.
void BeforeOpeningForReading(std::function<void()> action);

// Clock: once simulated, the performance counter and timeGetTime read the
// values set here instead of the system's. Each reading of either first moves
// both on by the step (0: they stand still), so a busy wait on the clock ends
// without real time passing.
void SimulateClock(bool on);
void SetCounterPresent(bool present);
void SetCounterTicks(std::int64_t ticks);  // 10 MHz ticks
void SetTimerMilliseconds(std::uint32_t milliseconds);
void AdvanceClock(std::uint32_t milliseconds);
void SetClockStep(std::uint32_t microsecondsPerReading);

// Message boxes: while captured they are recorded here instead of shown.
struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
void CaptureMessageBoxes(bool on);
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

// System version: GetVersionExA answers these (NT family 5.1.2600 at start),
// or fails.
void SetSystemVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build);
void FailSystemVersion(bool fail);

// Headless windows exist only in the simulation: no real window, no SDL, no X
// server; input comes from the controls below only. Off at start (real windows).
// A change removes every window and class, and the desktop is learnt again.
void UseHeadlessWindows(bool on);
// CreateWindowExA fails while this is on.
void FailWindowCreation(bool fail);

// The foreground window as the user would set it (null: another application),
// with the activation messages the system sends.
void SetForeground(HWND window);
// The close box: the window becomes the foreground first, then gets WM_CLOSE.
void RequestClose(HWND window);
// What SIGINT or SIGTERM does: a close request to every top-level window.
void RequestQuit();
// A registered class as it was given (name included, menu name not kept),
// and the class a window was made with.
bool FindClass(const char* name, WNDCLASSA* info);
std::string ClassNameOf(HWND window);
// Marks the whole window invalid, so it gets WM_PAINT.
void Invalidate(HWND window);
bool IsInvalid(HWND window);

// Keys and buttons of the simulated devices, by virtual key (side-specific for
// shift, control and alt; VK_SHIFT presses the left one). Pressing or
// releasing sets the state GetAsyncKeyState reads and queues the key message
// to the foreground window; buttons (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) queue
// theirs to the window under the cursor. Pressing a key that is down already
// is an auto-repeat. A press reads as down at the next GetAsyncKeyState for
// that key even when it has been released since, if that call comes before
// the program next takes its messages (PeekMessageA with PM_REMOVE, or
// GetMessageA), or, for a key already asked for since the last take, before
// the take after.
void PressKey(int virtualKey);
void ReleaseKey(int virtualKey);
void PressButton(int virtualKey);
void ReleaseButton(int virtualKey);
// The cursor in screen coordinates: a WM_MOUSEMOVE goes to the window under it.
// With real windows the real pointer is moved.
void MoveCursor(int x, int y);
// One WM_MOUSEWHEEL to the window under the cursor; 120 is a notch away from
// the user.
void TurnWheel(int delta);

// Scripted input. An action given to AfterKeyPolls runs inside the polls-th
// GetAsyncKeyState call from now, before it reads the state; AtNextWait
// actions run, one each time, when GetMessageA finds nothing to return and
// would block. A wait with nothing to run in headless mode ends the program
// with a message: nothing could ever arrive.
void AfterKeyPolls(int polls, std::function<void()> action);
// An action given to AfterMessageTakes runs inside the takes-th message take
// from now (PeekMessageA with PM_REMOVE, or GetMessageA), before it looks at
// the queue: input that comes in with a frame's messages.
void AfterMessageTakes(int takes, std::function<void()> action);
void AtNextWait(std::function<void()> action);
// The key reads as down for that many more polls and as up at the next one.
void ReleaseKeyAfterPolls(int virtualKey, int polls);
void GiveForegroundWhenBlocked(HWND window);
// GetAsyncKeyState calls so far, and GetMessageA calls that had to wait.
int KeyPolls();
int Waits();
// Posted and input messages waiting in the thread's queue (WM_QUIT and
// WM_PAINT, which are made when asked for, not counted).
int QueuedMessages();

// The display count of ShowCursor, and the thread's key state table last given
// to SetKeyboardState.
int CursorDisplayCount();
const BYTE* ThreadKeyboardState();

// Display settings: every change is refused while FailDisplayModes is on; a
// 16-bit mode is X1R5G5B5 while UseX1R5G5B5 is on; the headless desktop is
// 1280 x 1024 x 32 at 60 Hz unless set here (also the current mode).
void FailDisplayModes(bool fail);
void UseX1R5G5B5(bool on);
void SetDesktopMode(int width, int height, int bitsPerPixel, int refreshRate);
// The display offers no mode at this refresh rate (0: every rate offered as
// usual), so a change asked at it is refused and must be retried at another.
void RefuseRefreshRate(int hz);

// Back to the start: real module name and clock, shown boxes, no windows (any
// left are removed without messages), no classes, empty queue, devices at rest,
// the desktop's display mode, the NT version, real windows.
void ResetSystem();

}  // namespace PlatformTest
