// The game's kind of frame drawn by the software device (a 480 × 440
// background, 400 sprites of 41 × 15 and 74 × 26, a full-screen panel, all
// alpha blended, each through the engine's per-draw state calls), beside
// pixman compositing the same pixels with OVER and a plain 640 × 480 copy.
// DeviceFrame/32 draws into an X8R8G8B8 target and is measured against
// PixmanFrame (x8r8g8b8), DeviceFrame/16 into R5G6B5 against PixmanFrame/16
// (r5g6b5), each once with every set of run writers the processor has
// (DeviceFrame/32/Sse2 is the frame of a processor without AVX2).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/DirectX.h"
#include "platform/Testing.h"
#include "support/Ratios.h"

namespace {

// The size of the target and of the panel, and the area each sprite's top-left corner is placed
// within.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kSprites = 400;

// A source rectangle in the sheet (sx, sy, w, h) and the target pixel (dx, dy) where its top-left
// corner lands. The device and pixman frames read the same fields.
struct Sprite {
  int sx, sy, w, h, dx, dy;
};

// Sprite sheet: the two sprite sizes side by side.
constexpr int kSheetW = 128, kSheetH = 32;

// Seed 7 is fixed, so every call gives both backends the same 400 placements. Even i takes the
// small 41 × 15 sprite from sheet x 0; odd i takes the big 74 × 26 sprite from sheet x 48, and 48
// + 74 = 122 still fits in the 128-wide sheet.
std::vector<Sprite> Layout() {
  std::vector<Sprite> sprites;
  std::mt19937 rng(7);
  for (int i = 0; i < kSprites; ++i) {
    bool big = i % 2;
    int w = big ? 74 : 41, h = big ? 26 : 15;
    // A braced list is evaluated left to right, so dx is drawn before dy. rng() % (640 - w) keeps
    // the whole sprite on screen: a big sprite's dx lies in 0..565.
    sprites.push_back({big ? 48 : 0, 0, w, h, static_cast<int>(rng() % (kWidth - w)),
                       static_cast<int>(rng() % (kHeight - h))});
  }
  return sprites;
}

// Texels with every kind of alpha: clear, opaque and in between.
std::vector<std::uint32_t> Texels(int w, int h, unsigned seed, bool opaque) {
  std::vector<std::uint32_t> t(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(seed);
  for (auto& p : t) {
    // Unless opaque is set, about a third of the texels are clear; of the rest, half are opaque
    // and half get a random alpha. Seeds 1, 2 and 3 give the device and pixman frames the same
    // background, sheet and panel.
    std::uint32_t a = opaque ? 255 : (rng() % 3 == 0 ? 0 : (rng() % 2 ? 255 : rng() % 256));
    // Alpha goes in the top byte and random colour in the low 24 bits. This is the A8R8G8B8 layout
    // that MakeTexture's format and pixman's a8r8g8b8 both read.
    p = a << 24 | (rng() & 0xFFFFFF);
  }
  return t;
}

// A zeroed description with only the size set. Each caller fills in its own flags and fields, and
// Lock is also given one of these to fill.
DDSURFACEDESC2 Desc() {
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = 124;
  return d;
}

struct DeviceScene {
  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirectDrawSurface7* target = nullptr;
  IDirect3DDevice7* device = nullptr;
  IDirectDrawSurface7* background = nullptr;
  IDirectDrawSurface7* sheet = nullptr;
  IDirectDrawSurface7* panel = nullptr;

  // Makes a managed texture whose masks match Texels' layout. It copies the texels row by row
  // because the locked pitch may be wider than w * 4.
  IDirectDrawSurface7* MakeTexture(int w, int h, const std::vector<std::uint32_t>& texels) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    IDirectDrawSurface7* s = nullptr;
    dd->CreateSurface(&d, &s, nullptr);
    DDSURFACEDESC2 l = Desc();
    // Lock fills l with the surface pointer and its pitch, which the copy below steps by.
    s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<std::uint8_t*>(l.lpSurface) + y * l.lPitch, &texels[y * w], w * 4);
    s->Unlock(nullptr);
    return s;
  }

