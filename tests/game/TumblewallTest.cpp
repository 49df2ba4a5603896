// The real executable, run from a copy of its folder under an X server of its
// own: what its window shows, a click that starts a game, the close request a
// window manager sends, ESC on the game-over screen, quick presses there and
// during play, and the score file it leaves behind, in the layouts players and
// packagers give it.
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/GameScreen.h"
#include "support/TempFolder.h"
#include "support/XClient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace GameScreen;

// The user an ordinary player is, for a test that runs as root (as CI does),
// where permissions would not bite: nobody, nogroup.
constexpr uid_t PlayerId = 65534;

constexpr int WindowTimeoutMs = 30000;
constexpr int ExitTimeoutMs = 30000;

// The digits' regions of the sprite sheet, as the score display uses them.
struct Glyph {
  char character;
  int x1, x2;
};
const Glyph Glyphs[] = {{'0', 10, 23},   {'1', 28, 35},   {'2', 41, 52},   {'3', 55, 67},   {'4', 70, 81},
                        {'5', 85, 96},   {'6', 99, 111},  {'7', 115, 125}, {'8', 128, 140}, {'9', 143, 155}};

// Reads the number drawn right-aligned at x 635 with its glyph tops at y.
std::string ReadNumber(const XClient::Screenshot& shot, const Picture& sprites, int y) {
  std::string text;
  int right = 635;
  for (int i = 0; i < 10; ++i) {
    const Glyph* best = nullptr;
    double bestMatch = 0;
    for (const Glyph& g : Glyphs) {
      const double m = Match(shot, sprites, g.x1, 154, g.x2, 171, right - (g.x2 - g.x1), y);
      if (m > bestMatch) {
        bestMatch = m;
        best = &g;
      }
    }
    if (!best || bestMatch < 0.9) break;
    text.insert(text.begin(), best->character);
    right -= best->x2 - best->x1;
  }
  return text;
}

// Where the ball is drawn: the top-left corner of its picture, found by the
// ball's opaque pixels (in either of its two looks) away from the panel.
struct BallSpot {
  bool found = false;
  int x = 0;
  int y = 0;
};

BallSpot FindBall(const XClient::Screenshot& shot, const Picture& sprites, const Picture& panel) {
  for (int style : {0, 57}) {
    const int sx = 205 + style;
    // Three pixels a drawn ball must show before the whole picture is compared.
    const int probes[][2] = {{8, 7}, {4, 4}, {12, 10}};
    bool opaque = true;
    for (const auto& p : probes) opaque &= sprites.At(sx + p[0], 132 + p[1])[3] == 255;
    if (!opaque) continue;
    for (int y = 18; y <= 450; ++y)
      for (int x = 18; x <= 487; ++x) {
        bool candidate = true;
        for (const auto& p : probes)
          candidate = candidate && Near(shot.At(x + p[0], y + p[1]), sprites.At(sx + p[0], 132 + p[1]));
        if (candidate && Match(shot, sprites, sx, 132, sx + 17, 146, x, y, &panel) > 0.9) return {true, x, y};
      }
  }
  return {};
}

class TumblewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = TUMBLEWALL_GAME_FOLDER;
    fs::copy_file(built / "tumblewall", folder / "tumblewall");
    fs::copy(built / "data", folder / "data", fs::copy_options::recursive);
    ASSERT_TRUE(panel.Load(folder / "data" / "panel.tga"));
    ASSERT_TRUE(sprites.Load(folder / "data" / "sprites.tga"));
  }
  void TearDown() override { Kill(); }

  // Ends a game that is still running.
  void Kill() {
    if (child <= 0) return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
  }

  // Starts the game from the copy; its standard error goes to a file. Without
  // a display, the variables given are set after the display's are unset.
  // With asPlayer, a test that runs as root runs the game as PlayerId.
  void Start(bool withDisplay, const std::vector<std::pair<std::string, std::string>>& environment = {},
             bool asPlayer = false) {
    errors = folder / "stderr.txt";
    exitCode = -1;
    const bool drop = asPlayer && geteuid() == 0;
    std::vector<std::pair<std::string, std::string>> sanitizers;
    if (drop) {
      // That user can run the copy from the folder, and read the sanitizers'
      // suppression files only from there.
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
      for (const char* name : {"LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        std::string options = value;
        const std::size_t at = options.find("suppressions=");
        if (at != std::string::npos) {
          const std::size_t start = at + 13;
          const std::size_t end = options.find(':', start);
          const fs::path from = options.substr(start, end == std::string::npos ? end : end - start);
          const fs::path copy = folder / (std::string(name) + ".supp");
          fs::copy_file(from, copy, fs::copy_options::overwrite_existing);
          options.replace(start, from.string().size(), copy.string());
        }
        sanitizers.emplace_back(name, options);
      }
    }
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      if (drop) {
        for (const auto& [name, value] : sanitizers) setenv(name.c_str(), value.c_str(), 1);
        if (setgroups(0, nullptr) != 0 || setgid(PlayerId) != 0 || setuid(PlayerId) != 0) _exit(125);
      }
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      if (!withDisplay) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      }
      // Run from elsewhere: the game finds its files beside itself.
      if (chdir("/") != 0) _exit(126);
      const std::string program = (folder / "tumblewall").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Whether the game still runs; once it has ended, its exit code is kept.
  bool Running() {
    if (child <= 0) return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) return true;
    child = -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

  // The exit code, or -1 when the game has not ended within ExitTimeoutMs.
  int WaitForExit() {
    int status = 0;
    if (child > 0) {
      if (!AwaitExit(child, ExitTimeoutMs, &status)) return -1;
      child = -1;
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exitCode;
  }

  // A failure when no window has come within WindowTimeoutMs or the game has ended.
  ::testing::AssertionResult WaitForWindow(XClient::Connection& x, Window* window) {
    *window = x.WaitForWindow("Tumblewall", WindowTimeoutMs, [this] { return Running(); });
    if (*window) return ::testing::AssertionSuccess();
    if (!Running())
      return ::testing::AssertionFailure() << "the game ended (exit code " << exitCode << ") before its window showed\n"
                                           << Errors();
    return ::testing::AssertionFailure() << "no window titled Tumblewall within " << WindowTimeoutMs / 1000 << " s\n"
                                         << Errors();
  }

  // Takes screenshots into shot until one satisfies done; a failure that
  // names what it waited for when the time is up, the game has ended or its
  // window has gone.
  template <typename Done>
  ::testing::AssertionResult CaptureUntil(XClient::Connection& x, Window window, const char* what, Done done,
                                          XClient::Screenshot* shot) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WindowTimeoutMs);
    for (;;) {
      *shot = x.Capture(window);
      if (shot->width >= 640 && shot->height >= 480 && done(*shot)) return ::testing::AssertionSuccess();
      if (!Running())
        return ::testing::AssertionFailure() << "the game ended (exit code " << exitCode << ") before " << what
                                             << " showed\n"
                                             << Errors();
      if (shot->width == 0) return ::testing::AssertionFailure() << "the window went before " << what << " showed";
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << what << " did not show within " << WindowTimeoutMs / 1000 << " s";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // What went wrong when the game did not end with 0 after a request.
  std::string Ending(int code, const char* request) const {
    const std::string how = code == -1 ? "did not end within " + std::to_string(ExitTimeoutMs / 1000) + " s of "
                                       : "ended with exit code " + std::to_string(code) + " after ";
    return "the game " + how + request + "\n" + Errors();
  }

  // The game-over screen with its overlay faded in and no wall.
  ::testing::AssertionResult AwaitGameOverScreen(XClient::Connection& x, Window window) {
    XClient::Screenshot shot;
    ::testing::AssertionResult shown = CaptureUntil(
        x, window, "the game-over screen",
        [&](const XClient::Screenshot& s) {
          return OverlayMatch(s, sprites) > 0.95 && BricksShown(s, sprites, panel) == 0;
        },
        &shot);
    if (!shown)
      shown << " (overlay " << OverlayMatch(shot, sprites) << ", bricks " << BricksShown(shot, sprites, panel) << ")";
    return shown;
  }

  // From the game-over screen, a quick click starts a game; done once the
  // ball is in play and the overlay has faded out (in 10 frames, while the
  // new ball rises from y 240 at 2 pixels a frame).
  ::testing::AssertionResult StartPlaying(XClient::Connection& x, Window window) {
    ::testing::AssertionResult shown = AwaitGameOverScreen(x, window);
    if (!shown) return shown;
    XClient::Screenshot shot;
    if (!x.MovePointer(window, 250, 300)) return ::testing::AssertionFailure() << "the window has gone";
    x.SetLeftButton(true);
    x.SetLeftButton(false);
    ::testing::AssertionResult playing = CaptureUntil(
        x, window, "the ball in play with the overlay gone",
        [&](const XClient::Screenshot& s) {
          const BallSpot ball = FindBall(s, sprites, panel);
          return ball.found && ball.y <= 215;
        },
        &shot);
    if (!playing) return playing << " (overlay " << OverlayMatch(shot, sprites) << ")";
    return playing;
  }

  // Keeps the paddle away from the ball until the ball is lost and the
  // game-over screen shows. A failure when the game ends first, when a new
  // ball is served before that screen shows (a new game began at once), or
  // when the time is up.
  ::testing::AssertionResult LoseTheBall(XClient::Connection& x, Window window) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(WindowTimeoutMs);
    int pointerX = -1;
    BallSpot last;
    for (;;) {
      const XClient::Screenshot shot = x.Capture(window);
      if (!Running())
        return ::testing::AssertionFailure() << "the game ended (exit code " << exitCode
                                             << ") before the game-over screen showed\n"
                                             << Errors();
      if (shot.width == 0) return ::testing::AssertionFailure() << "the window went before the game-over screen showed";
      if (shot.width >= 640 && shot.height >= 480) {
        const BallSpot ball = FindBall(shot, sprites, panel);
        if (ball.found) {
          // Falling, the ball moves at most 7 pixels a frame; back near the
          // middle from low down, it is a new ball.
          if (last.found && last.y >= 350 && ball.y < 300)
            return ::testing::AssertionFailure() << "a new ball came into play (at y " << ball.y
                                                 << ", the last one at y " << last.y
                                                 << ") before the game-over screen showed";
          last = ball;
          const int wanted = ball.x + 8 > 255 ? 0 : 639;
          if (wanted != pointerX && x.MovePointer(window, wanted, 300)) pointerX = wanted;
        } else if (last.found && OverlayMatch(shot, sprites) > 0.95) {
          return ::testing::AssertionSuccess();
        }
      }
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << "the ball was not lost, or the game-over screen did not show, within "
                                             << WindowTimeoutMs / 1000 << " s";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // A failure when, within the next milliseconds, the game ends, its window
  // goes, or the screen stops satisfying holds.
  template <typename Holds>
  ::testing::AssertionResult KeepsShowing(XClient::Connection& x, Window window, const char* what, int milliseconds,
                                          Holds holds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
      const XClient::Screenshot shot = x.Capture(window);
      if (!Running())
        return ::testing::AssertionFailure() << "the game ended (exit code " << exitCode << ") while " << what
                                             << " should have stayed\n"
                                             << Errors();
      if (shot.width == 0)
        return ::testing::AssertionFailure() << "the window went while " << what << " should have stayed";
      if (shot.width >= 640 && shot.height >= 480 && !holds(shot))
        return ::testing::AssertionFailure() << what << " went away";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<unsigned char> ScoreFile() const {
    std::ifstream in(folder / "scores.raw", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::int32_t Word(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | bytes[at + 1] << 8 |
                                     bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  }
  std::string Errors() const {
    std::ifstream in(errors);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  testsupport::TempFolder folder{"tumblewall-run"};
  fs::path errors;
  pid_t child = -1;
  int exitCode = -1;
  Picture panel;
  Picture sprites;
};

TEST_F(TumblewallTest, PlaysClosesKeepsItsBestScoreAndReadsItBack) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";

  // First run: no score file yet.
  Start(true);
  Window window = 0;
  ASSERT_TRUE(WaitForWindow(x, &window));
  // The game-over screen, once the first wall has slid away and the overlay
  // has faded in.
  XClient::Screenshot shot;
  ASSERT_TRUE(CaptureUntil(
      x, window, "the game-over screen with both scores 0",
      [&](const XClient::Screenshot& s) {
        return PanelMatch(s, panel) > 0.95 && OverlayMatch(s, sprites) > 0.95 &&
               BricksShown(s, sprites, panel) == 0 && ReadNumber(s, sprites, 333) == "0" &&
               ReadNumber(s, sprites, 259) == "0";
      },
      &shot))
      << "panel " << PanelMatch(shot, panel) << ", overlay " << OverlayMatch(shot, sprites) << ", bricks "
      << BricksShown(shot, sprites, panel) << ", score \"" << ReadNumber(shot, sprites, 333) << "\", best \""
      << ReadNumber(shot, sprites, 259) << "\"";
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_GT(PanelMatch(shot, panel), 0.95);
  EXPECT_GT(OverlayMatch(shot, sprites), 0.95);
  EXPECT_EQ(BricksShown(shot, sprites, panel), 0);
  EXPECT_EQ(ReadNumber(shot, sprites, 333), "0") << "the score";
  EXPECT_EQ(ReadNumber(shot, sprites, 259), "0") << "the best score";

  // A click on the game-over screen starts a game: a new wall at the top.
  ASSERT_TRUE(x.MovePointer(window, 250, 300)) << "the window has gone";
  x.SetLeftButton(true);
  const ::testing::AssertionResult started = CaptureUntil(
      x, window, "a new wall after the click",
      [&](const XClient::Screenshot& s) { return BricksShown(s, sprites, panel) >= 48; }, &shot);
  x.SetLeftButton(false);
  ASSERT_TRUE(started) << "bricks " << BricksShown(shot, sprites, panel);
  EXPECT_GE(BricksShown(shot, sprites, panel), 48);

  // The ball reaches the wall and scores; then the window is closed in the
  // middle of the game, as a window manager closes it.
  ASSERT_TRUE(CaptureUntil(
      x, window, "a score above 0",
      [&](const XClient::Screenshot& s) {
        const std::string score = ReadNumber(s, sprites, 333);
        return !score.empty() && score != "0";
      },
      &shot))
      << "score \"" << ReadNumber(shot, sprites, 333) << "\"";
  const std::string scored = ReadNumber(shot, sprites, 333);
  ASSERT_FALSE(scored.empty());
  ASSERT_NE(scored, "0");
  EXPECT_EQ(ReadNumber(shot, sprites, 259), scored) << "the best score follows the score";
  ASSERT_TRUE(x.SendDeleteWindow(window)) << "the window has gone";
  const int closed = WaitForExit();
  ASSERT_EQ(closed, 0) << Ending(closed, "the close request");
  std::vector<unsigned char> scores = ScoreFile();
  ASSERT_EQ(scores.size(), 8u);
  const std::int32_t best = Word(scores, 0);
  EXPECT_GE(best, std::stoi(scored)) << "the points of the unfinished game count";
  EXPECT_EQ(Word(scores, 4), 1) << "runs";

  // Second run: the best score is read back and shown; ESC on the game-over
  // screen ends it.
  Start(true);
  ASSERT_TRUE(WaitForWindow(x, &window));
  const std::string bestShown = std::to_string(best);
  ASSERT_TRUE(CaptureUntil(
      x, window, "the best score read back",
      [&](const XClient::Screenshot& s) {
        return ReadNumber(s, sprites, 259) == bestShown && ReadNumber(s, sprites, 333) == "0";
      },
      &shot))
      << "score \"" << ReadNumber(shot, sprites, 333) << "\", best \"" << ReadNumber(shot, sprites, 259)
      << "\", expected best " << bestShown;
  EXPECT_EQ(ReadNumber(shot, sprites, 259), bestShown);
  EXPECT_EQ(ReadNumber(shot, sprites, 333), "0") << "a new run starts from 0";
  x.SetKey(XK_Escape, true);
  const int escaped = WaitForExit();
  x.SetKey(XK_Escape, false);
  ASSERT_EQ(escaped, 0) << Ending(escaped, "ESC");
  scores = ScoreFile();
  ASSERT_EQ(scores.size(), 8u);
  EXPECT_EQ(Word(scores, 0), best);
  EXPECT_EQ(Word(scores, 4), 2) << "runs";
}

// Where players and packagers keep the score file: a link to it elsewhere, a
// game folder the player may not write, a file they may not write. Each run
// counts one more run, so the record changes at every save. A test that runs
// as root (as CI does) runs the game as PlayerId, laying out what belongs to
// "the player" as that user's; as another user it runs the game as itself and
// makes folders and files not its own by their modes.
TEST_F(TumblewallTest, TheScoreFileIsSavedWhereThePlayerKeepsItAndOnlyWhereTheyMayWriteIt) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  const bool root = geteuid() == 0;
  enum class Outcome { Replaced, WrittenInPlace, Kept };
  struct Layout {
    const char* name;
    bool gameFolderThePlayers;  // else it takes no new file from the player
    bool linked;                // scores.raw links to the file in "keep"
    bool keepThePlayers;        // the folder the link names
    fs::perms mode;             // of the score file
    bool fileThePlayers;        // else root's
    Outcome outcome;
  };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms everyone = rw | fs::perms::group_write | fs::perms::others_write;
  const Layout layouts[] = {
      {"the player's folder and file", true, false, true, rw, true, Outcome::Replaced},
      {"a link to the player's file in another folder of theirs", true, true, true, rw, true, Outcome::Replaced},
      {"a read-only game folder linking to the player's own folder", false, true, true, rw, true,
       Outcome::Replaced},
      {"a read-only game folder, a score file everyone may write", false, false, false, everyone, false,
       Outcome::WrittenInPlace},
      {"a read-only game folder linking to a file everyone may write in a read-only folder", false, true, false,
       everyone, false, Outcome::WrittenInPlace},
      {"the player's folder, their score file made read-only", true, false, true, readOnly, true, Outcome::Kept},
      {"the player's folder, another user's score file", true, false, true, rw, false, Outcome::Kept},
  };
  const fs::path keep = folder / "keep";
  const fs::path link = folder / "scores.raw";
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  const fs::perms closed = open & ~fs::perms::owner_write;
  // Folders and files as the player's or not; as another user than root, a
  // folder not the player's is one without write permission.
  const auto own = [&](const fs::path& path, bool players, bool isFolder) {
    if (root) {
      ASSERT_EQ(lchown(path.c_str(), players ? PlayerId : 0, players ? PlayerId : 0), 0) << path;
    } else if (isFolder) {
      fs::permissions(path, players ? open : closed);
    }
  };
  // Made now, so that the game's standard error reaches it in a folder that
  // takes no new file.
  std::ofstream(folder / "stderr.txt").flush();
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Another user's file can be laid out only by root.
    if (!root && layout.outcome == Outcome::Kept && !layout.fileThePlayers) continue;
    fs::permissions(folder, open);
    fs::remove_all(keep);
    fs::remove(link);
    fs::remove(folder / "scores.raw.new");
    const fs::path file = layout.linked ? keep / "scores.raw" : link;
    if (layout.linked) {
      fs::create_directory(keep);
      fs::create_symlink(file, link);
    }
    const std::vector<unsigned char> before = {42, 0, 0, 0, 3, 0, 0, 0};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(before.data()), 8);
    fs::permissions(file, layout.mode);
    own(file, layout.fileThePlayers, false);
    if (layout.linked) {
      own(link, true, false);
      fs::permissions(keep, open);
      own(keep, layout.keepThePlayers, true);
    }
    own(folder, layout.gameFolderThePlayers, true);
    struct stat was {};
    ASSERT_EQ(stat(file.c_str(), &was), 0);

    Start(true, {}, true);
    Window window = 0;
    const bool shown = WaitForWindow(x, &window);
    EXPECT_TRUE(shown);
    XClient::Screenshot shot;
    const bool gameOver = shown && CaptureUntil(
                                       x, window, "the game-over screen with the best score 42",
                                       [&](const XClient::Screenshot& s) {
                                         return OverlayMatch(s, sprites) > 0.95 &&
                                                BricksShown(s, sprites, panel) == 0 &&
                                                ReadNumber(s, sprites, 259) == "42";
                                       },
                                       &shot);
    EXPECT_TRUE(gameOver) << "best \"" << ReadNumber(shot, sprites, 259) << "\"";
    if (gameOver) {
      x.SetKey(XK_Escape, true);
      const int escaped = WaitForExit();
      x.SetKey(XK_Escape, false);
      EXPECT_EQ(escaped, 0) << Ending(escaped, "ESC");
    }
    Kill();
    // Folders open again, so that the next layout and the clean-up can work.
    if (root) own(folder, false, true);
    fs::permissions(folder, open);
    if (fs::exists(keep)) fs::permissions(keep, open);

    if (layout.linked) {
      EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
      if (fs::is_symlink(link)) {
        EXPECT_EQ(fs::read_symlink(link), file);
      }
      EXPECT_FALSE(fs::exists(keep / "scores.raw.new"));
    }
    EXPECT_FALSE(fs::exists(folder / "scores.raw.new"));
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<unsigned char> counted = {42, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(after, layout.outcome == Outcome::Kept ? before : counted)
        << (layout.outcome == Outcome::Kept ? "a file the player may not write was written"
                                            : "the new record did not land");
    struct stat is {};
    ASSERT_EQ(stat(file.c_str(), &is), 0);
    if (layout.outcome == Outcome::Replaced) {
      EXPECT_NE(is.st_ino, was.st_ino) << "written in place where a new file could be made beside it";
    } else {
      EXPECT_EQ(is.st_ino, was.st_ino) << "replaced";
      EXPECT_EQ(is.st_uid, was.st_uid) << "changed hands";
      EXPECT_EQ(is.st_mode, was.st_mode) << "its mode changed";
    }
  }
}

TEST_F(TumblewallTest, AQuickClickStartsAGameAndAQuickEscEndsTheGameOverScreen) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  // Each press is released at once, so press and release come between two
  // frames, as a touchpad's tap or xdotool's click gives them.
  Start(true);
  Window window = 0;
  ASSERT_TRUE(WaitForWindow(x, &window));
  ASSERT_TRUE(AwaitGameOverScreen(x, window));
  XClient::Screenshot shot;
  ASSERT_TRUE(x.MovePointer(window, 250, 300)) << "the window has gone";
  x.SetLeftButton(true);
  x.SetLeftButton(false);
  ASSERT_TRUE(CaptureUntil(
      x, window, "a new wall after a quick click",
      [&](const XClient::Screenshot& s) { return BricksShown(s, sprites, panel) >= 48; }, &shot))
      << "bricks " << BricksShown(shot, sprites, panel);
  ASSERT_TRUE(x.SendDeleteWindow(window)) << "the window has gone";
  const int closed = WaitForExit();
  ASSERT_EQ(closed, 0) << Ending(closed, "the close request");

  Start(true);
  ASSERT_TRUE(WaitForWindow(x, &window));
  ASSERT_TRUE(CaptureUntil(
      x, window, "the game-over screen",
      [&](const XClient::Screenshot& s) { return OverlayMatch(s, sprites) > 0.95; }, &shot))
      << "overlay " << OverlayMatch(shot, sprites);
  ASSERT_TRUE(x.MovePointer(window, 250, 300)) << "the window has gone";
  x.SetKey(XK_Escape, true);
  x.SetKey(XK_Escape, false);
  const int escaped = WaitForExit();
  ASSERT_EQ(escaped, 0) << Ending(escaped, "a quick ESC");
}

// What the player does once, quickly: press and release at once.
enum class Press { Escape, Space, Click };

void Tap(XClient::Connection& x, Press press, int heldMs = 0) {
  const auto set = [&](bool down) {
    if (press == Press::Click)
      x.SetLeftButton(down);
    else
      x.SetKey(press == Press::Escape ? XK_Escape : XK_space, down);
  };
  set(true);
  if (heldMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
  set(false);
}

TEST_F(TumblewallTest, AQuickPressOnTheGameOverScreenActsEveryTime) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  const Press presses[] = {Press::Escape, Press::Click, Press::Space};
  const char* const names[] = {"ESC", "a click", "SPACE"};
  for (const int heldMs : {2, 12})
    for (const Press press : presses)
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(std::string(names[static_cast<int>(press)]) + " held " + std::to_string(heldMs) + " ms, run " +
                     std::to_string(run));
        Start(true);
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(x, &window));
        ASSERT_TRUE(AwaitGameOverScreen(x, window));
        ASSERT_TRUE(x.MovePointer(window, 250, 300)) << "the window has gone";
        Tap(x, press, heldMs);
        if (press == Press::Escape) {
          const int escaped = WaitForExit();
          ASSERT_EQ(escaped, 0) << Ending(escaped, "a quick ESC");
          continue;
        }
        XClient::Screenshot shot;
        EXPECT_TRUE(CaptureUntil(
            x, window, "a new wall", [&](const XClient::Screenshot& s) { return BricksShown(s, sprites, panel) >= 48; },
            &shot));
        ASSERT_TRUE(x.SendDeleteWindow(window)) << "the window has gone";
        const int closed = WaitForExit();
        ASSERT_EQ(closed, 0) << Ending(closed, "the close request");
      }
}

