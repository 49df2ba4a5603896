// TarnSound: one sound sample, loaded from a WAV or Ogg Vorbis file and played
// through up to nine DirectSound voices in turn, so that it can overlap
// itself. All sounds share one DirectSound device, made with the first sound
// and released with the last, and two tables that turn a volume of 0..100 and
// a pan of -100..100 into hundredths of a decibel.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/DirectSound.h"

class TarnSound {
 public:
  static constexpr int MaxVoices = 9;

  TarnSound();
  ~TarnSound();
  TarnSound(const TarnSound&) = delete;
  TarnSound& operator=(const TarnSound&) = delete;

  // Loads a sample: Ogg Vorbis when ".ogg" occurs in the name (case matters),
  // else RIFF WAVE. `voices` is limited to 1..9; `volume` is stored as given
  // and applied (limited to 0..100) at the next Play.
  bool Load(const char* name, int volume, bool loop, int voices);
  void SetVolume(int volume);  // 0..100, applied to every voice
  void SetPan(int pan);        // -100 left .. 100 right; not stored
  // Starts the next voice from its beginning.
  void Play();
  bool IsPlaying();
  void Stop();
  void Unload();

  bool LoadOgg(const char* name);
  // The file's size, 0 when it cannot be opened, -1 when empty or no memory.
  int ReadWaveFile(const char* name);
  // The length of the "data" chunk, cut to the bytes the file holds, or -1;
  // sets Format at the first "fmt " before it (an extensible format holding
  // plain PCM is rewritten there as plain PCM). The chunks are walked where
  // the file is well-formed RIFF, RF64 or BW64 WAVE; a RIFF file that cannot
  // be walked is searched for the first bytes "data" anywhere, an RF64 or
  // BW64 one is refused.
  int ParseWaveChunks(std::uint8_t* data, int size);
  IDirectSoundBuffer* CreateVoice(std::int16_t index, int bytes);
  void ClearVoice(std::int16_t index, int bytes);
  void RestoreVoices();

  static void InitDirectSound();
  static void BuildVolumeTables();
  static std::uint32_t FromLittleEndian(std::uint32_t value);

  std::int16_t VoiceCount;
  std::int32_t Volume;
  std::int32_t PlayFlags;
  std::int32_t CurrentVoice;
  WAVEFORMATEX* Format;  // into FileData (WAV) or at OggFormat
  std::uint8_t* SampleData;
  std::int32_t SampleBytes;
  WAVEFORMATEX OggFormat;
  IDirectSoundBuffer* Voices[MaxVoices];
  bool Loaded;
  std::unique_ptr<std::uint8_t[]> FileData;

  static IDirectSound* Device;
  static std::int32_t InstanceCount;
  static std::int32_t VolumeTable[101];
  static std::int32_t PanTable[201];
  static std::int32_t SampleMasterVolume;

 private:
  // Whether this sound was counted in InstanceCount: only a counted sound
  // counts down, so a sound made while set-up failed cannot take the device
  // away from the sounds that use it.
  bool Counted;
};
