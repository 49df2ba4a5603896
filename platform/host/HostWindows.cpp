// The host's windows, events and devices on SDL2: real windows for the Win32
// layer's windows, SDL events turned into host events, the keyboard and mouse
// state, the desktop mode and message boxes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/Win32.h"
#include "platform/host/Host.h"
#include "platform/host/HostGL.h"
#include "platform/host/HostWindows.h"
#include "platform/host/HostX11.h"
#include "platform/host/Testing.h"

namespace {

struct VideoState {
  bool tried = false;
  bool started = false;
  std::string error;
  bool told = false;  // the error has been written to standard error
};
VideoState Video;

// A program that shows no message box about it still says why it had no window.
void TellUntoldVideoError() {
  const std::string reason = Host::TakeUntoldVideoError();
  if (!reason.empty()) std::fprintf(stderr, "No window can be opened: %s.\n", reason.c_str());
}

std::map<HWND, SDL_Window*> Windows;

// The client placement each real window was last given, and whether it has
// been put there since the window manager's frame sizes became known.
struct Wanted {
  Host::Placement placement;
  bool framed = false;
};
std::map<HWND, Wanted> Placements;

HWND WindowOfId(Uint32 id) {
  SDL_Window* sdl = SDL_GetWindowFromID(id);
  if (!sdl) return nullptr;
  for (const auto& entry : Windows)
    if (entry.second == sdl) return entry.first;
  return nullptr;
}

SDL_Window* Find(HWND window) {
  auto it = Windows.find(window);
  return it == Windows.end() ? nullptr : it->second;
}

// A window manager puts its frame's corner where a new window asks to be, so
// the client area lands lower by the frame's own sizes. Once the host reports
// those (often only after the window is mapped), the window is placed again;
// SDL then keeps the client area where it is asked to be. True when it moved.
bool FitFrame(HWND window) {
  auto it = Placements.find(window);
  SDL_Window* sdl = Find(window);
  if (!sdl || it == Placements.end() || it->second.framed || !it->second.placement.bordered) return false;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) != 0) return false;
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return false;
  it->second.framed = true;
  SDL_SetWindowPosition(sdl, it->second.placement.x, it->second.placement.y);
  return true;
}

// The window manager may put a window in full screen on another client's
// request (Alt+F11); the layer's windows keep the size the program gives
// them, so the state is taken back, which gives the window its place and size
// again. A watch notes each change of a window's state as SDL takes it from
// the server; the windows are looked at when its event is handled.
std::atomic<bool> StatesChanged{false};

int WatchStates(void*, SDL_Event* event) {
  if (HostX11::IsStateChange(*event)) StatesChanged = true;
  return 0;
}

void KeepSizes() {
  if (!StatesChanged.exchange(false)) return;
  for (const auto& entry : Windows) HostX11::RefuseFullScreen(entry.second);
}

// The layer's windows are the size the program gives them, and the window
// manager is told so: minimum and maximum both that size. SDL's X11 driver
// gives a window made without SDL_WINDOW_RESIZABLE such hints from the start
// (and these calls change nothing there); its Wayland driver sends them only
// when asked once the window has its shell surface, that is after each show
// (with server-side decorations, as on KWin, it sends none otherwise, and the
// window can be maximised and tiled). SDL refuses a minimum above the maximum
// and a maximum below the minimum, so the order follows the way the size goes.
void HoldSize(SDL_Window* sdl, int width, int height) {
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  SDL_GetWindowMinimumSize(sdl, &minWidth, &minHeight);
  SDL_GetWindowMaximumSize(sdl, &maxWidth, &maxHeight);
  const bool underMaximum = maxWidth == 0 || (width <= maxWidth && height <= maxHeight);
  const bool overMinimum = width >= minWidth && height >= minHeight;
  if (!underMaximum && !overMinimum) SDL_SetWindowMinimumSize(sdl, 1, 1);
  if (underMaximum) {
    SDL_SetWindowMinimumSize(sdl, width, height);
    SDL_SetWindowMaximumSize(sdl, width, height);
  } else {
    SDL_SetWindowMaximumSize(sdl, width, height);
    SDL_SetWindowMinimumSize(sdl, width, height);
  }
}

int SizeOf(int side) { return side > 0 ? side : 1; }

