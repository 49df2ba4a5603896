// TarnGraphicDX textures from other sources than picture files: back-buffer
// captures, screenshots through the imaging kit, and caller pixels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/direct3d/Records.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "engine/direct3d/Texels.h"
#include "platform/ImageKit.h"
#include "platform/Win32.h"

namespace {

// The kit's format number for each screenshot code; 0 saves nothing.
int ScreenshotKitFormat(std::int32_t format) {
  switch (format) {
    case ScreenshotBMP:
      return KitFormatBmp;
    case ScreenshotJPG:
      return KitFormatJpeg;
    case ScreenshotTGA:
      return KitFormatTga;
    case ScreenshotPNG:
      return KitFormatPng;
    default:
      return KitFormatNone;
  }
}

// Locks a whole surface; null when the lock is refused.
std::uint8_t* LockWhole(IDirectDrawSurface7* surface) {
  DDSURFACEDESC2 desc = EmptySurfaceDesc();
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return nullptr;
  return static_cast<std::uint8_t*>(desc.lpSurface);
}

// What a scaled screenshot draws over and puts back afterwards: every byte of
// the back buffer, and the render states its stretched draw sets that later
// draws take over (the untextured ones and the fade use the blend pair left).
class KeptFrame {
 public:
  // False when the back buffer cannot be read or the memory cannot be had.
  bool Keep(IDirect3DDevice7* device, IDirectDrawSurface7* surface) {
    device_ = device;
    surface_ = surface;
    for (std::size_t i = 0; i < StateCount; ++i) device->GetRenderState(States[i], &values_[i]);
    DDSURFACEDESC2 desc = EmptySurfaceDesc();
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) || !desc.lpSurface) return false;
    size_ = static_cast<std::size_t>(desc.lPitch) * desc.dwHeight;
    bytes_.reset(new (std::nothrow) std::uint8_t[size_]);
    if (bytes_) std::memcpy(bytes_.get(), desc.lpSurface, size_);
    surface->Unlock(nullptr);
    return bytes_ != nullptr;
  }
  void PutBack() {
    DDSURFACEDESC2 desc = EmptySurfaceDesc();
    if (SUCCEEDED(surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) && desc.lpSurface) {
      std::memcpy(desc.lpSurface, bytes_.get(),
                  std::min(size_, static_cast<std::size_t>(desc.lPitch) * desc.dwHeight));
      surface_->Unlock(nullptr);
    }
    for (std::size_t i = 0; i < StateCount; ++i) device_->SetRenderState(States[i], values_[i]);
  }

 private:
  static constexpr std::size_t StateCount = 3;
  static constexpr D3DRENDERSTATETYPE States[StateCount] = {D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_SRCBLEND,
                                                            D3DRENDERSTATE_DESTBLEND};
  IDirect3DDevice7* device_ = nullptr;
  IDirectDrawSurface7* surface_ = nullptr;
  DWORD values_[StateCount] = {};
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace

bool TarnGraphicDX::CaptureBackBuffer(TarnPixelCallback callback) {
  Release();
  if (!Device || !DirectDraw || !BackBuffer) return false;
  Device->EndScene();
  const int width = ScreenWidth, height = ScreenHeight;
  if (!CreateTexture(TextureFormat::A8R8G8B8, width, height)) {
    Device->BeginScene();
    return false;
  }
  PictureWidth = static_cast<float>(width);
  PictureHeight = static_cast<float>(height);

  DDSURFACEDESC2 textureDesc = EmptySurfaceDesc();
  Texture->GetSurfaceDesc(&textureDesc);
  std::uint8_t* const texels = LockWhole(Texture);
  if (!texels) {
    Release();
    Device->BeginScene();
    return false;
  }
  DDSURFACEDESC2 bufferDesc = EmptySurfaceDesc();
  BackBuffer->GetSurfaceDesc(&bufferDesc);
  std::uint8_t* const pixels = LockWhole(BackBuffer);
  if (!pixels) {
    Texture->Unlock(nullptr);
    Release();
    Device->BeginScene();
    return false;
  }
  const DDPIXELFORMAT& pf = bufferDesc.ddpfPixelFormat;
  const DWORD bits = pf.dwRGBBitCount;
  if (bits == 32 || bits == 16) {
    // Never read or write past either surface, whatever the screen size says.
    const int rows = std::min<long>(height, std::min<long>(bufferDesc.dwHeight, textureDesc.dwHeight));
    const int columns = std::min<long>(width, std::min<long>(bufferDesc.dwWidth, textureDesc.dwWidth));
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* const source = pixels + static_cast<long>(y) * bufferDesc.lPitch;
      std::uint8_t* const target = texels + static_cast<long>(y) * textureDesc.lPitch;
      for (int x = 0; x < columns; ++x) {
        TarnRGB c;
        if (bits == 32) {
          std::uint32_t p;
          std::memcpy(&p, source + x * 4, 4);
          c = ReadPixel32(p);
        } else {
          std::uint16_t p;
          std::memcpy(&p, source + x * 2, 2);
          c = ReadPixel16(p, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
        }
        if (callback) callback(x, y, &c.red, &c.green, &c.blue);
        const std::uint8_t texel[4] = {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                       static_cast<std::uint8_t>(c.red), 255};
        std::memcpy(target + x * 4, texel, 4);
      }
    }
  }
  BackBuffer->Unlock(nullptr);
  Texture->Unlock(nullptr);
  Device->BeginScene();
  return true;
}

