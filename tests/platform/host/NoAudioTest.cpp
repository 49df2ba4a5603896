// With no sound device to open, a program that makes the game's four sounds
// runs silent and says so in exactly one line: not once a sound, and without
// the lines the audio library prints while SDL tries its device. The line
// names every driver tried, each with its reason.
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

// The drivers the no-device line names, in its order: "(alsa: reason; disk:
// reason)" gives alsa and disk; an entry without a reason counts as none.
std::vector<std::string> DriversNamed(const std::string& line) {
  const std::string start = "No sound device can be opened (", end = "): running silent.";
  std::vector<std::string> names;
  if (line.rfind(start, 0) != 0 || line.size() < start.size() + end.size() ||
      line.compare(line.size() - end.size(), end.size(), end) != 0)
    return names;
  const std::string list = line.substr(start.size(), line.size() - start.size() - end.size());
  for (std::size_t at = 0; at < list.size();) {
    std::size_t next = list.find("; ", at);
    if (next == std::string::npos) next = list.size();
    const std::string entry = list.substr(at, next - at);
    const std::size_t colon = entry.find(": ");
    if (colon != std::string::npos && colon > 0 && colon + 2 < entry.size()) names.push_back(entry.substr(0, colon));
    at = next + 2;
  }
  return names;
}

TEST_F(NoAudioTest, FourSoundsWithoutADeviceSayItInOneLine) {
  // ALSA's name for a device that does not exist; pulseaudio and PipeWire
  // pointed at no server, so that whichever SDL picks cannot open.
  const std::string missingAlsa = "tarn_no_such_device";
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
    // The drivers the line names, in order; empty: see below.
    std::vector<std::string> named;
  } cases[] = {
      // SDL's own choice: every driver it tries until one starts (ALSA
      // always does), whatever others this SDL has before it.
      {"SDL's own choice",
       {{"AUDIODEV", missingAlsa},
        {"PULSE_SERVER", "unix:" + (folder / "no-pulse").string()},
        {"PIPEWIRE_REMOTE", (folder / "no-pipewire").string()}},
       {}},
      {"alsa named, its device missing", {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", missingAlsa}}, {"alsa"}},
      {"disk named, its file cannot be made",
       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", (folder / "missing" / "out.raw").string()}},
       {"disk"}},
      {"no such driver", {{"SDL_AUDIODRIVER", "tarn-no-such-driver"}}, {"tarn-no-such-driver"}},
      {"a list: no such driver, then alsa",
       {{"SDL_AUDIODRIVER", "tarn-no-such-driver,alsa"}, {"AUDIODEV", missingAlsa}},
       {"tarn-no-such-driver", "alsa"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    EXPECT_EQ(Run(c.environment), 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("No sound device can be opened (", 0), 0u) << said;
    const std::vector<std::string> named = DriversNamed(said.substr(0, said.find('\n')));
    if (!c.named.empty()) {
      EXPECT_EQ(named, c.named) << said;
      continue;
    }
    // The PulseAudio driver, tried first and refused by no server, then
    // ALSA, whose device is missing: the line names both, ALSA last.
    const auto pulse = std::find(named.begin(), named.end(), "pulseaudio");
    EXPECT_NE(pulse, named.end()) << said;
    EXPECT_FALSE(named.empty() || named.back() != "alsa") << said;
    for (const std::string& name : named) EXPECT_EQ(std::count(named.begin(), named.end(), name), 1) << said;
  }
}

}  // namespace
