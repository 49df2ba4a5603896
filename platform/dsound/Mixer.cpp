#include "platform/dsound/Mixer.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/host/HostAudio.h"

namespace dsound {

float GainOf(long hundredthsOfDecibel) {
  if (hundredthsOfDecibel <= -10000) return 0.0f;
  if (hundredthsOfDecibel >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredthsOfDecibel / 2000.0));
}

void Voice::SetRate(std::uint32_t framesPerSecond) {
  step = (static_cast<std::uint64_t>(framesPerSecond) << 32) / OutputRate;
}

void Voice::UpdateGuardFrame() {
  float* guard = frameData.data() + 2 * static_cast<std::size_t>(frames);
  guard[0] = looping ? frameData[0] : 0.0f;
  guard[1] = looping ? frameData[1] : 0.0f;
}

namespace {

constexpr float FractionScale = 1.0f / 4294967296.0f;

// One output frame at a time: the rest of a block, or everything without SSE2.
std::uint64_t ResampleOneByOne(const float* frames, std::uint64_t position, std::uint64_t step, float left,
                               float right, float* mix, int count) {
  for (int k = 0; k < count; ++k) {
    const float* a = frames + 2 * static_cast<std::size_t>(position >> 32);
    const float fraction = static_cast<float>(static_cast<std::uint32_t>(position)) * FractionScale;
    mix[2 * k] += (a[0] + (a[2] - a[0]) * fraction) * left;
    mix[2 * k + 1] += (a[1] + (a[3] - a[1]) * fraction) * right;
    position += step;
  }
  return position;
}

#if defined(__SSE2__)

// The hot loop: `count` output frames, none of them past the last source
// frame. Two output frames at a time: a source frame and the next are one
// four-wide load, and each pair goes into the mix with one four-wide load and
// store.
std::uint64_t Resample(const float* frames, std::uint64_t position, std::uint64_t step, float left,
                       float right, float* mix, int count) {
  const __m128 gains = _mm_set_ps(right, left, right, left);
  const __m128 scale = _mm_set1_ps(2.0f * FractionScale);
  // Both positions of a pair in one register, for their fractions.
  __m128i positions = _mm_set_epi64x(static_cast<long long>(position + step), static_cast<long long>(position));
  const __m128i pairStep = _mm_set1_epi64x(static_cast<long long>(2 * step));
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    const std::uint64_t second = position + step;
    const __m128 a = _mm_loadu_ps(frames + 2 * static_cast<std::size_t>(position >> 32));
    const __m128 b = _mm_loadu_ps(frames + 2 * static_cast<std::size_t>(second >> 32));
    // The low halves of the positions, halved to stay signed: f0 f0 f1 f1.
    const __m128i low = _mm_srli_epi32(_mm_shuffle_epi32(positions, _MM_SHUFFLE(2, 2, 0, 0)), 1);
    const __m128 fractions = _mm_mul_ps(_mm_cvtepi32_ps(low), scale);
    const __m128 bases = _mm_movelh_ps(a, b);
    const __m128 steps = _mm_sub_ps(_mm_movehl_ps(b, a), bases);
    const __m128 pair = _mm_mul_ps(_mm_add_ps(bases, _mm_mul_ps(steps, fractions)), gains);
    float* at = mix + 2 * k;
    _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), pair));
    positions = _mm_add_epi64(positions, pairStep);
    position += 2 * step;
  }
  return ResampleOneByOne(frames, position, step, left, right, mix + 2 * k, count - k);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TARN_MIXER_AVX2 1

// The same arithmetic, lane for lane, four output frames at a time on
// processors that have AVX2 (no fused multiply-add, so the sums round as in
// the loop above). The rest of the span goes to that loop.
// Four floats from `low` in the lower half, four from `high` in the upper.
__attribute__((target("avx2"))) inline __m256d LoadHalves(const float* low, const float* high) {
  return _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1));
}

__attribute__((target("avx2"))) std::uint64_t ResampleWide(const float* frames, std::uint64_t position,
                                                           std::uint64_t step, float left, float right,
                                                           float* mix, int count) {
  const __m256 gains = _mm256_setr_ps(left, right, left, right, left, right, left, right);
  const __m256 scale = _mm256_set1_ps(2.0f * FractionScale);
  __m256i positions =
      _mm256_setr_epi64x(static_cast<long long>(position), static_cast<long long>(position + step),
                         static_cast<long long>(position + 2 * step), static_cast<long long>(position + 3 * step));
  const __m256i quadStep = _mm256_set1_epi64x(static_cast<long long>(4 * step));
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const float* a0 = frames + 2 * static_cast<std::size_t>(position >> 32);
    const float* a1 = frames + 2 * static_cast<std::size_t>((position + step) >> 32);
    const float* a2 = frames + 2 * static_cast<std::size_t>((position + 2 * step) >> 32);
    const float* a3 = frames + 2 * static_cast<std::size_t>((position + 3 * step) >> 32);
    // Each load is a source frame and the next; [a0 | a2] and [a1 | a3], so
    // that interleaving their halves gives frames 0..3 in order.
    const __m256d x = LoadHalves(a0, a2);
    const __m256d y = LoadHalves(a1, a3);
    const __m256 bases = _mm256_castpd_ps(_mm256_unpacklo_pd(x, y));
    const __m256 steps = _mm256_sub_ps(_mm256_castpd_ps(_mm256_unpackhi_pd(x, y)), bases);
    const __m256i low = _mm256_srli_epi32(_mm256_shuffle_epi32(positions, _MM_SHUFFLE(2, 2, 0, 0)), 1);
    const __m256 fractions = _mm256_mul_ps(_mm256_cvtepi32_ps(low), scale);
    const __m256 quad = _mm256_mul_ps(_mm256_add_ps(bases, _mm256_mul_ps(steps, fractions)), gains);
    float* at = mix + 2 * k;
    _mm256_storeu_ps(at, _mm256_add_ps(_mm256_loadu_ps(at), quad));
    positions = _mm256_add_epi64(positions, quadStep);
    position += 4 * step;
  }
  // Clean upper halves before the SSE code that follows, which would
  // otherwise pay for them on every instruction.
  _mm256_zeroupper();
  return Resample(frames, position, step, left, right, mix + 2 * k, count - k);
}

