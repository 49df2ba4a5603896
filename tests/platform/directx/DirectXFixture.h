// Shared set-up of the DirectDraw / Direct3D tests: a DirectDraw object at
// the normal cooperative level, surfaces and textures filled by the tests,
// and a device with the 2-D view the engine uses (one unit a pixel, the
// window point (x, y) at world (x, -y)).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/DirectX.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"

namespace dxtest {

// Builds an RGB format from a bit count and channel masks. A zero alpha mask also leaves
// DDPF_ALPHAPIXELS off, which is how each X format below differs from its A counterpart with the
// same colour masks.
inline DDPIXELFORMAT PixelFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  DDPIXELFORMAT f{};
  f.dwSize = 32;
  f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  f.dwRGBAlphaBitMask = a;
  return f;
}
// In the 32-bit formats blue is bits 0–7, green 8–15 and red 16–23; the A variant also takes the
// top byte as alpha.
inline DDPIXELFORMAT A8R8G8B8() { return PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); }
inline DDPIXELFORMAT X8R8G8B8() { return PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0); }
inline DDPIXELFORMAT A4R4G4B4() { return PixelFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
// Both 16-bit formats put blue in bits 0–4. X1R5G5B5 has five-bit green at bit 5, red at bit 10
// and bit 15 unused; R5G6B5 gives green six bits (5–10) and puts red at bit 11.
inline DDPIXELFORMAT X1R5G5B5() { return PixelFormat(16, 0x7C00, 0x03E0, 0x001F, 0); }
inline DDPIXELFORMAT R5G6B5() { return PixelFormat(16, 0xF800, 0x07E0, 0x001F, 0); }

// A zeroed DDSURFACEDESC2 with only its size field set. Every CreateSurface, Lock and
// GetSurfaceDesc call here starts from one, and callers add just the flags and fields they need.
inline DDSURFACEDESC2 Desc() {
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = 124;
  return d;
}

inline D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}
// Direct3D multiplies row vectors by the matrix, so the offset goes in the fourth row:
// Translation(2.5, -3.5) moves the point (0, 0) to (2.5, -3.5).
inline D3DMATRIX Translation(float x, float y) {
  D3DMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  return m;
}

// z, the specular colour and the other fields stay zero from value-initialisation, so every vertex
// built here lies in the z = 0 plane. DeviceOn's projection maps that plane to depth 0.5.
inline D3DLVERTEX Vertex(float x, float y, D3DCOLOR c, float u = 0, float v = 0) {
  D3DLVERTEX p{};
  p.x = x;
  p.y = y;
  p.color = c;
  p.tu = u;
  p.tv = v;
  return p;
}

// Gives each test a fresh DirectDraw object. Surfaces, textures and devices made through the
// helpers below go through Own and are released in TearDown, which then checks that the live
// DirectX object count is back to the value SetUp recorded.
class DirectXTest : public ::testing::Test {
 protected:
  // Headless windows unless a test works on the real screen.
  explicit DirectXTest(bool headless = true) : headless_(headless) {}

