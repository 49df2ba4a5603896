// What the window manager's units share: the input they deliver as messages
// and the simulated devices behind GetAsyncKeyState and GetCursorPos.
// Platform-internal.
#pragma once

#include "platform/Win32.h"

namespace WindowManager {

bool Headless();
// Whether the host's devices and windows are in play (not headless, video up).
bool RealHostActive();
// Whether any top-level window exists (shown or not).
bool HasTopLevelWindows();

// Input as the system queues it (the devices' state is their source's
// business: the host's or the simulated devices'). Keys go to the foreground window; the
// virtual key is side-specific (VK_LSHIFT) and the message names the generic one.
void DeliverKey(HWND window, int virtualKey, bool down, bool repeat);
void DeliverMouseMove(HWND window, int clientX, int clientY);
// button: 1 left, 2 right, 3 middle.
void DeliverButton(HWND window, int button, bool down, int clientX, int clientY);
void DeliverWheel(HWND window, int delta, int screenX, int screenY);
// The visible, not minimised top-level window under a screen point, or null.
HWND WindowAt(int screenX, int screenY);

void SetForeground(HWND window, bool raise);
void RequestClose(HWND window);
void ResetWindows();

}  // namespace WindowManager

namespace Keyboard {

// The simulated devices: keys and buttons by side-specific virtual key.
void SetSimulatedKey(int virtualKey, bool down);
// Down on the simulated or the real devices; generic keys report either side.
bool KeyIsDown(int virtualKey);
// The flags of a mouse message's word parameter.
WPARAM MouseKeyFlags();
// Scan code of a virtual key, 0xE000 set for extended keys.
UINT ScanCodeOf(int virtualKey);
// The cursor in screen coordinates.
POINT CursorPosition();
void SetSimulatedCursor(int x, int y);
void ResetInput();

// A message take (PeekMessageA removing, GetMessageA) ends a frame of the
// program's: Begin runs what is scripted for it, the host's input taken in
// with the messages is noted, then End counts it. A press noted after End
// belongs to the next frame.
void BeginMessageTake();
void NoteTakenInPresses();
void EndMessageTake();

}  // namespace Keyboard
