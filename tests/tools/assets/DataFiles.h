// Reading the generated data folder back.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageKit.h"

// Joins a file name to the data folder fixed at build time through TUMBLEWALL_DATA_DIR.
inline std::string DataPath(const std::string& name) { return std::string(TUMBLEWALL_DATA_DIR) + "/" + name; }

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector, as the stream iterators then start at end.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture read through the kit, addressed with rows from the top.
class Picture {
 public:
  explicit Picture(const std::string& name) {
    std::vector<std::uint8_t> bytes = ReadBytes(DataPath(name));
    // The bytes are decoded as TGA whatever the file's name.
    image_ = std::make_unique<KitImage>(bytes.data(), bytes.size(), KitFormatTga);
  }
  int Width() const { return static_cast<int>(image_->Width()); }
  int Height() const { return static_cast<int>(image_->Height()); }
  bool HasAlpha() const { return image_->ColorType() == KitColorTypeAlpha; }
  // The kit's rows count from the other end, so y is flipped: with height 480, y 0 reads kit row
  // 479.
  KitPixel At(int x, int y) const { return image_->PixelColor(x, Height() - 1 - y, true); }
  int Alpha(int x, int y) const { return At(x, y).Alpha; }

 private:
  std::unique_ptr<KitImage> image_;
};