// A Wayland compositor that maximised the window all the same (weston's key
// binding) gives it no size of its own when it restores it, and SDL's Wayland
// driver then keeps the maximised size as the window's own: the window is
// given the program's size again. An X window manager gives the size back
// itself, so X windows are left as they are.
void TakeSizeBack(HWND window) {
  SDL_Window* sdl = Find(window);
  auto it = Placements.find(window);
  if (!sdl || it == Placements.end()) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "wayland") != 0) return;
  const Uint32 away = SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN;
  if (SDL_GetWindowFlags(sdl) & away) return;
  const int width = SizeOf(it->second.placement.width), height = SizeOf(it->second.placement.height);
  int shownWidth = 0, shownHeight = 0;
  SDL_GetWindowSize(sdl, &shownWidth, &shownHeight);
  if (shownWidth == width && shownHeight == height) return;
  // The limits held are still the program's; SDL's Wayland driver tells them
  // with the window's size, so once more after it.
  SDL_SetWindowSize(sdl, width, height);
  HoldSize(sdl, width, height);
}

// SDL keys by position onto the virtual keys of the one layout.
struct KeyMapping {
  SDL_Scancode scancode;
  int virtualKey;
};
const KeyMapping KeyMap[] = {
    {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_B, 'B'}, {SDL_SCANCODE_C, 'C'}, {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'}, {SDL_SCANCODE_F, 'F'}, {SDL_SCANCODE_G, 'G'}, {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'}, {SDL_SCANCODE_J, 'J'}, {SDL_SCANCODE_K, 'K'}, {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'}, {SDL_SCANCODE_N, 'N'}, {SDL_SCANCODE_O, 'O'}, {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'}, {SDL_SCANCODE_R, 'R'}, {SDL_SCANCODE_S, 'S'}, {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'}, {SDL_SCANCODE_V, 'V'}, {SDL_SCANCODE_W, 'W'}, {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'}, {SDL_SCANCODE_Z, 'Z'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'}, {SDL_SCANCODE_4, '4'}, {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'}, {SDL_SCANCODE_8, '8'}, {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL}, {SDL_SCANCODE_F1, VK_F1}, {SDL_SCANCODE_F2, VK_F2},
    {SDL_SCANCODE_F3, VK_F3}, {SDL_SCANCODE_F4, VK_F4}, {SDL_SCANCODE_F5, VK_F5}, {SDL_SCANCODE_F6, VK_F6},
    {SDL_SCANCODE_F7, VK_F7}, {SDL_SCANCODE_F8, VK_F8}, {SDL_SCANCODE_F9, VK_F9}, {SDL_SCANCODE_F10, VK_F10},
    {SDL_SCANCODE_F11, VK_F11}, {SDL_SCANCODE_F12, VK_F12}, {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL}, {SDL_SCANCODE_PAUSE, VK_PAUSE}, {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME}, {SDL_SCANCODE_PAGEUP, VK_PRIOR}, {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT}, {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT}, {SDL_SCANCODE_DOWN, VK_DOWN}, {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_KP_1, VK_NUMPAD1}, {SDL_SCANCODE_KP_2, VK_NUMPAD2},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3}, {SDL_SCANCODE_KP_4, VK_NUMPAD4}, {SDL_SCANCODE_KP_5, VK_NUMPAD5},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6}, {SDL_SCANCODE_KP_7, VK_NUMPAD7}, {SDL_SCANCODE_KP_8, VK_NUMPAD8},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9}, {SDL_SCANCODE_KP_0, VK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_APPLICATION, VK_APPS}, {SDL_SCANCODE_CLEAR, VK_CLEAR}, {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT}, {SDL_SCANCODE_LALT, VK_LMENU}, {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL}, {SDL_SCANCODE_RSHIFT, VK_RSHIFT}, {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

int VirtualKeyOf(SDL_Scancode scancode) {
  for (const KeyMapping& k : KeyMap)
    if (k.scancode == scancode) return k.virtualKey;
  return 0;
}

int ButtonOf(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// Presses noted as SDL takes the system's input in, so that one released
// again before the program asks is still known.
Host::Presses Pressed{};

// Watches every event SDL queues. Key and button events come only from the
// thread that pumps, which is the program's one thread.
int NotePress(void*, SDL_Event* sdl) {
  if (sdl->type == SDL_KEYDOWN && !sdl->key.repeat) {
    const int virtualKey = VirtualKeyOf(sdl->key.keysym.scancode);
    if (virtualKey > 0 && virtualKey < 256) Pressed.keys[virtualKey] = true;
  } else if (sdl->type == SDL_MOUSEBUTTONDOWN) {
    if (int button = ButtonOf(sdl->button.button)) Pressed.buttons[button] = true;
  }
  return 1;
}

// A host event for an SDL event that concerns one of our windows (or the
// whole program); false for the rest.
bool Translate(const SDL_Event& sdl, Host::Event* event) {
  using Host::EventKind;
  *event = Host::Event{};
  switch (sdl.type) {
    case SDL_QUIT:
      event->kind = EventKind::Quit;
      return true;
    case SDL_MOUSEMOTION:
      event->kind = EventKind::MouseMove;
      event->window = WindowOfId(sdl.motion.windowID);
      event->x = sdl.motion.x;
      event->y = sdl.motion.y;
      return event->window != nullptr;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event->kind = sdl.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
      event->window = WindowOfId(sdl.button.windowID);
      event->button = ButtonOf(sdl.button.button);
      event->x = sdl.button.x;
      event->y = sdl.button.y;
      return event->window && event->button;
    case SDL_MOUSEWHEEL:
      event->kind = EventKind::Wheel;
      event->window = WindowOfId(sdl.wheel.windowID);
      event->wheel = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -sdl.wheel.y : sdl.wheel.y;
      return event->window && event->wheel;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event->kind = sdl.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
      event->window = WindowOfId(sdl.key.windowID);
      event->virtualKey = VirtualKeyOf(sdl.key.keysym.scancode);
      event->repeat = sdl.key.repeat != 0;
      return event->virtualKey != 0;
    case SDL_WINDOWEVENT:
      event->window = WindowOfId(sdl.window.windowID);
      if (!event->window) return false;
      switch (sdl.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: event->kind = EventKind::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: event->kind = EventKind::FocusLost; return true;
        case SDL_WINDOWEVENT_EXPOSED: event->kind = EventKind::Exposed; return true;
        case SDL_WINDOWEVENT_MINIMIZED: event->kind = EventKind::Minimized; return true;
        case SDL_WINDOWEVENT_RESTORED:
          event->kind = EventKind::Restored;
          TakeSizeBack(event->window);
          return true;
        case SDL_WINDOWEVENT_CLOSE: event->kind = EventKind::CloseRequest; return true;
        case SDL_WINDOWEVENT_MOVED:
          event->kind = EventKind::Moved;
          event->x = sdl.window.data1;
          event->y = sdl.window.data2;
          // Placed again: SDL knows the new place already and reports no
          // further move, so this one tells it.
          if (FitFrame(event->window)) SDL_GetWindowPosition(Find(event->window), &event->x, &event->y);
          return true;
        default: return false;
      }
    case SDL_SYSWMEVENT:
      KeepSizes();
      return false;
    default:
      return false;
  }
}

// The pointer in screen coordinates and its buttons, as of the last pump. Over
// one of our windows SDL's own record from the input events is exact;
// elsewhere the global state is asked (X servers report it there only for
// moves of real devices). It takes no input itself: it runs for every event
// delivered, and pumping there would let a fast mouse refill the queue being
// drained.
Uint32 PointerState(int* x, int* y) {
  SDL_Window* focus = SDL_GetMouseFocus();
  bool ours = false;
  for (const auto& entry : Windows) ours |= entry.second == focus;
  if (!ours) return SDL_GetGlobalMouseState(x, y);
  int windowX = 0, windowY = 0, mouseX = 0, mouseY = 0;
  Uint32 buttons = SDL_GetMouseState(&mouseX, &mouseY);
  SDL_GetWindowPosition(focus, &windowX, &windowY);
  if (x) *x = windowX + mouseX;
  if (y) *y = windowY + mouseY;
  return buttons;
}

// SDL falls back to these silently when DISPLAY or WAYLAND_DISPLAY names no
// server it can reach: a window there is one nobody can see or close.
bool StandInVideo(const char* driver) {
  return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whether SDL_VIDEODRIVER names the driver, read as SDL reads it: a list
// separated by commas, in any case.
bool NamedInVideoDriver(const char* driver) {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (!named) return false;
  const std::string list = named;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
    start = end + 1;
  }
  return false;
}

// What the display variables name, for the message: DISPLAY ":7", WAYLAND_DISPLAY "wayland-0".
std::string DisplayVariables() {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (!value) continue;
    if (!named.empty()) named += ", ";
    named += std::string(variable) + " \"" + value + "\"";
  }
  return named;
}

}  // namespace

