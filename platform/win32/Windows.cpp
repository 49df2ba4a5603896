// The window manager kept inside the process: window classes, windows with
// style and position over real host windows, the thread's message queue, the
// foreground window and the painting state.
//
// Contents: state; frames and placement; sending; foreground; classes and
// windows; messages; painting and GDI objects; input delivery; test controls.
#include <strings.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Win32.h"
#include "platform/host/Host.h"
#include "platform/win32/Display.h"
#include "platform/win32/Testing.h"
#include "platform/win32/WindowManager.h"

namespace {

// ---- State ------------------------------------------------------------------

struct Window {
  // One window's record: rect is the outer frame in screen coordinates and the client area is
  // derived from it by ClientOf. invalid asks TakeMessage for a WM_PAINT. destroying hides the
  // window from TopLevelWindows and painting during DestroyWindow. dc is made on the first GetDC.
  HWND handle = nullptr;
  WNDPROC proc = nullptr;
  std::string className;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  RECT rect{};  // outer, screen coordinates
  bool minimized = false;
  bool invalid = false;
  bool destroying = false;
  HDC dc = nullptr;
};

// The class as registered, with its name pointers cleared in info; the name lives in this record
// instead.
struct WindowClass {
  WNDCLASSA info{};
  std::string name;
  ATOM atom = 0;
};

// Class names compare without regard to case, so "Main" and "MAIN" name one class both for
// registration and for lookup.
struct Caseless {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// All window manager state lives in the single instance M; ResetWindows replaces it whole.
struct Manager {
  std::map<std::string, WindowClass, Caseless> classes;
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> order;  // creation order: painting and hit tests go through it
  // Holds only posted and input messages: WM_PAINT and WM_QUIT are made at take time from invalid
  // and quitPosted.
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  HWND foreground = nullptr;
  // Handles are 0x10000 + 0x10 * n for n counting from 1, so the first window is 0x10010.
  std::uintptr_t nextHandle = 0;
  ATOM nextAtom = 0xC000;
  bool headless = false;
  bool failCreation = false;
  // Actions for the tests: GetMessageA runs one each time it finds nothing to return, before it
  // waits on the host.
  std::deque<std::function<void()>> waitActions;
  // Counts the GetMessageA calls that found nothing at least once, not the passes through their
  // loop.
  int waits = 0;
};
Manager M;

// Both values lie below the range CreateWindowExA hands out, so neither can equal a window's
// handle or its device context.
HWND const DesktopHandle = reinterpret_cast<HWND>(std::uintptr_t{0x1000});
HDC const ScreenDC = reinterpret_cast<HDC>(std::uintptr_t{0x2000});

Window* Find(HWND handle) {
  auto it = M.windows.find(handle);
  return it == M.windows.end() ? nullptr : it->second.get();
}

bool TopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }
bool Visible(const Window& w) { return (w.style & WS_VISIBLE) != 0; }

// Message times come from the system's clock, never the simulated one, so that
// handling messages does not move a test's clock on.
DWORD Now() {
  // CLOCK_MONOTONIC is used, and the milliseconds are cut to 32 bits, so the time wraps as a DWORD
  // does.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

// ---- Frames and placement ---------------------------------------------------

// Our own fixed frame metrics.
constexpr int CaptionHeight = 20;
// AdjustWindowRect adds the menu height, but ClientOf never takes it off.
constexpr int MenuHeight = 20;
constexpr int ThickFrame = 4;
constexpr int FixedFrame = 3;
constexpr int ThinBorder = 1;

// The first flag that matches wins: a thick frame is 4 pixels, a dialog frame 3, a thin border 1,
// and no flag gives 0.
int FrameWidth(DWORD style) {
  if (style & WS_THICKFRAME) return ThickFrame;
  if (style & WS_DLGFRAME) return FixedFrame;
  if (style & WS_BORDER) return ThinBorder;
  return 0;
}
// Every bit of WS_CAPTION must be set, so a style that has only part of it gets no caption.
int CaptionOf(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION ? CaptionHeight : 0; }

// For the outer rect {100,100,740,580} with a thick frame and a caption, the client area is
// {104,124,736,576}. The max calls keep a rect that is too small for its frame from turning
// negative.
RECT ClientOf(const Window& w) {
  int frame = FrameWidth(w.style);
  RECT r;
  r.left = w.rect.left + frame;
  r.top = w.rect.top + frame + CaptionOf(w.style);
  r.right = std::max(r.left, w.rect.right - frame);
  r.bottom = std::max(r.top, w.rect.bottom - frame);
  return r;
}

// The host is given the client area's origin and size and whether there is a caption, not the
// outer rect.
Host::Placement PlacementOf(const Window& w) {
  RECT c = ClientOf(w);
  return {c.left, c.top, c.right - c.left, c.bottom - c.top, CaptionOf(w.style) != 0};
}

// A window has a real window only when not headless and the host knows its handle; children never
// get one.
bool HasRealWindow(const Window& w) { return !M.headless && Host::HasWindow(w.handle); }

// ---- Sending ----------------------------------------------------------------

LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(handle);
  if (!w || !w->proc) return 0;
  return w->proc(handle, message, wParam, lParam);
}

// A copy is returned so that handlers called while walking the list can create or destroy windows.
// Windows that are being destroyed are left out.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> list;
  for (HWND h : M.order) {
    Window* w = Find(h);
    if (w && TopLevel(*w) && !w->destroying) list.push_back(h);
  }
  return list;
}

