// Pixel formats of the software DirectDraw surfaces and the conversions
// between them and 8-bit-a-channel ARGB words (alpha in bits 24-31).
#pragma once

#include <cstdint>

#include "platform/DirectX.h"

namespace directx {

enum class Format { X8R8G8B8, A8R8G8B8, R5G6B5, X1R5G5B5, A4R4G4B4 };

inline int BytesPerPixel(Format f) { return (f == Format::X8R8G8B8 || f == Format::A8R8G8B8) ? 4 : 2; }
inline bool HasAlpha(Format f) { return f == Format::A8R8G8B8 || f == Format::A4R4G4B4; }

// The record DirectDraw reports for a format.
DDPIXELFORMAT DescribeFormat(Format f);
// The format a record names; false for one the layer does not offer.
bool FormatFromRecord(const DDPIXELFORMAT& record, Format* f);

// 16-bit values widened by repeating their top bits, so that full channels
// stay full (31 in five bits is 255).
inline std::uint32_t Expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }
inline std::uint32_t Expand6(std::uint32_t v) { return (v << 2) | (v >> 4); }
inline std::uint32_t Expand4(std::uint32_t v) { return (v << 4) | v; }

inline std::uint32_t FromR5G6B5(std::uint32_t p) {
  return 0xFF000000u | Expand5((p >> 11) & 31) << 16 | Expand6((p >> 5) & 63) << 8 | Expand5(p & 31);
}
inline std::uint32_t FromX1R5G5B5(std::uint32_t p) {
  return 0xFF000000u | Expand5((p >> 10) & 31) << 16 | Expand5((p >> 5) & 31) << 8 | Expand5(p & 31);
}
inline std::uint32_t FromA4R4G4B4(std::uint32_t p) {
  return Expand4((p >> 12) & 15) << 24 | Expand4((p >> 8) & 15) << 16 | Expand4((p >> 4) & 15) << 8 |
         Expand4(p & 15);
}
// Narrowing keeps the top bits (no dithering).
inline std::uint32_t ToR5G6B5(std::uint32_t c) {
  return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
}
inline std::uint32_t ToX1R5G5B5(std::uint32_t c) {
  return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F);
}
inline std::uint32_t ToA4R4G4B4(std::uint32_t c) {
  return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
}

// A pixel value of format f at p, as ARGB (alpha 255 for formats without it).
inline std::uint32_t LoadPixel(Format f, const void* p) {
  switch (f) {
    case Format::X8R8G8B8: return *static_cast<const std::uint32_t*>(p) | 0xFF000000u;
    case Format::A8R8G8B8: return *static_cast<const std::uint32_t*>(p);
    case Format::R5G6B5: return FromR5G6B5(*static_cast<const std::uint16_t*>(p));
    case Format::X1R5G5B5: return FromX1R5G5B5(*static_cast<const std::uint16_t*>(p));
    case Format::A4R4G4B4: return FromA4R4G4B4(*static_cast<const std::uint16_t*>(p));
  }
  return 0;
}

// The raw pixel value of format f for an ARGB colour.
inline std::uint32_t PackPixel(Format f, std::uint32_t argb) {
  switch (f) {
    case Format::X8R8G8B8: return argb | 0xFF000000u;
    case Format::A8R8G8B8: return argb;
    case Format::R5G6B5: return ToR5G6B5(argb);
    case Format::X1R5G5B5: return ToX1R5G5B5(argb);
    case Format::A4R4G4B4: return ToA4R4G4B4(argb);
  }
  return 0;
}

inline void StorePixel(Format f, void* p, std::uint32_t raw) {
  if (BytesPerPixel(f) == 4)
    *static_cast<std::uint32_t*>(p) = raw;
  else
    *static_cast<std::uint16_t*>(p) = static_cast<std::uint16_t>(raw);
}

}  // namespace directx
