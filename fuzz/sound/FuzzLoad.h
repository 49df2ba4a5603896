// The body the sound fuzz targets share: the bytes become a file of the
// given extension, which TarnSound loads; what loads is played and a little
// of it mixed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/sound/TarnSound.h"
#include "platform/Testing.h"

inline int FuzzSoundLoad(const std::uint8_t* data, std::size_t size, const char* extension) {
  const std::string path = "/tmp/tarn-sound-fuzz-" + std::to_string(getpid()) + extension;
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
