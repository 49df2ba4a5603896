// The mixer's cost for 36 looping voices that all need resampling, as a
// multiple of real time, beside SDL's own resampling and mixing of the same
// voices.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/Testing.h"
#include "platform/dsound/Mixer.h"
#include "support/Ratios.h"

namespace {

constexpr int Voices = 36;
constexpr int SourceFrames = 22050;
constexpr int SecondOfOutput = dsound::OutputRate;
constexpr int Block = 1024;  // frames an audio callback asks for

struct VoiceSetup {
  int channels, bits;
  DWORD rate;
};
// Every rate differs from the output's, so every voice is resampled.
const VoiceSetup Setups[] = {{1, 16, 22050}, {2, 16, 22050}, {1, 8, 11025}, {2, 16, 48000},
                             {1, 16, 32000}, {2, 8, 8000},   {1, 16, 96000}, {2, 16, 44000},
                             {1, 8, 16000}};

std::vector<std::int16_t> SourceSamples(int channels, int seed) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(SourceFrames) * channels);
  std::uint32_t x = 12345u + static_cast<std::uint32_t>(seed);
  for (auto& v : s) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(static_cast<int>(x >> 16) - 32768) / 8;
  }
  return s;
}

// A run that cannot go on: RunWithRatios says why on standard error and
// makes the exit status 1.
void Fail(benchmark::State& state, const std::string& reason) { state.SkipWithError(reason.c_str()); }

void MixerWithResampling(benchmark::State& state) {
  PlatformTest::ResetSound();
  PlatformTest::UseManualSoundOutput(true);
  IDirectSound* device = nullptr;
  if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) {
    Fail(state, "DirectSoundCreate failed");
    return;
  }
  std::vector<IDirectSoundBuffer*> buffers;
  for (int i = 0; i < Voices; ++i) {
    const VoiceSetup& v = Setups[i % 9];
    WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(v.channels), v.rate, 0,
                   static_cast<WORD>(v.channels * v.bits / 8), static_cast<WORD>(v.bits), 0};
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    DSBUFFERDESC d{};
    d.dwSize = DSBUFFERDESC1_SIZE;
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;
    d.dwBufferBytes = static_cast<DWORD>(SourceFrames) * f.nBlockAlign;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    if (device->CreateSoundBuffer(&d, &b, nullptr) != DS_OK) {
      Fail(state, "CreateSoundBuffer failed");
      for (IDirectSoundBuffer* made : buffers) made->Release();
      device->Release();
      PlatformTest::ResetSound();
      return;
    }
    void* p = nullptr;
    DWORD n = 0;
    b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    const std::vector<std::int16_t> s = SourceSamples(v.channels, i);
    std::memcpy(p, s.data(), n);
    b->Unlock(p, n, nullptr, 0);
    b->SetVolume(-(i * 50));
    b->SetPan(i * 500 - 9000);
    b->Play(0, 0, DSBPLAY_LOOPING);
    buffers.push_back(b);
  }
  std::vector<std::int16_t> out(2 * Block);
  for (auto _ : state) {
    for (int done = 0; done < SecondOfOutput; done += Block)
      dsound::Mixer::Instance().Mix(out.data(), std::min(Block, SecondOfOutput - done));
    benchmark::DoNotOptimize(out.data());
  }
  // One second of sound per iteration: the rate is the multiple of real time.
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  for (IDirectSoundBuffer* b : buffers) b->Release();
  device->Release();
  PlatformTest::ResetSound();
}
BENCHMARK(MixerWithResampling)->Unit(benchmark::kMillisecond);

// The baseline: what a program would do with SDL alone. Each voice has an
// SDL_AudioStream that turns its samples into the output's 44.1 kHz 16-bit
// stereo, fed from its looping source as the stream runs dry, and
// SDL_MixAudioFormat adds it at its volume into the output. SDL has no pan, so
// the mixer does that much more.
void SdlStreamAndMix(benchmark::State& state) {
  struct Stream {
    SDL_AudioStream* stream;
    std::vector<std::uint8_t> bytes;
    std::size_t at;
    std::size_t feed;  // bytes put at a time: about what one block uses
    int volume;
  };
  std::vector<Stream> streams;
  for (int i = 0; i < Voices; ++i) {
    const VoiceSetup& v = Setups[i % 9];
    SDL_AudioStream* stream = SDL_NewAudioStream(v.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                                                 static_cast<Uint8>(v.channels), static_cast<int>(v.rate),
                                                 AUDIO_S16SYS, 2, SecondOfOutput);
    if (!stream) {
      Fail(state, std::string("SDL_NewAudioStream failed: ") + SDL_GetError());
      for (Stream& s : streams) SDL_FreeAudioStream(s.stream);
      return;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(v.channels * v.bits / 8);
    const std::vector<std::int16_t> samples = SourceSamples(v.channels, i);
    const auto* first = reinterpret_cast<const std::uint8_t*>(samples.data());
    // The same bytes as the mixer's voice: its buffer holds SourceFrames frames.
    std::vector<std::uint8_t> bytes(first, first + SourceFrames * frameBytes);
    const std::size_t feed = (static_cast<std::size_t>(Block) * v.rate / SecondOfOutput + 1) * frameBytes;
    // The mixer's volume of -(i * 50) hundredths of a decibel, as SDL's 0..128.
    const int volume = static_cast<int>(std::lround(SDL_MIX_MAXVOLUME * std::pow(10.0, -(i * 50) / 2000.0)));
    streams.push_back({stream, std::move(bytes), 0, feed, volume});
  }
  std::vector<std::int16_t> out(2 * Block);
  std::vector<std::uint8_t> converted(4 * Block);
  for (auto _ : state) {
    for (int done = 0; done < SecondOfOutput; done += Block) {
      const int bytes = 4 * std::min(Block, SecondOfOutput - done);
      std::memset(out.data(), 0, static_cast<std::size_t>(bytes));
      for (Stream& s : streams) {
        while (SDL_AudioStreamAvailable(s.stream) < bytes) {
          const std::size_t put = std::min(s.feed, s.bytes.size() - s.at);
          SDL_AudioStreamPut(s.stream, s.bytes.data() + s.at, static_cast<int>(put));
          s.at = (s.at + put) % s.bytes.size();
        }
        SDL_AudioStreamGet(s.stream, converted.data(), bytes);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), converted.data(), AUDIO_S16SYS,
                           static_cast<Uint32>(bytes), s.volume);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  for (Stream& s : streams) SDL_FreeAudioStream(s.stream);
}
BENCHMARK(SdlStreamAndMix)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"MixerWithResampling", "SdlStreamAndMix"}});
}