// ---- Foreground -------------------------------------------------------------

// The activation messages in the system's order; a handler that moves the
// foreground again ends this round.
void ChangeForeground(HWND target, bool raise) {
  // The new foreground is set before any message goes out, so every handler sees it. After each
  // Send the foreground is checked again, because a handler that changed it has started a newer
  // round.
  HWND old = M.foreground;
  if (old == target) return;
  M.foreground = target;
  if (old && Find(old)) {
    Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(target));
    if (M.foreground != target) return;
  }
  // WM_ACTIVATEAPP goes out only when the program gains or loses activation as a whole, meaning
  // from no foreground to some or from some to none, and it goes to every top-level window.
  if (!old || !target) {
    WPARAM active = target ? TRUE : FALSE;
    for (HWND h : TopLevelWindows()) {
      Send(h, WM_ACTIVATEAPP, active, 0);
      if (M.foreground != target) return;
    }
  }
  if (old && Find(old)) {
    Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
    if (M.foreground != target) return;
  }
  if (target) {
    Window* w = Find(target);
    // The host window is raised before WM_ACTIVATE goes out, and only when the caller asks for it.
    if (raise && w && HasRealWindow(*w)) Host::RaiseWindow(target);
    Send(target, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    if (M.foreground != target) return;
    Send(target, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
}

// ---- Classes and windows ----------------------------------------------------

bool EnsureRealWindow(Window& w) {
  // Headless windows and children need no host window, so they count as done. Failure comes only
  // when video is unavailable or the host's creation fails.
  if (M.headless || !TopLevel(w)) return true;
  if (Host::HasWindow(w.handle)) return true;
  if (!Host::VideoAvailable()) return false;
  return Host::CreateWindow(w.handle, w.text.c_str(), PlacementOf(w));
}

// Also drops the window's queued messages, so none is taken or dispatched for a handle that no
// longer exists, and clears the foreground silently.
void RemoveWindow(HWND handle) {
  if (Host::HasWindow(handle)) Host::DestroyWindow(handle);
  M.windows.erase(handle);
  M.order.erase(std::remove(M.order.begin(), M.order.end(), handle), M.order.end());
  M.queue.erase(std::remove_if(M.queue.begin(), M.queue.end(), [&](const MSG& m) { return m.hwnd == handle; }),
                M.queue.end());
  if (M.foreground == handle) M.foreground = nullptr;
}

// The window is shown even if its real window could not be made; the host's reason is printed.
// WM_SHOWWINDOW goes out before the style changes, and since its handler may destroy the window,
// the record is looked up again.
void ShowHidden(Window& w) {
  if (!EnsureRealWindow(w))
    std::fprintf(stderr, "The window \"%s\" is shown without a real window: %s.\n", w.text.c_str(),
                 Host::VideoError().c_str());
  HWND handle = w.handle;
  Send(handle, WM_SHOWWINDOW, TRUE, 0);
  Window* shown = Find(handle);
  if (!shown) return;
  shown->style |= WS_VISIBLE;
  shown->invalid = true;
  if (HasRealWindow(*shown)) Host::ShowWindow(handle);
}

// A null window matches messages for every window, thread messages included. Two zero bounds match
// any message; otherwise both bounds are inclusive.
bool MatchesFilter(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
  if (window && m.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam, POINT pt) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Now();
  m.pt = pt;
  return m;
}

// The message carries the cursor position from when it was posted, not from when it is taken.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  M.queue.push_back(Message(window, message, wParam, lParam, Keyboard::CursorPosition()));
}

// The key and mouse message ranges; coalescing stops at the newest of these in the queue.
bool IsInput(UINT message) {
  return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

// Mouse and wheel events for handles the manager does not know are dropped. Keys for such handles
// go to the foreground window instead. A wheel event counts in notches and is scaled by
// WHEEL_DELTA.
void HandleHostEvent(const Host::Event& e) {
  using Host::EventKind;
  Window* w = Find(e.window);
  switch (e.kind) {
    case EventKind::MouseMove:
      if (w) WindowManager::DeliverMouseMove(e.window, e.x, e.y);
      break;
    case EventKind::ButtonDown:
    case EventKind::ButtonUp:
      if (w) WindowManager::DeliverButton(e.window, e.button, e.kind == EventKind::ButtonDown, e.x, e.y);
      break;
    case EventKind::Wheel:
      if (w) {
        POINT p = Keyboard::CursorPosition();
        WindowManager::DeliverWheel(e.window, e.wheel * WHEEL_DELTA, p.x, p.y);
      }
      break;
    case EventKind::KeyDown:
    case EventKind::KeyUp:
      WindowManager::DeliverKey(w ? e.window : M.foreground, e.virtualKey, e.kind == EventKind::KeyDown, e.repeat);
      break;
    case EventKind::FocusGained:
      if (w && Visible(*w)) ChangeForeground(e.window, false);
      break;
    case EventKind::FocusLost:
      if (w && M.foreground == e.window) ChangeForeground(nullptr, false);
      break;
    case EventKind::Exposed:
      if (w) w->invalid = true;
      break;
    case EventKind::Moved:
      if (w) {
        RECT c = ClientOf(*w);
        // e.x and e.y are the new client origin. The outer rect moves by the same amount: a client
        // left of 104 with e.x of 204 gives dx = 100.
        int dx = e.x - c.left, dy = e.y - c.top;
        w->rect.left += dx;
        w->rect.right += dx;
        w->rect.top += dy;
        w->rect.bottom += dy;
      }
      break;
    case EventKind::Minimized:
      if (w) {
        w->minimized = true;
        if (M.foreground == e.window) ChangeForeground(nullptr, false);
      }
      break;
    case EventKind::Restored:
      if (w) {
        w->minimized = false;
        w->invalid = true;
      }
      break;
    case EventKind::CloseRequest:
      if (w) WindowManager::RequestClose(e.window);
      break;
    case EventKind::Quit:
      for (HWND h : TopLevelWindows()) WindowManager::RequestClose(h);
      break;
  }
}

void PumpHost() {
  // Only the real host has events: headless runs, and runs before video starts, take none.
  if (WindowManager::RealHostActive()) Host::TakeEvents(HandleHostEvent);
}

// Posted and input messages first, then WM_QUIT, then WM_PAINT for an invalid
// window (which stays until the window is validated).
bool TakeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  PumpHost();
  Keyboard::NoteTakenInPresses();
  for (auto it = M.queue.begin(); it != M.queue.end(); ++it) {
    if (!MatchesFilter(*it, window, filterMin, filterMax)) continue;
    *msg = *it;
    // The function returns at once, because erasing makes the iterator invalid.
    if (remove) M.queue.erase(it);
    return true;
  }
  if (M.quitPosted && !window) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(M.quitCode);
    msg->time = Now();
    msg->pt = Keyboard::CursorPosition();
    if (remove) M.quitPosted = false;
    return true;
  }
  for (HWND h : M.order) {
    Window* w = Find(h);
    // Windows are checked in creation order, so the oldest invalid window paints first.
    if (!w || !w->invalid || !Visible(*w) || w->minimized || w->destroying) continue;
    MSG paint{};
    paint.hwnd = h;
    paint.message = WM_PAINT;
    paint.time = Now();
    paint.pt = Keyboard::CursorPosition();
    if (!MatchesFilter(paint, window, filterMin, filterMax)) continue;
    *msg = paint;
    return true;
  }
  return false;
}

}  // namespace

