#include "platform/dsound/Mixer.h"

#include <algorithm>
#include <cmath>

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

void Voice::SetGuardFrame() {
  if (samples.size() < static_cast<std::size_t>(frames + 1) * channels) return;
  float* guard = samples.data() + static_cast<std::size_t>(frames) * channels;
  for (int c = 0; c < channels; ++c) guard[c] = looping ? samples[c] : 0.0f;
}

namespace {

constexpr float FractionScale = 1.0f / 4294967296.0f;

// The hot loop: `count` output frames, none of them reaching past the guard
// frame.
template <int Channels>
std::uint64_t Resample(const float* source, std::uint64_t position, std::uint64_t step, float left,
                       float right, float* mix, int count) {
  for (int k = 0; k < count; ++k) {
    const std::uint32_t index = static_cast<std::uint32_t>(position >> 32);
    const float fraction = static_cast<float>(static_cast<std::uint32_t>(position)) * FractionScale;
    const float* a = source + static_cast<std::size_t>(index) * Channels;
    if constexpr (Channels == 1) {
      const float sample = a[0] + (a[1] - a[0]) * fraction;
      mix[2 * k] += sample * left;
      mix[2 * k + 1] += sample * right;
    } else {
      mix[2 * k] += (a[0] + (a[2] - a[0]) * fraction) * left;
      mix[2 * k + 1] += (a[1] + (a[3] - a[1]) * fraction) * right;
    }
    position += step;
  }
  return position;
}

}  // namespace

void MixVoice(Voice& voice, float* mix, int frames) {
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
    float* at = mix + 2 * done;
    voice.position = voice.channels == 1
                         ? Resample<1>(voice.samples.data(), voice.position, voice.step, voice.gainLeft,
                                       voice.gainRight, at, count)
                         : Resample<2>(voice.samples.data(), voice.position, voice.step, voice.gainLeft,
                                       voice.gainRight, at, count);
    done += count;
  }
  if (voice.playing && !voice.looping && voice.position >= end) {
    voice.playing = false;
    voice.position = 0;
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
    for (int i = 0; i < 2 * count; ++i) {
      const float s = std::clamp(mix[i], -32768.0f, 32767.0f);
      out[i] = static_cast<std::int16_t>(std::lrint(s));
    }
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
