// DirectDraw objects and surfaces: creation rules, record sizes, locks,
// blits, device contexts, lost surfaces, reference counts, display modes,
// devices, and the test controls that make each creation call fail.
#include <cmath>
#include <functional>

#include "DirectXFixture.h"
#include "platform/win32/Display.h"

namespace {

using namespace dxtest;
using PlatformTest::DirectXCall;

// Each test checks one rule of the DirectDraw and Direct3D layer through the HRESULTs and pixels
// it gets back; this fixture adds builders for the create calls that more than one test repeats.
class SurfaceTest : public DirectXTest {
 protected:
  // Returns the CreateSurface result unchanged so tests can check refusals, with a default size of
  // 4×4. The result goes to Own only when *out is non-null, so callers set *out to nullptr first;
  // otherwise a stale pointer would be handed over.
  HRESULT CreateTexture(const DDPIXELFORMAT& format, IDirectDrawSurface7** out, int w = 4, int h = 4) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = format;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    HRESULT hr = dd->CreateSurface(&d, out, nullptr);
    if (*out) Own(*out);
    return hr;
  }
  // Only DDSD_CAPS is set, so the primary takes the display's size, as OneWindowedPrimaryAtATime
  // checks. The result does not go to Own, so the caller must Release it.
  HRESULT CreatePrimary(IDirectDrawSurface7** out) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    return dd->CreateSurface(&d, out, nullptr);
  }
  // EXPECT rather than ASSERT records a failed query and still returns, giving nullptr instead of
  // a wrapped pointer.
  IDirect3D7* Direct3D() {
    void* out = nullptr;
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, &out), S_OK);
    return out ? Own(static_cast<IDirect3D7*>(out)) : nullptr;
  }
};

TEST_F(SurfaceTest, RecordSizesAreChecked) {
  IDirectDrawSurface7* s = Offscreen(4, 4);
  DDSURFACEDESC2 d = Desc();
  // 123 is not the record's own size, so the create call is refused with DDERR_INVALIDPARAMS
  // before it can write a surface, and made stays null.
  d.dwSize = 123;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 4;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  IDirectDrawSurface7* made = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, &made, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(made, nullptr);
  // The same bad-sized record is reused here, so GetSurfaceDesc and Lock must also reject it
  // rather than write into it.
  EXPECT_EQ(s->GetSurfaceDesc(&d), DDERR_INVALIDPARAMS);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
  DDPIXELFORMAT f = A8R8G8B8();
  // A surface description reports 32 as its pixel-format size (see
  // SurfacesTakeTheDisplayFormatOrTheirOwn), so 31 fails. Texture creation reports this as
  // DDERR_INVALIDPIXELFORMAT rather than DDERR_INVALIDPARAMS.
  f.dwSize = 31;
  EXPECT_EQ(CreateTexture(f, &made), DDERR_INVALIDPIXELFORMAT);
  EXPECT_EQ(s->GetPixelFormat(&f), DDERR_INVALIDPARAMS);
  DDBLTFX fx{};
  // 99 is refused and 100 accepted, so the check is for exactly 100, the size every other DDBLTFX
  // in this file uses.
  fx.dwSize = 99;
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DDERR_INVALIDPARAMS);
  fx.dwSize = 100;
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
}

