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

// Stops SDL's video, with any real window left, so that the next window that
// needs a display tries again under the environment as it is then.
void ForgetHostVideo();

}  // namespace PlatformTest
