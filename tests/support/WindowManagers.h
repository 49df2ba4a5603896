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

// Waits up to 20 s for a window manager to announce itself on the root window.
inline bool AwaitManager(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      XFree(data);
      if (count == 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace WindowManagers
