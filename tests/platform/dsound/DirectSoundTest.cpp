// The DirectSound layer through the manual output: buffer creation checks,
// the two-part lock, and what the mixer makes of volume, pan, rate, looping
// and several voices at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/Testing.h"

namespace {

WAVEFORMATEX Pcm(int channels, int rate, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = static_cast<WORD>(bits);
  return f;
}

constexpr DWORD VoiceFlags =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;

double Gain(double hundredths) { return std::pow(10.0, hundredths / 2000.0); }

class DirectSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSound();
    PlatformTest::UseManualSoundOutput(true);
    ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    if (device_) device_->Release();
    EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0);
    EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);
    PlatformTest::ResetSound();
  }

  // A buffer holding `bytes` of the given format, filled with `fill`.
  IDirectSoundBuffer* Make(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& fill,
                           DWORD flags = VoiceFlags) {
    WAVEFORMATEX f = format;
    DSBUFFERDESC d{};
    d.dwSize = DSBUFFERDESC1_SIZE;
    d.dwFlags = flags;
    d.dwBufferBytes = static_cast<DWORD>(fill.size());
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    buffers_.push_back(b);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memcpy(p1, fill.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    return b;
  }

  // 16-bit samples as bytes.
  static std::vector<std::uint8_t> Bytes16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
  }

  IDirectSound* device_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};

TEST_F(DirectSoundTest, CreateSoundBufferRefusesNonsense) {
  struct Case {
    const char* what;
    DWORD size;
    DWORD flags;
    DWORD bytes;
    WAVEFORMATEX format;
    bool noFormat;
    HRESULT expected;
  };
  WAVEFORMATEX odd = Pcm(2, 22050, 16);
  odd.nBlockAlign = 3;
  WAVEFORMATEX adpcm = Pcm(1, 22050, 16);
  adpcm.wFormatTag = 2;
  const Case cases[] = {
      {"short form", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, Pcm(1, 22050, 16), false, DS_OK},
      {"full form", DSBUFFERDESC_SIZE, VoiceFlags, 1000, Pcm(2, 44100, 8), false, DS_OK},
      {"wrong size field", 24, VoiceFlags, 1000, Pcm(1, 22050, 16), false, DSERR_INVALIDPARAM},
      {"no format", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, Pcm(1, 22050, 16), true, DSERR_INVALIDPARAM},
      {"0 channels", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, Pcm(0, 22050, 16), false, DSERR_BADFORMAT},
      {"3 channels", DSBUFFERDESC1_SIZE, VoiceFlags, 1200, Pcm(3, 22050, 16), false, DSERR_BADFORMAT},
      {"0 rate", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, Pcm(1, 0, 16), false, DSERR_BADFORMAT},
      {"rate too high", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, Pcm(1, 400000, 16), false, DSERR_BADFORMAT},
      {"12-bit", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, Pcm(1, 22050, 12), false, DSERR_BADFORMAT},
      {"odd block", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, odd, false, DSERR_BADFORMAT},
      {"not PCM", DSBUFFERDESC1_SIZE, VoiceFlags, 1000, adpcm, false, DSERR_BADFORMAT},
      {"too small", DSBUFFERDESC1_SIZE, VoiceFlags, 3, Pcm(1, 22050, 8), false, DSERR_INVALIDPARAM},
      {"too large", DSBUFFERDESC1_SIZE, VoiceFlags, DSBSIZE_MAX + 1, Pcm(1, 22050, 8), false, DSERR_INVALIDPARAM},
      {"primary", DSBUFFERDESC1_SIZE, DSBCAPS_PRIMARYBUFFER, 0, Pcm(1, 22050, 8), false, DSERR_INVALIDPARAM},
      {"two locations", DSBUFFERDESC1_SIZE, DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCHARDWARE, 1000, Pcm(1, 22050, 8),
       false, DSERR_INVALIDPARAM},
      {"hardware", DSBUFFERDESC1_SIZE, DSBCAPS_LOCHARDWARE, 1000, Pcm(1, 22050, 8), false, DSERR_CONTROLUNAVAIL},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX format = c.format;
    DSBUFFERDESC d{};
    d.dwSize = c.size;
    d.dwFlags = c.flags;
    d.dwBufferBytes = c.bytes;
    d.lpwfxFormat = c.noFormat ? nullptr : &format;
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(&d);  // must be overwritten
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &b, nullptr), c.expected) << c.what;
    if (c.expected == DS_OK) {
      ASSERT_NE(b, nullptr) << c.what;
      b->Release();
    } else {
      EXPECT_EQ(b, nullptr) << c.what;
    }
  }
}