TEST_F(SurfaceTest, DirectDrawCreationArguments) {
  // Starts non-null so the test shows that a refused call writes nullptr back.
  void* out = reinterpret_cast<void*>(1);
  // IID_IDirect3D7 is not a DirectDraw interface, so creation is refused with DDERR_INVALIDPARAMS.
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirect3D7, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DirectDrawCreateEx(nullptr, nullptr, IID_IDirectDraw7, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, SurfacesNeedACooperativeLevel) {
  void* out = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr), DD_OK);
  // This object is separate from the fixture's dd and has no cooperative level yet, so it is
  // released by hand at the end.
  auto* fresh = static_cast<IDirectDraw7*>(out);
  IDirectDrawSurface7* s = nullptr;
  DDSURFACEDESC2 d = Desc();
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // With no cooperative level set, even a primary is refused with DDERR_NOCOOPERATIVELEVELSET.
  EXPECT_EQ(fresh->CreateSurface(&d, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  // Full-screen levels need a window handle, with or without DDSCL_EXCLUSIVE, so a null handle is
  // refused.
  EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
  EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
  fresh->Release();
}

TEST_F(SurfaceTest, SurfacesTakeTheDisplayFormatOrTheirOwn) {
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    DWORD bits, flags;
  } cases[] = {
      {"A8R8G8B8", A8R8G8B8(), 32, DDPF_RGB | DDPF_ALPHAPIXELS},
      {"A4R4G4B4", A4R4G4B4(), 16, DDPF_RGB | DDPF_ALPHAPIXELS},
      {"X1R5G5B5", X1R5G5B5(), 16, DDPF_RGB},
      {"R5G6B5", R5G6B5(), 16, DDPF_RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirectDrawSurface7* t = nullptr;
    // 300×200 is not a power of two, and the size must come back exactly as asked.
    ASSERT_EQ(CreateTexture(c.format, &t, 300, 200), DD_OK);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(t->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 300u);
    EXPECT_EQ(d.dwHeight, 200u);
    // The pitch may include padding but never less than a full row, for example 300 × 32 / 8 =
    // 1200 bytes for A8R8G8B8 and 600 bytes for the 16-bit formats.
    EXPECT_GE(d.lPitch, static_cast<LONG>(300 * c.bits / 8));
    EXPECT_EQ(d.ddpfPixelFormat.dwSize, 32u);
    EXPECT_EQ(d.ddpfPixelFormat.dwFlags, c.flags);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bits);
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, c.format.dwGBitMask);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, c.format.dwRGBAlphaBitMask);
    EXPECT_EQ(d.ddsCaps.dwCaps, static_cast<DWORD>(DDSCAPS_TEXTURE));
    EXPECT_EQ(d.ddsCaps.dwCaps2, DDSCAPS2_TEXTUREMANAGE);
  }
  IDirectDrawSurface7* t = nullptr;
  // 24-bit RGB is not accepted as a texture format.
  EXPECT_EQ(CreateTexture(PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), &t), DDERR_INVALIDPIXELFORMAT);
  // No format given: the display's.
  DDSURFACEDESC2 mode = Desc(), d = Desc();
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  // Offscreen given no format creates a surface whose bit count and green mask match the current
  // display mode.
  ASSERT_EQ(Offscreen(640, 480)->GetSurfaceDesc(&d), DD_OK);
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, mode.ddpfPixelFormat.dwRGBBitCount);
  EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, mode.ddpfPixelFormat.dwGBitMask);
}

TEST_F(SurfaceTest, OneWindowedPrimaryAtATime) {
  IDirectDrawSurface7* primary = nullptr;
  ASSERT_EQ(CreatePrimary(&primary), DD_OK);
  DDSURFACEDESC2 d = Desc(), mode = Desc();
  ASSERT_EQ(primary->GetSurfaceDesc(&d), DD_OK);
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(d.dwWidth, mode.dwWidth);
  EXPECT_EQ(d.dwHeight, mode.dwHeight);
  IDirectDrawSurface7* second = nullptr;
  // While the first primary is alive, a second is refused. Releasing the first to zero frees the
  // slot, so the next create succeeds.
  EXPECT_EQ(CreatePrimary(&second), DDERR_PRIMARYSURFACEALREADYEXISTS);
  EXPECT_EQ(primary->Release(), 0u);
  ASSERT_EQ(CreatePrimary(&second), DD_OK);
  second->Release();
}

TEST_F(SurfaceTest, AFlippingChainNeedsExclusiveMode) {
  DDSURFACEDESC2 d = Desc();
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  d.dwBackBufferCount = 1;
  IDirectDrawSurface7* s = nullptr;
  // The fixture's dd has not been given DDSCL_EXCLUSIVE here, so a flipping primary chain is
  // refused. FlippingChainTest sets that level in SetUp.
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_NOEXCLUSIVEMODE);
}

