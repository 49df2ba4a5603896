// Internal to the imaging kit: the decoded bitmap and the codecs behind
// KitImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/ImageKit.h"

namespace imagekit {

// Whether the next decoder allocation may go ahead (the test controls can
// make it fail).
bool AllocationAllowed();

// Every buffer a decoder needs comes from here: null when memory runs out,
// never an exception, which would leak libpng's and libjpeg's structures and
// break the promise that nothing throws.
template <class T>
std::unique_ptr<T[]> NewArray(std::size_t count) {
  if (!AllocationAllowed()) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// A decoded picture: blue, green, red, alpha bytes per pixel, rows from the
// bottom. Width 0 means the bytes did not decode.
struct Bitmap {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t BitDepth = 0;
  bool HasAlpha = false;
  std::unique_ptr<std::uint8_t[]> Pixels;

  // Sizes within the caps; allocates the pixels, not initialised: a decoder
  // that succeeds has written every one of them. False when the size passes
  // the caps or memory runs out.
  bool Allocate(std::uint64_t width, std::uint64_t height);
  std::uint8_t* Row(std::uint32_t fromBottom) { return Pixels.get() + std::size_t(fromBottom) * Width * 4; }
};

// Each decoder fills out and returns true, or returns false (out is then
// discarded by the caller).
bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, Bitmap& out);
bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, Bitmap& out);
bool DecodePng(const std::uint8_t* bytes, std::size_t size, Bitmap& out);
bool DecodeTga(const std::uint8_t* bytes, std::size_t size, Bitmap& out);

// A decoded row of width pixels of R, G, B (or R, G, B, A) into the picture's
// B, G, R, A (opaque where the row has no alpha). The two rows do not
// overlap; from holds exactly 3 (or 4) x width bytes.
void RgbToBgra(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width);
void RgbaToBgra(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width);

// The pixels an encoder reads: the layout of Bitmap, not owned.
struct BitmapView {
  const std::uint8_t* Pixels;
  std::uint32_t Width;
  std::uint32_t Height;
  bool HasAlpha;
  const std::uint8_t* Row(std::uint32_t fromBottom) const {
    return Pixels + std::size_t(fromBottom) * Width * 4;
  }
};

// Each encoder writes the whole file to an open stream; false on a write error.
bool EncodeBmp(const BitmapView& image, FILE* file);
bool EncodeJpeg(const BitmapView& image, FILE* file);
bool EncodePng(const BitmapView& image, FILE* file);
bool EncodeTga(const BitmapView& image, FILE* file);

// Bounds-checked little-endian reads over a byte range.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* bytes, std::size_t size) : Data(bytes), Size(size) {}
  bool Has(std::size_t count) const { return count <= Size - Pos; }
  std::size_t Position() const { return Pos; }
  std::size_t Remaining() const { return Size - Pos; }
  bool Skip(std::size_t count) {
    if (!Has(count)) return false;
    Pos += count;
    return true;
  }
  bool Seek(std::size_t position) {
    if (position > Size) return false;
    Pos = position;
    return true;
  }
  bool U8(std::uint32_t& value) {
    if (!Has(1)) return false;
    value = Data[Pos++];
    return true;
  }
  bool U16(std::uint32_t& value) {
    if (!Has(2)) return false;
    value = std::uint32_t(Data[Pos]) | std::uint32_t(Data[Pos + 1]) << 8;
    Pos += 2;
    return true;
  }
  bool U32(std::uint32_t& value) {
    if (!Has(4)) return false;
    value = std::uint32_t(Data[Pos]) | std::uint32_t(Data[Pos + 1]) << 8 |
            std::uint32_t(Data[Pos + 2]) << 16 | std::uint32_t(Data[Pos + 3]) << 24;
    Pos += 4;
    return true;
  }
  // The next count bytes, or null when fewer remain.
  const std::uint8_t* Take(std::size_t count) {
    if (!Has(count)) return nullptr;
    const std::uint8_t* at = Data + Pos;
    Pos += count;
    return at;
  }

 private:
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

// Little-endian writes into a byte vector, for the headers of the encoders.
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(std::uint8_t(value));
  out.push_back(std::uint8_t(value >> 8));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Widens an n-bit channel value to 8 bits by repeating its top bits.
inline std::uint8_t Widen(std::uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return std::uint8_t(value >> (bits - 8));
  std::uint32_t result = 0;
  int filled = 0;
  while (filled < 8) {
    result = (result << bits) | value;
    filled += bits;
  }
  return std::uint8_t(result >> (filled - 8));
}

}  // namespace imagekit