TEST_F(DirectSoundTest, LockGivesTwoPartsWhenTheRangeWraps) {
  std::vector<std::uint8_t> fill(100);
  for (int i = 0; i < 100; ++i) fill[i] = static_cast<std::uint8_t>(i);
  IDirectSoundBuffer* b = Make(Pcm(1, 22050, 8), fill);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(b->Lock(80, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 20u);
  EXPECT_EQ(n2, 20u);
  EXPECT_EQ(static_cast<std::uint8_t*>(p1)[0], 80);  // a lock shows what the buffer holds
  EXPECT_EQ(static_cast<std::uint8_t*>(p2)[0], 0);
  void* q1 = p1;
  void* q2 = p2;
  EXPECT_EQ(b->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL) << "already locked";
  // Unlock wants the parts it gave.
  EXPECT_EQ(b->Unlock(static_cast<std::uint8_t*>(q1) + 1, 10, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Unlock(q1, 21, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Unlock(q1, 20, q2, 20), DS_OK);
  EXPECT_EQ(b->Unlock(q1, 20, q2, 20), DSERR_INVALIDCALL) << "not locked";

  // Without room for a second part, a wrapping lock is refused.
  EXPECT_EQ(b->Lock(80, 40, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  const struct {
    DWORD offset, bytes;
  } bad[] = {{100, 10}, {0, 0}, {0, 101}};
  for (const auto& c : bad)
    EXPECT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM) << c.offset << "+" << c.bytes;
  ASSERT_EQ(b->Lock(7, 3, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
}

TEST_F(DirectSoundTest, VolumeAndPanAttenuateInHundredthsOfADecibel) {
  const struct {
    LONG volume, pan;
  } cases[] = {{0, 0}, {-600, 0}, {-831, 0}, {0, -1505}, {0, 2000}, {-300, 10000}, {-300, -10000}, {-10000, 0}};
  IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(2000, 20000)));
  for (const auto& c : cases) {
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(100);
    const double left = c.volume - std::max<LONG>(c.pan, 0);
    const double right = c.volume + std::min<LONG>(c.pan, 0);
    const double wantLeft = left <= -10000 ? 0 : 20000 * Gain(left);
    const double wantRight = right <= -10000 ? 0 : 20000 * Gain(right);
    EXPECT_NEAR(out[100], wantLeft, 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[101], wantRight, 1.0) << c.volume << " " << c.pan;
    b->Stop();
  }
  LONG v = 0;
  EXPECT_EQ(b->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -10000);
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(50), DSERR_INVALIDPARAM);

  IDirectSoundBuffer* plain = Make(Pcm(1, 44100, 16), Bytes16({1, 2, 3, 4}), DSBCAPS_LOCSOFTWARE);
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(DirectSoundTest, StereoSixteenBitPassesThroughUnchanged) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < 500; ++i) {
    s.push_back(static_cast<std::int16_t>(i * 60 - 15000));
    s.push_back(static_cast<std::int16_t>(-i * 50));
  }
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), Bytes16(s));
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(600);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], s[i]) << i;
  for (int i = 1000; i < 1200; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(DirectSoundTest, EightBitAtHalfRateIsInterpolatedToTheOutput) {
  // A ramp of 8-bit samples at 22050 Hz: every output frame between two
  // source frames is their mean.
  std::vector<std::uint8_t> ramp;
  for (int i = 0; i < 100; ++i) ramp.push_back(static_cast<std::uint8_t>(28 + 2 * i));
  IDirectSoundBuffer* b = Make(Pcm(1, 22050, 8), ramp);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(250);
  for (int k = 0; k < 198; ++k) {
    const double want = (28 + k - 128) * 256.0;
    ASSERT_NEAR(out[2 * k], want, 1.0) << k;
    ASSERT_EQ(out[2 * k], out[2 * k + 1]);
  }
  // Two output frames for each source frame, then it stops.
  DWORD status = 1;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  for (int k = 200; k < 250; ++k) ASSERT_EQ(out[2 * k], 0) << k;
}

TEST_F(DirectSoundTest, FrequencyChangesPitchAndLength) {
  const struct {
    DWORD frequency;
    int frames;  // output frames the 1000 source frames last
  } cases[] = {{DSBFREQUENCY_ORIGINAL, 1000}, {88200, 500}, {11025, 4000}, {44100, 1000}};
  IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(1000, 1000)));
  for (const auto& c : cases) {
    ASSERT_EQ(b->SetFrequency(c.frequency), DS_OK);
    DWORD f = 0;
    EXPECT_EQ(b->GetFrequency(&f), DS_OK);
    EXPECT_EQ(f, c.frequency == 0 ? 44100u : c.frequency);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(c.frames + 10);
    EXPECT_NE(out[2 * (c.frames - 1)], 0) << c.frequency;
    EXPECT_EQ(out[2 * (c.frames + 1)], 0) << c.frequency;
  }
}

