// Targa: true-colour, grey and colour-mapped pictures, uncompressed or
// run-length encoded, 8/15/16/24/32 bits, any of the four origins.
#include "platform/imagekit/Codecs.h"

namespace imagekit {
namespace {

enum TgaType : std::uint32_t {
  TgaMapped = 1,
  TgaTrueColor = 2,
  TgaGrey = 3,
  TgaRle = 8,  // added to one of the above
};

constexpr std::uint32_t TgaRightOrigin = 0x10;
constexpr std::uint32_t TgaTopOrigin = 0x20;

// How one stored pixel (or colour-map entry) of a given depth becomes B, G, R, A.
struct TgaPixelFormat {
  std::uint32_t Bytes = 0;
  bool Grey = false;
  bool UseAlpha = false;

  void Expand(const std::uint8_t* in, std::uint8_t* out) const {
    if (Grey) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = Bytes == 2 && UseAlpha ? in[1] : 0xFF;
    } else if (Bytes == 2) {
      std::uint32_t v = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8;
      out[0] = Widen(v & 0x1F, 5);
      out[1] = Widen((v >> 5) & 0x1F, 5);
      out[2] = Widen((v >> 10) & 0x1F, 5);
      out[3] = UseAlpha ? ((v & 0x8000) ? 0xFF : 0) : 0xFF;
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = Bytes == 4 && UseAlpha ? in[3] : 0xFF;
    }
  }
};

// Depth 15 or 16 carries an alpha bit only when the descriptor counts one;
// 32 bits always carry alpha.
bool ColourFormat(std::uint32_t depth, std::uint32_t alphaBits, TgaPixelFormat& format) {
  switch (depth) {
    case 15:
    case 16: format.Bytes = 2; format.UseAlpha = depth == 16 && alphaBits == 1; return true;
    case 24: format.Bytes = 3; return true;
    case 32: format.Bytes = 4; format.UseAlpha = true; return true;
    default: return false;
  }
}

}  // namespace

