// The real executable, run from a copy of its folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int ExitTimeoutMs = 30000;

class TumblewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("tumblewall-run-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path built = TUMBLEWALL_GAME_FOLDER;
    fs::copy_file(built / "tumblewall", folder / "tumblewall");
    fs::copy(built / "data", folder / "data", fs::copy_options::recursive);
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    fs::remove_all(folder);
  }

  // Starts the game from the copy; its standard error goes to a file.
  void Start(bool withDisplay) {
    errors = folder / "stderr.txt";
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      if (!withDisplay) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
      }
      // Run from elsewhere: the game finds its files beside itself.
      if (chdir("/") != 0) _exit(126);
      const std::string program = (folder / "tumblewall").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The exit code, or -1 when the game has not ended in time (it is killed).
  int WaitForExit() {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
      pollfd fd = {pidfd, POLLIN, 0};
      poll(&fd, 1, ExitTimeoutMs);
      close(pidfd);
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) return -1;
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Errors() const {
    std::ifstream in(errors);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder;
  fs::path errors;
  pid_t child = -1;
};

TEST_F(TumblewallTest, WithoutADisplayItSaysSoAndFails) {
  Start(false);
  const int code = WaitForExit();
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "it ended by itself";
  EXPECT_NE(Errors().find("could not open its window"), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(folder / "scores.raw"));
}

}  // namespace