TEST_F(SurfaceTest, LockGivesThePixelsAndGuardsAgainstASecondLock) {
  IDirectDrawSurface7* s = Offscreen(10, 6);
  DDSURFACEDESC2 d = Desc();
  // The right and bottom edges are exclusive: this locks columns 2 to 4 of rows 3 to 5.
  RECT r{2, 3, 5, 6};
  ASSERT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_NE(d.dwFlags & DDSD_LPSURFACE, 0u);
  std::uint32_t v = 0xABCDEF;
  // lpSurface points at the rectangle's top-left corner, not the surface origin, so these bytes
  // land on pixel (2, 3).
  std::memcpy(d.lpSurface, &v, 4);  // pixel (2, 3)
  DDSURFACEDESC2 again = Desc();
  // While the surface is locked, a second Lock and GetDC are both refused as busy.
  EXPECT_EQ(s->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  HDC dc;
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
  // A colour fill without a DDBLTFX is refused as invalid even while the surface is locked, so the
  // parameter check wins over the busy check.
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
  ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  // Unlocking twice is refused; each Lock allows only one Unlock.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  // Masking drops the top byte, so only the colour channels written through the lock are compared.
  EXPECT_EQ(Pixel32(s, 2, 3) & 0xFFFFFF, 0xABCDEFu);
  // right = 11 is past the 10-pixel width, so the whole rectangle is refused rather than clipped.
  RECT outside{5, 5, 11, 6};
  EXPECT_EQ(s->Lock(&outside, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
}

TEST_F(SurfaceTest, ColourFillAndCopyBlits) {
  IDirectDrawSurface7* a = Offscreen(8, 8);
  IDirectDrawSurface7* b = Offscreen(8, 8);
  Fill(a, 0x112233);
  DDBLTFX fx{};
  fx.dwSize = 100;
  fx.dwFillColor = 0x445566;
  // Fills columns 1 to 3 of row 2 only, so (4, 2) and (1, 3) just outside the edges keep the
  // earlier fill.
  RECT r{1, 2, 4, 3};
  ASSERT_EQ(a->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  EXPECT_EQ(Pixel32(a, 1, 2) & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(Pixel32(a, 3, 2) & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(Pixel32(a, 4, 2) & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(Pixel32(a, 1, 3) & 0xFFFFFF, 0x112233u);
  // Copy, same size.
  Fill(b, 0);
  // The copy is the same size, 3×1 to 3×1. Pixel (4, 6) lies left of dst and must stay at 0.
  RECT src{1, 2, 4, 3}, dst{5, 6, 8, 7};
  ASSERT_EQ(b->Blt(&dst, a, &src, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Pixel32(b, 5, 6) & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(Pixel32(b, 7, 6) & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(Pixel32(b, 4, 6) & 0xFFFFFF, 0u);
  // Stretched: each source pixel twice.
  RECT one{1, 2, 5, 3}, two{0, 0, 8, 2};
  ASSERT_EQ(b->Blt(&two, a, &one, DDBLT_WAIT, nullptr), DD_OK);
  std::uint32_t want[8] = {0x445566, 0x445566, 0x445566, 0x445566, 0x445566, 0x445566, 0x112233, 0x112233};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel32(b, x, 1) & 0xFFFFFF, want[x]) << x;
  // Within one surface, overlapping.
  ASSERT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  fx.dwFillColor = 0x0000FF;
  RECT column{0, 0, 1, 8};
  ASSERT_EQ(a->Blt(&column, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  RECT from{0, 0, 7, 8}, to{1, 0, 8, 8};
  // Source and destination overlap, shifted right by one. Column 1 must get the blue and column 2
  // must keep 0x445566, so the copy reads each source pixel before it is overwritten. A plain
  // left-to-right copy would spread the blue across the whole row.
  ASSERT_EQ(a->Blt(&to, a, &from, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Pixel32(a, 1, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel32(a, 2, 4) & 0xFFFFFF, 0x445566u);
  // Refused blits.
  RECT bad{6, 6, 9, 7};
  EXPECT_EQ(b->Blt(&bad, a, &src, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  DDPIXELFORMAT sixteen = R5G6B5();
  // The 16-bit source's format differs from b's, and the blit is refused rather than converted.
  EXPECT_EQ(b->Blt(nullptr, Offscreen(8, 8, &sixteen), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(SurfaceTest, StretchedBlitsTakeTheSourcePixelUnderEachCentre) {
  // Every source pixel its own colour. Destination pixel d of a blit from
  // length S to length D takes source pixel floor((d + 0.5) × S / D) on each
  // axis: the nearest to its centre.
  struct Case {
    RECT src, dest;
  } cases[] = {
      {{0, 0, 16, 12}, {0, 0, 8, 6}},    // halved
      {{2, 1, 14, 10}, {3, 2, 7, 5}},    // a third, from and to inner rectangles
      {{0, 0, 7, 5}, {1, 1, 4, 3}},      // uneven shrinks: 7 to 3, 5 to 2
      {{1, 2, 11, 11}, {0, 0, 7, 6}},    // 10 to 7, 9 to 6
      {{0, 0, 3, 5}, {2, 0, 10, 13}},    // uneven growth: 3 to 8, 5 to 13
      {{4, 3, 9, 7}, {0, 0, 12, 3}},     // one axis grows, the other shrinks
      {{0, 0, 16, 12}, {0, 0, 1, 1}},    // to one pixel
  };
  // One 4-byte and one 2-byte format, so the same sampling rule is checked at both pixel sizes.
  DDPIXELFORMAT formats[] = {X8R8G8B8(), R5G6B5()};
  for (const DDPIXELFORMAT& format : formats) {
    int bytes = static_cast<int>(format.dwRGBBitCount / 8);
    IDirectDrawSurface7* from = Offscreen(16, 12, &format);
    // The destination is larger than every destination rectangle, so pixels outside the rectangle
    // are checked too and must stay 0.
    IDirectDrawSurface7* to = Offscreen(16, 16, &format);
    // Values run from 0x100 to 0x1BF, at (15, 11) 0x100 + 176 + 15. None is zero, so each stands
    // apart from the cleared background, and all fit in 16 bits, so R5G6B5 keeps them exactly.
    auto raw = [](int x, int y) { return static_cast<std::uint32_t>(0x100 + y * 16 + x); };
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(from->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        std::uint32_t v = raw(x, y);
        // Copies only the low bytes of v, the whole value in 2 bytes for R5G6B5, on a
        // little-endian target.
        std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, bytes);
      }
    from->Unlock(nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << bytes * 8 << " bits: (" << c.src.left << "," << c.src.top << ")-("
                                      << c.src.right << "," << c.src.bottom << ") to (" << c.dest.left << ","
                                      << c.dest.top << ")-(" << c.dest.right << "," << c.dest.bottom << ")");
      // Clearing before each case keeps an earlier case's pixels from matching by accident.
      Fill(to, 0);
      RECT src = c.src, dest = c.dest;
      ASSERT_EQ(to->Blt(&dest, from, &src, DDBLT_WAIT, nullptr), DD_OK);
      int sw = src.right - src.left, sh = src.bottom - src.top;
      int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
      ASSERT_EQ(to->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          std::uint32_t want = 0, got = 0;
          if (x >= dest.left && x < dest.right && y >= dest.top && y < dest.bottom) {
            // The 0.5 makes this double arithmetic. For the 7-to-3 case, d = 0, 1, 2 give
            // floor(1.17) = 1, floor(3.5) = 3 and floor(5.83) = 5. For the one-pixel case,
            // floor(0.5 × 16) = 8 and floor(0.5 × 12) = 6 pick raw(8, 6).
            int sx = src.left + static_cast<int>(std::floor((x - dest.left + 0.5) * sw / dw));
            int sy = src.top + static_cast<int>(std::floor((y - dest.top + 0.5) * sh / dh));
            want = raw(sx, sy);
          }
          // got starts at 0, so a 2-byte copy leaves its upper half zero, matching want.
          std::memcpy(&got, static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, bytes);
          // ASSERT stops at the first wrong pixel instead of reporting up to 256 failures.
          ASSERT_EQ(got, want) << "pixel " << x << "," << y;
        }
      to->Unlock(nullptr);
    }
  }
}

TEST_F(SurfaceTest, GetPixelReadsThroughTheDeviceContext) {
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    DWORD raw;
    COLORREF want;
  } cases[] = {
      {"X8R8G8B8", X8R8G8B8(), 0x00C86432, 0x3264C8},
      {"R5G6B5 white", R5G6B5(), 0xFFFF, 0xFFFFFF},
      {"R5G6B5", R5G6B5(), 0x8410, 0x848284},
      {"X1R5G5B5", X1R5G5B5(), 0x7C00, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirectDrawSurface7* s = Offscreen(4, 3, &c.format);
    Fill(s, c.raw);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    // (3, 2) is the last pixel of the 4×3 surface. x = 4 equals the width and y = -1 is negative,
    // so both read as CLR_INVALID.
    EXPECT_EQ(GetPixel(dc, 3, 2), c.want);
    EXPECT_EQ(GetPixel(dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, -1), CLR_INVALID);
    HDC second;
    // Only one DC may be out at a time, and while it is out the surface also refuses Lock.
    EXPECT_EQ(s->GetDC(&second), DDERR_DCALREADYCREATED);
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->ReleaseDC(dc), DD_OK);
    // After ReleaseDC the handle no longer reads pixels, and a second release of it is refused.
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(s->ReleaseDC(dc), DDERR_INVALIDPARAMS);
  }
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
}

TEST_F(SurfaceTest, LostSurfacesRefuseWorkUntilRestored) {
  IDirectDrawSurface7* target = Offscreen(8, 8);
  IDirectDrawSurface7* texture = Texture(4, 4, A8R8G8B8());
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0xFFFFFF);
  // This test control marks every surface lost at once. Each call in the loop below must then
  // refuse with DDERR_SURFACELOST.
  PlatformTest::LoseAllSurfaces();
  for (IDirectDrawSurface7* s : {target, texture}) {
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    HDC dc;
    EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACELOST);
    DDBLTFX fx{};
    fx.dwSize = 100;
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
  }
  D3DLVERTEX v[3] = {Vertex(0, 0, 0xFFFF0000), Vertex(8, 0, 0xFFFF0000), Vertex(0, -8, 0xFFFF0000)};
  // The device's render target is lost, so both drawing and clearing are refused as well.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), DDERR_SURFACELOST);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), DDERR_SURFACELOST);
  // Restoring one surface leaves others lost: the texture stays lost until its own Restore.
  ASSERT_EQ(target->Restore(), DD_OK);
  EXPECT_EQ(target->IsLost(), DD_OK);
  EXPECT_EQ(texture->IsLost(), DDERR_SURFACELOST);
  // Restore does not bring back the white fill; the restored memory starts black.
  EXPECT_EQ(Pixel32(target, 0, 0) & 0xFFFFFF, 0u) << "restored pixels start black";
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), D3D_OK);
  // The return value is not checked. Drawing with the lost texture bound is refused until the
  // texture is restored, even though the target is already back.
  device->SetTexture(0, texture);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), DDERR_SURFACELOST);
  ASSERT_EQ(texture->Restore(), DD_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), D3D_OK);
}

TEST_F(SurfaceTest, ADisplayModeChangeLosesDisplaySurfacesButNotTextures) {
  IDirectDrawSurface7* s = Offscreen(8, 8);
  IDirectDrawSurface7* t = Texture(8, 8, A8R8G8B8());
  DDSURFACEDESC2 before = Desc();
  ASSERT_EQ(dd->GetDisplayMode(&before), DD_OK);
  // The mode change succeeds from the fixture's dd as it stands.
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  DDSURFACEDESC2 mode = Desc();
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwWidth, 640u);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
  // The offscreen surface is lost but the managed texture is not.
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(t->IsLost(), DD_OK);
  DDSURFACEDESC2 d = Desc();
  // A surface made after the change takes the new 16-bit display format.
  ASSERT_EQ(Offscreen(4, 4)->GetSurfaceDesc(&d), DD_OK);
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
  // RestoreDisplayMode brings back the width and depth read before the change.
  ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwWidth, before.dwWidth);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, before.ddpfPixelFormat.dwRGBBitCount);
}

TEST_F(SurfaceTest, RefusedDisplayModes) {
  // 24 bits per pixel is refused without any test control being set.
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 24, 0, 0), DDERR_INVALIDMODE);
  // This refuses only 640×480×16; the same size at 32 bits is still accepted. Passing false
  // removes the refusal.
  PlatformTest::FailDisplayMode(640, 480, 16);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
  PlatformTest::FailDisplayMode(640, 480, 16, false);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  // With (0, 0, 0) registered, a mode never named, 800×600×32, is refused too, while
  // RestoreDisplayMode still succeeds.
  PlatformTest::FailDisplayMode(0, 0, 0);
  EXPECT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
}

TEST_F(SurfaceTest, CooperativeLevelsCanBeRefused) {
  PlatformTest::FailCooperativeLevel(PlatformTest::CooperativeLevel::Normal);
  // Any failing HRESULT is accepted, since only the sign is checked.
  EXPECT_LT(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), 0);
  PlatformTest::FailCooperativeLevel(PlatformTest::CooperativeLevel::Normal, false);
  EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
}

TEST_F(SurfaceTest, EachCreationCallCanBeMadeToFail) {
  // Each attempt releases what it made, so the three attempts per case do not pile up objects. The
  // texture attempt leaves its surface to CreateTexture's Own.
  auto primary = [&] {
    IDirectDrawSurface7* s = nullptr;
    HRESULT hr = CreatePrimary(&s);
    if (s) s->Release();
    return hr;
  };
  auto offscreen = [&] {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = d.dwHeight = 4;
    // DDSCAPS_3DDEVICE is included, so this is the kind of surface a device can draw into.
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    IDirectDrawSurface7* s = nullptr;
    HRESULT hr = dd->CreateSurface(&d, &s, nullptr);
    if (s) s->Release();
    return hr;
  };
  auto texture = [&] {
    IDirectDrawSurface7* s = nullptr;
    HRESULT hr = CreateTexture(A8R8G8B8(), &s);
    return hr;
  };
  auto clipper = [&] {
    IDirectDrawClipper* c = nullptr;
    HRESULT hr = dd->CreateClipper(0, &c, nullptr);
    if (c) c->Release();
    return hr;
  };
  auto direct3d = [&] {
    void* out = nullptr;
    HRESULT hr = dd->QueryInterface(IID_IDirect3D7, &out);
    if (out) static_cast<IDirect3D7*>(out)->Release();
    return hr;
  };
  auto directDraw = [&] {
    void* out = nullptr;
    HRESULT hr = DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr);
    if (out) static_cast<IDirectDraw7*>(out)->Release();
    return hr;
  };
  IDirectDrawSurface7* target = Offscreen(8, 8);
  IDirect3D7* d3d = Direct3D();
  // type is copied into each returned lambda so every device case keeps its own GUID. d3d and
  // target are captured by reference and live through the loop.
  auto device = [&](const GUID& type) {
    return [&, type] {
      IDirect3DDevice7* dev = nullptr;
      HRESULT hr = d3d->CreateDevice(type, target, &dev);
      if (dev) dev->Release();
      return hr;
    };
  };
  // The device is made once, before the cases, so the viewport case exercises only SetViewport.
  IDirect3DDevice7* dev = DeviceOn(target);
  auto viewport = [&] {
    // This viewport exactly covers the 8×8 target, so the only way it can fail is through the test
    // control.
    D3DVIEWPORT7 vp{0, 0, 8, 8, 0, 1};
    return dev->SetViewport(&vp);
  };
  struct Case {
    DirectXCall call;
    std::function<HRESULT()> attempt;
  } cases[] = {
      {DirectXCall::DirectDrawCreate, directDraw},
      {DirectXCall::Direct3DQuery, direct3d},
      {DirectXCall::PrimarySurface, primary},
      {DirectXCall::OffscreenSurface, offscreen},
      {DirectXCall::TextureSurface, texture},
      {DirectXCall::Clipper, clipper},
      {DirectXCall::Viewport, viewport},
      {DirectXCall::TnLHalDevice, device(IID_IDirect3DTnLHalDevice)},
      {DirectXCall::HalDevice, device(IID_IDirect3DHALDevice)},
      {DirectXCall::RgbDevice, device(IID_IDirect3DRGBDevice)},
  };
  // Each call must succeed, then fail once its control is set, then succeed again once the control
  // is cleared. This shows each switch affects only its own call and can be undone.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    EXPECT_EQ(c.attempt(), S_OK);
    PlatformTest::FailDirectX(c.call);
    EXPECT_LT(c.attempt(), 0);
    PlatformTest::FailDirectX(c.call, false);
    EXPECT_EQ(c.attempt(), S_OK);
  }
}

