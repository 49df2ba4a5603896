/*
 * Provides fake DirectDraw surfaces, a fake Direct3D device and a fake DirectDraw object for
 * engine tests. A surface keeps its pixels in a byte vector with a padded pitch, and its lock
 * state makes a double lock or an unmatched unlock fail. The device logs each call in Calls and
 * each draw with a snapshot of the world matrix, texture and states, and its getters return what
 * the setters stored. DirectDraw owns the surfaces it creates and the back buffers, which tests
 * read back; gtest expectations check the structure sizes and the stage the engine passes.
 */
#include "FakeDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace FakeDX {

namespace {

D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

}  // namespace

// The 12 spare bytes per row catch code that ignores the pitch, and the 0xCD fill makes unwritten
// bytes stand out. For example, a 10-pixel 32-bit row has a pitch of 52.
Surface::Surface(const DDSURFACEDESC2& desc, int bytesPerPixel) : Desc(desc), BytesPerPixel(bytesPerPixel) {
  // A pitch wider than a row, so that a writer that ignores it is caught.
  Desc.lPitch = static_cast<LONG>(Desc.dwWidth * bytesPerPixel + 12);
  Memory.assign(static_cast<std::size_t>(Desc.lPitch) * Desc.dwHeight, 0xCD);
}

// Returns the count after the release; a release at zero fails the expectation.
ULONG Surface::Release() {
  EXPECT_GT(References, 0) << "a surface released once too often";
  return static_cast<ULONG>(--References);
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
  *format = Desc.ddpfPixelFormat;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
  EXPECT_EQ(desc->dwSize, 124u);
  *desc = Desc;
  return DD_OK;
}

// The rectangle is ignored, so the whole surface is always handed out. A surface set to fail, or
// already locked, answers DDERR_SURFACEBUSY.
HRESULT Surface::Lock(LPRECT, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE) {
  EXPECT_EQ(desc->dwSize, 124u);
  EXPECT_TRUE(flags & DDLOCK_WAIT);
  if (FailLock || Locked) return DDERR_SURFACEBUSY;
  *desc = Desc;
  desc->lpSurface = Memory.data();
  Locked = true;
  return DD_OK;
}

HRESULT Surface::Unlock(LPRECT) {
  if (!Locked) return DDERR_NOTLOCKED;
  Locked = false;
  // Counting unlocks lets tests check that each lock was undone.
  ++Unlocks;
  return DD_OK;
}

// Reads at y * pitch + x * 4 in native byte order, without bounds checks.
std::uint32_t Surface::Texel32(int x, int y) const {
  std::uint32_t v;
  std::memcpy(&v, Memory.data() + y * Desc.lPitch + x * 4, 4);
  return v;
}

std::uint16_t Surface::Texel16(int x, int y) const {
  std::uint16_t v;
  std::memcpy(&v, Memory.data() + y * Desc.lPitch + x * 2, 2);
  return v;
}

void Surface::SetPixel32(int x, int y, std::uint32_t value) {
  std::memcpy(Memory.data() + y * Desc.lPitch + x * 4, &value, 4);
}

void Surface::SetPixel16(int x, int y, std::uint16_t value) {
  std::memcpy(Memory.data() + y * Desc.lPitch + x * 2, &value, 2);
}

// The world matrix starts as the identity, so GetTransform before any SetTransform returns the
// identity.
Device::Device() : World(Identity()) {}

HRESULT Device::BeginScene() {
  // Logged before the check, so a rejected nested BeginScene still shows in Calls.
  Calls.push_back({Call::BeginScene});
  if (InScene) return D3DERR_SCENE_IN_SCENE;
  InScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  Calls.push_back({Call::EndScene});
  if (!InScene) return D3DERR_SCENE_NOT_IN_SCENE;
  InScene = false;
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count, DWORD flags) {
  Calls.push_back({Call::Draw});
  // The vertices are read as D3DLVERTEX whatever vertexFormat says.
  const auto* v = static_cast<const D3DLVERTEX*>(vertices);
  Draws.push_back(
      {type, vertexFormat, flags, std::vector<D3DLVERTEX>(v, v + count), World, Texture, RenderStates, StageStates});
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) {
  *value = RenderStates[state];
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD, IDirectDrawSurface7** texture) {
  *texture = Texture;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) {
  *value = StageStates[state];
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) {
  EXPECT_EQ(state, D3DTRANSFORMSTATE_WORLD);
  *matrix = World;
  return D3D_OK;
}

HRESULT Device::PreLoad(IDirectDrawSurface7* texture) {
  Calls.push_back({Call::PreLoad, 0, 0, texture});
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  Calls.push_back({Call::RenderState, state, value});
  RenderStates[state] = value;
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirectDrawSurface7* texture) {
  EXPECT_EQ(stage, 0u);
  Calls.push_back({Call::SetTexture, 0, 0, texture});
  // A refused texture is still logged but leaves the previous texture bound; a null texture is
  // always accepted.
  if (RefuseTextures && texture) return D3DERR_INVALIDCALL;
  Texture = texture;
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  EXPECT_EQ(stage, 0u);
  Calls.push_back({Call::StageState, state, value});
  StageStates[state] = value;
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) {
  EXPECT_EQ(state, D3DTRANSFORMSTATE_WORLD);
  Calls.push_back({Call::SetTransform, state});
  World = *matrix;
  return D3D_OK;
}

int Device::CountCalls(Call::Kind kind) const {
  int n = 0;
  for (const Call& c : Calls) n += c.kind == kind;
  return n;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) {
  EXPECT_EQ(desc->dwSize, 124u);
  EXPECT_EQ(desc->ddpfPixelFormat.dwSize, 32u);
  EXPECT_EQ(outer, nullptr);
  *surface = nullptr;
  // On refusal *surface stays null.
  if (RefuseSurfaces || desc->dwWidth == 0 || desc->dwHeight == 0) return DDERR_INVALIDPARAMS;
  // Bytes per pixel come from the bit count; 16 bits gives 2.
  Made.push_back(std::make_unique<Surface>(*desc, static_cast<int>(desc->ddpfPixelFormat.dwRGBBitCount / 8)));
  // FailLocks is copied at creation, so changing it affects only surfaces made later.
  Made.back()->FailLock = FailLocks;
  *surface = Made.back().get();
  return DD_OK;
}

Surface* DirectDraw::MakeBackBuffer(int width, int height, int bits, DWORD redMask, DWORD greenMask, DWORD blueMask) {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = 124;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddpfPixelFormat = {32, DDPF_RGB, 0, static_cast<DWORD>(bits), redMask, greenMask, blueMask, 0};
  // Back buffers are kept apart from Made, so Textures and LiveTextures see only surfaces the
  // engine created.
  Buffers.push_back(std::make_unique<Surface>(desc, bits / 8));
  return Buffers.back().get();
}

std::vector<Surface*> DirectDraw::Textures() const {
  std::vector<Surface*> all;
  for (const auto& s : Made) all.push_back(s.get());
  return all;
}

Surface* DirectDraw::LastTexture() const { return Made.empty() ? nullptr : Made.back().get(); }

int DirectDraw::LiveTextures() const {
  int n = 0;
  // Counts surfaces not yet fully released.
  for (const auto& s : Made) n += s->References > 0;
  return n;
}

}  // namespace FakeDX
