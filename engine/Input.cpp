// The engine's input layer: the key table, polled keys, mouse and button,
// the event record of a window message, and the drawn cursor.
#include "engine/Input.h"

#include "engine/Factories.h"
#include "engine/TarnGraphic.h"
#include "platform/Win32.h"

TarnKeyRow KeyTable[KeyTableRows] = {
    {0, 37}, {1, 38}, {2, 40}, {3, 39}, {4, 32}, {5, 160}, {6, 161}, {7, 13}, {8, 163}, {9, 162}, {10, 112},
    {11, 113}, {12, 114}, {13, 115}, {14, 116}, {15, 117}, {16, 118}, {17, 119}, {18, 120}, {19, 121},
    {20, 122}, {21, 123}, {22, 8}, {23, 9}, {24, 27}, {25, 65}, {26, 66}, {27, 67}, {28, 68}, {29, 69},
    {30, 70}, {31, 71}, {32, 72}, {33, 73}, {34, 74}, {35, 75}, {36, 76}, {37, 77}, {38, 78}, {39, 79},
    {40, 80}, {41, 81}, {42, 82}, {43, 83}, {44, 84}, {45, 85}, {46, 86}, {47, 87}, {48, 88}, {49, 89},
    {50, 90}, {51, 48}, {52, 49}, {53, 50}, {54, 51}, {55, 52}, {56, 53}, {57, 54}, {58, 55}, {59, 56},
    {60, 57}, {61, 96}, {62, 97}, {63, 98}, {64, 99}, {65, 100}, {66, 101}, {67, 102}, {68, 103}, {69, 104},
    {70, 105}, {71, 106}, {72, 107}, {73, 109}, {74, 110}, {75, 111}, {76, 12}, {77, 18}, {78, 91}, {79, 92},
    {80, 144}, {81, 145}, {82, 186}, {83, 187}, {84, 188}, {85, 189}, {86, 190}, {87, 191}, {88, 192},
    {89, 219}, {90, 220}, {91, 221}, {92, 222}, {93, 9999},
};

namespace {

constexpr std::uint32_t W = 0xFFFFFFFFu;  // opaque white
constexpr std::uint32_t B = 0xFF000000u;  // opaque black
constexpr std::uint32_t o = 0x00000000u;  // transparent

constexpr std::uint16_t NoKey = 9999;

// The picture keeps the pixels it was made from, so they get a home of their own.
std::uint32_t CursorPixels[256];

std::int32_t Low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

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
  BYTE keys[256] = {};
  SetKeyboardState(keys);
  KeyboardLayout = GetKeyboardLayout(0);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT) return;
  // Outside the NT family key messages and key states know no sides.
  KeyTable[KeyLeftShift].virtualKey = VK_SHIFT;
  KeyTable[KeyRightShift].virtualKey = VK_SHIFT;
  KeyTable[KeyRightControl].virtualKey = VK_CONTROL;
  KeyTable[KeyLeftControl].virtualKey = VK_CONTROL;
}

bool KeyHeld(int key) {
  if (key < 0 || key >= KeyTableRows) return false;
  UINT scanCode = MapVirtualKeyExA(KeyTable[key].virtualKey, MAPVK_VK_TO_VSC, KeyboardLayout);
  // The way back names no side: either shift or control key answers.
  UINT virtualKey = MapVirtualKeyExA(scanCode, MAPVK_VSC_TO_VK, KeyboardLayout);
  return (GetAsyncKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}

void AwaitKeyRelease(int key) {
  while (KeyHeld(key)) {
  }
}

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

void StoreWheelDelta(int delta) { WheelDelta = static_cast<std::int16_t>(static_cast<std::uint16_t>(delta & 0xFFFF)); }

void ShowSystemCursor() {
  while (ShowCursor(TRUE) < 0) {
  }
}

void DrawCursorPicture() {
  if (!CursorPicture) {
    CursorPicture = NewPicture();
    if (!CursorPicture) return;
    for (int i = 0; i < 256; ++i) CursorPixels[i] = CursorImage.pixels[i];
    CursorPicture->CreateFromPixels(CursorPixels, CursorImage.width, CursorImage.height, false);
  }
  POINT p = CursorInClient();
  CursorPicture->BlendRegion(0, 0, 16, 16, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), false,
                             false);
}

void ReleaseCursorPicture() {
  if (!CursorPicture) return;
  delete CursorPicture;
  CursorPicture = nullptr;
}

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
      event.keyByte = static_cast<std::uint8_t>((static_cast<std::uintptr_t>(lParam) >> 16) & 0xFF);
      break;
    case WM_KEYUP:
      event.type = EventKeyUp;
      event.virtualKey = static_cast<std::int32_t>(wParam);
      event.engineKey = KeyFromVirtualKey(event.virtualKey);
      event.keyByte = LOBYTE(wParam);
      break;
    default:
      break;
  }
  return event;
}
