#include "engine/sound/TarnSound.h"

#include <dumb.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Win32.h"

IDirectSound* TarnSound::Device = nullptr;
std::int32_t TarnSound::InstanceCount = 0;
std::int32_t TarnSound::VolumeTable[101];
std::int32_t TarnSound::PanTable[201];
std::int32_t TarnSound::SampleMasterVolume = 100;

namespace {

constexpr DWORD VoiceFlags =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;
constexpr int WaveSlack = 1024;  // zeroed bytes after a WAV file's own
constexpr int OggChunk = 16384;

void ReleaseVoice(IDirectSoundBuffer*& voice) {
  if (!voice) return;
  voice->Stop();
  voice->Release();
  voice = nullptr;
}

// Fills `voice` whole with `bytes` bytes from `source`.
bool FillVoice(IDirectSoundBuffer* voice, const std::uint8_t* source, int bytes) {
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  if (FAILED(voice->Lock(0, static_cast<DWORD>(bytes), &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER)))
    return false;
  std::memcpy(part1, source, std::min<DWORD>(bytes1, static_cast<DWORD>(bytes)));
  voice->Unlock(part1, bytes1, part2, bytes2);
  return true;
}

// Opens a decoder on the file, the decoder owning the stream from then on.
bool OpenDecoder(const char* name, OggVorbis_File* decoder) {
  FILE* file = OpenStream(name, "rb");
  if (!file) return false;
  // On a refusal the decoder leaves the stream to us.
  if (ov_open(file, decoder, nullptr, 0) != 0) {
    std::fclose(file);
    return false;
  }
  // Read straight after opening, a seekable chained stream starts at its
  // second link (libvorbisfile 1.3.7); from the start, every link is read,
  // and the stream information is the first link's.
  if (ov_seekable(decoder)) ov_raw_seek(decoder, 0);
  return true;
}

}  // namespace

TarnSound::TarnSound()
    : VoiceCount(1),
      Volume(80),
      PlayFlags(0),
      CurrentVoice(0),
      Format(nullptr),
      SampleData(nullptr),
      SampleBytes(0),
      OggFormat{},
      Voices{},
      Loaded(false),
      Counted(false) {
  if (InstanceCount == 0) {
    InitDirectSound();
    Counted = InstanceCount > 0;
  } else {
    ++InstanceCount;
    Counted = true;
  }
}

TarnSound::~TarnSound() {
  if (Counted) --InstanceCount;
  Stop();
  for (IDirectSoundBuffer*& voice : Voices) ReleaseVoice(voice);
  Unload();
  if (InstanceCount <= 0) {
    InstanceCount = 0;
    dumb_exit();
    if (Device) Device->Release();
    Device = nullptr;
  }
}

void TarnSound::BuildVolumeTables() {
  VolumeTable[0] = -10000;
  for (int i = 1; i <= 100; ++i) {
    const double value = -100.0 * std::log(i / 100.0) / std::log(0.92);
    VolumeTable[i] = std::max(-10000, static_cast<int>(std::trunc(value)));
  }
  PanTable[0] = -10000;
  PanTable[200] = 10000;
  for (int i = 1; i <= 100; ++i) {
    const double value = std::trunc(-100.0 * std::log(i / 100.0) / std::log(0.954999));
    const int t = static_cast<int>(std::clamp(value, -10000.0, 10000.0));
    PanTable[i] = t;
    PanTable[200 - i] = -t;
  }
}

void TarnSound::InitDirectSound() {
  BuildVolumeTables();
  HWND window = GetForegroundWindow();
  if (!window) window = GetDesktopWindow();
  // A device left from a set-up whose cooperative level failed goes first.
  if (Device) {
    Device->Release();
    Device = nullptr;
  }
  if (FAILED(DirectSoundCreate(nullptr, &Device, nullptr))) {
    Device = nullptr;
    return;
  }
  if (FAILED(Device->SetCooperativeLevel(window, DSSCL_PRIORITY))) return;
  Device->SetSpeakerConfig(DSSPEAKER_STEREO);
  dumb_register_stdfiles();
  dumb_it_max_to_mix = 64;
  ++InstanceCount;
}

std::uint32_t TarnSound::FromLittleEndian(std::uint32_t value) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

