#include "engine/sound/TarnSound.h"

#include <dumb.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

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

// Takes a run of 16-bit little-endian PCM bytes in the sample's format;
// false when it wants no more.
using PcmSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

bool SameFormat(const vorbis_info& a, const vorbis_info& b) { return a.channels == b.channels && a.rate == b.rate; }

// One or two channels at any rate become one or two at any other; a link of
// more channels is not mixed down.
bool Convertible(const vorbis_info& from, const vorbis_info& to) {
  return from.rate > 0 && to.rate > 0 && from.channels >= 1 && from.channels <= 2 && to.channels >= 1 &&
         to.channels <= 2;
}

std::int16_t SampleAt(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// A whole link of `frames` frames in the format `from` (PCM as `ov_read`
// gives it), given to `sink` in the format `to`: a mono link is heard on both
// sides, a stereo one in the middle, and the rate is changed by linear
// interpolation, as the mixer does. False when the sink wants no more.
bool ConvertLink(const std::uint8_t* pcm, std::int64_t frames, const vorbis_info& from, const vorbis_info& to,
                 const PcmSink& sink) {
  if (frames <= 0) return true;
  const int inChannels = from.channels;
  const int outChannels = to.channels;
  // Channel `c` of input frame `i` as heard in output channel `c`.
  auto channel = [&](std::int64_t i, int c) -> double {
    const std::uint8_t* frame = pcm + 2 * inChannels * i;
    if (inChannels == outChannels) return SampleAt(frame + 2 * c);
    if (inChannels == 1) return SampleAt(frame);
    return (SampleAt(frame) + SampleAt(frame + 2)) / 2.0;
  };
  const std::int64_t outFrames = (frames * to.rate + from.rate - 1) / from.rate;
  std::uint8_t block[4096];
  std::size_t used = 0;
  for (std::int64_t k = 0; k < outFrames; ++k) {
    const std::int64_t position = k * from.rate;
    const std::int64_t i = std::min(position / to.rate, frames - 1);
    const std::int64_t next = std::min(i + 1, frames - 1);
    const double fraction = static_cast<double>(position % to.rate) / static_cast<double>(to.rate);
    for (int c = 0; c < outChannels; ++c) {
      const double a = channel(i, c);
      const double value = std::clamp(std::round(a + (channel(next, c) - a) * fraction), -32768.0, 32767.0);
      const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
      block[used++] = static_cast<std::uint8_t>(word);
      block[used++] = static_cast<std::uint8_t>(word >> 8);
    }
    if (used + 4 > sizeof block || k + 1 == outFrames) {
      if (!sink(block, used)) return false;
      used = 0;
    }
  }
  return true;
}

// Decodes the stream from where it is to its end or its first error, every
// link in the format `first` (of the first link): a link of another format is
// converted whole once it has been read; the sample ends before a link that
// cannot be converted.
void DecodeChain(OggVorbis_File* decoder, const vorbis_info& first, const PcmSink& sink) {
  std::unique_ptr<char[]> scratch(new char[OggChunk]);
  std::vector<std::uint8_t> pending;  // the link being read, in its own format
  int pendingLink = -1;
  vorbis_info pendingFormat{};
  auto convertPending = [&] {
    if (pendingLink < 0) return true;
    const std::int64_t frames = static_cast<std::int64_t>(pending.size()) / (2 * pendingFormat.channels);
    const bool more = ConvertLink(pending.data(), frames, pendingFormat, first, sink);
    pending.clear();
    pendingLink = -1;
    return more;
  };
  for (;;) {
    int section = 0;
    const long got = ov_read(decoder, scratch.get(), OggChunk, 0, 2, 1, &section);
    if (got <= 0) break;
    const vorbis_info* info = ov_info(decoder, section);
    if (!info) break;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(scratch.get());
    if (SameFormat(*info, first)) {
      if (!convertPending() || !sink(bytes, static_cast<std::size_t>(got))) return;
      continue;
    }
    if (!Convertible(*info, first)) break;
    if (section != pendingLink) {
      if (!convertPending()) return;
      pendingLink = section;
      pendingFormat = *info;
    }
    // Far beyond any sample a voice can hold.
    if (pending.size() + static_cast<std::size_t>(got) > static_cast<std::size_t>(INT_MAX)) break;
    pending.insert(pending.end(), bytes, bytes + got);
  }
  convertPending();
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

namespace {

std::uint16_t Word16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

std::uint32_t Word32(const std::uint8_t* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return TarnSound::FromLittleEndian(value);
}

std::uint64_t Word64(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(Word32(bytes)) | (static_cast<std::uint64_t>(Word32(bytes + 4)) << 32);
}

// A 32-bit chunk length of -1 in an RF64 or BW64 file: the real one is in
// the "ds64" chunk.
constexpr std::uint32_t LengthInDs64 = 0xFFFFFFFFu;
constexpr std::uint32_t Ds64FixedBytes = 28;  // RIFF, data and sample lengths, table size
constexpr std::uint32_t Ds64EntryBytes = 12;  // a tag and its 64-bit length

// Where the chunk walk found the format and the data.
struct WaveChunks {
  int format = -1;          // body offset of the first "fmt "
  int samples = -1;         // body offset of the "data" after it
  std::uint64_t length = 0;  // the data's length as the file gives it
};

enum class Walk {
  Found,
  Lost,     // the file is to be searched instead
  Refused,  // an RF64 or BW64 file that cannot be walked, never searched
};

// Walks the chunks of a RIFF, RF64 or BW64 WAVE file one after the other
// from the header on (a pad byte follows a body of odd length) to the first
// "fmt " and the "data" after it. RF64 and BW64 files give their long
// lengths in a "ds64" chunk that comes first.
Walk WalkWaveChunks(const std::uint8_t* data, int size, WaveChunks* found) {
  if (size < 12 || std::memcmp(data + 8, "WAVE", 4) != 0) return Walk::Lost;
  const bool wide = std::memcmp(data, "RF64", 4) == 0 || std::memcmp(data, "BW64", 4) == 0;
  if (!wide && std::memcmp(data, "RIFF", 4) != 0) return Walk::Lost;
  // A wide file that cannot be walked is refused, never searched: a title or
  // a note holding the bytes "data" would be taken for the sound.
  const Walk lost = wide ? Walk::Refused : Walk::Lost;
  std::int64_t at = 12;
  const std::uint8_t* ds64 = nullptr;
  std::uint32_t ds64Bytes = 0;
  if (wide) {
    if (at + 8 > size || std::memcmp(data + at, "ds64", 4) != 0) return Walk::Refused;
    ds64Bytes = Word32(data + at + 4);
    if (ds64Bytes < Ds64FixedBytes || ds64Bytes > size - (at + 8)) return Walk::Refused;
    ds64 = data + at + 8;
    at += 8 + ds64Bytes + (ds64Bytes & 1);
  }
  // The length of the chunk at `chunk`; UINT64_MAX when it is not known.
  auto lengthOf = [&](const std::uint8_t* chunk) -> std::uint64_t {
    const std::uint32_t bytes = Word32(chunk + 4);
    if (!ds64 || bytes != LengthInDs64) return bytes;
    if (std::memcmp(chunk, "data", 4) == 0) return Word64(ds64 + 8);
    const std::uint32_t entries = Word32(ds64 + 24);
    for (std::uint64_t i = 0; i < entries && Ds64FixedBytes + Ds64EntryBytes * (i + 1) <= ds64Bytes; ++i) {
      const std::uint8_t* entry = ds64 + Ds64FixedBytes + Ds64EntryBytes * i;
      if (std::memcmp(entry, chunk, 4) == 0) return Word64(entry + 4);
    }
    return UINT64_MAX;
  };
  while (at + 8 <= size) {
    const std::uint64_t bytes = lengthOf(data + at);
    const std::int64_t body = at + 8;
    if (std::memcmp(data + at, "fmt ", 4) == 0 && found->format < 0) found->format = static_cast<int>(body);
    if (std::memcmp(data + at, "data", 4) == 0) {
      if (found->format < 0) return lost;
      found->samples = static_cast<int>(body);
      found->length = bytes;
      return Walk::Found;
    }
    // A chunk that runs past the end leaves the rest unknown.
    if (bytes > static_cast<std::uint64_t>(size - body)) return lost;
    at = body + static_cast<std::int64_t>(bytes) + static_cast<std::int64_t>(bytes & 1);
  }
  return lost;
}

constexpr WORD WaveFormatExtensible = 0xFFFE;
constexpr std::uint32_t ExtensibleBytes = 40;  // the plain fields, cbSize and its 22 bytes
// KSDATAFORMAT_SUBTYPE_PCM, as it stands in the file.
constexpr std::uint8_t PcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A WAVE_FORMAT_EXTENSIBLE format (recorders and ffmpeg write it whenever a
// channel layout is named) of the PCM sub-format, every bit of its samples
// valid, is that plain PCM: its tag is made WAVE_FORMAT_PCM where it stands,
// the only tag the voices take (in 8 or 16 bits, one or two channels). Every
// other such format is left as it is, for the voices to refuse.
void TakeExtensiblePcm(std::uint8_t* data, int size, int format) {
  if (format < 8 || static_cast<std::int64_t>(format) + ExtensibleBytes > size) return;
  const std::uint8_t* body = data + format;
  if (Word16(body) != WaveFormatExtensible || Word32(body - 4) < ExtensibleBytes) return;
  if (Word16(body + 16) < ExtensibleBytes - sizeof(WAVEFORMATEX)) return;  // cbSize
  if (Word16(body + 18) != Word16(body + 14)) return;                      // valid bits, bits
  if (std::memcmp(body + 24, PcmSubFormat, sizeof(PcmSubFormat)) != 0) return;
  data[format] = static_cast<std::uint8_t>(WAVE_FORMAT_PCM);
  data[format + 1] = 0;
}

}  // namespace

int TarnSound::ParseWaveChunks(std::uint8_t* data, int size) {
  Format = nullptr;
  SampleData = nullptr;
  WaveChunks found;
  // Other chunks may hold the bytes "data" (a title, a recorder's notes), so
  // the chunks are walked where the file allows; a RIFF file that cannot be
  // walked is searched from its start for the first bytes "fmt " and "data"
  // instead.
  const Walk walk = WalkWaveChunks(data, size, &found);
  if (walk == Walk::Refused) return -1;
  if (walk == Walk::Lost) {
    found = WaveChunks();
    for (int i = 0; i < size - 5 && found.samples < 0; ++i) {
      if (std::memcmp(data + i, "fmt ", 4) == 0 && found.format < 0) found.format = i + 8;
      if (std::memcmp(data + i, "data", 4) == 0) {
        found.samples = i + 8;
        found.length = Word32(data + i + 4);
      }
    }
    if (found.samples < 0) return -1;
  }
  if (found.format >= 0) {
    TakeExtensiblePcm(data, size, found.format);
    Format = reinterpret_cast<WAVEFORMATEX*>(data + found.format);
  }
  SampleData = data + found.samples;
  // A length past the end of the file (-1 from a writer that could not seek
  // back to it) runs to the end.
  const std::int64_t present = std::max<std::int64_t>(0, static_cast<std::int64_t>(size) - found.samples);
  SampleBytes = static_cast<std::int32_t>(std::min<std::uint64_t>(found.length, static_cast<std::uint64_t>(present)));
  return SampleBytes;
}

bool TarnSound::LoadOgg(const char* name) {
  Unload();
  OggVorbis_File decoder;
  if (!OpenDecoder(name, &decoder)) return false;
  const vorbis_info* info = ov_info(&decoder, -1);
  if (!info) {
    ov_clear(&decoder);
    return false;
  }
  // Counting pass: the bytes of the whole sample in the first link's format.
  const vorbis_info first = *info;
  std::int64_t total = 0;
  DecodeChain(&decoder, first, [&total](const std::uint8_t*, std::size_t count) {
    total += static_cast<std::int64_t>(count);
    return total <= INT_MAX;  // far beyond any buffer a voice can hold
  });
  ov_clear(&decoder);
  if (total == 0) return false;
  SampleBytes = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT_MAX));

  if (!OpenDecoder(name, &decoder)) return false;
  info = ov_info(&decoder, -1);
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
  const vorbis_info format = *info;
  DecodeChain(&decoder, format, [this, &filled](const std::uint8_t* bytes, std::size_t count) {
    const std::size_t room = static_cast<std::size_t>(SampleBytes - filled);
    const std::size_t taken = std::min(count, room);
    std::memcpy(SampleData + filled, bytes, taken);
    filled += static_cast<int>(taken);
    return filled < SampleBytes;
  });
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
