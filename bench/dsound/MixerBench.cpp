// The mixer's cost for 36 looping voices that all need resampling, as a
// multiple of real time, beside a plain loop that only sums the same samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

void MixerWithResampling(benchmark::State& state) {
  PlatformTest::ResetSound();
  PlatformTest::UseManualSoundOutput(true);
  IDirectSound* device = nullptr;
  if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) {
    state.SkipWithError("no device");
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
    device->CreateSoundBuffer(&d, &b, nullptr);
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

// The baseline: the same number of 16-bit stereo sources, summed frame by
// frame without resampling, volume or pan, then clamped.
void PlainSummingLoop(benchmark::State& state) {
  std::vector<std::vector<std::int16_t>> sources;
  for (int i = 0; i < Voices; ++i) sources.push_back(SourceSamples(2, i));
  std::vector<std::int16_t> out(2 * Block);
  std::vector<std::int32_t> sum(2 * Block);
  int position = 0;
  for (auto _ : state) {
    for (int done = 0; done < SecondOfOutput; done += Block) {
      const int count = std::min(Block, SecondOfOutput - done);
      std::fill(sum.begin(), sum.begin() + 2 * count, 0);
      for (const auto& s : sources) {
        // In one or two runs that do not wrap.
        int k = 0;
        while (k < count) {
          const int at = (position + k) % SourceFrames;
          const int run = std::min(count - k, SourceFrames - at);
          const std::int16_t* in = s.data() + 2 * at;
          std::int32_t* to = sum.data() + 2 * k;
          for (int i = 0; i < 2 * run; ++i) to[i] += in[i];
          k += run;
        }
      }
      for (int i = 0; i < 2 * count; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
      position = (position + count) % SourceFrames;
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(PlainSummingLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"MixerWithResampling", "PlainSummingLoop"}});
}
