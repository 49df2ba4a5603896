// TarnSound on the DirectSound layer, heard through the manual output.
#include "engine/sound/TarnSound.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "SoundFiles.h"
#include "support/PlainWindow.h"

namespace {

using soundfiles::Bytes;
using soundfiles::Chunk;
using soundfiles::FormatBody;
using soundfiles::Riff;
using soundfiles::Samples16;

// Converts a volume in hundredths of a decibel, as the voices take it, to the linear factor the
// mixer applies. For example, -831 gives 10^(-831/2000) ≈ 0.384 and -12 gives about 0.986.
// Anything at or below -10000 counts as silence, 0.0, rather than the tiny factor the formula
// would give.
double Gain(int hundredths) { return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0); }

// Counts the entries of /proc/self/fd, the process's open descriptors. The count also takes in "."
// and ".." and the descriptor opendir holds while reading, so it only means something when
// compared with another count made the same way. Without /proc it returns 0 both times.
int OpenFiles() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

// Fixture for every test here. The sound layer starts from a reset state, output is mixed only
// when a test pulls frames, and every buffer request is recorded. Each test must end with no
// TarnSound counted, no shared device and no buffer or device still alive.
class TarnSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ResetSound comes first, so the switches set next are the only ones in force. The asserts
    // that follow stop the test before its body if an earlier test left the static count or device
    // behind, since every check here counts from zero.
    PlatformTest::ResetSound();
    PlatformTest::UseManualSoundOutput(true);
    PlatformTest::RecordSoundBufferRequests(true);
    ASSERT_EQ(TarnSound::InstanceCount, 0);
    ASSERT_EQ(TarnSound::Device, nullptr);
  }
  void TearDown() override {
    // EXPECT rather than ASSERT, so that every leak is reported at once. The reset comes last, so
    // a leaking test does not hand its leftovers to the next.
    EXPECT_EQ(TarnSound::InstanceCount, 0);
    EXPECT_EQ(TarnSound::Device, nullptr);
    EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0);
    EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);
    PlatformTest::ResetSound();
  }

  // A loaded sound of constant 16-bit mono samples at 44.1 kHz.
  std::unique_ptr<TarnSound> Constant(std::int16_t value, int frames, bool loop = false, int voices = 1) {
    // Each call writes a file of its own, c1.wav, c2.wav and so on through files_, so a second
    // sound in the same test does not overwrite the first one's file. EXPECT_TRUE is used because
    // ASSERT cannot appear in a function returning a value, so a failed load still returns the
    // sound.
    auto sound = std::make_unique<TarnSound>();
    const std::string name =
        folder_.Write("c" + std::to_string(++files_) + ".wav",
                      soundfiles::Wave16(1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(frames), value)));
    EXPECT_TRUE(sound->Load(name.c_str(), 100, loop, voices));
    return sound;
  }

  // The last `voices` buffer requests are the voices of the sound's load: the
  // short description form, software-mixed with volume, pan and frequency
  // control and global focus, the whole sample in the sample's format.
  static void ExpectVoiceRequests(const TarnSound& sound, int voices) {
    // The requests are kept in the order the layer made them, so the last `voices` entries are
    // this load's. ASSERT_GE keeps the start index below from running under zero.
    const auto& requests = PlatformTest::SoundBufferRequests();
    ASSERT_GE(requests.size(), static_cast<std::size_t>(voices));
    for (std::size_t i = requests.size() - voices; i < requests.size(); ++i) {
      const PlatformTest::SoundBufferRequest& r = requests[i];
      // Each field is compared whole. The flags are checked against the exact mask, so an added or
      // dropped flag fails. The buffer length is checked against the sample's byte count, so each
      // voice holds the whole sample at once.
      EXPECT_EQ(r.size, 20u) << i;
      EXPECT_EQ(r.flags, 0x80E8u) << i;
      EXPECT_EQ(r.bufferBytes, static_cast<DWORD>(sound.SampleBytes)) << i;
      EXPECT_EQ(r.reserved, 0u) << i;
      // The description must point at the sound's own Format, not at a copy of it.
      EXPECT_EQ(r.formatAddress, sound.Format) << i;
      EXPECT_TRUE(r.made) << i;
    }
  }

  static LONG VolumeOf(IDirectSoundBuffer* voice) {
    // Starts at 1, above the volume range's top of 0, so a call that does not write the value
    // shows up as a value no table holds.
    LONG v = 1;
    EXPECT_EQ(voice->GetVolume(&v), DS_OK);
    return v;
  }
  static LONG PanOf(IDirectSoundBuffer* voice) {
    LONG p = 1;
    EXPECT_EQ(voice->GetPan(&p), DS_OK);
    return p;
  }
  static bool Sounding(IDirectSoundBuffer* voice) {
    // The status stays 0 when GetStatus fails, so a failed query reads as not sounding.
    DWORD status = 0;
    voice->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
  }

  // One temporary folder per test, owned by the fixture. files_ only numbers the files Constant
  // writes.
  testsupport::TempFolder folder_{"tarn-sound"};
  int files_ = 0;
};

// ---- Tables and the shared device --------------------------------------------

TEST_F(TarnSoundTest, TablesHoldTheirTellingValues) {
  // The tables are static and filled by this call, so the test does not depend on an earlier test
  // having built them.
  TarnSound::BuildVolumeTables();
  const struct {
    int index, value;
  } volume[] = {{0, -10000}, {1, -5523}, {10, -2761}, {50, -831}, {80, -267}, {99, -12}, {100, 0}};
  for (const auto& v : volume) EXPECT_EQ(TarnSound::VolumeTable[v.index], v.value) << "volume " << v.index;
  const struct {
    int index, value;
  } pan[] = {{0, -10000}, {1, -10000}, {2, -8496},  {10, -5000}, {50, -1505},  {99, -21},
             {100, 0},    {101, 21},   {150, 1505}, {198, 8496}, {199, 10000}, {200, 10000}};
  for (const auto& p : pan) EXPECT_EQ(TarnSound::PanTable[p.index], p.value) << "pan " << p.index;
  // Pan index 100 is the centre. Index i and index 200 - i give the same value with opposite sign:
  // 50 gives -1505 and 150 gives 1505. Both ends already reach ±10000 at indices 1 and 199.
  for (int i = 0; i <= 200; ++i) {
    EXPECT_GE(TarnSound::PanTable[i], -10000);
    EXPECT_LE(TarnSound::PanTable[i], 10000);
    EXPECT_EQ(TarnSound::PanTable[i] + TarnSound::PanTable[200 - i], 0) << i;
  }
  // Volume never falls as its index rises, so raising the volume never makes a sound quieter.
  for (int i = 1; i <= 100; ++i) EXPECT_GE(TarnSound::VolumeTable[i], TarnSound::VolumeTable[i - 1]) << i;
  EXPECT_EQ(TarnSound::SampleMasterVolume, 100);
}

// Four sounds are made together and then released in three different orders. Only the first
// construction creates the device, and whatever the order, the device must survive until the
// fourth release.
TEST_F(TarnSoundTest, FourSoundsShareOneDeviceReleasedWithTheLast) {
  const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
  for (const auto& order : orders) {
    // SetUp ran only once, so each order resets the layer and turns manual output on again before
    // counting devices from zero.
    PlatformTest::ResetSound();
    PlatformTest::UseManualSoundOutput(true);
    std::unique_ptr<TarnSound> sounds[4];
    for (auto& s : sounds) s = std::make_unique<TarnSound>();
    EXPECT_EQ(PlatformTest::SoundDevicesCreated(), 1);
    EXPECT_EQ(TarnSound::InstanceCount, 4);
    EXPECT_EQ(PlatformTest::SoundCooperativeLevel(), DSSCL_PRIORITY);
    for (int i = 0; i < 4; ++i) {
      // ASSERT stops the loop at the first sound found without its device, instead of reporting
      // the same loss again for every later release.
      ASSERT_NE(TarnSound::Device, nullptr) << "released before the last sound";
      EXPECT_EQ(PlatformTest::LiveSoundDevices(), 1);
      sounds[order[i]].reset();
    }
    EXPECT_EQ(TarnSound::Device, nullptr);
    EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);
  }
  // A later sound sets everything up again.
  TarnSound again;
  // After the last release the statics are back at zero, so this construction goes through the
  // whole set-up again. It is counted once and gets a new live device, which it releases at the
  // end of the body before TearDown checks.
  EXPECT_EQ(TarnSound::InstanceCount, 1);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 1);
}

TEST_F(TarnSoundTest, WithoutADeviceEveryConstructorRetriesAndLoadsFail) {
  // With device creation failing, each constructor tries and fails on its own. The device stays
  // null and neither sound is counted.
  PlatformTest::FailDirectSoundCreate(true);
  auto a = std::make_unique<TarnSound>();
  auto b = std::make_unique<TarnSound>();
  EXPECT_EQ(TarnSound::Device, nullptr);
  EXPECT_EQ(TarnSound::InstanceCount, 0);
  const std::string name = folder_.Write("tone.wav", soundfiles::Wave16(1, 44100, {1, 2, 3, 4}));
  // Load fails for want of a device. Play on the unloaded sound does nothing, and IsPlaying
  // reports false.
  EXPECT_FALSE(a->Load(name.c_str(), 100, false, 1));
  a->Play();
  EXPECT_FALSE(a->IsPlaying());

  // The device is back: the next sound gets it, and the sounds made without
  // it do not take it away when they go.
  PlatformTest::FailDirectSoundCreate(false);
  // c's constructor retries and this time gets the device. a and b were never counted, so
  // destroying them must not lower the count or release the device. The device stays for c's load
  // and goes only when c does.
  auto c = std::make_unique<TarnSound>();
  EXPECT_EQ(TarnSound::InstanceCount, 1);
  a.reset();
  b.reset();
  EXPECT_NE(TarnSound::Device, nullptr);
  EXPECT_TRUE(c->Load(name.c_str(), 100, false, 1));
  c.reset();
  EXPECT_EQ(TarnSound::Device, nullptr);
}

