// The DirectSound device and its software-mixed secondary buffers.
#include "platform/DirectSound.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dsound/Mixer.h"
#include "platform/dsound/Testing.h"

namespace {

using dsound::Mixer;
using dsound::Voice;

// Test controls and counts; touched by the program's thread only.
struct Controls {
  bool failCreate = false;
  bool failCooperativeLevel = false;
  // A count n lets the next n calls succeed and fails every one after; see Allowed.
  int creationsLeft = -1;  // -1: never fail
  int locksLeft = -1;
  bool failRestore = false;
  int liveDevices = 0;
  int devicesCreated = 0;
  HWND cooperativeWindow = nullptr;
  DWORD cooperativeLevel = 0;
  bool recordRequests = false;
  // Filled by Record while recordRequests is set; ResetSound empties it.
  std::vector<PlatformTest::SoundBufferRequest> bufferRequests;
};
Controls Test;

// Counts one call against a "next n succeed" control.
bool Allowed(int& left) {
  // With left = 2, two calls pass (2→1, 1→0) and the third and every later call fails; a negative
  // count is never changed.
  if (left < 0) return true;
  if (left == 0) return false;
  --left;
  return true;
}

// The description as given, while the tests record them; null otherwise.
PlatformTest::SoundBufferRequest* Record(const DSBUFFERDESC& d) {
  if (!Test.recordRequests) return nullptr;
  // Recorded before any check, so rejected requests appear too, with made still false.
  Test.bufferRequests.push_back({d.dwSize, d.dwFlags, d.dwBufferBytes, d.dwReserved, d.lpwfxFormat, {}, false});
  if (d.lpwfxFormat) std::memcpy(&Test.bufferRequests.back().format, d.lpwfxFormat, sizeof(WAVEFORMATEX));
  // The pointer stays valid only until the next push_back, and CreateSoundBuffer makes none before
  // it uses the pointer.
  return &Test.bufferRequests.back();
}

class SoundBuffer;
// Every constructed buffer until its last Release; LoseSoundBuffers and LiveSoundBuffers walk it.
std::vector<SoundBuffer*> LiveBuffers;

class SoundDevice;

class SoundBuffer final : public IDirectSoundBuffer {
 public:
  SoundBuffer(SoundDevice* device, DWORD flags, const WAVEFORMATEX& format, DWORD bytes);

