// Fuzzes the kit's PNG decoder.
#include "fuzz/imagekit/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzKitDecode(data, size, KitFormatPng);
  return 0;
}
