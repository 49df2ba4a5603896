// Exposes another program's window again and again, as a small window that
// keeps popping up over it would: maps and unmaps a 48x48 window at a point of
// the screen every few milliseconds. With --cover it first puts a window of its
// own in front, 200x150 in the screen's top-left corner or where --cover-box
// puts it (so the other program is in the background), and at the end gives
// the focus back to the window with the title --back names.
//
//   support_expose_flood [--cover | --cover-box X Y W H] [--back TITLE] [--every-ms M] [--seconds S] [--times N] X Y
//   support_expose_flood --close TITLE   (asks the window to close, as its close box does)
//
// Prints "covered" once its window has the focus, and "done N" (N windows
// mapped and unmapped) before it gives the focus back.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/XClient.h"

namespace {

using Clock = std::chrono::steady_clock;

void Activate(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // as a pager asks, which no focus-stealing rule refuses
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

Window Focused(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

// Waits up to 10 s for the focus to be on the window (or inside it).
bool AwaitFocus(Display* display, Window window) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (Focused(display) == window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: support_expose_flood [--cover | --cover-box X Y W H] [--back TITLE] [--every-ms M] [--seconds S] [--times N] X Y\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool cover = false;
  int box[4] = {0, 0, 200, 150};  // the covering window's place and size
  std::string back, close;
  int everyMs = 3, x = -1, y = -1;
  double seconds = 0;
  long times = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cover") {
      cover = true;
    } else if (a == "--cover-box" && i + 4 < argc) {
      cover = true;
      for (int& v : box) v = std::atoi(argv[++i]);
    } else if (a == "--back" && i + 1 < argc) {
      back = argv[++i];
    } else if (a == "--close" && i + 1 < argc) {
      close = argv[++i];
    } else if (a == "--every-ms" && i + 1 < argc) {
      everyMs = std::atoi(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--times" && i + 1 < argc) {
      times = std::atol(argv[++i]);
    } else if (x < 0) {
      x = std::atoi(argv[i]);
    } else if (y < 0) {
      y = std::atoi(argv[i]);
    } else {
      return Usage();
    }
  }
  if (!close.empty()) {
    XClient::Connection x11;
    const Window target = x11.Ok() ? x11.WaitForWindow(close, 10000) : 0;
    if (!target || !x11.SendDeleteWindow(target)) {
      std::fprintf(stderr, "support_expose_flood: no window titled \"%s\" to close within 10 s\n", close.c_str());
      return 1;
    }
    return 0;
  }
  if (x < 0 || y < 0 || (seconds <= 0 && times <= 0)) return Usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "support_expose_flood: no X display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);

  Window front = 0;
  if (cover) {
    front = XCreateSimpleWindow(display, root, box[0], box[1], static_cast<unsigned>(box[2]),
                                static_cast<unsigned>(box[3]), 0, 0, 0x808080);
    XStoreName(display, front, "Cover");
    // Where it asks to be: a window manager that places new windows itself
    // might put it over the point to expose.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition;
    XSetWMNormalHints(display, front, hints);
    XFree(hints);
    XMapRaised(display, front);
    XSync(display, False);
    // Mapped and framed first: a window manager focuses a window it manages.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    XWindowAttributes attributes{};
    while (Clock::now() < deadline) {
      if (XGetWindowAttributes(display, front, &attributes) && attributes.map_state == IsViewable) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Activate(display, front);
    if (!AwaitFocus(display, front)) {
      std::fprintf(stderr, "support_expose_flood: the covering window did not get the focus within 10 s\n");
      return 1;
    }
    std::printf("covered\n");
    std::fflush(stdout);
  }

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // over the other window, not managed
  attributes.background_pixel = 0xFF00FF;
  const Window popup = XCreateWindow(display, root, x, y, 48, 48, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attributes);
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  long done = 0;
  while (times > 0 ? done < times : Clock::now() < end) {
    XMapRaised(display, popup);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    XUnmapWindow(display, popup);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    ++done;
  }
  XDestroyWindow(display, popup);
  std::printf("done %ld\n", done);
  std::fflush(stdout);

  if (front) XDestroyWindow(display, front);
  XSync(display, False);
  if (!back.empty()) {
    XClient::Connection finder;
    const Window target = finder.Ok() ? finder.WaitForWindow(back, 10000) : 0;
    if (!target) {
      std::fprintf(stderr, "support_expose_flood: no window titled \"%s\" within 10 s\n", back.c_str());
      return 1;
    }
    Activate(display, target);
  }
  XCloseDisplay(display);
  return 0;
}
