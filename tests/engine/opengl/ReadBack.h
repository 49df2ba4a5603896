// Picture files read back by a decoder that is not the kit's (stb_image).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GLTest {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // the top row first
  std::uint8_t at(int x, int y, int channel) const { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel]; }
};

// Width 0 when the file does not decode.
Decoded DecodeFile(const std::string& path);

// What a picture file's own signature and header say: the screenshot format
// code it is (-1: none of the four), its size and its bits a pixel.
struct FileHeader {
  int format = -1;
  int width = 0, height = 0, bitsPerPixel = 0;
};
FileHeader ReadHeader(const std::string& path);

}  // namespace GLTest
