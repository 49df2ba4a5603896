// Small pictures made by the tests: a grid of a few colours, encoded as TGA,
// BMP, PNG or JPEG in the variant a test asks for. The encoders here are the
// tests' own (TGA, BMP) or libpng and libjpeg called directly, so a decoder
// under test never checks its own output.
#pragma once

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ImageKit.h"

namespace fixtures {

struct Rgba {
  std::uint8_t R, G, B, A;
  bool operator==(const Rgba& o) const { return R == o.R && G == o.G && B == o.B && A == o.A; }
};

// Rows from the top, each pixel an index into Colours.
struct Picture {
  std::uint32_t Width = 0, Height = 0;
  std::vector<Rgba> Colours;
  std::vector<std::uint8_t> Index;
  std::uint8_t IndexAt(std::uint32_t x, std::uint32_t rowFromTop) const { return Index[rowFromTop * Width + x]; }
  Rgba At(std::uint32_t x, std::uint32_t rowFromTop) const { return Colours[IndexAt(x, rowFromTop)]; }
};

// 9 x 4: pairs of equal pixels on the left (runs, also across row ends), a
// stretch of different neighbours on the right, and every row different
// from its mirror row, so that row order shows.
inline Picture Sample(std::vector<Rgba> colours) {
  Picture p;
  p.Width = 9;
  p.Height = 4;
  p.Colours = std::move(colours);
  const std::uint32_t n = std::uint32_t(p.Colours.size());
  for (std::uint32_t y = 0; y < p.Height; ++y)
    for (std::uint32_t x = 0; x < p.Width; ++x)
      p.Index.push_back(std::uint8_t((x < 4 ? (x / 2) * 3 + y : x + y) % n));
  return p;
}

// Colours that survive each kind of storage exactly.
inline std::vector<Rgba> FullColours() {
  return {{255, 0, 0, 255}, {0, 200, 40, 128}, {10, 20, 250, 0}, {255, 255, 255, 64}};
}
// 5 bits a channel widen back exactly to 0, 132 and 255; alpha is one bit.
inline std::vector<Rgba> FiveBitColours() {
  return {{255, 0, 0, 255}, {0, 132, 255, 0}, {132, 255, 0, 255}, {255, 255, 255, 0}};
}
inline std::vector<Rgba> GreyColours() {
  return {{0, 0, 0, 255}, {255, 255, 255, 128}, {85, 85, 85, 0}, {170, 170, 170, 200}};
}
inline std::vector<Rgba> TwoColours() { return {{0, 0, 0, 255}, {255, 255, 255, 255}}; }

inline Rgba Opaque(Rgba c) { return {c.R, c.G, c.B, 255}; }

// ---- little helpers for hand-made files ---------------------------------------

inline void Put8(std::vector<std::uint8_t>& out, std::uint32_t v) { out.push_back(std::uint8_t(v)); }
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// ---- TGA ----------------------------------------------------------------------

struct TgaOptions {
  std::uint32_t Type;  // 1 colour-mapped, 2 true colour, 3 grey
  bool Rle;
  std::uint32_t Depth;  // bits a pixel (an index for type 1)
  bool TopOrigin;
  std::uint32_t AlphaBits;
  std::uint32_t MapDepth;  // bits a colour-map entry (type 1)
  std::uint32_t MapFirst = 3;  // the number of the map's first entry (type 1)
  std::uint32_t MapLead = 0;   // entries of TgaLeadColour ahead of the picture's colours (type 1)
};

// A colour no fixture picture uses, in every map depth.
constexpr Rgba TgaLeadColour{8, 8, 8, 255};

inline void PutTgaColour(std::vector<std::uint8_t>& out, Rgba c, std::uint32_t depth, bool grey) {
  if (grey) {
    Put8(out, c.R);
    if (depth == 16) Put8(out, c.A);
  } else if (depth == 15 || depth == 16) {
    Put16(out, (c.B >> 3) | (c.G >> 3) << 5 | (c.R >> 3) << 10 | (c.A >= 128 ? 0x8000 : 0));
  } else {
    Put8(out, c.B);
    Put8(out, c.G);
    Put8(out, c.R);
    if (depth == 32) Put8(out, c.A);
  }
}

inline std::vector<std::uint8_t> MakeTga(const Picture& p, const TgaOptions& o) {
  std::vector<std::uint8_t> out;
  const bool mapped = o.Type == 1;
  Put8(out, 2);  // an image id of 2 bytes, skipped by readers
  Put8(out, mapped ? 1 : 0);
  Put8(out, o.Type + (o.Rle ? 8 : 0));
  Put16(out, mapped ? o.MapFirst : 0);
  Put16(out, mapped ? o.MapLead + std::uint32_t(p.Colours.size()) : 0);
  Put8(out, mapped ? o.MapDepth : 0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, p.Width);
  Put16(out, p.Height);
  Put8(out, o.Depth);
  Put8(out, o.AlphaBits | (o.TopOrigin ? 0x20 : 0));
  Put16(out, 0xBEEF);  // the image id
  if (mapped) {
    for (std::uint32_t i = 0; i < o.MapLead; ++i) PutTgaColour(out, TgaLeadColour, o.MapDepth, false);
    for (Rgba c : p.Colours) PutTgaColour(out, c, o.MapDepth, false);
  }

  // The stored pixels, in file order.
  std::vector<std::vector<std::uint8_t>> stored;
  for (std::uint32_t i = 0; i < p.Height; ++i) {
    std::uint32_t row = o.TopOrigin ? i : p.Height - 1 - i;
    for (std::uint32_t x = 0; x < p.Width; ++x) {
      std::vector<std::uint8_t> value;
      if (mapped) {
        std::uint32_t index = o.MapFirst + o.MapLead + p.IndexAt(x, row);
        if (o.Depth == 8) Put8(value, index); else Put16(value, index);
      } else {
        PutTgaColour(value, p.At(x, row), o.Depth, o.Type == 3);
      }
      stored.push_back(value);
    }
  }
  if (!o.Rle) {
    for (auto& v : stored) out.insert(out.end(), v.begin(), v.end());
    return out;
  }
  // Runs of two or more equal pixels, raw packets for the rest; packets run
  // across row ends.
  std::size_t i = 0;
  while (i < stored.size()) {
    std::size_t run = 1;
    while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) ++run;
    if (run >= 2) {
      Put8(out, 0x80 | (run - 1));
      out.insert(out.end(), stored[i].begin(), stored[i].end());
      i += run;
      continue;
    }
    std::size_t raw = 1;
    while (i + raw < stored.size() && raw < 128 &&
           !(i + raw + 1 < stored.size() && stored[i + raw] == stored[i + raw + 1]))
      ++raw;
    Put8(out, raw - 1);
    for (std::size_t k = 0; k < raw; ++k) out.insert(out.end(), stored[i + k].begin(), stored[i + k].end());
    i += raw;
  }
  return out;
}