TEST_F(TarnSoundTest, CooperativeLevelFailureLeavesTheSoundUncountedUntilTheNextSetUp) {
  // Here the device is created but setting its cooperative level fails. The sound stays uncounted
  // while the device pointer is left set.
  PlatformTest::FailCooperativeLevel(true);
  auto a = std::make_unique<TarnSound>();
  EXPECT_NE(TarnSound::Device, nullptr);
  EXPECT_EQ(TarnSound::InstanceCount, 0);
  PlatformTest::FailCooperativeLevel(false);
  // b finds the count at zero and runs the set-up again: a second device is created and the first
  // is released, leaving one live. a, still uncounted, leaves the device alone when destroyed, and
  // b's destruction releases the last one.
  auto b = std::make_unique<TarnSound>();
  EXPECT_EQ(TarnSound::InstanceCount, 1);
  EXPECT_EQ(PlatformTest::SoundDevicesCreated(), 2);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 1) << "the first device is released by the second set-up";
  a.reset();
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 1);
  b.reset();
}

TEST_F(TarnSoundTest, DeviceCooperatesWithTheForegroundWindowElseTheDesktop) {
  // Headless windows let a window be made and brought to the foreground without a display. Calling
  // ResetSystem before and after keeps the window state out of other tests.
  PlatformTest::ResetSystem();
  PlatformTest::UseHeadlessWindows(true);
  ASSERT_NE(testsupport::RegisterPlainClass("SoundOwner"), 0);
  HWND window = CreateWindowExA(0, "SoundOwner", "Owner", WS_VISIBLE | WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  PlatformTest::SetForeground(window);
  ASSERT_EQ(GetForegroundWindow(), window);
  {
    // A sound made while the window is in the foreground cooperates with that window at priority
    // level. Each sound lives in its own block, so its device is released and set up afresh for
    // the next one.
    TarnSound sound;
    EXPECT_EQ(PlatformTest::SoundCooperativeWindow(), window);
    EXPECT_EQ(PlatformTest::SoundCooperativeLevel(), DSSCL_PRIORITY);
  }
  PlatformTest::SetForeground(nullptr);
  {
    // With no foreground window, the desktop window is used instead.
    TarnSound sound;
    EXPECT_EQ(PlatformTest::SoundCooperativeWindow(), GetDesktopWindow());
  }
  DestroyWindow(window);
  PlatformTest::ResetSystem();
}

// ---- Loading and playing -------------------------------------------------------

TEST_F(TarnSoundTest, VolumeFiftyPlaysAtItsTableGain) {
  TarnSound sound;
  std::vector<std::int16_t> samples;
  // A sawtooth: i % 200 steps of 150, running from -15000 up to 14850. Every frame differs from
  // its neighbours, so a shifted or dropped frame shows.
  for (int i = 0; i < 1000; ++i) samples.push_back(static_cast<std::int16_t>((i % 200) * 150 - 15000));
  const std::string name = folder_.Write("tone.wav", soundfiles::Wave16(1, 44100, samples));
  ASSERT_TRUE(sound.Load(name.c_str(), 100, false, 1));
  sound.SetVolume(50);
  sound.Play();
  // SetVolume(50) gives the voice VolumeTable[50].
  EXPECT_EQ(VolumeOf(sound.Voices[0]), -831);
  // The 44.1 kHz mono sample maps one to one onto the stereo output frames: out[2k] is left and
  // out[2k+1] is right, both carrying the mono sample. For example, frame 0 at -15000 is heard as
  // -15000 × 0.384 ≈ -5763. The last 100 of the 1100 frames pulled must be silent.
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(1100);
  const double gain = Gain(-831);
  for (int k = 0; k < 1000; ++k) {
    ASSERT_NEAR(out[2 * k], samples[k] * gain, 1.0) << k;
    ASSERT_NEAR(out[2 * k + 1], samples[k] * gain, 1.0) << k;
  }
  for (int k = 1000; k < 1100; ++k) ASSERT_EQ(out[2 * k], 0);
}

TEST_F(TarnSoundTest, PanFullLeftSilencesTheRightChannel) {
  // Pan -100 is table index 0, which is -10000. The left side keeps the full-volume gain, 20000 ×
  // Gain(-12) ≈ 19726, and the right side gets nothing.
  auto sound = Constant(20000, 500);
  sound->SetPan(-100);
  sound->Play();
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(500);
  for (int k = 0; k < 500; ++k) {
    ASSERT_NEAR(out[2 * k], 20000 * Gain(-12), 1.0) << k;
    ASSERT_EQ(out[2 * k + 1], 0) << k;
  }
}

TEST_F(TarnSoundTest, VoicesOfOneSoundAndOfSeveralSoundsOverlap) {
  // Timeline in output frames: a's first voice plays 0–399, its second 100–499, and b plays
  // 200–299. Each out[0] is the first frame of a pull. At 100, two voices give 2000. At 200, b
  // adds -3000 for -1000. At 300, b is over, giving 2000. At 400 the first voice has ended, giving
  // 1000. After frame 499, a has ended too.
  auto a = Constant(1000, 400, false, 3);
  auto b = Constant(-3000, 100);
  const double g = Gain(-12);
  a->Play();
  PlatformTest::PullSoundFrames(100);
  a->Play();  // the next voice: the first keeps sounding
  std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(100);
  EXPECT_NEAR(out[0], 2000 * g, 1.0);
  b->Play();
  out = PlatformTest::PullSoundFrames(100);
  EXPECT_NEAR(out[0], -1000 * g, 1.0);
  out = PlatformTest::PullSoundFrames(100);
  EXPECT_NEAR(out[0], 2000 * g, 1.0);
  EXPECT_FALSE(b->IsPlaying());
  out = PlatformTest::PullSoundFrames(99);
  EXPECT_NEAR(out[0], 1000 * g, 1.0);  // the first voice has ended
  EXPECT_TRUE(a->IsPlaying());
  PlatformTest::PullSoundFrames(1);
  EXPECT_FALSE(a->IsPlaying());
}

TEST_F(TarnSoundTest, VoicesArePlayedInTurn) {
  // After a load CurrentVoice is 0, and each Play moves on before playing. So the first four plays
  // use voices 1, 2, 0 and 1, and all three voices end up sounding.
  auto three = Constant(100, 1000, false, 3);
  const int expected[] = {1, 2, 0, 1};
  for (int want : expected) {
    three->Play();
    EXPECT_EQ(three->CurrentVoice, want);
    EXPECT_TRUE(Sounding(three->Voices[want]));
  }
  EXPECT_EQ(PlatformTest::PlayingSoundBuffers(), 3);

  // One voice: every play restarts it from the beginning.
  auto one = Constant(100, 1000);
  std::vector<std::int16_t> out;
  PlatformTest::FinishSounds();
  // With one voice, every play goes to voice 0. It is restarted at frame 900 of the 1000-frame
  // sample, so it still sounds at frame 949 of the next pull. Had it run on from the first play,
  // it would have ended at frame 100 of that pull.
  one->Play();
  PlatformTest::PullSoundFrames(900);
  one->Play();
  EXPECT_EQ(one->CurrentVoice, 0);
  out = PlatformTest::PullSoundFrames(950);
  EXPECT_NE(out[2 * 949], 0) << "restarted, so still sounding after the first play's end";
}

TEST_F(TarnSoundTest, LoadLimitsVoicesAndKeepsTheVolumeUntilPlay) {
  // Requested voice counts and the counts actually made: anything below 1 gives 1, anything above
  // 9 gives 9.
  const struct {
    int voices, count;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {9, 9}, {20, 9}};
  TarnSound sound;
  const std::string name = folder_.Write("tone.wav", soundfiles::Wave16(1, 44100, {1, 2, 3, 4}));
  for (const auto& c : cases) {
    // The same sound is loaded again for each case. Each load releases the previous voices, starts
    // at voice 0 with centre pan, and stores the volume 150 as given without applying it.
    ASSERT_TRUE(sound.Load(name.c_str(), 150, false, c.voices));
    EXPECT_EQ(sound.VoiceCount, c.count);
    EXPECT_EQ(PlatformTest::LiveSoundBuffers(), c.count) << "the earlier voices are released";
    EXPECT_EQ(sound.Volume, 150);
    EXPECT_EQ(sound.CurrentVoice, 0);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(PanOf(sound.Voices[i]), 0);
    ExpectVoiceRequests(sound, c.count);
  }
  // Play applies the stored volume: 150 is cut to 100 and every voice gets -12. This is the level
  // full volume is heard at throughout these tests.
  sound.Play();
  EXPECT_EQ(sound.Volume, 100);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(VolumeOf(sound.Voices[i]), -12);
}

TEST_F(TarnSoundTest, VolumeAndPanGoThroughTheTables) {
  auto sound = Constant(100, 100, false, 2);
  const struct {
    int volume, stored;
    LONG given;
  } volumes[] = {{50, 50, -831}, {100, 100, -12}, {99, 99, -12}, {-5, 0, -10000}, {1000, 100, -12}, {1, 1, -5523}};
  // Volume is clamped to 0..100 before it is stored: -5 stores 0 and gives -10000, while 1000
  // stores 100 and gives -12. Volumes 100 and 99 both give -12. Each value goes to every voice,
  // not just the current one.
  for (const auto& v : volumes) {
    sound->SetVolume(v.volume);
    EXPECT_EQ(sound->Volume, v.stored);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(VolumeOf(sound->Voices[i]), v.given) << v.volume;
  }
  const struct {
    int pan;
    LONG given;
  } pans[] = {{-150, -10000}, {150, 10000}, {0, 0}, {-50, -1505}, {1, 21}};
  // Pan is clamped to -100..100 and looked up at pan + 100. So -150 gives PanTable[0], -10000; -50
  // gives PanTable[50], -1505; and 1 gives PanTable[101], 21.
  for (const auto& p : pans) {
    sound->SetPan(p.pan);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PanOf(sound->Voices[i]), p.given) << p.pan;
  }
}

TEST_F(TarnSoundTest, OneShotStopsPlayingAtItsEndAndALoopKeepsPlaying) {
  // The one-shot lasts 2000 frames: it is still playing after 1999 but not after 2001. The
  // 300-frame loop has wrapped several times by then and keeps the same level across each wrap.
  auto once = Constant(500, 2000);
  auto loop = Constant(500, 300, true);
  EXPECT_FALSE(once->IsPlaying());
  once->Play();
  loop->Play();
  PlatformTest::PullSoundFrames(1999);
  EXPECT_TRUE(once->IsPlaying());
  EXPECT_TRUE(loop->IsPlaying());
  PlatformTest::PullSoundFrames(2);
  EXPECT_FALSE(once->IsPlaying());
  EXPECT_TRUE(loop->IsPlaying());
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(1000);
  for (int k = 0; k < 1000; ++k) ASSERT_NEAR(out[2 * k], 500 * Gain(-12), 1.0) << k;
  loop->Stop();
  EXPECT_FALSE(loop->IsPlaying());
}

