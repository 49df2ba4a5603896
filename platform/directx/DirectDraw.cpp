// The DirectDraw object (cooperative levels, display modes, surface and
// clipper creation, the simulated retrace), the clipper and the Direct3D
// object that makes devices.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/directx/Controls.h"
#include "platform/directx/Device.h"
#include "platform/directx/Objects.h"
#include "platform/directx/WindowLink.h"

namespace directx {
namespace {

// GetDisplayMode and CreateSurface reject any DDSURFACEDESC2 whose dwSize differs from this;
// FormatFromRecord does the same for a DDPIXELFORMAT with kFormatSize.
constexpr DWORD kDescSize = 124;
constexpr DWORD kFormatSize = 32;
// Inclusive bound on the width and height of offscreen and texture surfaces; primaries take the
// display size instead.
constexpr int kLargestSurface = 8192;

using PlatformTest::DirectXCall;

}  // namespace

// ---- Pixel formats ------------------------------------------------------------

DDPIXELFORMAT DescribeFormat(Format f) {
  // Zero-initialised, so masks a case leaves unset (such as the alpha mask of X8R8G8B8) stay 0,
  // which the DDPF_ALPHAPIXELS test below relies on.
  DDPIXELFORMAT p{};
  p.dwSize = kFormatSize;
  p.dwFlags = DDPF_RGB;
  switch (f) {
    case Format::X8R8G8B8:
    case Format::A8R8G8B8:
      p.dwRGBBitCount = 32;
      p.dwRBitMask = 0x00FF0000;
      p.dwGBitMask = 0x0000FF00;
      p.dwBBitMask = 0x000000FF;
      // The two 32-bit formats share their colour masks; only this alpha mask tells them apart,
      // here and in FormatFromRecord.
      if (f == Format::A8R8G8B8) p.dwRGBAlphaBitMask = 0xFF000000;
      break;
    case Format::R5G6B5:
      p.dwRGBBitCount = 16;
      p.dwRBitMask = 0xF800;
      p.dwGBitMask = 0x07E0;
      p.dwBBitMask = 0x001F;
      break;
    case Format::X1R5G5B5:
      p.dwRGBBitCount = 16;
      p.dwRBitMask = 0x7C00;
      p.dwGBitMask = 0x03E0;
      p.dwBBitMask = 0x001F;
      break;
    case Format::A4R4G4B4:
      p.dwRGBBitCount = 16;
      p.dwRBitMask = 0x0F00;
      p.dwGBitMask = 0x00F0;
      p.dwBBitMask = 0x000F;
      p.dwRGBAlphaBitMask = 0xF000;
      break;
  }
  if (p.dwRGBAlphaBitMask) p.dwFlags |= DDPF_ALPHAPIXELS;
  return p;
}

bool FormatFromRecord(const DDPIXELFORMAT& record, Format* f) {
  if (record.dwSize != kFormatSize || !(record.dwFlags & DDPF_RGB)) return false;
  // A record's alpha mask counts only when DDPF_ALPHAPIXELS is set. For example, 32 bits with
  // masks 0xFF0000, 0xFF00 and 0xFF and only DDPF_RGB set gives alpha 0, so it matches X8R8G8B8
  // even if dwRGBAlphaBitMask holds something.
  DWORD alpha = (record.dwFlags & DDPF_ALPHAPIXELS) ? record.dwRGBAlphaBitMask : 0;
  // A match needs the bit count and all four masks equal; the first candidate that matches wins,
  // and no two candidates share all five values.
  for (Format candidate : {Format::X8R8G8B8, Format::A8R8G8B8, Format::R5G6B5, Format::X1R5G5B5, Format::A4R4G4B4}) {
    DDPIXELFORMAT d = DescribeFormat(candidate);
    if (d.dwRGBBitCount == record.dwRGBBitCount && d.dwRBitMask == record.dwRBitMask &&
        d.dwGBitMask == record.dwGBitMask && d.dwBBitMask == record.dwBBitMask && d.dwRGBAlphaBitMask == alpha) {
      *f = candidate;
      return true;
    }
  }
  return false;
}

// ---- Clipper ------------------------------------------------------------------

Clipper::Clipper(DirectDrawObject* owner) : owner_(owner) { owner_->AddRef(); }
// The constructor took a reference on the owner, so the DirectDraw object outlives each of its
// clippers.
Clipper::~Clipper() { owner_->Release(); }

HRESULT Clipper::QueryInterface(REFIID iid, void** object) {
  return QueryOne<IDirectDrawClipper>(this, IID_IDirectDrawClipper, iid, object);
}

// The flags are ignored; a null window is accepted and clears the stored one, while a non-null one
// must exist.
HRESULT Clipper::SetHWnd(DWORD, HWND window) {
  if (window && !WindowExists(window)) return DDERR_INVALIDPARAMS;
  window_ = window;
  return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  *window = window_;
  return DD_OK;
}

// ---- DirectDraw ---------------------------------------------------------------

namespace {
// The mode before this process first changed it through DirectDraw.
DisplayMode savedMode;
}  // namespace

DirectDrawObject::DirectDrawObject() = default;

DirectDrawObject::~DirectDrawObject() {
  // savedMode is one file-wide value, written only when an object makes its first successful mode
  // change.
  if (modeChanged_) ChangeDisplayMode(savedMode.width, savedMode.height, savedMode.bits, savedMode.refresh);
}

HRESULT DirectDrawObject::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IDirectDraw7) {
    AddRef();
    *object = static_cast<IDirectDraw7*>(this);
    return S_OK;
  }
  // Each query makes a new Direct3DObject with its own count of 1 and no AddRef here; that
  // constructor adds the reference on this object instead.
  if (iid == IID_IDirect3D7) {
    if (Failing(DirectXCall::Direct3DQuery)) return E_NOINTERFACE;
    *object = static_cast<IDirect3D7*>(new Direct3DObject(this));
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Exclusive needs FULLSCREEN, no NORMAL and an existing window; normal needs NORMAL and no
// FULLSCREEN, with the window optional. Any failure leaves the earlier level untouched, and
// levelSet_ is what CreateSurface requires.
HRESULT DirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags) {
  bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  if (exclusive) {
    if (!(flags & DDSCL_FULLSCREEN) || (flags & DDSCL_NORMAL) || !WindowExists(window)) return DDERR_INVALIDPARAMS;
    if (TestControls().failExclusiveLevel) return DDERR_GENERIC;
  } else {
    if (!(flags & DDSCL_NORMAL) || (flags & DDSCL_FULLSCREEN)) return DDERR_INVALIDPARAMS;
    if (window && !WindowExists(window)) return DDERR_INVALIDPARAMS;
    if (TestControls().failNormalLevel) return DDERR_GENERIC;
  }
  window_ = window;
  exclusive_ = exclusive;
  levelSet_ = true;
  return DD_OK;
}