  // No other interfaces are offered; the out pointer is nulled on refusal.
  HRESULT QueryInterface(REFIID, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
    if (!playCursor && !writeCursor) return DSERR_INVALIDPARAM;
    const DWORD play = PlayPosition();
    if (playCursor) *playCursor = play;
    // The write cursor is reported equal to the play cursor, with no lead.
    if (writeCursor) *writeCursor = play;
    return DS_OK;
  }

  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override {
    // A null format asks only for the size to allocate.
    if (!format) {
      if (!sizeWritten) return DSERR_INVALIDPARAM;
      *sizeWritten = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    std::memcpy(format, &format_, sizeof(WAVEFORMATEX));
    if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }

  HRESULT GetVolume(LPLONG volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
  }

  HRESULT GetPan(LPLONG pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = pan_;
    return DS_OK;
  }

  HRESULT GetFrequency(LPDWORD frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = Rate();
    return DS_OK;
  }

  HRESULT GetStatus(LPDWORD status) override {
    if (!status) return DSERR_INVALIDPARAM;
    DWORD bits = 0;
    {
      // voice_ is shared with the mixer, so its flags are read under the mixer's mutex.
      std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
      if (voice_.playing) bits |= DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
    }
    if (lost_) bits |= DSBSTATUS_BUFFERLOST;
    // Only a voice whose location was left to the first play reports where
    // it went; a voice made with a fixed location reports neither bit.
    if ((flags_ & DSBCAPS_LOCDEFER) && placed_) bits |= DSBSTATUS_LOCSOFTWARE;
    *status = bits;
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
               DWORD flags) override {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (lost_) return DSERR_BUFFERLOST;
    // Only one lock may be outstanding at a time.
    if (locked_) return DSERR_INVALIDCALL;
    const DWORD size = static_cast<DWORD>(data_.size());
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = PlayPosition();
    if (flags & DSBLOCK_ENTIREBUFFER) {
      offset = 0;
      bytes = size;
    }
    // Lengths over the buffer size are refused rather than clipped, and the offset must fall
    // inside the buffer.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // A lock past the end wraps to the start: with size 1000, offset 800 and 300 bytes, part1 gets
    // 200 bytes at 800 and part2 gets 100 bytes at 0.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = bytes - first;
    if (second > 0 && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    // Checked last so that only otherwise valid locks use up the test count.
    if (!Allowed(Test.locksLeft)) return DSERR_INVALIDCALL;
    *part1 = data_.data() + offset;
    *bytes1 = first;
    if (second > 0) {
      *part2 = data_.data();
      *bytes2 = second;
    }
    locked_ = true;
    lockOffset_ = offset;
    lockFirst_ = first;
    lockSecond_ = second;
    return DS_OK;
  }

  HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
    if (!locked_) return DSERR_INVALIDCALL;
    // part1 must be exactly the locked address; fewer bytes than were locked may be returned, and
    // only those are converted.
    if (part1 != data_.data() + lockOffset_ || bytes1 > lockFirst_) return DSERR_INVALIDPARAM;
    if (bytes2 > 0 && (part2 != data_.data() || bytes2 > lockSecond_)) return DSERR_INVALIDPARAM;
    locked_ = false;
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    // The mixer plays voice_, not data_, so bytes written under the lock are heard only after this
    // conversion.
    Convert(lockOffset_, bytes1);
    Convert(0, bytes2);
    return DS_OK;
  }

  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    if (reserved != 0) return DSERR_INVALIDPARAM;
    // A priority is accepted only for buffers whose location is deferred.
    if (priority != 0 && !(flags_ & DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
    if (lost_) return DSERR_BUFFERLOST;
    // Marks the location as chosen, which GetStatus then reports for LOCDEFER buffers.
    placed_ = true;
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    const bool looping = (flags & DSBPLAY_LOOPING) != 0;
    // The guard frame depends on looping, so it is refreshed only when looping changes.
    if (looping != voice_.looping) {
      voice_.looping = looping;
      voice_.UpdateGuardFrame();
    }
    voice_.playing = true;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    if (position >= data_.size()) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    // Positions are frames in 32.32 fixed point: the whole frame goes in the high half and the
    // fraction is cleared. With 4-byte frames, 1002 gives frame 250, which PlayPosition reports
    // back as 1000.
    voice_.position = static_cast<std::uint64_t>(position / format_.nBlockAlign) << 32;
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    UpdateGains();
    return DS_OK;
  }

  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;
    UpdateGains();
    return DS_OK;
  }

  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is accepted outside the range check.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    frequency_ = frequency;
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    voice_.SetRate(Rate());
    return DS_OK;
  }

  HRESULT Stop() override {
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    voice_.playing = false;
    return DS_OK;
  }

  HRESULT Restore() override {
    if (!lost_) return DS_OK;
    if (Test.failRestore) return DSERR_BUFFERLOST;
    // The memory comes back, its contents do not: the owner refills it.
    lost_ = false;
    // Zeroing and then converting the whole buffer makes the mixer's copy silent too, until the
    // owner refills it.
    std::fill(data_.begin(), data_.end(), 0);
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    Convert(0, static_cast<DWORD>(data_.size()));
    return DS_OK;
  }

  void Lose() {
    lost_ = true;
    // Dropping the lock means a later Unlock of it fails with DSERR_INVALIDCALL.
    locked_ = false;
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    voice_.playing = false;
  }

  // Under the mixer's mutex.
  Voice& MixerVoice() { return voice_; }

