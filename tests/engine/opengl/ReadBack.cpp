#include "ReadBack.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>

namespace GLTest {

Decoded DecodeFile(const std::string& path) {
  Decoded decoded;
  int channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &decoded.width, &decoded.height, &channels, 4);
  if (!pixels) {
    decoded.width = decoded.height = 0;
    return decoded;
  }
  decoded.rgba.assign(pixels, pixels + static_cast<std::size_t>(decoded.width) * decoded.height * 4);
  stbi_image_free(pixels);
  return decoded;
}

}  // namespace GLTest
