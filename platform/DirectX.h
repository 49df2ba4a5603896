// Our stand-in for DirectDraw 7 and Direct3D 7: the interfaces, records,
// constants, identifiers and result codes the engine's Direct3D back end uses,
// implemented in software (platform/directx). Declared from what the engine
// expects of each call; only what it uses is here.
//
// Record sizes: the engine stores 124 in DDSURFACEDESC2::dwSize, 32 in
// DDPIXELFORMAT::dwSize and 100 in DDBLTFX::dwSize, and the layer refuses a
// record whose size field holds anything else (DDERR_INVALIDPARAMS). Our
// records themselves are not those sizes.
#pragma once

#include "platform/win32/Types.h"

// ---- Basic types ------------------------------------------------------------

using D3DVALUE = float;
using D3DCOLOR = DWORD;  // alpha in bits 24-31, then red, green, blue
using COLORREF = DWORD;  // GDI colour: red in bits 0-7, green 8-15, blue 16-23
using CLSID = GUID;
using REFCLSID = const GUID&;

// ---- Result codes -----------------------------------------------------------

constexpr HRESULT DD_OK = 0;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDCAPS = static_cast<HRESULT>(0x88760064u);
constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078u);
constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = static_cast<HRESULT>(0x887600D4u);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<HRESULT>(0x88760234u);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x88760246u);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = static_cast<HRESULT>(0x88760208u);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT DDERR_DCALREADYCREATED = static_cast<HRESULT>(0x8876026Cu);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);
constexpr HRESULT DDERR_CANTCREATEDC = static_cast<HRESULT>(0x88760249u);
constexpr HRESULT DDERR_NODC = static_cast<HRESULT>(0x8876024Bu);
constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x887602B6u);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = static_cast<HRESULT>(0x88760344u);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = static_cast<HRESULT>(0x88760345u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);

// ---- Interface and device identifiers ---------------------------------------
// Identities within this process only.

