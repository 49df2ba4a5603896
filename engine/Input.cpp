// The engine's input layer: the key table, polled keys, mouse and button,
// the event record of a window message, and the drawn cursor.
#include "engine/Input.h"

#include "engine/Factories.h"
#include "engine/TarnGraphic.h"
#include "platform/Win32.h"

namespace {
// The virtual key of the KeyNone row: no real key sends it.
constexpr std::uint16_t NoKey = 9999;
}  // namespace

// Letters and the digit row are their upper-case and digit characters; no row
// for the keypad separator.
TarnKeyRow KeyTable[KeyTableRows] = {
    {KeyLeft, VK_LEFT}, {KeyUp, VK_UP}, {KeyDown, VK_DOWN}, {KeyRight, VK_RIGHT}, {KeySpace, VK_SPACE},
    {KeyLeftShift, VK_LSHIFT}, {KeyRightShift, VK_RSHIFT}, {KeyReturn, VK_RETURN}, {KeyRightControl, VK_RCONTROL},
    {KeyLeftControl, VK_LCONTROL}, {KeyF1, VK_F1}, {KeyF2, VK_F2}, {KeyF3, VK_F3}, {KeyF4, VK_F4}, {KeyF5, VK_F5},
    {KeyF6, VK_F6}, {KeyF7, VK_F7}, {KeyF8, VK_F8}, {KeyF9, VK_F9}, {KeyF10, VK_F10}, {KeyF11, VK_F11},
    {KeyF12, VK_F12}, {KeyBackspace, VK_BACK}, {KeyTab, VK_TAB}, {KeyEscape, VK_ESCAPE}, {KeyA, 'A'}, {KeyB, 'B'},
    {KeyC, 'C'}, {KeyD, 'D'}, {KeyE, 'E'}, {KeyF, 'F'}, {KeyG, 'G'}, {KeyH, 'H'}, {KeyI, 'I'}, {KeyJ, 'J'},
    {KeyK, 'K'}, {KeyL, 'L'}, {KeyM, 'M'}, {KeyN, 'N'}, {KeyO, 'O'}, {KeyP, 'P'}, {KeyQ, 'Q'}, {KeyR, 'R'},
    {KeyS, 'S'}, {KeyT, 'T'}, {KeyU, 'U'}, {KeyV, 'V'}, {KeyW, 'W'}, {KeyX, 'X'}, {KeyY, 'Y'}, {KeyZ, 'Z'},
    {Key0, '0'}, {Key1, '1'}, {Key2, '2'}, {Key3, '3'}, {Key4, '4'}, {Key5, '5'}, {Key6, '6'}, {Key7, '7'},
    {Key8, '8'}, {Key9, '9'}, {KeyPad0, VK_NUMPAD0}, {KeyPad1, VK_NUMPAD1}, {KeyPad2, VK_NUMPAD2},
    {KeyPad3, VK_NUMPAD3}, {KeyPad4, VK_NUMPAD4}, {KeyPad5, VK_NUMPAD5}, {KeyPad6, VK_NUMPAD6},
    {KeyPad7, VK_NUMPAD7}, {KeyPad8, VK_NUMPAD8}, {KeyPad9, VK_NUMPAD9}, {KeyPadMultiply, VK_MULTIPLY},
    {KeyPadAdd, VK_ADD}, {KeyPadSubtract, VK_SUBTRACT}, {KeyPadDecimal, VK_DECIMAL}, {KeyPadDivide, VK_DIVIDE},
    {KeyClear, VK_CLEAR}, {KeyAlt, VK_MENU}, {KeyLeftWindows, VK_LWIN}, {KeyRightWindows, VK_RWIN},
    {KeyNumLock, VK_NUMLOCK}, {KeyScrollLock, VK_SCROLL}, {KeySemicolon, VK_OEM_1}, {KeyEquals, VK_OEM_PLUS},
    {KeyComma, VK_OEM_COMMA}, {KeyMinus, VK_OEM_MINUS}, {KeyPeriod, VK_OEM_PERIOD}, {KeySlash, VK_OEM_2},
    {KeyBackquote, VK_OEM_3}, {KeyLeftBracket, VK_OEM_4}, {KeyBackslash, VK_OEM_5}, {KeyRightBracket, VK_OEM_6},
    {KeyQuote, VK_OEM_7}, {KeyNone, NoKey},
};

