// Feeds arbitrary bytes to TarnSound's WAV loading as a file, then plays what
// loaded and mixes a little of it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/sound/TarnSound.h"
#include "platform/Testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/tarn-wave-fuzz-" + std::to_string(getpid()) + ".wav";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  PlatformTest::UseManualSoundOutput(true);
  {
    TarnSound sound;
    if (sound.Load(path.c_str(), 100, size % 2 == 1, 2)) {
      sound.SetPan(static_cast<int>(size % 201) - 100);
      sound.Play();
      sound.Play();
      PlatformTest::PullSoundFrames(700);
      sound.IsPlaying();
    }
  }
  std::remove(path.c_str());
  return 0;
}
