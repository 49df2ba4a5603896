// TarnGraphicDX drawing: each operation is a few state calls and one
// DrawPrimitive of pre-lit vertices. A window point (x, y) is the world point
// (x, -y); the view maps world units onto pixels.
#include <cstring>
#include <utility>

#include "engine/Truncation.h"
#include "engine/direct3d/Matrix.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "engine/direct3d/Texels.h"

namespace {

// Builds one pre-lit vertex. The whole struct is zeroed first so that every field, padding
// included, has a defined value. z is always 0, so every draw in this file lies in one plane, and
// the colour alone lights the vertex.
D3DLVERTEX Vertex(float x, float y, std::uint32_t color, float tu, float tv) {
  D3DLVERTEX v;
  std::memset(&v, 0, sizeof v);
  v.x = x;
  v.y = y;
  v.z = 0.0f;
  v.dwReserved = 0;
  v.color = color;
  v.specular = 0;
  v.tu = tu;
  v.tv = tv;
  return v;
}

D3DMATRIX Translation(float x, float y) {
  D3DMATRIX m;
  MakeTranslationMatrix(&m, x, y, 0.0f);
  return m;
}

D3DMATRIX Rotation(float degrees) {
  D3DMATRIX m;
  MakeRotationMatrix(&m, degrees);
  return m;
}

D3DMATRIX Scale(float s) {
  D3DMATRIX m;
  // The z scale is 0, which flattens depth. Nothing is lost, since every vertex here has z = 0.
  MakeScaleMatrix(&m, s, s, 0.0f);
  return m;
}

// The matrix starts as a translation by nothing, so a GetTransform that writes nothing still hands
// back a matrix that moves nothing.
D3DMATRIX GetWorld(IDirect3DDevice7* device) {
  D3DMATRIX m;
  MakeTranslationMatrix(&m, 0.0f, 0.0f, 0.0f);
  device->GetTransform(D3DTRANSFORMSTATE_WORLD, &m);
  return m;
}

void SetWorld(IDirect3DDevice7* device, D3DMATRIX m) { device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m); }

// Moves a quad whose centre is (hw, -hh) from its first corner onto the world
// origin, then turns it.
D3DMATRIX TurnAboutCentre(float hw, float hh, float angle) {
  // Worked example: for a 32 by 16 region, hw = 16 and hh = 8. The translation takes the centre
  // (16, -8) to (0, 0), so the rotation then turns the quad about its middle.
  return MultiplyMatrices(Translation(-hw, hh), Rotation(angle));
}

void SetBlending(IDirect3DDevice7* device, bool on) {
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, on ? TRUE : FALSE);
}

// Makes the 16-bit destination points that CopyRegion and BlendRegion take, from the float centres
// computed by the transformed draws.
std::int16_t ToShort(float v) { return static_cast<std::int16_t>(TruncateToInt(v)); }

// The four-vertex strip of a region: corners (0, 0), (w, 0), (0, h), (w, h).
void DrawStrip(IDirect3DDevice7* device, float w, float h, std::uint32_t color, float u1, float u2, float t1,
               float t2) {
  // Two triangles share the diagonal from (w, 0) to (0, h). Each corner pairs its position with
  // the matching texture corner, so (u1, t1) sits at the strip's origin.
  D3DLVERTEX strip[4] = {Vertex(0, 0, color, u1, t1), Vertex(w, 0, color, u2, t1), Vertex(0, h, color, u1, t2),
                         Vertex(w, h, color, u2, t2)};
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, strip, 4, 0);
}

}  // namespace

// Without a tint, the colour is white with DrawAlpha in the top byte. With a tint, the two alphas
// multiply: a DrawAlpha of 0.5 and a TintAlpha of 0.5 give 0.25.
std::uint32_t TarnGraphicDX::RegionColor() const {
  if (!TintOn) return ColorByte(DrawAlpha) << 24 | 0xFFFFFFu;
  return PackColor(TintRed, TintGreen, TintBlue, DrawAlpha * TintAlpha);
}