HRESULT DirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD) {
  // A zero field in a failed mode matches any value, so {0, 0, 16} fails every 16-bit mode.
  for (const FailedMode& m : TestControls().failedModes)
    if ((m.width == 0 || m.width == width) && (m.height == 0 || m.height == height) &&
        (m.bits == 0 || m.bits == bits))
      return DDERR_INVALIDMODE;
  // Read before the change so that, on the first success, savedMode gets the mode the display had
  // before.
  DisplayMode before = CurrentDisplayMode();
  // The bounds are checked before the casts to int, so large DWORDs cannot turn negative.
  if (width > 65535 || height > 65535 || bits > 64 || refresh > 1000 ||
      !ChangeDisplayMode(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits),
                         static_cast<int>(refresh)))
    return DDERR_INVALIDMODE;
  if (!modeChanged_) {
    savedMode = before;
    modeChanged_ = true;
  }
  LoseDisplaySurfaces(this);
  return DD_OK;
}

HRESULT DirectDrawObject::RestoreDisplayMode() {
  if (!modeChanged_) return DD_OK;
  // The result of ChangeDisplayMode is ignored, and modeChanged_ is cleared either way.
  ChangeDisplayMode(savedMode.width, savedMode.height, savedMode.bits, savedMode.refresh);
  modeChanged_ = false;
  LoseDisplaySurfaces(this);
  return DD_OK;
}