bool TarnSound::Load(const char* name, int volume, bool loop, int voices) {
  CurrentVoice = 0;
  Stop();
  Unload();
  PlayFlags = loop ? static_cast<std::int32_t>(DSBPLAY_LOOPING) : 0;
  Volume = volume;
  VoiceCount = static_cast<std::int16_t>(std::clamp(voices, 1, MaxVoices));
  Loaded = true;
  if (!name) return false;
  if (std::strstr(name, ".ogg")) return LoadOgg(name);

  const int size = ReadWaveFile(name);
  if (size <= 0) return false;
  const int n = ParseWaveChunks(FileData.get(), size);
  if (n <= 0) {
    Unload();
    return false;
  }
  for (std::int16_t i = 0; i < VoiceCount; ++i) {
    if (!CreateVoice(i, SampleBytes)) {
      Unload();
      return false;
    }
    if (!FillVoice(Voices[i], SampleData, SampleBytes)) {
      ReleaseVoice(Voices[i]);
      Unload();
      return false;
    }
  }
  Loaded = true;
  SetPan(0);
  return true;
}

int TarnSound::ReadWaveFile(const char* name) {
  FILE* file = OpenStream(name, "rb");
  if (!file) return 0;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // An empty file, one whose size cannot be read, or one too large to count.
  if (size <= 0 || size > INT_MAX - WaveSlack || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return -1;
  }
  FileData.reset();
  // Zeroed, so that a chunk header or format cut off at the end of the file
  // reads as zeros instead of past the buffer.
  FileData.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size) + WaveSlack]());
  if (!FileData) {
    std::fclose(file);
    return -1;
  }
  const std::size_t read = std::fread(FileData.get(), 1, static_cast<std::size_t>(size), file);
  std::fclose(file);
  // A file that shrank while being read gives what could be read.
  return read > 0 ? static_cast<int>(read) : -1;
}

int TarnSound::ParseWaveChunks(std::uint8_t* data, int size) {
  Format = nullptr;
  SampleData = nullptr;
  for (int i = 0; i < size - 5; ++i) {
    if (std::memcmp(data + i, "fmt ", 4) == 0 && !Format) Format = reinterpret_cast<WAVEFORMATEX*>(data + i + 8);
    if (std::memcmp(data + i, "data", 4) == 0) {
      SampleData = data + i + 8;
      std::uint32_t length;
      std::memcpy(&length, data + i + 4, sizeof(length));
      SampleBytes = static_cast<std::int32_t>(FromLittleEndian(length));
      const int present = size - (i + 8);
      if (SampleBytes > present) SampleBytes = present;
      return SampleBytes;
    }
  }
  return -1;
}

bool TarnSound::LoadOgg(const char* name) {
  Unload();
  OggVorbis_File decoder;
  if (!OpenDecoder(name, &decoder)) return false;
  std::unique_ptr<char[]> scratch(new char[OggChunk]);
  std::int64_t total = 0;
  int section = 0;
  for (;;) {
    const long got = ov_read(&decoder, scratch.get(), OggChunk, 0, 2, 1, &section);
    if (got <= 0) break;
    total += got;
    if (total > INT_MAX) break;  // far beyond any buffer a voice can hold
  }
  scratch.reset();
  ov_clear(&decoder);
  if (total == 0) return false;
  SampleBytes = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT_MAX));

  if (!OpenDecoder(name, &decoder)) return false;
  const vorbis_info* info = ov_info(&decoder, -1);
  if (!info) {
    ov_clear(&decoder);
    return false;
  }
  OggFormat.wFormatTag = WAVE_FORMAT_PCM;
  OggFormat.nChannels = static_cast<WORD>(info->channels);
  OggFormat.nSamplesPerSec = static_cast<DWORD>(info->rate);
  OggFormat.nAvgBytesPerSec = static_cast<DWORD>(info->rate * info->channels * 2);
  OggFormat.nBlockAlign = static_cast<WORD>(info->channels * 2);
  OggFormat.wBitsPerSample = 16;
  OggFormat.cbSize = 20;
  Format = &OggFormat;

  FileData.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(SampleBytes)]);
  if (!FileData) {
    ov_clear(&decoder);
    Unload();
    return false;
  }
  SampleData = FileData.get();
  int filled = 0;
  while (filled < SampleBytes) {
    const long got = ov_read(&decoder, reinterpret_cast<char*>(SampleData) + filled, SampleBytes - filled, 0, 2,
                             1, &section);
    if (got <= 0) break;
    filled += static_cast<int>(got);
  }
  ov_clear(&decoder);
  if (filled == 0) {
    Unload();
    return false;
  }
  // The second pass may stop sooner than the first; only decoded bytes play.
  SampleBytes = filled;
  for (std::int16_t i = 0; i < VoiceCount; ++i) {
    if (!CreateVoice(i, SampleBytes) || !FillVoice(Voices[i], SampleData, SampleBytes)) {
      Unload();
      return false;
    }
  }
  SetPan(0);
  return true;
}

