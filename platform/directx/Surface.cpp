// IDirectDrawSurface7: pixel memory, locks, blits, flips, device contexts,
// lost surfaces. The windowed primary has no memory of its own: it is the
// screen, and what is blitted to it goes to the real window under its clipper.
#include <algorithm>
#include <cstring>

#include "platform/directx/Controls.h"
#include "platform/directx/Objects.h"
#include "platform/directx/Rasteriser.h"
#include "platform/directx/WindowLink.h"

namespace directx {
namespace {

// Expected dwSize values for DDSURFACEDESC2, DDPIXELFORMAT and DDBLTFX. GetSurfaceDesc, Lock,
// GetPixelFormat and a colour-fill Blt refuse a struct whose dwSize differs, returning
// DDERR_INVALIDPARAMS.
constexpr DWORD kDescSize = 124;
constexpr DWORD kFormatSize = 32;
constexpr DWORD kBltFxSize = 100;

// A device context of a surface: the handle is the record's address.
struct SurfaceDC {
  // The surface whose pixels GetPixel reads when given this record's address as its HDC.
  Surface* surface;
};
// Holds every handle GetDC has given out, until ReleaseDC or the surface's destructor removes it.
// Handles are looked up by pointer value, so an unknown or stale HDC fails the search instead of
// being dereferenced.
std::vector<SurfaceDC*>& LiveDCs() {
  static std::vector<SurfaceDC*> dcs;
  return dcs;
}

// The rectangle must be non-empty and lie wholly inside the surface. For 640×480, {0,0,640,480}
// passes, while {0,0,641,480} and {5,5,5,9} fail.
bool ValidRect(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
         r.bottom <= height;
}

RECT Whole(int width, int height) { return RECT{0, 0, width, height}; }

// The result can be inverted when the two don't overlap, so callers test it with Empty before use.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// Every constructed surface is added here and removed by its destructor; LoseDisplaySurfaces walks
// this list.
std::vector<Surface*>& AllSurfaces() {
  static std::vector<Surface*> surfaces;
  return surfaces;
}

// Only surfaces of this owner become lost, and textures are skipped, so their contents survive.
void LoseDisplaySurfaces(DirectDrawObject* owner) {
  for (Surface* s : AllSurfaces())
    if (s->Owner() == owner && s->Kind() != SurfaceKind::Texture) s->MarkLost();
}

Counted::Counted() { ++TestControls().liveObjects; }
Counted::~Counted() { --TestControls().liveObjects; }

Surface::Surface(DirectDrawObject* owner, SurfaceKind kind, DWORD caps, DWORD caps2, int width, int height,
                 Format format)
    : owner_(owner), kind_(kind), caps_(caps), caps2_(caps2), width_(width), height_(height), format_(format) {
  // The owner reference is held for the surface's whole life and dropped as the last step of the
  // destructor.
  owner_->AddRef();
  if (HasPixels()) {
    // Rows are padded to a multiple of 4 bytes. For example, width 3 at 2 bytes per pixel gives 6,
    // which rounds up to 8. Because storage_ holds 32-bit words, each row is pitch_/4 words.
    pitch_ = (width * BytesPerPixel(format) + 3) & ~3;
    storage_.assign(static_cast<std::size_t>(pitch_ / 4) * height, 0);
  }
  AllSurfaces().push_back(this);
}

Surface::~Surface() {
  if (clipper_) clipper_->Release();
  auto& all = AllSurfaces();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // DC records of this surface are freed, so later GetPixel calls with those handles return
  // CLR_INVALID.
  auto& dcs = LiveDCs();
  for (auto it = dcs.begin(); it != dcs.end();) {
    if ((*it)->surface == this) {
      delete *it;
      it = dcs.erase(it);
    } else {
      ++it;
    }
  }
  // The owner is told and the back buffer destroyed before the owner is released. The back
  // buffer's own destructor still calls into owner_, and the Release may end the owner's life.
  owner_->PrimaryGone(this);
  back_.reset();
  owner_->Release();
}

HRESULT Surface::QueryInterface(REFIID iid, void** object) {
  return QueryOne<IDirectDrawSurface7>(this, IID_IDirectDrawSurface7, iid, object);
}

ULONG Surface::AddRef() { return AddRefCount(); }

// A chain's back buffer counts its references but goes with its front surface.
ULONG Surface::Release() {
  ULONG n = DropCount();
  if (n > 0) return n;
  // A back buffer whose count reaches zero takes its count back, so only the front surface's back_
  // pointer ever deletes it.
  if (root_)
    AddRefCount();  // stays as long as the chain does
  else
    delete this;
  return 0;
}

// References taken for a chain member are counted on the front surface, so the whole chain lives
// as long as any of them.
void Surface::Retain() {
  if (root_)
    root_->AddRef();
  else
    AddRef();
}

void Surface::Drop() {
  if (root_)
    root_->Release();
  else
    Release();
}

void Surface::AttachBackBuffer(std::unique_ptr<Surface> back) {
  back->root_ = this;
  back_ = std::move(back);
}

PixelView Surface::View() {
  PixelView v;
  v.pixels = reinterpret_cast<std::uint8_t*>(storage_.data());
  v.pitch = pitch_;
  v.width = width_;
  v.height = height_;
  v.format = format_;
  return v;
}

// A8R8G8B8 storage is handed out directly, with its stride in 32-bit words. Other formats are
// converted into texels_ with stride width_, and the conversion is redone only when version_
// differs from texelVersion_.
const std::uint32_t* Surface::Texels(int* stride) {
  if (format_ == Format::A8R8G8B8) {
    *stride = pitch_ / 4;
    return storage_.data();
  }
  *stride = width_;
  if (texelVersion_ != version_) {
    texels_.resize(static_cast<std::size_t>(width_) * height_);
    const auto* base = reinterpret_cast<const std::uint8_t*>(storage_.data());
    int bpp = BytesPerPixel(format_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        texels_[static_cast<std::size_t>(y) * width_ + x] = LoadPixel(format_, base + y * pitch_ + x * bpp);
    texelVersion_ = version_;
  }
  return texels_.data();
}

// Returns null while busy, for textures over 2^22 texels, or until enough drawing has been counted
// since the last change. For a 64×64 texture (4096 texels) drawn 1000 texels per call, calls one
// to five return null as drawn_ climbs from 0 to 5000. The sixth call sees drawn_ ≥ 4096 and
// builds the planes.
const std::uint16_t* Surface::MakeAlphaPlanes(std::size_t drawn, PlaneLayout layout) {
  if (Busy()) return nullptr;
  if (drawnVersion_ != version_) {
    drawnVersion_ = version_;
    drawn_ = 0;
  }
  // Making them costs about one draw of every texel: worth it for a texture
  // drawn more than that.
  const std::size_t w = static_cast<std::size_t>(width_), size = w * static_cast<std::size_t>(height_);
  // Twice the texels' memory: not for the largest textures, which are drawn
  // from their texels instead.
  constexpr std::size_t kLargest = std::size_t{1} << 22;
  if (size > kLargest) return nullptr;
  bool due = drawn_ >= size;
  drawn_ += drawn;
  if (!due) return nullptr;
  int stride;
  const std::uint32_t* texels = Texels(&stride);
  // Four 16-bit values per texel. Pairs puts (b,r) interleaved in the first 2w of each row and
  // (g,255−a) interleaved in the next 2w. The planar layout puts runs of w for b, g, r and 255−a.
  planes_.resize(4 * size);
  // Channels: b, g, r and 255 − a a row each; pairs: (b, r) and (g, 255 − a).
  for (std::size_t y = 0; y < static_cast<std::size_t>(height_); ++y) {
    const std::uint32_t* row = texels + y * static_cast<std::size_t>(stride);
    std::uint16_t* out = &planes_[4 * w * y];
    if (layout == PlaneLayout::Pairs) {
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t p = row[x], a = p >> 24;
        // Colour is stored premultiplied as channel×alpha+128. The maximum, 255×255+128 = 65153,
        // fits in 16 bits.
        out[2 * x] = static_cast<std::uint16_t>((p & 255) * a + 128);
        out[2 * x + 1] = static_cast<std::uint16_t>(((p >> 16) & 255) * a + 128);
        out[2 * w + 2 * x] = static_cast<std::uint16_t>(((p >> 8) & 255) * a + 128);
        out[2 * w + 2 * x + 1] = static_cast<std::uint16_t>(255 - a);
      }
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t p = row[x], a = p >> 24;
        out[x] = static_cast<std::uint16_t>((p & 255) * a + 128);
        out[w + x] = static_cast<std::uint16_t>(((p >> 8) & 255) * a + 128);
        out[2 * w + x] = static_cast<std::uint16_t>(((p >> 16) & 255) * a + 128);
        out[3 * w + x] = static_cast<std::uint16_t>(255 - a);
      }
    }
  }
  // Records which content version and layout the planes were built for.
  planesVersion_ = version_;
  planesLayout_ = layout;
  return planes_.data();
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
  if (!format || format->dwSize != kFormatSize) return DDERR_INVALIDPARAMS;
  *format = DescribeFormat(format_);
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
  if (!desc || desc->dwSize != kDescSize) return DDERR_INVALIDPARAMS;
  // Clearing the whole struct before refilling means fields this code doesn't set come back zero,
  // and dwSize is written back afterwards.
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = kDescSize;
  desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc->dwWidth = static_cast<DWORD>(width_);
  desc->dwHeight = static_cast<DWORD>(height_);
  // A pitch is reported only for surfaces with memory; the windowed primary has none.
  if (HasPixels()) {
    desc->dwFlags |= DDSD_PITCH;
    desc->lPitch = pitch_;
  }
  if (back_) {
    desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwBackBufferCount = 1;
  }
  desc->ddpfPixelFormat = DescribeFormat(format_);
  desc->ddsCaps.dwCaps = caps_;
  desc->ddsCaps.dwCaps2 = caps2_;
  return DD_OK;
}

HRESULT Surface::IsLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

// Lost surfaces come back cleared to zero, not with their old pixels. On a front surface this also
// restores its back buffer; on a back buffer back_ is null, so only the surface itself is
// restored.
HRESULT Surface::Restore() {
  if (locks_ > 0 || dcOut_) return DDERR_SURFACEBUSY;
  // A chain is restored through its front surface.
  for (Surface* s : {this, back_.get()}) {
    if (!s || !s->lost_) continue;
    s->lost_ = false;
    std::fill(s->storage_.begin(), s->storage_.end(), 0u);
    s->MarkChanged();
  }
  return DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) {
  if (!desc || desc->dwSize != kDescSize) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (!HasPixels()) return DDERR_UNSUPPORTED;
  // Only one lock at a time, and none while a DC is out.
  if (locks_ > 0 || dcOut_) return DDERR_SURFACEBUSY;
  RECT r = rect ? *rect : Whole(width_, height_);
  if (!ValidRect(r, width_, height_)) return DDERR_INVALIDRECT;
  GetSurfaceDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  // Points at the rectangle's top-left pixel. For top 2, left 10, pitch 1280 at 2 bytes per pixel,
  // the offset is 2×1280+20 = 2580 bytes.
  desc->lpSurface = reinterpret_cast<std::uint8_t*>(storage_.data()) + r.top * pitch_ +
                    r.left * BytesPerPixel(format_);
  ++locks_;
  return DD_OK;
}

HRESULT Surface::Unlock(LPRECT) {
  if (locks_ == 0) return DDERR_NOTLOCKED;
  --locks_;
  MarkChanged();
  // A front buffer shows its whole surface after every unlock.
  if (kind_ == SurfaceKind::FrontBuffer) Present(Whole(width_, height_));
  return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
  if (!dc) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (!HasPixels()) return DDERR_UNSUPPORTED;
  // A surface has at most one DC at a time; the handle is the record's address.
  if (dcOut_) return DDERR_DCALREADYCREATED;
  if (locks_ > 0) return DDERR_SURFACEBUSY;
  auto* record = new SurfaceDC{this};
  LiveDCs().push_back(record);
  dcOut_ = true;
  *dc = reinterpret_cast<HDC>(record);
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  auto& dcs = LiveDCs();
  auto it = std::find(dcs.begin(), dcs.end(), reinterpret_cast<SurfaceDC*>(dc));
  // A handle that is known but belongs to another surface is refused, leaving both records intact.
  if (it == dcs.end() || (*it)->surface != this) return DDERR_INVALIDPARAMS;
  delete *it;
  dcs.erase(it);
  dcOut_ = false;
  MarkChanged();
  return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = clipper_;
  if (!clipper_) return DDERR_NOCLIPPERATTACHED;
  clipper_->AddRef();
  return DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
  auto* c = static_cast<Clipper*>(clipper);
  // AddRef comes before Release, so setting the clipper already attached never drops its count to
  // zero in between.
  if (c) c->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = c;
  return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** surface) {
  if (!caps || !surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (Failing(PlatformTest::DirectXCall::AttachedSurface)) return DDERR_NOTFOUND;
  // Every cap the caller asks for must be among the back buffer's caps.
  if (!back_ || (caps->dwCaps & ~back_->caps_) != 0) return DDERR_NOTFOUND;
  back_->AddRef();
  *surface = back_.get();
  return DD_OK;
}

HRESULT Surface::Flip(IDirectDrawSurface7* target, DWORD) {
  if (kind_ != SurfaceKind::FrontBuffer || !back_) return DDERR_NOTFLIPPABLE;
  if (target && target != back_.get()) return DDERR_INVALIDPARAMS;
  if (lost_ || back_->lost_) return DDERR_SURFACELOST;
  if (Busy() || back_->Busy()) return DDERR_SURFACEBUSY;
  // Flipping swaps the two pixel vectors rather than copying them, then marks both surfaces
  // changed and shows the new front.
  storage_.swap(back_->storage_);
  MarkChanged();
  back_->MarkChanged();
  return Present(Whole(width_, height_));
}

// The front surface of a full-screen chain is what the exclusive window shows.
HRESULT Surface::Present(const RECT& rect) {
  HWND window = owner_->CooperativeWindow();
  RECT client;
  // With no window, or no on-screen client area, nothing is shown and the call still succeeds.
  if (!window || !ClientAreaOnScreen(window, &client)) return DD_OK;
  RECT area = Intersect(rect, RECT{0, 0, client.right - client.left, client.bottom - client.top});
  if (Empty(area)) return DD_OK;
  ShowInWindow(window, View(), area.left, area.top, area.right - area.left, area.bottom - area.top, area.left,
               area.top);
  return DD_OK;
}

// Serves surfaces without memory, where dest is taken in screen coordinates. For example, with the
// client at (100,50)–(740,530) and dest {0,0,640,480}, visible becomes {100,50,640,480}: 540×430
// pixels read from source offset (100,50) and drawn at client (0,0).
HRESULT Surface::BltToWindow(const RECT* destRect, Surface* source, const RECT* sourceRect, DWORD flags,
                             const DDBLTFX* fx) {
  RECT dest = destRect ? *destRect : Whole(width_, height_);
  if (dest.left >= dest.right || dest.top >= dest.bottom) return DDERR_INVALIDRECT;
  // With a clipper, dest may reach past the surface's bounds; it is trimmed to the client area and
  // surface size below.
  if (!clipper_ && !ValidRect(dest, width_, height_)) return DDERR_INVALIDRECT;
  RECT src{};
  if (!(flags & DDBLT_COLORFILL)) {
    src = sourceRect ? *sourceRect : Whole(source->width_, source->height_);
    if (!ValidRect(src, source->width_, source->height_)) return DDERR_INVALIDRECT;
    // Blits to the window don't stretch; sizes must match exactly.
    if (src.right - src.left != dest.right - dest.left || src.bottom - src.top != dest.bottom - dest.top)
      return DDERR_UNSUPPORTED;
  }
  HWND window = clipper_ ? clipper_->Window() : owner_->CooperativeWindow();
  RECT client;
  if (!window || !ClientAreaOnScreen(window, &client)) return DD_OK;
  RECT visible = Intersect(Intersect(dest, client), Whole(width_, height_));
  if (Empty(visible)) return DD_OK;
  int w = visible.right - visible.left, h = visible.bottom - visible.top;
  if (flags & DDBLT_COLORFILL) {
    std::uint32_t raw = fx->dwFillColor;
    // The fill colour is read through the surface's pixel format before drawing.
    FillInWindow(window, visible.left - client.left, visible.top - client.top, w, h, LoadPixel(format_, &raw));
  } else {
    ShowInWindow(window, source->View(), src.left + (visible.left - dest.left), src.top + (visible.top - dest.top),
                 w, h, visible.left - client.left, visible.top - client.top);
  }
  return DD_OK;
}

HRESULT Surface::Blt(LPRECT destRect, IDirectDrawSurface7* sourceSurface, LPRECT sourceRect, DWORD flags,
                     LPDDBLTFX fx) {
  auto* source = static_cast<Surface*>(sourceSurface);
  bool fill = (flags & DDBLT_COLORFILL) != 0;
  if (fill && (!fx || fx->dwSize != kBltFxSize)) return DDERR_INVALIDPARAMS;
  if (!fill && !source) return DDERR_INVALIDPARAMS;
  if (lost_ || (!fill && source->lost_)) return DDERR_SURFACELOST;
  // Check order decides which error a caller sees: parameters, then lost, then busy, then pixel
  // support.
  if (Busy() || (!fill && source->Busy())) return DDERR_SURFACEBUSY;
  if (!fill && !source->HasPixels()) return DDERR_UNSUPPORTED;
  if (!HasPixels()) return BltToWindow(destRect, source, sourceRect, flags, fx);

  RECT dest = destRect ? *destRect : Whole(width_, height_);
  if (!ValidRect(dest, width_, height_)) return DDERR_INVALIDRECT;
  PixelView dv = View();
  if (fill) {
    // Surfaces at 2 bytes per pixel take only the low 16 bits of the fill colour.
    std::uint32_t raw = BytesPerPixel(format_) == 4 ? fx->dwFillColor : (fx->dwFillColor & 0xFFFF);
    FillPixels(dv, dest.left, dest.top, dest.right, dest.bottom, raw);
  } else {
    RECT src = sourceRect ? *sourceRect : Whole(source->width_, source->height_);
    if (!ValidRect(src, source->width_, source->height_)) return DDERR_INVALIDRECT;
    // No conversion between formats is done; they must match.
    if (source->format_ != format_) return DDERR_INVALIDPIXELFORMAT;
    int bpp = BytesPerPixel(format_);
    int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    int sw = src.right - src.left, sh = src.bottom - src.top;
    // A blit within one surface reads from a copy of its source.
    std::vector<std::uint32_t> copy;
    PixelView sv = source->View();
    if (source == this) {
      // Copying the whole storage lets overlapping rectangles within one surface read unmodified
      // pixels.
      copy = storage_;
      sv.pixels = reinterpret_cast<std::uint8_t*>(copy.data());
    }
    for (int y = 0; y < dh; ++y) {
      // Nearest sampling at pixel centres, with 64-bit products to avoid overflow. For sh=2, dh=4,
      // rows y=0..3 give offsets 2/8, 6/8, 10/8, 14/8, which truncate to 0, 0, 1, 1.
      int sy = src.top + static_cast<int>((static_cast<std::int64_t>(2 * y + 1) * sh) / (2 * dh));
      const std::uint8_t* srow = sv.pixels + static_cast<std::ptrdiff_t>(sy) * sv.pitch;
      std::uint8_t* drow = dv.pixels + static_cast<std::ptrdiff_t>(dest.top + y) * dv.pitch + dest.left * bpp;
      // Unstretched rows are copied whole.
      if (sw == dw) {
        std::memcpy(drow, srow + src.left * bpp, static_cast<std::size_t>(dw) * bpp);
        continue;
      }
      for (int x = 0; x < dw; ++x) {
        int sx = src.left + static_cast<int>((static_cast<std::int64_t>(2 * x + 1) * sw) / (2 * dw));
        std::memcpy(drow + x * bpp, srow + sx * bpp, bpp);
      }
    }
  }
  MarkChanged();
  // A front buffer shows only the rectangle just written.
  if (kind_ == SurfaceKind::FrontBuffer) Present(dest);
  return DD_OK;
}

}  // namespace directx

// Works only on handles from GetDC that are still live; anything else, or an out-of-range point,
// returns CLR_INVALID.
COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  using namespace directx;
  auto& dcs = LiveDCs();
  auto it = std::find(dcs.begin(), dcs.end(), reinterpret_cast<SurfaceDC*>(dc));
  if (it == dcs.end()) return CLR_INVALID;
  PixelView v = (*it)->surface->View();
  if (x < 0 || y < 0 || x >= v.width || y >= v.height) return CLR_INVALID;
  std::uint32_t c =
      LoadPixel(v.format, v.pixels + static_cast<std::ptrdiff_t>(y) * v.pitch + x * BytesPerPixel(v.format));
  // Swaps red and blue and drops alpha to form a COLORREF. For example, 0xFF112233 becomes
  // 0x00332211.
  return ((c >> 16) & 255) | (c & 0xFF00) | ((c & 255) << 16);
}