TEST_F(DirectSoundTest, LoopingBufferWrapsAndOneShotStopsAtItsEnd) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < 100; ++i) s.push_back(static_cast<std::int16_t>(i * 100));
  IDirectSoundBuffer* loop = Make(Pcm(1, 44100, 16), Bytes16(s));
  ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(350);
  for (int k = 0; k < 350; ++k) ASSERT_EQ(out[2 * k], s[k % 100]) << k;
  DWORD status = 0;
  EXPECT_EQ(loop->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  DWORD play = 0;
  EXPECT_EQ(loop->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 100u);  // frame 50, two bytes each
  // Played to exactly the end of a lap, the voice is back at its start, and a
  // lock from the play position is valid there.
  PlatformTest::PullSoundFrames(50);
  EXPECT_EQ(loop->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 0u);
  void* part = nullptr;
  DWORD partBytes = 0;
  ASSERT_EQ(loop->Lock(0, 2, &part, &partBytes, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
  EXPECT_EQ(loop->Unlock(part, partBytes, nullptr, 0), DS_OK);
  loop->Stop();

  // Play on a one-shot continues from its position; it stops at the end
  // with its position back at the start.
  IDirectSoundBuffer* once = Make(Pcm(1, 44100, 16), Bytes16(s));
  ASSERT_EQ(once->SetCurrentPosition(180), DS_OK);
  ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(once->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  out = PlatformTest::PullSoundFrames(20);
  EXPECT_EQ(out[0], s[90]);
  EXPECT_EQ(out[18], s[99]);
  EXPECT_EQ(out[20], 0);
  EXPECT_EQ(once->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(once->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(once->SetCurrentPosition(200), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, PullingInPiecesGivesTheSameFramesAsOnePull) {
  // Resampled voices of every layout; the mixer works on spans of any length,
  // so where a pull ends must not change a single sample.
  const struct {
    int channels, rate, bits;
    bool loop;
  } layouts[] = {{1, 22050, 16, true}, {2, 30000, 16, false}, {1, 11025, 8, true}, {2, 48000, 8, true},
                 {1, 96000, 16, false}};
  const std::vector<int> pieces = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 31, 64, 127, 500, 777};
  auto play = [&] {
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    buffers_.clear();
    std::uint32_t x = 7;
    for (const auto& l : layouts) {
      std::vector<std::uint8_t> fill(static_cast<std::size_t>(997) * l.channels * l.bits / 8);
      for (auto& byte : fill) byte = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
      IDirectSoundBuffer* b = Make(Pcm(l.channels, l.rate, l.bits), fill);
      b->SetVolume(-250);
      b->SetPan(l.channels * 1000 - 1500);
      b->Play(0, 0, l.loop ? DSBPLAY_LOOPING : 0);
    }
  };
  int total = 0;
  for (int n : pieces) total += n;
  play();
  const std::vector<std::int16_t> whole = PlatformTest::PullSoundFrames(total);
  play();
  std::vector<std::int16_t> pieced;
  for (int n : pieces) {
    const std::vector<std::int16_t> part = PlatformTest::PullSoundFrames(n);
    pieced.insert(pieced.end(), part.begin(), part.end());
  }
  ASSERT_EQ(pieced.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(pieced[i], whole[i]) << "sample " << i;
}

TEST_F(DirectSoundTest, VoicesAreSummedAndClamped) {
  IDirectSoundBuffer* a = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(100, 20000)));
  IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(50, 15000)));
  IDirectSoundBuffer* c = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(100, -30000)));
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(100);
  EXPECT_EQ(out[0], 32767);  // 35000 clamped
  EXPECT_EQ(out[2 * 60], 20000);
  EXPECT_EQ(PlatformTest::PlayingSoundBuffers(), 0);
  ASSERT_EQ(c->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->SetVolume(-10000), DS_OK);
  ASSERT_EQ(c->SetCurrentPosition(0), DS_OK);
  a->SetCurrentPosition(0);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(c->Play(0, 0, 0), DS_OK);
  out = PlatformTest::PullSoundFrames(10);
  EXPECT_EQ(out[0], -10000);
  c->SetCurrentPosition(0);
  a->Stop();
  out = PlatformTest::PullSoundFrames(10);
  EXPECT_EQ(out[0], -30000);
  c->SetVolume(0);
  IDirectSoundBuffer* d = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(100, -30000)));
  d->Play(0, 0, 0);
  out = PlatformTest::PullSoundFrames(10);
  EXPECT_EQ(out[0], -32768);
}

