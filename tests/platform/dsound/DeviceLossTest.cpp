// The host's audio device going away while sounds play, as when the desktop's
// sound server ends, and coming back: one line each way on standard error,
// the voices going on meanwhile (a sound started while it is gone ends, a
// looping one loops on), and the program able to close while it is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/Testing.h"
#include "support/Alarm.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using PlatformTest::HostAudioLoss;

// Every wait below: long enough for a loaded machine and a sanitizer build;
// the host itself takes a few seconds at most.
constexpr int WaitSeconds = 20;

// Standard error into a file while it lives.
class ErrorsToFile {
 public:
  explicit ErrorsToFile(const std::string& file) : file_(file), saved_(dup(STDERR_FILENO)) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~ErrorsToFile() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  std::vector<std::string> Lines() const {
    std::ifstream in(file_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string file_;
  int saved_;
};

// Waits until `done` holds, up to the deadline; false (with `what` in the
// failure) when it never did.
bool WaitFor(const std::function<bool()>& done, const std::string& what) {
  const auto deadline = Clock::now() + std::chrono::seconds(WaitSeconds);
  while (!done()) {
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "waited " << WaitSeconds << " s for " << what;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class DeviceLossTest : public ::testing::TestWithParam<HostAudioLoss> {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PlatformTest::ResetSound();
    ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    ASSERT_TRUE(PlatformTest::HostAudioDevicePresent());
  }
  void TearDown() override {
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    if (device_) device_->Release();
    EXPECT_FALSE(PlatformTest::SoundOutputOpen());
    PlatformTest::ResetSound();
  }

  // A mono 16-bit buffer of `frames` frames at the output rate, not silent.
  IDirectSoundBuffer* Make(int frames) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 44100 * 2, 2, 16, 0};
    DSBUFFERDESC d{};
    d.dwSize = DSBUFFERDESC1_SIZE;
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    d.dwBufferBytes = static_cast<DWORD>(frames * 2);
    d.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    if (!buffer) return nullptr;
    buffers_.push_back(buffer);
    void* part = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames), 3000);
    std::memcpy(part, samples.data(), bytes);
    EXPECT_EQ(buffer->Unlock(part, bytes, nullptr, 0), DS_OK);
    return buffer;
  }

  static bool Playing(IDirectSoundBuffer* buffer) {
    DWORD status = 0;
    return buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
  }
  static DWORD Position(IDirectSoundBuffer* buffer) {
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    return play;
  }
  // Waits until the looping buffer's play position has gone back to its
  // start, which only the mixer's pulls make it do.
  static bool WaitForWrap(IDirectSoundBuffer* loop, const std::string& when) {
    DWORD last = Position(loop);
    return WaitFor(
        [&] {
          const DWORD now = Position(loop);
          const bool wrapped = now < last;
          last = now;
          return wrapped;
        },
        "the looping sound to come round to its start " + when);
  }

  IDirectSound* device_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};

TEST_P(DeviceLossTest, VoicesGoOnWhileTheDeviceIsGoneAndOneLineSaysEachChange) {
  const testsupport::TempFolder folder("tarn-device-loss");
  ErrorsToFile errors(folder / "stderr.txt");
  IDirectSoundBuffer* loop = Make(2205);   // 50 ms
  IDirectSoundBuffer* shot = Make(8820);   // 200 ms
  ASSERT_TRUE(loop && shot);
  ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_TRUE(WaitForWrap(loop, "on the device"));

  // Gone twice, back twice.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PlatformTest::LoseHostAudioDevice(GetParam());
    ASSERT_TRUE(WaitFor([] { return !PlatformTest::HostAudioDevicePresent(); }, "the host to notice its device gone"));
    // What the game does at the game-over sound: play it, and wait for its end.
    ASSERT_EQ(shot->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(shot->Play(0, 0, 0), DS_OK);
    EXPECT_TRUE(WaitFor([&] { return !Playing(shot); }, "a sound started while the device is gone to end"));
    EXPECT_TRUE(WaitForWrap(loop, "while the device is gone"));
    EXPECT_TRUE(Playing(loop));
    EXPECT_TRUE(PlatformTest::SoundOutputOpen()) << "the output itself stays open for the program";

    PlatformTest::RestoreHostAudioDevice();
    ASSERT_TRUE(WaitFor([] { return PlatformTest::HostAudioDevicePresent(); }, "the host to open its device again"));
    EXPECT_TRUE(WaitForWrap(loop, "on the device opened again"));
  }

  // Gone for good, and the program ends meanwhile: closing returns.
  PlatformTest::LoseHostAudioDevice(GetParam());
  ASSERT_TRUE(WaitFor([] { return !PlatformTest::HostAudioDevicePresent(); }, "the host to notice its device gone"));
  {
    testsupport::Alarm alarm(std::chrono::seconds(WaitSeconds), [] {
      std::fprintf(stdout, "closing the sound output while its device is gone did not return within %d s\n",
                   WaitSeconds);
      std::fflush(stdout);
      std::_Exit(1);
    });
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    buffers_.clear();
    device_->Release();
    device_ = nullptr;
  }

  const std::string why = GetParam() == HostAudioLoss::Removed ? "disconnected" : "no sound taken for 2 s";
  const std::string gone = "The sound device is gone (dummy: " + why + "): running silent until it can be opened again.";
  const std::string back = "The sound device is open again (dummy): sound is back.";
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{gone, back, gone, back, gone}));
}

INSTANTIATE_TEST_SUITE_P(Ways, DeviceLossTest, ::testing::Values(HostAudioLoss::Removed, HostAudioLoss::Stalled),
                         [](const ::testing::TestParamInfo<HostAudioLoss>& way) {
                           return way.param == HostAudioLoss::Removed ? "ReportedRemoved" : "StopsPulling";
                         });

}  // namespace
