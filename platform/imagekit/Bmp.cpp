// Windows bitmaps: 1/4/8/16/24/32 bits, RLE4 and RLE8, bit fields, rows from
// the bottom or (negative height) from the top; saved as 24-bit.
#include <algorithm>

#include "platform/imagekit/Codecs.h"

namespace imagekit {
namespace {

enum BmpCompression : std::uint32_t {
  BmpRgb = 0,
  BmpRle8 = 1,
  BmpRle4 = 2,
  BmpBitFields = 3,
  BmpAlphaBitFields = 6,
};

constexpr std::uint32_t BmpFileHeaderSize = 14;
constexpr std::uint32_t BmpCoreHeaderSize = 12;
constexpr std::uint32_t BmpInfoHeaderSize = 40;

// One channel of a bit-field pixel: its shift and width within the word.
struct Channel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;

  explicit Channel(std::uint32_t mask = 0) : Mask(mask) {
    if (!mask) return;
    while (!((mask >> Shift) & 1)) ++Shift;
    while (Shift + Bits < 32 && ((mask >> (Shift + Bits)) & 1)) ++Bits;
  }
  std::uint8_t Get(std::uint32_t pixel) const { return Widen((pixel & Mask) >> Shift, Bits); }
};

// A mask whose bits are not contiguous is refused.
bool ValidMask(std::uint32_t mask) {
  if (!mask) return true;
  std::uint32_t low = mask & (~mask + 1);
  return ((mask + low) & mask) == 0;
}

struct BmpHeader {
  std::uint32_t DataOffset = 0;
  std::uint32_t HeaderSize = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::uint32_t BitCount = 0;
  std::uint32_t Compression = BmpRgb;
  std::uint32_t ColorsUsed = 0;
  std::uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

bool ReadHeader(ByteReader& in, BmpHeader& header) {
  std::uint32_t magic0, magic1, fileSize, reserved, planes;
  if (!in.U8(magic0) || !in.U8(magic1) || magic0 != 'B' || magic1 != 'M') return false;
  if (!in.U32(fileSize) || !in.U32(reserved) || !in.U32(header.DataOffset) || !in.U32(header.HeaderSize))
    return false;
  if (header.HeaderSize == BmpCoreHeaderSize) {
    std::uint32_t width, height;
    if (!in.U16(width) || !in.U16(height) || !in.U16(planes) || !in.U16(header.BitCount)) return false;
    header.Width = width;
    header.Height = height;
    return true;
  }
  if (header.HeaderSize < BmpInfoHeaderSize) return false;
  std::uint32_t width, height, imageSize, xDensity, yDensity, important;
  if (!in.U32(width) || !in.U32(height) || !in.U16(planes) || !in.U16(header.BitCount) ||
      !in.U32(header.Compression) || !in.U32(imageSize) || !in.U32(xDensity) || !in.U32(yDensity) ||
      !in.U32(header.ColorsUsed) || !in.U32(important))
    return false;
  header.Width = std::int32_t(width);
  header.Height = std::int32_t(height);
  // Masks sit inside a longer header, or follow the short one.
  const bool fields = header.Compression == BmpBitFields || header.Compression == BmpAlphaBitFields;
  if (header.HeaderSize > BmpInfoHeaderSize || fields) {
    int count = header.HeaderSize > BmpInfoHeaderSize ? (header.HeaderSize >= 56 ? 4 : 3)
                                                      : (header.Compression == BmpAlphaBitFields ? 4 : 3);
    for (int i = 0; i < count; ++i)
      if (!in.U32(header.Masks[i])) return false;
    if (header.HeaderSize > BmpInfoHeaderSize && !in.Seek(std::size_t(BmpFileHeaderSize) + header.HeaderSize)) return false;
  }
  return true;
}

// Run-length data of 4 or 8 bits a pixel into palette indices; unwritten
// pixels keep index 0. Rows from the bottom, as stored.
bool DecodeRle(ByteReader& in, std::uint32_t bits, std::uint32_t width, std::uint32_t height,
               std::uint8_t* indices) {
  std::uint32_t x = 0, y = 0;
  auto put = [&](std::uint32_t index) -> bool {
    if (y >= height) return false;  // a run past the last row
    // Encoders run on into the row's padding: what passes the width is
    // dropped.
    if (x < width) indices[std::size_t(y) * width + x++] = std::uint8_t(index);
    return true;
  };
  for (;;) {
    std::uint32_t count, value;
    if (!in.U8(count) || !in.U8(value)) return false;  // no end-of-bitmap marker
    if (count > 0) {
      for (std::uint32_t i = 0; i < count; ++i)
        if (!put(bits == 8 ? value : (i & 1) ? value & 0x0F : value >> 4)) return false;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // move right and up
        std::uint32_t dx, dy;
        if (!in.U8(dx) || !in.U8(dy)) return false;
        x += dx;
        y += dy;
        if (x > width || y > height || (y == height && x > 0)) return false;
        break;
      }
      default: {  // value literal pixels, padded to a 16-bit boundary
        std::uint32_t stored = bits == 8 ? value : (value + 1) / 2;
        const std::uint8_t* literal = in.Take(stored + (stored & 1));
        if (!literal) return false;
        for (std::uint32_t i = 0; i < value; ++i) {
          std::uint32_t index = bits == 8 ? literal[i] : (i & 1) ? literal[i / 2] & 0x0F : literal[i / 2] >> 4;
          if (!put(index)) return false;
        }
      }
    }
  }
}

}  // namespace

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, Bitmap& out) {
  ByteReader in(bytes, size);
  BmpHeader header;
  if (!ReadHeader(in, header)) return false;
  const std::uint32_t bits = header.BitCount;
  const bool topDown = header.Height < 0;
  const std::int64_t width = header.Width, height = topDown ? -header.Height : header.Height;
  if (width <= 0 || height <= 0 || width > KitMaxSide || height > KitMaxSide) return false;

  switch (header.Compression) {
    case BmpRgb: break;
    case BmpRle8: if (bits != 8 || topDown) return false; break;
    case BmpRle4: if (bits != 4 || topDown) return false; break;
    case BmpBitFields:
    case BmpAlphaBitFields: if (bits != 16 && bits != 32) return false; break;
    default: return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  // The palette follows the headers (and masks); core headers store 3 bytes
  // an entry, the others 4.
  std::unique_ptr<std::uint8_t[]> palette;
  std::size_t paletteSize = 0;
  if (bits <= 8) {
    std::uint32_t count = header.ColorsUsed ? header.ColorsUsed : 1u << bits;
    if (count > (1u << bits)) return false;
    const std::uint32_t entry = header.HeaderSize == BmpCoreHeaderSize ? 3 : 4;
    // Without a count (always so in a core header) the palette fills the gap
    // before the pixels, up to its full size.
    if ((header.HeaderSize == BmpCoreHeaderSize || header.ColorsUsed == 0) && header.DataOffset > in.Position())
      count = std::min<std::uint64_t>(count, (header.DataOffset - in.Position()) / entry);
    const std::uint8_t* stored = in.Take(std::size_t(count) * entry);
    if (!stored) return false;  // a short palette
    palette = NewArray<std::uint8_t>(std::size_t(count) * 4);
    if (!palette) return false;
    paletteSize = count;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::memcpy(&palette[i * 4], stored + i * entry, 3);
      palette[i * 4 + 3] = 0xFF;
    }
    out.BitDepth = bits;
  } else {
    out.BitDepth = 24;
  }

  // Bit fields: given masks, else the defaults (5-5-5, or 8-8-8 with the top
  // byte unused). A mask for alpha gives the picture an alpha channel.
  Channel red, green, blue, alpha;
  if (bits == 16 || bits == 32) {
    std::uint32_t* m = header.Masks;
    const bool fields = header.Compression == BmpBitFields || header.Compression == BmpAlphaBitFields;
    if (!fields) {
      m[0] = bits == 16 ? 0x7C00 : 0xFF0000;
      m[1] = bits == 16 ? 0x03E0 : 0x00FF00;
      m[2] = bits == 16 ? 0x001F : 0x0000FF;
      m[3] = 0;
    }
    if (bits == 16)
      for (std::uint32_t& mask : header.Masks) mask &= 0xFFFF;
    for (std::uint32_t mask : header.Masks)
      if (!ValidMask(mask)) return false;
    red = Channel(m[0]);
    green = Channel(m[1]);
    blue = Channel(m[2]);
    alpha = Channel(m[3]);
    out.HasAlpha = m[3] != 0;
  }

  if (!in.Seek(header.DataOffset)) return false;
  const bool rle = header.Compression == BmpRle8 || header.Compression == BmpRle4;
  const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
  // Uncompressed rows must all be there before anything is allocated.
  if (!rle && in.Remaining() < stride * std::uint64_t(height)) return false;
  if (!out.Allocate(std::uint64_t(width), std::uint64_t(height))) return false;
  const std::uint32_t w = out.Width, h = out.Height;

  if (rle) {
    std::unique_ptr<std::uint8_t[]> indices = NewArray<std::uint8_t>(std::size_t(w) * h);
    if (!indices) return false;
    std::memset(indices.get(), 0, std::size_t(w) * h);
    if (!DecodeRle(in, bits, w, h, indices.get())) return false;
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* row = out.Row(y);
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint32_t index = indices[std::size_t(y) * w + x];
        if (index >= paletteSize) return false;
        std::memcpy(row + x * 4, &palette[index * 4], 4);
      }
    }
    return true;
  }

  for (std::uint32_t r = 0; r < h; ++r) {
    const std::uint8_t* from = in.Take(std::size_t(stride));
    std::uint8_t* row = out.Row(topDown ? h - 1 - r : r);
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* to = row + x * 4;
      if (bits <= 8) {
        std::uint32_t perByte = 8 / bits;
        std::uint32_t shift = 8 - bits * (x % perByte + 1);
        std::uint32_t index = (from[x / perByte] >> shift) & ((1u << bits) - 1);
        if (index >= paletteSize) return false;
        std::memcpy(to, &palette[index * 4], 4);
      } else if (bits == 24) {
        std::memcpy(to, from + x * 3, 3);
        to[3] = 0xFF;
      } else {
        std::uint32_t pixel = bits == 16 ? std::uint32_t(from[x * 2]) | std::uint32_t(from[x * 2 + 1]) << 8
                                         : std::uint32_t(from[x * 4]) | std::uint32_t(from[x * 4 + 1]) << 8 |
                                               std::uint32_t(from[x * 4 + 2]) << 16 |
                                               std::uint32_t(from[x * 4 + 3]) << 24;
        to[0] = blue.Get(pixel);
        to[1] = green.Get(pixel);
        to[2] = red.Get(pixel);
        to[3] = out.HasAlpha ? alpha.Get(pixel) : 0xFF;
      }
    }
  }
  return true;
}

bool EncodeBmp(const BitmapView& image, FILE* file) {
  const std::uint32_t stride = (image.Width * 3 + 3) / 4 * 4;
  const std::uint32_t dataSize = stride * image.Height;
  const std::uint32_t offset = BmpFileHeaderSize + BmpInfoHeaderSize;
  std::vector<std::uint8_t> header;
  header.push_back('B');
  header.push_back('M');
  Put32(header, offset + dataSize);
  Put32(header, 0);
  Put32(header, offset);
  Put32(header, BmpInfoHeaderSize);
  Put32(header, image.Width);
  Put32(header, image.Height);  // positive: rows from the bottom
  Put16(header, 1);
  Put16(header, 24);
  Put32(header, BmpRgb);
  Put32(header, dataSize);
  Put32(header, 2835);  // 72 dots an inch
  Put32(header, 2835);
  Put32(header, 0);
  Put32(header, 0);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;

  std::vector<std::uint8_t> line(stride, 0);
  for (std::uint32_t y = 0; y < image.Height; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.Width; ++x) std::memcpy(&line[x * 3], row + x * 4, 3);
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
  }
  return true;
}

}  // namespace imagekit