TEST_F(DirectSoundTest, StatusReportsLocationOnlyForDeferredVoices) {
  IDirectSoundBuffer* fixed = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(10, 5)));
  IDirectSoundBuffer* deferred = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(10, 5)),
                                      DSBCAPS_CTRLVOLUME | DSBCAPS_LOCDEFER);
  EXPECT_EQ(fixed->Play(0, 1, 0), DSERR_INVALIDPARAM) << "priority needs a deferred voice";
  ASSERT_EQ(fixed->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(deferred->Play(0, 1, 0), DS_OK);
  PlatformTest::PullSoundFrames(20);
  DWORD status = 99;
  EXPECT_EQ(fixed->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(deferred->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_LOCSOFTWARE);
}

TEST_F(DirectSoundTest, LostBufferRefusesPlayAndLockUntilRestored) {
  IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(100, 7000)));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  PlatformTest::LoseSoundBuffers();
  DWORD status = 0;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  void* p1 = nullptr;
  DWORD n1 = 0;
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DSERR_BUFFERLOST);
  PlatformTest::FailSoundBufferRestore(true);
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  PlatformTest::FailSoundBufferRestore(false);
  EXPECT_EQ(b->Restore(), DS_OK);
  // The memory is back, its old contents are not.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(10);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
}

TEST_F(DirectSoundTest, FinishSoundsEndsOneShotsOnly) {
  IDirectSoundBuffer* once = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(100000, 5)));
  IDirectSoundBuffer* loop = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(100, 5)));
  once->Play(0, 0, 0);
  loop->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(PlatformTest::PlayingSoundBuffers(), 2);
  PlatformTest::FinishSounds();
  DWORD status = 0;
  once->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  loop->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

// What the program asks of the two voices of the threaded test, one call at a
// time, and what it has asked so far.
namespace threaded {

constexpr LONG VolumesA[] = {0, -600, -1200};
constexpr LONG PansA[] = {0, -600, 600};
constexpr std::int16_t FramesA[2][2] = {{1200, -2400}, {-3100, 4700}};  // A's two contents, left and right
constexpr LONG VolumesB[] = {0, -900};
constexpr std::int16_t SampleB = 700;  // B is mono
constexpr int KeysA = 1 + 2 * 3 * 3;   // silent, or a content, volume and pan
constexpr int KeysB = 1 + 2;           // silent, or a volume

enum class Kind { VolumeA, PanA, PlayA, StopA, PositionA, ContentA, StatusA, VolumeB, PlayB, StopB };
struct Step {
  Kind kind;
  int arg;  // an index into the tables above, the looping flag, or a frame
};

struct Voices {
  int contentA = 0, volumeA = 0, panA = 0, volumeB = 0;
  bool playingA = false, loopingA = false, playingB = false, loopingB = false;

