// Weston, the reference Wayland compositor, for tests that run a program
// through SDL's Wayland driver: on its X11 back end, as a window of the
// test's own X server (which gives it a seat: X input reaches it, and its
// output is pixels an X client can read), with its socket in a runtime folder
// of its own. Its desktop is one plain colour, without panel, animations or
// screen lock. Its debug protocol is on, so that the test can ask it what it
// shows (weston-debug's scene graph).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TempFolder.h"

// Last: X's macros would rename words of the headers above.
#include "support/XClient.h"

namespace Weston {

// A view of the scene graph, in the output's pixels.
struct View {
  std::string role;   // "xdg_toplevel", "wl_subsurface", ...
  int pid = 0;        // of the client whose surface it shows
  std::string title;  // a top-level window's
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The views of a dump of the scene graph, from the top of the stack: each
// "View" line with the "position" line after it.
std::vector<View> ParseScene(const std::string& dump);

class Compositor {
 public:
  static constexpr int Width = 1024;
  static constexpr int Height = 768;
  static constexpr std::uint32_t Desktop = 0x3C5A78;  // the desktop's colour, 0xRRGGBB

  Compositor();
  // Ends weston and every process it started.
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // Starts weston on the X server of x and waits up to timeoutMs until it
  // is ready: its socket is there and its output window is mapped and shows
  // the desktop. "" then, else what did not come, with weston's log. With
  // xwayland, weston also offers an X server of its own (XWayland), started
  // when its first client comes.
  std::string Start(XClient::Connection& x, int timeoutMs, bool xwayland = false);
  // The display of weston's X server (":3"), once weston has said where it
  // listens; "" without one.
  std::string XDisplay() const;

  // What a client needs in its environment: WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
  const std::string& Socket() const { return socket_; }
  const std::string& RuntimeFolder() const { return runtime_; }
  // Weston's output as a window of the X server, for screenshots and input.
  Window Output() const { return output_; }
  // Puts weston's pointer at (x, y) of its output through the X server's
  // input: out of the output window and in again there. Weston's X11 back end
  // places its pointer where the X pointer enters its window and moves it
  // from there by the X pointer's moves; one already inside when weston
  // started may not be where weston has its pointer. False when the output
  // window has gone.
  bool PointAt(XClient::Connection& x, int px, int py) const;
  // Presses the keys of the X keysyms in order and releases them in reverse,
  // through the X server's input. Weston's X11 back end takes keys only while
  // its output window has the X input focus, so that is given to it first;
  // weston's own bindings (Super+Shift+F: full screen) then act on the window
  // that has weston's keyboard focus. False when the output window has gone.
  bool PressKeys(XClient::Connection& x, const std::vector<unsigned long>& keysyms) const;
  // What weston has written to its log.
  std::string Log() const;

  // The views weston shows now; false, with the reason in *error, when
  // weston-debug did not answer within timeoutMs.
  bool Scene(std::vector<View>* views, std::string* error, int timeoutMs) const;

 private:
  bool Running();

  testsupport::TempFolder folder_{"tarn-weston"};
  std::string runtime_;
  std::string socket_ = "tarn-weston";
  pid_t group_ = -1;
  bool ended_ = false;  // weston itself has ended and been reaped
  Window output_ = 0;
};

}  // namespace Weston