bool TarnGraphicDX::CaptureFrontBuffer() { return CaptureBackBuffer(nullptr); }

bool TarnGraphicDX::WriteScreenshot(const char* file, std::int32_t format, std::int32_t width, std::int32_t height) {
  if (!Device || !BackBuffer) return false;
  Device->EndScene();
  const bool scaled = width >= 1 && height >= 1;
  // A picture the kit cannot hold is memory that cannot be had.
  if (scaled && (static_cast<std::uint32_t>(width) > KitMaxSide || static_cast<std::uint32_t>(height) > KitMaxSide ||
                 static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > KitMaxPixels)) {
    Device->BeginScene();
    return false;
  }
  // The scaled copy is drawn into the back buffer to be read, and the frame
  // put back once it is: a screenshot leaves the frame as it was.
  KeptFrame kept;
  if (scaled) {
    std::unique_ptr<TarnGraphicDX> shot(new (std::nothrow) TarnGraphicDX);
    if (!shot) {
      Device->BeginScene();
      return false;
    }
    if (!shot->CaptureBackBuffer(nullptr)) return false;
    if (!kept.Keep(Device, BackBuffer)) return false;
    shot->BlendRegionStretched(0, 0, static_cast<float>(ScreenWidth), static_cast<float>(ScreenHeight), 0, 0,
                               static_cast<float>(width), static_cast<float>(height), 1.0f, 0.0f);
  } else {
    width = ScreenWidth;
    height = ScreenHeight;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::unique_ptr<std::uint32_t[]> buffer(width > 0 && height > 0 ? new (std::nothrow) std::uint32_t[count] : nullptr);
  if (!buffer) {
    if (scaled) kept.PutBack();
    Device->BeginScene();
    return false;
  }
  HDC dc = nullptr;
  if (SUCCEEDED(BackBuffer->GetDC(&dc)) && dc) {
    for (int y = 0; y < height; ++y) {
      std::uint32_t* const row = buffer.get() + static_cast<std::size_t>(height - 1 - y) * width;
      for (int x = 0; x < width; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        row[x] = 0xFF000000u | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF);
      }
    }
    BackBuffer->ReleaseDC(dc);
  } else {
    // No device context: the picture is black rather than left unset.
    for (std::size_t i = 0; i < count; ++i) buffer[i] = 0xFF000000u;
  }
  if (scaled) kept.PutBack();
  KitImage image(KitFormatNone);
  image.FillFromArray(reinterpret_cast<const std::uint8_t*>(buffer.get()), static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height), 32, static_cast<std::uint32_t>(width) * 4, false);
  // The caller learns when no file was written: an unknown format, a folder
  // that is not there, a file that cannot be written.
  const int kit = ScreenshotKitFormat(format);
  const bool saved = kit != KitFormatNone && image.Save(file, kit);
  Device->BeginScene();
  return saved;
}

bool TarnGraphicDX::CreateFromPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height, bool) {
  if (!pixels || width < 1 || height < 1 || !DirectDraw) return false;
  Release();
  if (!CreateTexture(TextureFormat::A8R8G8B8, width, height)) return false;
  DDSURFACEDESC2 desc = EmptySurfaceDesc();
  Texture->GetSurfaceDesc(&desc);
  std::uint8_t* const texels = LockWhole(Texture);
  if (!texels) {
    Release();
    return false;
  }
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const std::uint32_t t = SwapRedBlue(pixels[static_cast<std::size_t>(y) * width + x]);
      std::memcpy(texels + static_cast<long>(y) * desc.lPitch + x * 4, &t, 4);
    }
  Texture->Unlock(nullptr);
  PictureWidth = static_cast<float>(width);
  PictureHeight = static_cast<float>(height);
  return true;
}

// This picture keeps no pointer to the caller's pixels: nothing to upload again.
void TarnGraphicDX::RefreshFromPixels() {}