TEST_F(TarnSoundTest, EightBitMonoAt22kHzKeepsItsPitch) {
  // 441 Hz: 50 source frames a period, 100 output frames a period.
  Bytes samples;
  // 8-bit samples are unsigned around 128. Adding 100 × sin gives the range 28..228, a peak of 100
  // steps.
  for (int i = 0; i < 2205; ++i)
    samples.push_back(static_cast<std::uint8_t>(128 + std::lround(100 * std::sin(2 * M_PI * i / 50.0))));
  TarnSound sound;
  const std::string name = folder_.Write("low.wav", soundfiles::Wave8(22050, samples));
  ASSERT_TRUE(sound.Load(name.c_str(), 100, false, 1));
  // The voice keeps the file's own format, 8-bit at 22050 Hz, and the mixer does the conversion.
  WAVEFORMATEX f{};
  ASSERT_EQ(sound.Voices[0]->GetFormat(&f, sizeof(f), nullptr), DS_OK);
  EXPECT_EQ(f.wBitsPerSample, 8);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  sound.Play();
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(4500);
  int rising = 0;
  int last = -1;
  // Counts rising zero crossings of the left side and checks that each comes about 100 output
  // frames after the previous one. Each 50-frame period at 22050 Hz lasts 100 frames of output.
  for (int k = 1; k < 4410; ++k) {
    if (out[2 * k - 2] < 0 && out[2 * k] >= 0) {
      if (last >= 0) {
        EXPECT_NEAR(k - last, 100, 1) << k;
      }
      last = k;
      ++rising;
    }
  }
  EXPECT_NEAR(rising, 44, 1);  // 441 Hz over a tenth of a second
  // Output frame 25 is a quarter period in, the top of the sine. 100 steps of 8 bits become 100 ×
  // 256 at 16 bits, times Gain(-12), about 25249. The tolerance of 60 leaves room for 8-bit
  // rounding.
  EXPECT_NEAR(out[2 * 25], 100 * 256 * Gain(-12), 60);
  EXPECT_EQ(out[2 * 4420], 0) << "2205 source frames last 4410 output frames";
  EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(TarnSoundTest, StopSilencesVoiceZeroOnly) {
  // After the load CurrentVoice is 0, so the first play uses voice 1 and the second uses voice 0.
  // Stop stops only voice 0 and clears Loaded. After that, IsPlaying reports false even though
  // voice 1 is still sounding.
  auto sound = Constant(100, 1000, false, 2);
  sound->Play();  // voice 1
  sound->Play();  // voice 0
  sound->Stop();
  EXPECT_FALSE(sound->Loaded);
  EXPECT_FALSE(Sounding(sound->Voices[0]));
  EXPECT_TRUE(Sounding(sound->Voices[1]));
  EXPECT_FALSE(sound->IsPlaying()) << "not loaded any more";
}

TEST_F(TarnSoundTest, LoadingAnotherFileReplacesTheSample) {
  auto sound = Constant(100, 1000, false, 3);
  sound->Play();
  const std::string name = folder_.Write("second.wav", soundfiles::Wave16(2, 22050, {5, 6, 7, 8, 9, 10}));
  // The reload releases all three voices, the playing one included, and makes one voice for the
  // new sample. Six 16-bit values are 12 bytes, three stereo frames at 22050 Hz.
  ASSERT_TRUE(sound->Load(name.c_str(), 100, false, 1));
  EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 1);
  EXPECT_EQ(PlatformTest::PlayingSoundBuffers(), 0);
  EXPECT_EQ(sound->SampleBytes, 12);
  EXPECT_EQ(sound->Format->nChannels, 2);
  EXPECT_EQ(sound->Format->nSamplesPerSec, 22050u);
  EXPECT_EQ(sound->Voices[1], nullptr);
  // Unloading frees the file the format lay in: no pointer into it stays.
  sound->Unload();
  // After Unload both Format and SampleData are null.
  EXPECT_EQ(sound->Format, nullptr);
  EXPECT_EQ(sound->SampleData, nullptr);
}

TEST_F(TarnSoundTest, NameWithUpperCaseOggIsReadAsWave) {
  // The test expects this upper-case ".OGG" name, holding a WAV, to go through the WAV reader. So
  // Format is not OggFormat, and four 16-bit samples give 8 bytes.
  TarnSound sound;
  const std::string name = folder_.Write("BOOM.OGG", soundfiles::Wave16(1, 44100, {1, 2, 3, 4}));
  ASSERT_TRUE(sound.Load(name.c_str(), 100, false, 1));
  EXPECT_NE(sound.Format, &sound.OggFormat);
  EXPECT_EQ(sound.SampleBytes, 8);
}

// ---- Bad WAV input ---------------------------------------------------------------

