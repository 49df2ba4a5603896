// The DirectSound layer through the manual output: buffer creation checks,
// the two-part lock, and what the mixer makes of volume, pan, rate, looping
// and several voices at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

TEST_F(DirectSoundTest, AudioThreadMixesWhileTheProgramChangesVoices) {
  IDirectSoundBuffer* b = Make(Pcm(2, 22050, 16), Bytes16(std::vector<std::int16_t>(4000, 300)));
  std::atomic<bool> done{false};
  std::thread audio([&] {
    while (!done) PlatformTest::PullSoundFrames(256);
  });
  for (int i = 0; i < 2000; ++i) {
    b->SetCurrentPosition(0);
    b->SetVolume(-(i % 100));
    b->SetPan(i % 200 - 100);
    b->Play(0, 0, i % 2);
    void* p1 = nullptr;
    DWORD n1 = 0;
    if (b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) == DS_OK) {
      static_cast<std::int16_t*>(p1)[i % 100] = static_cast<std::int16_t>(i);
      b->Unlock(p1, n1, nullptr, 0);
    }
    if (i % 7 == 0) b->Stop();
  }
  done = true;
  audio.join();
  SUCCEED();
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
