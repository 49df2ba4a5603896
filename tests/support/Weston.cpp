#include "support/Weston.h"

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "support/WindowManagers.h"

namespace Weston {

namespace {

using Clock = std::chrono::steady_clock;

// No panel, no screen lock, no fading or zooming: what the desktop shows is
// the plain colour and the clients' windows, where and as big as they are.
constexpr const char* Config = R"([core]
idle-time=0

[shell]
background-color=0xff3c5a78
background-image=
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
)";

// The output's window on the X server, as weston's X11 back end names it.
constexpr const char* OutputTitle = "Weston Compositor - screen0";

}  // namespace

std::vector<View> ParseScene(const std::string& dump) {
  // Weston 10 and 14 write, for instance:
  //   View 0 (role xdg_toplevel, PID 25096, surface ID 28, top-level window 'Tumblewall' of tumblewall, 0x55f...):
  //     position: (103, 230) -> (743, 710)
  static const std::regex view(R"(^\s*View \d+ \(role ([^,]*), PID (-?\d+), (.*)\):\s*$)");
  static const std::regex title(R"(top-level window '(.*)' of )");
  static const std::regex position(
      R"(^\s*position: \((-?[0-9.]+), (-?[0-9.]+)\) -> \((-?[0-9.]+), (-?[0-9.]+)\)\s*$)");
  std::vector<View> views;
  std::istringstream lines(dump);
  std::string line;
  View* open = nullptr;  // a view whose position is still to come
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, view)) {
      View v;
      v.role = match[1];
      v.pid = std::stoi(match[2]);
      const std::string rest = match[3];
      if (std::regex_search(rest, match, title)) v.title = match[1];
      views.push_back(v);
      open = &views.back();
    } else if (open && std::regex_match(line, match, position)) {
      open->left = static_cast<int>(std::stod(match[1]));
      open->top = static_cast<int>(std::stod(match[2]));
      open->right = static_cast<int>(std::stod(match[3]));
      open->bottom = static_cast<int>(std::stod(match[4]));
      open = nullptr;
    }
  }
  return views;
}

Compositor::Compositor() : runtime_((folder_ / "runtime").string()) {
  // A runtime folder is the user's alone; libwayland refuses any other.
  mkdir(runtime_.c_str(), 0700);
  std::ofstream(folder_ / "weston.ini") << Config;
}

Compositor::~Compositor() {
  if (group_ <= 0) return;
  if (!ended_) {
    WindowManagers::Stop(group_);
    return;
  }
  // Weston has gone already; what it started may not have.
  kill(-group_, SIGKILL);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (kill(-group_, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool Compositor::Running() {
  if (group_ <= 0 || ended_) return false;
  int status = 0;
  ended_ = waitpid(group_, &status, WNOHANG) == group_;
  return !ended_;
}

std::string Compositor::Log() const {
  std::ifstream in(folder_ / "weston.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Compositor::XDisplay() const {
  static const std::regex listening(R"(xserver listening on display (:\d+))");
  const std::string log = Log();
  std::smatch match;
  return std::regex_search(log, match, listening) ? std::string(match[1]) : "";
}

std::string Compositor::Start(XClient::Connection& x, int timeoutMs, bool xwayland) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto failure = [&](const std::string& what) {
    return what + (Running() ? "" : " (weston has ended)") + "; weston's log:\n" + Log();
  };
  const std::string seconds = std::to_string(timeoutMs / 1000) + " s";
  // Pixman draws on the processor: no GPU, no EGL in the compositor.
  std::vector<std::string> command{"env", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime_, "weston",
                                   "--backend=x11-backend.so", "--use-pixman", "--width=" + std::to_string(Width),
                                   "--height=" + std::to_string(Height), "--socket=" + socket_,
                                   "--config=" + (folder_ / "weston.ini").string(),
                                   "--log=" + (folder_ / "weston.log").string(), "--debug"};
  if (xwayland) command.push_back("--xwayland");
  group_ = WindowManagers::Start(command, true);
  if (group_ <= 0) return "weston could not be started";
  const std::filesystem::path socket = std::filesystem::path(runtime_) / socket_;
  while (!std::filesystem::exists(socket)) {
    if (!Running() || Clock::now() >= deadline) return failure("weston made no socket within " + seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto left = [&] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
  };
  output_ = x.WaitForWindow(OutputTitle, left(), [this] { return Running(); });
  if (!output_) return failure(std::string("no window \"") + OutputTitle + "\" within " + seconds);
  // The desktop shell, a client of weston's own, draws the desktop a little later.
  for (;;) {
    const XClient::Screenshot shot = x.Capture(output_);
    std::size_t desktop = 0;
    for (std::uint32_t pixel : shot.pixels) desktop += pixel == Desktop;
    // All but the pointer, which weston draws on its output.
    if (shot.width == Width && shot.height == Height && desktop >= shot.pixels.size() * 99 / 100) return "";
    if (!Running() || left() <= 0)
      return failure("weston's output did not show its desktop within " + seconds + " (" +
                     std::to_string(shot.width) + " x " + std::to_string(shot.height) + ", " +
                     std::to_string(desktop) + " pixels of the desktop's colour)");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Compositor::PointAt(XClient::Connection& x, int px, int py) const {
  // The test's X screen is larger than the output window at its corner.
  return x.MovePointer(output_, Width + 16, Height + 16) && x.MovePointer(output_, px, py);
}

bool Compositor::PressKeys(XClient::Connection& x, const std::vector<unsigned long>& keysyms) const {
  {
    XClient::ErrorTrap trap(x.Raw());
    XSetInputFocus(x.Raw(), output_, RevertToParent, CurrentTime);
    if (!output_ || trap.Failed()) return false;
  }
  for (unsigned long keysym : keysyms) x.SetKey(keysym, true);
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) x.SetKey(*it, false);
  return true;
}

bool Compositor::Scene(std::vector<View>* views, std::string* error, int timeoutMs) const {
  // weston-debug is a Wayland client like any other: no DISPLAY for it.
  const std::string command = "env -u DISPLAY WAYLAND_DISPLAY='" + socket_ + "' XDG_RUNTIME_DIR='" + runtime_ +
                              "' timeout -k 5 " + std::to_string((timeoutMs + 999) / 1000) +
                              " weston-debug scene-graph 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *error = "weston-debug could not be started";
    return false;
  }
  std::string dump;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) dump.append(buffer, got);
  const int status = pclose(pipe);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) {
    *error = code == 124 ? "weston-debug did not answer within " + std::to_string(timeoutMs / 1000) + " s"
                         : "weston-debug ended with " + std::to_string(code);
    *error += ":\n" + dump;
    return false;
  }
  *views = ParseScene(dump);
  return true;
}

}  // namespace Weston