  // The steps run in order because each needs the one before it: DirectDraw, then the Direct3D
  // interface from it, the target, the RGB device on that target, the device's states and
  // transforms, and the textures last.
  explicit DeviceScene(bool sixteenBit) {
    // Everything is drawn off screen: the simulated desktop serves, so no
    // display is needed.
    PlatformTest::UseHeadlessWindows(true);
    void* out = nullptr;
    DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr);
    dd = static_cast<IDirectDraw7*>(out);
    dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    dd->QueryInterface(IID_IDirect3D7, &out);
    d3d = static_cast<IDirect3D7*>(out);
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = kWidth;
    d.dwHeight = kHeight;
    // The 16-bit target uses 5-6-5 masks and has no alpha. The 32-bit target leaves its top byte
    // unused.
    d.ddpfPixelFormat = sixteenBit ? DDPIXELFORMAT{32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0}
                                   : DDPIXELFORMAT{32, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    // The 3D device capability is what lets CreateDevice below render into this off-screen
    // surface.
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    dd->CreateSurface(&d, &target, nullptr);
    d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device);
    D3DVIEWPORT7 vp{0, 0, kWidth, kHeight, 0, 1};
    device->SetViewport(&vp);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // The output alpha is the texture's alpha times the diffuse alpha. Every vertex has a white
    // diffuse, so the texture's alpha passes through unchanged.
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Together with the view, this maps target pixels to clip space. x becomes (x − 320) · 2/640,
    // so columns 0..640 give −1..1. y is the negated row, so (−row + 240) · 2/480 gives row 0 → 1
    // and row 480 → −1. z 0 lands at depth 0.5, inside the viewport's 0..1.
    D3DMATRIX projection{};
    projection._11 = 2.0f / kWidth;
    projection._22 = 2.0f / kHeight;
    projection._33 = 0.005f;
    projection._43 = 0.5f;
    projection._44 = 1;
    D3DMATRIX view{};
    view._11 = view._22 = view._33 = view._44 = 1;
    // Moves the origin to the top-left corner of the target.
    view._41 = -kWidth / 2;
    view._42 = kHeight / 2;
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    background = MakeTexture(480, 440, Texels(480, 440, 1, false));
    sheet = MakeTexture(kSheetW, kSheetH, Texels(kSheetW, kSheetH, 2, false));
    panel = MakeTexture(kWidth, kHeight, Texels(kWidth, kHeight, 3, false));
    // Opens the one scene that every timed frame draws into. The destructor's EndScene closes it.
    device->BeginScene();
  }
  // Ends the scene, then releases the device before the surfaces it uses, with DirectDraw released
  // last.
  ~DeviceScene() {
    device->EndScene();
    for (IUnknown* o : std::initializer_list<IUnknown*>{device, panel, sheet, background, target, d3d, dd})
      o->Release();
  }

  // The engine's blended region draw, state calls included.
  void Region(IDirectDrawSurface7* texture, float tw, float th, const Sprite& s) {
    // Every draw repeats the full set of texture and blend states, even unchanged ones, so their
    // cost is timed as part of the engine's draw.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, texture);
    D3DMATRIX kept, world;
    // The world transform is read here and restored after the draw, so each draw starts from the
    // same transform.
    device->GetTransform(D3DTRANSFORMSTATE_WORLD, &kept);
    world = kept;
    // Places the quad at (dx, dy), shifted half a pixel left and up. For example, dx 100 and dy 50
    // give 99.5 and −49.5.
    world._41 = s.dx - 0.5f;
    world._42 = -s.dy + 0.5f;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    // For a big sprite, u runs from 48/128 = 0.375 to 122/128 = 0.953125 and v from 0 to 26/32 =
    // 0.8125.
    float u1 = s.sx / tw, v1 = s.sy / th, u2 = (s.sx + s.w) / tw, v2 = (s.sy + s.h) / th;
    // The height is negative because rows grow downward while world y falls.
    float w = static_cast<float>(s.w), h = static_cast<float>(-s.h);
    // The strip order is top-left, top-right, bottom-left, bottom-right: two triangles that cover
    // the rectangle.
    D3DLVERTEX v[4] = {{0, 0, 0, 0, 0xFFFFFFFF, 0, u1, v1},
                       {w, 0, 0, 0, 0xFFFFFFFF, 0, u2, v1},
                       {0, h, 0, 0, 0xFFFFFFFF, 0, u1, v2},
                       {w, h, 0, 0, 0xFFFFFFFF, 0, u2, v2}};
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &kept);
  }
};