HRESULT DirectDrawObject::GetDisplayMode(LPDDSURFACEDESC2 desc) {
  if (!desc || desc->dwSize != kDescSize) return DDERR_INVALIDPARAMS;
  DisplayMode mode = CurrentDisplayMode();
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = kDescSize;
  desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = static_cast<DWORD>(mode.width);
  desc->dwHeight = static_cast<DWORD>(mode.height);
  desc->ddpfPixelFormat = DescribeFormat(DisplayFormat());
  // No row padding: for example, 640 pixels at 16 bits gives a pitch of 1280.
  desc->lPitch = mode.width * static_cast<LONG>(desc->ddpfPixelFormat.dwRGBBitCount / 8);
  return DD_OK;
}

HRESULT DirectDrawObject::WaitForVerticalBlank(DWORD flags, HANDLE) {
  // Any bit outside 0x5 gives DDERR_UNSUPPORTED.
  if (flags & ~DWORD{0x5}) return DDERR_UNSUPPORTED;
  if (!TestControls().retrace) return DD_OK;
  // Retraces come at whole periods of the display's refresh rate.
  using Clock = std::chrono::steady_clock;
  // A refresh of 0 or less is taken as 60 Hz.
  int rate = CurrentDisplayMode().refresh > 0 ? CurrentDisplayMode().refresh : 60;
  auto period = std::chrono::nanoseconds(1000000000LL / rate);
  auto now = Clock::now().time_since_epoch();
  // Sleeps to the next whole period after now on the steady clock. At 60 Hz the period is 16666666
  // ns; at now = 100000000 ns, now / period is 6, so it wakes at 7 × period = 116666662 ns. At an
  // exact multiple it still waits a full period.
  std::this_thread::sleep_until(Clock::time_point((now / period + 1) * period));
  return DD_OK;
}

HRESULT DirectDrawObject::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown* outer) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = nullptr;
  if (outer) return DDERR_INVALIDPARAMS;
  if (Failing(DirectXCall::Clipper)) return DDERR_OUTOFMEMORY;
  *clipper = new Clipper(this);
  return DD_OK;
}

HRESULT DirectDrawObject::CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) {
  if (!surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  // Aggregation is refused, and the caps must be given.
  if (!desc || desc->dwSize != kDescSize || outer || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  if (desc->dwFlags & DDSD_LPSURFACE) return DDERR_UNSUPPORTED;
  if (!levelSet_) return DDERR_NOCOOPERATIVELEVELSET;
  DWORD caps = desc->ddsCaps.dwCaps, caps2 = desc->ddsCaps.dwCaps2;
  DisplayMode mode = CurrentDisplayMode();

  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // A primary takes its size and format from the current display mode, so supplying them is an
    // error.
    if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    // One primary per object; PrimaryGone clears primary_ when that surface goes.
    if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (caps & DDSCAPS_FLIP) {
      // A flipping primary needs COMPLEX, DDSD_BACKBUFFERCOUNT and a count of exactly 1 (more is
      // unsupported), and it is allowed only at the exclusive level.
      if (!(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount == 0)
        return DDERR_INVALIDPARAMS;
      if (desc->dwBackBufferCount > 1) return DDERR_UNSUPPORTED;
      if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
      if (Failing(DirectXCall::FlippingChain)) return DDERR_OUTOFVIDEOMEMORY;
      auto* front = new Surface(this, SurfaceKind::FrontBuffer, caps | DDSCAPS_FRONTBUFFER, caps2, mode.width,
                                mode.height, DisplayFormat());
      // The back buffer keeps the other caps, such as FLIP, COMPLEX or 3DDEVICE, but swaps the
      // primary and front bits for BACKBUFFER.
      DWORD backCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
      // The front surface owns the back buffer; the caller is handed only the front.
      front->AttachBackBuffer(std::make_unique<Surface>(this, SurfaceKind::BackBuffer, backCaps, caps2, mode.width,
                                                        mode.height, DisplayFormat()));
      primary_ = front;
      *surface = front;
      return DD_OK;
    }
    if (Failing(DirectXCall::PrimarySurface)) return DDERR_OUTOFVIDEOMEMORY;
    auto* primary = new Surface(this, SurfaceKind::WindowedPrimary, caps, caps2, mode.width, mode.height,
                                DisplayFormat());
    primary_ = primary;
    *surface = primary;
    return DD_OK;
  }

  // Surfaces other than primaries need both width and height, each from 1 to 8192; the pixel
  // format is optional and defaults to the display's.
  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > kLargestSurface ||
      desc->dwHeight > kLargestSurface)
    return DDERR_INVALIDPARAMS;
  Format format = DisplayFormat();
  if ((desc->dwFlags & DDSD_PIXELFORMAT) && !FormatFromRecord(desc->ddpfPixelFormat, &format))
    return DDERR_INVALIDPIXELFORMAT;
  // DDSCAPS_TEXTURE picks both the surface kind and which simulated failure applies.
  bool texture = (caps & DDSCAPS_TEXTURE) != 0;
  if (Failing(texture ? DirectXCall::TextureSurface : DirectXCall::OffscreenSurface)) return DDERR_OUTOFVIDEOMEMORY;
  *surface = new Surface(this, texture ? SurfaceKind::Texture : SurfaceKind::Offscreen, caps, caps2,
                         static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight), format);
  return DD_OK;
}

