#include "assets/Sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assets {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(kSoundRate);

size_t Samples(float seconds) { return static_cast<size_t>(seconds * kRate); }

// A small fixed-seed generator, so the noise is the same in every build.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return (state_ & 0xffffff) / 8388607.5f - 1.0f;
  }

 private:
  uint32_t state_;
};

// Chamberlin state-variable filter.
class Filter {
 public:
  Filter(float cutoff, float damping) { Tune(cutoff, damping); }
  void Tune(float cutoff, float damping) {
    f_ = 2.0f * std::sin(kPi * std::min(cutoff, kRate / 6) / kRate);
    q_ = damping;
  }
  void Step(float in) {
    low_ += f_ * band_;
    high_ = in - low_ - q_ * band_;
    band_ += f_ * high_;
  }
  float Low() const { return low_; }
  float Band() const { return band_; }

 private:
  float f_ = 0, q_ = 1, low_ = 0, band_ = 0, high_ = 0;
};

// Fades both ends to zero, scales the loudest sample to peak and adds a silent tail.
std::vector<float> Finish(std::vector<float> s, float peak, float fadeIn, float fadeOut) {
  size_t in = Samples(fadeIn), out = std::min(Samples(fadeOut), s.size());
  for (size_t i = 0; i < in && i < s.size(); ++i) s[i] *= 0.5f - 0.5f * std::cos(kPi * i / in);
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= 0.5f - 0.5f * std::cos(kPi * i / out);
  float loudest = 0;
  for (float v : s) loudest = std::max(loudest, std::fabs(v));
  if (loudest > 0)
    for (float& v : s) v *= peak / loudest;
  // Vorbis smears a sharp attack a few milliseconds backwards; the lead-in
  // keeps that smear quiet.
  s.insert(s.begin(), Samples(0.004f), 0.0f);
  s.insert(s.end(), Samples(0.03f), 0.0f);
  return s;
}

float Decay(float t, float time) { return std::exp(-t / time); }

}  // namespace

std::vector<float> SynthesiseDown() {
  // A heavy thud sliding down in pitch, with a short scrape of low noise.
  std::vector<float> s(Samples(0.32f));
  Noise noise(101);
  Filter rumble(400.0f, 0.7f);
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = i / kRate;
    float freq = 95.0f + 150.0f * std::exp(-t / 0.06f);
    phase += 2 * kPi * freq / kRate;
    float tone = (std::sin(phase) + 0.35f * std::sin(2 * phase + 0.5f)) * Decay(t, 0.09f);
    rumble.Step(noise.Next());
    float thump = rumble.Low() * Decay(t, 0.03f) * 2.5f;
    s[i] = tone + thump;
  }
  return Finish(s, 0.8f, 0.003f, 0.08f);
}

std::vector<float> SynthesiseBreak() {
  // A bright crunch: filtered noise with crackling grains and a glassy ring.
  std::vector<float> s(Samples(0.22f));
  Noise noise(202);
  Filter crunch(3200.0f, 0.6f), body(900.0f, 0.8f);
  float grain = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = i / kRate;
    float n = noise.Next();
    crunch.Step(n);
    body.Step(n);
    if (t < 0.1f && std::fabs(noise.Next()) > 0.9985f) grain = 1.0f;
    grain *= 0.9975f;
    float noisePart = (crunch.Band() * 1.2f + body.Band() * 0.8f) * Decay(t, 0.035f) * (1.0f + 2.0f * grain);
    float ring = (std::sin(2 * kPi * 1760.0f * t) * 0.6f + std::sin(2 * kPi * 2637.0f * t) * 0.4f +
                  std::sin(2 * kPi * 3951.0f * t) * 0.25f) *
                 Decay(t, 0.05f) * 0.5f;
    s[i] = noisePart + ring;
  }
  return Finish(s, 0.75f, 0.004f, 0.05f);
}

std::vector<float> SynthesiseWall() {
  // A short wooden knock dropping quickly in pitch.
  std::vector<float> s(Samples(0.09f));
  Noise noise(303);
  Filter click(2500.0f, 0.5f);
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = i / kRate;
    float freq = 620.0f + 300.0f * std::exp(-t / 0.012f);
    phase += 2 * kPi * freq / kRate;
    click.Step(noise.Next());
    s[i] = (std::sin(phase) + 0.3f * std::sin(2 * phase)) * Decay(t, 0.022f) +
           click.Band() * Decay(t, 0.004f) * 0.8f;
  }
  return Finish(s, 0.7f, 0.001f, 0.03f);
}

std::vector<float> SynthesiseGameOver() {
  // Three falling notes and a long sagging low one with vibrato.
  struct Note {
    float freq, start, length, glide;
  };
  const Note notes[] = {{392.00f, 0.00f, 0.24f, 1.0f},
                        {329.63f, 0.22f, 0.24f, 1.0f},
                        {261.63f, 0.44f, 0.24f, 1.0f},
                        {196.00f, 0.66f, 0.84f, 0.94f}};
  std::vector<float> s(Samples(1.5f), 0.0f);
  for (const Note& note : notes) {
    size_t first = Samples(note.start), count = Samples(note.length);
    float phase = 0;
    Filter soften(1800.0f, 1.0f);
    for (size_t i = 0; i < count && first + i < s.size(); ++i) {
      float t = i / kRate, u = t / note.length;
      float vibrato = note.glide < 1.0f ? 1.0f + 0.012f * std::sin(2 * kPi * 5.5f * t) * std::min(1.0f, t * 3) : 1.0f;
      float freq = note.freq * (1.0f + (note.glide - 1.0f) * u) * vibrato;
      phase += 2 * kPi * freq / kRate;
      // A soft square: odd harmonics, rounded off by a low-pass.
      float wave = std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5 + std::sin(7 * phase) / 7;
      wave += 0.5f * std::sin(0.5f * phase);  // an octave below
      soften.Step(wave);
      float attack = std::min(1.0f, t / 0.01f);
      float release = std::min(1.0f, (note.length - t) / 0.06f);
      float envelope = attack * release * (0.55f + 0.45f * std::exp(-t / 0.12f));
      s[first + i] += soften.Low() * envelope;
    }
  }
  return Finish(s, 0.6f, 0.003f, 0.12f);
}

}  // namespace assets