TEST_F(SurfaceTest, DevicesAreTriedAndMadeByType) {
  IDirectDrawSurface7* target = Offscreen(8, 8);
  IDirect3D7* d3d = Direct3D();
  PlatformTest::FailDirectX(DirectXCall::TnLHalDevice);
  PlatformTest::FailDirectX(DirectXCall::HalDevice);
  IDirect3DDevice7* dev = nullptr;
  // A refused device creation leaves dev null. The RGB type still succeeds while the two hardware
  // types are switched off.
  EXPECT_LT(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, target, &dev), 0);
  EXPECT_EQ(dev, nullptr);
  EXPECT_LT(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev), 0);
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &dev), D3D_OK);
  Own(dev);
  // DeviceTypeOf reports which type was actually built.
  EXPECT_EQ(*PlatformTest::DeviceTypeOf(dev), IID_IDirect3DRGBDevice);
  // Every requested type is recorded in order, failed ones included. The three calls above are the
  // only entries.
  const auto& tried = PlatformTest::DeviceCreationAttempts();
  ASSERT_EQ(tried.size(), 3u);
  EXPECT_EQ(tried[0], IID_IDirect3DTnLHalDevice);
  EXPECT_EQ(tried[1], IID_IDirect3DHALDevice);
  EXPECT_EQ(tried[2], IID_IDirect3DRGBDevice);
  // A render target needs the 3-D device capability.
  IDirectDrawSurface7* texture = Texture(8, 8, A8R8G8B8());
  IDirect3DDevice7* none = nullptr;
  // The texture lacks DDSCAPS_3DDEVICE, so it cannot be a render target.
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, texture, &none), DDERR_INVALIDCAPS);
  // A GUID that names no device type is refused as a parameter error, not as a caps error.
  EXPECT_EQ(d3d->CreateDevice(IID_IDirectDraw7, target, &none), DDERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, DeviceStatesViewportsAndScenes) {
  IDirectDrawSurface7* target = Offscreen(16, 8);
  IDirect3D7* d3d = Direct3D();
  IDirect3DDevice7* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev), D3D_OK);
  Own(dev);
  DWORD v = 0;
  // Direct3D's initial states.
  struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } initial[] = {{D3DRENDERSTATE_ALPHABLENDENABLE, FALSE}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
                 {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},  {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},
                 {D3DRENDERSTATE_LIGHTING, TRUE},            {D3DRENDERSTATE_CLIPPING, TRUE}};
  for (const auto& s : initial) {
    ASSERT_EQ(dev->GetRenderState(s.state, &v), D3D_OK);
    EXPECT_EQ(v, s.value) << "state " << s.state;
  }
  ASSERT_EQ(dev->GetTextureStageState(0, D3DTSS_COLOROP, &v), D3D_OK);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
  // D3DTSS_ADDRESS sets both texture axes, which reading D3DTSS_ADDRESSV back confirms.
  dev->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  dev->GetTextureStageState(0, D3DTSS_ADDRESSV, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_CLAMP));
  D3DVIEWPORT7 vp{};
  ASSERT_EQ(dev->GetViewport(&vp), D3D_OK);
  // The default viewport covers the whole 16×8 target, and 17 is one pixel too wide.
  EXPECT_EQ(vp.dwWidth, 16u);
  EXPECT_EQ(vp.dwHeight, 8u);
  D3DVIEWPORT7 tooWide{0, 0, 17, 8, 0, 1};
  EXPECT_EQ(dev->SetViewport(&tooWide), DDERR_INVALIDPARAMS);
  D3DMATRIX m = Translation(3, 4), back{};
  ASSERT_EQ(dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &m), D3D_OK);
  ASSERT_EQ(dev->GetTransform(D3DTRANSFORMSTATE_VIEW, &back), D3D_OK);
  // The translation sits in the fourth row (_41, _42) and comes back unchanged.
  EXPECT_EQ(back._41, 3.0f);
  EXPECT_EQ(back._42, 4.0f);
  // Scenes do not nest: EndScene outside a scene and BeginScene inside one are both refused.
  EXPECT_EQ(dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  IDirectDrawSurface7* other = Offscreen(4, 4);
  ASSERT_EQ(dev->SetRenderTarget(other, 0), D3D_OK);
  IDirectDrawSurface7* current = nullptr;
  ASSERT_EQ(dev->GetRenderTarget(&current), D3D_OK);
  EXPECT_EQ(current, other);
  // GetRenderTarget hands back a reference, which the test gives back here.
  current->Release();
  EXPECT_EQ(dev->SetTexture(0, other), DDERR_INVALIDPARAMS) << "only textures go on a stage";
  // PreLoad is accepted for a managed texture.
  EXPECT_EQ(dev->PreLoad(Texture(2, 2, A4R4G4B4())), D3D_OK);
}