// ---- Direct3D -----------------------------------------------------------------

Direct3DObject::Direct3DObject(DirectDrawObject* owner) : owner_(owner) { owner_->AddRef(); }
Direct3DObject::~Direct3DObject() { owner_->Release(); }

HRESULT Direct3DObject::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IDirect3D7) {
    AddRef();
    *object = static_cast<IDirect3D7*>(this);
    return S_OK;
  }
  // Any other interface goes to the owner, so asking for IID_IDirectDraw7 returns the DirectDraw
  // object.
  return owner_->QueryInterface(iid, object);
}

HRESULT Direct3DObject::CreateDevice(REFCLSID type, IDirectDrawSurface7* target, IDirect3DDevice7** device) {
  if (!device) return DDERR_INVALIDPARAMS;
  *device = nullptr;
  // Recorded before any validation, so the test controls list every type asked for, including
  // requests that then fail.
  TestControls().deviceAttempts.push_back(type);
  const GUID* known = nullptr;
  DirectXCall call{};
  if (type == IID_IDirect3DTnLHalDevice) {
    known = &IID_IDirect3DTnLHalDevice;
    call = DirectXCall::TnLHalDevice;
  } else if (type == IID_IDirect3DHALDevice) {
    known = &IID_IDirect3DHALDevice;
    call = DirectXCall::HalDevice;
  } else if (type == IID_IDirect3DRGBDevice) {
    known = &IID_IDirect3DRGBDevice;
    call = DirectXCall::RgbDevice;
  }
  if (!known) return DDERR_INVALIDPARAMS;
  if (Failing(call)) return D3DERR_NOTAVAILABLE;
  auto* surface = static_cast<Surface*>(target);
  // The owner comparison rejects surfaces created by another DirectDraw object.
  if (!surface || surface->Owner() != owner_) return DDERR_INVALIDPARAMS;
  // A windowed primary has no pixels, so it cannot be a target even with DDSCAPS_3DDEVICE.
  if (!(surface->Caps() & DDSCAPS_3DDEVICE) || !surface->HasPixels()) return DDERR_INVALIDCAPS;
  Format f = surface->PixelFormat();
  // Formats with alpha, which textures may use, are refused for targets.
  if (f != Format::X8R8G8B8 && f != Format::R5G6B5 && f != Format::X1R5G5B5) return DDERR_INVALIDPIXELFORMAT;
  // Checked after the format, so a lost surface in a wrong format reports
  // DDERR_INVALIDPIXELFORMAT.
  if (surface->Lost()) return DDERR_SURFACELOST;
  *device = new Device(this, surface, known);
  return D3D_OK;
}

}  // namespace directx

HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
  using namespace directx;
  if (!directDraw) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  // Only the default driver (null), no aggregation and IID_IDirectDraw7 are accepted; *directDraw
  // is already null on every failure.
  if (driver || outer || iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
  if (Failing(DirectXCall::DirectDrawCreate)) return DDERR_GENERIC;
  *directDraw = static_cast<IDirectDraw7*>(new DirectDrawObject());
  return DD_OK;
}