  void SetUp() override {
    PlatformTest::ResetSystem();
    PlatformTest::UseHeadlessWindows(headless_);
    PlatformTest::ResetDirectX();
    PlatformTest::SetRetrace(false);
    // Counted after the resets and before DirectDrawCreateEx, so dd and everything made from it
    // must be released by the time TearDown compares.
    baseline_ = PlatformTest::LiveDirectXObjects();
    void* out = nullptr;
    // A fatal failure here returns from SetUp. gtest then skips the test body but still runs
    // TearDown, where dd may still be null.
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr), DD_OK);
    dd = static_cast<IDirectDraw7*>(out);
    // Normal level with no window; tests that present to a window set the level again with their
    // own HWND.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  }
  void TearDown() override {
    // Owned objects are released first, in the order Own keeps, and dd only after them because
    // they were all made from it. The live-object check comes after ResetDirectX.
    for (IUnknown* o : owned_) o->Release();
    if (dd) dd->Release();
    PlatformTest::ResetDirectX();
    EXPECT_EQ(PlatformTest::LiveDirectXObjects(), baseline_) << "objects left alive";
    PlatformTest::ResetSystem();
  }

  // A shown top-level window whose client area is w x h at (x, y) on the screen.
  HWND MakeWindow(const char* title, int x, int y, int w, int h) {
    testsupport::RegisterPlainClass("DirectXTest");
    RECT r{0, 0, w, h};
    // AdjustWindowRect turns the wanted client rectangle into the outer window rectangle for this
    // style. r.left and r.top come back zero or negative, so adding them to (x, y) keeps the
    // client corner at (x, y).
    AdjustWindowRect(&r, WS_POPUP | WS_VISIBLE, FALSE);
    HWND window = CreateWindowExA(0, "DirectXTest", title, WS_POPUP | WS_VISIBLE, x + r.left, y + r.top,
                                  r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Takes over the caller's reference to object. It is released in TearDown, so the caller must
  // not release it as well.
  template <class T>
  T* Own(T* object) {
    // Inserting at the front makes TearDown's forward loop release later objects first. In
    // DeviceOn this releases the device before the IDirect3D7 it came from, and before its target,
    // which was made earlier.
    owned_.insert(owned_.begin(), object);  // released newest first
    return object;
  }

  // Makes an offscreen surface that a device can render into. With no format, DDSD_PIXELFORMAT
  // stays off and the surface takes DirectDraw's default; SixteenBitFramesShowTheirColours expects
  // that default to be 16 bits after a 16-bit display mode.
  IDirectDrawSurface7* Offscreen(int w, int h, const DDPIXELFORMAT* format = nullptr) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    if (format) d.ddpfPixelFormat = *format;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    // Only a created surface is owned, so TearDown never releases a null pointer. On failure the
    // EXPECT has already been recorded and null is returned.
    return s ? Own(s) : nullptr;
  }

  // A managed texture surface of the given format, without DDSCAPS_3DDEVICE. These tests only draw
  // from it, lock it, fill it and blit onto it.
  IDirectDrawSurface7* Texture(int w, int h, const DDPIXELFORMAT& format) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    d.ddpfPixelFormat = format;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    return s ? Own(s) : nullptr;
  }

  // An A8R8G8B8 texture holding the given texels, rows from the top.
  IDirectDrawSurface7* TextureOf(int w, int h, const std::vector<std::uint32_t>& texels) {
    // texels must hold w * h values, with row y starting at index y * w.
    IDirectDrawSurface7* t = Texture(w, h, A8R8G8B8());
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(t->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Each row is copied separately because the pitch may be wider than w * 4 bytes. For w = 37 a
    // row is 148 bytes but starts at y * lPitch.
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch, &texels[y * w], w * 4);
    t->Unlock(nullptr);
    return t;
  }

  // A device on a w × h target with the engine's 2-D view and states.
  IDirect3DDevice7* DeviceOn(IDirectDrawSurface7* target) {
    // Each call makes its own IDirect3D7 and device on target, and owns both. The device starts
    // with a viewport over the whole target, lighting off, no culling, stage-0 alpha set to
    // texture alpha times vertex alpha, clamped addressing and an open scene.
    void* out = nullptr;
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, &out), S_OK);
    auto* d3d = Own(static_cast<IDirect3D7*>(out));
    IDirect3DDevice7* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device), D3D_OK);
    if (!device) return nullptr;
    Own(device);
    DDSURFACEDESC2 d = Desc();
    target->GetSurfaceDesc(&d);
    D3DVIEWPORT7 vp{0, 0, d.dwWidth, d.dwHeight, 0, 1};
    EXPECT_EQ(device->SetViewport(&vp), D3D_OK);
    // With lighting off, the D3DLVERTEX colours are used as given. With culling off, either
    // winding draws; CullingFollowsTheWinding sets the mode itself.
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Only the alpha operation is set. The colour operation is left as the device has it, and
    // StageZeroModulatesTextureByVertexColourAndAlpha expects it to give texture colour times
    // vertex colour.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // D3DTSS_ADDRESS sets U and V together; DrawsAreRecordedWithTheirStates reads it back as
    // D3DTSS_ADDRESSU.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    // The projection scales x by 2 / w and y by 2 / h, and maps z to z / 200 + 0.5. The view moves
    // points by (-w / 2, +h / 2). On a 64 × 48 target, window (0, 0) is world (0, 0), which
    // becomes (-32, 24) and then (-1, 1), the top-left corner; window (64, 48) is world (64, -48),
    // which ends at (1, -1), the bottom-right corner.
    float w = static_cast<float>(d.dwWidth), h = static_cast<float>(d.dwHeight);
    D3DMATRIX projection{};
    projection._11 = 2 / w;
    projection._22 = 2 / h;
    projection._33 = 1.0f / 200;
    projection._43 = 0.5f;
    projection._44 = 1;
    D3DMATRIX view = Translation(-static_cast<float>(d.dwWidth / 2), static_cast<float>(d.dwHeight / 2));
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    // The scene is left open for the test's draws. DrawPattern is the only caller that ends it,
    // and DrawsAreRecordedWithTheirStates expects its draw to be recorded as inside a scene.
    device->BeginScene();
    return device;
  }

  // Reads one raw pixel, alpha or unused bits included. Word must match the surface's pixel size,
  // because x becomes a byte offset through sizeof(Word). Each call locks the whole surface, so
  // loops over many pixels use Pixels32 instead.
  template <class Word>
  static Word PixelAt(IDirectDrawSurface7* s, int x, int y) {
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    Word v;
    std::memcpy(&v, static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch + x * sizeof(Word), sizeof v);
    s->Unlock(nullptr);
    return v;
  }
  static std::uint32_t Pixel32(IDirectDrawSurface7* s, int x, int y) { return PixelAt<std::uint32_t>(s, x, y); }
  static std::uint16_t Pixel16(IDirectDrawSurface7* s, int x, int y) { return PixelAt<std::uint16_t>(s, x, y); }
  // Every pixel of a 32-bit surface, colour only, rows from the top.
  static std::vector<std::uint32_t> Pixels32(IDirectDrawSurface7* s) {
    // Takes one lock for the whole surface and reads each pixel as four bytes, so it suits 32-bit
    // surfaces only. The mask keeps X8R8G8B8's unused byte and A8R8G8B8's alpha out of every
    // comparison.
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Indexed y * width + x, the same layout TextureOf takes its texels in.
    std::vector<std::uint32_t> out(d.dwWidth * d.dwHeight);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      for (DWORD x = 0; x < d.dwWidth; ++x) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
        out[y * d.dwWidth + x] = v & 0xFFFFFF;
      }
    s->Unlock(nullptr);
    return out;
  }

  // raw is the fill value in the surface's own pixel format, such as 0x123456 on a 32-bit target
  // or 0x4208 or 0xFFFF on R5G6B5. The null rectangles fill the whole surface.
  static void Fill(IDirectDrawSurface7* s, DWORD raw) {
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = 100;
    fx.dwFillColor = raw;
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }

  // Created in SetUp and released in TearDown after every owned object. Tests use it directly for
  // surfaces, clippers and display modes.
  IDirectDraw7* dd = nullptr;

 private:
  // Newest first; see Own.
  std::vector<IUnknown*> owned_;
  // Live DirectX objects counted in SetUp before dd was made.
  int baseline_ = 0;
  // Set by the constructor and applied in SetUp through UseHeadlessWindows.
  bool headless_;
};

}  // namespace dxtest
