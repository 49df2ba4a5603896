// The SDL audio device. Nothing but opening, closing and the pull callback.
#include "platform/host/HostAudio.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstdio>

#include "platform/host/Testing.h"

namespace {

struct AudioState {
  SDL_AudioDeviceID device = 0;
  Host::AudioPull pull = nullptr;
  void* context = nullptr;
};
AudioState Audio;
PlatformTest::HostAudioOpening LastOpening;

PlatformTest::HostAudioFormat Describe(const SDL_AudioSpec& spec) {
  PlatformTest::HostAudioFormat format;
  format.rate = spec.freq;
  format.channels = spec.channels;
  format.bits = SDL_AUDIO_BITSIZE(spec.format);
  format.isSigned = SDL_AUDIO_ISSIGNED(spec.format) != 0;
  format.isFloat = SDL_AUDIO_ISFLOAT(spec.format) != 0;
  format.bigEndian = SDL_AUDIO_ISBIGENDIAN(spec.format) != 0;
  return format;
}

void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
  auto* state = static_cast<AudioState*>(userdata);
  state->pull(reinterpret_cast<std::int16_t*>(stream), length / 4, state->context);
}

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// SDL's ALSA driver lets libasound print its own lines when the device it
// probes cannot open; while we open the device the player gets our one line
// instead. ALSA's own printing is back once the device is open or given up.
struct QuietAlsa {
  QuietAlsa() { snd_lib_error_set_handler(Quiet); }
  ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;
};

// Every sound asks for the device again; the player is told once a run.
void SayNoDevice(const char* reason) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "No sound device can be opened (%s): running silent.\n", reason);
}

}  // namespace

namespace Host {

bool OpenAudio(AudioPull pull, void* context) {
  if (Audio.device != 0) return false;
  QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SayNoDevice(SDL_GetError());
    return false;
  }
  Audio.pull = pull;
  Audio.context = context;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = &Audio;
  // No changes allowed: SDL converts to whatever the device really takes.
  SDL_AudioSpec have{};
  Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (Audio.device == 0) {
    SayNoDevice(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  LastOpening = {true, Describe(want), Describe(have)};
  SDL_PauseAudioDevice(Audio.device, 0);
  return true;
}

void CloseAudio() {
  if (Audio.device == 0) return;
  SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace Host

namespace PlatformTest {

HostAudioOpening LastHostAudioOpening() { return LastOpening; }

}  // namespace PlatformTest
