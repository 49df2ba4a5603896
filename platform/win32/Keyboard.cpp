// Keyboard and mouse: the asynchronous state of the devices (simulated ones
// under the test controls, the host's real ones otherwise), the one keyboard
// layout's virtual keys, scan codes and characters, the cursor and its
// display count.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>

#include "platform/Win32.h"
#include "platform/host/Host.h"
#include "platform/win32/Testing.h"
#include "platform/win32/WindowManager.h"

namespace {

// The US layout: virtual key, scan code (0xE000 for extended keys) and the
// character the key makes unshifted (upper case for letters, as Windows reports).
struct LayoutKey {
  int virtualKey;
  UINT scanCode;
  char character;
};

const LayoutKey Layout[] = {
    {VK_ESCAPE, 0x01, 27}, {'1', 0x02, '1'}, {'2', 0x03, '2'}, {'3', 0x04, '3'}, {'4', 0x05, '4'},
    {'5', 0x06, '5'}, {'6', 0x07, '6'}, {'7', 0x08, '7'}, {'8', 0x09, '8'}, {'9', 0x0A, '9'},
    {'0', 0x0B, '0'}, {VK_OEM_MINUS, 0x0C, '-'}, {VK_OEM_PLUS, 0x0D, '='}, {VK_BACK, 0x0E, 8},
    {VK_TAB, 0x0F, 9}, {'Q', 0x10, 'Q'}, {'W', 0x11, 'W'}, {'E', 0x12, 'E'}, {'R', 0x13, 'R'},
    {'T', 0x14, 'T'}, {'Y', 0x15, 'Y'}, {'U', 0x16, 'U'}, {'I', 0x17, 'I'}, {'O', 0x18, 'O'},
    {'P', 0x19, 'P'}, {VK_OEM_4, 0x1A, '['}, {VK_OEM_6, 0x1B, ']'}, {VK_RETURN, 0x1C, 13},
    {VK_LCONTROL, 0x1D, 0}, {'A', 0x1E, 'A'}, {'S', 0x1F, 'S'}, {'D', 0x20, 'D'}, {'F', 0x21, 'F'},
    {'G', 0x22, 'G'}, {'H', 0x23, 'H'}, {'J', 0x24, 'J'}, {'K', 0x25, 'K'}, {'L', 0x26, 'L'},
    {VK_OEM_1, 0x27, ';'}, {VK_OEM_7, 0x28, '\''}, {VK_OEM_3, 0x29, '`'}, {VK_LSHIFT, 0x2A, 0},
    {VK_OEM_5, 0x2B, '\\'}, {'Z', 0x2C, 'Z'}, {'X', 0x2D, 'X'}, {'C', 0x2E, 'C'}, {'V', 0x2F, 'V'},
    {'B', 0x30, 'B'}, {'N', 0x31, 'N'}, {'M', 0x32, 'M'}, {VK_OEM_COMMA, 0x33, ','},
    {VK_OEM_PERIOD, 0x34, '.'}, {VK_OEM_2, 0x35, '/'}, {VK_RSHIFT, 0x36, 0}, {VK_MULTIPLY, 0x37, '*'},
    {VK_LMENU, 0x38, 0}, {VK_SPACE, 0x39, ' '}, {VK_CAPITAL, 0x3A, 0}, {VK_F1, 0x3B, 0},
    {VK_F2, 0x3C, 0}, {VK_F3, 0x3D, 0}, {VK_F4, 0x3E, 0}, {VK_F5, 0x3F, 0}, {VK_F6, 0x40, 0},
    {VK_F7, 0x41, 0}, {VK_F8, 0x42, 0}, {VK_F9, 0x43, 0}, {VK_F10, 0x44, 0}, {VK_NUMLOCK, 0x45, 0},
    {VK_SCROLL, 0x46, 0}, {VK_NUMPAD7, 0x47, '7'}, {VK_NUMPAD8, 0x48, '8'}, {VK_NUMPAD9, 0x49, '9'},
    {VK_SUBTRACT, 0x4A, '-'}, {VK_NUMPAD4, 0x4B, '4'}, {VK_NUMPAD5, 0x4C, '5'}, {VK_NUMPAD6, 0x4D, '6'},
    {VK_ADD, 0x4E, '+'}, {VK_NUMPAD1, 0x4F, '1'}, {VK_NUMPAD2, 0x50, '2'}, {VK_NUMPAD3, 0x51, '3'},
    {VK_NUMPAD0, 0x52, '0'}, {VK_DECIMAL, 0x53, '.'}, {VK_F11, 0x57, 0}, {VK_F12, 0x58, 0},
    // The host reports keypad 5 as VK_NUMPAD5 whatever Num Lock says, and
    // Clear only for a key of its own: it has a scan code of its own too, so
    // that each leads back to itself.
    {VK_CLEAR, 0xE04C, 0},
    {VK_RCONTROL, 0xE01D, 0}, {VK_RMENU, 0xE038, 0}, {VK_DIVIDE, 0xE035, '/'}, {VK_SNAPSHOT, 0xE037, 0},
    {VK_HOME, 0xE047, 0}, {VK_UP, 0xE048, 0}, {VK_PRIOR, 0xE049, 0}, {VK_LEFT, 0xE04B, 0},
    {VK_RIGHT, 0xE04D, 0}, {VK_END, 0xE04F, 0}, {VK_DOWN, 0xE050, 0}, {VK_NEXT, 0xE051, 0},
    {VK_INSERT, 0xE052, 0}, {VK_DELETE, 0xE053, 0}, {VK_LWIN, 0xE05B, 0}, {VK_RWIN, 0xE05C, 0},
    {VK_APPS, 0xE05D, 0}, {VK_PAUSE, 0xE11D, 0},
};

const LayoutKey* ByVirtualKey(int virtualKey) {
  for (const LayoutKey& k : Layout)
    if (k.virtualKey == virtualKey) return &k;
  return nullptr;
}

int GenericOf(int virtualKey) {
  switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return virtualKey;
  }
}