// ---- For the host's other parts -------------------------------------------------

SDL_Window* HostWindowOf(HWND window) { return Find(window); }
bool HostVideoStarted() { return Video.started; }
bool HostStartVideo() { return Host::VideoAvailable(); }

// ---- Video ----------------------------------------------------------------------

namespace Host {

bool VideoStarted() { return Video.started; }
const std::string& VideoError() { return Video.error; }

bool VideoAvailable() {
  if (Video.tried) return Video.started;
  Video.tried = true;
  // Without any display SDL would try a console driver; ask for none instead.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    Video.error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    // One close request per window, and SIGINT or SIGTERM as SDL_QUIT.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // With no Wayland display named, only X is asked: SDL's Wayland driver
    // would otherwise try the default socket and have libwayland write its
    // own complaint about XDG_RUNTIME_DIR where DISPLAY names no server.
    const bool onlyX = !std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY");
    if (onlyX)
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else
      SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // A click that brings a window to the front is also a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      Video.error = onlyX ? "no display answers at " + DisplayVariables()
                          : std::string("the display cannot be opened (") + SDL_GetError() + ")";
    } else if (const char* driver = SDL_GetCurrentVideoDriver(); StandInVideo(driver) && !NamedInVideoDriver(driver)) {
      const std::string named = DisplayVariables();
      Video.error = "no display answers" + (named.empty() ? "" : " at " + named) + " (SDL could start only its " +
                    driver + " driver)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    } else {
      Video.started = true;
      SDL_AddEventWatch(NotePress, nullptr);
      // Characters come from the key messages, not from an input method.
      SDL_StopTextInput();
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
      SDL_AddEventWatch(WatchStates, nullptr);
    }
  }
  static const bool tellAtExit = std::atexit(TellUntoldVideoError) == 0;
  (void)tellAtExit;
  return Video.started;
}

