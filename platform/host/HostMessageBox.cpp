// Message boxes on SDL2. SDL's box runs a loop of its own until OK is pressed
// (on X11 in a forked copy of the program), so a program showing one could not
// be ended by SIGINT or SIGTERM: SDL's handlers only note a quit that nobody
// reads meanwhile. The box is shown by a fresh copy of the program instead,
// started for the box alone, while the program waits for that copy to end or
// for one of the two signals, which ends the box at once.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/HostWindows.h"

extern char** environ;

namespace {

// What the copy is given: the program's process id, which marks it as a box's
// copy, and the video driver, caption and text of the box.
constexpr const char* OwnerVariable = "TARN_MESSAGE_BOX_OWNER";
constexpr const char* DriverVariable = "TARN_MESSAGE_BOX_DRIVER";
constexpr const char* CaptionVariable = "TARN_MESSAGE_BOX_CAPTION";
constexpr const char* TextVariable = "TARN_MESSAGE_BOX_TEXT";

constexpr int EndingSignals[] = {SIGINT, SIGTERM};

// ---- The copy that shows the box -------------------------------------------

// The copy leads a process group of its own, which holds SDL's forked box too:
// ending the copy ends the whole group, so no box outlives it.
void EndBoxGroup(int) {
  kill(-getpid(), SIGKILL);
  _exit(1);
}

std::string TakeVariable(const char* name) {
  const char* value = std::getenv(name);
  std::string taken = value ? value : "";
  unsetenv(name);
  return taken;
}

// Runs before anything else in the copy (before main and the program's own
// static objects) and never returns there: the copy shows the box and ends.
// Exit 0 when OK closed the box, 1 when it could not be shown.
__attribute__((constructor(101))) void ShowBoxOfOwner() {
  if (!std::getenv(OwnerVariable)) return;
  const long owner = std::atol(std::getenv(OwnerVariable));
  unsetenv(OwnerVariable);
  const std::string driver = TakeVariable(DriverVariable);
  const std::string caption = TakeVariable(CaptionVariable);
  const std::string text = TakeVariable(TextVariable);
  // The program may end in any way; the box goes with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (int number : EndingSignals) std::signal(number, EndBoxGroup);
  // Not the terminal's foreground group: a line SDL writes must not stop it.
  std::signal(SIGTTOU, SIG_IGN);
  if (getppid() != owner) _exit(1);  // the program has ended already
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(1);
  const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0;
  _exit(shown ? 0 : 1);
}

// ---- The program, while its box is up ---------------------------------------

// Written by the handler below: the signals that came while a box was up.
int SignalPipe[2] = {-1, -1};

void NoteSignal(int number) {
  const int saved = errno;
  const unsigned char noted = static_cast<unsigned char>(number);
  if (write(SignalPipe[1], &noted, 1) < 0) {
    // The pipe is full: signals enough are noted already.
  }
  errno = saved;
}

// The ending signals go to NoteSignal while it lives, except those the program
// ignores, which stay ignored; the actions in place before come back after.
class SignalWatch {
 public:
  SignalWatch() {
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction noting {};
    noting.sa_handler = NoteSignal;
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
      sigaction(EndingSignals[i], nullptr, &saved_[i]);
      watched_[i] = saved_[i].sa_handler != SIG_IGN;
      if (watched_[i]) sigaction(EndingSignals[i], &noting, nullptr);
    }
  }
  ~SignalWatch() { End(); }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool Ok() const { return SignalPipe[0] >= 0; }
  int ReadEnd() const { return SignalPipe[0]; }
  // The first signal noted and not yet taken, or 0.
  int Take() {
    unsigned char number = 0;
    if (!Ok() || read(SignalPipe[0], &number, 1) != 1) return 0;
    return number;
  }
  // Puts the actions back first, so that a signal coming meanwhile is either
  // noted here or handled as usual, never lost: the first noted, or 0.
  int End() {
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
      if (watched_[i]) sigaction(EndingSignals[i], &saved_[i], nullptr);
    for (bool& watched : watched_) watched = false;
    const int noted = Take();
    for (int& end : SignalPipe) {
      if (end >= 0) close(end);
      end = -1;
    }
    return noted;
  }

 private:
  struct sigaction saved_[std::size(EndingSignals)] {};
  bool watched_[std::size(EndingSignals)] = {};
};

// SDL's handler has already turned a signal into a quit that no one has taken
// yet: the program is ending, and a box now would wait for a person.
bool QuitPending() {
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

// The copy of this program that shows the box, or -1.
pid_t StartBox(const char* caption, const char* text) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  const char* driver = SDL_GetCurrentVideoDriver();
  variables.push_back(std::string(OwnerVariable) + "=" + std::to_string(getpid()));
  variables.push_back(std::string(DriverVariable) + "=" + (driver ? driver : ""));
  variables.push_back(std::string(CaptionVariable) + "=" + caption);
  variables.push_back(std::string(TextVariable) + "=" + text);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char name[] = "tarn-message-box";
  char* arguments[] = {name, nullptr};

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t child = -1;
  // spawn, unlike fork, is safe beside the program's other threads.
  const int failed = posix_spawn(&child, "/proc/self/exe", nullptr, &attributes, arguments, environment.data());
  posix_spawnattr_destroy(&attributes);
  return failed ? -1 : child;
}

// Waits until the box's copy ends or a watched signal comes; the signal, or 0.
int AwaitBox(pid_t child, SignalWatch& signals) {
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  int noted = 0;
  for (;;) {
    if ((noted = signals.Take()) != 0) break;
    pollfd watched[2] = {{signals.ReadEnd(), POLLIN, 0}, {ended, POLLIN, 0}};
    // Without process descriptors (kernels before 5.3) the copy is looked at now and then.
    const int ready = poll(watched, ended >= 0 ? 2 : 1, ended >= 0 ? -1 : 100);
    if (ready < 0 && errno != EINTR) break;
    if (ended >= 0 ? (watched[1].revents != 0) : waitpid(child, nullptr, WNOHANG) != 0) break;
  }
  if (noted) kill(-child, SIGKILL);
  // A program's own SIGCHLD handler may have taken the child already.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (ended >= 0) close(ended);
  return noted;
}

}  // namespace

namespace Host {

int ShowMessageBox(const char* caption, const char* text) {
  if (!VideoAvailable()) return 0;
  SignalWatch signals;
  if (QuitPending()) return signals.End();
  const pid_t child = signals.Ok() ? StartBox(caption, text) : -1;
  if (child < 0) {
    // No copy can be started: the box as SDL shows it, which signals do not end.
    signals.End();
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    return 0;
  }
  const int noted = AwaitBox(child, signals);
  // One that came while the copy was ending counts as well.
  const int late = signals.End();
  return noted ? noted : late;
}

}  // namespace Host
