// The Direct3D 7 picture: one managed DirectDraw texture and the settings its
// drawing puts on the device before each draw. The window hands its device to
// every picture through BindDevice.
#pragma once

#include <cstdint>

#include "engine/TarnGraphic.h"
#include "platform/DirectX.h"

class TarnGraphicDX : public TarnGraphic {
 public:
  // ---- Class-wide device binding (borrowed pointers, no references held) ----
  static IDirectDraw7* DirectDraw;
  static IDirect3DDevice7* Device;
  static IDirectDrawSurface7* BackBuffer;
  // The texture a picture last put on stage 0; compared by identity only.
  static IDirectDrawSurface7* CurrentTexture;
  static std::int32_t ScreenWidth;
  static std::int32_t ScreenHeight;

  // Stores the window's objects and client size and puts the twenty default
  // states on the new device.
  static void BindDevice(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* backBuffer, int width,
                         int height);
  // The window is about to release its device (and, with directDrawToo, its
  // DirectDraw object): the pictures stop using them until the next binding.
  static void UnbindDevice(bool directDrawToo);

  static constexpr int FileNameSize = MAX_PATH + 4;

  // ---- Fields, in their order ----
  char FileName[FileNameSize];
  std::int32_t BlendSource;
  std::int32_t BlendDest;
  IDirectDrawSurface7* Texture;
  bool TintOn;
  float TintRed, TintGreen, TintBlue, TintAlpha;
  float DrawAlpha;
  std::int32_t Filter;
  std::int32_t AddressMode;
  bool HighQuality;
  bool KeepAlpha;
  float PictureWidth, PictureHeight;
  bool TransparentOn;
  bool RepeatWrap;
  bool Smoothing;
  std::uint8_t TransparentRed, TransparentGreen, TransparentBlue;

  TarnGraphicDX();
  ~TarnGraphicDX() override;
  TarnGraphicDX(const TarnGraphicDX&) = delete;
  TarnGraphicDX& operator=(const TarnGraphicDX&) = delete;

  // ---- Slots: state and loading ----
  bool LoadImageFile(const char* file, bool highQuality, bool keepAlpha) override;
  void Release() override;
  float Width() override { return PictureWidth; }
  float Height() override { return PictureHeight; }
  void SetSmoothing(bool linear) override;
  void SetBlendMode(std::int32_t mode) override;
  void SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void SetWrap(bool repeat) override;
  void SetTint(float red, float green, float blue, float alpha) override;
  void UseRepeatWrap() override;

  // ---- Slots: drawing ----
  void FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue, float alpha) override;
  void DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue, float alpha) override;
  void DrawPoint(float x, float y, float red, float green, float blue, float alpha) override;
  void CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                  bool flipV) override;
  void CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, float angle,
                             float zoom, bool flipH, bool flipV) override;
  void BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                   bool flipV) override;
  void BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, float angle,
                              float zoom, float alpha, bool flipH, bool flipV) override;
  void FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, float repeat,
                 float angle) override;
  void BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4, float dx1,
                 float dy1, float dx2, float dy2, float dx3, float dy3, float dx4, float dy4) override;
  void BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                            float alpha, float angle) override;

  // ---- Slots: captures, screenshots and caller pixels ----
  bool CaptureBackBuffer(TarnPixelCallback callback) override;
  bool CaptureFrontBuffer() override;
  bool WriteScreenshot(const char* file, std::int32_t format, std::int32_t width, std::int32_t height) override;
  bool CreateFromPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height, bool highQuality) override;
  void RefreshFromPixels() override;

  // ---- Used by the drawing and inside the class ----
  bool LoadTexture32(const char* file, bool highQuality, bool keepAlpha);
  bool LoadTexture16(const char* file, bool highQuality, bool keepAlpha);
  // Makes Texture the device's stage-0 texture; false when the device refuses it.
  bool SelectTexture();

 private:
  enum class TextureFormat { A8R8G8B8, A4R4G4B4, X1R5G5B5 };
  bool LoadTexture(const char* file, bool sixteenBit, bool keepAlpha);
  // A managed texture of the given format and size into Texture.
  bool CreateTexture(TextureFormat format, int width, int height);
  void DrawRegion(std::int32_t sx1, std::int32_t sy1, std::int32_t sx2, std::int32_t sy2, float dx, float dy,
                  bool flipH, bool flipV);
  void DrawStretchedRegion(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
  // Reloads a lost texture from FileName.
  void RecoverLostTexture();
  void SendTextureStates();
  void DrawPlain(D3DPRIMITIVETYPE type, const float* points, int count, float red, float green, float blue,
                 float alpha);
  std::uint32_t RegionColor() const;
};