 private:
  ~SoundBuffer() override = default;

  // A stored frequency of 0, which is DSBFREQUENCY_ORIGINAL, means the format's own rate.
  DWORD Rate() const { return frequency_ != 0 ? frequency_ : format_.nSamplesPerSec; }

  DWORD PlayPosition() {
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    // The fractional frame is dropped, so the reported byte offset always starts a whole frame.
    return static_cast<DWORD>(voice_.position >> 32) * format_.nBlockAlign;
  }

  void UpdateGains() {
    // Volume and pan are in hundredths of a decibel; a positive pan lowers the left side and a
    // negative pan lowers the right. Volume -1000 with pan 500 gives left GainOf(-1500) and right
    // GainOf(-1000).
    const float left = dsound::GainOf(static_cast<long>(volume_) - std::max<LONG>(pan_, 0));
    const float right = dsound::GainOf(static_cast<long>(volume_) + std::min<LONG>(pan_, 0));
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    voice_.gainLeft = left;
    voice_.gainRight = right;
  }

  // Turns the whole frames that the bytes [offset, offset + bytes) touch into
  // the mixer's samples. Under the mixer's mutex.
  void Convert(DWORD offset, DWORD bytes) {
    if (bytes == 0) return;
    const DWORD block = format_.nBlockAlign;
    const DWORD first = offset / block;
    // Rounding the end up takes in a frame that the bytes only partly cover; with 4-byte frames,
    // offset 6 and 3 bytes give frames 1 and 2. The cap stops at the last whole frame.
    const DWORD last = std::min<DWORD>((offset + bytes + block - 1) / block, voice_.frames);
    const bool stereo = voice_.channels == 2;
    const bool eightBit = format_.wBitsPerSample == 8;
    auto sample = [eightBit](const std::uint8_t* in) {
      // 8-bit samples are unsigned around 128 and are scaled by 256 to the 16-bit range; 16-bit
      // samples are signed little-endian.
      if (eightBit) return (static_cast<float>(in[0]) - 128.0f) * 256.0f;
      return static_cast<float>(static_cast<std::int16_t>(in[0] | (in[1] << 8)));
    };
    const int width = eightBit ? 1 : 2;
    for (DWORD frame = first; frame < last; ++frame) {
      const std::uint8_t* in = data_.data() + static_cast<std::size_t>(frame) * block;
      const float left = sample(in);
      // A mono frame is played on both sides.
      voice_.SetFrame(frame, left, stereo ? sample(in + width) : left);
    }
    // A change that reaches frame 0 also refreshes the guard frame.
    if (first == 0) voice_.UpdateGuardFrame();
  }

