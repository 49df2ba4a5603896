// X11 properties and client messages for the host's windows, through the
// connection SDL opened. Kept apart from the Win32 headers: X's macros (None,
// Bool, Status) would clash with them.
#include "platform/host/HostX11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace HostX11 {

namespace {

bool Native(SDL_Window* window, Display** display, Window* xWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xWindow = info.info.x11.window;
  return *display && *xWindow;
}

}  // namespace

bool RefuseFullScreen(SDL_Window* window) {
  Display* display = nullptr;
  Window xWindow = 0;
  if (!Native(window, &display, &xWindow)) return false;
  const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool held = false;
  if (XGetWindowProperty(display, xWindow, stateAtom, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) held |= atoms[i] == fullScreen;
    XFree(data);
  }
  if (!held) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xWindow;
  event.xclient.message_type = stateAtom;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 0;  // remove
  event.xclient.data.l[1] = static_cast<long>(fullScreen);
  event.xclient.data.l[3] = 1;  // from the application itself
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  return true;
}

bool IsStateChange(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == PropertyNotify && x.xproperty.atom == XInternAtom(x.xproperty.display, "_NET_WM_STATE", False);
}

}  // namespace HostX11