TEST_F(SurfaceTest, ReferencesKeepObjectsAliveInAnyReleaseOrder) {
  // Counts live objects, so the end of the test can show that releasing the device freed
  // everything.
  int before = PlatformTest::LiveDirectXObjects();
  void* out = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr), DD_OK);
  auto* ddraw = static_cast<IDirectDraw7*>(out);
  // This object is outside the fixture and needs its own cooperative level before it can create
  // surfaces.
  ddraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  ASSERT_EQ(ddraw->QueryInterface(IID_IDirect3D7, &out), S_OK);
  auto* d3d = static_cast<IDirect3D7*>(out);
  DDSURFACEDESC2 d = Desc();
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 4;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  IDirectDrawSurface7* target = nullptr;
  ASSERT_EQ(ddraw->CreateSurface(&d, &target, nullptr), DD_OK);
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  IDirectDrawSurface7* texture = nullptr;
  ASSERT_EQ(ddraw->CreateSurface(&d, &texture, nullptr), DD_OK);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(ddraw->CreateClipper(0, &clipper, nullptr), DD_OK);
  EXPECT_EQ(target->SetClipper(clipper), DD_OK);
  // The count is 1 after the caller's release, so the surface holds the clipper.
  EXPECT_EQ(clipper->Release(), 1u) << "the surface keeps its clipper";
  IDirect3DDevice7* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &dev), D3D_OK);
  dev->SetTexture(0, texture);
  // 3 = the creator's reference + the device's texture stage + this AddRef.
  EXPECT_EQ(texture->AddRef(), 3u);
  EXPECT_EQ(texture->Release(), 2u);
  // Everything but the device goes first; the device still draws.
  EXPECT_EQ(texture->Release(), 1u);
  // Texture and target each end at 1, the device's reference.
  EXPECT_EQ(target->Release(), 1u);
  EXPECT_EQ(d3d->Release(), 1u);
  // One reference remains for the Direct3D object, which stays at 1 after its release.
  EXPECT_EQ(ddraw->Release(), 4u) << "held by the two surfaces, the clipper and Direct3D";
  EXPECT_GT(PlatformTest::LiveDirectXObjects(), before);
  // The device draws after every other interface has been released, using only the references it
  // holds.
  dev->BeginScene();
  D3DLVERTEX v[3] = {Vertex(-1, 1, 0xFFFFFFFF, 0, 0), Vertex(1, 1, 0xFFFFFFFF, 1, 0), Vertex(-1, -1, 0xFFFFFFFF, 0, 1)};
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), D3D_OK);
  // Releasing the device to zero frees the whole set, so the live count returns to where it
  // started.
  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(PlatformTest::LiveDirectXObjects(), before);
}

