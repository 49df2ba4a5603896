/*
 * Reads picture files back without the kit: stb_image decodes them to top-first RGBA, and a
 * byte-level parser reads the signature and header to tell which of four screenshot formats a file
 * is, with its size and bits per pixel.
 */
#include "ReadBack.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/TarnGraphic.h"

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
  // Asking stb_image for 4 channels expands any source to RGBA, so rgba always holds width *
  // height * 4 bytes.
  stbi_uc* pixels = stbi_load(path.c_str(), &decoded.width, &decoded.height, &channels, 4);
  if (!pixels) {
    // A failed decode leaves the sizes at 0, so callers can test width against 0.
    decoded.width = decoded.height = 0;
    return decoded;
  }
  // The pixels are copied out before stb's buffer is freed; decoded owns its own copy.
  decoded.rgba.assign(pixels, pixels + static_cast<std::size_t>(decoded.width) * decoded.height * 4);
  stbi_image_free(pixels);
  return decoded;
}

namespace {

int Little16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
int Little32(const std::vector<std::uint8_t>& b, std::size_t at) { return Little16(b, at) | Little16(b, at + 2) << 16; }
int Big16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
int Big32(const std::vector<std::uint8_t>& b, std::size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }

}  // namespace

FileHeader ReadHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FileHeader header;
  const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes cover the signature, the chunk length and type, the 13-byte IHDR body and its CRC.
  if (b.size() >= 33 && std::memcmp(b.data(), png, 8) == 0 && std::memcmp(&b[12], "IHDR", 4) == 0) {
    // Colour types 0, 2, 3, 4 and 6 map to 1, 3, 1, 2 and 4 channels, and the invalid types 1 and
    // 5 give 0. Bits per pixel is bit depth times channels, so RGBA at depth 8 gives 32.
    const int channels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    header = {ScreenshotPNG, Big32(b, 16), Big32(b, 20), b[24] * (b[25] <= 6 ? channels[b[25]] : 0)};
  } else if (b.size() >= 54 && b[0] == 'B' && b[1] == 'M') {
    header = {ScreenshotBMP, Little32(b, 18), Little32(b, 22), Little16(b, 28)};
  } else if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    header.format = ScreenshotJPG;
    // The frame header: precision, height, width and components.
    for (std::size_t at = 2; at + 9 < b.size() && b[at] == 0xFF;) {
      const std::uint8_t marker = b[at + 1];
      if (marker >= 0xC0 && marker <= 0xC2) {
        header.height = Big16(b, at + 5);
        header.width = Big16(b, at + 7);
        // Bits per pixel is precision times components, so 8 * 3 = 24.
        header.bitsPerPixel = b[at + 4] * b[at + 9];
        break;
      }
      at += 2 + Big16(b, at + 2);
    }
  } else if (b.size() >= 18 && b[1] == 0 && (b[2] == 2 || b[2] == 10)) {  // Targa has no signature
    header = {ScreenshotTGA, Little16(b, 12), Little16(b, 14), b[16]};
  }
  return header;
}

}  // namespace GLTest
