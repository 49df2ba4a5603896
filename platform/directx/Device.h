// The software rendering device. Internal to platform/directx.
#pragma once

#include <array>

#include "platform/directx/Objects.h"

namespace directx {

using Matrix4 = double[4][4];
// Matrix4 is an array type, so out decays to a pointer and the result lands in the caller's array;
// nothing is returned.
void ToDouble(const D3DMATRIX& x, Matrix4 out);
void Multiply(const Matrix4 a, const Matrix4 b, Matrix4 out);

// Counted starts the reference count at 1, and Release deletes the device once DropAndDelete takes
// the count to zero.
class Device final : public IDirect3DDevice7, public Counted {
 public:
  // Direct3DObject::CreateDevice builds it only after checking that target belongs to the same
  // DirectDraw object, has DDSCAPS_3DDEVICE and pixels, is X8R8G8B8, R5G6B5 or X1R5G5B5, and is
  // not lost; type then points at one of three static device GUIDs.
  Device(Direct3DObject* d3d, Surface* target, const GUID* type);
  ~Device() override;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return DropAndDelete(); }
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count,
                        DWORD flags) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override;
  HRESULT GetRenderTarget(IDirectDrawSurface7** target) override;
  HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override;
  HRESULT GetViewport(LPD3DVIEWPORT7 viewport) override;
  HRESULT PreLoad(IDirectDrawSurface7* texture) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT SetRenderTarget(IDirectDrawSurface7* target, DWORD flags) override;
  HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override;
  HRESULT SetViewport(LPD3DVIEWPORT7 viewport) override;

  const GUID* Type() const { return type_; }

 private:
  // Sizes both stageStates_ and textures_, so both are indexed by the same stage numbers, 0 to 7.
  static constexpr DWORD kStages = 8;
  D3DMATRIX* Matrix(D3DTRANSFORMSTATETYPE state);
  void Record(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD count, DWORD flags);

  Direct3DObject* d3d_;
  Surface* target_;
  const GUID* type_;
  std::array<DWORD, 256> renderStates_;
  std::array<std::array<DWORD, 32>, kStages> stageStates_;
  // Zero-initialised, so every stage starts with no texture.
  Surface* textures_[kStages] = {};
  D3DMATRIX world_, view_, projection_;
  D3DVIEWPORT7 viewport_;
  bool inScene_ = false;
  Matrix4 viewProjection_;
  // Starts true while viewProjection_ has no initializer, marking the cached product as not yet
  // computed.
  bool viewProjectionStale_ = true;
};

}  // namespace directx
