// The SDL audio device. Nothing but opening, closing and the pull callback.
#include "platform/host/HostAudio.h"

#include <SDL.h>

#include <cstdio>

namespace {

struct AudioState {
  SDL_AudioDeviceID device = 0;
  Host::AudioPull pull = nullptr;
  void* context = nullptr;
};
AudioState Audio;

void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
  auto* state = static_cast<AudioState*>(userdata);
  state->pull(reinterpret_cast<std::int16_t*>(stream), length / 4, state->context);
}

}  // namespace

namespace Host {

bool OpenAudio(AudioPull pull, void* context) {
  if (Audio.device != 0) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "no audio: %s\n", SDL_GetError());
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
    std::fprintf(stderr, "no audio device: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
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
