// The real error box under an X server of the test's own: it shows, OK ends
// it, and SIGTERM or SIGINT (sent as kill sends it, and to the program's
// process group as a terminal sends Ctrl+C) ends it too, the program then
// ending as the signal makes it end without a box: through its windows' close
// requests where it has windows, by the signal itself where it has none. No
// box is left on the screen afterwards, also when the program is killed.
#include <gtest/gtest.h>
// After gtest: Xlib's None and Bool would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/XClient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int DeadlineMs = 30000;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A mapped top-level window with this title that has no class: SDL's box
// (the program's own windows carry the program's class). 0 when none.
Window FindBox(Display* display, const std::string& title) {
  XClient::ErrorTrap trap(display);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    XTextProperty name{};
    const bool titled = XGetWMName(display, children[i], &name) && name.value &&
                        title == reinterpret_cast<const char*>(name.value);
    if (name.value) XFree(name.value);
    XClassHint hint{};
    const bool classed = XGetClassHint(display, children[i], &hint) != 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (titled && !classed) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

struct Ending {
  int code;    // the exit code, when signal is 0
  int signal;  // the signal that ended the program, or 0
};

std::string Describe(const Ending& e) {
  return e.signal ? "the end by signal " + std::to_string(e.signal) : "exit code " + std::to_string(e.code);
}

enum class Program { First, Alone, Window, AskedFirst };

class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (child > 0) {
      kill(-child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }

  // Starts the program in a process group of its own (as a shell starts a
  // job), with the signals' default actions and its boxes shown.
  void Start(Program program, bool withDisplay = true) {
    std::string path;
    std::vector<std::string> arguments;
    if (program == Program::First) {
      // The first example without its picture: it says so in a box.
      const fs::path built = FIRST_FOLDER;
      fs::create_directory(folder / "data");
      fs::copy_file(built / "first", folder / "first");
      fs::copy_file(built / "data" / "bounce.wav", folder / "data" / "bounce.wav");
      path = (folder / "first").string();
    } else {
      path = BOX_PROGRAM;
      arguments.push_back(program == Program::Alone ? "alone" : program == Program::Window ? "window" : "asked-first");
    }
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      unsetenv("TARN_NO_MESSAGE_BOXES");
      if (!withDisplay) unsetenv("DISPLAY");
      std::vector<char*> argv{path.data()};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    setpgid(child, child);  // also here, so that it holds before the first signal
  }

  bool Running() {
    if (child <= 0) return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) return true;
    Ended(status);
    return false;
  }

  void Ended(int status) {
    child = -1;
    ending = WIFSIGNALED(status) ? Ending{-1, WTERMSIG(status)} : Ending{WEXITSTATUS(status), 0};
  }

  ::testing::AssertionResult WaitForBox(XClient::Connection& x, const char* title, Window* box) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
    for (;;) {
      if ((*box = FindBox(x.Raw(), title)) != 0) return ::testing::AssertionSuccess();
      if (!Running())
        return ::testing::AssertionFailure() << "the program ended (" << Describe(ending) << ") with no box titled "
                                             << title << " shown\n" << Errors();
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << "no box titled " << title << " within " << DeadlineMs / 1000
                                             << " s\n" << Errors();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ::testing::AssertionResult WaitUntilGone(XClient::Connection& x, const char* title) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
    while (FindBox(x.Raw(), title) != 0) {
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << "the box titled " << title << " was still up " << DeadlineMs / 1000
                                             << " s after it should have ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
  }

  // Clicks the box's one button: the block of its border's colour in SDL's
  // default scheme.
  // The box may be mapped a moment before SDL draws it: its button is looked
  // for until it shows.
  ::testing::AssertionResult ClickOk(XClient::Connection& x, Window box) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
    int left = 0, top = 0, right = -1, bottom = -1;
    for (;;) {
      const XClient::Screenshot shot = x.Capture(box);
      left = shot.width, top = shot.height;
      for (int y = 0; y < shot.height; ++y)
        for (int xx = 0; xx < shot.width; ++xx)
          if (shot.At(xx, y) == 0x8C8781) {
            left = std::min(left, xx), right = std::max(right, xx);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      if (right >= 0) break;
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << "no button in the box (" << shot.width << " x " << shot.height
                                             << ") within " << DeadlineMs / 1000 << " s";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!x.MovePointer(box, (left + right) / 2, (top + bottom) / 2))
      return ::testing::AssertionFailure() << "the box went before its button was clicked";
    x.SetLeftButton(true);
    x.SetLeftButton(false);
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult EndsAs(Ending expected, const std::string& after) {
    if (child > 0) {
      int status = 0;
      if (!AwaitExit(child, DeadlineMs, &status))
        return ::testing::AssertionFailure() << "the program did not end within " << DeadlineMs / 1000 << " s of "
                                             << after << "\n" << Errors();
      Ended(status);
    }
    if (ending.code == expected.code && ending.signal == expected.signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program ended with " << Describe(ending) << " after " << after
                                         << ", not with " << Describe(expected) << "\n" << Errors();
  }

  std::string Errors() const { return "standard error: " + ReadText(errors); }

  testsupport::TempFolder folder{"message-box"};
  fs::path errors = folder / "stderr.txt";
  pid_t child = -1;
  Ending ending{-1, 0};
};

struct SignalCase {
  const char* name;
  Program program;
  int signal;
  bool toGroup;  // as a terminal sends Ctrl+C, to the whole foreground group
  Ending expected;
};

// The first example ends with 1 after its box, as it does after OK; the box
// program with a window ends through the close request, as on the signal
// without a box; with no window the signal itself ends it. A signal that ends
// any program at once (a session's hang-up, SIGKILL) takes the box with it.
const SignalCase SignalCases[] = {
    {"FirstOnSigterm", Program::First, SIGTERM, false, {1, 0}},
    {"FirstOnCtrlC", Program::First, SIGINT, true, {1, 0}},
    {"WindowOnSigterm", Program::Window, SIGTERM, false, {0, 0}},
    {"WindowOnCtrlC", Program::Window, SIGINT, true, {0, 0}},
    {"NoWindowOnSigterm", Program::Alone, SIGTERM, false, {-1, SIGTERM}},
    {"NoWindowOnCtrlC", Program::Alone, SIGINT, true, {-1, SIGINT}},
    {"WindowOnHangUp", Program::Window, SIGHUP, false, {-1, SIGHUP}},
    {"FirstOnSigkill", Program::First, SIGKILL, false, {-1, SIGKILL}},
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxSignalTest : public MessageBoxTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(MessageBoxSignalTest, EndsTheBoxAndTheProgramAsTheSignalDoesWithoutOne) {
  const SignalCase& c = GetParam();
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  Start(c.program);
  const char* title = c.program == Program::First ? "First" : "Box program";
  Window box = 0;
  ASSERT_TRUE(WaitForBox(x, title, &box));
  ASSERT_EQ(kill(c.toGroup ? -child : child, c.signal), 0);
  EXPECT_TRUE(EndsAs(c.expected, strsignal(c.signal)));
  EXPECT_TRUE(WaitUntilGone(x, title));
}

INSTANTIATE_TEST_SUITE_P(Signals, MessageBoxSignalTest, ::testing::ValuesIn(SignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& param) { return param.param.name; });

TEST_F(MessageBoxTest, OkEndsTheBox) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  Start(Program::First);
  Window box = 0;
  ASSERT_TRUE(WaitForBox(x, "First", &box));
  ASSERT_TRUE(ClickOk(x, box));
  EXPECT_TRUE(EndsAs({1, 0}, "OK"));
  EXPECT_TRUE(WaitUntilGone(x, "First"));
  EXPECT_NE(ReadText(errors).find("First: data\\ball.tga could not be read."), std::string::npos) << Errors();
}

// Once the box has gone the signals act as usual again.
TEST_F(MessageBoxTest, SigtermJustAfterTheBoxClosesTheWindow) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  Start(Program::Window);
  Window box = 0;
  ASSERT_TRUE(WaitForBox(x, "Box program", &box));
  ASSERT_TRUE(ClickOk(x, box));
  ASSERT_TRUE(WaitUntilGone(x, "Box program"));
  ASSERT_TRUE(Running()) << "the program ended with " << Describe(ending) << " after OK\n" << Errors();
  ASSERT_EQ(kill(child, SIGTERM), 0);
  EXPECT_TRUE(EndsAs({0, 0}, "SIGTERM after the box"));
}

// A signal that came just before the box has asked the program to end: no box
// waits for a person then, and the program ends through its close request.
TEST_F(MessageBoxTest, NoBoxOnceASignalHasAskedTheProgramToEnd) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  Start(Program::AskedFirst);
  EXPECT_TRUE(EndsAs({0, 0}, "SIGTERM just before its box"));
  EXPECT_NE(ReadText(errors).find("The box of a program with a window."), std::string::npos) << Errors();
}

// With no display the text goes to standard error only, and the program goes on.
TEST_F(MessageBoxTest, WithNoDisplayTheTextGoesToStandardError) {
  Start(Program::Alone, false);
  EXPECT_TRUE(EndsAs({3, 0}, "its box"));
  EXPECT_NE(ReadText(errors).find("Box program: The box of a program with no window."), std::string::npos)
      << Errors();
}

}  // namespace
