// The record sizes the DirectX layer checks in size fields (our records
// themselves are larger on a 64-bit build), and a zeroed surface description.
#pragma once

#include <cstring>

#include "platform/DirectX.h"

constexpr DWORD SurfaceDescSize = 124;
constexpr DWORD PixelFormatSize = 32;
constexpr DWORD BltFxSize = 100;

inline DDSURFACEDESC2 EmptySurfaceDesc() {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = SurfaceDescSize;
  return desc;
}
