// The SDL audio device: opening it, the pull callback, and the keeper thread
// that notices when the device goes away and opens it again.
#include "platform/host/HostAudio.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/Testing.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Rate = 44100;
constexpr int DeviceFrames = 1024;
// How often the keeper looks at an open device.
constexpr auto LookEvery = std::chrono::milliseconds(250);
// SDL's PulseAudio driver reports a device whose server went; its PipeWire
// driver just stops pulling. A device that has pulled nothing for this long
// (about 86 of its buffers), seen in this many looks in a row (so that the
// whole process being stopped a while does not count), is gone as well.
constexpr auto StallAfter = std::chrono::seconds(2);
constexpr int StallLooks = 8;
constexpr const char* StallReason = "no sound taken for 2 s";
static_assert(StallAfter == std::chrono::seconds(2), "the reason names the time");
// While the device is gone: how often the voices are moved on, and how often
// opening it again is tried (an attempt can take a while: the keeper's own time).
constexpr auto KeepEvery = std::chrono::milliseconds(20);
constexpr auto RetryEvery = std::chrono::seconds(1);

struct AudioState {
  Host::AudioPull pull = nullptr;
  void* context = nullptr;
  // From OpenAudio to CloseAudio; the program's thread only.
  bool open = false;
  std::string driver;  // that opened the device
  std::thread keeper;
  // The keeper's once it runs, CloseAudio's after it has ended; 0 while gone.
  SDL_AudioDeviceID device = 0;

  // Written by the callback.
  std::atomic<std::uint64_t> pulls{0};
  std::atomic<Clock::rep> lastPull{0};  // when, on Clock
  // Test control read by the callback: the device stops pulling.
  std::atomic<bool> testStalled{false};

  std::mutex mutex;  // what follows
  std::condition_variable wake;
  bool stop = false;
  bool lookNow = false;  // a test control changed something
  bool present = false;  // a device is open
  PlatformTest::HostAudioOpening lastOpening;
  bool testLost = false;     // no device can be opened again
  bool testRemoved = false;  // the open one reads as removed
};
// Never destroyed: a program that exits with its device open ends with the
// keeper still running (a joinable thread must not be destroyed).
AudioState& Audio = *new AudioState;

PlatformTest::HostAudioFormat Describe(const SDL_AudioSpec& spec) {
  PlatformTest::HostAudioFormat format;
  format.rate = spec.freq;
  format.channels = spec.channels;
  format.bits = SDL_AUDIO_BITSIZE(spec.format);
  format.isSigned = SDL_AUDIO_ISSIGNED(spec.format) != 0;
  format.isFloat = SDL_AUDIO_ISFLOAT(spec.format) != 0;
  format.bigEndian = SDL_AUDIO_ISBIGENDIAN(spec.format) != 0;
  return format;
}

void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
  auto* state = static_cast<AudioState*>(userdata);
  if (state->testStalled.load(std::memory_order_relaxed)) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
    return;
  }
  state->pull(reinterpret_cast<std::int16_t*>(stream), length / 4, state->context);
  state->lastPull.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  state->pulls.fetch_add(1, std::memory_order_release);
}

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// SDL's ALSA driver lets libasound print its own lines when the device it
// probes cannot open; while we open the device the player gets our one line
// instead. ALSA's own printing is back once the device is open or given up.
struct QuietAlsa {
  QuietAlsa() { snd_lib_error_set_handler(Quiet); }
  ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;
};

// Every sound asks for the device again; the player is told once a run.
void SayNoDevice(const std::string& reasons) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "No sound device can be opened (%s): running silent.\n", reasons.c_str());
}

// The drivers SDL itself would try, in its order: those SDL_AUDIODRIVER
// names (a comma-separated list) when it is set, else every one it has but
// the two it takes only when named.
std::vector<std::string> DriversToTry() {
  std::vector<std::string> names;
  const char* chosen = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (chosen && *chosen) {
    const std::string list = chosen;
    for (std::size_t start = 0; start < list.size();) {
      std::size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) names.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* name = SDL_GetAudioDriver(i);
    if (std::strcmp(name, "disk") != 0 && std::strcmp(name, "dummy") != 0) names.emplace_back(name);
  }
  return names;
}