TEST_F(TarnSoundTest, BadWaveFilesFailOrLoadWhatIsThere) {
  // Six 16-bit samples, 12 bytes: the SampleBytes of most loading cases.
  const Bytes tone = Samples16({100, 200, 300, 400, 500, 600});
  const Bytes format = FormatBody(1, 44100, 16);
  // The data chunk claims 1000 bytes but only 12 follow. The table expects those 12 bytes to be
  // loaded.
  Bytes truncatedData = Riff({Chunk("fmt ", format), Chunk("data", tone, 1000)});
  // The format's last fields lie past the end: "data" sits inside its body.
  const Bytes fmtAtEnd{'R', 'I', 'F', 'F', 'f', 'm', 't', ' ', 16, 0,   0,   0, 1, 0, 1, 0, 0x44, 0xAC,
                       0,   0,   'd', 'a', 't', 'a', 4,   0,   0,   0, 2, 0};
  // A "data" tag followed by one byte at the very end of the file, too few for a chunk length.
  Bytes dataTagAtEnd = Riff({Chunk("fmt ", format)});
  dataTagAtEnd.insert(dataTagAtEnd.end(), {'d', 'a', 't', 'a', 9});
  const struct {
    const char* what;
    Bytes file;
    bool loads;
    int bytes;  // SampleBytes after a load
  } cases[] = {
      {"good", Riff({Chunk("fmt ", format), Chunk("data", tone)}), true, 12},
      {"other chunks around", Riff({Chunk("LIST", {1, 2, 3, 4}), Chunk("fmt ", format), Chunk("fact", {0, 0}),
                                    Chunk("data", tone)}),
       true, 12},
      {"data length past the end", truncatedData, true, 12},
      // Files whose chunks cannot be walked to a "fmt " and a "data" chunk
      // are searched for the tags.
      {"a chunk running past the end before the data",
       Riff({Chunk("fmt ", format), Chunk("LIST", {1, 2, 3, 4}, 100000), Chunk("data", tone)}), true, 12},
      {"fmt only inside another chunk", Riff({Chunk("LIST", Chunk("fmt ", format)), Chunk("data", tone)}), true, 12},
      {"no RIFF header", [&] {
         Bytes b = Riff({Chunk("fmt ", format), Chunk("data", tone)});
         // Overwrites only the first four bytes, keeping the length and the chunks, which the
         // table expects to be found by the search.
         std::memcpy(b.data(), "RIFX", 4);
         return b;
       }(), true, 12},
      // Lengths are unsigned: one of 2^31 or more runs to the end of the file.
      {"data length 2^31 and more", Riff({Chunk("fmt ", format), Chunk("data", tone, 0x80000010L)}), true, 12},
      {"data length -1, as a writer to a pipe leaves it",
       Riff({Chunk("fmt ", format), Chunk("data", tone, 0xFFFFFFFFL)}), true, 12},
      {"data length -1, searched", Riff({Chunk("LIST", Chunk("fmt ", format)), Chunk("data", tone, 0xFFFFFFFFL)}), true,
       12},
      {"odd data length, then its pad byte and a chunk",
       [&] {
         // The data chunk holds 11 bytes, followed by the pad byte that keeps the next chunk on an
         // even offset. The load must give 11 bytes, not 12 with the pad.
         Bytes data = Chunk("data", Bytes(tone.begin(), tone.end() - 1));
         data.push_back(0);
         return Riff({Chunk("fmt ", format), data, Chunk("LIST", {1, 2, 3, 4})});
       }(),
       true, 11},
      {"extensible PCM", Riff({Chunk("fmt ", soundfiles::ExtensibleBody(1, 44100, 16, 16)), Chunk("data", tone)}),
       true, 12},
      {"extensible PCM, searched",
       Riff({Chunk("LIST", Chunk("fmt ", soundfiles::ExtensibleBody(1, 44100, 16, 16))), Chunk("data", tone)}), true,
       12},
      {"extensible, 12 valid bits of 16",
       Riff({Chunk("fmt ", soundfiles::ExtensibleBody(1, 44100, 16, 12)), Chunk("data", tone)}), false, 0},
      {"extensible, sub-format ADPCM",
       Riff({Chunk("fmt ", soundfiles::ExtensibleBody(1, 44100, 16, 16, 2)), Chunk("data", tone)}), false, 0},
      {"extensible, sub-format PCM, 3 channels",
       Riff({Chunk("fmt ", soundfiles::ExtensibleBody(3, 44100, 16, 16)),
             Chunk("data", Samples16({1, 2, 3, 4, 5, 6}))}),
       false, 0},
      {"extensible, cbSize 20",
       Riff({Chunk("fmt ", soundfiles::ExtensibleBody(1, 44100, 16, 16, 1, 20)), Chunk("data", tone)}), false, 0},
      {"extensible, fmt chunk cut to 24 bytes",
       Riff({Chunk("fmt ", [] {
               Bytes b = soundfiles::ExtensibleBody(1, 44100, 16, 16);
               // ExtensibleBody gives 40 bytes: the 16 plain bytes, cbSize, valid bits, the 4-byte
               // channel mask, then the sub-format. Keeping 24 cuts the body right after the
               // channel mask.
               b.resize(24);
               return b;
             }()),
             Chunk("data", tone)}),
       false, 0},
      {"extensible, fmt chunk saying 24 bytes",
       Riff({Chunk("fmt ", soundfiles::ExtensibleBody(1, 44100, 16, 16), 24), Chunk("data", tone)}), false, 0},
      // RF64 and BW64: the lengths of -1 are in the "ds64" chunk, which comes
      // first; such a file is never searched.
      {"RF64", soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12)), Chunk("fmt ", format),
                                 Chunk("data", tone, 0xFFFFFFFFL)}),
       true, 12},
      {"BW64", soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12)), Chunk("fmt ", format),
                                 Chunk("data", tone, 0xFFFFFFFFL)}, "BW64"),
       true, 12},
      {"RF64, a data length of its own", soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12)),
                                                            Chunk("fmt ", format), Chunk("data", tone, 8)}),
       true, 8},
      {"RF64, data length past the end", soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(0, 1ull << 40)),
                                                            Chunk("fmt ", format), Chunk("data", tone, 0xFFFFFFFFL)}),
       true, 12},
      {"RF64, a chunk's length in the ds64 table",
       soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12, {{"fact", 0}, {"JUNK", 5}})),
                         Chunk("fmt ", format), Chunk("JUNK", {0, 0, 0, 0, 0, 0}, 0xFFFFFFFFL),
                         Chunk("data", tone, 0xFFFFFFFFL)}),
       true, 12},
      {"RF64, a chunk's length -1 not in the ds64 table",
       soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12, {{"fact", 0}})), Chunk("fmt ", format),
                         Chunk("JUNK", {0, 0, 0, 0, 0, 0}, 0xFFFFFFFFL), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      // Read on past its chunk, the table would give the second JUNK the
      // length 6 from the first JUNK's header.
      {"RF64, a ds64 table longer than its chunk",
       soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12, {{"fact", 0}}, 2)),
                         Chunk("JUNK", {0, 0, 0, 0, 0, 0}), Chunk("fmt ", format),
                         Chunk("JUNK", {0, 0, 0, 0, 0, 0}, 0xFFFFFFFFL), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, a chunk running past the end before the data",
       soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12)), Chunk("fmt ", format),
                         Chunk("LIST", {1, 2, 3, 4}, 100000), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, a chunk's ds64 length past the end",
       soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12, {{"JUNK", ~0ull}})), Chunk("fmt ", format),
                         Chunk("JUNK", {0, 0, 0, 0, 0, 0}, 0xFFFFFFFFL), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, ds64 data length 0", soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 0)),
                                                      Chunk("fmt ", format), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, no ds64", soundfiles::Rf64({Chunk("fmt ", format), Chunk("data", tone, 0xFFFFFFFFL)}), false, 0},
      {"RF64, ds64 after fmt", soundfiles::Rf64({Chunk("fmt ", format), Chunk("ds64", soundfiles::Ds64Body(100, 12)),
                                                  Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, ds64 of 20 bytes",
       soundfiles::Rf64({Chunk("ds64", [] {
                           Bytes b = soundfiles::Ds64Body(100, 12);
                           // Ds64Body without a table is 28 bytes: three 64-bit values and a
                           // 32-bit count. Keeping 20 leaves the two lengths and half the sample
                           // count.
                           b.resize(20);
                           return b;
                         }()),
                         Chunk("fmt ", format), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, ds64 saying 20 bytes", soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12), 20),
                                                        Chunk("fmt ", format), Chunk("data", tone, 0xFFFFFFFFL)}),
       false, 0},
      {"RF64, cut inside its ds64", [] {
         Bytes b = soundfiles::Rf64({Chunk("ds64", soundfiles::Ds64Body(100, 12))});
         // The RF64 header is 12 bytes and the ds64 tag and length another 8. Cutting to 30 bytes
         // leaves only 10 bytes of the ds64 body.
         b.resize(30);
         return b;
       }(), false, 0},
      {"data length zero", Riff({Chunk("fmt ", format), Chunk("data", tone, 0)}), false, 0},
      {"no data", Riff({Chunk("fmt ", format), Chunk("junk", tone)}), false, 0},
      {"fmt after data", Riff({Chunk("data", tone), Chunk("fmt ", format)}), false, 0},
      {"no fmt", Riff({Chunk("data", tone)}), false, 0},
      {"fmt body past the end of the file", fmtAtEnd, false, 0},
      {"data tag at the very end", dataTagAtEnd, false, 0},
      {"0 channels", Riff({Chunk("fmt ", FormatBody(0, 44100, 16, 2)), Chunk("data", tone)}), false, 0},
      {"3 channels", Riff({Chunk("fmt ", FormatBody(3, 44100, 16)), Chunk("data", tone)}), false, 0},
      {"0 rate", Riff({Chunk("fmt ", FormatBody(1, 0, 16)), Chunk("data", tone)}), false, 0},
      {"odd block align", Riff({Chunk("fmt ", FormatBody(2, 44100, 16, 3)), Chunk("data", tone)}), false, 0},
      {"12-bit", Riff({Chunk("fmt ", FormatBody(1, 44100, 12, 2)), Chunk("data", tone)}), false, 0},
      {"compressed", Riff({Chunk("fmt ", FormatBody(1, 44100, 4, 256, 2)), Chunk("data", tone)}), false, 0},
      {"too short for a voice", Riff({Chunk("fmt ", format), Chunk("data", {1, 2})}), false, 0},
      {"five bytes", {'d', 'a', 't', 'a', 1}, false, 0},
      {"empty", {}, false, 0},
  };
  // One sound for all cases. Each load replaces the last, so a refused load must leave nothing of
  // the earlier successful one. Two voices are asked for each time, hence 2 live buffers after a
  // success.
  TarnSound sound;
  for (const auto& c : cases) {
    const std::string name = folder_.Write("bad.wav", c.file);
    EXPECT_EQ(sound.Load(name.c_str(), 100, false, 2), c.loads) << c.what;
    EXPECT_EQ(sound.SampleBytes, c.bytes) << c.what;
    EXPECT_EQ(PlatformTest::LiveSoundBuffers(), c.loads ? 2 : 0) << c.what;
    // A refused file must leave no file data and no format behind, and Play on it must stay
    // silent.
    if (!c.loads) {
      EXPECT_EQ(sound.FileData, nullptr) << c.what;
      EXPECT_EQ(sound.Format, nullptr) << c.what;
      sound.Play();
      EXPECT_FALSE(sound.IsPlaying()) << c.what;
    }
  }
  // Write("x", {}) returns the path of an empty file. Appending "-missing.wav" names a file that
  // was never written.
  EXPECT_FALSE(sound.Load((folder_.Write("x", {}) + "-missing.wav").c_str(), 100, false, 1));
  // ReadWaveFile tells a file it could not open (0) from one that opened but held nothing (-1).
  EXPECT_EQ(sound.ReadWaveFile("/no/such/file.wav"), 0);
  EXPECT_EQ(sound.ReadWaveFile(folder_.Write("empty.wav", {}).c_str()), -1);
  // A folder where a file is expected: nothing to read, under either name.
  const std::string folder = folder_.Write("x", {}) + ".dir";
  for (const char* suffix : {".wav", ".ogg"}) {
    const std::string name = folder + suffix;
    // create_directory makes a folder under each name, so the load meets a directory where it
    // expects a file.
    ASSERT_TRUE(std::filesystem::create_directory(name));
    EXPECT_FALSE(sound.Load(name.c_str(), 100, false, 1)) << name;
    EXPECT_EQ(sound.FileData, nullptr) << name;
  }
}

// Writes, with Python's wave module, 0.1 s of a 440 Hz sine as 16-bit mono
// at 44.1 kHz to argv[1] and its bare samples to argv[1] + ".raw"; each later
// argument "TAG:TEXT" puts a chunk with that text before the data ("LIST" as
// an INFO comment, "bext" as a broadcast description, "JUNK" as that many
// zero bytes), each padded to an even length.
constexpr const char* WaveWithChunks = R"(
import math, struct, sys, wave
out = sys.argv[1]
frames = [round(12000 * math.sin(2 * math.pi * 440 * i / 44100)) for i in range(4410)]
pcm = struct.pack('<%dh' % len(frames), *frames)
with wave.open(out, 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(pcm)
open(out + '.raw', 'wb').write(pcm)

def chunk(tag, body):
    return tag + struct.pack('<I', len(body)) + body + b'\0' * (len(body) % 2)

extra = b''
for spec in sys.argv[2:]:
    tag, text = spec.split(':', 1)
    if tag == 'LIST':
        body = b'INFO' + chunk(b'ICMT', text.encode())
    elif tag == 'bext':
        body = text.encode().ljust(602, b'\0')
    elif tag == 'JUNK':
        body = bytes(int(text))
    else:
        body = text.encode()
    extra += chunk(tag.encode(), body)
whole = open(out, 'rb').read()
at = whole.index(b'data', 12)  # the wave module writes "fmt " and then "data"
whole = whole[:at] + extra + whole[at:]
open(out, 'wb').write(whole[:4] + struct.pack('<I', len(whole) - 8) + whole[8:])
)";

