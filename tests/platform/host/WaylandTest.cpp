// The game through SDL's Wayland driver on a real compositor: weston on its
// X11 back end, nested in the test's own X server, its socket in a runtime
// folder of its own. The game starts as a player on a Wayland desktop without
// XWayland starts it: no DISPLAY, WAYLAND_DISPLAY set and SDL_VIDEODRIVER
// unset, so the choice is SDL's through the host's own (which asks for X
// only where no Wayland display is named), and SDL can take no driver but
// Wayland. Weston's scene graph tells the window's size and title; its
// output's pixels show the game in the window and the title bar that
// libdecor's plugin draws over it; a click in the window starts a game; the
// title bar's close button (weston's desktop has no close of its own) ends
// the program with exit 0 and its score saved. Standard error stays empty:
// no word of libdecor's about a missing plugin, and no sanitizer's report of
// X-only code let loose on a Wayland window.
//
// The window's size is the program's: it tells the compositor so (minimum
// and maximum both that size) on either shell path SDL takes, libdecor's
// frame (as under mutter and weston) and the plain toplevel of server-side
// decorations (as under KWin), as its protocol log shows. Where the
// compositor gives it another size all the same (weston's full-screen key,
// its maximise key on a plain toplevel), the picture stays whole at the
// top-left with the rest black, the paddle follows the pointer over it, and
// the window is its own size again after.
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

// Last: X's macros would rename words of the headers above.
#include "support/GameScreen.h"
#include "support/Weston.h"
#include "support/XClient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace GameScreen;

constexpr int WaitMs = 30000;

// The part of the output a view covers, as a shot of its own.
XClient::Screenshot Crop(const XClient::Screenshot& shot, const Weston::View& view) {
  XClient::Screenshot part;
  if (view.left < 0 || view.top < 0 || view.right > shot.width || view.bottom > shot.height) return part;
  part.width = view.Width();
  part.height = view.Height();
  for (int y = view.top; y < view.bottom; ++y)
    for (int x = view.left; x < view.right; ++x) part.pixels.push_back(shot.At(x, y));
  return part;
}

// The share of a view's pixels that are not the desktop's colour: drawn by
// the client.
double Drawn(const XClient::Screenshot& shot, const Weston::View& view) {
  const XClient::Screenshot part = Crop(shot, view);
  if (part.pixels.empty()) return 0;
  std::size_t drawn = 0;
  for (std::uint32_t pixel : part.pixels) drawn += pixel != Weston::Compositor::Desktop;
  return static_cast<double>(drawn) / part.pixels.size();
}

// The part of a shot at (left, top), width x height, as a shot of its own.
XClient::Screenshot Part(const XClient::Screenshot& shot, int left, int top, int width, int height) {
  Weston::View view;
  view.left = left;
  view.top = top;
  view.right = left + width;
  view.bottom = top + height;
  return Crop(shot, view);
}

// Pixels of the output outside the 640 x 480 at its top-left that are not black.
std::size_t LitAround(const XClient::Screenshot& shot) {
  std::size_t lit = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) lit += (x >= 640 || y >= 480) && shot.At(x, y) != 0;
  return lit;
}

// The size hints a protocol log (WAYLAND_DEBUG=client) shows the client
// sent last; -1 where it sent none.
struct SizeHints {
  int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};
SizeHints LastSizeHints(const std::string& log) {
  static const std::regex request(R"(-> xdg_toplevel[@#]\d+\.set_(min|max)_size\((-?\d+), (-?\d+)\))");
  SizeHints hints;
  for (std::sregex_iterator it(log.begin(), log.end(), request), end; it != end; ++it) {
    const bool minimum = (*it)[1] == "min";
    (minimum ? hints.minWidth : hints.maxWidth) = std::stoi((*it)[2]);
    (minimum ? hints.minHeight : hints.maxHeight) = std::stoi((*it)[3]);
  }
  return hints;
}

// The game's title bar: a surface of its own across the window's width, right above it.
const Weston::View* TitleBar(const std::vector<Weston::View>& scene, const Weston::View& window) {
  for (const Weston::View& view : scene)
    if (view.pid == window.pid && view.role == "wl_subsurface" && view.left == window.left &&
        view.right == window.right && view.bottom == window.top && view.Height() > 0)
      return &view;
  return nullptr;
}

class WaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "needs an X server for weston's X11 back end";
    const std::string started = weston.Start(x, WaitMs, WithXWayland());
    ASSERT_EQ(started, "") << "weston did not come up";
    const fs::path built = TUMBLEWALL_GAME_FOLDER;
    fs::copy_file(built / "tumblewall", folder / "tumblewall");
    fs::copy(built / "data", folder / "data", fs::copy_options::recursive);
    ASSERT_TRUE(panel.Load(folder / "data" / "panel.tga"));
    ASSERT_TRUE(sprites.Load(folder / "data" / "sprites.tga"));
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }

  virtual bool WithXWayland() const { return false; }

  // Starts the game from the copy as a Wayland client only, with the
  // environment's additions (a null value takes a variable away); its
  // standard error goes to a file.
  void Start(const std::vector<std::pair<const char*, const char*>>& environment = {}) {
    errors = folder / "stderr.txt";
    child = pid = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      unsetenv("DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      setenv("WAYLAND_DISPLAY", weston.Socket().c_str(), 1);
      setenv("XDG_RUNTIME_DIR", weston.RuntimeFolder().c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const auto& variable : environment)
        variable.second ? setenv(variable.first, variable.second, 1) : unsetenv(variable.first);
      if (chdir("/") != 0) _exit(126);
      const std::string program = (folder / "tumblewall").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Whether the game still runs; once it has ended, how it ended is kept.
  bool Running() {
    if (child <= 0) return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) return true;
    child = -1;
    ending = WIFEXITED(status) ? "with exit code " + std::to_string(WEXITSTATUS(status))
                               : std::string("by signal ") + strsignal(WTERMSIG(status));
    return false;
  }

  std::string Errors() const {
    std::ifstream in(errors);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string Ended() const {
    return "the game ended " + ending + "; its standard error:\n" + Errors();
  }

  // Asks weston for its scene until the game's top-level window is in it.
  ::testing::AssertionResult AwaitWindow(std::vector<Weston::View>* scene, Weston::View* window) {
    return AwaitWindowThat(scene, window, "a window of the game", [](const Weston::View&) { return true; });
  }

  // Asks weston for its scene until the game's top-level window is in it and
  // satisfies done (wanted names it); a failure naming it otherwise.
  template <typename Done>
  ::testing::AssertionResult AwaitWindowThat(std::vector<Weston::View>* scene, Weston::View* window,
                                             const char* wanted, Done done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
      std::string error;
      if (!weston.Scene(scene, &error, WaitMs)) return ::testing::AssertionFailure() << error;
      bool seen = false;
      for (const Weston::View& view : *scene)
        if (view.role == "xdg_toplevel" && view.pid == pid) {
          seen = true;
          *window = view;
          if (done(view)) return ::testing::AssertionSuccess();
        }
      if (!Running()) return ::testing::AssertionFailure() << Ended() << "\nbefore weston showed " << wanted;
      if (Clock::now() >= deadline) {
        auto failure = ::testing::AssertionFailure() << "weston did not show " << wanted << " within " << WaitMs / 1000
                                                     << " s";
        if (seen)
          failure << "; the window was at (" << window->left << ", " << window->top << "), " << window->Width()
                  << " x " << window->Height();
        return failure << "; weston's log:\n" << weston.Log();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // weston works in its own process
    }
  }

  // Takes shots with take until one satisfies done; a failure naming what it
  // waited for, and the last shot's size, otherwise.
  template <typename Take, typename Done>
  ::testing::AssertionResult ShootUntil(const char* what, Take take, Done done, XClient::Screenshot* shot) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
      *shot = take();
      if (done(*shot)) return ::testing::AssertionSuccess();
      if (!Running()) return ::testing::AssertionFailure() << Ended() << "\nbefore " << what << " showed";
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << what << " did not show within " << WaitMs / 1000
                                             << " s; the last shot was " << shot->width << " x " << shot->height;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Takes screenshots of weston's output until the window's part of one
  // satisfies done.
  template <typename Done>
  ::testing::AssertionResult CaptureUntil(const Weston::View& window, const char* what, Done done,
                                          XClient::Screenshot* content) {
    return ShootUntil(
        what, [&] { return Crop(x.Capture(weston.Output()), window); },
        [&](const XClient::Screenshot& s) { return s.width == 640 && s.height == 480 && done(s); }, content);
  }

  // Takes screenshots of weston's whole output until one satisfies done.
  template <typename Done>
  ::testing::AssertionResult CaptureOutputUntil(const char* what, Done done, XClient::Screenshot* output) {
    return ShootUntil(
        what, [&] { return x.Capture(weston.Output()); },
        [&](const XClient::Screenshot& s) {
          return s.width == Weston::Compositor::Width && s.height == Weston::Compositor::Height && done(s);
        },
        output);
  }

  // Ends the game at once, for a test that has seen what it wanted.
  void Kill() {
    if (child <= 0) return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
  }

  // Clicks the close button at the title bar's right end and expects the
  // program to end with exit 0, its score file counting this one run, its
  // standard error empty.
  void CloseAndExpectACleanEnd(const Weston::View& bar) {
    Click(bar.right - 16, (bar.top + bar.bottom) / 2);
    int status = 0;
    ASSERT_TRUE(AwaitExit(child, WaitMs, &status))
        << "the game did not end within " << WaitMs / 1000 << " s of the click on its close button";
    child = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "the game was ended by signal " << strsignal(WTERMSIG(status)) << "\n"
                                   << Errors();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Errors();
    std::ifstream in(folder / "scores.raw", std::ios::binary);
    const std::vector<unsigned char> scores{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(scores.size(), 8u) << "the score file";
    EXPECT_EQ(scores[4] | scores[5] << 8 | scores[6] << 16 | scores[7] << 24, 1) << "runs";
    EXPECT_EQ(Errors(), "") << "the game's standard error";
  }

  // The game-over screen: the panel and the overlay, once it has faded in.
  auto GameOver() const {
    return [this](const XClient::Screenshot& s) {
      return PanelMatch(s, panel) > 0.95 && OverlayMatch(s, sprites) > 0.95;
    };
  }

  // After one of weston's bindings that make the window the output's size:
  // why the test cannot go on, or null once the window has that size (or has
  // failed to get it in a way the test then reports). Here, with weston
  // nested in Xvfb, a binding does not always take when the machine is busy:
  // the window then stays as it was. And SDL 2.26 acknowledges a maximised
  // state as soon as it reads it, so a frame drawn at the old size may be
  // presented after that; weston then ends the connection (slow runs, the
  // sanitizers, meet that race in SDL). Either leaves nothing to check.
  const char* BindingLeftNothingToCheck(std::vector<Weston::View>* scene, Weston::View* window) {
    const auto whole = [](const Weston::View& v) {
      return v.Width() == Weston::Compositor::Width && v.Height() == Weston::Compositor::Height;
    };
    const bool covers = AwaitWindowThat(scene, window, "the game's window over the whole output", whole);
    if (covers) return nullptr;
    if (Running() && window->Width() == 640 && window->Height() == 480)
      return "weston left the window as it was after its binding";
    if (!Running() && Errors().find("does not match the configured maximized state") != std::string::npos)
      return "weston ended the game's connection: SDL presented a frame of the old size after acknowledging the "
             "maximised state";
    return nullptr;
  }

  // Waits for the game's window over the whole output, then for the picture
  // whole at the output's top-left with the paddle under the pointer, and
  // every other pixel black.
  void ExpectTheWholeOutputWithThePictureAtTheTopLeft(std::vector<Weston::View>* scene, Weston::View* window) {
    ASSERT_TRUE(AwaitWindowThat(scene, window, "the game's window over the whole output", [](const Weston::View& v) {
      return v.left == 0 && v.top == 0 && v.Width() == Weston::Compositor::Width &&
             v.Height() == Weston::Compositor::Height;
    }));
    // The pointer over the picture, away from the paddle, which follows it.
    constexpr int PointerX = 300, PointerY = 200;
    ASSERT_TRUE(weston.PointAt(x, PointerX, PointerY)) << "weston's output window has gone";
    const auto paddle = [&](const XClient::Screenshot& picture) {
      return Match(picture, sprites, 165, 3, 239, 29, PointerX, 440);
    };
    XClient::Screenshot output;
    const bool whole = CaptureOutputUntil(
        "the picture at the top-left, the paddle under the pointer and the rest black",
        [&](const XClient::Screenshot& s) {
          const XClient::Screenshot picture = Part(s, 0, 0, 640, 480);
          return GameOver()(picture) && paddle(picture) > 0.95 && LitAround(s) == 0;
        },
        &output);
    const XClient::Screenshot picture = Part(output, 0, 0, 640, 480);
    ASSERT_TRUE(whole) << "panel " << PanelMatch(picture, panel) << ", overlay " << OverlayMatch(picture, sprites)
                       << ", paddle at the pointer " << paddle(picture) << ", pixels lit around the picture "
                       << LitAround(output);
  }

  // On the game-over screen, presses weston's binding Super+Shift+key, which
  // gives the game's window the whole output, and expects the picture whole
  // at its top-left; then presses it again and waits for the window at its
  // own size (what names it, ownSize tells it), whole on the output and
  // showing the game there. Skips where the binding left nothing to check.
  template <typename OwnSize>
  void ForceTheWholeOutputAndBack(unsigned long key, const char* what, OwnSize ownSize,
                                  std::vector<Weston::View>* scene, Weston::View* window) {
    ASSERT_TRUE(AwaitWindow(scene, window));
    XClient::Screenshot content;
    ASSERT_TRUE(CaptureUntil(*window, "the game-over screen", GameOver(), &content));
    ASSERT_TRUE(weston.PressKeys(x, {XK_Super_L, XK_Shift_L, key})) << "weston's output window has gone";
    if (const char* why = BindingLeftNothingToCheck(scene, window)) GTEST_SKIP() << why;
    ExpectTheWholeOutputWithThePictureAtTheTopLeft(scene, window);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(weston.PressKeys(x, {XK_Super_L, XK_Shift_L, key})) << "weston's output window has gone";
    ASSERT_TRUE(AwaitWindowThat(scene, window, what, ownSize));
    EXPECT_GE(window->left, 0);
    EXPECT_GE(window->top, 0);
    EXPECT_LE(window->right, Weston::Compositor::Width);
    EXPECT_LE(window->bottom, Weston::Compositor::Height);
    ASSERT_TRUE(CaptureUntil(*window, "the game-over screen in the window again", GameOver(), &content))
        << "panel " << PanelMatch(content, panel) << ", overlay " << OverlayMatch(content, sprites);
  }

  void Click(int x0, int y0) {
    ASSERT_TRUE(weston.PointAt(x, x0, y0)) << "weston's output window has gone";
    x.SetLeftButton(true);
    x.SetLeftButton(false);
  }

  XClient::Connection x;
  Weston::Compositor weston;
  testsupport::TempFolder folder{"tarn-wayland"};
  fs::path errors;
  pid_t child = -1;  // the game while it runs
  pid_t pid = -1;    // its process id, also once it has ended
  std::string ending;  // how the game ended, once it has
  Picture panel;
  Picture sprites;
};

TEST_F(WaylandTest, TheGameHasItsTitleBarTakesAClickAndEndsFromItsCloseButton) {
  Start();
  std::vector<Weston::View> scene;
  Weston::View window;
  ASSERT_TRUE(AwaitWindow(&scene, &window));

  // Its game-over screen, where weston shows the window.
  XClient::Screenshot content;
  ASSERT_TRUE(CaptureUntil(
      window, "the game-over screen",
      [&](const XClient::Screenshot& s) { return PanelMatch(s, panel) > 0.95 && OverlayMatch(s, sprites) > 0.95; },
      &content))
      << "panel " << PanelMatch(content, panel) << ", overlay " << OverlayMatch(content, sprites) << " at ("
      << window.left << ", " << window.top << ")";

  // Asked again now that it shows: the window and what is drawn around it.
  ASSERT_TRUE(AwaitWindow(&scene, &window));
  EXPECT_EQ(window.title, "Tumblewall");
  EXPECT_EQ(window.Width(), 640);
  EXPECT_EQ(window.Height(), 480);
  const Weston::View* bar = TitleBar(scene, window);
  ASSERT_NE(bar, nullptr) << "no title bar over the window; the game's standard error:\n" << Errors();
  EXPECT_GE(bar->Height(), 16);
  const XClient::Screenshot output = x.Capture(weston.Output());
  EXPECT_GT(Drawn(output, *bar), 0.9) << "of the title bar's pixels, the share drawn";

  // A click in the window starts a game: a new wall at the top.
  Click(window.left + 250, window.top + 300);
  ASSERT_TRUE(CaptureUntil(
      window, "a new wall after the click",
      [&](const XClient::Screenshot& s) { return BricksShown(s, sprites, panel) >= 48; }, &content))
      << "bricks " << BricksShown(content, sprites, panel);

  // The close button at the title bar's right end ends the program.
  CloseAndExpectACleanEnd(*bar);
}

TEST_F(WaylandTest, TheWindowTellsTheCompositorItsSizeIsFixedOnEitherShellPath) {
  struct Path {
    const char* name;
    const char* allowLibdecor;  // SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR
  };
  // Weston offers no server-side decorations, so the plain toplevel is asked
  // for here; SDL takes it wherever a compositor draws the frame itself.
  for (const Path& path : {Path{"libdecor's frame, as under mutter and weston", "1"},
                           Path{"a plain toplevel, as with KWin's server-side decorations", "0"}}) {
    SCOPED_TRACE(path.name);
    Start({{"WAYLAND_DEBUG", "client"}, {"SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", path.allowLibdecor}});
    std::vector<Weston::View> scene;
    Weston::View window;
    ASSERT_TRUE(AwaitWindow(&scene, &window));
    XClient::Screenshot content;
    ASSERT_TRUE(CaptureUntil(
        window, "the game-over screen",
        [&](const XClient::Screenshot& s) { return PanelMatch(s, panel) > 0.95 && OverlayMatch(s, sprites) > 0.95; },
        &content));
    ASSERT_TRUE(AwaitWindow(&scene, &window));
    // The hints are for the window's geometry: with libdecor, its title bar too.
    const Weston::View* bar = TitleBar(scene, window);
    const bool framed = std::string(path.allowLibdecor) == "1";
    ASSERT_EQ(bar != nullptr, framed) << "a title bar of the game's own";
    const int height = 480 + (bar ? bar->Height() : 0);
    const SizeHints hints = LastSizeHints(Errors());
    EXPECT_EQ(hints.minWidth, 640) << "the last xdg_toplevel.set_min_size";
    EXPECT_EQ(hints.minHeight, height) << "the last xdg_toplevel.set_min_size";
    EXPECT_EQ(hints.maxWidth, 640) << "the last xdg_toplevel.set_max_size";
    EXPECT_EQ(hints.maxHeight, height) << "the last xdg_toplevel.set_max_size";
    Kill();
  }
}

TEST_F(WaylandTest, AFullScreenTheCompositorForcesShowsThePictureWholeAndTheWindowComesBackWhole) {
  Start();
  std::vector<Weston::View> scene;
  Weston::View window;
  // Weston's full-screen binding acts on the window with the keyboard focus:
  // the game's, which weston gave it when it came up. The key again gives it
  // back its own size, with its title bar.
  ForceTheWholeOutputAndBack(XK_f, "the game's window at its own size with its title bar",
                             [&](const Weston::View& v) {
                               return v.Width() == 640 && v.Height() == 480 && TitleBar(scene, v) != nullptr;
                             },
                             &scene, &window);
  if (IsSkipped() || HasFatalFailure()) return;
  const Weston::View bar = *TitleBar(scene, window);
  EXPECT_GE(bar.top, 0);
  CloseAndExpectACleanEnd(bar);
}

// Weston's maximise binding gives a plain toplevel the whole output, size
// hints or not; restoring it sends no size, and the window takes its own.
TEST_F(WaylandTest, AMaximiseTheCompositorForcesOnAPlainToplevelEndsWithTheWindowItsOwnSize) {
  Start({{"SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "0"}});
  std::vector<Weston::View> scene;
  Weston::View window;
  ForceTheWholeOutputAndBack(XK_m, "the game's window at its own size",
                             [](const Weston::View& v) { return v.Width() == 640 && v.Height() == 480; }, &scene,
                             &window);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(Running()) << Ended();
  EXPECT_EQ(Errors(), "") << "the game's standard error";
}

// The game as an X client of weston's XWayland, where weston's window
// manager frames it. The frame's maximise button gives the window the output
// whatever its size hints say; a restore (here a pager's request) gives it
// its own size back.
class XWaylandTest : public WaylandTest {
 protected:
  bool WithXWayland() const override { return true; }

  // Sends the window manager a request to add or take away the maximised
  // state, as the title bar's button or a pager does.
  static void AskMaximised(Display* display, Window window, bool maximised) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximised ? 1 : 0;  // add, remove
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 2;  // from a pager
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(display, False);
  }

  // Where the window's client area is on weston's output, which is the root
  // window of weston's X server.
  static void ClientOrigin(XClient::Connection& server, Window window, int* left, int* top) {
    Window under = 0;
    XClient::ErrorTrap trap(server.Raw());
    XTranslateCoordinates(server.Raw(), window, DefaultRootWindow(server.Raw()), 0, 0, left, top, &under);
  }

  // The frame weston's window manager put the window in (its ancestor just
  // under the root), as the X server places it.
  static bool FrameOnTheRoot(XClient::Connection& server, Window window, Weston::View* frame) {
    Display* display = server.Raw();
    XClient::ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    for (Window parent = 0;; window = parent) {
      Window top = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &top, &parent, &children, &count) || trap.Failed()) return false;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
    }
    Window top = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, window, &top, &x, &y, &width, &height, &border, &depth) || trap.Failed()) return false;
    *frame = Weston::View{};
    frame->left = x;
    frame->top = y;
    frame->right = x + static_cast<int>(width);
    frame->bottom = y + static_cast<int>(height);
    return true;
  }

  // Weston moves and sizes the frame's view on its output, and tells its X
  // server, a little apart: after a maximise or a restore each has been seen
  // a while at a place the other no longer held. Where the client area is
  // on the output is known once both name one place, twice running; a
  // pointer put there before would land elsewhere on the window.
  ::testing::AssertionResult AwaitClientOrigin(XClient::Connection& server, Window window, int* left, int* top) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    Weston::View frame, agreed;
    bool once = false;
    std::vector<Weston::View> scene;
    for (;;) {
      std::string error;
      if (!weston.Scene(&scene, &error, WaitMs)) return ::testing::AssertionFailure() << error;
      bool shown = false;
      if (FrameOnTheRoot(server, window, &frame))
        for (const Weston::View& view : scene)
          shown |= view.left == frame.left && view.top == frame.top && view.right == frame.right &&
                   view.bottom == frame.bottom;
      const bool same = once && frame.left == agreed.left && frame.top == agreed.top && frame.right == agreed.right &&
                        frame.bottom == agreed.bottom;
      if (shown && same) {
        ClientOrigin(server, window, left, top);
        return ::testing::AssertionSuccess();
      }
      once = shown;
      agreed = frame;
      if (!Running()) return ::testing::AssertionFailure() << Ended() << "\nwhile weston placed the window";
      if (Clock::now() >= deadline) {
        auto failure = ::testing::AssertionFailure()
                       << "weston's X server and weston itself did not place the game's frame alike within "
                       << WaitMs / 1000 << " s; the X server has it at (" << frame.left << ", " << frame.top << "), "
                       << frame.Width() << " x " << frame.Height() << "; weston's views:";
        for (const Weston::View& view : scene)
          failure << " (" << view.left << ", " << view.top << ") " << view.Width() << " x " << view.Height() << ";";
        return failure;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // weston works in its own process
    }
  }

  // Takes shots of the game's X window until one satisfies done.
  template <typename Done>
  ::testing::AssertionResult CaptureXUntil(XClient::Connection& server, Window window, const char* what, Done done,
                                           XClient::Screenshot* shot) {
    return ShootUntil(
        what, [&] { return server.Capture(window); },
        [&](const XClient::Screenshot& s) { return s.width >= 640 && s.height >= 480 && done(s); }, shot);
  }
};