// "alsa: Couldn't open audio device: ...": SDL's error without the driver's
// name in front of it that some drivers put there themselves.
std::string Reason(const std::string& driver, const char* error) {
  std::string text = error && *error ? error : "no reason given";
  if (text.size() > driver.size() && SDL_strncasecmp(text.c_str(), driver.c_str(), driver.size()) == 0 &&
      text[driver.size()] == ':')
    text.erase(0, text.find_first_not_of(' ', driver.size() + 1));
  return driver + ": " + text;
}

// The default device of the driver that is started, paused; 0 when it cannot
// be opened (SDL_GetError says why).
SDL_AudioDeviceID OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = Rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = DeviceFrames;
  want.callback = Callback;
  want.userdata = &Audio;
  // No changes allowed: SDL converts to whatever the device really takes.
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) {
    Audio.lastPull.store(Clock::now().time_since_epoch().count());
    std::lock_guard<std::mutex> guard(Audio.mutex);
    Audio.lastOpening = {true, Describe(want), Describe(have)};
  }
  return device;
}

// While there is no device the keeper pulls the frames it would have played
// and throws them away, at the device's rate, so that the voices do not
// freeze: sounds go on and end as they would have (the game starts a new game
// only once its game-over sound has ended), looping ones loop, and a device
// that comes back carries on from where the voices are.
class Discard {
 public:
  explicit Discard(Clock::time_point since) : since_(since) {}
  // Pulls everything due up to now.
  void CatchUp() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since_).count();
    const std::uint64_t due = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0)) * Rate / 1000000;
    while (pulled_ < due) {
      const int frames = static_cast<int>(std::min<std::uint64_t>(due - pulled_, DeviceFrames));
      Audio.pull(scratch_.data(), frames, Audio.context);
      pulled_ += frames;
    }
  }

 private:
  Clock::time_point since_;
  std::uint64_t pulled_ = 0;
  std::vector<std::int16_t> scratch_ = std::vector<std::int16_t>(2 * DeviceFrames);
};

// Why the open device is to be taken for gone; null while it plays.
const char* GoneWhy(bool removed, int quietLooks) {
  if (removed || SDL_GetAudioDeviceStatus(Audio.device) == SDL_AUDIO_STOPPED) return "disconnected";
  const Clock::time_point last{Clock::duration{Audio.lastPull.load(std::memory_order_relaxed)}};
  if (quietLooks >= StallLooks && Clock::now() - last >= StallAfter) return StallReason;
  return nullptr;
}

// Whether a device is opened again through a driver started afresh. SDL's
// PulseAudio driver keeps, from SDL 2.28 on, one connection to the server for
// all its devices, and opens nothing once that server has gone until the
// driver starts again. Before, it connected for each device, and starting it
// again leaks inside libpulse, so it is left as it is.
bool RestartsDriver() {
  SDL_version linked{};
  SDL_GetVersion(&linked);
  return SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) >= SDL_VERSIONNUM(2, 28, 0);
}

