/*
 * Converts the canvas to the kit's blue-first, bottom-up layout and saves it as a Targa file,
 * returning false and setting error on failure.
 */
#include "assets/SavePicture.h"

#include <cstdint>
#include <vector>

#include "platform/ImageKit.h"

namespace assets {

bool SaveTarga(const raster::Canvas& canvas, const std::string& path, std::string* error) {
  const int w = canvas.Width(), h = canvas.Height();
  std::vector<uint8_t> rgba = canvas.ToRgba8();
  // The kit takes blue, green, red, alpha with the bottom row first.
  std::vector<uint8_t> bgra(rgba.size());
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      // Output row row reads source row h - 1 - row, so with h = 4 output row 0 takes source row
      // 3; bytes 0 and 2 swap red and blue.
      const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - row) * w + x) * 4];
      uint8_t* q = &bgra[(static_cast<size_t>(row) * w + x) * 4];
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
  KitImage image(KitFormatNone);
  if (!image.FillFromArray(bgra.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), 32,
                           static_cast<uint32_t>(w) * 4, false)) {
    *error = "the imaging kit refused the picture for " + path;
    return false;
  }
  if (!image.Save(path.c_str(), KitFormatTga)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace assets