// Files other programs wrote, whose other chunks hold the bytes "data" or do
// not: the samples are those of the "data" chunk, compared with the bare
// samples the same program wrote.
TEST_F(TarnSoundTest, OtherChunksHoldingTheBytesDataDoNotMoveTheSamples) {
  // ffmpeg's lavfi sine for 0.1 s at 44.1 kHz mono: 4410 frames, or 8820 bytes of 16-bit samples.
  const std::string sine = "-f lavfi -i sine=frequency=440:duration=0.1:sample_rate=44100 -ac 1";
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y " + sine;
  // sox makes its sine from no input (-n). -R asks for repeatable output and -D turns dithering
  // off, so the WAV run and the raw run write the same samples.
  const std::string synth = "sox -R -D -n -r 44100 -c 1 -b 16 -e signed-integer";
  // The Python script is written into the test's folder and run from there with python3.
  const std::string script = folder_.Write("wave-with-chunks.py", Bytes(WaveWithChunks, WaveWithChunks + std::strlen(WaveWithChunks)));
  struct Case {
    const char* what;
    std::string wave;  // writes OUT
    std::string raw;   // writes OUT.raw, unless the wave command does
  };
  const Case cases[] = {
      {"ffmpeg, no title", ffmpeg + " -c:a pcm_s16le OUT", ffmpeg + " -f s16le OUT.raw"},
      {"ffmpeg, title 'My database song'", ffmpeg + " -c:a pcm_s16le -metadata title='My database song' OUT",
       ffmpeg + " -f s16le OUT.raw"},
      {"ffmpeg, title 'metadata test'", ffmpeg + " -c:a pcm_s16le -metadata title='metadata test' OUT",
       ffmpeg + " -f s16le OUT.raw"},
      {"ffmpeg, JUNK and a field recorder's bext",
       ffmpeg + " -c:a pcm_s16le -rf64 auto -write_bext 1 -metadata description='data from the field recorder' OUT",
       ffmpeg + " -f s16le OUT.raw"},
      {"ffmpeg, JUNK", ffmpeg + " -c:a pcm_s16le -rf64 auto OUT", ffmpeg + " -f s16le OUT.raw"},
      {"sox", synth + " OUT synth 0.1 sine 440", synth + " -t raw OUT.raw synth 0.1 sine 440"},
      {"wave module", "python3 " + script + " OUT", ""},
      {"wave module, LIST", "python3 " + script + " OUT 'LIST:metadata of the take'", ""},
      {"wave module, bext", "python3 " + script + " OUT 'bext:data from the field recorder'", ""},
      {"wave module, odd JUNK, bext and LIST",
       "python3 " + script + " OUT JUNK:3 'bext:data from the field recorder' 'LIST:My database song'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = (folder_ / "other.wav").string();
    // Every OUT, including the one in OUT.raw, becomes the quoted output path, so the raw file
    // lies beside the WAV as out + ".raw".
    auto expand = [&out](std::string command) {
      for (std::size_t at; (at = command.find("OUT")) != std::string::npos;) command.replace(at, 3, "'" + out + "'");
      return command;
    };
    ASSERT_TRUE(soundfiles::RunTool(expand(c.wave))) << "could not run " << c.wave;
    // The wave-module cases leave raw empty, because the script writes OUT.raw itself.
    if (!c.raw.empty()) {
      ASSERT_TRUE(soundfiles::RunTool(expand(c.raw))) << "could not run " << c.raw;
    }
    const Bytes samples = soundfiles::ReadBytes(out + ".raw");
    // 8820 bytes, 4410 frames of 16-bit mono: the length every case writes.
    ASSERT_EQ(samples.size(), 8820u);

    TarnSound sound;
    ASSERT_TRUE(sound.Load(out.c_str(), 100, false, 1));
    ASSERT_NE(sound.Format, nullptr);
    EXPECT_EQ(sound.Format->nChannels, 1);
    EXPECT_EQ(sound.Format->nSamplesPerSec, 44100u);
    EXPECT_EQ(sound.Format->wBitsPerSample, 16);
    ASSERT_EQ(sound.SampleBytes, 8820);
    // Compared byte for byte, so SampleData must start at the first sample and not at chunk bytes
    // before it.
    EXPECT_EQ(std::memcmp(sound.SampleData, samples.data(), samples.size()), 0) << "other bytes than the samples";
    // Heard: the sine from its first frame, with no chunk bytes before it.
    sound.Play();
    const std::vector<std::int16_t> heard = PlatformTest::PullSoundFrames(4500);
    for (int k = 0; k < 4410; ++k) {
      // Rebuilds a signed sample from its two little-endian bytes.
      const double sample = static_cast<std::int16_t>(samples[2 * k] | samples[2 * k + 1] << 8);
      ASSERT_NEAR(heard[2 * k], sample * Gain(-12), 1.0) << "frame " << k;
    }
    // Frame 4420 lies ten frames past the sample's last frame.
    EXPECT_EQ(heard[2 * 4420], 0) << "sounds past its end";
  }
}

// The bytes `mark` occur somewhere in `file`.
bool Holds(const Bytes& file, const std::string& mark) {
  // The string carries its own length, so a mark may hold zero bytes, as the sox mark does.
  const Bytes bytes(mark.begin(), mark.end());
  return std::search(file.begin(), file.end(), bytes.begin(), bytes.end()) != file.end();
}

// Offset of the first "fmt " chunk's body in a file another program wrote.
std::size_t FormatAt(const Bytes& file) {
  const std::string tag = "fmt ";
  // The body starts eight bytes past the tag, after the tag itself and the 32-bit length.
  return static_cast<std::size_t>(std::search(file.begin(), file.end(), tag.begin(), tag.end()) - file.begin()) + 8;
}

void Patch16(Bytes& file, std::size_t at, std::uint16_t value) {
  // Writes the value little-endian. at() throws rather than writing past the end of the file.
  file.at(at) = static_cast<std::uint8_t>(value);
  file.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// `$G` of the WAV files' cases: 0.5 s of 440 Hz on the left and 660 Hz on the
// right at 44.1 kHz, through ffmpeg's lavfi source.
const std::string Sines =
    "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=44100:d=0.5'";

// Runs a case's commands, each OUT replaced by the quoted path `out`; false
// when one could not be run.
bool RunWith(const std::string& out, std::string command) {
  // The commands hold pipes, so they run through sh -c, and the one timeout covers the whole
  // shell.
  for (std::size_t at; (at = command.find("OUT")) != std::string::npos;) command.replace(at, 3, "'" + out + "'");
  return soundfiles::RunTool("sh -c \"" + command + "\"");
}

// WAV files written by other programs in the layouts they write where a
// length cannot be known in advance or does not fit 32 bits, or where a
// channel layout is named: each plays sample for sample what the same
// program writes as bare samples, in the format it was written in.
TEST_F(TarnSoundTest, WaveFilesOtherProgramsWriteInOtherLayoutsPlaySampleForSample) {
  // sox from no input: stereo, 16-bit, at 44.1 kHz, repeatable and without dither like the other
  // sox command.
  const std::string sox = "sox -V1 -R -D -n -r 44100 -c 2 -b 16 -e signed-integer";
  // Four 0xFF bytes: a 32-bit length of -1, as a writer leaves it when it cannot know the length.
  const std::string minus1("\xFF\xFF\xFF\xFF", 4);
  // A "fmt " chunk of 40 bytes whose format tag is 0xFFFE little-endian. This is the extensible
  // form, as ExtensibleBody builds it.
  const std::string extensible("fmt \x28\0\0\0\xFE\xFF", 10);
  struct Case {
    const char* what;
    std::string wave;  // writes OUT
    std::string raw;   // writes OUT.raw
    std::vector<std::string> marks;  // bytes the file holds: the layout it is
    int channels, bits, rate;
    std::function<void(Bytes&)> edit;  // of the file, before it is loaded
  };
  // Turns the first four bytes from RF64 into BW64. The RF64 mark then cannot be checked, so that
  // case lists only the rest.
  const auto bw64 = [](Bytes& file) { std::memcpy(file.data(), "BW64", 4); };
  const std::string title = " -metadata title='My database song'";
  const Case cases[] = {
      {"ffmpeg to a pipe", Sines + " -c:a pcm_s16le -f wav - | cat > OUT", Sines + " -f s16le OUT.raw",
       {"RIFF" + minus1, "data" + minus1}, 2, 16, 44100, nullptr},
      {"ffmpeg to a pipe, with a title holding 'data'", Sines + title + " -c:a pcm_s16le -f wav - | cat > OUT",
       Sines + " -f s16le OUT.raw", {"data" + minus1, "My database song"}, 2, 16, 44100, nullptr},
      {"ffmpeg to a pipe, 8-bit mono", Sines + " -ac 1 -c:a pcm_u8 -f wav - | cat > OUT",
       Sines + " -ac 1 -f u8 OUT.raw", {"data" + minus1}, 1, 8, 44100, nullptr},
      {"sox to a pipe", sox + " -t wav - synth 0.5 sine 440 sine 660 | cat > OUT",
       sox + " -t raw OUT.raw synth 0.5 sine 440 sine 660", {std::string("data\0\xF0\xFF\x7F", 8)}, 2, 16, 44100,
       nullptr},
      {"ffmpeg RF64", Sines + " -c:a pcm_s16le -rf64 always OUT", Sines + " -f s16le OUT.raw",
       {"RF64" + minus1 + "WAVEds64", "data" + minus1}, 2, 16, 44100, nullptr},
      {"ffmpeg RF64, with a title holding 'data'", Sines + title + " -c:a pcm_s16le -rf64 always OUT",
       Sines + " -f s16le OUT.raw", {"RF64" + minus1 + "WAVEds64", "My database song"}, 2, 16, 44100, nullptr},
      {"ffmpeg RF64 as BW64, with a title holding 'data'", Sines + title + " -c:a pcm_s16le -rf64 always OUT",
       Sines + " -f s16le OUT.raw", {minus1 + "WAVEds64", "My database song"}, 2, 16, 44100, bw64},
      {"ffmpeg extensible, 16-bit stereo", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_s16le OUT",
       Sines + " -ac 2 -channel_layout DL+DR -f s16le OUT.raw", {extensible}, 2, 16, 44100, nullptr},
      {"ffmpeg extensible, 8-bit stereo", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_u8 OUT",
       Sines + " -ac 2 -channel_layout DL+DR -f u8 OUT.raw", {extensible}, 2, 8, 44100, nullptr},
      {"ffmpeg extensible, 16-bit mono", Sines + " -ac 1 -channel_layout FL -c:a pcm_s16le OUT",
       Sines + " -ac 1 -channel_layout FL -f s16le OUT.raw", {extensible}, 1, 16, 44100, nullptr},
      {"ffmpeg extensible, 8-bit mono", Sines + " -ac 1 -channel_layout FL -c:a pcm_u8 OUT",
       Sines + " -ac 1 -channel_layout FL -f u8 OUT.raw", {extensible}, 1, 8, 44100, nullptr},
      {"ffmpeg extensible, 16-bit stereo at 96 kHz", Sines + " -ar 96000 -c:a pcm_s16le OUT",
       Sines + " -ar 96000 -f s16le OUT.raw", {extensible}, 2, 16, 96000, nullptr},
      {"ffmpeg extensible in RF64", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_s16le -rf64 always OUT",
       Sines + " -ac 2 -channel_layout DL+DR -f s16le OUT.raw", {"RF64" + minus1 + "WAVEds64", extensible}, 2, 16,
       44100, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = (folder_ / "other.wav").string();
    // Both commands must run. A missing tool fails the case rather than skipping it.
    ASSERT_TRUE(RunWith(out, c.wave)) << "could not run " << c.wave;
    ASSERT_TRUE(RunWith(out, c.raw)) << "could not run " << c.raw;
    Bytes file = soundfiles::ReadBytes(out);
    // The marks check that the tool wrote the layout the case is named for. If a tool's output
    // changes, the case fails here instead of passing on another layout.
    for (const std::string& mark : c.marks) ASSERT_TRUE(Holds(file, mark)) << "not the layout meant";
    // An edit, where given, is written back over OUT before the load.
    if (c.edit) {
      c.edit(file);
      folder_.Write("other.wav", file);
    }
    const Bytes samples = soundfiles::ReadBytes(out + ".raw");
    const int block = c.channels * c.bits / 8;
    // Half a second: rate / 2 frames of `block` bytes. For 16-bit stereo at 44.1 kHz that is 22050
    // × 4 = 88200 bytes.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.rate / 2 * block));

    TarnSound sound;
    // ADD_FAILURE and continue, so one refused layout does not hide the results of the later
    // cases.
    if (!sound.Load(out.c_str(), 100, false, 1)) {
      ADD_FAILURE() << "refused";
      continue;
    }
    WAVEFORMATEX f{};
    ASSERT_EQ(sound.Voices[0]->GetFormat(&f, sizeof(f), nullptr), DS_OK);
    // Whatever the file's tag, extensible included, the voice is made as plain PCM with the file's
    // channels, bits and rate.
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nSamplesPerSec, static_cast<DWORD>(c.rate));
    EXPECT_EQ(f.nBlockAlign, block);
    EXPECT_EQ(sound.SampleBytes, static_cast<int>(samples.size()));
    // A wrong length stops the case here, so memcmp never reads past the shorter buffer.
    if (sound.SampleBytes != static_cast<int>(samples.size())) continue;
    EXPECT_EQ(std::memcmp(sound.SampleData, samples.data(), samples.size()), 0) << "other bytes than the samples";
    // Only at the output's rate do heard frames line up one to one with file frames. A case at
    // another rate, such as 96 kHz, is checked by its bytes alone.
    if (c.rate != PlatformTest::SoundOutputRate) continue;
    // Heard: both sides, from the first frame, with no chunk bytes before it.
    sound.Play();
    const int frames = c.rate / 2;
    const std::vector<std::int16_t> heard = PlatformTest::PullSoundFrames(frames + 100);
    auto sample = [&](int k, int channel) -> double {
      // For mono, both output sides carry the one sample. 8-bit samples are unsigned, so 200
      // becomes (200 - 128) × 256 = 18432 on the 16-bit scale.
      const std::uint8_t* at = samples.data() + k * block + (c.channels == 2 ? channel : 0) * (c.bits / 8);
      if (c.bits == 8) return (at[0] - 128) * 256.0;
      return static_cast<std::int16_t>(at[0] | at[1] << 8);
    };
    for (int k = 0; k < frames; ++k) {
      ASSERT_NEAR(heard[2 * k], sample(k, 0) * Gain(-12), 1.0) << "left of frame " << k;
      ASSERT_NEAR(heard[2 * k + 1], sample(k, 1) * Gain(-12), 1.0) << "right of frame " << k;
    }
    // The check starts ten frames past the end, leaving room for the mixer's last frames.
    for (int k = frames + 10; k < frames + 100; ++k) ASSERT_EQ(heard[2 * k], 0) << "sounds past its end";
  }
}

// Files other programs wrote that the voices cannot play, or whose lengths
// cannot be known: refused, with nothing held and nothing heard.
TEST_F(TarnSoundTest, WaveLayoutsTheVoicesCannotPlayAreRefused) {
  const std::string title = " -metadata title='My database song'";
  const struct {
    const char* what;
    std::string wave;  // writes OUT
    std::function<void(Bytes&)> edit;
  } cases[] = {
      {"extensible, 32-bit float", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_f32le OUT", nullptr},
      {"extensible, 24-bit PCM", Sines + " -c:a pcm_s24le OUT", nullptr},
      {"extensible, 8-bit mu-law", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_mulaw OUT", nullptr},
      {"extensible, 32-bit PCM from sox to a pipe", "sox -V1 -R -D -n -t wav - synth 0.1 sine 440 | cat > OUT",
       nullptr},
      {"extensible, 12 valid bits of 16", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_s16le OUT",
       [](Bytes& file) { Patch16(file, FormatAt(file) + 18, 12); }},
      {"extensible, 8 valid bits of 16", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_s16le OUT",
       [](Bytes& file) { Patch16(file, FormatAt(file) + 18, 8); }},
      {"extensible, cbSize 0", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_s16le OUT",
       [](Bytes& file) { Patch16(file, FormatAt(file) + 16, 0); }},
      {"extensible, cbSize 21", Sines + " -ac 2 -channel_layout DL+DR -c:a pcm_s16le OUT",
       [](Bytes& file) { Patch16(file, FormatAt(file) + 16, 21); }},
      // A "data" that a search would find lies in the title.
      {"RF64 to a pipe: its ds64 lengths are 0", Sines + title + " -c:a pcm_s16le -rf64 always -f wav - | cat > OUT",
       nullptr},
      {"RF64 without its ds64", Sines + title + " -c:a pcm_s16le -rf64 always OUT",
       [](Bytes& file) { std::memcpy(file.data() + 12, "JUNK", 4); }},
      {"BW64 without its ds64", Sines + title + " -c:a pcm_s16le -rf64 always OUT",
       [](Bytes& file) {
         // Renames the header to BW64 and the chunk at offset 12, just after "WAVE", from ds64 to
         // JUNK, so the file gives no 64-bit lengths.
         std::memcpy(file.data(), "BW64", 4);
         std::memcpy(file.data() + 12, "JUNK", 4);
       }},
  };
  // One sound for all cases. Each refusal must leave no voices, no file data and no format, and
  // the 2000 pulled frames must be silent on both sides.
  TarnSound sound;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = (folder_ / "other.wav").string();
    ASSERT_TRUE(RunWith(out, c.wave)) << "could not run " << c.wave;
    if (c.edit) {
      Bytes file = soundfiles::ReadBytes(out);
      c.edit(file);
      folder_.Write("other.wav", file);
    }
    // Two voices are asked for, and none may be made.
    EXPECT_FALSE(sound.Load(out.c_str(), 100, false, 2));
    EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0);
    EXPECT_EQ(sound.FileData, nullptr);
    EXPECT_EQ(sound.Format, nullptr);
    sound.Play();
    EXPECT_FALSE(sound.IsPlaying());
    const std::vector<std::int16_t> heard = PlatformTest::PullSoundFrames(2000);
    // The count of zeros must equal the size, so every value on both sides is silent.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), static_cast<long>(heard.size())) << "heard";
  }
}

// A file the walk cannot follow (a chunk runs past the end, or "data" comes
// before "fmt "), with the bytes "fmt " first inside an earlier chunk: the
// search starts again from the file's start, so the format is those bytes'
// and not the chunk the walk had reached.
TEST_F(TarnSoundTest, AFileTheWalkCannotFollowIsSearchedFromItsStart) {
  const Bytes tone = Samples16({100, 200, 300, 400, 500, 600});
  // inner holds the first "fmt " bytes in the file, inside LIST: 8-bit mono at 22050 Hz. real is
  // the chunk the walk reaches: 16-bit stereo at 44100 Hz. The search must take inner.
  const Bytes inner = Chunk("fmt ", FormatBody(1, 22050, 8));
  const Bytes real = Chunk("fmt ", FormatBody(2, 44100, 16));
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a chunk running past the end",
       Riff({Chunk("LIST", inner), real, Chunk("JUNK", {1, 2, 3, 4}, 100000), Chunk("data", tone)})},
      {"data before the real fmt", Riff({Chunk("LIST", inner), Chunk("data", tone), real})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TarnSound sound;
    // Read as 8-bit mono, tone's 12 bytes are 12 frames.
    ASSERT_TRUE(sound.Load(folder_.Write("searched.wav", c.file).c_str(), 100, false, 1));
    ASSERT_NE(sound.Format, nullptr);
    EXPECT_EQ(sound.Format->nSamplesPerSec, 22050u);
    WAVEFORMATEX f{};
    ASSERT_EQ(sound.Voices[0]->GetFormat(&f, sizeof(f), nullptr), DS_OK);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.wBitsPerSample, 8);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    ASSERT_EQ(sound.SampleBytes, 12);
    EXPECT_EQ(std::memcmp(sound.SampleData, tone.data(), tone.size()), 0);
  }
}

