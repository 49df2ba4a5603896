// A small X client for tests that drive a whole program from outside, as a
// window manager and a user would: find its window, look at it, click in it,
// and ask it to close.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace XClient {

// Keeps X errors on one connection from ending the process, as Xlib's default
// handler does: the windows a test looks at belong to another program, which
// may destroy them at any moment. While a trap is set, a request on a window
// that has gone fails (calls that wait for a reply return their failure) and
// the trap notes it. Traps nest; errors on other connections go on to the
// handler that was set before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Whether a request made since the trap was set has failed, once the server
  // has answered every one of them.
  bool Failed();

 private:
  static int Handle(Display* display, XErrorEvent* error);

  Display* display_;
  ErrorTrap* outer_;
  XErrorHandler previous_;
  bool failed_ = false;
};

// What the window shows, as 0xRRGGBB words, row 0 at the top.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class Connection {
 public:
  Connection();  // to $DISPLAY; Ok() tells whether that worked
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const { return display_ != nullptr; }
  Display* Raw() const { return display_; }

  // The mapped top-level window with this title, waiting for it to be mapped
  // for up to timeoutMs, and only while keepWaiting (when given) says so; 0
  // when none appears. Windows that vanish while it looks are passed over.
  Window WaitForWindow(const std::string& title, int timeoutMs, const std::function<bool()>& keepWaiting = {});
  // The window's close request, sent as a window manager sends it when the
  // user clicks the close box: WM_PROTOCOLS with WM_DELETE_WINDOW. False when
  // the window has gone.
  bool SendDeleteWindow(Window window);
  // An empty shot (width 0) when the window has gone or is not viewable.
  Screenshot Capture(Window window);
  // Moves the pointer to (x, y) of the window and presses or releases the
  // left button, through the server's own input, so the program sees a real
  // pointer and button state. MovePointer is false, and moves nothing, when
  // the window has gone.
  bool MovePointer(Window window, int x, int y);
  void SetLeftButton(bool down);
  // Presses or releases the key of an X keysym (XK_Escape, XK_space).
  void SetKey(unsigned long keysym, bool down);

 private:
  Window FindMapped(Window parent, const std::string& title);
  std::string Title(Window window);

  Display* display_ = nullptr;
};

}  // namespace XClient
