// Real window managers for tests that run on an X server of their own: each
// started in a process group of its own (xfwm4 brings a session bus along),
// and ready once it has announced itself on the root window.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace WindowManagers {

struct Manager {
  const char* name;
  std::vector<std::string> command;
};

inline const Manager Openbox{"openbox", {"openbox"}};
// xfwm4 wants a session bus; without its compositor, a window unmapped over
// another exposes it, as on a plain X desktop.
inline const Manager Xfwm4{"xfwm4",
                           {"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "dbus-run-session", "--", "xfwm4",
                            "--compositor=off"}};

inline std::string NameOf(const Manager& manager) { return manager.name; }

// Runs a program in a process group of its own, so that it and whatever it
// starts end together; its output goes nowhere when quiet.
inline pid_t Start(const std::vector<std::string>& command, bool quiet) {
  const pid_t child = fork();
  if (child != 0) return child;
  setpgid(0, 0);
  if (quiet) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Ends the process group a Start began, every process of it: a window
// manager still holding the screen would take the next one's windows.
inline void Stop(pid_t group) {
  if (group <= 0) return;
  kill(-group, SIGTERM);
  int status = 0;
  if (!AwaitExit(group, 10000, &status)) {
    kill(-group, SIGKILL);
    waitpid(group, &status, 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(-group, 0) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-group, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts a window manager once the one before has gone. Its announcement on
// the root window outlives it, so that is cleared first: a window mapped while
// the new manager is still taking the screen could otherwise be left unmapped
// (and SDL waits for the map without end).
inline pid_t StartManager(Display* display, const Manager& manager) {
  XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
  XSync(display, False);
  return Start(manager.command, true);
}

// The window a window of ours hangs under: the root, or a manager's frame.
inline Window ParentOf(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

// Waits up to 20 s for a window manager to announce itself on the root window
// and then to frame a plain window of the caller's own. A manager announces
// itself a little before it handles requests, and a window mapped in between
// is dropped for good (never framed, never mapped, and SDL waits for its map
// without end), so the probe asks again every 250 ms until it is framed.
inline bool AwaitManager(Display* display) {
  using Clock = std::chrono::steady_clock;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window root = DefaultRootWindow(display);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  bool announced = false;
  while (!announced && Clock::now() < deadline) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, check, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      XFree(data);
      announced = count == 1;
    }
    if (!announced) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!announced) return false;
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 64, 64, 0, 0, 0);
  bool framed = false;
  for (auto asked = Clock::time_point{}; !framed && Clock::now() < deadline;) {
    if (Clock::now() - asked >= std::chrono::milliseconds(250)) {
      XMapWindow(display, probe);
      XSync(display, False);
      asked = Clock::now();
    }
    framed = ParentOf(display, probe) != root;
    if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return framed;
}

}  // namespace WindowManagers