  void Apply(const Step& s) {
    switch (s.kind) {
      case Kind::VolumeA: volumeA = s.arg; break;
      case Kind::PanA: panA = s.arg; break;
      case Kind::PlayA: playingA = true, loopingA = s.arg != 0; break;
      case Kind::StopA: playingA = false; break;
      case Kind::PositionA: break;  // with constant contents, it only moves when a one-shot ends
      case Kind::ContentA: contentA = s.arg; break;
      case Kind::StatusA: break;
      case Kind::VolumeB: volumeB = s.arg; break;
      case Kind::PlayB: playingB = true, loopingB = s.arg != 0; break;
      case Kind::StopB: playingB = false; break;
    }
  }
  int KeyA() const { return 1 + (contentA * 3 + volumeA) * 3 + panA; }
  int KeyB() const { return 1 + volumeB; }
  std::vector<int> OptionsA() const { return Options(playingA, loopingA, KeyA()); }
  std::vector<int> OptionsB() const { return Options(playingB, loopingB, KeyB()); }

 private:
  // The keys a pull may show of one voice: a one-shot may have played to its end.
  static std::vector<int> Options(bool playing, bool looping, int key) {
    if (!playing) return {0};
    if (looping) return {key};
    return {key, 0};
  }
};

std::uint32_t Packed(std::int16_t left, std::int16_t right) {
  return static_cast<std::uint16_t>(left) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(right)) << 16;
}

}  // namespace threaded