int LeftOf(int generic) {
  switch (generic) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return generic;
  }
}

// Actions waiting for a number of calls, counted from when each was given.
struct ScriptedAction {
  int atCall;
  std::function<void()> action;
};

// Runs, in order, every action due by call `calls`.
void RunDue(std::deque<ScriptedAction>& actions, int calls) {
  while (!actions.empty()) {
    auto it = actions.begin();
    for (auto i = actions.begin(); i != actions.end(); ++i)
      if (i->atCall < it->atCall) it = i;
    if (it->atCall > calls) break;
    std::function<void()> action = std::move(it->action);
    actions.erase(it);
    action();
  }
}

struct Devices {
  Devices() {
    std::fill(std::begin(pressCountsThrough), std::end(pressCountsThrough), -1);
    std::fill(std::begin(polledAt), std::end(polledAt), -1);
  }
  bool keys[256] = {};
  // Each message take ends a frame of the program's.
  long long takes = 0;
  // A press not yet read, by the key asked for (a side-specific key and its
  // generic one each keep their own): it reads as down at a poll made while
  // `takes` is at most this; -1 when there is none.
  long long pressCountsThrough[256];
  // The take count at the key's last poll; -1 before its first.
  long long polledAt[256];
  POINT cursor{0, 0};
  int cursorCount = 0;
  BYTE threadState[256] = {};
  int polls = 0;
  std::deque<ScriptedAction> pollActions;
  // Message takes begun, for the actions scripted for them: an action given
  // inside a take waits for a later one.
  int messageTakes = 0;
  std::deque<ScriptedAction> takeActions;
};
Devices D;

void RunPollActions() {
  ++D.polls;
  RunDue(D.pollActions, D.polls);
}

bool RealDown(int virtualKey) {
  if (!WindowManager::RealHostActive()) return false;
  switch (virtualKey) {
    case VK_LBUTTON: return Host::ButtonDown(1);
    case VK_RBUTTON: return Host::ButtonDown(2);
    case VK_MBUTTON: return Host::ButtonDown(3);
    default: return Host::KeyDown(virtualKey);
  }
}

bool SideDown(int virtualKey) {
  return (virtualKey >= 0 && virtualKey < 256 && D.keys[virtualKey]) || RealDown(virtualKey);
}

