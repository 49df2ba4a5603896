// TarnGraphicDX: device binding with its default states, the picture's
// settings, texture selection, and loading picture files into textures.
#include "engine/direct3d/TarnGraphicDX.h"

#include <cstring>
#include <memory>

#include "engine/direct3d/PictureFile.h"
#include "engine/direct3d/Records.h"
#include "engine/direct3d/Texels.h"
#include "platform/ImageKit.h"

// Shared by every picture: one device, back buffer and stage-0 texture at a time.
IDirectDraw7* TarnGraphicDX::DirectDraw = nullptr;
IDirect3DDevice7* TarnGraphicDX::Device = nullptr;
IDirectDrawSurface7* TarnGraphicDX::BackBuffer = nullptr;
// What stage 0 is thought to hold; SelectTexture and UseRepeatWrap skip SetTexture when it already
// matches.
IDirectDrawSurface7* TarnGraphicDX::CurrentTexture = nullptr;
std::int32_t TarnGraphicDX::ScreenWidth = 0;
std::int32_t TarnGraphicDX::ScreenHeight = 0;

namespace {

struct DefaultState {
  bool stage;  // a stage-0 texture state rather than a render state
  DWORD state;
  DWORD value;
};

// Put on every new device, in this order.
const DefaultState DefaultStates[] = {
    {false, D3DRENDERSTATE_LIGHTING, FALSE},
    {false, D3DRENDERSTATE_ZENABLE, D3DZB_FALSE},
    {false, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
    {false, D3DRENDERSTATE_COLORVERTEX, TRUE},
    {true, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {true, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {true, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
    {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {true, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP},
    {true, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {true, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
    {true, D3DTSS_MAGFILTER, D3DTFG_POINT},
    {true, D3DTSS_MINFILTER, D3DTFN_POINT},
    {false, D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE},
    {false, D3DRENDERSTATE_ALPHATESTENABLE, FALSE},
    {false, D3DRENDERSTATE_DITHERENABLE, FALSE},
    {false, D3DRENDERSTATE_CLIPPING, TRUE},
    {false, D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE},
    {false, D3DRENDERSTATE_EDGEANTIALIAS, FALSE},
};
static_assert(sizeof DefaultStates / sizeof DefaultStates[0] == 20, "twenty default states");

}  // namespace

// A new device holds no texture, so the cache is cleared; states are applied only when there is a
// device, but the screen size is always stored.
void TarnGraphicDX::BindDevice(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* backBuffer,
                               int width, int height) {
  DirectDraw = directDraw;
  Device = device;
  BackBuffer = backBuffer;
  CurrentTexture = nullptr;
  if (device) {
    for (const DefaultState& s : DefaultStates) {
      if (s.stage)
        device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), s.value);
      else
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), s.value);
    }
  }
  ScreenWidth = width;
  ScreenHeight = height;
}

void TarnGraphicDX::UnbindDevice(bool directDrawToo) {
  // CurrentTexture stays: the next binding forgets it.
  Device = nullptr;
  BackBuffer = nullptr;
  if (directDrawToo) DirectDraw = nullptr;
}

TarnGraphicDX::TarnGraphicDX()
    : FileName{},
      BlendSource(D3DBLEND_SRCALPHA),
      BlendDest(D3DBLEND_INVSRCALPHA),
      Texture(nullptr),
      TintOn(false),
      TintRed(1.0f),
      TintGreen(1.0f),
      TintBlue(1.0f),
      TintAlpha(1.0f),
      DrawAlpha(1.0f),
      Filter(D3DTFG_POINT),
      AddressMode(D3DTADDRESS_CLAMP),
      HighQuality(false),
      KeepAlpha(false),
      PictureWidth(0.0f),
      PictureHeight(0.0f),
      TransparentOn(false),
      RepeatWrap(false),
      Smoothing(false),
      TransparentRed(0),
      TransparentGreen(0),
      TransparentBlue(0) {
  // These setters apply the same values the initializers already set.
  SetBlendMode(BlendAlpha);
  SetWrap(false);
  SetTint(1.0f, 1.0f, 1.0f, 1.0f);
}

TarnGraphicDX::~TarnGraphicDX() { Release(); }

void TarnGraphicDX::Release() {
  if (!Texture) return;
  // CurrentTexture may keep naming it: the device holds its own reference to
  // the texture it draws with, so no new texture can come back at its address.
  Texture->Release();
  Texture = nullptr;
}

void TarnGraphicDX::SetSmoothing(bool linear) {
  Smoothing = linear;
  Filter = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
}

// An unknown mode keeps the current pair. BlendErase keeps only dest x (1 - source alpha): a
// source alpha of 1 leaves 0.
void TarnGraphicDX::SetBlendMode(std::int32_t mode) {
  switch (mode) {
    case BlendDestAlpha:
      BlendSource = D3DBLEND_SRCALPHA;
      BlendDest = D3DBLEND_DESTALPHA;
      break;
    case BlendAlpha:
      BlendSource = D3DBLEND_SRCALPHA;
      BlendDest = D3DBLEND_INVSRCALPHA;
      break;
    case BlendPremultiplied:
      BlendSource = D3DBLEND_ONE;
      BlendDest = D3DBLEND_INVSRCALPHA;
      break;
    case BlendErase:
      BlendSource = D3DBLEND_ZERO;
      BlendDest = D3DBLEND_INVSRCALPHA;
      break;
    default:
      break;
  }
}

void TarnGraphicDX::SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  TransparentOn = enable;
  TransparentRed = red;
  TransparentGreen = green;
  TransparentBlue = blue;
}

void TarnGraphicDX::SetWrap(bool repeat) {
  RepeatWrap = repeat;
  AddressMode = repeat ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
}

void TarnGraphicDX::SetTint(float red, float green, float blue, float alpha) {
  // All ones turns the tint off and leaves the kept channel values as they were.
  if (red == 1.0f && green == 1.0f && blue == 1.0f && alpha == 1.0f) {
    TintOn = false;
    return;
  }
  float* const channels[] = {&TintRed, &TintGreen, &TintBlue, &TintAlpha};
  const float values[] = {red, green, blue, alpha};
  for (int i = 0; i < 4; ++i) {
    float v = values[i];
    // Example: 1.5 becomes 1 and -0.2 becomes 0.
    if (v > 1.0f) v = 1.0f;
    if (v < 0.0f) v = 0.0f;  // a NaN passes unchanged
    *channels[i] = v;
  }
  TintOn = true;
}

void TarnGraphicDX::UseRepeatWrap() {
  if (CurrentTexture == Texture) return;
  // The cache is set before the call and whatever its result, even with no device.
  CurrentTexture = Texture;
  if (Device) Device->SetTexture(0, Texture);
}

bool TarnGraphicDX::SelectTexture() {
  if (CurrentTexture == Texture) return true;
  // On failure the cache stays, so the next call tries again.
  if (!Device || Device->SetTexture(0, Texture) != D3D_OK) return false;
  CurrentTexture = Texture;
  return true;
}

// ---- Loading ----------------------------------------------------------------

bool TarnGraphicDX::LoadImageFile(const char* file, bool highQuality, bool keepAlpha) {
  // The old texture goes first, so a failed load leaves none.
  Release();
  HighQuality = highQuality;
  KeepAlpha = keepAlpha;
  return highQuality ? LoadTexture32(file, highQuality, keepAlpha) : LoadTexture16(file, highQuality, keepAlpha);
}

// The flags are ignored: always 8-bit channels with alpha.
bool TarnGraphicDX::LoadTexture32(const char* file, bool, bool) { return LoadTexture(file, false, false); }

bool TarnGraphicDX::LoadTexture16(const char* file, bool, bool keepAlpha) { return LoadTexture(file, true, keepAlpha); }

bool TarnGraphicDX::CreateTexture(TextureFormat format, int width, int height) {
  DDSURFACEDESC2 desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  desc.dwHeight = static_cast<DWORD>(height);
  desc.dwWidth = static_cast<DWORD>(width);
  desc.lPitch = 0;
  desc.dwTextureStage = 0;
  // Flags, bit count, alpha, red, green and blue masks of each format.
  static const DDPIXELFORMAT formats[] = {
      {PixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      {PixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {PixelFormatSize, DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0},
  };
  desc.ddpfPixelFormat = formats[static_cast<int>(format)];
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  // The runtime manages where the texture lives.
  desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  IDirectDrawSurface7* surface = nullptr;
  // On failure Texture stays null.
  if (!DirectDraw || FAILED(DirectDraw->CreateSurface(&desc, &surface, nullptr)) || !surface) return false;
  Texture = surface;
  return true;
}

bool TarnGraphicDX::LoadTexture(const char* file, bool sixteenBit, bool keepAlpha) {
  // Without a device nothing is loaded and the kept name is cleared.
  if (!DirectDraw || !Device) {
    FileName[0] = '\0';
    return false;
  }
  // The reload passes FileName itself. A name too long to keep is not kept
  // cut short: a reload then fails instead of opening another file.
  if (file != FileName) {
    const std::size_t length = file ? std::strlen(file) : 0;
    if (length < sizeof FileName)
      std::memcpy(FileName, file ? file : "", length + 1);
    else
      FileName[0] = '\0';
  }
  // Deletes the decoded image on every return.
  std::unique_ptr<KitImage> image(TarnDXPictures::DecodePictureFile(file));
  if (!image) return false;
  // The kit's sizes count as 16-bit values.
  const int w = static_cast<std::uint16_t>(image->Width());
  const int h = static_cast<std::uint16_t>(image->Height());
  PictureWidth = static_cast<float>(w);
  PictureHeight = static_cast<float>(h);
  // Alpha is read from the image only when it is 32-bit or has an alpha colour type.
  const bool counts32 = image->BitDepth() == 32 || image->ColorType() == KitColorTypeAlpha;
  TextureFormat format = TextureFormat::A8R8G8B8;
  // Sixteen-bit loads use 4-bit alpha only when alpha is both kept and present; otherwise 5-5-5
  // with no alpha.
  if (sixteenBit) format = keepAlpha && counts32 ? TextureFormat::A4R4G4B4 : TextureFormat::X1R5G5B5;
  if (!CreateTexture(format, w, h)) return false;

  DDSURFACEDESC2 desc = EmptySurfaceDesc();
  Texture->GetSurfaceDesc(&desc);
  DDSURFACEDESC2 locked = EmptySurfaceDesc();
  if (FAILED(Texture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr)) || !locked.lpSurface) {
    // Nothing may be written without the lock: no half-made texture is kept.
    Release();
    return false;
  }
  auto* const texels = static_cast<std::uint8_t*>(locked.lpSurface);
  // The pitch comes from GetSurfaceDesc, not from the lock's description.
  const long pitch = desc.lPitch;
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      // Rows are flipped: with h = 4, texel row 0 takes image row 3.
      const KitPixel p = image->PixelColor(x, h - 1 - y, counts32);
      // An image without alpha is fully opaque.
      const std::uint8_t alpha = counts32 ? p.Alpha : 255;
      const bool key =
          TransparentOn && p.Red == TransparentRed && p.Green == TransparentGreen && p.Blue == TransparentBlue;
      std::uint8_t* const row = texels + static_cast<long>(y) * pitch;
      if (format == TextureFormat::A8R8G8B8) {
        const std::uint32_t t = TexelA8R8G8B8(p.Red, p.Green, p.Blue, alpha, key);
        std::memcpy(row + x * 4, &t, 4);
      } else {
        const std::uint16_t t = format == TextureFormat::A4R4G4B4 ? TexelA4R4G4B4(p.Red, p.Green, p.Blue, alpha, key)
                                                                  : TexelX1R5G5B5(p.Red, p.Green, p.Blue);
        std::memcpy(row + x * 2, &t, 2);
      }
    }
  }
  Texture->Unlock(nullptr);
  // Asks the runtime to place the managed texture now rather than at first use.
  Device->PreLoad(Texture);
  return true;
}
