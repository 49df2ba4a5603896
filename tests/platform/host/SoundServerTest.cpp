// The first program playing through a desktop's sound server (PipeWire with
// its PulseAudio layer, a null sink as the output) while the server is ended
// by its pid and started again, as a desktop restarts it: the sound reaches
// the sink again within seconds, one line says the device went and one that
// it is back; and the program ends cleanly while the server is away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "support/SoundServer.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::SoundServer;

// Every wait's deadline. The program's bounces come a few seconds apart at
// most, and the host tries its device again every second; a sanitized build
// on a busy machine draws its frames several times slower (the test's own
// time-out leaves room for every wait).
constexpr auto SoundWithin = std::chrono::seconds(30);
constexpr int ExitMs = 20000;

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The lines that begin with `start`.
std::size_t Count(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> missing = SoundServer::MissingPrograms();
    if (!missing.empty()) {
      std::string names;
      for (const std::string& m : missing) names += " " + m;
      // CI installs them through scripts/install-deps: there the test runs.
      if (std::getenv("CI")) FAIL() << "not installed:" << names << " (scripts/install-deps installs them)";
      GTEST_SKIP() << "PipeWire's programs are not installed:" << names
                   << " (scripts/install-deps installs them)";
    }
    server.emplace();
    ASSERT_TRUE(server->Start()) << server->Error() << "\n" << server->Logs();
  }
  void TearDown() override {
    if (program > 0) {
      kill(program, SIGKILL);
      waitpid(program, nullptr, 0);
    }
    server.reset();
  }

  // The first program from a copy of its folder, sound through the server.
  void StartProgram() {
    const fs::path built = FIRST_FOLDER;
    fs::copy_file(built / "first", folder / "first");
    fs::copy(built / "data", folder / "data", fs::copy_options::recursive);
    errors = folder / "stderr.txt";
    program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDERR_FILENO);
      unsetenv("SDL_AUDIODRIVER");  // SDL's own choice, as a player's
      for (const auto& [name, value] : server->ClientEnvironment()) {
        if (value.empty()) {
          unsetenv(name.c_str());
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
      const std::string path = (folder / "first").string();
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Waits until the program has written `count` lines that begin with `start`.
  bool AwaitLines(const std::string& start, std::size_t count) {
    const auto end = Clock::now() + SoundWithin;
    while (Count(Lines(errors), start) < count) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::optional<SoundServer> server;
  testsupport::TempFolder folder{"tarn-sound-server-run"};
  fs::path errors;
  pid_t program = -1;
};

TEST_F(SoundServerTest, SoundComesBackAfterTheServerRestarts) {
  StartProgram();
  const auto before = server->AwaitSoundAtSink(SoundWithin);
  ASSERT_TRUE(before) << "no sound at the sink before any restart\n"
                      << Joined(Lines(errors)) << server->Pactl({"list", "sink-inputs"}).value_or("") << server->Logs();

  const std::string gone = "The sound device is gone (", back = "The sound device is open again (";
  const struct {
    const char* what;
    std::vector<SoundServer::Part> parts;
  } restarts[] = {
      {"pipewire-pulse", {SoundServer::PulseLayer}},
      {"pipewire, wireplumber and pipewire-pulse",
       {SoundServer::PulseLayer, SoundServer::SessionManager, SoundServer::PipeWire}},
  };
  std::size_t round = 0;
  for (const auto& restart : restarts) {
    SCOPED_TRACE(restart.what);
    ++round;
    server->End(restart.parts);
    ASSERT_TRUE(AwaitLines(gone, round)) << "nothing said the device went\n" << Joined(Lines(errors));
    const auto started = Clock::now();
    ASSERT_TRUE(server->Start()) << server->Error() << "\n" << server->Logs();
    const auto heard = server->AwaitSoundAtSink(SoundWithin);
    ASSERT_TRUE(heard) << "no sound at the sink " << SoundWithin.count() << " s after the restart\n"
                       << Joined(Lines(errors)) << server->Pactl({"list", "sink-inputs"}).value_or("");
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    RecordProperty(std::string("sound back after restarting ") + restart.what + " (ms)",
                   static_cast<int>(after.count()));
    std::printf("sound at the sink again %lld ms after restarting %s\n", static_cast<long long>(after.count()),
                restart.what);
    EXPECT_TRUE(AwaitLines(back, round)) << "no line said the device is back\n" << Joined(Lines(errors));
  }

  // Away for good, and the program closed meanwhile (SIGTERM, as Ctrl-C).
  server->End({SoundServer::PulseLayer});
  ASSERT_TRUE(AwaitLines(gone, std::size(restarts) + 1)) << "nothing said the device went\n" << Joined(Lines(errors));
  kill(program, SIGTERM);
  int status = 0;
  const bool ended = AwaitExit(program, ExitMs, &status);
  if (ended) program = -1;
  ASSERT_TRUE(ended) << "the program did not end within " << ExitMs << " ms of SIGTERM with its server away";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n"
                                                              << Joined(Lines(errors));

  // One line each way, every time, and no other line about the device.
  const std::vector<std::string> said = Lines(errors);
  std::vector<std::string> sound;
  for (const std::string& line : said)
    if (line.find("sound device") != std::string::npos) sound.push_back(line);
  ASSERT_EQ(sound.size(), 5u) << Joined(said);
  for (std::size_t i = 0; i < sound.size(); ++i) EXPECT_EQ(sound[i].rfind(i % 2 == 0 ? gone : back, 0), 0u) << sound[i];
}

}  // namespace
