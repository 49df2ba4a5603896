// Fuzzes the kit's JPEG decoder.
#include "fuzz/imagekit/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzKitDecode(data, size, KitFormatJpeg);
  return 0;
}