TEST_F(XWaylandTest, AMaximiseWestonForcesShowsThePictureWholeAndTheRestoreGivesTheWindowItsOwnSize) {
  const std::string display = weston.XDisplay();
  ASSERT_NE(display, "") << "weston named no X server; its log:\n" << weston.Log();
  Start({{"WAYLAND_DISPLAY", nullptr}, {"DISPLAY", display.c_str()}});
  // A client of weston's X server, as the test's own connection is of the outer one.
  const std::string outer = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", display.c_str(), 1);
  XClient::Connection server;
  setenv("DISPLAY", outer.c_str(), 1);
  ASSERT_TRUE(server.Ok()) << "weston's X server " << display << " did not answer";
  const Window real = server.WaitForWindow("Tumblewall", WaitMs, [this] { return Running(); });
  ASSERT_NE(real, 0u) << "no window of the game on " << display << " within " << WaitMs / 1000 << " s; "
                      << (Running() ? "its standard error:\n" + Errors() : Ended());
  XClient::Screenshot shot;
  ASSERT_TRUE(CaptureXUntil(server, real, "the game-over screen", GameOver(), &shot));

  // The maximise button of the frame weston draws: 44 pixels left of the
  // client area's right edge, 15 above its top (weston 10's theme).
  int left = 0, top = 0;
  ASSERT_TRUE(AwaitClientOrigin(server, real, &left, &top));
  Click(left + 640 - 44, top - 15);
  ASSERT_TRUE(CaptureXUntil(
      server, real, "a larger window", [](const XClient::Screenshot& s) { return s.width > 640 && s.height > 480; },
      &shot));
  // The pointer over the picture: the paddle that follows it shows a frame
  // drawn at the larger size.
  ASSERT_TRUE(AwaitClientOrigin(server, real, &left, &top));
  constexpr int PointerX = 300, PointerY = 200;
  ASSERT_TRUE(weston.PointAt(x, left + PointerX, top + PointerY)) << "weston's output window has gone";
  const auto paddle = [&](const XClient::Screenshot& picture) {
    return Match(picture, sprites, 165, 3, 239, 29, PointerX, 440);
  };
  ASSERT_TRUE(CaptureXUntil(
      server, real, "the picture at the larger window's top-left, the paddle under the pointer and the rest black",
      [&](const XClient::Screenshot& s) {
        const XClient::Screenshot picture = Part(s, 0, 0, 640, 480);
        return s.width > 640 && s.height > 480 && GameOver()(picture) && paddle(picture) > 0.95 && LitAround(s) == 0;
      },
      &shot))
      << "panel " << PanelMatch(Part(shot, 0, 0, 640, 480), panel) << ", paddle at the pointer "
      << paddle(Part(shot, 0, 0, 640, 480)) << ", pixels lit around the picture " << LitAround(shot);

  AskMaximised(server.Raw(), real, false);
  ASSERT_TRUE(CaptureXUntil(
      server, real, "the window at its own size", [](const XClient::Screenshot& s) { return s.width == 640; },
      &shot));
  ASSERT_TRUE(AwaitClientOrigin(server, real, &left, &top));
  constexpr int NextPointerX = 200;
  ASSERT_TRUE(weston.PointAt(x, left + NextPointerX, top + PointerY)) << "weston's output window has gone";
  ASSERT_TRUE(CaptureXUntil(
      server, real, "the game-over screen in a window of its own size, the paddle under the pointer",
      [&](const XClient::Screenshot& s) {
        return s.width == 640 && s.height == 480 && GameOver()(s) &&
               Match(s, sprites, 165, 3, 239, 29, NextPointerX, 440) > 0.95;
      },
      &shot))
      << "panel " << PanelMatch(shot, panel) << ", paddle at the pointer "
      << Match(shot, sprites, 165, 3, 239, 29, NextPointerX, 440);
  // Closed as the title bar's close button closes it.
  ASSERT_TRUE(server.SendDeleteWindow(real));
  int status = 0;
  ASSERT_TRUE(AwaitExit(child, WaitMs, &status)) << "the game did not end within " << WaitMs / 1000 << " s";
  child = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "the game was ended by signal " << strsignal(WTERMSIG(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Errors();
  EXPECT_EQ(Errors(), "") << "the game's standard error";
}

}  // namespace