// ---- BMP ----------------------------------------------------------------------

struct BmpOptions {
  std::uint32_t Bits;
  std::uint32_t Compression;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  bool TopDown;
  std::uint32_t HeaderSize;  // 12, 40, 52, 56, 108 or 124
  std::array<std::uint32_t, 4> Masks;  // red, green, blue, alpha; bit fields only
};

inline std::uint32_t PackMasked(Rgba c, const std::array<std::uint32_t, 4>& masks) {
  std::uint32_t value = 0;
  const std::uint8_t channels[4] = {c.R, c.G, c.B, c.A};
  for (int i = 0; i < 4; ++i) {
    if (!masks[i]) continue;
    int shift = 0, bits = 0;
    while (!((masks[i] >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((masks[i] >> (shift + bits)) & 1)) ++bits;
    value |= (std::uint32_t(channels[i]) >> (8 - std::min(bits, 8))) << shift;
  }
  return value;
}

inline void PutRleRow(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& row, std::uint32_t bits) {
  std::size_t i = 0;
  while (i < row.size()) {
    std::size_t run = 1;
    while (i + run < row.size() && run < 255 && row[i + run] == row[i]) ++run;
    std::size_t literal = 0;
    while (i + literal < row.size() && literal < 255 &&
           !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1]))
      ++literal;
    if (run >= 2 || literal < 3) {
      std::size_t count = run >= 2 ? run : 1;
      Put8(out, count);
      Put8(out, bits == 8 ? row[i] : (row[i] << 4 | row[i]));
      i += count;
      continue;
    }
    Put8(out, 0);
    Put8(out, literal);
    std::vector<std::uint8_t> packed;
    for (std::size_t k = 0; k < literal; ++k) {
      if (bits == 8) packed.push_back(row[i + k]);
      else if (k % 2 == 0) packed.push_back(std::uint8_t(row[i + k] << 4));
      else packed.back() |= row[i + k];
    }
    if (packed.size() % 2) packed.push_back(0);
    out.insert(out.end(), packed.begin(), packed.end());
    i += literal;
  }
  Put8(out, 0);
  Put8(out, 0);  // end of line
}

