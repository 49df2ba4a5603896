// The first example program, run as its user runs it: from a copy of its
// folder, started from another folder. It opens its window, draws its picture
// where the picture moves, plays its sound, and ends with 0 on ESC and on the
// close box; and the README shows it as it is.
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/GameScreen.h"
#include "support/TempFolder.h"
#include "support/XClient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using GameScreen::Picture;

constexpr int DeadlineMs = 30000;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Near(std::uint32_t screen, int r, int g, int b) {
  return std::abs(static_cast<int>(screen >> 16 & 0xFF) - r) <= 8 &&
         std::abs(static_cast<int>(screen >> 8 & 0xFF) - g) <= 8 && std::abs(static_cast<int>(screen & 0xFF) - b) <= 8;
}

// The background SetBackgroundColor(0.1, 0.2, 0.4, 1) clears to.
bool Background(std::uint32_t screen) { return Near(screen, 26, 51, 102); }

struct Spot {
  int x, y;
};

// Where the screen shows the whole picture, its opaque pixels unchanged and
// everything else the background; nothing when it does not.
std::optional<Spot> FindPicture(const XClient::Screenshot& shot, const Picture& picture) {
  // The picture is the only thing drawn: its opaque pixels are what is not background.
  int left = shot.width, top = shot.height, right = -1, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (!Background(shot.At(x, y))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  int opaqueLeft = picture.width, opaqueTop = picture.height;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.At(x, y)[3] == 255) opaqueLeft = std::min(opaqueLeft, x), opaqueTop = std::min(opaqueTop, y);
  const Spot at{left - opaqueLeft, top - opaqueTop};
  int pixels = 0, same = 0;
  for (int v = 0; v < picture.height; ++v)
    for (int u = 0; u < picture.width; ++u) {
      const int x = at.x + u, y = at.y + v;
      if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return std::nullopt;  // not all of it shows
      const unsigned char* p = picture.At(u, v);
      if (p[3] != 0 && p[3] != 255) continue;
      ++pixels;
      same += p[3] == 255 ? Near(shot.At(x, y), p[0], p[1], p[2]) : Background(shot.At(x, y));
    }
  // Nothing beyond the picture's own square.
  if (right >= at.x + picture.width || bottom >= at.y + picture.height) return std::nullopt;
  if (pixels == 0 || same < pixels * 0.98) return std::nullopt;
  return at;
}

// The loudest sample of the 16-bit stereo sound the disk audio driver wrote.
int Peak(const fs::path& file) {
  const std::string bytes = ReadText(file);
  int peak = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak;
}

class FirstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = FIRST_FOLDER;
    fs::copy_file(built / "first", folder / "first");
    fs::copy(built / "data", folder / "data", fs::copy_options::recursive);
    ASSERT_TRUE(ball.Load(folder / "data" / "ball.tga")) << "stb could not read the program's data\\ball.tga";
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }

  // Starts the copy from the root folder, its sound written to a file by SDL's
  // disk driver and its standard error to another.
  void Start() {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
      if (chdir("/") != 0) _exit(126);
      const std::string program = (folder / "first").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  bool Running() {
    if (child <= 0) return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) return true;
    child = -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

  // Its exit code, or what went wrong: it did not end within the deadline.
  ::testing::AssertionResult EndsWith(int expected, const char* after) {
    int status = 0;
    if (child > 0) {
      if (!AwaitExit(child, DeadlineMs, &status))
        return ::testing::AssertionFailure()
               << "the program did not end within " << DeadlineMs / 1000 << " s of " << after << "\n" << Errors();
      child = -1;
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (exitCode == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program ended with " << exitCode << " after " << after << "\n"
                                         << Errors();
  }

  ::testing::AssertionResult WaitForWindow(XClient::Connection& x, Window* window) {
    *window = x.WaitForWindow("First", DeadlineMs, [this] { return Running(); });
    if (*window) return ::testing::AssertionSuccess();
    if (!Running())
      return ::testing::AssertionFailure() << "the program ended (exit code " << exitCode
                                           << ") before its window showed\n" << Errors();
    return ::testing::AssertionFailure() << "no window titled First within " << DeadlineMs / 1000 << " s\n"
                                         << Errors();
  }

  // Takes screenshots until one shows the picture somewhere other than at
  // `away` (when given), at least 10 pixels from it.
  ::testing::AssertionResult WaitForPicture(XClient::Connection& x, Window window, std::optional<Spot> away,
                                            Spot* found) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
    for (;;) {
      const XClient::Screenshot shot = x.Capture(window);
      if (shot.width == 0) return ::testing::AssertionFailure() << "the window went\n" << Errors();
      if (const std::optional<Spot> at = FindPicture(shot, ball)) {
        if (!away || std::hypot(at->x - away->x, at->y - away->y) >= 10) {
          *found = *at;
          return ::testing::AssertionSuccess();
        }
      }
      if (!Running())
        return ::testing::AssertionFailure() << "the program ended (exit code " << exitCode << ")\n" << Errors();
      if (Clock::now() >= deadline)
        return ::testing::AssertionFailure() << "no screenshot within " << DeadlineMs / 1000 << " s showed "
                                             << (away ? "the picture moved on" : "the picture on its background");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string Errors() const { return "standard error: " + ReadText(errors); }

  testsupport::TempFolder folder{"first-run"};
  fs::path errors = folder / "stderr.txt";
  fs::path sound = folder / "sound.raw";
  pid_t child = -1;
  int exitCode = -1;
  Picture ball;
};

TEST_F(FirstTest, DrawsItsPictureMovingPlaysItsSoundAndEndsWithZeroOnEsc) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  Start();
  Window window = 0;
  ASSERT_TRUE(WaitForWindow(x, &window));
  EXPECT_EQ(x.Capture(window).width, 640);
  EXPECT_EQ(x.Capture(window).height, 480);

  Spot first{}, later{};
  ASSERT_TRUE(WaitForPicture(x, window, std::nullopt, &first));
  ASSERT_TRUE(WaitForPicture(x, window, first, &later));

  // The ball bounces off an edge within a second or so; the click reaches the
  // sound device at full volume.
  const auto deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
  while (Peak(sound) < 4000 && Running() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(Peak(sound), 4000) << "the sound device had no click within " << DeadlineMs / 1000 << " s\n"
                               << Errors();

  x.SetKey(XK_Escape, true);
  const ::testing::AssertionResult ended = EndsWith(0, "ESC");
  x.SetKey(XK_Escape, false);
  EXPECT_TRUE(ended);
}

TEST_F(FirstTest, EndsWithZeroOnTheCloseBox) {
  XClient::Connection x;
  ASSERT_TRUE(x.Ok()) << "needs an X server";
  Start();
  Window window = 0;
  ASSERT_TRUE(WaitForWindow(x, &window));
  Spot at{};
  ASSERT_TRUE(WaitForPicture(x, window, std::nullopt, &at));
  ASSERT_TRUE(x.SendDeleteWindow(window)) << "the window has gone";
  EXPECT_TRUE(EndsWith(0, "the close request"));
}

// The README shows the program whole, as an indented block, so that what a
// reader copies is what this test runs.
TEST(FirstReadmeTest, ShowsTheProgramAsItIs) {
  const fs::path source = TARN_SOURCE_FOLDER;
  std::istringstream program(ReadText(source / "examples" / "first" / "First.cpp"));
  std::string block, line;
  while (std::getline(program, line)) block += (line.empty() ? "" : "    " + line) + "\n";
  ASSERT_GT(block.size(), 1000u);
  EXPECT_TRUE(ReadText(source / "README.md").find(block) != std::string::npos)
      << "README.md does not show examples/first/First.cpp as it is, indented by four spaces";
}

}  // namespace
