// Test controls of the host. Used by tests only.
#pragma once

namespace PlatformTest {

// An audio format in plain terms: what the host asked SDL for when it opened
// its audio device last, and what SDL said it got.
struct HostAudioFormat {
  int rate = 0;      // frames a second
  int channels = 0;
  int bits = 0;      // a sample
  bool isSigned = false, isFloat = false, bigEndian = false;
};
struct HostAudioOpening {
  bool opened = false;  // false until the host has opened a device
  HostAudioFormat asked, got;
};
HostAudioOpening LastHostAudioOpening();

// Makes the host's open audio device go away, as when its sound server ends:
// reported removed by SDL, or just no longer pulling. The host says so and
// keeps the voices going without it; no device can be opened again until
// RestoreHostAudioDevice, which has the host try again at once. Closing the
// device ends the loss too.
enum class HostAudioLoss { Removed, Stalled };
void LoseHostAudioDevice(HostAudioLoss how);
void RestoreHostAudioDevice();
// Whether the host has a device open now: false while it is gone, or closed.
bool HostAudioDevicePresent();

// Stops SDL's video, with any real window left, so that the next window that
// needs a display tries again under the environment as it is then.
void ForgetHostVideo();

}  // namespace PlatformTest