IDirectSoundBuffer* TarnSound::CreateVoice(std::int16_t index, int bytes) {
  if (!Device || index < 0 || index >= MaxVoices) return nullptr;
  DSBUFFERDESC description{};
  description.dwSize = DSBUFFERDESC1_SIZE;
  description.dwFlags = VoiceFlags;
  description.dwBufferBytes = static_cast<DWORD>(bytes);
  description.dwReserved = 0;
  description.lpwfxFormat = Format;
  ReleaseVoice(Voices[index]);
  if (FAILED(Device->CreateSoundBuffer(&description, &Voices[index], nullptr))) {
    Voices[index] = nullptr;
    return nullptr;
  }
  Voices[index]->SetCurrentPosition(1);
  ClearVoice(index, bytes);
  return Voices[index];
}

void TarnSound::ClearVoice(std::int16_t index, int bytes) {
  if (index < 0 || index >= MaxVoices || !Voices[index]) return;
  IDirectSoundBuffer* voice = Voices[index];
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  if (FAILED(voice->Lock(0, static_cast<DWORD>(bytes), &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER)))
    return;
  std::memset(part1, 0, bytes1);
  if (part2) std::memset(part2, 0, bytes2);
  voice->Unlock(part1, bytes1, part2, bytes2);
  voice->SetCurrentPosition(1);
}

void TarnSound::Play() {
  if (!Voices[0]) return;
  CurrentVoice = CurrentVoice + 1;
  if (CurrentVoice >= VoiceCount) CurrentVoice = 0;
  IDirectSoundBuffer* voice = Voices[CurrentVoice];
  if (!voice) return;
  voice->SetCurrentPosition(0);
  SetVolume(Volume);
  if (voice->Play(0, 0, static_cast<DWORD>(PlayFlags)) == DSERR_BUFFERLOST) RestoreVoices();
}

void TarnSound::SetVolume(int volume) {
  Volume = std::clamp(volume, 0, 100);
  const int index = std::clamp(SampleMasterVolume * Volume / 100, 0, 99);
  for (int i = 0; i < VoiceCount && Voices[i]; ++i) Voices[i]->SetVolume(VolumeTable[index]);
}

void TarnSound::SetPan(int pan) {
  pan = std::clamp(pan, -100, 100);
  for (int i = 0; i < VoiceCount && Voices[i]; ++i) Voices[i]->SetPan(PanTable[pan + 100]);
}

bool TarnSound::IsPlaying() {
  if (!Loaded || !Voices[0]) return false;
  constexpr DWORD Sounding = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING | DSBSTATUS_LOCHARDWARE | DSBSTATUS_LOCSOFTWARE;
  for (int i = 0; i < VoiceCount; ++i) {
    DWORD status = 0;
    if (Voices[i] && SUCCEEDED(Voices[i]->GetStatus(&status)) && (status & Sounding)) return true;
  }
  return false;
}

void TarnSound::Stop() {
  Loaded = false;
  if (Voices[0]) {
    Voices[0]->Stop();
    Voices[0]->SetCurrentPosition(1);
  }
  Sleep(0);
}

void TarnSound::Unload() {
  for (IDirectSoundBuffer*& voice : Voices) ReleaseVoice(voice);
  FileData.reset();
  // A WAV sample's format lay in the file just freed.
  Format = nullptr;
  SampleData = nullptr;
  SampleBytes = 0;
}

void TarnSound::RestoreVoices() {
  for (int i = 0; i < VoiceCount; ++i) {
    if (!Voices[i] || FAILED(Voices[i]->Restore())) return;
  }
  for (int i = 0; i < VoiceCount; ++i) {
    if (!FillVoice(Voices[i], SampleData, SampleBytes)) {
      ReleaseVoice(Voices[i]);
      Unload();
      return;
    }
  }
}