// ---- Window manager (internal) ------------------------------------------------

namespace WindowManager {

bool Headless() { return M.headless; }
// Video must have been started, not only be available.
bool RealHostActive() { return !M.headless && Host::VideoStarted(); }
bool HasTopLevelWindows() { return !TopLevelWindows().empty(); }

// A null window clears the foreground; a handle the manager does not know is ignored.
void SetForeground(HWND window, bool raise) {
  if (window && !Find(window)) return;
  ChangeForeground(window, raise);
}

// The window is activated before the close, and WM_CLOSE is posted only if the window survives its
// activation handlers.
void RequestClose(HWND window) {
  if (!Find(window)) return;
  ChangeForeground(window, false);
  if (Find(window)) Post(window, WM_CLOSE, 0, 0);
}

HWND WindowAt(int screenX, int screenY) {
  // The foreground window lies on top; then the latest created.
  auto contains = [&](HWND h) {
    Window* w = Find(h);
    // Children, hidden windows and minimised windows are never hit; right and bottom edges are
    // exclusive.
    if (!w || !TopLevel(*w) || !Visible(*w) || w->minimized) return false;
    return screenX >= w->rect.left && screenX < w->rect.right && screenY >= w->rect.top && screenY < w->rect.bottom;
  };
  if (M.foreground && contains(M.foreground)) return M.foreground;
  for (auto it = M.order.rbegin(); it != M.order.rend(); ++it)
    if (contains(*it)) return *it;
  return nullptr;
}

void DeliverKey(HWND window, int virtualKey, bool down, bool repeat) {
  if (!window || !Find(window)) return;
  // Keys are queued under the generic key: VK_LSHIFT and VK_RSHIFT both post VK_SHIFT.
  int generic = virtualKey;
  if (virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT) generic = VK_SHIFT;
  if (virtualKey == VK_LCONTROL || virtualKey == VK_RCONTROL) generic = VK_CONTROL;
  if (virtualKey == VK_LMENU || virtualKey == VK_RMENU) generic = VK_MENU;
  bool alt = Keyboard::KeyIsDown(VK_MENU);
  bool system = generic == VK_MENU || generic == VK_F10 || alt;
  UINT scan = Keyboard::ScanCodeOf(virtualKey);
  // The lParam carries a repeat count of 1 in bits 0–15 and the scan code's low byte in bits
  // 16–23. Bit 24 marks an extended key, bit 29 marks Alt held, bit 30 marks a previous down
  // state, and bit 31 marks a release. A plain release therefore has bits 30 and 31 set.
  DWORD lParam = 1u | ((scan & 0xFFu) << 16);
  if (scan & 0xE000u) lParam |= 1u << 24;
  if (alt) lParam |= 1u << 29;
  if (!down || repeat) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31;
  // The key becomes a system key when Alt is held, or when it is Alt itself or F10.
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // As on Windows, an auto-repeat that finds the key's last repeat still
  // waiting with no input behind it adds to that one's count: a held key
  // keeps one message waiting however long the program takes.
  if (repeat) {
    for (auto it = M.queue.rbegin(); it != M.queue.rend(); ++it) {
      if (!IsInput(it->message)) continue;
      const DWORD waiting = static_cast<DWORD>(it->lParam);
      // Only the newest input message is examined (see the break). Its flag bits must match
      // exactly, and its count must be below 0xFFFF, so the increment cannot carry into the scan
      // code. A waiting count of 3 becomes 4.
      if (it->hwnd == window && it->message == message && it->wParam == static_cast<WPARAM>(generic) &&
          (waiting & 0xFFFF0000u) == (lParam & 0xFFFF0000u) && (waiting & 0xFFFFu) < 0xFFFFu) {
        it->lParam = static_cast<LPARAM>(waiting + 1);
        it->time = Now();
        return;
      }
      break;
    }
  }
  Post(window, message, static_cast<WPARAM>(generic), static_cast<LPARAM>(lParam));
}

void DeliverMouseMove(HWND window, int clientX, int clientY) {
  Window* w = Find(window);
  if (!w) return;
  RECT c = ClientOf(*w);
  // The message's point is the client position turned into screen coordinates through the window's
  // client origin.
  MSG move = Message(window, WM_MOUSEMOVE, Keyboard::MouseKeyFlags(), MAKELPARAM(clientX, clientY),
                     POINT{c.left + clientX, c.top + clientY});
  // As on Windows, a move waiting with no input behind it takes the new
  // position in its place: however fast the mouse reports, one move waits.
  for (auto it = M.queue.rbegin(); it != M.queue.rend(); ++it) {
    if (!IsInput(it->message)) continue;
    if (it->message == WM_MOUSEMOVE && it->hwnd == window) {
      *it = move;
      return;
    }
    break;
  }
  M.queue.push_back(move);
}

void DeliverButton(HWND window, int button, bool down, int clientX, int clientY) {
  // Index 0 is unused so that the button number indexes directly. Each button's up message is
  // numbered one after its down message.
  static const UINT Downs[] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  if (button < 1 || button > 3) return;
  if (!Find(window)) return;
  UINT message = Downs[button] + (down ? 0 : 1);
  Post(window, message, Keyboard::MouseKeyFlags(), MAKELPARAM(clientX, clientY));
}

void DeliverWheel(HWND window, int delta, int screenX, int screenY) {
  if (!Find(window)) return;
  // The key flags take the low word and the delta takes the high word as a signed 16-bit value, so
  // -120 is stored as 0xFF88.
  WPARAM wParam = (Keyboard::MouseKeyFlags() & 0xFFFF) | (static_cast<WPARAM>(static_cast<WORD>(delta)) << 16);
  Post(window, WM_MOUSEWHEEL, wParam, MAKELPARAM(screenX, screenY));
}

void ResetWindows() {
  // Host windows are destroyed without any messages to their procedures. Then every class, window,
  // queued message, wait action and flag, the headless flag included, returns to its default.
  std::vector<HWND> all = M.order;
  for (HWND h : all)
    if (Host::HasWindow(h)) Host::DestroyWindow(h);
  M = Manager{};
}

}  // namespace WindowManager