bool DecodeTga(const std::uint8_t* bytes, std::size_t size, Bitmap& out) {
  ByteReader in(bytes, size);
  std::uint32_t idLength, mapType, type, mapFirst, mapLength, mapDepth, xOrigin, yOrigin, width, height,
      depth, descriptor;
  if (!in.U8(idLength) || !in.U8(mapType) || !in.U8(type) || !in.U16(mapFirst) || !in.U16(mapLength) ||
      !in.U8(mapDepth) || !in.U16(xOrigin) || !in.U16(yOrigin) || !in.U16(width) || !in.U16(height) ||
      !in.U8(depth) || !in.U8(descriptor) || !in.Skip(idLength))
    return false;
  const bool rle = (type & TgaRle) != 0;
  const std::uint32_t kind = type & ~TgaRle;
  const std::uint32_t alphaBits = descriptor & 0x0F;
  if (mapType > 1 || width == 0 || height == 0) return false;

  // The colour map, expanded to B, G, R, A; true-colour and grey pictures may
  // carry one too, which is skipped.
  std::unique_ptr<std::uint8_t[]> palette;
  if (mapType == 1) {
    TgaPixelFormat entry;
    if (!ColourFormat(mapDepth, alphaBits, entry)) return false;
    const std::uint8_t* map = in.Take(std::size_t(mapLength) * entry.Bytes);
    if (!map) return false;
    if (kind == TgaMapped) {
      palette = NewArray<std::uint8_t>(std::size_t(mapLength) * 4);
      if (!palette) return false;
      for (std::uint32_t i = 0; i < mapLength; ++i) entry.Expand(map + i * entry.Bytes, &palette[i * 4]);
      out.HasAlpha = entry.UseAlpha;
    }
  }

  TgaPixelFormat format;
  switch (kind) {
    case TgaMapped:
      if (mapType != 1 || (depth != 8 && depth != 16)) return false;
      format.Bytes = depth / 8;
      out.BitDepth = 8;
      break;
    case TgaTrueColor:
      if (!ColourFormat(depth, alphaBits, format)) return false;
      out.HasAlpha = format.UseAlpha;
      out.BitDepth = 24;
      break;
    case TgaGrey:
      if (depth != 8 && depth != 16) return false;
      format.Bytes = depth / 8;
      format.Grey = true;
      format.UseAlpha = depth == 16;
      out.HasAlpha = format.UseAlpha;
      out.BitDepth = 8;
      break;
    default:
      return false;
  }

  // Uncompressed data must all be there; a run-length packet of at least
  // 1 + Bytes bytes covers at most 128 pixels. Either way a tiny file cannot
  // claim a huge picture.
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const std::uint64_t available = in.Remaining();
  if (!rle && available < pixels * format.Bytes) return false;
  if (rle && available / (1 + format.Bytes) * 128 < pixels) return false;
  if (!out.Allocate(width, height)) return false;

  // Stored rows run from the bottom and from the left unless the origin bits
  // say top or right.
  const bool topDown = (descriptor & TgaTopOrigin) != 0;
  const bool rightToLeft = (descriptor & TgaRightOrigin) != 0;
  auto store = [&](std::uint64_t index, const std::uint8_t* value) -> bool {
    std::uint32_t row = std::uint32_t(index / width), column = std::uint32_t(index % width);
    if (rightToLeft) column = width - 1 - column;
    std::uint8_t* target = out.Row(topDown ? height - 1 - row : row) + std::size_t(column) * 4;
    if (kind != TgaMapped) {
      format.Expand(value, target);
      return true;
    }
    std::uint32_t mapIndex = format.Bytes == 1 ? value[0] : std::uint32_t(value[0]) | std::uint32_t(value[1]) << 8;
    if (mapIndex < mapFirst || mapIndex - mapFirst >= mapLength) return false;
    std::memcpy(target, &palette[std::size_t(mapIndex - mapFirst) * 4], 4);
    return true;
  };

  std::uint64_t index = 0;
  while (index < pixels) {
    std::uint32_t count = 1;
    bool run = false;
    if (rle) {
      std::uint32_t header;
      if (!in.U8(header)) return false;
      run = (header & 0x80) != 0;
      count = (header & 0x7F) + 1;
      if (index + count > pixels) return false;  // a packet past the last pixel
    }
    if (run) {
      const std::uint8_t* value = in.Take(format.Bytes);
      if (!value) return false;
      for (std::uint32_t i = 0; i < count; ++i)
        if (!store(index++, value)) return false;
    } else {
      const std::uint8_t* values = in.Take(std::size_t(count) * format.Bytes);
      if (!values) return false;
      for (std::uint32_t i = 0; i < count; ++i)
        if (!store(index++, values + i * format.Bytes)) return false;
    }
  }
  return true;
}

bool EncodeTga(const BitmapView& image, FILE* file) {
  std::vector<std::uint8_t> header;
  header.push_back(0);  // no image id
  header.push_back(0);  // no colour map
  header.push_back(TgaTrueColor);
  for (int i = 0; i < 5; ++i) header.push_back(0);  // colour map fields
  Put16(header, 0);
  Put16(header, 0);
  Put16(header, image.Width);
  Put16(header, image.Height);
  header.push_back(image.HasAlpha ? 32 : 24);
  header.push_back(image.HasAlpha ? 8 : 0);  // alpha bits; rows from the bottom
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;

  const std::uint32_t bytesPerPixel = image.HasAlpha ? 4 : 3;
  std::vector<std::uint8_t> line(std::size_t(image.Width) * bytesPerPixel);
  for (std::uint32_t y = 0; y < image.Height; ++y) {
    const std::uint8_t* row = image.Row(y);
    if (image.HasAlpha) {
      std::memcpy(line.data(), row, line.size());
    } else {
      for (std::uint32_t x = 0; x < image.Width; ++x) std::memcpy(&line[x * 3], row + x * 4, 3);
    }
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
  }
  return true;
}

}  // namespace imagekit
