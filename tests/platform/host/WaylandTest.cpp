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
#include <string>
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

class WaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ok()) << "needs an X server for weston's X11 back end";
    const std::string started = weston.Start(x, WaitMs);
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

  // Starts the game from the copy as a Wayland client only; its standard
  // error goes to a file.
  void Start() {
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
    const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
      std::string error;
      if (!weston.Scene(scene, &error, WaitMs)) return ::testing::AssertionFailure() << error;
      for (const Weston::View& view : *scene)
        if (view.role == "xdg_toplevel" && view.pid == pid) {
          *window = view;
          return ::testing::AssertionSuccess();
        }
      if (!Running()) return ::testing::AssertionFailure() << Ended() << "\nbefore its window came up";
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << "weston showed no window of the game within " << WaitMs / 1000
                                             << " s; its log:\n"
                                             << weston.Log();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // weston works in its own process
    }
  }

  // Takes screenshots of weston's output until the window's part of one
  // satisfies done; a failure naming what it waited for otherwise.
  template <typename Done>
  ::testing::AssertionResult CaptureUntil(const Weston::View& window, const char* what, Done done,
                                          XClient::Screenshot* content) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
      *content = Crop(x.Capture(weston.Output()), window);
      if (content->width == 640 && content->height == 480 && done(*content)) return ::testing::AssertionSuccess();
      if (!Running()) return ::testing::AssertionFailure() << Ended() << "\nbefore " << what << " showed";
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << what << " did not show within " << WaitMs / 1000 << " s";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
  // The title bar: a surface of the game's across the window's width, right above it.
  const Weston::View* bar = nullptr;
  for (const Weston::View& view : scene)
    if (view.pid == pid && view.role == "wl_subsurface" && view.left == window.left &&
        view.right == window.right && view.bottom == window.top && view.Height() > 0)
      bar = &view;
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
  Click(bar->right - 16, (bar->top + bar->bottom) / 2);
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

}  // namespace