// A press counts until the program next takes its messages: the frame it came
// in. A key the program polled already in that frame is polled next in the
// frame after, so there the press counts one take longer.
void NotePressFor(int askedKey) {
  const long long through = D.takes + (D.polledAt[askedKey] == D.takes ? 1 : 0);
  if (through > D.pressCountsThrough[askedKey]) D.pressCountsThrough[askedKey] = through;
}

void NotePress(int virtualKey) {
  if (virtualKey <= 0 || virtualKey >= 256) return;
  NotePressFor(virtualKey);
  NotePressFor(GenericOf(virtualKey));
}

void NoteHostPresses() {
  const Host::Presses presses = Host::TakePresses();
  for (int key = 1; key < 256; ++key)
    if (presses.keys[key]) NotePress(key);
  static const int Buttons[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  for (int button = 1; button <= 3; ++button)
    if (presses.buttons[button]) NotePress(Buttons[button]);
}

// Whether a press still counts at this poll; read or not, it is gone after it.
bool TakePressSince(int virtualKey) {
  if (virtualKey <= 0 || virtualKey >= 256) return false;
  const bool pressed = D.pressCountsThrough[virtualKey] >= D.takes;
  D.pressCountsThrough[virtualKey] = -1;
  D.polledAt[virtualKey] = D.takes;
  return pressed;
}

}  // namespace

// ---- Internal -------------------------------------------------------------------

namespace Keyboard {

void SetSimulatedKey(int virtualKey, bool down) {
  virtualKey = LeftOf(virtualKey);
  if (virtualKey <= 0 || virtualKey >= 256) return;
  if (down && !D.keys[virtualKey]) NotePress(virtualKey);
  D.keys[virtualKey] = down;
}

bool KeyIsDown(int virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT: return SideDown(VK_LSHIFT) || SideDown(VK_RSHIFT);
    case VK_CONTROL: return SideDown(VK_LCONTROL) || SideDown(VK_RCONTROL);
    case VK_MENU: return SideDown(VK_LMENU) || SideDown(VK_RMENU);
    default: return SideDown(virtualKey);
  }
}

