// The software rasteriser behind IDirect3DDevice7: triangles, lines and
// points in screen space, shaded by stage 0 and blended into the target.
// Direct3D 7's rules: pixel centres at whole coordinates, top-left fill rule.
#pragma once

#include <cstdint>

#include "platform/directx/Objects.h"
#include "platform/directx/Testing.h"

namespace directx {

// A vertex after transformation and viewport mapping. Colour channels are
// 0..255; s and t are texture coordinates in texels (u × width, v × height).
struct ScreenVertex {
  double x, y, z;
  float r, g, b, a;
  double s, t;
};

enum class Address { Wrap, Mirror, Clamp };
// What stage 0 makes of texture and vertex colour, for colour and alpha.
enum class Combine { Modulate, Texture, Diffuse };

struct RasterState {
  PixelView target;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // viewport; ends exclusive
  const std::uint32_t* texels = nullptr;              // ARGB; null: untextured
  int texStride = 0, texWidth = 0, texHeight = 0;
  Surface* texture = nullptr;                         // the texels' own, for its alpha planes
  Address addressU = Address::Wrap, addressV = Address::Wrap;
  bool linearMag = false, linearMin = false;
  Combine colour = Combine::Modulate, alpha = Combine::Modulate;
  bool blend = false;
  DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
  DWORD cull = D3DCULL_NONE;
};

void RasteriseTriangle(const RasterState& rs, const ScreenVertex& v0, const ScreenVertex& v1,
                       const ScreenVertex& v2);
// A strip of four vertices that makes an axis-aligned rectangle with one
// plane of attributes, drawn as its two triangles would be but a row at a
// time; false (nothing drawn) for any other shape.
bool RasteriseRectangle(const RasterState& rs, const ScreenVertex& v0, const ScreenVertex& v1,
                        const ScreenVertex& v2, const ScreenVertex& v3);
void RasteriseLine(const RasterState& rs, const ScreenVertex& v0, const ScreenVertex& v1);
void RasterisePoint(const RasterState& rs, const ScreenVertex& v);

// The widest run writers this processor has, and those the device uses: the
// widest unless a test control holds them narrower.
PlatformTest::RunWriters WidestRunWriters();
PlatformTest::RunWriters ActiveRunWriters();

// Fills a rectangle (ends exclusive, already inside the view) with a raw pixel value.
void FillPixels(const PixelView& view, int x0, int y0, int x1, int y1, std::uint32_t raw);

}  // namespace directx