TEST_F(SurfaceTest, VerticalBlankWithTheRetraceOffReturnsAtOnce) {
  PlatformTest::SetRetrace(false);
  // With the retrace off, 1000 waits return DD_OK at once; waiting for a real retrace each time
  // would take far longer.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
  PlatformTest::SetRetrace(true);
  EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
}

}  // namespace

namespace {

using namespace dxtest;
using PlatformTest::DirectXCall;

class FlippingChainTest : public DirectXTest {
 protected:
  // The base SetUp runs first so dd exists. Any ASSERT failure here ends the test before its body
  // runs.
  void SetUp() override {
    DirectXTest::SetUp();
    window = MakeWindow("chain", 0, 0, 640, 480);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP),
              DD_OK);
    // Every chain in these tests is therefore 640×480 at 16 bits.
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  }
  // Makes a primary with one back buffer. The front is not passed to Own, so each test releases
  // it.
  HRESULT CreateChain(IDirectDrawSurface7** front) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    d.dwBackBufferCount = 1;
    return dd->CreateSurface(&d, front, nullptr);
  }
  // On failure, EXPECT records it and nullptr is returned.
  static IDirectDrawSurface7* Back(IDirectDrawSurface7* front) {
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    EXPECT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    return back;
  }
  HWND window = nullptr;
};