// ---- Classes ------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  // A name and a procedure are both required, and a name already registered under any case gives
  // 0. Atoms count up from 0xC000.
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
  std::string name = windowClass->lpszClassName;
  if (M.classes.count(name)) return 0;
  WindowClass c;
  c.info = *windowClass;
  c.name = name;
  c.info.lpszClassName = nullptr;  // the caller's text need not outlive the call
  // The menu name is cleared as well, so no pointer to the caller's memory is kept.
  c.info.lpszMenuName = nullptr;
  c.atom = M.nextAtom++;
  M.classes.emplace(name, c);
  return c.atom;
}

// Fails while any window of the class still exists; the instance is ignored.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className) return FALSE;
  std::string name = className;
  for (const auto& entry : M.windows)
    if (strcasecmp(entry.second->className.c_str(), className) == 0) return FALSE;
  return M.classes.erase(name) ? TRUE : FALSE;
}

// ---- Windows ------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Fails at once when creation is set to fail, when the class is unknown, or when the parent is
  // neither a known window nor the desktop. A desktop parent makes the window top-level.
  if (!className || M.failCreation) return nullptr;
  auto cls = M.classes.find(className);
  if (cls == M.classes.end()) return nullptr;
  if (parent && !Find(parent) && parent != DesktopHandle) return nullptr;
  if (parent == DesktopHandle) parent = nullptr;

  // CW_USEDEFAULT in x places the window at (40,40). In width, it gives 640 by 480 and overrides
  // any height passed.
  if (x == CW_USEDEFAULT) x = y = 40;
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.handle = reinterpret_cast<HWND>(std::uintptr_t{0x10000} + 0x10 * ++M.nextHandle);
  w.proc = cls->second.info.lpfnWndProc;
  w.className = cls->second.name;
  w.text = windowName ? windowName : "";
  // WS_VISIBLE is held back so the window is shown by ShowWindow only after WM_CREATE succeeds.
  w.style = style & ~WS_VISIBLE;
  w.exStyle = exStyle;
  w.parent = parent;
  w.instance = instance;
  w.id = reinterpret_cast<LONG_PTR>(menu);
  w.rect = RECT{x, y, x + width, y + height};
  // A child's x and y are relative to its parent's client area: a parent client origin of
  // (104,124) with x = 10 and y = 5 puts the child's left at 114 and its top at 129.
  if (parent) {
    RECT pc = ClientOf(*Find(parent));
    w.rect = RECT{pc.left + x, pc.top + y, pc.left + x + width, pc.top + y + height};
  }
  HWND handle = w.handle;

  // A visible window needs its real window before any message: without a
  // display the creation fails cleanly. The host keeps the reason for the
  // message box the program shows about it.
  if ((style & WS_VISIBLE) && !EnsureRealWindow(w)) return nullptr;
  // The window is registered before WM_NCCREATE, so its handlers can already use the handle with
  // every call here.
  M.windows.emplace(handle, std::move(owned));
  M.order.push_back(handle);

  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);

  // A WM_NCCREATE handler that returns 0 gets WM_NCDESTROY but no WM_DESTROY, and the window is
  // removed.
  if (!Send(handle, WM_NCCREATE, 0, createParam)) {
    Send(handle, WM_NCDESTROY, 0, 0);
    RemoveWindow(handle);
    return nullptr;
  }
  // Each Send can destroy the window, so the window is looked up again after every one.
  if (!Find(handle)) return nullptr;
  // A WM_CREATE handler that returns -1 gets the full destruction sequence, WM_DESTROY included.
  if (Send(handle, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!Find(handle)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return Find(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
  // Steps in order: mark the window, clear the foreground without activation messages, hide it,
  // send WM_DESTROY, destroy its children depth-first, send WM_NCDESTROY, then remove it. Children
  // are collected after WM_DESTROY, so ones created in that handler go too. A second call during
  // the sequence returns TRUE.
  Window* w = Find(window);
  if (!w) return FALSE;
  if (w->destroying) return TRUE;
  w->destroying = true;
  if (M.foreground == window) M.foreground = nullptr;
  if (Host::HasWindow(window)) Host::HideWindow(window);
  Send(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  for (HWND h : M.order) {
    Window* c = Find(h);
    if (c && c->parent == window) children.push_back(h);
  }
  for (HWND child : children) DestroyWindow(child);
  Send(window, WM_NCDESTROY, 0, 0);
  RemoveWindow(window);
  return TRUE;
}

// The desktop counts as a window even though no record holds it.
BOOL IsWindow(HWND window) { return window == DesktopHandle || Find(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // The result is the earlier visibility, not success.
  BOOL wasVisible = Visible(*w) ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) break;
      // A handler may destroy the window during WM_SHOWWINDOW; the case then ends with nothing
      // more done.
      Send(window, WM_SHOWWINDOW, FALSE, 0);
      if ((w = Find(window)) == nullptr) break;
      w->style &= ~WS_VISIBLE;
      if (HasRealWindow(*w)) Host::HideWindow(window);
      if (M.foreground == window) ChangeForeground(nullptr, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimising a hidden window shows it first; a minimised foreground window loses the
      // foreground.
      if (!wasVisible) ShowHidden(*w);
      if ((w = Find(window)) == nullptr) break;
      if (!w->minimized) {
        w->minimized = true;
        if (HasRealWindow(*w)) Host::MinimizeWindow(window);
      }
      if (M.foreground == window) ChangeForeground(nullptr, false);
      break;
    default: {
      // SW_SHOWNOACTIVATE and SW_SHOWNA leave the foreground alone, and SW_SHOW and SW_SHOWNA
      // leave a minimised window minimised. Any other command both restores and activates, but a
      // child never becomes the foreground.
      bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
      bool restore = command != SW_SHOW && command != SW_SHOWNA;
      if (!wasVisible) ShowHidden(*w);
      if ((w = Find(window)) == nullptr) break;
      if (w->minimized && restore) {
        w->minimized = false;
        w->invalid = true;
        if (HasRealWindow(*w)) Host::RestoreWindow(window);
      }
      if (activate && TopLevel(*w)) ChangeForeground(window, true);
      break;
    }
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND window) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // WM_PAINT is sent straight to the procedure, not taken from the queue, and only when a paint is
  // due.
  if (w->invalid && Visible(*w) && !w->minimized) Send(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // A child's position is taken relative to its parent's client area. Width and height size the
  // outer rect.
  if (w->parent) {
    RECT pc = ClientOf(*Find(w->parent));
    x += pc.left;
    y += pc.top;
  }
  w->rect = RECT{x, y, x + width, y + height};
  if (HasRealWindow(*w)) Host::PlaceWindow(window, PlacementOf(*w));
  if (repaint) w->invalid = true;
  return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!Find(window)) return FALSE;
  // The text changes only if the procedure passes WM_SETTEXT on to DefWindowProcA, which stores
  // it.
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  Window* w = Find(window);
  if (!w || !text || size <= 0) return 0;
  // The copy is cut to fit the buffer with its terminator: size 5 with "Hello world" gives "Hell"
  // and returns 4.
  int n = std::min<int>(static_cast<int>(w->text.size()), size - 1);
  std::memcpy(text, w->text.data(), static_cast<size_t>(n));
  text[n] = '\0';
  return n;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == DesktopHandle) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Window* w = Find(window);
  if (!w) return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == DesktopHandle) return GetWindowRect(window, rect);
  Window* w = Find(window);
  if (!w) return FALSE;
  // The origin is always (0,0); only the size comes from the frame.
  RECT c = ClientOf(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  // The desktop's client and screen coordinates are the same, so the point is left as it is.
  if (window == DesktopHandle) return TRUE;
  Window* w = Find(window);
  if (!w) return FALSE;
  RECT c = ClientOf(*w);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  if (window == DesktopHandle) return TRUE;
  Window* w = Find(window);
  if (!w) return FALSE;
  RECT c = ClientOf(*w);
  point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
  // This is the inverse of ClientOf plus the menu. The client rect {0,0,640,480} with a thick
  // frame and a caption becomes {-4,-24,644,484}.
  if (!rect) return FALSE;
  int frame = FrameWidth(style);
  rect->left -= frame;
  rect->right += frame;
  rect->top -= frame + CaptionOf(style) + (menu ? MenuHeight : 0);
  rect->bottom += frame;
  return TRUE;
}

HWND GetDesktopWindow() { return DesktopHandle; }

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  Window* w = Find(window);
  if (!w) return 0;
  LONG_PTR previous = 0;
  // Returns the previous value. An unknown index, or an unknown window, gives 0 and changes
  // nothing.
  switch (index) {
    case GWL_USERDATA:
      previous = w->userData;
      w->userData = value;
      break;
    case GWL_STYLE: {
      previous = static_cast<LONG_PTR>(w->style);
      // Visibility changes only through ShowWindow.
      DWORD visible = w->style & WS_VISIBLE;
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | visible;
      if (HasRealWindow(*w)) Host::PlaceWindow(window, PlacementOf(*w));
      break;
    }
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWL_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_ID:
      previous = w->id;
      w->id = value;
      break;
    default:
      return 0;
  }
  return previous;
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  Window* w = Find(window);
  if (!w) return 0;
  switch (index) {
    case GWL_USERDATA: return w->userData;
    // WS_MINIMIZE is reported from the minimized flag, not from the stored style.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->minimized ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_ID: return w->id;
    default: return 0;
  }
}

// ---- Foreground -------------------------------------------------------------------

HWND GetForegroundWindow() { return M.foreground; }
// The active window and the focus are the foreground window too; children never get the focus of
// their own.
HWND GetActiveWindow() { return M.foreground; }
HWND GetFocus() { return M.foreground; }

BOOL SetForegroundWindow(HWND window) {
  Window* w = Find(window);
  // Only top-level windows can take the foreground.
  if (!w || !TopLevel(*w)) return FALSE;
  ChangeForeground(window, true);
  return TRUE;
}

// ---- Messages ---------------------------------------------------------------------

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  // A look that leaves the queue as it is takes nothing.
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  // Only a removing peek counts as a message take that ends a frame for Keyboard.
  if (remove) Keyboard::BeginMessageTake();
  const bool taken = TakeMessage(msg, window, filterMin, filterMax, remove);
  if (remove) Keyboard::EndMessageTake();
  return taken ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  // Returns -1 for a null message or an unknown window, 0 for WM_QUIT and 1 for anything else.
  if (!msg) return -1;
  if (window && !Find(window)) return -1;
  HWND foregroundAtStart = M.foreground;
  bool waited = false;
  Keyboard::BeginMessageTake();
  for (bool first = true;; first = false) {
    const bool taken = TakeMessage(msg, window, filterMin, filterMax, true);
    // What comes in while it waits belongs to the frame after.
    if (first) Keyboard::EndMessageTake();
    if (taken) return msg->message == WM_QUIT ? 0 : 1;
    // A change of the foreground ends the wait, as the activation's own
    // messages do on Windows: the caller looks at the foreground again.
    if (M.foreground != foregroundAtStart) {
      *msg = MSG{};
      msg->hwnd = M.foreground;
      msg->time = Now();
      msg->pt = Keyboard::CursorPosition();
      return 1;
    }
    if (!waited) {
      waited = true;
      ++M.waits;
    }
    // A scripted action runs instead of a wait, and the take is tried again at once.
    if (!M.waitActions.empty()) {
      std::function<void()> action = std::move(M.waitActions.front());
      M.waitActions.pop_front();
      action();
      continue;
    }
    if (M.headless) {
      std::fprintf(stderr, "GetMessageA would wait forever: headless windows get no input but the scripted.\n");
      std::abort();
    }
    Host::Event e;
    // When video has not started or the host wait fails, the result is -1.
    if (!Host::VideoStarted() || !Host::WaitEvent(&e)) return -1;
    HandleHostEvent(e);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  // Only key-down messages make characters; key releases are left alone.
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT character = MapVirtualKeyExA(static_cast<UINT>(msg->wParam), MAPVK_VK_TO_CHAR, nullptr);
  if (character == 0) return FALSE;
  bool shift = Keyboard::KeyIsDown(VK_SHIFT);
  bool control = Keyboard::KeyIsDown(VK_CONTROL);
  // With Control held, a letter becomes its control code ('A' gives 1). Without Shift it becomes
  // lower case.
  if (character >= 'A' && character <= 'Z') {
    if (control) character = character - 'A' + 1;
    else if (!shift) character = character - 'A' + 'a';
  } else if (shift && (msg->wParam < static_cast<WPARAM>(VK_NUMPAD0) || msg->wParam > static_cast<WPARAM>(VK_DIVIDE))) {
    // A shifted key's character is found in Plain, and its position picks the same slot in
    // Shifted: '2' with Shift gives '@'. Numeric keypad keys are not shifted.
    static const char Plain[] = "1234567890-=[]\\;',./`";
    static const char Shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    const char* at = std::strchr(Plain, static_cast<int>(character));
    if (at && character != 0) character = static_cast<UINT>(Shifted[at - Plain]);
  }
  UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character is the next message retrieved, ahead of the key's release.
  M.queue.push_front(Message(msg->hwnd, message, character, msg->lParam, Keyboard::CursorPosition()));
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages with no window, such as thread messages and the foreground-change wake-up, are not
  // dispatched.
  if (!msg || !msg->hwnd) return 0;
  return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts a thread message, which DispatchMessageA later skips.
  if (window && !Find(window)) return FALSE;
  Post(window, message, wParam, lParam);
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  // A flag, not a queued message: WM_QUIT is handed out only once the queue holds nothing that
  // matches. A second call replaces the exit code.
  M.quitPosted = true;
  M.quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      // WM_CLOSE destroys the window; a procedure that handles WM_CLOSE itself keeps it.
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Painting through BeginPaint clears the window's invalid flag, which stops the WM_PAINT
      // from being handed out again.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT: {
      Window* w = Find(window);
      if (!w) return FALSE;
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (HasRealWindow(*w)) Host::SetTitle(window, w->text.c_str());
      return TRUE;
    }
    case WM_SYSKEYDOWN:
      // Bit 29 is the Alt flag set by DeliverKey, so Alt+F4 leads to SC_CLOSE and then WM_CLOSE.
      if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before it is matched.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Painting and GDI objects --------------------------------------------------

HDC GetDC(HWND window) {
  // A null window or the desktop gets the screen DC. A window's DC is its handle plus 8, made once
  // and kept. Since handles step by 0x10, no DC equals a handle or another window's DC.
  if (!window || window == DesktopHandle) return ScreenDC;
  Window* w = Find(window);
  if (!w) return nullptr;
  if (!w->dc) w->dc = reinterpret_cast<HDC>(reinterpret_cast<std::uintptr_t>(window) + 0x8);
  return w->dc;
}

// Nothing is freed. The call only checks that the DC belongs to the window or is the screen DC.
int ReleaseDC(HWND window, HDC dc) {
  if (!dc) return 0;
  if (dc == ScreenDC) return 1;
  Window* w = Find(window);
  return w && w->dc == dc ? 1 : 0;
}

HWND WindowFromDC(HDC dc) {
  if (!dc || dc == ScreenDC) return nullptr;
  // A linear search over every window's DC.
  for (const auto& entry : M.windows)
    if (entry.second->dc == dc) return entry.first;
  return nullptr;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  Window* w = Find(window);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  // The paint rect is always the whole client area, and the whole window becomes valid.
  paint->hdc = GetDC(window);
  GetClientRect(window, &paint->rcPaint);
  w->invalid = false;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) { return Find(window) ? TRUE : FALSE; }

// The rect and erase flag are ignored: the whole window is marked for a paint.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  Window* w = Find(window);
  if (!w) return FALSE;
  w->invalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  Window* w = Find(window);
  if (!w) return FALSE;
  w->invalid = false;
  return TRUE;
}

