// Test controls of the software DirectDraw 7 / Direct3D 7. Used by tests only.
#pragma once

#include <array>
#include <vector>

#include "platform/DirectX.h"

namespace PlatformTest {

// Creation calls that can be made to fail, each until cleared.
enum class DirectXCall {
  DirectDrawCreate,   // DirectDrawCreateEx
  Direct3DQuery,      // IDirectDraw7::QueryInterface(IID_IDirect3D7)
  PrimarySurface,     // CreateSurface of the windowed primary
  FlippingChain,      // CreateSurface of a full-screen flipping chain
  OffscreenSurface,   // CreateSurface of an off-screen plain surface (the windowed back buffer)
  TextureSurface,     // CreateSurface of a texture
  Clipper,            // IDirectDraw7::CreateClipper
  AttachedSurface,    // IDirectDrawSurface7::GetAttachedSurface
  Viewport,           // IDirect3DDevice7::SetViewport
  TnLHalDevice,       // IDirect3D7::CreateDevice of each device type
  HalDevice,
  RgbDevice,
};
void FailDirectX(DirectXCall call, bool fail = true);

enum class CooperativeLevel { Normal, Exclusive };
void FailCooperativeLevel(CooperativeLevel level, bool fail = true);

// IDirectDraw7::SetDisplayMode refuses this mode (0 in a field matches any value).
void FailDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, bool fail = true);

// Every surface of every DirectDraw object becomes lost, textures included.
void LoseAllSurfaces();

// WaitForVerticalBlank waits for the simulated retrace (on by default) or
// returns at once.
void SetRetrace(bool on);

// Draws as the device saw them: vertices as given, and the states in force.
struct RecordedDraw {
  IDirect3DDevice7* device;
  IDirectDrawSurface7* target;
  IDirectDrawSurface7* texture;  // stage 0
  D3DPRIMITIVETYPE type;
  DWORD vertexFormat;
  DWORD flags;
  std::vector<D3DLVERTEX> vertices;  // for D3DFVF_LVERTEX; empty otherwise
  std::array<DWORD, 256> renderStates;
  std::array<DWORD, 32> stageStates;  // stage 0
  D3DMATRIX world, view, projection;
  D3DVIEWPORT7 viewport;
  bool inScene;
  DWORD RenderState(D3DRENDERSTATETYPE s) const { return renderStates[s]; }
  DWORD StageState(D3DTEXTURESTAGESTATETYPE s) const { return stageStates[s]; }
};
void RecordDraws(bool on);
const std::vector<RecordedDraw>& RecordedDraws();
void ClearRecordedDraws();

// Device types asked of IDirect3D7::CreateDevice, in order, failed or not.
const std::vector<GUID>& DeviceCreationAttempts();
// The type a device was made as (null for anything else).
const GUID* DeviceTypeOf(IDirect3DDevice7* device);

// DirectDraw objects, surfaces, clippers, Direct3D objects and devices not
// yet destroyed.
int LiveDirectXObjects();

// Run writers that blend shaded spans into a target, widest first. The
// device takes the widest this processor has; a test can hold it to a
// narrower one.
enum class RunWriters { Avx2, Sse2, Plain };
// Uses `widest` or the widest below it that the processor has (a writer it
// lacks is never taken); returns the writers now in use.
RunWriters LimitRunWriters(RunWriters widest);
// The writers this processor has, widest first; Plain always.
std::vector<RunWriters> AvailableRunWriters();
const char* RunWritersName(RunWriters writers);

// Clears every control above (and the records).
void ResetDirectX();

}  // namespace PlatformTest