TEST_F(FlippingChainTest, FlipExchangesFrontAndBack) {
  IDirectDrawSurface7* front = nullptr;
  ASSERT_EQ(CreateChain(&front), DD_OK);
  IDirectDrawSurface7* back = Back(front);
  ASSERT_NE(back, nullptr);
  DDSURFACEDESC2 d = Desc();
  ASSERT_EQ(back->GetSurfaceDesc(&d), DD_OK);
  EXPECT_EQ(d.dwWidth, 640u);
  EXPECT_EQ(d.dwHeight, 480u);
  // 0x07E0 is a 6-bit green mask, from bits 5 to 10.
  EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x07E0u) << "the 16-bit display's R5G6B5";
  EXPECT_NE(d.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER, 0u);
  // In R5G6B5, 0x001F is full blue and 0xF800 is full red.
  Fill(front, 0x001F);
  Fill(back, 0xF800);
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // After the flip each surface reads the other's old colour, so the memory has been exchanged.
  EXPECT_EQ(Pixel16(front, 5, 5), 0xF800);
  EXPECT_EQ(Pixel16(back, 5, 5), 0x001F);
  // Only the front surface of a chain can be flipped.
  EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
  // A device draws into the back buffer whichever memory it holds now.
  void* out = nullptr;
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, &out), S_OK);
  auto* d3d = static_cast<IDirect3D7*>(out);
  IDirect3DDevice7* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, back, &device), D3D_OK);
  // Opaque green 0xFF00FF00 becomes 0x07E0 in R5G6B5.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
  EXPECT_EQ(Pixel16(back, 0, 0), 0x07E0);
  front->Flip(nullptr, DDFLIP_WAIT);
  // The bottom-right pixel shows the clear covered the whole back buffer, which the flip then
  // brought to the front.
  EXPECT_EQ(Pixel16(front, 639, 479), 0x07E0);
  // The chain is lost and restored through its front surface.
  PlatformTest::LoseAllSurfaces();
  // Flip on a lost chain is refused.
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
  // Restoring the front also restores the back buffer.
  ASSERT_EQ(front->Restore(), DD_OK);
  EXPECT_EQ(back->IsLost(), DD_OK);
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // The back buffer's own reference is never given back: it goes with the chain.
  device->Release();
  d3d->Release();
  EXPECT_EQ(front->Release(), 0u);
}