namespace {

// Each word keeps alpha in its top byte; white and black have equal colour channels, so they read
// the same whichever order the lower three bytes use.
constexpr std::uint32_t W = 0xFFFFFFFFu;  // opaque white
constexpr std::uint32_t B = 0xFF000000u;  // opaque black
constexpr std::uint32_t o = 0x00000000u;  // transparent


// The picture keeps the pixels it was made from, so they get a home of their own.
std::uint32_t CursorPixels[256];

// Sign-extends the low 16 bits: 0xFFFE gives -2, and 70000 (0x11170) gives 4464.
std::int32_t Low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

// GetCursorPos gives screen coordinates; ScreenToClient makes them relative to InputWindow's
// client area, so positions left of or above it come out negative.
POINT CursorInClient() {
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(InputWindow, &p);
  return p;
}

}  // namespace

const TarnCursorImage CursorImage = {16, 16, {
    W, W, o, o, o, o, o, o, o, o, o, o, o, o, o, o,  // WW..............
    W, B, W, o, o, o, o, o, o, o, o, o, o, o, o, o,  // WBW.............
    W, B, B, W, o, o, o, o, o, o, o, o, o, o, o, o,  // WBBW............
    W, B, B, B, W, o, o, o, o, o, o, o, o, o, o, o,  // WBBBW...........
    W, B, B, B, B, W, o, o, o, o, o, o, o, o, o, o,  // WBBBBW..........
    W, B, B, B, B, B, W, o, o, o, o, o, o, o, o, o,  // WBBBBBW.........
    W, B, B, B, B, B, B, W, o, o, o, o, o, o, o, o,  // WBBBBBBW........
    W, B, B, B, B, B, B, B, W, o, o, o, o, o, o, o,  // WBBBBBBBW.......
    W, B, B, B, B, B, B, B, B, W, o, o, o, o, o, o,  // WBBBBBBBBW......
    W, B, B, B, B, B, B, B, W, o, o, o, o, o, o, o,  // WBBBBBBBW.......
    W, B, B, B, B, B, W, W, o, o, o, o, o, o, o, o,  // WBBBBBWW........
    W, B, B, B, B, B, W, o, o, o, o, o, o, o, o, o,  // WBBBBBW.........
    W, B, B, W, B, W, o, o, o, o, o, o, o, o, o, o,  // WBBWBW..........
    W, B, W, o, W, o, o, o, o, o, o, o, o, o, o, o,  // WBW.W...........
    W, W, o, o, o, o, o, o, o, o, o, o, o, o, o, o,  // WW..............
    o, o, o, o, o, o, o, o, o, o, o, o, o, o, o, o,  // ................
}};

HWND InputWindow = nullptr;
HKL KeyboardLayout = nullptr;
TarnGraphic* CursorPicture = nullptr;
std::int16_t WheelDelta = 0;

void InitInput(HWND window) {
  InputWindow = window;
  // An all-zero table clears the thread's key states before any are read.
  BYTE keys[256] = {};
  SetKeyboardState(keys);
  KeyboardLayout = GetKeyboardLayout(0);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // A failed version query is treated like the NT family, keeping the side-specific rows.
  if (!GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT) return;
  // Outside the NT family key messages and key states know no sides.
  KeyTable[KeyLeftShift].virtualKey = VK_SHIFT;
  KeyTable[KeyRightShift].virtualKey = VK_SHIFT;
  KeyTable[KeyRightControl].virtualKey = VK_CONTROL;
  KeyTable[KeyLeftControl].virtualKey = VK_CONTROL;
}

