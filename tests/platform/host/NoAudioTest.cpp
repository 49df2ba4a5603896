// With no sound device to open, a program that makes the game's four sounds
// runs silent and says so in exactly one line: not once a sound, and without
// the lines the audio library prints while SDL tries its device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int ExitTimeoutMs = 30000;

class NoAudioTest : public ::testing::Test {
 protected:
  // Runs the program with the audio variables as given (every other one of
  // them unset); its exit code, or -1 when it did not end in time.
  int Run(const std::map<std::string, std::string>& environment) {
    const fs::path errors = folder / "stderr.txt";
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      for (const char* name : {"SDL_AUDIODRIVER", "AUDIODEV", "SDL_DISKAUDIOFILE", "PULSE_SERVER", "PIPEWIRE_REMOTE"})
        unsetenv(name);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      execl(SILENT_SOUNDS_PROGRAM, SILENT_SOUNDS_PROGRAM, TUMBLEWALL_DATA_FOLDER, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (!AwaitExit(child, ExitTimeoutMs, &status)) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      ADD_FAILURE() << "the program making four sounds did not end within " << ExitTimeoutMs << " ms";
      return -1;
    }
    std::ifstream in(errors);
    said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testsupport::TempFolder folder{"tarn-no-audio"};
  std::string said;  // the program's standard error
};

TEST_F(NoAudioTest, FourSoundsWithoutADeviceSayItInOneLine) {
  // ALSA's name for a device that does not exist; pulseaudio and PipeWire
  // pointed at no server, so that whichever SDL picks cannot open.
  const std::string missingAlsa = "tarn_no_such_device";
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
  } cases[] = {
      {"SDL's own choice",
       {{"AUDIODEV", missingAlsa},
        {"PULSE_SERVER", "unix:" + (folder / "no-pulse").string()},
        {"PIPEWIRE_REMOTE", (folder / "no-pipewire").string()}}},
      {"alsa named, its device missing", {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", missingAlsa}}},
      {"disk named, its file cannot be made",
       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", (folder / "missing" / "out.raw").string()}}},
      {"no such driver", {{"SDL_AUDIODRIVER", "tarn-no-such-driver"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    EXPECT_EQ(Run(c.environment), 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("No sound device can be opened (", 0), 0u) << said;
  }
}

}  // namespace