inline std::vector<std::uint8_t> MakeBmp(const Picture& p, const BmpOptions& o) {
  const bool core = o.HeaderSize == 12;
  const bool paletted = o.Bits <= 8;
  std::vector<std::uint8_t> palette;
  if (paletted)
    for (Rgba c : p.Colours) {
      Put8(palette, c.B);
      Put8(palette, c.G);
      Put8(palette, c.R);
      if (!core) Put8(palette, 0);
    }
  std::vector<std::uint8_t> masks;
  if (o.Compression == 3 && o.HeaderSize == 40)
    for (int i = 0; i < 3; ++i) Put32(masks, o.Masks[i]);

  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < p.Height; ++i) {
    std::uint32_t row = o.TopDown ? i : p.Height - 1 - i;
    if (o.Compression == 1 || o.Compression == 2) {
      std::vector<std::uint8_t> indices(p.Index.begin() + row * p.Width, p.Index.begin() + (row + 1) * p.Width);
      PutRleRow(data, indices, o.Compression == 1 ? 8 : 4);
      continue;
    }
    std::vector<std::uint8_t> line;
    std::uint32_t bitPos = 0;
    for (std::uint32_t x = 0; x < p.Width; ++x) {
      Rgba c = p.At(x, row);
      if (paletted) {
        if (bitPos % 8 == 0) line.push_back(0);
        line.back() |= std::uint8_t(p.IndexAt(x, row) << (8 - o.Bits - bitPos % 8));
        bitPos += o.Bits;
      } else if (o.Bits == 24) {
        Put8(line, c.B);
        Put8(line, c.G);
        Put8(line, c.R);
      } else {
        std::array<std::uint32_t, 4> m = o.Masks;
        if (o.Compression == 0) m = o.Bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x3E0, 0x1F, 0}
                                                 : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        std::uint32_t v = PackMasked(c, m);
        if (o.Bits == 16) Put16(line, v); else Put32(line, v);
      }
    }
    while (line.size() % 4) line.push_back(0);
    data.insert(data.end(), line.begin(), line.end());
  }
  if (o.Compression == 1 || o.Compression == 2) {
    Put8(data, 0);
    Put8(data, 1);  // end of bitmap
  }

  std::vector<std::uint8_t> out;
  const std::uint32_t offset = 14 + o.HeaderSize + std::uint32_t(masks.size() + palette.size());
  Put8(out, 'B');
  Put8(out, 'M');
  Put32(out, offset + std::uint32_t(data.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, o.HeaderSize);
  std::int32_t height = o.TopDown ? -std::int32_t(p.Height) : std::int32_t(p.Height);
  if (core) {
    Put16(out, p.Width);
    Put16(out, std::uint32_t(height));
    Put16(out, 1);
    Put16(out, o.Bits);
  } else {
    Put32(out, p.Width);
    Put32(out, std::uint32_t(height));
    Put16(out, 1);
    Put16(out, o.Bits);
    Put32(out, o.Compression);
    Put32(out, std::uint32_t(data.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, paletted ? std::uint32_t(p.Colours.size()) : 0);
    Put32(out, 0);
    if (o.HeaderSize > 40) {
      // As many masks as the header holds: three in 52 bytes, four from 56.
      for (std::uint32_t i = 0; i < 4 && 40 + 4 * (i + 1) <= o.HeaderSize; ++i) Put32(out, o.Masks[i]);
      while (out.size() < 14 + o.HeaderSize) Put8(out, 0);  // colour space fields
    }
  }
  out.insert(out.end(), masks.begin(), masks.end());
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// ---- PNG (libpng) -------------------------------------------------------------

struct PngOptions {
  int ColorType;  // PNG_COLOR_TYPE_*
  int BitDepth;
  bool Interlaced;
  bool Transparency;  // a tRNS chunk: per palette entry, or colour 2 transparent
};

// The colours a decoded PNG of these options shows.
inline Rgba PngExpected(Rgba c, std::uint32_t index, const PngOptions& o) {
  if (o.ColorType & PNG_COLOR_MASK_ALPHA) return c;
  if (o.ColorType == PNG_COLOR_TYPE_PALETTE && o.Transparency) return c;
  if (o.Transparency) return {c.R, c.G, c.B, std::uint8_t(index == 2 ? 0 : 255)};
  return Opaque(c);
}

inline void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline std::vector<std::uint8_t> MakePng(const Picture& p, const PngOptions& o) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, p.Width, p.Height, o.BitDepth, o.ColorType,
               o.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int depth = o.BitDepth;
  auto sample = [&](std::uint8_t v) -> std::uint32_t {
    return depth == 16 ? v * 257u : std::uint32_t(v) >> (8 - depth);
  };
  if (o.ColorType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (Rgba c : p.Colours) {
      palette.push_back({c.R, c.G, c.B});
      alphas.push_back(c.A);
    }
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (o.Transparency) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  } else if (o.Transparency) {
    Rgba key = p.Colours[2];
    png_color_16 colour{};
    colour.gray = png_uint_16(sample(key.R));
    colour.red = png_uint_16(sample(key.R));
    colour.green = png_uint_16(sample(key.G));
    colour.blue = png_uint_16(sample(key.B));
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);

  const int channels = o.ColorType == PNG_COLOR_TYPE_PALETTE || o.ColorType == PNG_COLOR_TYPE_GRAY ? 1
                       : o.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA                                 ? 2
                       : o.ColorType == PNG_COLOR_TYPE_RGB                                        ? 3
                                                                                                  : 4;
  std::vector<std::vector<png_byte>> rows(p.Height);
  for (std::uint32_t y = 0; y < p.Height; ++y) {
    std::vector<std::uint32_t> samples;
    for (std::uint32_t x = 0; x < p.Width; ++x) {
      Rgba c = p.At(x, y);
      if (o.ColorType == PNG_COLOR_TYPE_PALETTE) {
        samples.push_back(p.IndexAt(x, y));
        continue;
      }
      std::uint8_t values[4] = {c.R, c.G, c.B, c.A};
      if (channels <= 2) values[1] = c.A;
      for (int k = 0; k < channels; ++k) samples.push_back(sample(values[k]));
    }
    std::vector<png_byte>& row = rows[y];
    std::uint32_t bitPos = 0;
    for (std::uint32_t s : samples) {
      if (depth == 16) {
        row.push_back(png_byte(s >> 8));
        row.push_back(png_byte(s));
      } else if (depth == 8) {
        row.push_back(png_byte(s));
      } else {
        if (bitPos % 8 == 0) row.push_back(0);
        row.back() |= png_byte(s << (8 - depth - bitPos % 8));
        bitPos += depth;
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG (libjpeg) -----------------------------------------------------------

// 16 x 16 in four flat quadrants: top left red, top right green, bottom left
// blue, bottom right white (grey: 0, 85, 170, 255).
inline Rgba JpegQuadrant(std::uint32_t x, std::uint32_t rowFromTop, bool grey) {
  static const Rgba colour[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  static const Rgba greys[4] = {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}};
  int q = (rowFromTop >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0);
  return grey ? greys[q] : colour[q];
}

// How a JPEG fixture is written: what its samples are, the colour space
// stored (JCS_UNKNOWN: libjpeg's default for the input) and whether Adobe's
// marker is written (which says CMYK inks are stored inverted).
struct JpegOptions {
  J_COLOR_SPACE Input = JCS_RGB;  // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
  J_COLOR_SPACE Stored = JCS_UNKNOWN;
  bool AdobeMarker = false;
  bool Progressive = false;
  int Quality = 95;
};

// Samples rows from the top: 1 (grey), 3 (R, G, B) or 4 (C, M, Y, K) bytes a
// pixel.
inline std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& samples, std::uint32_t width,
                                            std::uint32_t height, const JpegOptions& o) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = o.Input == JCS_GRAYSCALE ? 1 : o.Input == JCS_CMYK ? 4 : 3;
  info.in_color_space = o.Input;
  jpeg_set_defaults(&info);
  if (o.Stored != JCS_UNKNOWN) jpeg_set_colorspace(&info, o.Stored);
  if (o.Input == JCS_CMYK) info.write_Adobe_marker = o.AdobeMarker;
  jpeg_set_quality(&info, o.Quality, TRUE);
  if (o.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[std::size_t(info.next_scanline) * width * info.input_components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Grey (1 byte a pixel) or R, G, B samples, rows from the top.
inline std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& samples, std::uint32_t width,
                                            std::uint32_t height, bool grey, bool progressive, int quality) {
  JpegOptions options;
  options.Input = grey ? JCS_GRAYSCALE : JCS_RGB;
  options.Progressive = progressive;
  options.Quality = quality;
  return EncodeJpeg(samples, width, height, options);
}

inline std::vector<std::uint8_t> MakeJpeg(bool grey, bool progressive, std::uint32_t width = 16,
                                          std::uint32_t height = 16) {
  std::vector<std::uint8_t> samples;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      Rgba c = JpegQuadrant(x * 16 / width, y * 16 / height, grey);
      if (grey) samples.push_back(c.R);
      else samples.insert(samples.end(), {c.R, c.G, c.B});
    }
  return EncodeJpeg(samples, width, height, grey, progressive, 95);
}

// ---- An independent decoder ---------------------------------------------------------

// A picture as stb_image reads it: rows from the top, R, G, B, A.
struct ReadBack {
  int Width = 0, Height = 0;
  bool Alpha = false;
  std::vector<std::uint8_t> Pixels;
  Rgba At(int x, int rowFromTop) const {
    const std::uint8_t* p = &Pixels[(std::size_t(rowFromTop) * Width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// stb_image on a file or on bytes (StbImage.cpp); width 0 when it cannot.
ReadBack ReadWithStb(const std::string& path);
ReadBack ReadWithStb(const std::vector<std::uint8_t>& bytes);

// ---- Files ----------------------------------------------------------------------

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(std::uint8_t(c));
  std::fclose(file);
  return bytes;
}

}  // namespace fixtures
