// Test controls of the DirectSound layer: a manual output that tests pull
// mixed frames from instead of an audio device, and failures of the layer's
// calls. Used by tests only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DirectSound.h"

namespace PlatformTest {

// Output rate of the mixer, in frames (one left and one right sample) a second.
constexpr int SoundOutputRate = 44100;

// While on, DirectSoundCreate opens no audio device: the mixer runs only when
// a test pulls frames. Off (the default), it opens the host's audio device.
void UseManualSoundOutput(bool on);
// Mixes the next frames of every playing buffer and returns them as
// interleaved 16-bit left/right samples. Playing buffers advance as they
// would on a device, so pulling a one-shot sound past its end stops it.
std::vector<std::int16_t> PullSoundFrames(int frames);
// Ends every playing non-looping buffer at once, as if played to its end.
void FinishSounds();

// Failures: each holds until switched off again.
void FailDirectSoundCreate(bool on);     // DSERR_NODRIVER
void FailCooperativeLevel(bool on);      // DSERR_GENERIC
// Buffer creation and Lock: the next `succeed` calls work and every later one
// fails (DSERR_OUTOFMEMORY / DSERR_INVALIDCALL); -1 never fails.
void FailSoundBufferCreation(int succeed);
void FailSoundBufferLock(int succeed);
// Marks every live buffer lost, as the system does when it takes their memory
// back: Play and Lock report DSERR_BUFFERLOST until Restore.
void LoseSoundBuffers();
void FailSoundBufferRestore(bool on);    // Restore reports DSERR_BUFFERLOST

// While recording is on, every buffer description given to CreateSoundBuffer,
// whether a buffer was made or not, with its format copied; ResetSound turns
// recording off and forgets the records.
void RecordSoundBufferRequests(bool on);
struct SoundBufferRequest {
  DWORD size, flags, bufferBytes, reserved;
  const WAVEFORMATEX* formatAddress;
  WAVEFORMATEX format;  // all zero when there was none
  bool made;
};
const std::vector<SoundBufferRequest>& SoundBufferRequests();

// What the layer holds.
int LiveSoundDevices();
int SoundDevicesCreated();        // since the last ResetSound
int LiveSoundBuffers();
int PlayingSoundBuffers();
HWND SoundCooperativeWindow();    // of the device set last
DWORD SoundCooperativeLevel();
bool SoundOutputOpen();           // the host's audio device is open

// Switches every failure off, counts from zero, back to the host's output.
void ResetSound();

}  // namespace PlatformTest