  SoundDevice* device_;
  ULONG refs_ = 1;
  DWORD flags_;
  WAVEFORMATEX format_;
  std::vector<std::uint8_t> data_;  // the program's thread only; the mixer reads voice_
  // The converted samples the mixer plays; touched only under the mixer's mutex.
  Voice voice_;
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_ = DSBFREQUENCY_ORIGINAL;
  bool lost_ = false;
  // Set by the first Play and reported through GetStatus.
  bool placed_ = false;
  // Set between a successful Lock and its Unlock; lockOffset_ and the two lengths let Unlock check
  // the pointers it is given.
  bool locked_ = false;
  DWORD lockOffset_ = 0;
  DWORD lockFirst_ = 0;
  DWORD lockSecond_ = 0;
};

// A format the mixer can play: PCM, one or two channels of 8 or 16 bits, the
// block alignment those give, a rate in the buffer's range.
bool PlayableFormat(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  // The alignment must be exact: 16-bit stereo needs 4, 8-bit mono needs 1.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Flags outside this set, the primary-buffer and 3D flags among them, are refused.
constexpr DWORD KnownBufferFlags = DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
                                   DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                                   DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 |
                                   DSBCAPS_LOCDEFER;

class SoundDevice final : public IDirectSound {
 public:
  SoundDevice() {
    ++Test.liveDevices;
    ++Test.devicesCreated;
  }

  HRESULT QueryInterface(REFIID, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer** buffer, LPUNKNOWN outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!description) return DSERR_INVALIDPARAM;
    PlatformTest::SoundBufferRequest* const request = Record(*description);
    // The size check comes after Record, so a request with a bad size is still recorded.
    if (description->dwSize != DSBUFFERDESC1_SIZE && description->dwSize != DSBUFFERDESC_SIZE)
      return DSERR_INVALIDPARAM;
    const DWORD flags = description->dwFlags;
    // Only secondary buffers, placed in software (we have no hardware).
    if (flags & ~KnownBufferFlags) return DSERR_INVALIDPARAM;
    // Hardware combined with another location is invalid; hardware alone is valid but unavailable.
    if ((flags & DSBCAPS_LOCHARDWARE) && (flags & (DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER)))
      return DSERR_INVALIDPARAM;
    if ((flags & DSBCAPS_LOCSOFTWARE) && (flags & DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
    if (flags & DSBCAPS_LOCHARDWARE) return DSERR_CONTROLUNAVAIL;
    if (description->dwReserved != 0) return DSERR_INVALIDPARAM;
    // Only the larger description size has a guid3DAlgorithm field to check.
    if (description->dwSize == DSBUFFERDESC_SIZE) {
      const GUID none{};
      if (description->guid3DAlgorithm != none) return DSERR_INVALIDPARAM;
    }
    if (!description->lpwfxFormat) return DSERR_INVALIDPARAM;
    WAVEFORMATEX format;
    // The format is copied, so the buffer keeps its own format whatever the caller later does with
    // the struct.
    std::memcpy(&format, description->lpwfxFormat, sizeof(format));
    format.cbSize = 0;  // PCM carries no extra bytes
    if (!PlayableFormat(format)) return DSERR_BADFORMAT;
    const DWORD bytes = description->dwBufferBytes;
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    // The creation count is spent only by requests that passed every check.
    if (!Allowed(Test.creationsLeft)) return DSERR_OUTOFMEMORY;
    auto* made = new (std::nothrow) SoundBuffer(this, flags, format, bytes);
    if (!made) return DSERR_OUTOFMEMORY;
    if (request) request->made = true;
    *buffer = made;
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (Test.failCooperativeLevel) return DSERR_GENERIC;
    // Any window will do: the output does not follow the focus.
    Test.cooperativeWindow = window;
    // Kept so that tests can read which window and level were set last.
    Test.cooperativeLevel = level;
    return DS_OK;
  }

  HRESULT GetSpeakerConfig(LPDWORD config) override {
    if (!config) return DSERR_INVALIDPARAM;
    *config = speakers_;
    return DS_OK;
  }

  HRESULT SetSpeakerConfig(DWORD config) override {
    // Only the low byte, the speaker layout, is checked; the upper bits are stored as given.
    const DWORD layout = config & 0xFF;
    if (layout < DSSPEAKER_HEADPHONE || layout > DSSPEAKER_7POINT1) return DSERR_INVALIDPARAM;
    speakers_ = config;
    return DS_OK;
  }

 private:
  // Private so that only Release destroys the device; destroying a device closes the mixer's
  // output.
  ~SoundDevice() override {
    --Test.liveDevices;
    Mixer::Instance().CloseOutput();
  }

  ULONG refs_ = 1;
  DWORD speakers_ = DSSPEAKER_STEREO;
};

SoundBuffer::SoundBuffer(SoundDevice* device, DWORD flags, const WAVEFORMATEX& format, DWORD bytes)
    : device_(device), flags_(flags), format_(format), data_(bytes, 0) {
  device_->AddRef();  // a buffer keeps its device alive
  voice_.channels = format.nChannels;
  // Trailing bytes short of a whole frame get no frame: 1002 bytes of 4-byte frames give 250
  // frames.
  voice_.Allocate(bytes / format.nBlockAlign);
  voice_.SetRate(format.nSamplesPerSec);
  LiveBuffers.push_back(this);
  std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
  // The voice joins the mixer under its mutex, after every field is set.
  Mixer::Instance().Add(&voice_);
}

ULONG SoundBuffer::Release() {
  const ULONG left = --refs_;
  if (left > 0) return left;
  {
    // The voice leaves the mixer before the object is freed, so the mixer never reads a freed
    // voice.
    std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
    Mixer::Instance().Remove(&voice_);
  }
  LiveBuffers.erase(std::remove(LiveBuffers.begin(), LiveBuffers.end(), this), LiveBuffers.end());
  // device_ is copied out because this object is gone after delete; releasing the device last may
  // destroy it.
  SoundDevice* device = device_;
  delete this;
  device->Release();
  return 0;
}

}  // namespace

HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** sound, LPUNKNOWN outer) {
  if (!sound) return DSERR_INVALIDPARAM;
  *sound = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (device) return DSERR_NODRIVER;  // only the default output exists
  if (Test.failCreate) return DSERR_NODRIVER;
  // The host output is opened before the device exists; if it fails, no device is made.
  if (!Mixer::Instance().OpenOutput()) return DSERR_NODRIVER;
  *sound = new SoundDevice;
  return DS_OK;
}

namespace PlatformTest {

void UseManualSoundOutput(bool on) { Mixer::Instance().SetManualOutput(on); }

std::vector<std::int16_t> PullSoundFrames(int frames) {
  // Two interleaved samples per frame; a negative count gives an empty vector.
  std::vector<std::int16_t> out(static_cast<std::size_t>(std::max(frames, 0)) * 2);
  if (frames > 0) Mixer::Instance().Mix(out.data(), frames);
  return out;
}

void FinishSounds() {
  std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
  for (Voice* voice : Mixer::Instance().Voices()) {
    // Looping voices keep playing; voices that are not looping stop and are rewound to the start.
    if (voice->playing && !voice->looping) {
      voice->playing = false;
      voice->position = 0;
    }
  }
}

void FailDirectSoundCreate(bool on) { Test.failCreate = on; }
void FailCooperativeLevel(bool on) { Test.failCooperativeLevel = on; }
// succeed follows the Allowed rule: -1 never fails, and n lets n more calls pass.
void FailSoundBufferCreation(int succeed) { Test.creationsLeft = succeed; }
void FailSoundBufferLock(int succeed) { Test.locksLeft = succeed; }

void LoseSoundBuffers() {
  for (SoundBuffer* buffer : LiveBuffers) buffer->Lose();
}

void FailSoundBufferRestore(bool on) { Test.failRestore = on; }

int LiveSoundDevices() { return Test.liveDevices; }
int SoundDevicesCreated() { return Test.devicesCreated; }
int LiveSoundBuffers() { return static_cast<int>(LiveBuffers.size()); }

int PlayingSoundBuffers() {
  std::lock_guard<std::mutex> guard(Mixer::Instance().Mutex());
  int playing = 0;
  for (Voice* voice : Mixer::Instance().Voices()) playing += voice->playing ? 1 : 0;
  return playing;
}

void RecordSoundBufferRequests(bool on) { Test.recordRequests = on; }
const std::vector<SoundBufferRequest>& SoundBufferRequests() { return Test.bufferRequests; }

HWND SoundCooperativeWindow() { return Test.cooperativeWindow; }
DWORD SoundCooperativeLevel() { return Test.cooperativeLevel; }
bool SoundOutputOpen() { return Mixer::Instance().HostOutputOpen(); }

void ResetSound() {
  const int live = Test.liveDevices;
  // The device count survives the reset, and LiveBuffers is left alone because it tracks objects
  // that still exist.
  Test = Controls{};
  Test.liveDevices = live;
  Mixer::Instance().SetManualOutput(false);
}

}  // namespace PlatformTest