TEST_F(TumblewallTest, APressMadeDuringPlayIsGoneWhenThatGameEnds) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  struct Case {
    const char* name;
    Press press;
    bool gameOverSound;  // without it a new game may start as soon as one ends
  } cases[] = {
      {"ESC tapped during play, the ball lost with the game-over sound", Press::Escape, true},
      {"a click during play, the ball lost without the game-over sound", Press::Click, false},
      {"SPACE tapped during play, the ball lost without the game-over sound", Press::Space, false},
  };
  const fs::path sound = folder / "data" / "gameover.ogg";
  const fs::path kept = folder / "gameover.ogg";
  fs::copy_file(sound, kept);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gameOverSound)
      fs::copy_file(kept, sound, fs::copy_options::overwrite_existing);
    else
      fs::remove(sound);
    Start(true);
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(x, &window));
    ASSERT_TRUE(StartPlaying(x, window));
    Tap(x, c.press);
    const ::testing::AssertionResult lost = LoseTheBall(x, window);
    EXPECT_TRUE(lost);
    if (lost) {
      EXPECT_TRUE(KeepsShowing(x, window, "the game-over screen", 5000, [&](const XClient::Screenshot& s) {
        return OverlayMatch(s, sprites) > 0.95 && !FindBall(s, sprites, panel).found;
      }));
    }
    if (Running()) {
      ASSERT_TRUE(x.SendDeleteWindow(window)) << "the window has gone";
      const int closed = WaitForExit();
      ASSERT_EQ(closed, 0) << Ending(closed, "the close request");
    }
  }
}

// A TCP display (as an SSH tunnel gives) whose port nothing listens on.
std::string ClosedTunnelDisplay() {
  for (int number = 4000;; ++number) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (free) return "localhost:" + std::to_string(number);
  }
}

TEST_F(TumblewallTest, WithoutADisplayItSaysSoAndFails) {
  // SDL falls back silently to a driver nobody sees where the variables name
  // a display that is not there; the game must not run on in it.
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {},
      {{"DISPLAY", ClosedTunnelDisplay()}},
      {{"WAYLAND_DISPLAY", "tarn-gone"}, {"XDG_RUNTIME_DIR", folder.string()}},
  };
  for (const auto& environment : cases) {
    SCOPED_TRACE(environment.empty() ? "no display variable" : environment.front().first + "=" +
                                                                 environment.front().second);
    Start(false, environment);
    EXPECT_EQ(WaitForExit(), 1) << Errors();
    EXPECT_NE(Errors().find("Tumblewall could not open its window. Is a display available?"), std::string::npos)
        << Errors();
    EXPECT_FALSE(fs::exists(folder / "scores.raw"));
    Kill();
  }
}

}  // namespace
