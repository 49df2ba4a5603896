// Feeds arbitrary bytes to TarnSound's WAV loading.
#include "fuzz/sound/FuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzSoundLoad(data, size, ".wav");
}