WPARAM MouseKeyFlags() {
  WPARAM flags = 0;
  if (KeyIsDown(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (KeyIsDown(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (KeyIsDown(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (KeyIsDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (KeyIsDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

UINT ScanCodeOf(int virtualKey) {
  const LayoutKey* k = ByVirtualKey(LeftOf(virtualKey));
  return k ? k->scanCode : 0;
}

POINT CursorPosition() {
  POINT p = D.cursor;
  int x, y;
  if (WindowManager::RealHostActive() && Host::CursorPosition(&x, &y)) p = POINT{x, y};
  return p;
}

void SetSimulatedCursor(int x, int y) { D.cursor = POINT{x, y}; }

void ResetInput() {
  D = Devices{};
  Host::TakePresses();
}

void BeginMessageTake() {
  ++D.messageTakes;
  RunDue(D.takeActions, D.messageTakes);
}

void NoteTakenInPresses() {
  if (WindowManager::RealHostActive()) NoteHostPresses();
}

void EndMessageTake() { ++D.takes; }

}  // namespace Keyboard

// ---- Win32 calls ------------------------------------------------------------------

SHORT GetAsyncKeyState(int virtualKey) {
  RunPollActions();
  if (WindowManager::RealHostActive()) {
    Host::RefreshDevices();
    NoteHostPresses();
  }
  // A tap between two calls reads as down once, in the frame it came in: the
  // program polls once a frame, and a quick click or key would otherwise
  // never be seen.
  const bool pressedSince = TakePressSince(virtualKey);
  return Keyboard::KeyIsDown(virtualKey) || pressedSince ? static_cast<SHORT>(-32768) : SHORT{0};
}

BOOL SetKeyboardState(BYTE* keyState) {
  if (!keyState) return FALSE;
  std::memcpy(D.threadState, keyState, sizeof D.threadState);
  return TRUE;
}

BOOL GetKeyboardState(BYTE* keyState) {
  if (!keyState) return FALSE;
  std::memcpy(keyState, D.threadState, sizeof D.threadState);
  return TRUE;
}

UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: {
      const LayoutKey* k = ByVirtualKey(LeftOf(static_cast<int>(code)));
      return k ? k->scanCode : 0;
    }
    case MAPVK_VSC_TO_VK: {
      // An exact match (with the extended prefix) first, then the plain key.
      const LayoutKey* found = nullptr;
      for (const LayoutKey& k : Layout)
        if (k.scanCode == code) {
          found = &k;
          break;
        }
      if (!found)
        for (const LayoutKey& k : Layout)
          if (k.scanCode == (code & 0xFF)) {
            found = &k;
            break;
          }
      return found ? static_cast<UINT>(GenericOf(found->virtualKey)) : 0;
    }
    case MAPVK_VK_TO_CHAR: {
      const LayoutKey* k = ByVirtualKey(static_cast<int>(code));
      return k ? static_cast<UINT>(static_cast<unsigned char>(k->character)) : 0;
    }
    default:
      return 0;
  }
}

HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(std::uintptr_t{0x04090409}); }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  if (WindowManager::RealHostActive()) Host::RefreshDevices();
  *point = Keyboard::CursorPosition();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  D.cursor = POINT{x, y};
  if (WindowManager::RealHostActive()) Host::WarpCursor(x, y);
  return TRUE;
}

int ShowCursor(BOOL show) {
  D.cursorCount += show ? 1 : -1;
  if (WindowManager::RealHostActive()) Host::SetCursorVisible(D.cursorCount >= 0);
  return D.cursorCount;
}

// ---- Test controls ----------------------------------------------------------------

namespace PlatformTest {

void PressKey(int virtualKey) {
  int key = LeftOf(virtualKey);
  bool repeat = key > 0 && key < 256 && D.keys[key];
  Keyboard::SetSimulatedKey(key, true);
  WindowManager::DeliverKey(GetForegroundWindow(), key, true, repeat);
}

void ReleaseKey(int virtualKey) {
  Keyboard::SetSimulatedKey(virtualKey, false);
  WindowManager::DeliverKey(GetForegroundWindow(), LeftOf(virtualKey), false, false);
}

namespace {

void Button(int virtualKey, bool down) {
  int button = virtualKey == VK_LBUTTON ? 1 : virtualKey == VK_RBUTTON ? 2 : virtualKey == VK_MBUTTON ? 3 : 0;
  if (!button) return;
  Keyboard::SetSimulatedKey(virtualKey, down);
  POINT p = Keyboard::CursorPosition();
  HWND window = WindowManager::WindowAt(p.x, p.y);
  POINT client = p;
  if (window) ScreenToClient(window, &client);
  WindowManager::DeliverButton(window, button, down, client.x, client.y);
}

}  // namespace

void PressButton(int virtualKey) { Button(virtualKey, true); }
void ReleaseButton(int virtualKey) { Button(virtualKey, false); }

void MoveCursor(int x, int y) {
  D.cursor = POINT{x, y};
  if (WindowManager::RealHostActive()) Host::WarpCursor(x, y);
  HWND window = WindowManager::WindowAt(x, y);
  if (!window) return;
  POINT client{x, y};
  ScreenToClient(window, &client);
  WindowManager::DeliverMouseMove(window, client.x, client.y);
}

void TurnWheel(int delta) {
  POINT p = Keyboard::CursorPosition();
  HWND window = WindowManager::WindowAt(p.x, p.y);
  if (!window) window = GetForegroundWindow();
  WindowManager::DeliverWheel(window, delta, p.x, p.y);
}

void AfterKeyPolls(int polls, std::function<void()> action) {
  D.pollActions.push_back({D.polls + (polls < 1 ? 1 : polls), std::move(action)});
}

void AfterMessageTakes(int takes, std::function<void()> action) {
  D.takeActions.push_back({D.messageTakes + (takes < 1 ? 1 : takes), std::move(action)});
}

void ReleaseKeyAfterPolls(int virtualKey, int polls) {
  // Held for the given number of polls, up at the next.
  AfterKeyPolls(polls + 1, [virtualKey] { ReleaseKey(virtualKey); });
}

int KeyPolls() { return D.polls; }
int CursorDisplayCount() { return D.cursorCount; }
const BYTE* ThreadKeyboardState() { return D.threadState; }

}  // namespace PlatformTest
