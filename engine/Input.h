// The engine's input layer: key codes and their virtual keys, polled keys,
// mouse and button, the event record handed to a window's event handler, and
// the drawn cursor. Usable once a window has run InitInput.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

class TarnGraphic;

enum TarnKey : int {
  KeyLeft, KeyUp, KeyDown, KeyRight, KeySpace, KeyLeftShift, KeyRightShift, KeyReturn,
  KeyRightControl, KeyLeftControl,
  KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12,
  KeyBackspace, KeyTab, KeyEscape,
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM, KeyN, KeyO, KeyP,
  KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
  KeyPad0, KeyPad1, KeyPad2, KeyPad3, KeyPad4, KeyPad5, KeyPad6, KeyPad7, KeyPad8, KeyPad9,
  KeyPadMultiply, KeyPadAdd, KeyPadSubtract, KeyPadDecimal, KeyPadDivide,
  KeyClear, KeyAlt, KeyLeftWindows, KeyRightWindows, KeyNumLock, KeyScrollLock,
  KeySemicolon, KeyEquals, KeyComma, KeyMinus, KeyPeriod, KeySlash, KeyBackquote,
  KeyLeftBracket, KeyBackslash, KeyRightBracket, KeyQuote,
  KeyNone,  // no key; its row ends every lookup
};

struct TarnKeyRow {
  std::int32_t engineKey;
  std::uint16_t virtualKey;
};
// One row for each key code, KeyNone last.
constexpr int KeyTableRows = KeyNone + 1;
// Writable: InitInput rewrites the shift and control rows outside the NT family.
extern TarnKeyRow KeyTable[KeyTableRows];

enum TarnEventType : std::int32_t {
  EventOther = 0,
  EventMouseMove = 1,
  EventMouseUp = 2,
  EventMouseDown = 3,
  EventChar = 5,
  EventKeyDown = 6,
  EventKeyUp = 7,
  EventMouseWheel = 11,
};

enum TarnButton : std::int32_t {
  ButtonLeft = 1,
  ButtonRight = 2,
  ButtonMiddle = 3,
};

// One window message as the event handler sees it; fields the type does not
// fill are 0, and engineKey is KeyNone unless the event is a key press or release.
struct TarnEvent {
  std::int32_t type;
  std::int32_t mouseX;
  std::int32_t mouseY;
  std::int32_t button;
  std::int16_t wheelDelta;
  std::uint8_t keyByte;
  std::int32_t virtualKey;
  std::int32_t message;
  std::int32_t engineKey;
  std::int32_t lParam;
};
static_assert(sizeof(TarnEvent) == 36, "TarnEvent is a 36-byte record");

// Built-in 16 x 16 arrow: width, height, then 256 words, row 0 first, alpha in
// the top byte.
struct TarnCursorImage {
  std::int32_t width;
  std::int32_t height;
  std::uint32_t pixels[256];
};
extern const TarnCursorImage CursorImage;

extern HWND InputWindow;
extern HKL KeyboardLayout;
// The drawn-cursor picture, made on first draw; owned by the input layer.
extern TarnGraphic* CursorPicture;
// The delta of the last wheel message; nothing reads it.
extern std::int16_t WheelDelta;

void InitInput(HWND window);
bool KeyHeld(int key);
// Polls KeyHeld until it is false, without handling messages.
void AwaitKeyRelease(int key);
int KeyFromVirtualKey(int virtualKey);
int MouseX();
int MouseY();
bool LeftButtonDown();
void StoreWheelDelta(int delta);
void ShowSystemCursor();
void DrawCursorPicture();
void ReleaseCursorPicture();
// The record for one message, as both back ends' window procedures build it.
TarnEvent BuildEvent(UINT message, WPARAM wParam, LPARAM lParam);
