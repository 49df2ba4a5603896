// The host's audio device: signed 16-bit, 44.1 kHz stereo. Its callback runs
// on the device's own thread and only pulls frames from the given function.
#pragma once

#include <cstdint>

namespace Host {

// Fills `frames` interleaved left/right frames at `out`.
using AudioPull = void (*)(std::int16_t* out, int frames, void* context);

// Opens the default audio device and starts pulling. False when there is no
// device to open (no driver, no sound card), with nothing left open.
bool OpenAudio(AudioPull pull, void* context);
// Stops pulling (waits for a running callback) and closes the device.
void CloseAudio();

}  // namespace Host