// While one thread pulls mixed frames, as the host's audio thread does, the
// program changes two voices a call at a time: volume, pan, play and stop,
// position, and the whole contents through Lock and Unlock; and it reads the
// status, which must agree with its calls, and the play position. Each call's
// change reaches the mixer whole, and a pull of at most one mixing block is
// mixed from one moment's voices. So every pull must be explained by one state
// that the program passed through between the last call it saw done before the
// pull and the call after the last it saw done after it: no frame from two
// states (torn), from a state already left (stale) or from none (out of
// range), and silence once both voices are stopped. The frames a state gives
// are learnt beforehand on this thread; what is asserted does not depend on
// timing.
TEST_F(DirectSoundTest, AudioThreadMixesWhileTheProgramChangesVoices) {
  using namespace threaded;
  constexpr int ChunkFrames = 256;  // within one mixing block
  constexpr std::uint32_t FramesOfA = 2000, FramesOfB = 1000;
  // Both at the output rate, so that every output frame is a source frame.
  auto contents = [&](int content) {
    std::vector<std::int16_t> s;
    for (std::uint32_t i = 0; i < FramesOfA; ++i) s.insert(s.end(), {FramesA[content][0], FramesA[content][1]});
    return Bytes16(s);
  };
  IDirectSoundBuffer* a = Make(Pcm(2, 44100, 16), contents(0));
  IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Bytes16(std::vector<std::int16_t>(FramesOfB, SampleB)));
  ASSERT_TRUE(a && b);
  auto refill = [&](int content) {
    const std::vector<std::uint8_t> bytes = contents(content);
    void* part = nullptr;
    DWORD size = 0;
    ASSERT_EQ(a->Lock(0, 0, &part, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memcpy(part, bytes.data(), size);
    ASSERT_EQ(a->Unlock(part, size, nullptr, 0), DS_OK);
  };
  // A step, with the voices as the calls before it left them.
  auto apply = [&](const Step& s, const Voices& now) {
    switch (s.kind) {
      case Kind::VolumeA: EXPECT_EQ(a->SetVolume(VolumesA[s.arg]), DS_OK); break;
      case Kind::PanA: EXPECT_EQ(a->SetPan(PansA[s.arg]), DS_OK); break;
      case Kind::PlayA: EXPECT_EQ(a->Play(0, 0, s.arg ? DSBPLAY_LOOPING : 0), DS_OK); break;
      case Kind::StopA: EXPECT_EQ(a->Stop(), DS_OK); break;
      case Kind::PositionA: EXPECT_EQ(a->SetCurrentPosition(static_cast<DWORD>(s.arg) * 4), DS_OK); break;
      case Kind::ContentA: refill(s.arg); break;
      case Kind::StatusA: {
        DWORD status = 0, play = 0;
        EXPECT_EQ(a->GetStatus(&status), DS_OK);
        if (!now.playingA)
          EXPECT_EQ(status, 0u);
        else if (now.loopingA)
          EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        else
          EXPECT_TRUE(status == DSBSTATUS_PLAYING || status == 0) << status;  // or played to its end
        EXPECT_EQ(a->GetCurrentPosition(&play, nullptr), DS_OK);
        EXPECT_EQ(play % 4, 0u);
        EXPECT_LT(play, FramesOfA * 4);
        break;
      }
      case Kind::VolumeB: EXPECT_EQ(b->SetVolume(VolumesB[s.arg]), DS_OK); break;
      case Kind::PlayB: EXPECT_EQ(b->Play(0, 0, s.arg ? DSBPLAY_LOOPING : 0), DS_OK); break;
      case Kind::StopB: EXPECT_EQ(b->Stop(), DS_OK); break;
    }
  };

  // The frame of every pair of voice states, each voice from its start.
  std::uint32_t frameOf[KeysA][KeysB];
  for (int content = 0; content < 2; ++content) {
    refill(content);
    for (int keyA = 0; keyA < KeysA; ++keyA) {
      if (keyA != 0 && (keyA - 1) / 9 != content) continue;
      for (int keyB = 0; keyB < KeysB; ++keyB) {
        if (keyA == 0) {
          a->Stop();
        } else {
          a->SetVolume(VolumesA[(keyA - 1) / 3 % 3]);
          a->SetPan(PansA[(keyA - 1) % 3]);
          a->SetCurrentPosition(0);
          a->Play(0, 0, DSBPLAY_LOOPING);
        }
        if (keyB == 0) {
          b->Stop();
        } else {
          b->SetVolume(VolumesB[keyB - 1]);
          b->Play(0, 0, DSBPLAY_LOOPING);
        }
        const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(1);
        frameOf[keyA][keyB] = Packed(out[0], out[1]);
      }
    }
  }
  // The fixture must tell every pair apart by its frame.
  std::vector<std::uint32_t> all(&frameOf[0][0], &frameOf[0][0] + KeysA * KeysB);
  std::sort(all.begin(), all.end());
  ASSERT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two voice states give the same frame";
  ASSERT_EQ(frameOf[0][0], 0u);
  for (const Step& s : {Step{Kind::StopA, 0}, Step{Kind::StopB, 0}, Step{Kind::ContentA, 0},
                        Step{Kind::VolumeA, 0}, Step{Kind::PanA, 0}, Step{Kind::VolumeB, 0}})
    apply(s, Voices{});

  // The program's calls and the state after each: states[k] holds once k
  // calls are done. They end with both voices stopped.
  std::vector<Step> steps;
  std::uint32_t x = 12345;
  auto next = [&x](int n) { return static_cast<int>(((x = x * 1664525u + 1013904223u) >> 16) % n); };
  for (int i = 0; i < 3000; ++i) {
    switch (next(10)) {
      case 0: steps.push_back({Kind::VolumeA, next(3)}); break;
      case 1: steps.push_back({Kind::PanA, next(3)}); break;
      case 2: steps.push_back({Kind::PlayA, next(2)}); break;
      case 3: steps.push_back({Kind::StopA, 0}); break;
      case 4: steps.push_back({Kind::PositionA, next(static_cast<int>(FramesOfA))}); break;
      case 5: steps.push_back({Kind::ContentA, next(2)}); break;
      case 6: steps.push_back({Kind::StatusA, 0}); break;
      case 7: steps.push_back({Kind::VolumeB, next(2)}); break;
      case 8: steps.push_back({Kind::PlayB, next(2)}); break;
      default: steps.push_back({Kind::StopB, 0}); break;
    }
  }
  steps.push_back({Kind::StopA, 0});
  steps.push_back({Kind::StopB, 0});
  const int last = static_cast<int>(steps.size());
  std::vector<Voices> states(1);
  for (const Step& s : steps) {
    states.push_back(states.back());
    states.back().Apply(s);
  }

  // Whether state k explains every frame of a pull.
  auto explains = [&](int k, const std::vector<std::int16_t>& out) {
    std::vector<std::uint32_t> allowed;
    for (int keyA : states[k].OptionsA())
      for (int keyB : states[k].OptionsB()) allowed.push_back(frameOf[keyA][keyB]);
    for (std::size_t i = 0; i < out.size(); i += 2)
      if (std::find(allowed.begin(), allowed.end(), Packed(out[i], out[i + 1])) == allowed.end()) return false;
    return true;
  };

  // The release and acquire on `done` order each call before the pulls that
  // see it done; nothing else orders the two threads' use of the voices.
  std::atomic<int> done{0};
  std::atomic<int> seen{-1};  // `done` as the last finished pull saw it before it began
  std::atomic<bool> stop{false};
  std::vector<std::string> faults;  // the audio thread's until it is joined
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const int before = done.load(std::memory_order_acquire);
      const std::vector<std::int16_t> out = PlatformTest::PullSoundFrames(ChunkFrames);
      const int after = std::min(done.load(std::memory_order_acquire) + 1, last);
      bool explained = false;
      for (int k = before; k <= after && !explained; ++k) explained = explains(k, out);
      if (!explained && faults.size() < 5) {
        std::string fault = "a pull begun after call " + std::to_string(before) + " and ended before call " +
                            std::to_string(after + 1) + " fits no state between them; its first frames:";
        for (int i = 0; i < 8; ++i)
          fault += " (" + std::to_string(out[2 * i]) + ", " + std::to_string(out[2 * i + 1]) + ")";
        faults.push_back(fault);
      }
      seen.store(before, std::memory_order_relaxed);
    }
  });
  // Joins the audio thread however the test ends.
  struct Joiner {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joiner() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } joiner{stop, audio};

  // Every so often the program waits for a pull begun after its last call, so
  // that pulls see states all along; and after the last Stop, for one that
  // must be silent.
  auto awaitPullAfter = [&](int k) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.load(std::memory_order_relaxed) < k) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  for (int k = 1; k <= last; ++k) {
    apply(steps[k - 1], states[k - 1]);
    done.store(k, std::memory_order_release);
    if (k % 16 == 0) {
      ASSERT_TRUE(awaitPullAfter(k)) << "no pull began after call " << k << " within 10 s";
    }
  }
  ASSERT_TRUE(awaitPullAfter(last)) << "no pull began after the last Stop within 10 s";
  stop = true;
  audio.join();
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