bool KeyHeld(int key) {
  if (key < 0 || key >= KeyTableRows) return false;
  // Uses the layout captured by InitInput, so InitInput must run first; a key out of range is
  // never held.
  UINT scanCode = MapVirtualKeyExA(KeyTable[key].virtualKey, MAPVK_VK_TO_VSC, KeyboardLayout);
  // The way back names no side: either shift or control key answers.
  UINT virtualKey = MapVirtualKeyExA(scanCode, MAPVK_VSC_TO_VK, KeyboardLayout);
  // Bit 0x8000 is set while the key is down at the moment of the call.
  return (GetAsyncKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}

void AwaitKeyRelease(int key) {
  while (KeyHeld(key)) {
  }
}

// Rows are scanned in table order, so the first row with a matching virtual key wins: outside the
// NT family, VK_SHIFT gives KeyLeftShift and VK_CONTROL gives KeyRightControl, since those rows
// come first. An unmatched key reaches the NoKey row and gives KeyNone.
int KeyFromVirtualKey(int virtualKey) {
  for (const TarnKeyRow& row : KeyTable) {
    if (row.virtualKey == virtualKey) return row.engineKey;
    if (row.virtualKey == NoKey) break;
  }
  return KeyNone;
}

int MouseX() { return CursorInClient().x; }
int MouseY() { return CursorInClient().y; }

bool LeftButtonDown() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

// Keeps the signed low 16 bits: one notch toward the user arrives as 0xFF88 and is stored as -120.
void StoreWheelDelta(int delta) { WheelDelta = static_cast<std::int16_t>(static_cast<std::uint16_t>(delta & 0xFFFF)); }

// ShowCursor adjusts a display counter and returns its new value; the cursor shows while the
// counter is 0 or more, so the loop raises it until then, however many hides came before.
void ShowSystemCursor() {
  while (ShowCursor(TRUE) < 0) {
  }
}

// The picture is made on the first call that gets one from NewPicture, so it belongs to the
// renderer current at that time; a null result makes nothing, and the next call tries again.
void DrawCursorPicture() {
  if (!CursorPicture) {
    CursorPicture = NewPicture();
    if (!CursorPicture) return;
    for (int i = 0; i < 256; ++i) CursorPixels[i] = CursorImage.pixels[i];
    CursorPicture->CreateFromPixels(CursorPixels, CursorImage.width, CursorImage.height, false);
  }
  // The arrow's tip is its top-left pixel, so the 16 x 16 picture is blended with that corner at
  // the cursor's client position, cut to 16 bits.
  POINT p = CursorInClient();
  CursorPicture->BlendRegion(0, 0, 16, 16, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), false,
                             false);
}

// Deleting through the base pointer relies on the virtual destructor; the pointer is cleared so
// that DrawCursorPicture builds a fresh one next time.
void ReleaseCursorPicture() {
  if (!CursorPicture) return;
  delete CursorPicture;
  CursorPicture = nullptr;
}

// Fills the common fields first, so every message, known or not, carries the mouse position, the
// raw message and lParam; the switch then sets the type and the fields that message uses.
TarnEvent BuildEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  TarnEvent event{};
  event.type = EventOther;
  event.engineKey = KeyNone;
  event.mouseX = Low16(MouseX());
  event.mouseY = Low16(MouseY());
  event.message = static_cast<std::int32_t>(message);
  event.lParam = static_cast<std::int32_t>(lParam);
  switch (message) {
    case WM_MOUSEMOVE: event.type = EventMouseMove; break;
    case WM_LBUTTONDOWN: event.type = EventMouseDown; event.button = ButtonLeft; break;
    case WM_LBUTTONUP: event.type = EventMouseUp; event.button = ButtonLeft; break;
    case WM_RBUTTONDOWN: event.type = EventMouseDown; event.button = ButtonRight; break;
    case WM_RBUTTONUP: event.type = EventMouseUp; event.button = ButtonRight; break;
    case WM_MBUTTONDOWN: event.type = EventMouseDown; event.button = ButtonMiddle; break;
    case WM_MBUTTONUP: event.type = EventMouseUp; event.button = ButtonMiddle; break;
    case WM_MOUSEWHEEL:
      event.type = EventMouseWheel;
      // The high word of wParam is the signed wheel distance, a multiple of 120 per notch on a
      // standard wheel.
      event.wheelDelta = static_cast<std::int16_t>(HIWORD(wParam));
      StoreWheelDelta(event.wheelDelta);
      break;
    case WM_CHAR:
      event.type = EventChar;
      event.keyByte = LOBYTE(wParam);
      break;
    case WM_KEYDOWN:
      event.type = EventKeyDown;
      event.virtualKey = static_cast<std::int32_t>(wParam);
      event.engineKey = KeyFromVirtualKey(event.virtualKey);
      // Bits 16 to 23 of a key-down lParam hold the key's scan code.
      event.keyByte = static_cast<std::uint8_t>((static_cast<std::uintptr_t>(lParam) >> 16) & 0xFF);
      break;
    case WM_KEYUP:
      event.type = EventKeyUp;
      event.virtualKey = static_cast<std::int32_t>(wParam);
      event.engineKey = KeyFromVirtualKey(event.virtualKey);
      // Here the byte is the low byte of the virtual key, rather than the scan code taken from
      // lParam for key-down.
      event.keyByte = LOBYTE(wParam);
      break;
    default:
      break;
  }
  return event;
}
