// A recording DirectDraw object, surfaces and Direct3D device for the picture
// tests: every device call is kept in order, with the states and the world
// transform each draw ran under, and any call can be made to fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/DirectX.h"

namespace FakeDX {

// A surface whose pixels live in Memory, BytesPerPixel bytes each. Its state is the loss flag, the
// lock flags and the reference count; Blt, Flip, SetClipper and ReleaseDC succeed without doing
// anything.
class Surface : public IDirectDrawSurface7 {
 public:
  Surface(const DDSURFACEDESC2& desc, int bytesPerPixel);
  ~Surface() override = default;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // References starts at 1 for the creator's reference, so the first AddRef returns 2.
  ULONG AddRef() override { return static_cast<ULONG>(++References); }
  ULONG Release() override;
  HRESULT Blt(LPRECT, IDirectDrawSurface7*, LPRECT, DWORD, LPDDBLTFX) override { return DD_OK; }
  HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return DD_OK; }
  HRESULT GetAttachedSurface(LPDDSCAPS2, IDirectDrawSurface7**) override { return DDERR_NOTFOUND; }
  HRESULT GetClipper(IDirectDrawClipper**) override { return DDERR_NOTFOUND; }
  HRESULT GetDC(HDC*) override { return DDERR_CANTCREATEDC; }
  HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
  // Tests set Lost directly to make a texture look lost; among the members shown, only Restore
  // clears it.
  HRESULT IsLost() override { return Lost ? DDERR_SURFACELOST : DD_OK; }
  HRESULT Lock(LPRECT, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE) override;
  HRESULT ReleaseDC(HDC) override { return DD_OK; }
  HRESULT Restore() override {
    Lost = false;
    return DD_OK;
  }
  HRESULT SetClipper(IDirectDrawClipper*) override { return DD_OK; }
  HRESULT Unlock(LPRECT) override;

  // Test-side access to the pixel at column x, row y as a 32-bit or 16-bit word, used to fill back
  // buffers and to read captured or loaded textures.
  std::uint32_t Texel32(int x, int y) const;
  std::uint16_t Texel16(int x, int y) const;
  void SetPixel32(int x, int y, std::uint32_t value);
  void SetPixel16(int x, int y, std::uint16_t value);

  // The description the surface was made with; tests read its pixel format and caps to see what
  // the picture asked for.
  DDSURFACEDESC2 Desc;
  int BytesPerPixel;
  std::vector<std::uint8_t> Memory;
  int References = 1;
  bool Lost = false;
  bool Locked = false;
  bool FailLock = false;
  int Unlocks = 0;
};

// One entry of Device::Calls, in call order; a kind that carries no state or texture keeps the
// zero and null defaults.
struct Call {
  enum Kind { RenderState, StageState, SetTexture, SetTransform, Draw, BeginScene, EndScene, PreLoad };
  Kind kind;
  DWORD state = 0;
  DWORD value = 0;
  IDirectDrawSurface7* texture = nullptr;
};

// The state one DrawPrimitive ran under, kept in its own vectors and maps, so later device changes
// leave the record as it was.
struct Draw {
  D3DPRIMITIVETYPE type;
  DWORD format;
  DWORD flags;
  std::vector<D3DLVERTEX> vertices;
  D3DMATRIX world;
  IDirectDrawSurface7* texture;
  std::map<DWORD, DWORD> renderStates;  // as they stood at the draw
  std::map<DWORD, DWORD> stageStates;
};

// AddRef and Release return fixed counts and do nothing else, so the code under test can never
// destroy the device.
class Device : public IDirect3DDevice7 {
 public:
  Device();
  ~Device() override = default;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD, LPD3DRECT, DWORD, D3DCOLOR, D3DVALUE, DWORD) override { return D3D_OK; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count, DWORD flags) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override;
  HRESULT GetRenderTarget(IDirectDrawSurface7**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetTexture(DWORD, IDirectDrawSurface7** texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override;
  HRESULT GetViewport(LPD3DVIEWPORT7) override { return D3DERR_INVALIDCALL; }
  HRESULT PreLoad(IDirectDrawSurface7* texture) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT SetRenderTarget(IDirectDrawSurface7*, DWORD) override { return D3D_OK; }
  HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override;
  HRESULT SetViewport(LPD3DVIEWPORT7) override { return D3D_OK; }

  int CountCalls(Call::Kind kind) const;
  // Empties only the record and keeps RenderStates, StageStates, World, Texture and InScene, so
  // state left by binding or loading stays in force while the next operation is recorded on its
  // own.
  void ClearRecord() {
    Calls.clear();
    Draws.clear();
  }

  std::vector<Call> Calls;
  std::vector<Draw> Draws;
  std::map<DWORD, DWORD> RenderStates;
  std::map<DWORD, DWORD> StageStates;
  // The world matrix now in force; the draw tests check it to see that it was put back to identity
  // after each operation.
  D3DMATRIX World;
  IDirectDrawSurface7* Texture = nullptr;
  // Switches that tests turn on: RefuseTextures to make texture selection fail, and InScene to say
  // that a scene is open when a capture starts.
  bool RefuseTextures = false;
  bool InScene = false;
};

// A DirectDraw object with fixed reference counts whose only working factory is CreateSurface; the
// display-mode and cooperation calls succeed without doing anything.
class DirectDraw : public IDirectDraw7 {
 public:
  ~DirectDraw() override = default;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateClipper(DWORD, IDirectDrawClipper**, IUnknown*) override { return DDERR_UNSUPPORTED; }
  HRESULT CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
  HRESULT GetDisplayMode(LPDDSURFACEDESC2) override { return DDERR_UNSUPPORTED; }
  HRESULT RestoreDisplayMode() override { return DD_OK; }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }
  HRESULT SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return DD_OK; }
  HRESULT WaitForVerticalBlank(DWORD, HANDLE) override { return DD_OK; }

  // A back buffer of the given size and format, owned here.
  Surface* MakeBackBuffer(int width, int height, int bits, DWORD redMask, DWORD greenMask, DWORD blueMask);
  // Textures made so far, in order (released ones included).
  std::vector<Surface*> Textures() const;
  // LastTexture is the newest of Textures(); tests use LiveTextures to see that a replaced or
  // failed texture was let go.
  Surface* LastTexture() const;
  int LiveTextures() const;

  // Tests turn these on to make CreateSurface or surface locks fail.
  bool RefuseSurfaces = false;
  bool FailLocks = false;

 private:
  // The surfaces made here stay owned by these vectors, so a test can still inspect one after the
  // code under test releases it.
  std::vector<std::unique_ptr<Surface>> Made;
  std::vector<std::unique_ptr<Surface>> Buffers;
};

}  // namespace FakeDX