TEST(DirectSoundCreateTest, FailsWithoutAnOutputAndOnRequest) {
  PlatformTest::ResetSound();
  PlatformTest::UseManualSoundOutput(true);
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  PlatformTest::FailDirectSoundCreate(true);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  PlatformTest::FailDirectSoundCreate(false);
  const GUID other{1, 2, 3, {4}};
  EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 9), DSERR_INVALIDPARAM);
  PlatformTest::FailCooperativeLevel(true);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_GENERIC);
  PlatformTest::FailCooperativeLevel(false);
  EXPECT_EQ(ds->SetSpeakerConfig(DSSPEAKER_STEREO), DS_OK);
  DWORD speakers = 0;
  EXPECT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
  EXPECT_EQ(speakers, DSSPEAKER_STEREO);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 1);
  EXPECT_FALSE(PlatformTest::SoundOutputOpen());
  ds->Release();
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);

  // The real output with SDL's dummy driver, opened by the first device and
  // closed with the last; and with no driver at all, no device.
  PlatformTest::UseManualSoundOutput(false);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_TRUE(PlatformTest::SoundOutputOpen());
  ds->Release();
  EXPECT_FALSE(PlatformTest::SoundOutputOpen());
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);
  PlatformTest::ResetSound();
}

}  // namespace