// The device is shared by every picture, and FillTiled writes its own address and filter states.
// Each textured draw therefore sends this picture's address mode, filter and blend pair again
// rather than trusting what is on the device.
void TarnGraphicDX::SendTextureStates() {
  Device->SetTextureStageState(0, D3DTSS_ADDRESS, static_cast<DWORD>(AddressMode));
  Device->SetTextureStageState(0, D3DTSS_ADDRESSU, static_cast<DWORD>(AddressMode));
  Device->SetTextureStageState(0, D3DTSS_ADDRESSV, static_cast<DWORD>(AddressMode));
  Device->SetTextureStageState(0, D3DTSS_MAGFILTER, static_cast<DWORD>(Filter));
  Device->SetTextureStageState(0, D3DTSS_MINFILTER, static_cast<DWORD>(Filter));
  Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, static_cast<DWORD>(BlendSource));
  Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, static_cast<DWORD>(BlendDest));
}

void TarnGraphicDX::RecoverLostTexture() {
  // A managed surface reports DDERR_SURFACELOST when its memory has gone. It is released and
  // loaded again from FileName with the flags of the first load.
  if (Texture && Texture->IsLost() == DDERR_SURFACELOST) {
    Release();
    // When the file cannot be loaded again, this draw goes on without a
    // texture and later draws of the picture find none.
    LoadImageFile(FileName, HighQuality, KeepAlpha);
  }
}

void TarnGraphicDX::DrawRegion(std::int32_t sx1, std::int32_t sy1, std::int32_t sx2, std::int32_t sy2, float dx,
                               float dy, bool flipH, bool flipV) {
  // Recovery comes before SelectTexture, so the stage receives the reloaded texture and not the
  // lost one.
  RecoverLostTexture();
  SendTextureStates();
  if (!SelectTexture()) return;
  // The caller's world, for instance the turn and zoom set by the transformed draws, is combined
  // with this region's offset and put back afterwards. Later draws therefore see the caller's
  // world unchanged.
  const D3DMATRIX kept = GetWorld(Device);
  // Half a pixel is taken off in x and y, and y is negated into world space. Worked example: dx =
  // 10 and dy = 20 give the world offset (9.5, -19.5).
  SetWorld(Device, MultiplyMatrices(kept, Translation(dx - 0.5f, -dy + 0.5f)));

  // Integer differences, taken wide so that no source rectangle overflows them.
  const float w = static_cast<float>(static_cast<std::int64_t>(sx2) - sx1);
  // The value is negative for the usual region with sy2 > sy1. Worked example: sy1 = 0 and sy2 =
  // 32 give h = -32, so the strip's lower corners sit at world y -32, which is 32 pixels down the
  // window.
  const float h = static_cast<float>(static_cast<std::int64_t>(sy1) - sy2);
  // Texture coordinates are fractions of the picture's size. Worked example: sx1 = 32 in a
  // 128-wide picture gives u1 = 0.25.
  float u1 = static_cast<float>(sx1) / PictureWidth, u2 = static_cast<float>(sx2) / PictureWidth;
  float t1 = static_cast<float>(sy1) / PictureHeight, t2 = static_cast<float>(sy2) / PictureHeight;
  // A flip swaps the coordinates, not the vertices, so the strip keeps its place on screen and
  // only the image inside it mirrors.
  if (flipH) std::swap(u1, u2);
  if (flipV) std::swap(t1, t2);
  DrawStrip(Device, w, h, RegionColor(), u1, u2, t1, t2);
  SetWorld(Device, kept);
}

void TarnGraphicDX::DrawStretchedRegion(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                        float dy2) {
  // Same order as DrawRegion: recover, send the states, then select. The world set here is not put
  // back inside this method; BlendRegionStretched restores its own kept matrix afterwards.
  RecoverLostTexture();
  SendTextureStates();
  if (!SelectTexture()) return;
  // The vertical half pixel goes down here, unlike the region draw's.
  SetWorld(Device, MultiplyMatrices(GetWorld(Device), Translation(dx1 - 0.5f, -(dy1 + 0.5f))));
  // No flips, and the source corners as given.
  DrawStrip(Device, dx2 - dx1, dy1 - dy2, RegionColor(), sx1 / PictureWidth, sx2 / PictureWidth, sy1 / PictureHeight,
            sy2 / PictureHeight);
}

void TarnGraphicDX::CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                               bool flipV) {
  // Source corners that no integer holds draw nothing.
  if (!Texture || !Device || !TruncatesToInt32({sx1, sy1, sx2, sy2})) return;
  // A copy draws with blending off, so the texture's alpha does not mix with what is already
  // there.
  SetBlending(Device, false);
  DrawRegion(TruncateToInt(sx1), TruncateToInt(sy1), TruncateToInt(sx2), TruncateToInt(sy2), dx, dy, flipH, flipV);
}