// The target's bits a pixel (32: X8R8G8B8, 16: R5G6B5) and the run writers.
void DeviceFrame(benchmark::State& state, int bits, PlatformTest::RunWriters writers) {
  // When limiting to these writers does not give back the same set, the processor cannot use them,
  // so the run stops before any device is made.
  if (PlatformTest::LimitRunWriters(writers) != writers) {
    state.SkipWithError("this processor lacks these run writers");
    return;
  }
  // The scene and layout are built outside the timed loop, so only the draws are measured.
  DeviceScene scene(bits == 16);
  std::vector<Sprite> sprites = Layout();
  for (auto _ : state) {
    // The background covers rows 20..459. The panel, drawn last, covers the whole target.
    scene.Region(scene.background, 480, 440, {0, 0, 480, 440, 0, 20});
    for (const Sprite& s : sprites) scene.Region(scene.sheet, kSheetW, kSheetH, s);
    scene.Region(scene.panel, kWidth, kHeight, {0, 0, kWidth, kHeight, 0, 0});
    // Keeps the compiler from treating the frame's writes as unused.
    benchmark::ClobberMemory();
  }
}

// Premultiplies in place and wraps the caller's vector without copying, so the vector must outlive
// the image. Worked example: 0x80FF4020 has a = 128 and becomes 0x80802010, since 255·128/255 =
// 128, 64·128/255 = 32 and 32·128/255 = 16.
pixman_image_t* PixmanImage(int w, int h, std::vector<std::uint32_t>& pixels) {
  // pixman's OVER takes pre-multiplied colour.
  for (auto& p : pixels) {
    std::uint32_t a = p >> 24;
    std::uint32_t r = ((p >> 16) & 255) * a / 255, g = ((p >> 8) & 255) * a / 255, b = (p & 255) * a / 255;
    p = a << 24 | r << 16 | g << 8 | b;
  }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
}

// The same frame composited by pixman into an x8r8g8b8 target (bits 32) or
// an r5g6b5 one (bits 16).
void PixmanFrame(benchmark::State& state, int bits) {
  // Both depths use 640 × 480 words. At 16 bits the stride is 1280 bytes, so only the first half
  // of the buffer is drawn into.
  std::vector<std::uint32_t> target(kWidth * kHeight, bits == 32 ? 0xFF000000u : 0u);
  std::vector<std::uint32_t> background = Texels(480, 440, 1, false), sheet = Texels(kSheetW, kSheetH, 2, false),
                             panel = Texels(kWidth, kHeight, 3, false);
  pixman_image_t* dst = pixman_image_create_bits(bits == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5, kWidth, kHeight,
                                                 target.data(), kWidth * bits / 8);
  pixman_image_t* bg = PixmanImage(480, 440, background);
  pixman_image_t* sh = PixmanImage(kSheetW, kSheetH, sheet);
  pixman_image_t* pn = PixmanImage(kWidth, kHeight, panel);
  std::vector<Sprite> sprites = Layout();
  for (auto _ : state) {
    // The same rectangles as the device frame: the background at (0, 20), each sprite from (sx,
    // sy) to (dx, dy), and the panel at the origin.
    pixman_image_composite32(PIXMAN_OP_OVER, bg, nullptr, dst, 0, 0, 0, 0, 0, 20, 480, 440);
    for (const Sprite& s : sprites)
      pixman_image_composite32(PIXMAN_OP_OVER, sh, nullptr, dst, s.sx, s.sy, 0, 0, s.dx, s.dy, s.w, s.h);
    pixman_image_composite32(PIXMAN_OP_OVER, pn, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  // The images are released while the vectors they wrap are still alive.
  for (pixman_image_t* i : {dst, bg, sh, pn}) pixman_image_unref(i);
}

// Copies 1,228,800 bytes per iteration, one full 32-bit frame.
void Memcpy640x480(benchmark::State& state) {
  std::vector<std::uint32_t> from(kWidth * kHeight, 0x12345678u), to(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::ClobberMemory();
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (int bits : {32, 16})
    for (PlatformTest::RunWriters writers : PlatformTest::AvailableRunWriters()) {
      std::string name = "DeviceFrame/" + std::to_string(bits) + "/" + PlatformTest::RunWritersName(writers);
      benchmark::RegisterBenchmark(name.c_str(), DeviceFrame, bits, writers)->Unit(benchmark::kMicrosecond);
      ratios.push_back({name, bits == 32 ? "PixmanFrame" : "PixmanFrame/16"});
    }
  benchmark::RegisterBenchmark("PixmanFrame", PixmanFrame, 32)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PixmanFrame/16", PixmanFrame, 16)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Memcpy640x480", Memcpy640x480)->Unit(benchmark::kMicrosecond);
  return bench::RunWithRatios(argc, argv, ratios);
}