inline const GUID IID_IDirectDraw7 = {0x7A6C1D01, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
inline const GUID IID_IDirectDrawSurface7 = {0x7A6C1D02, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
inline const GUID IID_IDirectDrawClipper = {0x7A6C1D03, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
inline const GUID IID_IDirect3D7 = {0x7A6C1D04, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
inline const GUID IID_IDirect3DDevice7 = {0x7A6C1D05, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
// Device types of IDirect3D7::CreateDevice. All three are the same software
// rasteriser here; they differ only in the identity a test can fail.
inline const GUID IID_IDirect3DTnLHalDevice = {0x7A6C1D10, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
inline const GUID IID_IDirect3DHALDevice = {0x7A6C1D11, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};
inline const GUID IID_IDirect3DRGBDevice = {0x7A6C1D12, 0x5E21, 0x4C0B, {0x9A, 0x11, 0x44, 0x0D, 0x1F, 0x70, 0x00, 0x07}};

// ---- DirectDraw constants ---------------------------------------------------

// DDSURFACEDESC2::dwFlags: which fields are valid.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

// DDSCAPS2::dwCaps
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
// DDSCAPS2::dwCaps2
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x00000010;

// DDPIXELFORMAT::dwFlags
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_RGB = 0x00000040;

// IDirectDraw7::SetCooperativeLevel
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_FPUSETUP = 0x00000800;

// IDirectDrawSurface7::Blt
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_WAIT = 0x01000000;
// IDirectDrawSurface7::Flip
constexpr DWORD DDFLIP_WAIT = 0x00000001;
// IDirectDrawSurface7::Lock
constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
// IDirectDraw7::WaitForVerticalBlank
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;

// GDI: GetPixel outside a surface's pixels.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- DirectDraw records -----------------------------------------------------

struct DDPIXELFORMAT {
  DWORD dwSize;  // 32
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDSURFACEDESC2 {
  DWORD dwSize;  // 124
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;  // bytes from one row to the next
  DWORD dwBackBufferCount;
  DWORD dwMipMapCount;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;  // set by Lock
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};

struct DDBLTFX {
  DWORD dwSize;  // 100
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwFillColor;  // a pixel value in the destination's format
};

using LPDDPIXELFORMAT = DDPIXELFORMAT*;
using LPDDSCAPS2 = DDSCAPS2*;
using LPDDSURFACEDESC2 = DDSURFACEDESC2*;
using LPDDBLTFX = DDBLTFX*;

// ---- DirectDraw interfaces --------------------------------------------------

struct IDirectDrawClipper : IUnknown {
  // Clips every blit to the window's client area, as it stands at the blit.
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND* window) = 0;
};

struct IDirectDrawSurface7 : IUnknown {
  // Colour fill (DDBLT_COLORFILL with fx->dwFillColor) or copy from source,
  // stretched when the rectangles differ. Null rectangles mean whole surfaces.
  // A clipper on this surface limits the destination to its window.
  virtual HRESULT Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                      LPDDBLTFX fx) = 0;
  // Front surface of a flipping chain: shows the back buffer. target must be null.
  virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
  // The back buffer of a flipping chain (caps DDSCAPS_BACKBUFFER); adds a
  // reference. The chain's surfaces go with its front surface.
  virtual HRESULT GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** surface) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
  // A device context for GetPixel; counts as a lock until ReleaseDC.
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
  virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
  // DD_OK, or DDERR_SURFACELOST until Restore.
  virtual HRESULT IsLost() = 0;
  virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  // Gives a lost surface its memory back; its pixels are black again.
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT Unlock(LPRECT rect) = 0;
};

struct IDirectDraw7 : IUnknown {
  // QueryInterface(IID_IDirect3D7) gives the Direct3D object of this driver.
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
  virtual HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // refresh 0: the display's default rate.
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refresh, DWORD flags) = 0;
  // Waits for the display's next simulated retrace.
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
};

using LPDIRECTDRAW7 = IDirectDraw7*;
using LPDIRECTDRAWSURFACE7 = IDirectDrawSurface7*;
using LPDIRECTDRAWCLIPPER = IDirectDrawClipper*;

// driver null: the default display. iid must be IID_IDirectDraw7.
HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* directDraw, REFIID iid, IUnknown* outer);

// GDI: a surface's pixel through the device context of
// IDirectDrawSurface7::GetDC; CLR_INVALID outside the surface.
COLORREF WINAPI GetPixel(HDC dc, int x, int y);

// ---- Direct3D records -------------------------------------------------------

// Sixteen floats, row-major; points are row vectors multiplied from the left,
// so the translation is in the fourth row.
struct D3DMATRIX {
  D3DVALUE _11, _12, _13, _14;
  D3DVALUE _21, _22, _23, _24;
  D3DVALUE _31, _32, _33, _34;
  D3DVALUE _41, _42, _43, _44;
};

struct D3DVIEWPORT7 {
  DWORD dwX;
  DWORD dwY;
  DWORD dwWidth;
  DWORD dwHeight;
  D3DVALUE dvMinZ;
  D3DVALUE dvMaxZ;
};

struct D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

// A pre-lit vertex (D3DFVF_LVERTEX).
struct D3DLVERTEX {
  D3DVALUE x, y, z;
  DWORD dwReserved;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};

using LPD3DMATRIX = D3DMATRIX*;
using LPD3DVIEWPORT7 = D3DVIEWPORT7*;
using LPD3DRECT = D3DRECT*;

// ---- Direct3D enumerations and constants ------------------------------------

enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : DWORD {
  D3DTRANSFORMSTATE_WORLD = 1,
  D3DTRANSFORMSTATE_VIEW = 2,
  D3DTRANSFORMSTATE_PROJECTION = 3,
};

enum D3DRENDERSTATETYPE : DWORD {
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_EDGEANTIALIAS = 40,
  D3DRENDERSTATE_CLIPPING = 136,
  D3DRENDERSTATE_LIGHTING = 137,
  D3DRENDERSTATE_COLORVERTEX = 141,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_ADDRESS = 12,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
};

// D3DRENDERSTATE_SRCBLEND / D3DRENDERSTATE_DESTBLEND
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DANTIALIASMODE : DWORD { D3DANTIALIAS_NONE = 0 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };

// D3DTSS_COLOROP / D3DTSS_ALPHAOP
enum D3DTEXTUREOP : DWORD {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
};
// D3DTSS_*ARG*
constexpr DWORD D3DTA_DIFFUSE = 0x0;
constexpr DWORD D3DTA_CURRENT = 0x1;
constexpr DWORD D3DTA_TEXTURE = 0x2;

enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
};
// D3DTSS_MAGFILTER
enum D3DTEXTUREMAGFILTER : DWORD { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
// D3DTSS_MINFILTER
enum D3DTEXTUREMINFILTER : DWORD { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
// D3DTSS_MIPFILTER
enum D3DTEXTUREMIPFILTER : DWORD { D3DTFP_NONE = 1 };

// Flexible vertex format bits; D3DFVF_LVERTEX is the layout of D3DLVERTEX.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_RESERVED1 = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_LVERTEX = D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// IDirect3DDevice7::DrawPrimitive
constexpr DWORD D3DDP_WAIT = 0x00000001;
// IDirect3DDevice7::Clear
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;

// ---- Direct3D interfaces ----------------------------------------------------

struct IDirect3DDevice7 : IUnknown {
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Fills the rectangles (null: the viewport) of the render target.
  virtual HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                        DWORD stencil) = 0;
  // Pre-lit vertices from caller memory through world, view, projection and
  // the viewport; pixel centres at whole coordinates, top-left fill rule.
  // Vertex colours are used as given (no lighting is computed), texture
  // coordinates are interpolated without perspective, and there is no depth
  // buffer, alpha test or dithering. Drawing also works outside a scene.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count,
                                DWORD flags) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) = 0;
  virtual HRESULT GetRenderTarget(IDirectDrawSurface7** target) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
  virtual HRESULT GetViewport(LPD3DVIEWPORT7 viewport) = 0;
  virtual HRESULT PreLoad(IDirectDrawSurface7* texture) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT SetRenderTarget(IDirectDrawSurface7* target, DWORD flags) = 0;
  // Stage 0 only is drawn with; null takes the texture off (texture reads as white).
  virtual HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
  virtual HRESULT SetViewport(LPD3DVIEWPORT7 viewport) = 0;
};

struct IDirect3D7 : IUnknown {
  // deviceType: IID_IDirect3DTnLHalDevice, IID_IDirect3DHALDevice or
  // IID_IDirect3DRGBDevice. The target needs DDSCAPS_3DDEVICE.
  virtual HRESULT CreateDevice(REFCLSID deviceType, IDirectDrawSurface7* target, IDirect3DDevice7** device) = 0;
};

using LPDIRECT3D7 = IDirect3D7*;
using LPDIRECT3DDEVICE7 = IDirect3DDevice7*;