void TarnGraphicDX::BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                bool flipH, bool flipV) {
  if (!Texture || !Device || !TruncatesToInt32({sx1, sy1, sx2, sy2})) return;
  SetBlending(Device, true);
  DrawRegion(TruncateToInt(sx1), TruncateToInt(sy1), TruncateToInt(sx2), TruncateToInt(sy2), dx, dy, flipH, flipV);
}

void TarnGraphicDX::CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                          float angle, float zoom, bool flipH, bool flipV) {
  // A zoom of 0 would collapse the region to a point, so nothing is drawn.
  if (!Texture || !Device || zoom == 0.0f) return;
  const float hw = (sx2 - sx1) / 2.0f;
  const float hh = (sy2 - sy1) / 2.0f;
  // The scaled, unturned region keeps its top-left corner at (dx, dy).
  const float x = dx + hw * zoom, y = dy + hh * zoom;
  if (!TruncatesToInt32({x, y})) return;
  const D3DMATRIX kept = GetWorld(Device);
  // The turn about the centre and the zoom come before the caller's world. CopyRegion then adds
  // the offset of the point (x, y) through DrawRegion.
  SetWorld(Device, MultiplyMatrices(MultiplyMatrices(TurnAboutCentre(hw, hh, angle), Scale(zoom)), kept));
  // A copy always draws at full alpha, and DrawAlpha stays 1 afterwards.
  DrawAlpha = 1.0f;
  CopyRegion(sx1, sy1, sx2, sy2, ToShort(x), ToShort(y), flipH, flipV);
  SetWorld(Device, kept);
}

void TarnGraphicDX::BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                           float angle, float zoom, float alpha, bool flipH, bool flipV) {
  // The negated test also turns away a NaN alpha as well as zero or negative values.
  if (!(alpha > 0.0f)) return;
  if (!Texture || !Device || zoom == 0.0f) return;
  const float hw = (sx2 - sx1) / 2.0f;
  const float hh = (sy2 - sy1) / 2.0f;
  // Scaled about the centre of the unscaled destination rectangle.
  const float x = dx + hw, y = dy + hh;
  if (!TruncatesToInt32({x, y})) return;
  const D3DMATRIX kept = GetWorld(Device);
  SetWorld(Device, MultiplyMatrices(MultiplyMatrices(TurnAboutCentre(hw, hh, angle), Scale(zoom)), kept));
  // The alpha holds for this one draw and is reset to 1 below, so later draws of the picture are
  // not faded.
  DrawAlpha = alpha;
  BlendRegion(sx1, sy1, sx2, sy2, ToShort(x), ToShort(y), flipH, flipV);
  DrawAlpha = 1.0f;
  SetWorld(Device, kept);
}

void TarnGraphicDX::BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                         float dy2, float alpha, float angle) {
  if (!Texture || !Device) return;
  // The half sizes come from the destination rectangle, so the turn is about the centre of the
  // stretched result.
  const float hw = (dx2 - dx1) / 2.0f;
  const float hh = (dy2 - dy1) / 2.0f;
  const D3DMATRIX kept = GetWorld(Device);
  SetWorld(Device, MultiplyMatrices(TurnAboutCentre(hw, hh, angle), kept));
  DrawAlpha = alpha;
  SetBlending(Device, true);
  // The destination is shifted by the half sizes, and TurnAboutCentre shifts back. Worked example
  // with angle 0: dx1 = 0 and dx2 = 640 give hw = 320, the strip starts at 320, the translation
  // takes 320 off, and the image starts at 0.
  DrawStretchedRegion(sx1, sy1, sx2, sy2, dx1 + hw, dy1 + hh, dx2 + hw, dy2 + hh);
  DrawAlpha = 1.0f;
  SetWorld(Device, kept);
}

