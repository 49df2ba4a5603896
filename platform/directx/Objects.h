// The objects behind the DirectDraw and Direct3D interfaces. Internal to
// platform/directx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DirectX.h"
#include "platform/directx/Pixels.h"

namespace directx {

class DirectDrawObject;

// QueryInterface for an object that answers one interface of its own.
template <class Interface>
HRESULT QueryOne(Interface* self, const GUID& own, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == own) {
    self->AddRef();
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Reference counting shared by every object here; counts the live objects
// for the tests.
class Counted {
 public:
  Counted();
  virtual ~Counted();
  ULONG AddRefCount() { return ++refs_; }
  ULONG DropCount() { return --refs_; }
  // Release for objects that go with their last reference.
  ULONG DropAndDelete() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  ULONG refs_ = 1;
};

class Clipper final : public IDirectDrawClipper, public Counted {
 public:
  explicit Clipper(DirectDrawObject* owner);
  ~Clipper() override;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return DropAndDelete(); }
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  HRESULT GetHWnd(HWND* window) override;

  HWND Window() const { return window_; }

 private:
  DirectDrawObject* owner_;
  HWND window_ = nullptr;
};

enum class SurfaceKind { WindowedPrimary, FrontBuffer, BackBuffer, Offscreen, Texture };

// A block of pixels the rasteriser and the blitter work on.
struct PixelView {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  Format format = Format::X8R8G8B8;
};

class Surface final : public IDirectDrawSurface7, public Counted {
 public:
  Surface(DirectDrawObject* owner, SurfaceKind kind, DWORD caps, DWORD caps2, int width, int height,
          Format format);
  ~Surface() override;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
              LPDDBLTFX fx) override;
  HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
  HRESULT GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** surface) override;
  HRESULT GetClipper(IDirectDrawClipper** clipper) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
  HRESULT IsLost() override;
  HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT Restore() override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT Unlock(LPRECT rect) override;

  // Internal references (the device's on its target and texture): on a
  // chain's back buffer they hold the chain's front surface.
  void Retain();
  void Drop();

  SurfaceKind Kind() const { return kind_; }
  DWORD Caps() const { return caps_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Format PixelFormat() const { return format_; }
  bool Lost() const { return lost_; }
  bool Busy() const { return locks_ > 0 || dcOut_; }
  bool HasPixels() const { return kind_ != SurfaceKind::WindowedPrimary; }
  PixelView View();
  void MarkLost() { lost_ = true; }
  void MarkChanged() { ++version_; }
  // The texture's texels as ARGB words, widened from a 16-bit format when
  // needed; rebuilt only after the pixels change.
  const std::uint32_t* Texels(int* stride);
  // The texels as alpha planes (AlphaSource in AlphaRuns.h), laid out for
  // 16-bit targets (Channels) or 32-bit ones (Pairs): row y from value
  // 4 × width × y. Made once more texels than the texture holds have been
  // drawn from it since it last changed (drawn: this draw's), kept until it
  // changes or is asked for in the other layout; null until then and while
  // it is locked.
  enum class PlaneLayout { Channels, Pairs };
  const std::uint16_t* AlphaPlanes(std::size_t drawn, PlaneLayout layout) {
    return planesVersion_ == version_ && planesLayout_ == layout && !Busy() ? planes_.data()
                                                                          : MakeAlphaPlanes(drawn, layout);
  }
  void AttachBackBuffer(std::unique_ptr<Surface> back);
  DirectDrawObject* Owner() const { return owner_; }

 private:
  HRESULT Present(const RECT& rect);
  const std::uint16_t* MakeAlphaPlanes(std::size_t drawn, PlaneLayout layout);
  HRESULT BltToWindow(const RECT* destRect, Surface* source, const RECT* sourceRect, DWORD flags,
                      const DDBLTFX* fx);

  DirectDrawObject* owner_;
  SurfaceKind kind_;
  DWORD caps_;
  DWORD caps2_;
  int width_;
  int height_;
  Format format_;
  int pitch_ = 0;
  std::vector<std::uint32_t> storage_;
  bool lost_ = false;
  int locks_ = 0;
  bool dcOut_ = false;
  Clipper* clipper_ = nullptr;
  Surface* root_ = nullptr;            // the front surface, for a chain's back buffer
  std::unique_ptr<Surface> back_;      // the back buffer, for a chain's front surface
  std::uint64_t version_ = 1;
  std::uint64_t texelVersion_ = 0;
  std::vector<std::uint32_t> texels_;
  std::uint64_t planesVersion_ = 0, drawnVersion_ = 0;
  PlaneLayout planesLayout_ = PlaneLayout::Channels;
  std::size_t drawn_ = 0;  // texels drawn since drawnVersion_
  std::vector<std::uint16_t> planes_;
};

class DirectDrawObject final : public IDirectDraw7, public Counted {
 public:
  DirectDrawObject();
  ~DirectDrawObject() override;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return DropAndDelete(); }
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
  HRESULT CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
  HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refresh, DWORD flags) override;
  HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;

  HWND CooperativeWindow() const { return window_; }
  bool Exclusive() const { return exclusive_; }
  void PrimaryGone(Surface* s) {
    if (primary_ == s) primary_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  bool levelSet_ = false;
  bool exclusive_ = false;
  bool modeChanged_ = false;
  Surface* primary_ = nullptr;
};

class Device;

class Direct3DObject final : public IDirect3D7, public Counted {
 public:
  explicit Direct3DObject(DirectDrawObject* owner);
  ~Direct3DObject() override;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return DropAndDelete(); }
  HRESULT CreateDevice(REFCLSID deviceType, IDirectDrawSurface7* target, IDirect3DDevice7** device) override;

 private:
  DirectDrawObject* owner_;
};

// Every live surface, for losing them all at once.
std::vector<Surface*>& AllSurfaces();
// The display-format surfaces of one DirectDraw object lose their pixels
// when its display mode changes.
void LoseDisplaySurfaces(DirectDrawObject* owner);

}  // namespace directx
