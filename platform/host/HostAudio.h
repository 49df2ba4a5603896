// The host's audio device: signed 16-bit, 44.1 kHz stereo. Its callback runs
// on the device's own thread and only pulls frames from the given function.
// A device that goes away (its sound server ends) is opened again by a
// thread of the host's own, which meanwhile keeps pulling at the device's
// pace, so that the voices go on as if they were heard.
#pragma once

#include <cstdint>

namespace Host {

// Fills `frames` interleaved left/right frames at `out`.
using AudioPull = void (*)(std::int16_t* out, int frames, void* context);

// Opens the default audio device and starts pulling. False when there is no
// device to open (no driver, no sound card, no sound server), with nothing
// left open.
bool OpenAudio(AudioPull pull, void* context);
// Stops pulling (waits for a running callback, or for an attempt to open the
// device again) and closes the device.
void CloseAudio();

}  // namespace Host
