// stb_image as the tests' independent decoder of BMP, TGA, PNG and JPEG.
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "platform/imagekit/Fixtures.h"

namespace fixtures {
namespace {

// Turns a decode into a ReadBack. A null pointer (a failed decode) gives the default ReadBack.
// Otherwise the pixel bytes are copied and stb's buffer is freed. Alpha follows the file's own
// channel count, not the four channels delivered.
ReadBack Take(stbi_uc* pixels, int width, int height, int channels) {
  ReadBack result;
  if (!pixels) return result;
  result.Width = width;
  result.Height = height;
  result.Alpha = channels == 4;
  // Four bytes a pixel, because every call asks stb for RGBA. The product is taken in std::size_t,
  // so a 2 × 3 image copies 24 bytes.
  result.Pixels.assign(pixels, pixels + std::size_t(width) * height * 4);
  stbi_image_free(pixels);
  return result;
}

}  // namespace

ReadBack ReadWithStb(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  // The final 4 makes stb expand any format to RGBA, while channels still receives the file's
  // count.
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  return Take(pixels, width, height, channels);
}

ReadBack ReadWithStb(const std::vector<std::uint8_t>& bytes) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
  return Take(pixels, width, height, channels);
}

}  // namespace fixtures