TEST_F(FlippingChainTest, ChainAndAttachedSurfaceCanBeMadeToFail) {
  IDirectDrawSurface7* front = nullptr;
  PlatformTest::FailDirectX(DirectXCall::FlippingChain);
  // A refused chain leaves front null, just as a refused attached-surface query leaves back null.
  EXPECT_LT(CreateChain(&front), 0);
  EXPECT_EQ(front, nullptr);
  PlatformTest::FailDirectX(DirectXCall::FlippingChain, false);
  ASSERT_EQ(CreateChain(&front), DD_OK);
  PlatformTest::FailDirectX(DirectXCall::AttachedSurface);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface7* back = nullptr;
  EXPECT_LT(front->GetAttachedSurface(&caps, &back), 0);
  EXPECT_EQ(back, nullptr);
  PlatformTest::FailDirectX(DirectXCall::AttachedSurface, false);
  EXPECT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  front->Release();
}

TEST_F(FlippingChainTest, ExclusiveLevelCanBeRefused) {
  PlatformTest::FailCooperativeLevel(PlatformTest::CooperativeLevel::Exclusive);
  // Refusing exclusive mode does not block DDSCL_NORMAL.
  EXPECT_LT(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), 0);
  EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  PlatformTest::FailCooperativeLevel(PlatformTest::CooperativeLevel::Exclusive, false);
  EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  DestroyWindow(window);
  // Once the window is destroyed, the same level request is refused as a bad parameter.
  EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
}

TEST_F(FlippingChainTest, TheDisplayModeComesBackWithTheDirectDrawObject) {
  // dd is cleared so nothing later uses the released pointer.
  dd->Release();
  dd = nullptr;
  // Releasing the object that set 640×480×16 in SetUp brings back the desktop's width and depth.
  DisplayMode desktop = DesktopDisplayMode();
  EXPECT_EQ(CurrentDisplayMode().bitsPerPixel, desktop.bitsPerPixel);
  EXPECT_EQ(CurrentDisplayMode().width, desktop.width);
}

TEST_F(FlippingChainTest, SixteenBitDisplaysCanBeX1R5G5B5) {
  // This is set after SetUp's mode change, yet the chain made afterwards reports a 5-bit green
  // mask of 0x03E0 instead of 0x07E0.
  PlatformTest::UseX1R5G5B5(true);
  IDirectDrawSurface7* front = nullptr;
  ASSERT_EQ(CreateChain(&front), DD_OK);
  DDSURFACEDESC2 d = Desc();
  ASSERT_EQ(front->GetSurfaceDesc(&d), DD_OK);
  EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x03E0u);
  front->Release();
}

}  // namespace