void TarnGraphicDX::FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, float repeat,
                              float angle) {
  if (!Texture || !Device) return;
  SetBlending(Device, false);
  // Tiling takes its address mode and filter from RepeatWrap and Smoothing, not from AddressMode
  // and Filter. It sends no blend pair.
  const DWORD address = RepeatWrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
  const DWORD filter = Smoothing ? D3DTFG_LINEAR : D3DTFG_POINT;
  Device->SetTextureStageState(0, D3DTSS_ADDRESS, address);
  Device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
  Device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
  Device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
  Device->SetTextureStageState(0, D3DTSS_MINFILTER, Smoothing ? D3DTFN_LINEAR : D3DTFN_POINT);
  // The halving is integer division on the 16-bit sizes. Worked example: a width of 101 gives hw =
  // 50.
  const float hw = static_cast<float>(width / 2);
  const float hh = static_cast<float>(height / 2);
  const D3DMATRIX kept = GetWorld(Device);
  // The world has not been changed yet, so returning here leaves it as the caller set it.
  if (!SelectTexture()) return;
  SetWorld(Device,
           MultiplyMatrices(MultiplyMatrices(TurnAboutCentre(hw, hh, angle), Translation(x + hw, -y - hh)), kept));
  // Tiles are opaque white: the tint does not apply.
  const std::uint32_t color = ColorByte(DrawAlpha) << 24 | 0xFFFFFFu;
  const float w = width, h = height;
  // repeat is the number of texture widths across each side. With wrapping, repeat = 3 shows a
  // three by three grid of tiles; with clamping, coordinates past 1 stretch the edge texels. The
  // strip runs down to -h directly rather than through a negative h.
  D3DLVERTEX strip[4] = {Vertex(0, 0, color, 0, 0), Vertex(w, 0, color, repeat, 0), Vertex(0, -h, color, 0, repeat),
                         Vertex(w, -h, color, repeat, repeat)};
  Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, strip, 4, 0);
  SetWorld(Device, kept);
}

// The destination points are used in the current world with y negated and no half-pixel offset.
// The corners must run in order around the quad, since it is split into the triangles 1-2-3 and
// 1-3-4.
void TarnGraphicDX::BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                              float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4, float dy4) {
  if (!Texture || !Device) return;
  SetBlending(Device, true);
  SendTextureStates();
  if (!SelectTexture()) return;
  const std::uint32_t color = RegionColor();
  const D3DLVERTEX p1 = Vertex(dx1, -dy1, color, sx1 / PictureWidth, sy1 / PictureHeight);
  const D3DLVERTEX p2 = Vertex(dx2, -dy2, color, sx2 / PictureWidth, sy2 / PictureHeight);
  const D3DLVERTEX p3 = Vertex(dx3, -dy3, color, sx3 / PictureWidth, sy3 / PictureHeight);
  const D3DLVERTEX p4 = Vertex(dx4, -dy4, color, sx4 / PictureWidth, sy4 / PictureHeight);
  D3DLVERTEX list[6] = {p1, p2, p3, p1, p3, p4};
  Device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, list, 6, 0);
}

// The vertex array holds six points, which is the largest count its callers pass (six, two and
// one).
void TarnGraphicDX::DrawPlain(D3DPRIMITIVETYPE type, const float* points, int count, float red, float green, float blue,
                              float alpha) {
  if (!Device) return;
  // Always blended, with the pair the last textured draw left on the device.
  SetBlending(Device, true);
  const std::uint32_t color = PackColor(red, green, blue, alpha);
  D3DLVERTEX vertices[6];
  for (int i = 0; i < count; ++i) vertices[i] = Vertex(points[2 * i], -points[2 * i + 1], color, 0, 0);
  // Stage 0 is cleared so the vertex colour alone shows. CurrentTexture is reset as well, so the
  // next SelectTexture does not take its texture for one still on the device.
  Device->SetTexture(0, nullptr);
  Device->DrawPrimitive(type, D3DFVF_LVERTEX, vertices, static_cast<DWORD>(count), 0);
  CurrentTexture = nullptr;
}

void TarnGraphicDX::FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                  float alpha) {
  // Two triangles: (x1, y1), (x2, y1), (x2, y2), and then (x2, y2), (x1, y2), (x1, y1).
  const float points[] = {x1, y1, x2, y1, x2, y2, x2, y2, x1, y2, x1, y1};
  DrawPlain(D3DPT_TRIANGLELIST, points, 6, red, green, blue, alpha);
}

void TarnGraphicDX::DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                float alpha) {
  const float points[] = {x1, y1, x2, y2};
  DrawPlain(D3DPT_LINELIST, points, 2, red, green, blue, alpha);
}

void TarnGraphicDX::DrawPoint(float x, float y, float red, float green, float blue, float alpha) {
  const float points[] = {x, y};
  DrawPlain(D3DPT_POINTLIST, points, 1, red, green, blue, alpha);
}