#endif

#else

std::uint64_t Resample(const float* frames, std::uint64_t position, std::uint64_t step, float left,
                       float right, float* mix, int count) {
  return ResampleOneByOne(frames, position, step, left, right, mix, count);
}

#endif

}  // namespace

namespace {

using ResampleLoop = std::uint64_t (*)(const float*, std::uint64_t, std::uint64_t, float, float, float*, int);

ResampleLoop ChooseResample() {
#if defined(TARN_MIXER_AVX2)
  if (__builtin_cpu_supports("avx2")) return ResampleWide;
#endif
  return Resample;
}

}  // namespace

void MixVoice(Voice& voice, float* mix, int frames) {
  // Chosen on first use, so that mixing from another file's static set-up works too.
  static const ResampleLoop resample = ChooseResample();
  if (voice.frames == 0 || voice.step == 0) {
    voice.playing = false;
    return;
  }
  const std::uint64_t end = static_cast<std::uint64_t>(voice.frames) << 32;
  int done = 0;
  while (done < frames && voice.playing) {
    if (voice.position >= end) {
      if (!voice.looping) {
        voice.playing = false;
        voice.position = 0;
        break;
      }
      voice.position %= end;
    }
    // Output frames until the position passes the last source frame.
    const std::uint64_t remaining = (end - voice.position + voice.step - 1) / voice.step;
    const int count = static_cast<int>(std::min<std::uint64_t>(remaining, frames - done));
    voice.position = resample(voice.frameData.data(), voice.position, voice.step, voice.gainLeft,
                              voice.gainRight, mix + 2 * done, count);
    done += count;
  }
  // A voice that played exactly to its end: a one-shot stops, a loop is back
  // at its start, so its play position is never past the buffer.
  if (voice.playing && voice.position >= end) {
    if (voice.looping) {
      voice.position %= end;
    } else {
      voice.playing = false;
      voice.position = 0;
    }
  }
}

Mixer& Mixer::Instance() {
  // Never destroyed: the audio thread may still pull while statics go away.
  static Mixer* mixer = new Mixer;
  return *mixer;
}

void Mixer::Add(Voice* voice) { voices_.push_back(voice); }

void Mixer::Remove(Voice* voice) { voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end()); }

void Mixer::Mix(std::int16_t* out, int frames) {
  constexpr int Block = 512;
  float mix[2 * Block];
  std::lock_guard<std::mutex> guard(mutex_);
  while (frames > 0) {
    const int count = std::min(frames, Block);
    std::fill(mix, mix + 2 * count, 0.0f);
    for (Voice* voice : voices_)
      if (voice->playing) MixVoice(*voice, mix, count);
    int i = 0;
#if defined(__SSE2__)
    // Limited to what converts, rounded to the nearest, then packed with
    // saturation to 16 bits.
    const __m128 lowest = _mm_set1_ps(-65536.0f);
    const __m128 highest = _mm_set1_ps(65536.0f);
    auto limit = [&](const float* at) { return _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), lowest), highest); };
    for (; i + 8 <= 2 * count; i += 8) {
      const __m128i low = _mm_cvtps_epi32(limit(mix + i));
      const __m128i high = _mm_cvtps_epi32(limit(mix + i + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < 2 * count; ++i)
      out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(mix[i], -32768.0f, 32767.0f)));
    out += 2 * count;
    frames -= count;
  }
}

namespace {

void PullFromMixer(std::int16_t* out, int frames, void* context) {
  static_cast<Mixer*>(context)->Mix(out, frames);
}

}  // namespace

bool Mixer::OpenOutput() {
  if (outputUsers_ == 0 && !manual_) {
    if (!Host::OpenAudio(PullFromMixer, this)) return false;
    hostOpen_ = true;
  }
  ++outputUsers_;
  return true;
}

void Mixer::CloseOutput() {
  if (outputUsers_ == 0) return;
  if (--outputUsers_ == 0 && hostOpen_) {
    Host::CloseAudio();
    hostOpen_ = false;
  }
}

}  // namespace dsound
