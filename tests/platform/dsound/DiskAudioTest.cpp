// One sound through SDL's real audio path, with the "disk" driver writing
// every mixed frame to a file as fast as it can.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/Testing.h"
#include "support/TempFolder.h"

namespace {

// The device was asked for, and given, what the mixer makes: any other rate
// plays every sound at another pitch, and the disk file would not show it.
void ExpectTheMixersFormat() {
  const PlatformTest::HostAudioOpening opening = PlatformTest::LastHostAudioOpening();
  ASSERT_TRUE(opening.opened);
  const std::uint16_t one = 1;
  const bool bigEndian = *reinterpret_cast<const std::uint8_t*>(&one) == 0;
  for (const auto& [what, format] : {std::pair{"asked", opening.asked}, std::pair{"got", opening.got}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(format.rate, PlatformTest::SoundOutputRate);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.bits, 16);
    EXPECT_TRUE(format.isSigned);
    EXPECT_FALSE(format.isFloat);
    EXPECT_EQ(format.bigEndian, bigEndian);
  }
}

TEST(DiskAudioTest, PlayedSamplesReachTheOutputFile) {
  const testsupport::TempFolder folder("tarn-disk-audio");
  const std::filesystem::path file = folder / "out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  PlatformTest::ResetSound();

  IDirectSound* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  ASSERT_TRUE(PlatformTest::SoundOutputOpen());
  ExpectTheMixersFormat();
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);

  // 2000 stereo frames that cannot be mistaken for silence or for each other.
  std::vector<std::int16_t> pattern;
  for (int i = 0; i < 2000; ++i) {
    pattern.push_back(static_cast<std::int16_t>(1000 + 7 * i));
    pattern.push_back(static_cast<std::int16_t>(-1000 - 5 * i));
  }
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  DSBUFFERDESC description{};
  description.dwSize = DSBUFFERDESC1_SIZE;
  description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
  description.dwBufferBytes = static_cast<DWORD>(pattern.size() * 2);
  description.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
  void* part = nullptr;
  DWORD bytes = 0;
  ASSERT_EQ(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  std::memcpy(part, pattern.data(), bytes);
  ASSERT_EQ(buffer->Unlock(part, bytes, nullptr, 0), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);

  // The device's thread plays it to its end, in a few milliseconds at most.
  constexpr int WaitSeconds = 10;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds);
  DWORD status = DSBSTATUS_PLAYING;
  while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  }
  buffer->Release();
  device->Release();
  ASSERT_FALSE(status & DSBSTATUS_PLAYING) << "the sound still played " << WaitSeconds
                                           << " s after it started: the device's thread did not play it out";
  EXPECT_FALSE(PlatformTest::SoundOutputOpen());

  std::ifstream in(file, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> written(raw.size() / 2);
  std::memcpy(written.data(), raw.data(), written.size() * 2);
  auto at = std::search(written.begin(), written.end(), pattern.begin(), pattern.end());
  ASSERT_NE(at, written.end()) << "pattern not in the " << written.size() << " samples written";
  EXPECT_EQ((at - written.begin()) % 2, 0) << "left and right swapped";
  // Silence around it.
  if (at != written.begin()) {
    EXPECT_EQ(*(at - 1), 0);
  }
  if (at + pattern.size() != written.end()) {
    EXPECT_EQ(*(at + pattern.size()), 0);
  }
}

}  // namespace