void Keep() {
  std::uint64_t seen = Audio.pulls.load(std::memory_order_acquire);
  int quietLooks = 0;
  Discard discard{Clock::now()};
  Clock::time_point nextTry;
  std::unique_lock<std::mutex> lock(Audio.mutex);
  while (!Audio.stop) {
    const bool gone = Audio.device == 0;
    Audio.wake.wait_for(lock, gone ? KeepEvery : LookEvery, [] { return Audio.stop || Audio.lookNow; });
    if (Audio.stop) break;
    const bool poked = Audio.lookNow;
    Audio.lookNow = false;
    const bool removed = Audio.testRemoved, lost = Audio.testLost;
    lock.unlock();
    if (!gone) {
      const std::uint64_t pulls = Audio.pulls.load(std::memory_order_acquire);
      quietLooks = pulls == seen ? quietLooks + 1 : 0;
      seen = pulls;
      if (const char* why = GoneWhy(removed, quietLooks)) {
        // Said first: closing waits for the device's thread, which a server
        // that hangs (rather than ends) holds until it goes on.
        std::fprintf(stderr, "The sound device is gone (%s: %s): running silent until it can be opened again.\n",
                     Audio.driver.c_str(), why);
        SDL_CloseAudioDevice(Audio.device);  // its thread has ended: the keeper pulls from now on
        Audio.device = 0;
        discard = Discard{Clock::time_point{Clock::duration{Audio.lastPull.load(std::memory_order_relaxed)}}};
        nextTry = Clock::now() + RetryEvery;
        lock.lock();
        Audio.present = false;
        continue;
      }
    } else {
      discard.CatchUp();
      if (poked || Clock::now() >= nextTry) {
        SDL_AudioDeviceID device = 0;
        if (!lost) {
          QuietAlsa quiet;
          if (!RestartsDriver() || SDL_AudioInit(Audio.driver.c_str()) == 0) device = OpenDevice();
        }
        if (device != 0) {
          // The attempt took its time: the voices catch up before the device starts.
          discard.CatchUp();
          Audio.device = device;
          seen = Audio.pulls.load(std::memory_order_acquire);
          quietLooks = 0;
          SDL_PauseAudioDevice(device, 0);
          std::fprintf(stderr, "The sound device is open again (%s): sound is back.\n", Audio.driver.c_str());
          lock.lock();
          Audio.present = true;
          continue;
        }
        nextTry = Clock::now() + RetryEvery;
      }
    }
    lock.lock();
  }
}

}  // namespace

namespace Host {

bool OpenAudio(AudioPull pull, void* context) {
  if (Audio.open) return false;
  QuietAlsa quiet;
  Audio.pull = pull;
  Audio.context = context;
  // The drivers in SDL's order; as SDL does, the first that starts is the one
  // whose device is opened. Each one's reason is kept for the player.
  std::string reasons;
  SDL_AudioDeviceID device = 0;
  for (const std::string& driver : DriversToTry()) {
    SDL_ClearError();
    const bool started = SDL_AudioInit(driver.c_str()) == 0;
    if (started) device = OpenDevice();
    if (device != 0) {
      Audio.driver = SDL_GetCurrentAudioDriver();
      break;
    }
    reasons += (reasons.empty() ? "" : "; ") + Reason(driver, SDL_GetError());
    if (started) {
      SDL_AudioQuit();
      break;
    }
  }
  if (device == 0) {
    SayNoDevice(reasons.empty() ? "no audio driver to try" : reasons);
    return false;
  }
  Audio.open = true;
  Audio.device = device;
  {
    std::lock_guard<std::mutex> guard(Audio.mutex);
    Audio.present = true;
  }
  SDL_PauseAudioDevice(device, 0);
  Audio.keeper = std::thread(Keep);
  return true;
}

void CloseAudio() {
  if (!Audio.open) return;
  {
    std::lock_guard<std::mutex> guard(Audio.mutex);
    Audio.stop = true;
  }
  Audio.wake.notify_all();
  Audio.keeper.join();
  if (Audio.device != 0) SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  SDL_AudioQuit();
  Audio.open = false;
  Audio.testStalled = false;
  std::lock_guard<std::mutex> guard(Audio.mutex);
  Audio.stop = false;
  Audio.lookNow = false;
  Audio.present = false;
  Audio.testLost = false;
  Audio.testRemoved = false;
}

}  // namespace Host

namespace PlatformTest {

HostAudioOpening LastHostAudioOpening() {
  std::lock_guard<std::mutex> guard(Audio.mutex);
  return Audio.lastOpening;
}

void LoseHostAudioDevice(HostAudioLoss how) {
  {
    std::lock_guard<std::mutex> guard(Audio.mutex);
    Audio.testLost = true;
    Audio.testRemoved = how == HostAudioLoss::Removed;
    Audio.lookNow = true;
  }
  Audio.testStalled = how == HostAudioLoss::Stalled;
  Audio.wake.notify_all();
}

void RestoreHostAudioDevice() {
  Audio.testStalled = false;
  {
    std::lock_guard<std::mutex> guard(Audio.mutex);
    Audio.testLost = false;
    Audio.testRemoved = false;
    Audio.lookNow = true;
  }
  Audio.wake.notify_all();
}

bool HostAudioDevicePresent() {
  std::lock_guard<std::mutex> guard(Audio.mutex);
  return Audio.present;
}

}  // namespace PlatformTest