HGDIOBJ GetStockObject(int object) {
  // Only the brush indexes from WHITE_BRUSH to NULL_BRUSH give a value, 0x3000 + 0x10 * index.
  // Nothing is ever drawn with it.
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
  return reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x3000} + static_cast<std::uintptr_t>(object) * 0x10);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  // The program carries no resources; only the system's icons exist.
  if (instance) return nullptr;
  // The name is used as an integer identifier, and its low 16 bits are added to the base.
  return reinterpret_cast<HICON>(std::uintptr_t{0x4000} + (reinterpret_cast<std::uintptr_t>(name) & 0xFFFF));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance) return nullptr;
  return reinterpret_cast<HCURSOR>(std::uintptr_t{0x5000} + (reinterpret_cast<std::uintptr_t>(name) & 0xFFFF));
}

// ---- Test controls ----------------------------------------------------------------

namespace PlatformTest {

void UseHeadlessWindows(bool on) {
  // Switching modes discards every window, class and message before the new mode takes effect;
  // setting the mode already in use changes nothing.
  if (M.headless == on) return;
  WindowManager::ResetWindows();
  M.headless = on;
  ForgetDesktopMode();
}

void FailWindowCreation(bool fail) { M.failCreation = fail; }
void SetForeground(HWND window) { WindowManager::SetForeground(window, false); }
void RequestClose(HWND window) { WindowManager::RequestClose(window); }

void RequestQuit() {
  // Behaves like the host's quit event: each top-level window is activated in turn and sent a
  // posted WM_CLOSE.
  for (HWND h : TopLevelWindows()) WindowManager::RequestClose(h);
}

void Invalidate(HWND window) { InvalidateRect(window, nullptr, TRUE); }

bool FindClass(const char* name, WNDCLASSA* info) {
  auto it = name ? M.classes.find(name) : M.classes.end();
  if (it == M.classes.end()) return false;
  if (info) {
    *info = it->second.info;
    // The name pointer points into the stored record, so it stays valid only until the class is
    // unregistered or the windows are reset.
    info->lpszClassName = it->second.name.c_str();
  }
  return true;
}

std::string ClassNameOf(HWND window) {
  Window* w = Find(window);
  return w ? w->className : std::string();
}

bool IsInvalid(HWND window) {
  Window* w = Find(window);
  return w && w->invalid;
}

// Actions run one per empty pass of GetMessageA, in the order they were added.
void AtNextWait(std::function<void()> action) { M.waitActions.push_back(std::move(action)); }
void GiveForegroundWhenBlocked(HWND window) {
  // Wakes a blocked GetMessageA through a change of the foreground rather than through a message.
  AtNextWait([window] { WindowManager::SetForeground(window, false); });
}
int Waits() { return M.waits; }
int QueuedMessages() { return static_cast<int>(M.queue.size()); }

}  // namespace PlatformTest
