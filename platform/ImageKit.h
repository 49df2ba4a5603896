// Our imaging kit: one image class that decodes BMP, JPEG, PNG and TGA bytes,
// answers pixel colours, is filled from a 32-bit pixel array and saves itself
// in any of those four formats. Nothing here throws; input that does not
// decode gives an image of width and height 0.
// Pixel layout: four bytes a pixel, blue, green, red, alpha, in memory order.
// Row order: rows are counted from the bottom (y 0 is the picture's last row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Format numbers.
enum KitFormat : int {
  KitFormatNone = 0,  // an empty image
  KitFormatBmp = 1,
  KitFormatJpeg = 3,
  KitFormatPng = 4,
  KitFormatTga = 7,
};

// Colour types: an image with an alpha channel reports 4, else 1 or 2.
enum KitColorType : std::uint32_t {
  KitColorTypePalette = 1,  // from an indexed or grey picture (bit depth 8 or less)
  KitColorTypeColor = 2,    // true colour (bit depth 24)
  KitColorTypeAlpha = 4,    // has an alpha channel, whatever its bit depth
};

// One pixel: bytes in memory order blue, green, red, alpha.
struct KitPixel {
  std::uint8_t Blue;
  std::uint8_t Green;
  std::uint8_t Red;
  std::uint8_t Alpha;
};

// Decoded sizes are capped: no side above KitMaxSide and no more than
// KitMaxPixels pixels (64 MiB of pixels); larger pictures decode to size 0.
constexpr std::uint32_t KitMaxSide = 16384;
constexpr std::uint32_t KitMaxPixels = 1u << 24;

class KitImage {
 public:
  // An empty image (any format number gives one; 0 is the one callers pass).
  explicit KitImage(int format = KitFormatNone);
  // Decodes size bytes in the given format; bytes that do not decode, and an
  // unknown format number, give an image of width and height 0.
  KitImage(const std::uint8_t* bytes, std::size_t size, int format);
  KitImage(const KitImage&) = delete;
  KitImage& operator=(const KitImage&) = delete;
  virtual ~KitImage();

  std::uint32_t Width() const { return ImageWidth; }
  std::uint32_t Height() const { return ImageHeight; }
  // 1, 4 or 8 for indexed and grey pictures, 24 for true colour; an alpha
  // channel does not change it (see ColorType).
  std::uint32_t BitDepth() const { return ImageBitDepth; }
  // KitColorTypeAlpha (4) when the image has an alpha channel, else 1 or 2.
  std::uint32_t ColorType() const;

  // Pixel (x, y), rows counted from the bottom: picture row r from the top is
  // y = Height() - 1 - r. Alpha is the alpha channel's (255 in an image without
  // one) when withAlpha is set, else 0. Outside the image: all bytes 0.
  KitPixel PixelColor(std::int32_t x, std::int32_t y, bool withAlpha) const;

  // Replaces the image by width x height pixels of bitsPerPixel (32 only)
  // from pixels, rowBytes apart: blue, green, red, alpha bytes per pixel,
  // array row 0 the bottom row unless flip is set (then the top row). The
  // alpha bytes become the image's alpha channel. False (image unchanged) on
  // a null array, a size of 0 or above the caps, or another bit count.
  bool FillFromArray(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bitsPerPixel, std::uint32_t rowBytes, bool flip);

  // Writes the image to fileName (through OpenStream, mode "wb") in the given
  // format: BMP 24-bit, JPEG, PNG and TGA 32-bit when the image has alpha
  // (else 24-bit). False for an empty image, another format number, or a file
  // that cannot be written.
  bool Save(const char* fileName, int format) const;

 private:
  std::uint32_t ImageWidth = 0;
  std::uint32_t ImageHeight = 0;
  std::uint32_t ImageBitDepth = 0;
  bool ImageHasAlpha = false;
  std::unique_ptr<std::uint8_t[]> ImagePixels;  // blue, green, red, alpha; rows from the bottom
};