TEST_F(TarnSoundTest, ParseWaveChunksTakesTheFirstFmtAndTheFirstData) {
  TarnSound sound;
  // Two chunks of each kind. The first fmt is 8-bit mono at 8000 Hz, and the first data chunk is
  // five bytes.
  Bytes file = Riff({Chunk("fmt ", FormatBody(1, 8000, 8)), Chunk("fmt ", FormatBody(2, 44100, 16)),
                     Chunk("data", {1, 2, 3, 4, 5}), Chunk("data", {9, 9})});
  file.resize(file.size() + 1024);  // as ReadWaveFile leaves it
  const int size = static_cast<int>(file.size()) - 1024;
  // Returns the data length. The size passed leaves out the 1024 spare bytes at the end.
  EXPECT_EQ(sound.ParseWaveChunks(file.data(), size), 5);
  ASSERT_NE(sound.Format, nullptr);
  EXPECT_EQ(sound.Format->nSamplesPerSec, 8000u);
  EXPECT_EQ(sound.SampleData[0], 1);
  // Five bytes cannot hold the RIFF header, so the call returns -1 and the format found by the
  // earlier call is cleared.
  EXPECT_EQ(sound.ParseWaveChunks(file.data(), 5), -1);
  EXPECT_EQ(sound.Format, nullptr);
  // On a little-endian host the conversion leaves the value as it is.
  EXPECT_EQ(TarnSound::FromLittleEndian(0x12345678u), 0x12345678u);
}

// ---- Failures of the layer -----------------------------------------------------

