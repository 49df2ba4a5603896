// The software mixer behind the DirectSound layer. It knows nothing of SDL:
// the host's audio callback (or a test) pulls frames from it. The voices'
// mixing state is guarded by the mixer's mutex, which Mix holds while it
// reads them; the buffer objects take it for every change they make.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace dsound {

constexpr int OutputRate = 44100;  // frames a second, 16-bit stereo

// Gain of an attenuation in hundredths of a decibel; -10000 and below is
// silence.
float GainOf(long hundredthsOfDecibel);

// What the mixer reads of one buffer.
struct Voice {
  // Two floats a frame, on the 16-bit scale: left and right (a mono frame
  // twice). One guard frame follows the last: the first again while looping,
  // else silence, so that interpolation never needs a bounds test.
  std::vector<float> frameData;
  int channels = 1;            // of the buffer's format
  std::uint32_t frames = 0;
  std::uint64_t step = 0;      // source frames per output frame, 32.32 fixed point
  std::uint64_t position = 0;  // source frame, 32.32 fixed point
  float gainLeft = 1.0f;
  float gainRight = 1.0f;
  bool playing = false;
  bool looping = false;

  void Allocate(std::uint32_t frameCount) {
    frames = frameCount;
    frameData.assign((static_cast<std::size_t>(frames) + 1) * 2, 0.0f);
  }
  void SetRate(std::uint32_t framesPerSecond);
  void SetFrame(std::uint32_t frame, float left, float right) {
    frameData[2 * static_cast<std::size_t>(frame)] = left;
    frameData[2 * static_cast<std::size_t>(frame) + 1] = right;
  }
  // After the first frame or looping changed.
  void UpdateGuardFrame();
};

// Adds `frames` output frames of `voice` to `mix` (interleaved left/right),
// resampling by linear interpolation. A one-shot voice that reaches its end
// stops at position 0; a looping one wraps.
void MixVoice(Voice& voice, float* mix, int frames);

class Mixer {
 public:
  static Mixer& Instance();

  std::mutex& Mutex() { return mutex_; }

  // Both under Mutex().
  void Add(Voice* voice);
  void Remove(Voice* voice);
  const std::vector<Voice*>& Voices() const { return voices_; }

  // Mixes the next frames of every playing voice, summed and clamped, into
  // interleaved signed 16-bit left/right samples. Takes Mutex() itself.
  void Mix(std::int16_t* out, int frames);

  // The audio output: opened by the first device, closed with the last.
  // While manual, nothing is opened and only tests pull frames.
  bool OpenOutput();
  void CloseOutput();
  void SetManualOutput(bool on) { manual_ = on; }
  bool ManualOutput() const { return manual_; }
  bool HostOutputOpen() const { return hostOpen_; }

 private:
  Mixer() = default;

  std::mutex mutex_;
  std::vector<Voice*> voices_;
  int outputUsers_ = 0;
  bool manual_ = false;
  bool hostOpen_ = false;
};

}  // namespace dsound
