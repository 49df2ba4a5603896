// Feeds arbitrary bytes to TarnSound's Ogg Vorbis loading (a name with
// ".ogg" in it goes to the Vorbis decoder).
#include "fuzz/sound/FuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzSoundLoad(data, size, ".ogg");
}