TEST_F(TarnSoundTest, FailedVoiceCreationOrLockReleasesEverything) {
  const std::string wav = folder_.Write("tone.wav", soundfiles::Wave16(1, 44100, {1, 2, 3, 4}));
  // The same failures are tried on a WAV and on an Ogg, whose sample is decoded before the voices
  // are filled.
  const std::string ogg =
      folder_.Write("tone.ogg", soundfiles::EncodeOgg(1, 22050, soundfiles::Sine(1, 22050, 2000, 440, 0.5)));
  const struct {
    const char* what;
    int creations, locks;
  } cases[] = {{"third creation", 2, -1}, {"first creation", 0, -1}, {"every lock", -1, 0},
               {"first filling lock", -1, 1}, {"second filling lock", -1, 3}};
  TarnSound sound;
  for (const std::string& name : {wav, ogg}) {
    for (const auto& c : cases) {
      // -1 turns each failure off; the other values pick the failing call as the case names say.
      // Both are turned off again right after the load, so the checks and the next load run
      // without them.
      PlatformTest::FailSoundBufferCreation(c.creations);
      PlatformTest::FailSoundBufferLock(c.locks);
      // Three voices, so a failure at the third creation comes after two voices already exist, and
      // those must be released too.
      const bool loaded = sound.Load(name.c_str(), 100, false, 3);
      PlatformTest::FailSoundBufferCreation(-1);
      PlatformTest::FailSoundBufferLock(-1);
      EXPECT_FALSE(loaded) << name << ": " << c.what;
      EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0) << name << ": " << c.what;
      EXPECT_EQ(sound.FileData, nullptr) << name << ": " << c.what;
      EXPECT_EQ(sound.Format, nullptr) << name << ": " << c.what;
    }
  }
}

TEST_F(TarnSoundTest, LostVoicesAreRestoredAndRefilledAtThePlayThatFindsThem) {
  // Two voices, each holding 500 frames at 4000.
  auto sound = Constant(4000, 500, false, 2);
  PlatformTest::LoseSoundBuffers();
  sound->Play();  // voice 1: lost, restored, not played
  EXPECT_FALSE(sound->IsPlaying());
  sound->Play();  // voice 0
  // The level heard is the sample's, so the restored voice was refilled and not left with whatever
  // its memory held.
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(10);
  EXPECT_NEAR(out[0], 4000 * Gain(-12), 1.0) << "refilled from the sample";

  PlatformTest::LoseSoundBuffers();
  PlatformTest::FailSoundBufferRestore(true);
  // With restore failing, each play finds a lost voice and plays nothing, while both voices are
  // kept.
  for (int i = 0; i < 3; ++i) {
    sound->Play();
    EXPECT_FALSE(sound->IsPlaying());
  }
  EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 2) << "kept while their memory cannot be had";
  PlatformTest::FailSoundBufferRestore(false);
  // The first play after restoring works only restores its voice, as at the start of the test; the
  // second play sounds.
  sound->Play();
  sound->Play();
  EXPECT_TRUE(sound->IsPlaying());

  // Refilling fails: the voices go.
  PlatformTest::LoseSoundBuffers();
  // A failed lock while refilling a restored voice releases all voices and the file data, after
  // which every play is silent.
  PlatformTest::FailSoundBufferLock(0);
  sound->Play();
  PlatformTest::FailSoundBufferLock(-1);
  EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0);
  EXPECT_EQ(sound->FileData, nullptr);
  sound->Play();
  EXPECT_FALSE(sound->IsPlaying());
}

// ---- Ogg Vorbis -----------------------------------------------------------------

// Streams made by oggenc. The layer's voices hold one or two channels, so a
// stream of more is refused there, its format built all the same.
TEST_F(TarnSoundTest, OggVorbisDecodesToSixteenBitPcm) {
  const struct {
    int channels, rate, frames;
    bool loads;
  } cases[] = {{1, 22050, 11025, true}, {2, 44100, 8000, true}, {2, 48000, 9600, true},
               {3, 44100, 4410, false}, {6, 48000, 4800, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
    TarnSound sound;
    // 441 Hz at half amplitude, encoded by oggenc from 16-bit samples.
    const Bytes file = soundfiles::Oggenc(c.channels, c.rate, soundfiles::Sine(c.channels, c.rate, c.frames, 441, 0.5));
    ASSERT_FALSE(file.empty()) << "oggenc made nothing";
    const std::string name = folder_.Write("tone.ogg", file);
    ASSERT_EQ(sound.Load(name.c_str(), 100, false, 2), c.loads);
    // OggFormat holds the stream's channels and rate even when the voices are refused, as the 3-
    // and 6-channel cases check.
    EXPECT_EQ(sound.OggFormat.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(sound.OggFormat.nChannels, c.channels);
    EXPECT_EQ(sound.OggFormat.nSamplesPerSec, static_cast<DWORD>(c.rate));
    EXPECT_EQ(sound.OggFormat.nAvgBytesPerSec, static_cast<DWORD>(c.rate * c.channels * 2));
    EXPECT_EQ(sound.OggFormat.nBlockAlign, c.channels * 2);
    EXPECT_EQ(sound.OggFormat.wBitsPerSample, 16);
    EXPECT_EQ(sound.OggFormat.cbSize, 20);
    const auto& requests = PlatformTest::SoundBufferRequests();
    ASSERT_FALSE(requests.empty());
    // The last request carries a copy of the format equal to OggFormat byte for byte. For 3 and 6
    // channels that request was not made, and the load is undone.
    EXPECT_EQ(std::memcmp(&requests.back().format, &sound.OggFormat, sizeof(WAVEFORMATEX)), 0);
    if (!c.loads) {
      EXPECT_FALSE(requests.back().made);
      EXPECT_EQ(sound.Format, nullptr);
      EXPECT_EQ(sound.FileData, nullptr);
      EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0);
      continue;
    }
    ASSERT_EQ(sound.Format, &sound.OggFormat);
    // Decoded to 16 bits: frames × channels × 2 bytes, for example 11025 × 1 × 2 = 22050.
    // SampleData points at the start of the decoded buffer held in FileData.
    EXPECT_EQ(sound.SampleBytes, c.frames * c.channels * 2);
    EXPECT_EQ(sound.SampleData, sound.FileData.get());
    ExpectVoiceRequests(sound, 2);
    sound.Play();
    const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(4410);
    int peak = 0;
    int rising = 0;
    for (std::size_t k = 1; k < 4410; ++k) {
      peak = std::max(peak, std::abs(static_cast<int>(out[2 * k])));
      if (out[2 * k - 2] < 0 && out[2 * k] >= 0) ++rising;
    }
    // Amplitude 0.5 is about 16384. The tolerance of 1500 leaves room for the lossy codec.
    EXPECT_NEAR(peak, 16384 * Gain(-12), 1500);
    EXPECT_NEAR(rising, 44, 2);  // 441 Hz at every rate
    // The whole stream plays, and no more: its length at the output's rate.
    const int length = static_cast<int>(static_cast<long>(c.frames) * PlatformTest::SoundOutputRate / c.rate);
    PlatformTest::PullSoundFrames(length - 4410 - 20);
    EXPECT_TRUE(sound.IsPlaying());
    PlatformTest::PullSoundFrames(40);
    EXPECT_FALSE(sound.IsPlaying());
    // Unload clears Format for an Ogg as well.
    sound.Unload();
    EXPECT_EQ(sound.Format, nullptr);
  }
}

// Links of their own serial numbers, made by oggenc or ffmpeg, joined as cat
// joins files: every link plays in the first link's format, a later link of
// another channel count or rate converted to it, so each keeps its length and
// its pitch; the sample ends before a link of more channels than two.
TEST_F(TarnSoundTest, AChainedOggPlaysEveryLinkInTheFormatOfTheFirst) {
  struct Link {
    bool ffmpeg;  // else oggenc
    int channels, rate, frames;
    double hz, amplitude;
  };
  const struct {
    const char* what;
    std::vector<Link> links;
    std::size_t kept;  // links heard
  } cases[] = {
      {"two mono links", {{false, 1, 22050, 11025, 441, 0.5}, {false, 1, 22050, 4410, 882, 0.25}}, 2},
      {"stereo, then mono at another rate",
       {{false, 2, 44100, 8000, 441, 0.5}, {false, 1, 22050, 11025, 882, 0.25}}, 2},
      {"ffmpeg: stereo at 44.1 kHz, then mono at 22.05 kHz",
       {{true, 2, 44100, 66150, 440, 0.125}, {true, 1, 22050, 33075, 440, 0.125}}, 2},
      {"ffmpeg: mono at 22.05 kHz, then stereo at 44.1 kHz",
       {{true, 1, 22050, 33075, 440, 0.125}, {true, 2, 44100, 66150, 660, 0.125}}, 2},
      {"mono, stereo at another rate, mono again",
       {{false, 1, 44100, 8820, 441, 0.5}, {false, 2, 22050, 4410, 882, 0.5}, {false, 1, 44100, 8820, 441, 0.25}},
       3},
      {"stereo, then three channels, then mono",
       {{false, 2, 44100, 8820, 441, 0.5}, {false, 3, 44100, 8820, 882, 0.5}, {false, 1, 44100, 8820, 441, 0.5}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes chain;
    // ++serial gives the links serials 1, 2 and 3, a different one for each link.
    int serial = 0;
    for (const Link& link : c.links) {
      const Bytes part =
          link.ffmpeg ? soundfiles::FfmpegOgg(link.channels, link.rate, double(link.frames) / link.rate, link.hz, ++serial)
                      : soundfiles::Oggenc(link.channels, link.rate,
                                           soundfiles::Sine(link.channels, link.rate, link.frames, link.hz, link.amplitude),
                                           ++serial);
      ASSERT_FALSE(part.empty()) << (link.ffmpeg ? "ffmpeg" : "oggenc") << " made nothing";
      chain.insert(chain.end(), part.begin(), part.end());
    }
    const Link& first = c.links.front();
    TarnSound sound;
    ASSERT_TRUE(sound.Load(folder_.Write("chain.ogg", chain).c_str(), 100, false, 1));
    // The sample takes the first link's channels and rate.
    EXPECT_EQ(sound.OggFormat.nChannels, first.channels);
    EXPECT_EQ(sound.OggFormat.nSamplesPerSec, static_cast<DWORD>(first.rate));
    // Each link's length at the first link's rate, then at the output's.
    std::vector<int> frames;
    for (std::size_t i = 0; i < c.kept; ++i) {
      const Link& link = c.links[i];
      // Each kept link's frames at the first link's rate, rounded up. 11025 frames at 22050 Hz
      // after a 44.1 kHz first link become (11025 × 44100 + 22049) / 22050 = 22050.
      frames.push_back(static_cast<int>((static_cast<long>(link.frames) * first.rate + link.rate - 1) / link.rate));
    }
    int total = 0;
    for (int f : frames) total += f;
    // Only the kept links count. In the three-channel case, that is only the first link's 8820
    // frames.
    EXPECT_EQ(sound.SampleBytes, total * first.channels * 2);
    ExpectVoiceRequests(sound, 1);

    sound.Play();
    // Taken as a whole number of output frames per sample frame, for example 2 for a 22050 Hz
    // first link at a 44.1 kHz output.
    const int scale = PlatformTest::SoundOutputRate / first.rate;
    const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(total * scale + 100);
    int start = 0;
    for (std::size_t i = 0; i < c.kept; ++i) {
      SCOPED_TRACE("link " + std::to_string(i + 1));
      const Link& link = c.links[i];
      // Each link is measured in its own span of output, leaving out 300 frames at either edge
      // where one link turns into the next.
      const int from = start + 300, to = start + frames[i] * scale - 300;
      start += frames[i] * scale;
      int peak = 0, rising = 0, apart = 0;
      for (int k = from; k < to; ++k) {
        peak = std::max(peak, std::abs(static_cast<int>(out[2 * k])));
        if (out[2 * k - 2] < 0 && out[2 * k] >= 0) ++rising;
        // apart is the largest difference between left and right. The first link's layout decides
        // the sides, and a later link of another channel count is converted to it.
        apart = std::max(apart, std::abs(out[2 * k] - out[2 * k + 1]));
      }
      // Amplitude 0.125 is about 4096 before the gain; 1500 covers the codec and the conversion.
      EXPECT_NEAR(peak, 32767 * link.amplitude * Gain(-12), 1500);
      // Rising crossings expected over the span: hz × span length / output rate.
      EXPECT_NEAR(rising, link.hz * (to - from) / PlatformTest::SoundOutputRate, 2) << "its pitch";
      EXPECT_LE(apart, 300) << "the same on both sides";
    }
    // From 20 frames after the last kept link, nothing sounds. A three-channel link ends the
    // sample.
    for (int k = total * scale + 20; k < total * scale + 100; ++k) ASSERT_EQ(out[2 * k], 0) << "sounds past its end";
  }
}

// A stereo link after a mono first link is heard as the average of its two
// sides, which differ here (441 Hz on the left, 882 Hz at half the amplitude
// on the right), compared sample for sample with what oggdec decodes of each
// link alone.
TEST_F(TarnSoundTest, AStereoLinkAfterAMonoFirstLinkIsHeardAsTheAverageOfItsSides) {
  const int rate = 44100, frames = 8820;
  std::vector<float> sides;
  for (int i = 0; i < frames; ++i) {
    // Left is 441 Hz at 0.5 and right is 882 Hz at 0.25, interleaved.
    sides.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 441 * i / rate)));
    sides.push_back(static_cast<float>(0.25 * std::sin(2 * M_PI * 882 * i / rate)));
  }
  // Serials 1 and 2, so the joined bytes form a chain of two links.
  const Bytes mono = soundfiles::Oggenc(1, rate, soundfiles::Sine(1, rate, frames, 441, 0.5), 1);
  const Bytes stereo = soundfiles::Oggenc(2, rate, sides, 2);
  ASSERT_FALSE(mono.empty() || stereo.empty()) << "oggenc made nothing";
  const Bytes monoPcm = soundfiles::Oggdec(mono);
  const Bytes stereoPcm = soundfiles::Oggdec(stereo);
  // oggdec must give exactly the frames encoded: 8820 × 2 bytes for mono and 8820 × 4 bytes for
  // stereo.
  ASSERT_EQ(monoPcm.size(), static_cast<std::size_t>(frames * 2)) << "oggdec";
  ASSERT_EQ(stereoPcm.size(), static_cast<std::size_t>(frames * 4)) << "oggdec";
  auto word = [](const Bytes& pcm, std::size_t i) -> double {
    return static_cast<std::int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
  };
  std::vector<double> expected;
  // expected holds the mono link's decoded samples, then, for each stereo frame, the mean of its
  // two sides.
  for (int k = 0; k < frames; ++k) expected.push_back(word(monoPcm, k));
  double apart = 0;
  for (int k = 0; k < frames; ++k) {
    const double left = word(stereoPcm, 2 * k), right = word(stereoPcm, 2 * k + 1);
    apart = std::max(apart, std::abs(left - right));
    expected.push_back((left + right) / 2);
  }
  // The sides are more than 10000 apart, so hearing only one side would not match the average.
  ASSERT_GT(apart, 10000) << "the sides differ";

  Bytes chain = mono;
  chain.insert(chain.end(), stereo.begin(), stereo.end());
  TarnSound sound;
  ASSERT_TRUE(sound.Load(folder_.Write("chain.ogg", chain).c_str(), 100, false, 1));
  EXPECT_EQ(sound.OggFormat.nChannels, 1);
  // Two links of 8820 mono frames, 2 bytes each.
  ASSERT_EQ(sound.SampleBytes, 2 * frames * 2);
  for (int k = 0; k < 2 * frames; ++k) {
    const double sample = static_cast<std::int16_t>(sound.SampleData[2 * k] | sound.SampleData[2 * k + 1] << 8);
    // The tolerance of 0.5 allows the average to be rounded. The heard check allows 1.5 for the
    // gain's rounding as well.
    ASSERT_NEAR(sample, expected[k], 0.5) << "frame " << k;
  }
  sound.Play();
  // The sample is at 44100 Hz, the rate at which the heard frames are compared one to one.
  const std::vector<std::int16_t> heard = PlatformTest::PullSoundFrames(2 * frames);
  for (int k = 0; k < 2 * frames; ++k) {
    ASSERT_NEAR(heard[2 * k], expected[k] * Gain(-12), 1.5) << "left of frame " << k;
    ASSERT_NEAR(heard[2 * k + 1], expected[k] * Gain(-12), 1.5) << "right of frame " << k;
  }
}

