/*
 * Wraps one Xlib connection for tests that watch another program's windows. Calls that touch such
 * a window run under an ErrorTrap, which records X errors instead of letting Xlib end the process;
 * live traps form a stack through Innermost and each trap's outer_ link. WaitForWindow searches
 * the tree with FindMapped and Title and wakes on map events, Capture reads pixels back, and the
 * input calls go through XTest.
 */
#include "support/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>

namespace XClient {

namespace {
// Top of the stack of live traps, shared by all connections; Handle walks from here outward.
ErrorTrap* Innermost = nullptr;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(Innermost), previous_(nullptr) {
  // Errors of earlier requests go to whoever handled errors when they were made.
  XSync(display_, False);
  // Only the outermost trap installs Handle and keeps the handler it replaced; nested traps use
  // the one already in place.
  if (!outer_) previous_ = XSetErrorHandler(Handle);
  Innermost = this;
}

ErrorTrap::~ErrorTrap() {
  // Syncing before popping makes errors of this trap's own requests arrive while it is still
  // innermost.
  XSync(display_, False);
  Innermost = outer_;
  if (outer_) {
    // A failure seen by a nested trap on the same display also marks the outer one, so the outer
    // Failed() covers requests made inside.
    if (failed_ && outer_->display_ == display_) outer_->failed_ = true;
  } else {
    XSetErrorHandler(previous_);
  }
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return failed_;
}

int ErrorTrap::Handle(Display* display, XErrorEvent* error) {
  ErrorTrap* outermost = nullptr;
  // The innermost trap on the erring display takes the error; with no match, the error goes to the
  // handler the outermost trap saved, or is dropped when none was saved.
  for (ErrorTrap* trap = Innermost; trap; trap = trap->outer_) {
    if (trap->display_ == display) {
      trap->failed_ = true;
      return 0;
    }
    outermost = trap;
  }
  return outermost && outermost->previous_ ? outermost->previous_(display, error) : 0;
}

Connection::Connection() { display_ = XOpenDisplay(nullptr); }

Connection::~Connection() {
  if (display_) XCloseDisplay(display_);
}

std::string Connection::Title(Window window) {
  std::string title;
  Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Asks for _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units; an empty or missing value falls
  // back to WM_NAME through XFetchName.
  if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (!title.empty()) return title;
  }
  char* name = nullptr;
  if (XFetchName(display_, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

Window Connection::FindMapped(Window parent, const std::string& title) {
  Window root, parentOut;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  // Depth first: a child matches only when viewable with an equal title, and otherwise its subtree
  // is searched, which reaches windows inside a manager's frame. A vanished child fails both
  // queries and yields 0.
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
        Title(children[i]) == title)
      found = children[i];
    else
      found = FindMapped(children[i], title);
  }
  if (children) XFree(children);
  return found;
}

Window Connection::WaitForWindow(const std::string& title, int timeoutMs, const std::function<bool()>& keepWaiting) {
  // Every map under the root wakes the wait, so it needs no polling interval.
  ErrorTrap trap(display_);
  Window root = DefaultRootWindow(display_);
  // Maps of the root's children now arrive as events, which wake the poll below.
  XSelectInput(display_, root, SubstructureNotifyMask);
  XSync(display_, False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Window found = FindMapped(root, title)) return found;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // With timeoutMs 0 the tree is searched once and 0 is returned.
    if (left <= 0 || (keepWaiting && !keepWaiting())) return 0;
    if (XPending(display_) == 0) {
      pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
      // Titles can also be set after the map, so look again now and then.
      poll(&fd, 1, static_cast<int>(left < 100 ? left : 100));
    }
    // The events only wake the wait; they are read and dropped so the next poll blocks again.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }
}

bool Connection::SendDeleteWindow(Window window) {
  ErrorTrap trap(display_);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With NoEventMask the event goes to the window's owner; Failed() syncs, so an error for a
  // destroyed window is seen here.
  const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
  return sent && !trap.Failed();
}

Screenshot Connection::Capture(Window window) {
  Screenshot shot;
  ErrorTrap trap(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return shot;
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // A true-colour visual: the masks say where each channel sits.
      auto channel = [pixel](unsigned long mask) -> std::uint32_t {
        if (!mask) return 0;
        unsigned long value = pixel & mask;
        while (!(mask & 1)) {
          mask >>= 1;
          value >>= 1;
        }
        return static_cast<std::uint32_t>(value * 255 / mask);
      };
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
          channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
    }
  XDestroyImage(image);
  return shot;
}

bool Connection::MovePointer(Window window, int x, int y) {
  ErrorTrap trap(display_);
  Window root = DefaultRootWindow(display_);
  Window child;
  int rootX = 0, rootY = 0;
  // A false result or an error recorded by the trap stops here, before any input is faked.
  if (!XTranslateCoordinates(display_, window, root, x, y, &rootX, &rootY, &child) || trap.Failed()) return false;
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XSync(display_, False);
  return true;
}

void Connection::SetLeftButton(bool down) {
  XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
  XSync(display_, False);
}

void Connection::SetKey(unsigned long keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
}

}  // namespace XClient