std::string TakeUntoldVideoError() {
  if (!Video.tried || Video.started || Video.told) return "";
  Video.told = true;
  return Video.error;
}

}  // namespace Host

namespace PlatformTest {

void ForgetHostVideo() {
  while (!Windows.empty()) Host::DestroyWindow(Windows.begin()->first);
  HostReleaseGLLibrary();
  if (Video.started) {
    SDL_DelEventWatch(NotePress, nullptr);
    SDL_DelEventWatch(WatchStates, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  Video = VideoState{};
  Pressed = Host::Presses{};
}

}  // namespace PlatformTest

namespace Host {

// ---- Windows ----------------------------------------------------------------------

bool CreateWindow(HWND window, const char* title, const Placement& placement) {
  if (!VideoAvailable()) return false;
  if (Find(window)) return true;
  int width = placement.width > 0 ? placement.width : 1;
  int height = placement.height > 0 ? placement.height : 1;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL | (placement.bordered ? 0 : SDL_WINDOW_BORDERLESS);
  // The pixel format is fixed when the window is made, so it is the one format
  // the layer offers.
  HostAskGLWindowFormat();
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", placement.x, placement.y, width, height, flags);
  if (!sdl) sdl = SDL_CreateWindow(title ? title : "", placement.x, placement.y, width, height, flags & ~SDL_WINDOW_OPENGL);
  if (!sdl) {
    std::fprintf(stderr, "The window \"%s\" cannot be created: %s.\n", title ? title : "", SDL_GetError());
    return false;
  }
  Windows[window] = sdl;
  Placements[window] = Wanted{placement};
  return true;
}

void DestroyWindow(HWND window) {
  SDL_Window* sdl = Find(window);
  if (!sdl) return;
  Windows.erase(window);
  Placements.erase(window);
  SDL_DestroyWindow(sdl);
}

bool HasWindow(HWND window) { return Find(window) != nullptr; }

void ShowWindow(HWND window) {
  if (SDL_Window* sdl = Find(window)) {
    SDL_ShowWindow(sdl);
    const Placement& placement = Placements[window].placement;
    HoldSize(sdl, SizeOf(placement.width), SizeOf(placement.height));
    SDL_RaiseWindow(sdl);
    FitFrame(window);
  }
}

void HideWindow(HWND window) {
  if (SDL_Window* sdl = Find(window)) SDL_HideWindow(sdl);
}

void MinimizeWindow(HWND window) {
  if (SDL_Window* sdl = Find(window)) SDL_MinimizeWindow(sdl);
}

void RestoreWindow(HWND window) {
  if (SDL_Window* sdl = Find(window)) SDL_RestoreWindow(sdl);
}

void RaiseWindow(HWND window) {
  if (SDL_Window* sdl = Find(window)) SDL_RaiseWindow(sdl);
}

void PlaceWindow(HWND window, const Placement& placement) {
  SDL_Window* sdl = Find(window);
  if (!sdl) return;
  SDL_SetWindowBordered(sdl, placement.bordered ? SDL_TRUE : SDL_FALSE);
  const int width = SizeOf(placement.width), height = SizeOf(placement.height);
  int oldWidth = 0, oldHeight = 0;
  SDL_GetWindowSize(sdl, &oldWidth, &oldHeight);
  // SDL keeps a new size within the limits held: they move first, and once
  // more after it, since SDL's Wayland driver tells the size it had then.
  const bool resized = width != oldWidth || height != oldHeight;
  if (resized) HoldSize(sdl, width, height);
  SDL_SetWindowSize(sdl, width, height);
  if (resized && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN)) HoldSize(sdl, width, height);
  SDL_SetWindowPosition(sdl, placement.x, placement.y);
  // A frame given or taken away here may have other sizes.
  Placements[window] = Wanted{placement};
  FitFrame(window);
}

void SetTitle(HWND window, const char* title) {
  if (SDL_Window* sdl = Find(window)) SDL_SetWindowTitle(sdl, title ? title : "");
}

// ---- Events -------------------------------------------------------------------------

void TakeEvents(void (*handle)(const Event& event)) {
  if (!Video.started) return;
  SDL_PumpEvents();
  // Only what is queued now; a handler that pumps again adds behind it.
  int pending = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event batch[64];
  while (pending > 0) {
    int got = SDL_PeepEvents(batch, pending < 64 ? pending : 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (got <= 0) break;
    pending -= got;
    for (int i = 0; i < got; ++i) {
      Event event;
      if (Translate(batch[i], &event)) handle(event);
    }
  }
}

bool WaitEvent(Event* event) {
  if (!Video.started) return false;
  SDL_Event sdl;
  for (;;) {
    if (!SDL_WaitEvent(&sdl)) return false;
    if (Translate(sdl, event)) return true;
  }
}

// ---- Devices ------------------------------------------------------------------------

void RefreshDevices() {
  // Moves the system's input into SDL's queue and state; nothing queued is lost.
  if (Video.started) SDL_PumpEvents();
}

Presses TakePresses() {
  Presses taken = Pressed;
  Pressed = Presses{};
  return taken;
}

bool KeyDown(int virtualKey) {
  if (!Video.started) return false;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (const KeyMapping& k : KeyMap)
    if (k.virtualKey == virtualKey && k.scancode < count && state[k.scancode]) return true;
  return false;
}

bool ButtonDown(int button) {
  if (!Video.started) return false;
  Uint32 buttons = PointerState(nullptr, nullptr);
  switch (button) {
    case 1: return (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    case 2: return (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    case 3: return (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    default: return false;
  }
}

bool CursorPosition(int* x, int* y) {
  if (!Video.started) return false;
  PointerState(x, y);
  return true;
}

void WarpCursor(int x, int y) {
  if (Video.started) SDL_WarpMouseGlobal(x, y);
}

void SetCursorVisible(bool visible) {
  if (Video.started) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool DesktopMode(int* width, int* height, int* refreshRate) {
  if (!VideoAvailable()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  *refreshRate = mode.refresh_rate;
  return true;
}

}  // namespace Host