// A file that changes between the two decoding passes: longer at the first,
// shorter at the second. The voices hold what the second pass decoded.
TEST_F(TarnSoundTest, ASecondPassShorterThanTheFirstPlaysOnlyWhatItDecoded) {
  // Both files are mono at 22050 Hz: 22050 frames and 5000 frames.
  const int longFrames = 22050, shortFrames = 5000;
  const Bytes longer = soundfiles::Oggenc(1, 22050, soundfiles::Sine(1, 22050, longFrames, 441, 0.5));
  const Bytes shorter = soundfiles::Oggenc(1, 22050, soundfiles::Sine(1, 22050, shortFrames, 441, 0.5));
  ASSERT_FALSE(longer.empty() || shorter.empty()) << "oggenc made nothing";
  const std::string file = folder_.Write("changing.ogg", longer);
  // The second opening finds the file rewritten, shorter.
  int openings = 0;
  // The hook runs before each opening of a file for reading. The second opening, the second
  // decoding pass, finds the shorter file.
  PlatformTest::BeforeOpeningForReading([&] {
    if (++openings == 2) folder_.Write("changing.ogg", shorter);
  });
  TarnSound sound;
  const bool loaded = sound.Load(file.c_str(), 100, false, 2);
  // The hook is removed before the asserts, so a failure does not leave it in place for later
  // tests.
  PlatformTest::BeforeOpeningForReading(nullptr);
  ASSERT_EQ(openings, 2) << "one opening a decoding pass";
  ASSERT_TRUE(loaded);
  // 5000 frames of 16-bit mono make 10000 bytes, not the longer file's length.
  EXPECT_EQ(sound.SampleBytes, shortFrames * 2);
  ExpectVoiceRequests(sound, 2);
  sound.Play();
  // At 22050 Hz each frame is two output frames, so the sample ends at output frame 10000. 20
  // frames before that it still plays; 20 after, it does not.
  PlatformTest::PullSoundFrames(shortFrames * 2 - 20);
  EXPECT_TRUE(sound.IsPlaying());
  PlatformTest::PullSoundFrames(40);
  EXPECT_FALSE(sound.IsPlaying()) << "played past what the second pass decoded";
}

TEST_F(TarnSoundTest, DamagedOggLoadsWhatDecodesAndRefusedOggIsClosed) {
  // One second of 300 Hz at 22050 Hz, encoded with a page for every packet, so a cut leaves the
  // earlier pages whole.
  const Bytes whole = soundfiles::EncodeOgg(1, 22050, soundfiles::Sine(1, 22050, 22050, 300, 0.5));
  TarnSound sound;
  // The set-up headers fill the first half or so; cut into the audio pages.
  const std::size_t cut = whole.size() * 8 / 10;
  Bytes half(whole.begin(), whole.begin() + static_cast<long>(cut));
  ASSERT_TRUE(sound.Load(folder_.Write("half.ogg", half).c_str(), 100, false, 1));
  // Some, but not all, of the stream decodes: between 0 and 44100 bytes.
  EXPECT_GT(sound.SampleBytes, 0);
  EXPECT_LT(sound.SampleBytes, 22050 * 2);

  Bytes garbage = whole;
  // From the cut on, every seventh byte is flipped. The load still succeeds and holds no more than
  // the whole stream.
  for (std::size_t i = cut; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
  EXPECT_TRUE(sound.Load(folder_.Write("garbled.ogg", garbage).c_str(), 100, false, 1));
  EXPECT_LE(sound.SampleBytes, 22050 * 2);

  // Counted before the refused loads, so the count after shows whether any refused stream left its
  // file open.
  const int before = OpenFiles();
  const struct {
    const char* what;
    Bytes file;
  } refused[] = {
      {"not ogg", soundfiles::Wave16(1, 44100, {1, 2, 3, 4})},
      {"headers only", Bytes(whole.begin(), whole.begin() + 60)},
      {"empty", {}},
  };
  // Each refused load must leave no voices and no format.
  for (const auto& r : refused) {
    EXPECT_FALSE(sound.Load(folder_.Write("bad.ogg", r.file).c_str(), 100, false, 1)) << r.what;
    EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0) << r.what;
    EXPECT_EQ(sound.Format, nullptr) << r.what;
  }
  // A name with no file behind it is refused too.
  EXPECT_FALSE(sound.Load("/no/such/sound.ogg", 100, false, 1));
  EXPECT_EQ(OpenFiles(), before) << "a refused stream is still closed";
}

}  // namespace
